// A scroll view: content larger than the view, moved by dragging (its own
// pan recogniser), decelerating after a flick, bouncing back when pulled
// past an edge, optionally snapping to pages; and the pull-to-refresh
// control that sits above a scroll view's content.
//
// The content offset is the bounds' origin. Every motion is stepped by a
// timer on the main loop's clock (60 steps a second) and counts as a
// running animation, so Driver::FinishAnimations() runs it to its end.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/gestures.h"

namespace qvt::ui {

class ScrollView;
class RefreshControl;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  // Every change of the content offset, by code or by the user.
  virtual void DidScroll(ScrollView& /*scroll_view*/) {}
  virtual void WillBeginDragging(ScrollView& /*scroll_view*/) {}
  // `decelerate`: the content goes on moving (a flick, a bounce back, a
  // page snap) and DidEndDecelerating follows.
  virtual void DidEndDragging(ScrollView& /*scroll_view*/, bool /*decelerate*/) {}
  virtual void WillBeginDecelerating(ScrollView& /*scroll_view*/) {}
  virtual void DidEndDecelerating(ScrollView& /*scroll_view*/) {}
  // The end of an animated SetContentOffset or scroll to a rectangle.
  virtual void DidEndScrollingAnimation(ScrollView& /*scroll_view*/) {}
};

class ScrollView : public View {
 public:
  static constexpr Duration kAnimationDuration = std::chrono::milliseconds(300);
  static constexpr Duration kStep = std::chrono::microseconds(16667);
  // Below this speed (points per second) a release does not decelerate.
  static constexpr double kMinimumFlickSpeed = 50;

  explicit ScrollView(Rect frame = {});
  ~ScrollView() override;

  Point content_offset() const { return bounds().origin; }
  // Not clamped, as on the platform; animated: moved over 0.3 s, then
  // DidEndScrollingAnimation.
  void SetContentOffset(Point offset, bool animated = false);
  Size content_size() const { return content_size_; }
  void SetContentSize(Size size);
  const EdgeInsets& content_inset() const { return content_inset_; }
  void SetContentInset(const EdgeInsets& inset);
  // The offsets the content rests between.
  Point MinimumContentOffset() const;
  Point MaximumContentOffset() const;
  // Moves as little as makes `rect` (content coordinates) fully visible.
  void ScrollRectToVisible(const Rect& rect, bool animated);

  bool paging_enabled() const { return paging_; }
  void SetPagingEnabled(bool on) { paging_ = on; }
  bool scroll_enabled() const { return scroll_enabled_; }
  void SetScrollEnabled(bool on);
  bool bounces() const { return bounces_; }
  void SetBounces(bool on) { bounces_ = on; }
  bool always_bounce_vertical() const { return always_bounce_vertical_; }
  void SetAlwaysBounceVertical(bool on) { always_bounce_vertical_ = on; }
  bool always_bounce_horizontal() const { return always_bounce_horizontal_; }
  void SetAlwaysBounceHorizontal(bool on) { always_bounce_horizontal_ = on; }
  bool shows_vertical_scroll_indicator() const { return shows_vertical_; }
  void SetShowsVerticalScrollIndicator(bool on) { shows_vertical_ = on; }
  bool shows_horizontal_scroll_indicator() const { return shows_horizontal_; }
  void SetShowsHorizontalScrollIndicator(bool on) { shows_horizontal_ = on; }

  // The user's finger is moving the content.
  bool dragging() const { return dragging_; }
  // The content moves on by itself after a release.
  bool decelerating() const { return motion_kind_ == Motion::kDecelerating; }

  void SetDelegate(ScrollViewDelegate* d) { delegate_ = d; }
  ScrollViewDelegate* delegate() const { return delegate_.get(); }
  PanGestureRecognizer& pan_gesture_recognizer() { return *pan_; }

  // The pull-to-refresh control shown above the content (null to remove).
  void SetRefreshControl(std::shared_ptr<RefreshControl> control);
  RefreshControl* refresh_control() const { return refresh_.get(); }

  void DescribeAttributes(std::vector<std::string>& out) const override;

 protected:
  // After every offset change, before the delegate hears of it.
  virtual void ContentOffsetChanged() {}

 private:
  friend class RefreshControl;
  enum class Motion { kNone, kAnimating, kDecelerating };
  void Pan(PanGestureRecognizer& pan);
  void Release(Point velocity);
  Point Clamped(Point offset) const;
  Point Rubber(Point offset) const;
  bool ScrollsHorizontally() const;
  bool ScrollsVertically() const;
  void StopMotion();
  // Moves the offset from where it is to `to` along `curve` over
  // `duration`, then calls `done`.
  void StartMotion(Motion kind, Point to, Duration duration, std::function<double(double)> curve,
                   std::function<void()> done);
  void SetOffsetNow(Point offset);

  Size content_size_;
  EdgeInsets content_inset_;
  bool paging_ = false;
  bool scroll_enabled_ = true;
  bool bounces_ = true;
  bool always_bounce_vertical_ = false;
  bool always_bounce_horizontal_ = false;
  bool shows_vertical_ = true;
  bool shows_horizontal_ = true;
  bool dragging_ = false;
  Point drag_start_;
  WeakRef<ScrollViewDelegate> delegate_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<RefreshControl> refresh_;

  Motion motion_kind_ = Motion::kNone;
  Timer motion_timer_;
  std::unique_ptr<AnimationToken> motion_token_;
};

// Pull-to-refresh: pulling the content down past kTriggerDistance and
// letting go starts refreshing: the control stays shown above the content
// and sends "value changed"; EndRefreshing() lets the content go back.
class RefreshControl : public Control {
 public:
  static constexpr double kHeight = 60;
  static constexpr double kTriggerDistance = 60;

  RefreshControl();

  bool refreshing() const { return refreshing_; }
  // By code: no event.
  void BeginRefreshing();
  void EndRefreshing();
  // The text under the spinner.
  const std::string& title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  std::string DisplayText() const override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

 private:
  friend class ScrollView;
  void AttachTo(ScrollView* scroll_view);
  void Pulled(double distance);  // how far the content is pulled down now
  void Released(double distance);
  void SetInsetShown(bool shown);

  ScrollView* scroll_view_ = nullptr;
  bool refreshing_ = false;
  bool armed_ = false;  // pulled far enough to start on release
  bool inset_added_ = false;
  std::string title_;
};

}  // namespace qvt::ui
