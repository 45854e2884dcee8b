/*
 * Implements scrolling and pull-to-refresh. A drag sets the offset straight from the pan
 * recogniser's translation, halved past an edge. On release, Release picks a page snap, a bounce
 * back or a flick and hands it to StartMotion, which steps the offset on a repeating timer along a
 * curve and then runs a completion. Every offset change goes through SetOffsetNow: bounds origin
 * first, then ContentOffsetChanged, layout, then the delegate. The refresh control hears how far
 * the content sits below its minimum offset and adds or removes its height from the top inset.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

namespace qvt::ui {

namespace {

// Motions measure elapsed time on the main loop's clock, so whatever advances that clock advances
// them.
Clock::TimePoint AnimationNow() { return MainLoop::Main().clock().Now(); }

// Quadratic on each half; both halves give 0.5 at u = 0.5, so the curve is continuous.
double EaseInOut(double u) { return u < 0.5 ? 2 * u * u : 1 - std::pow(-2 * u + 2, 2) / 2; }
// f(0) = 0 and f(1) = 1, starting at slope 2 and ending at slope 0.
double EaseOut(double u) { return 1 - (1 - u) * (1 - u); }

// The platform's normal deceleration: the speed falls to 0.998 of itself
// every millisecond. A flick at v points per second travels
// v / (1000 ln(1/0.998)) points before it stops.
constexpr double kDecelerationRate = 0.998;
// Negative (about -0.002); dividing a logarithm of a speed ratio by it gives milliseconds.
const double kLogRate = std::log(kDecelerationRate);  // per millisecond
constexpr double kStopSpeed = 10;                     // points per second

}  // namespace

ScrollView::ScrollView(Rect frame) : View(frame), pan_(std::make_shared<PanGestureRecognizer>()) {
  // Content outside the bounds is hidden.
  SetClipsToBounds(true);
  pan_->AddTarget(this, [this](GestureRecognizer& g) { Pan(static_cast<PanGestureRecognizer&>(g)); });
  AddGestureRecognizer(pan_);
}

ScrollView::~ScrollView() { StopMotion(); }

void ScrollView::SetContentOffset(Point offset, bool animated) {
  if (!animated) {
    StopMotion();
    SetOffsetNow(offset);
    return;
  }
  // Not clamped either. If the offset is already `offset`, StartMotion calls the completion at
  // once, so DidEndScrollingAnimation still arrives.
  StartMotion(Motion::kAnimating, offset, kAnimationDuration, EaseInOut, [this] {
    if (ScrollViewDelegate* d = delegate_.get()) d->DidEndScrollingAnimation(*this);
  });
}

void ScrollView::SetContentSize(Size size) {
  // An equal size neither stores nor lays out.
  if (size == content_size_) return;
  content_size_ = size;
  SetNeedsLayout();
}

// The offset is not moved; the new inset only shows in the next clamp or release.
void ScrollView::SetContentInset(const EdgeInsets& inset) { content_inset_ = inset; }

Point ScrollView::MinimumContentOffset() const { return {-content_inset_.left, -content_inset_.top}; }

// Content height 1000, bottom inset 0, bounds height 400: maximum y is 600. Content shorter than
// the bounds yields the minimum, so the maximum is never below it.
Point ScrollView::MaximumContentOffset() const {
  const Point min = MinimumContentOffset();
  return {std::max(min.x, content_size_.width + content_inset_.right - bounds().width()),
          std::max(min.y, content_size_.height + content_inset_.bottom - bounds().height())};
}

Point ScrollView::Clamped(Point offset) const {
  const Point min = MinimumContentOffset(), max = MaximumContentOffset();
  return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

// Past an edge the content follows the finger at half the speed.
Point ScrollView::Rubber(Point offset) const {
  const Point min = MinimumContentOffset(), max = MaximumContentOffset();
  auto axis = [this](double v, double lo, double hi) {
    // With a minimum of 0, an offset of -40 becomes -20 when bouncing and 0 otherwise.
    if (v < lo) return bounces_ ? lo - (lo - v) / 2 : lo;
    if (v > hi) return bounces_ ? hi + (v - hi) / 2 : hi;
    return v;
  };
  return {axis(offset.x, min.x, max.x), axis(offset.y, min.y, max.y)};
}

bool ScrollView::ScrollsHorizontally() const {
  // The always-bounce flags allow dragging an axis whose content fits; Rubber then halves the
  // movement both ways.
  return always_bounce_horizontal_ || MaximumContentOffset().x > MinimumContentOffset().x;
}

bool ScrollView::ScrollsVertically() const {
  return always_bounce_vertical_ || MaximumContentOffset().y > MinimumContentOffset().y;
}

void ScrollView::ScrollRectToVisible(const Rect& rect, bool animated) {
  Point offset = content_offset();
  const Rect& b = bounds();
  // The far edge is tested before the near one, so for a rect larger than the bounds its left and
  // top edges end up visible.
  if (rect.MaxX() > offset.x + b.width()) offset.x = rect.MaxX() - b.width();
  if (rect.MinX() < offset.x) offset.x = rect.MinX();
  if (rect.MaxY() > offset.y + b.height()) offset.y = rect.MaxY() - b.height();
  if (rect.MinY() < offset.y) offset.y = rect.MinY();
  offset = Clamped(offset);
  if (offset != content_offset()) SetContentOffset(offset, animated);
}

void ScrollView::SetScrollEnabled(bool on) {
  scroll_enabled_ = on;
  // Only new drags are stopped; a running motion goes on.
  pan_->SetEnabled(on);
}

void ScrollView::SetOffsetNow(Point offset) {
  // An unchanged offset gives no DidScroll and no layout.
  if (offset == content_offset()) return;
  // Holds the view, when a shared_ptr owns it, until this call ends, even if a callback drops the
  // last other owner.
  auto keep = weak_from_this().lock();
  SetBounds({offset, bounds().size});
  ContentOffsetChanged();
  SetNeedsLayout();
  if (ScrollViewDelegate* d = delegate_.get()) d->DidScroll(*this);
}

void ScrollView::StopMotion() {
  // Invalidating the timer drops its job and the completion it holds; releasing the token ends the
  // motion's count as a running animation.
  motion_timer_.Invalidate();
  motion_kind_ = Motion::kNone;
  motion_token_.reset();
}

void ScrollView::StartMotion(Motion kind, Point to, Duration duration, std::function<double(double)> curve,
                             std::function<void()> done) {
  StopMotion();
  const Point from = content_offset();
  // No time or no distance: jump and finish synchronously, with the kind left at kNone.
  if (duration <= Duration::zero() || from == to) {
    SetOffsetNow(to);
    if (done) done();
    return;
  }
  motion_kind_ = kind;
  motion_token_ = std::make_unique<AnimationToken>();
  const Clock::TimePoint start = AnimationNow();
  motion_timer_ = ScheduleTimer(kStep, true, [this, from, to, start, duration, curve = std::move(curve),
                                              done = std::move(done)] {
    // The elapsed fraction is capped at 1, so the last step lands exactly on `to`.
    const double u = std::min(1.0, std::chrono::duration<double>(AnimationNow() - start) / duration);
    const double f = curve(u);
    auto keep = weak_from_this().lock();
    SetOffsetNow({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    if (u < 1) return;
    auto finished = done;  // StopMotion drops the job that holds `done`
    StopMotion();
    if (finished) finished();
  });
}

void ScrollView::Pan(PanGestureRecognizer& pan) {
  auto keep = weak_from_this().lock();
  ScrollViewDelegate* d = delegate_.get();
  switch (pan.state()) {
    case GestureState::kBegan:
      StopMotion();
      dragging_ = true;
      drag_start_ = content_offset();
      if (d) d->WillBeginDragging(*this);
      // The first event also applies its translation.
      [[fallthrough]];
    case GestureState::kChanged: {
      const Point t = pan.TranslationInView(this);
      Point offset = drag_start_;
      // The offset is rebuilt from the drag's start each time, so the rubber halving is never
      // compounded.
      if (ScrollsHorizontally()) offset.x -= t.x;
      if (ScrollsVertically()) offset.y -= t.y;
      SetOffsetNow(Rubber(offset));
      // Minimum y 0 and offset -70 give a pull of 70.
      if (refresh_) refresh_->Pulled(MinimumContentOffset().y - content_offset().y);
      break;
    }
    case GestureState::kEnded: {
      const Point v = pan.VelocityInView(this);
      dragging_ = false;
      // The finger's velocity is negated because moving it down lowers the offset; axes that do
      // not scroll get no speed.
      Release({ScrollsHorizontally() ? -v.x : 0, ScrollsVertically() ? -v.y : 0});
      break;
    }
    case GestureState::kCancelled:
      dragging_ = false;
      // Zero speed still bounces back or snaps to the nearest page.
      Release({});
      break;
    default:
      break;
  }
}

void ScrollView::Release(Point velocity) {
  auto keep = weak_from_this().lock();
  // Called first, because starting a refresh adds to the top inset, which moves the minimum offset
  // that the rest-position clamp below uses.
  if (refresh_) refresh_->Released(MinimumContentOffset().y - content_offset().y);
  const Point offset = content_offset();
  auto decelerate_to = [this](Point target, Duration duration, std::function<double(double)> curve) {
    if (ScrollViewDelegate* d = delegate_.get()) {
      d->DidEndDragging(*this, true);
      d->WillBeginDecelerating(*this);
    }
    StartMotion(Motion::kDecelerating, target, duration, std::move(curve), [this] {
      if (ScrollViewDelegate* d = delegate_.get()) d->DidEndDecelerating(*this);
    });
  };
  const double speed = std::hypot(velocity.x, velocity.y);

  // Zero-sized bounds would divide by zero, so paging is then skipped.
  if (paging_ && bounds().width() > 0 && bounds().height() > 0) {
    auto page = [&](double at, double start, double v, double size) {
      // A flick moves exactly one page from where the drag began: width 320, start 640, fast
      // leftward finger gives 960; a slow release rounds the current offset to a page.
      const double base = std::round(start / size);
      if (v >= kMinimumFlickSpeed) return (base + 1) * size;
      if (v <= -kMinimumFlickSpeed) return (base - 1) * size;
      return std::round(at / size) * size;
    };
    const Point target = Clamped({page(offset.x, drag_start_.x, velocity.x, bounds().width()),
                                  page(offset.y, drag_start_.y, velocity.y, bounds().height())});
    // When the snap target equals the offset, neither a bounce nor a flick is tried.
    if (target != offset) return decelerate_to(target, kAnimationDuration, EaseOut);
  } else if (Clamped(offset) != offset) {
    return decelerate_to(Clamped(offset), kAnimationDuration, EaseOut);
  } else if (speed >= kMinimumFlickSpeed) {
    // Travel and time of the platform's deceleration down to kStopSpeed.
    const double total_ms = std::log(kStopSpeed / speed) / kLogRate;
    // For a speed of 1000, total_ms is about 2300 and reach about 0.49 s, so the flick travels
    // about 495 points before clamping.
    const double reach = (1 - std::pow(kDecelerationRate, total_ms)) / (1000 * -kLogRate);
    const Point target = Clamped({offset.x + velocity.x * reach, offset.y + velocity.y * reach});
    const double end = 1 - std::pow(kDecelerationRate, total_ms);
    // Divided by `end` so the curve reaches 1 at u = 1 and the motion lands on the clamped target
    // while keeping the exponential slowdown.
    auto curve = [total_ms, end](double u) { return (1 - std::pow(kDecelerationRate, u * total_ms)) / end; };
    if (target != offset) return decelerate_to(target, Seconds(total_ms / 1000), curve);
  }
  // Reached only when nothing moves on after the release.
  if (ScrollViewDelegate* d = delegate_.get()) d->DidEndDragging(*this, false);
}

void ScrollView::SetRefreshControl(std::shared_ptr<RefreshControl> control) {
  if (refresh_ == control) return;
  if (refresh_) {
    // The inset is removed while scroll_view_ is still set, which SetInsetShown needs.
    refresh_->SetInsetShown(false);
    refresh_->scroll_view_ = nullptr;
    refresh_->RemoveFromSuperview();
  }
  refresh_ = std::move(control);
  if (refresh_) refresh_->AttachTo(this);
}

void ScrollView::DescribeAttributes(std::vector<std::string>& out) const {
  View::DescribeAttributes(out);
  const Point o = content_offset();
  // The offset is listed only when nonzero; the content size always.
  if (o != Point{}) out.push_back("offset=" + ToString(o));
  out.push_back("content=" + ToString(content_size_));
  if (paging_) out.push_back("paging");
  if (!scroll_enabled_) out.push_back("scroll=off");
  if (dragging_) out.push_back("dragging");
  if (decelerating()) out.push_back("decelerating");
}

// ---------------------------------------------------------------- RefreshControl

RefreshControl::RefreshControl() : Control(Rect(0, -kHeight, 320, kHeight)) {}

void RefreshControl::AttachTo(ScrollView* scroll_view) {
  scroll_view_ = scroll_view;
  // Sits just above the content, as wide as the scroll view, inserted first so other subviews draw
  // over it.
  SetFrame({0, -kHeight, scroll_view->bounds().width(), kHeight});
  scroll_view->InsertSubview(std::static_pointer_cast<View>(shared_from_this()), 0);
  if (refreshing_) SetInsetShown(true);
}

void RefreshControl::SetInsetShown(bool shown) {
  // inset_added_ keeps the top inset from gaining or losing kHeight twice.
  if (!scroll_view_ || shown == inset_added_) return;
  EdgeInsets inset = scroll_view_->content_inset();
  inset.top += shown ? kHeight : -kHeight;
  inset_added_ = shown;
  scroll_view_->SetContentInset(inset);
}

void RefreshControl::Pulled(double distance) {
  // While refreshing, armed keeps its value.
  if (!refreshing_) armed_ = distance >= kTriggerDistance;
}

void RefreshControl::Released(double distance) {
  // Refreshing starts only from a release past the trigger; armed is cleared in every case.
  const bool start = !refreshing_ && distance >= kTriggerDistance;
  armed_ = false;
  if (!start) return;
  refreshing_ = true;
  SetInsetShown(true);
  SendActionsForControlEvents(ControlEvent::kValueChanged);
}

void RefreshControl::BeginRefreshing() {
  // No event, and the offset is not moved.
  if (refreshing_) return;
  refreshing_ = true;
  SetInsetShown(true);
}

void RefreshControl::EndRefreshing() {
  if (!refreshing_) return;
  refreshing_ = false;
  SetInsetShown(false);
  // The content goes back up over the control unless the user holds it.
  if (ScrollView* s = scroll_view_; s && !s->dragging()) {
    const Point offset = s->content_offset();
    const Point rest = s->Clamped(offset);
    // An animation without a completion, so the delegate hears only DidScroll.
    if (rest != offset) s->StartMotion(ScrollView::Motion::kAnimating, rest, ScrollView::kAnimationDuration, EaseOut, {});
  }
}

std::string RefreshControl::DisplayText() const { return title_; }

void RefreshControl::DescribeAttributes(std::vector<std::string>& out) const {
  Control::DescribeAttributes(out);
  if (refreshing_) out.push_back("refreshing");
  if (armed_) out.push_back("armed");
}

}  // namespace qvt::ui
