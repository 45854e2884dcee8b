/*
 * Implements the state machines of the tap, long-press, pan, pinch and swipe recognizers, each
 * driven by began, moved, ended and cancelled touch calls and moving through GestureState with
 * SetState. Tap and long press add PerformAfter timers that fail or begin the gesture. Every
 * moment comes from the main loop's clock, so on a manual clock these recognizers change only as
 * the clock is moved on. Pan and swipe measure in window coordinates and turn vectors into a
 * view's own axes through VectorToView. Each Reset clears the per-gesture fields so the next
 * gesture starts from nothing.
 */
#include "platform/ui/gestures.h"

#include <cmath>

#include "platform/ui/window.h"

namespace qvt::ui {

namespace {

// Reads the main loop's clock, so timing follows a manual clock when one is installed.
Clock::TimePoint Now() { return MainLoop::Main().clock().Now(); }

double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool Tracking(GestureState s) { return s == GestureState::kBegan || s == GestureState::kChanged; }

// A vector in window coordinates as `view` sees it (only its scale and
// rotation apply), and back.
Point VectorToView(Point v, const View* view) {
  if (!view) return v;
  // Mapping two points and subtracting them cancels the translation, leaving only scale and
  // rotation; a null view means window coordinates, which are returned unchanged.
  const Point a = view->ConvertPointFrom({0, 0}, nullptr);
  const Point b = view->ConvertPointFrom(v, nullptr);
  return {b.x - a.x, b.y - a.y};
}

Point VectorFromView(Point v, const View* view) {
  if (!view) return v;
  const Point a = view->ConvertPointTo({0, 0}, nullptr);
  const Point b = view->ConvertPointTo(v, nullptr);
  return {b.x - a.x, b.y - a.y};
}

}  // namespace

// ---------------------------------------------------------------- tap

void TapGestureRecognizer::TouchesBegan(const Touches& touches) {
  // A new touch cancels the pending failure timer, whether it came from the maximum tap duration
  // or from Wait's interval between taps.
  timer_.Invalidate();
  SetHolding(false);
  for (const Touch* t : touches) {
    // Only the very first touch of the gesture sets first_; later fingers and repeat taps must
    // land within kMultiTapDistance of it.
    if (taps_ == 0 && starts_.empty()) {
      first_ = t->location;
    } else if (Distance(t->location, first_) > Window::kMultiTapDistance) {
      SetState(GestureState::kFailed);
      return;
    }
    starts_[t->id] = t->location;
    ++down_;
    most_down_ = std::max(most_down_, down_);
  }
  // Too many fingers fail at once, while too few are judged at lift time through most_down_.
  if (down_ > touches_required_) {
    SetState(GestureState::kFailed);
    return;
  }
  timer_ = PerformAfter(kMaximumTapDuration, [this] { SetState(GestureState::kFailed); });
}

void TapGestureRecognizer::TouchesMoved(const Touches& touches) {
  for (const Touch* t : touches) {
    auto it = starts_.find(t->id);
    if (it != starts_.end() && Distance(t->location, it->second) > kAllowableMovement) {
      SetState(GestureState::kFailed);
      return;
    }
  }
}

void TapGestureRecognizer::TouchesEnded(const Touches& touches) {
  for (const Touch* t : touches) {
    auto it = starts_.find(t->id);
    if (it == starts_.end()) continue;
    if (Distance(t->location, it->second) > kAllowableMovement) {
      SetState(GestureState::kFailed);
      return;
    }
    starts_.erase(it);
    --down_;
  }
  // Nothing is decided until every finger is up, and the peak count must equal the requirement: a
  // two-finger tap made with one finger gives most_down_ = 1 and fails.
  if (down_ > 0) return;
  timer_.Invalidate();
  if (most_down_ != touches_required_) {
    SetState(GestureState::kFailed);
    return;
  }
  most_down_ = 0;
  // With taps_required_ = 2, the first lift makes taps_ 1 and waits, and a second tap within
  // kMultiTapInterval makes taps_ 2 and recognizes.
  if (++taps_ >= taps_required_) {
    SetState(kGestureRecognized);
  } else {
    Wait();
  }
}

void TapGestureRecognizer::TouchesCancelled(const Touches& /*touches*/) { SetState(GestureState::kFailed); }

void TapGestureRecognizer::Wait() {
  SetHolding(true);
  // A next tap that does not begin within the interval fails the gesture; TouchesBegan invalidates
  // this timer.
  timer_ = PerformAfter(Window::kMultiTapInterval, [this] { SetState(GestureState::kFailed); });
}

// first_ is not cleared because the next first touch overwrites it once taps_ is 0 and starts_ is
// empty.
void TapGestureRecognizer::Reset() {
  timer_.Invalidate();
  taps_ = 0;
  down_ = 0;
  most_down_ = 0;
  starts_.clear();
}

// ---------------------------------------------------------------- long press

void LongPressGestureRecognizer::TouchesBegan(const Touches& touches) {
  for (const Touch* t : touches) starts_[t->id] = t->location;
  // starts_ keeps every finger seen, so an extra finger ends a press that has begun or fails one
  // that has not.
  if (static_cast<int>(starts_.size()) > touches_required_) {
    SetState(Tracking(state()) ? GestureState::kEnded : GestureState::kFailed);
    return;
  }
  // The hold timer starts only when exactly the required count is reached, and it begins the press
  // only if nothing has failed it meanwhile.
  if (static_cast<int>(starts_.size()) == touches_required_ && state() == GestureState::kPossible) {
    timer_.Invalidate();
    timer_ = PerformAfter(minimum_, [this] {
      if (state() == GestureState::kPossible) SetState(GestureState::kBegan);
    });
  }
}

void LongPressGestureRecognizer::TouchesMoved(const Touches& touches) {
  // Once the press has begun, moves only report kChanged and are no longer checked against
  // allowable_.
  if (Tracking(state())) {
    SetState(GestureState::kChanged);
    return;
  }
  for (const Touch* t : touches) {
    auto it = starts_.find(t->id);
    if (it != starts_.end() && Distance(t->location, it->second) > allowable_) {
      timer_.Invalidate();
      SetState(GestureState::kFailed);
      return;
    }
  }
}

void LongPressGestureRecognizer::TouchesEnded(const Touches& /*touches*/) {
  timer_.Invalidate();
  // Lifting before the timer fires fails the press.
  SetState(Tracking(state()) ? GestureState::kEnded : GestureState::kFailed);
}

void LongPressGestureRecognizer::TouchesCancelled(const Touches& /*touches*/) {
  timer_.Invalidate();
  SetState(Tracking(state()) ? GestureState::kCancelled : GestureState::kFailed);
}

void LongPressGestureRecognizer::Reset() {
  timer_.Invalidate();
  starts_.clear();
}

// ---------------------------------------------------------------- pan

Point PanGestureRecognizer::Centroid() const { return LocationInView(nullptr); }

// A finger joining or leaving jumps the centroid, so the movement so far is folded into
// translation_ and origin_ restarts at the new centroid: with origin (0,0) and last sample (30,0),
// translation_ becomes (30,0) with no jump. Velocity samples restart too.
void PanGestureRecognizer::Rebase() {
  const Point now = Centroid();
  if (!samples_.empty()) {
    const Point last = samples_.back().location;
    translation_ = {last.x - origin_.x + translation_.x, last.y - origin_.y + translation_.y};
  }
  origin_ = now;
  samples_.clear();
  samples_.push_back({Now(), now});
}

Point PanGestureRecognizer::TranslationInView(const View* view) const {
  const Point c = Centroid();
  // Translation is the centroid minus origin_, plus what earlier rebases accumulated.
  return VectorToView({c.x - origin_.x + translation_.x, c.y - origin_.y + translation_.y}, view);
}

void PanGestureRecognizer::SetTranslation(Point translation, const View* view) {
  translation_ = VectorFromView(translation, view);
  // Taking the current centroid as origin makes later movement add onto the given translation.
  origin_ = Centroid();
}

Point PanGestureRecognizer::VelocityInView(const View* view) const {
  // Velocity runs from the oldest to the newest kept sample; fewer than two samples or no elapsed
  // time gives zero.
  if (samples_.size() < 2) return {};
  const Sample& a = samples_.front();
  const Sample& b = samples_.back();
  const double dt = std::chrono::duration<double>(b.time - a.time).count();
  if (dt <= 0) return {};
  return VectorToView({(b.location.x - a.location.x) / dt, (b.location.y - a.location.y) / dt}, view);
}

void PanGestureRecognizer::TouchesBegan(const Touches& /*touches*/) {
  const int n = static_cast<int>(number_of_touches());
  if (n > max_touches_) {
    SetState(Tracking(state()) ? GestureState::kEnded : GestureState::kFailed);
    return;
  }
  Rebase();
}

void PanGestureRecognizer::TouchesMoved(const Touches& /*touches*/) {
  const Clock::TimePoint now = Now();
  samples_.push_back({now, Centroid()});
  while (samples_.size() > 2 && now - samples_[1].time > std::chrono::milliseconds(100)) samples_.pop_front();
  if (Tracking(state())) {
    SetState(GestureState::kChanged);
    return;
  }
  const int n = static_cast<int>(number_of_touches());
  const Point t = TranslationInView(nullptr);
  // The pan begins only with an allowed finger count and once the translation reaches kHysteresis;
  // that distance stays in the reported translation because origin_ is not reset.
  if (n >= min_touches_ && n <= max_touches_ && std::hypot(t.x, t.y) >= kHysteresis) SetState(GestureState::kBegan);
}

void PanGestureRecognizer::TouchesEnded(const Touches& /*touches*/) {
  // The lift position is sampled so velocity includes the last stretch.
  samples_.push_back({Now(), Centroid()});
  if (Tracking(state())) {
    SetState(GestureState::kEnded);
  } else if (number_of_touches() <= 1) {
    SetState(GestureState::kFailed);
  }
}

void PanGestureRecognizer::TouchesCancelled(const Touches& /*touches*/) {
  SetState(Tracking(state()) ? GestureState::kCancelled : GestureState::kFailed);
}

void PanGestureRecognizer::Reset() {
  origin_ = {};
  translation_ = {};
  samples_.clear();
}

// ---------------------------------------------------------------- pinch

double PinchGestureRecognizer::Distance() const {
  const Touches& t = tracked_touches();
  // Only the first two tracked touches count; below two, 0 is returned, which TouchesMoved
  // ignores.
  return t.size() < 2 ? 0 : ui::Distance(t[0]->location, t[1]->location);
}

void PinchGestureRecognizer::SetScale(double scale) {
  scale_ = scale;
  base_scale_ = scale;
  // Rebasing lets further moves scale from the value just set.
  base_distance_ = Distance();
}

void PinchGestureRecognizer::TouchesBegan(const Touches& /*touches*/) {
  // The base is captured only when exactly two fingers are down and no pinch is in progress.
  if (number_of_touches() != 2 || Tracking(state())) return;
  base_distance_ = Distance();
  base_scale_ = scale_;
  last_time_ = Now();
}

void PinchGestureRecognizer::TouchesMoved(const Touches& /*touches*/) {
  const double d = Distance();
  if (d <= 0 || base_distance_ <= 0) return;
  // Scale follows the finger distance proportionally: base scale 1 and base distance 100 with
  // fingers now 150 apart give 1.5.
  const double next = base_scale_ * d / base_distance_;
  const Clock::TimePoint now = Now();
  const double dt = std::chrono::duration<double>(now - last_time_).count();
  // Before beginning, the distance must change by kHysteresis, and until then neither scale_ nor
  // last_time_ moves.
  if (state() == GestureState::kPossible && std::abs(d - base_distance_) < kHysteresis) return;
  // Velocity is the change in scale per second since the previous update.
  velocity_ = dt > 0 ? (next - scale_) / dt : 0;
  scale_ = next;
  last_time_ = now;
  SetState(Tracking(state()) ? GestureState::kChanged : GestureState::kBegan);
}

void PinchGestureRecognizer::TouchesEnded(const Touches& /*touches*/) {
  if (Tracking(state())) {
    SetState(GestureState::kEnded);
  } else if (number_of_touches() <= 1) {
    SetState(GestureState::kFailed);
  }
}

void PinchGestureRecognizer::TouchesCancelled(const Touches& /*touches*/) {
  SetState(Tracking(state()) ? GestureState::kCancelled : GestureState::kFailed);
}

void PinchGestureRecognizer::Reset() {
  base_distance_ = 0;
  base_scale_ = 1;
  scale_ = 1;
  velocity_ = 0;
}

// ---------------------------------------------------------------- swipe

void SwipeGestureRecognizer::TouchesBegan(const Touches& /*touches*/) {
  if (static_cast<int>(number_of_touches()) > touches_required_) {
    SetState(GestureState::kFailed);
    return;
  }
  // The swipe is measured from the centroid at touch start.
  origin_ = LocationInView(nullptr);
  began_ = Now();
}

bool SwipeGestureRecognizer::Check() {
  if (static_cast<int>(number_of_touches()) != touches_required_) return false;
  const Point c = LocationInView(nullptr);
  // Judged in the view's own axes: on a view turned a quarter, "up" is up
  // as its user sees it.
  const Point d = VectorToView({c.x - origin_.x, c.y - origin_.y}, view());
  const double dx = d.x, dy = d.y;
  const struct {
    int direction;
    double along, across;
  } options[] = {{SwipeDirection::kRight, dx, dy},
                 {SwipeDirection::kLeft, -dx, dy},
                 {SwipeDirection::kUp, -dy, dx},
                 {SwipeDirection::kDown, dy, dx}};
  for (const auto& o : options) {
    // The stroke must travel kMinimumDistance along a wanted direction and drift sideways by at
    // most half that: dx=100 and dy=40 is a right swipe, while dy=60 matches none. Among the
    // directions allowed by direction_ and matched, right, left, up and down are tried in that
    // order.
    if ((direction_ & o.direction) && o.along >= kMinimumDistance && std::abs(o.across) <= o.along / 2) {
      recognized_ = o.direction;
      SetState(kGestureRecognized);
      return true;
    }
  }
  return false;
}

void SwipeGestureRecognizer::TouchesMoved(const Touches& /*touches*/) {
  // A stroke slower than kMaximumDuration fails even if it later covers the distance.
  if (Now() - began_ > kMaximumDuration) {
    SetState(GestureState::kFailed);
    return;
  }
  Check();
}

void SwipeGestureRecognizer::TouchesEnded(const Touches& /*touches*/) {
  // Lifting late or short of the distance fails the swipe.
  if (Now() - began_ > kMaximumDuration || !Check()) SetState(GestureState::kFailed);
}

void SwipeGestureRecognizer::TouchesCancelled(const Touches& /*touches*/) { SetState(GestureState::kFailed); }

void SwipeGestureRecognizer::Reset() {
  recognized_ = 0;
  origin_ = {};
}

}  // namespace qvt::ui
