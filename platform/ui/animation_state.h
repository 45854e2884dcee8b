// What a view keeps of its running animations (the layer's own; screens use
// animation.h).
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/animation.h"

namespace qvt::ui::internal {

// One animated value: where it started (in the field of its kind) and when.
// It ends at the view's model value.
struct Track {
  Animatable what = Animatable::kAlpha;
  Clock::TimePoint start{};
  Duration duration{};
  AnimationCurve curve = AnimationCurve::kEaseInOut;
  Rect bounds;
  Point center;
  Transform transform;
  Color color;
  double value = 0;  // alpha, the shown fraction, or the content value
  Clock::TimePoint end() const { return start + duration; }
};

struct DepartingView {
  std::shared_ptr<View> view;
  std::weak_ptr<View> in_front_of;
  bool on_top = true;
  Departure how;
  Clock::TimePoint start{};
  Clock::TimePoint end() const { return start + how.duration; }
};

struct ViewAnimations {
  std::vector<Track> tracks;
  std::vector<DepartingView> departures;
  bool empty() const { return tracks.empty() && departures.empty(); }
};

}  // namespace qvt::ui::internal
