// The platform's gesture recognisers: tap, long press, pan, pinch and
// swipe, fed by the window's touches and timed on the main loop's clock.
//
//   auto single = std::make_shared<TapGestureRecognizer>();
//   auto twice = std::make_shared<TapGestureRecognizer>();
//   twice->SetNumberOfTapsRequired(2);
//   single->RequireGestureRecognizerToFail(twice.get());  // no single tap inside a double
//   single->AddTarget(this, [this](GestureRecognizer&) { ToggleBars(); });
//   video->AddGestureRecognizer(single);
//   video->AddGestureRecognizer(twice);
#pragma once

#include <deque>
#include <map>

#include "platform/ui/view.h"

namespace qvt::ui {

// Discrete: recognised when the taps required have been made, each lifting
// within kMaximumTapDuration, the next beginning within the window's
// multi-tap interval and distance, no finger moving more than
// kAllowableMovement.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kAllowableMovement = 10;
  static constexpr Duration kMaximumTapDuration = std::chrono::milliseconds(750);

  int number_of_taps_required() const { return taps_required_; }
  void SetNumberOfTapsRequired(int n) { taps_required_ = n < 1 ? 1 : n; }
  int number_of_touches_required() const { return touches_required_; }
  void SetNumberOfTouchesRequired(int n) { touches_required_ = n < 1 ? 1 : n; }

  void TouchesBegan(const Touches& touches) override;
  void TouchesMoved(const Touches& touches) override;
  void TouchesEnded(const Touches& touches) override;
  void TouchesCancelled(const Touches& touches) override;
  void Reset() override;

 private:
  void Wait();

  int taps_required_ = 1;
  int touches_required_ = 1;
  int taps_ = 0;
  int down_ = 0;       // fingers down in this tap
  int most_down_ = 0;  // most fingers down at once in this tap
  Point first_;        // window point where the gesture began
  std::map<int, Point> starts_;
  Timer timer_;
};

// Continuous: begins when the fingers have stayed down for the minimum
// duration without moving more than the allowable movement; changes as
// they move; ends when one lifts.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  Duration minimum_press_duration() const { return minimum_; }
  void SetMinimumPressDuration(Duration d) { minimum_ = d; }
  double allowable_movement() const { return allowable_; }
  void SetAllowableMovement(double points) { allowable_ = points; }
  int number_of_touches_required() const { return touches_required_; }
  void SetNumberOfTouchesRequired(int n) { touches_required_ = n < 1 ? 1 : n; }

  void TouchesBegan(const Touches& touches) override;
  void TouchesMoved(const Touches& touches) override;
  void TouchesEnded(const Touches& touches) override;
  void TouchesCancelled(const Touches& touches) override;
  void Reset() override;

 private:
  Duration minimum_ = std::chrono::milliseconds(500);
  double allowable_ = 10;
  int touches_required_ = 1;
  std::map<int, Point> starts_;
  Timer timer_;
};

// Continuous: begins once the fingers' centroid moved kHysteresis points;
// the translation counts from where the fingers went down.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kHysteresis = 10;

  int minimum_number_of_touches() const { return min_touches_; }
  void SetMinimumNumberOfTouches(int n) { min_touches_ = n < 1 ? 1 : n; }
  int maximum_number_of_touches() const { return max_touches_; }
  void SetMaximumNumberOfTouches(int n) { max_touches_ = n < 1 ? 1 : n; }

  // In the coordinates of `view` (the window when null): only its scale
  // and rotation apply, not its position.
  Point TranslationInView(const View* view) const;
  void SetTranslation(Point translation, const View* view);
  // Points per second, from the moves of the last 100 ms.
  Point VelocityInView(const View* view) const;

  void TouchesBegan(const Touches& touches) override;
  void TouchesMoved(const Touches& touches) override;
  void TouchesEnded(const Touches& touches) override;
  void TouchesCancelled(const Touches& touches) override;
  void Reset() override;

 private:
  Point Centroid() const;  // window coordinates
  void Rebase();           // keeps the translation when the fingers change
  Point ToView(Point window_vector, const View* view) const;

  int min_touches_ = 1;
  int max_touches_ = 1 << 20;
  Point origin_;       // centroid at the start, window coordinates
  Point translation_;  // window vector added to (centroid - origin)
  struct Sample {
    Clock::TimePoint time;
    Point location;
  };
  std::deque<Sample> samples_;
};

// Continuous, two fingers: the scale is the fingers' distance over their
// distance when they went down (times the scale last set).
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kHysteresis = 8;

  double scale() const { return scale_; }
  // Usually 1 after applying a step, so the next scale is the change since.
  void SetScale(double scale);
  // Scale per second over the last move.
  double velocity() const { return velocity_; }

  void TouchesBegan(const Touches& touches) override;
  void TouchesMoved(const Touches& touches) override;
  void TouchesEnded(const Touches& touches) override;
  void TouchesCancelled(const Touches& touches) override;
  void Reset() override;

 private:
  double Distance() const;

  double base_distance_ = 0;
  double base_scale_ = 1;
  double scale_ = 1;
  double velocity_ = 0;
  Clock::TimePoint last_time_{};
};

// Swipe directions, as a mask.
namespace SwipeDirection {
inline constexpr int kRight = 1 << 0;
inline constexpr int kLeft = 1 << 1;
inline constexpr int kUp = 1 << 2;
inline constexpr int kDown = 1 << 3;
}  // namespace SwipeDirection

// Discrete: recognised when the fingers travel kMinimumDistance in one of
// the allowed directions, staying within half that distance across it,
// within kMaximumDuration of going down.
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kMinimumDistance = 50;
  static constexpr Duration kMaximumDuration = std::chrono::milliseconds(500);

  int direction() const { return direction_; }
  // The directions that count (default right).
  void SetDirection(int mask) { direction_ = mask; }
  int number_of_touches_required() const { return touches_required_; }
  void SetNumberOfTouchesRequired(int n) { touches_required_ = n < 1 ? 1 : n; }
  // The direction that was recognised.
  int recognized_direction() const { return recognized_; }

  void TouchesBegan(const Touches& touches) override;
  void TouchesMoved(const Touches& touches) override;
  void TouchesEnded(const Touches& touches) override;
  void TouchesCancelled(const Touches& touches) override;
  void Reset() override;

 private:
  bool Check();

  int direction_ = SwipeDirection::kRight;
  int touches_required_ = 1;
  int recognized_ = 0;
  Point origin_;
  Clock::TimePoint began_{};
};

}  // namespace qvt::ui
