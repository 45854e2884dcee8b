// The small value controls: switch, slider, segmented control, page control
// and the activity indicator.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace qvt::ui {

// On or off; a tap flips it and sends "value changed".
class Switch : public Control {
 public:
  explicit Switch(Rect frame = {});

  bool on() const { return on_; }
  // As code sets it: no event. Animated (and when tapped), the knob is seen
  // sliding over.
  void SetOn(bool on, bool animated = false);
  // Where the knob is drawn now: 0 off, 1 on, between while it slides.
  double presented_position() const { return PresentedContent(on_ ? 1 : 0); }
  static constexpr Duration kSlideTime = std::chrono::milliseconds(250);
  const std::optional<Color>& on_tint_color() const { return on_tint_; }
  void SetOnTintColor(std::optional<Color> c) { on_tint_ = c; }

  Size SizeThatFits(Size /*size*/) const override { return {51, 31}; }
  void DescribeAttributes(std::vector<std::string>& out) const override;

 protected:
  void EndTracking(const Touch& touch) override;

 private:
  bool on_ = false;
  std::optional<Color> on_tint_;
};

// A value between a minimum and a maximum, set by dragging the thumb along
// the track: touch down, "value changed" as it moves (or once at the end
// when not continuous), touch up.
class Slider : public Control {
 public:
  explicit Slider(Rect frame = {});

  double value() const { return value_; }
  // Clamped to the range; no event. Animated, the thumb is seen moving there.
  void SetValue(double v, bool animated = false);
  // The value the thumb is drawn at now.
  double presented_value() const { return PresentedContent(value_); }
  static constexpr Duration kMoveTime = std::chrono::milliseconds(300);
  double minimum_value() const { return min_; }
  void SetMinimumValue(double v);
  double maximum_value() const { return max_; }
  void SetMaximumValue(double v);
  bool continuous() const { return continuous_; }
  void SetContinuous(bool on) { continuous_ = on; }
  void SetThumbImage(Image image, ControlState state = ControlStates::kNormal);
  const Image& thumb_image() const { return thumb_; }
  void SetMinimumTrackTintColor(std::optional<Color> c) { min_tint_ = c; }
  void SetMaximumTrackTintColor(std::optional<Color> c) { max_tint_ = c; }
  const std::optional<Color>& minimum_track_tint_color() const { return min_tint_; }
  const std::optional<Color>& maximum_track_tint_color() const { return max_tint_; }

  // Where the thumb's centre is for a value (in the slider's bounds), and
  // the value under a point; the track leaves half a thumb at each end.
  Point ThumbCenterForValue(double v) const;
  double ValueAtPoint(Point p) const;

  Size SizeThatFits(Size /*size*/) const override { return {bounds().width() > 0 ? bounds().width() : 118, 31}; }
  void DescribeAttributes(std::vector<std::string>& out) const override;

 protected:
  bool BeginTracking(const Touch& touch) override;
  bool ContinueTracking(const Touch& touch) override;
  void EndTracking(const Touch& touch) override;

 private:
  double ThumbWidth() const;
  void MoveTo(const Touch& touch);

  double value_ = 0;
  double min_ = 0;
  double max_ = 1;
  bool continuous_ = true;
  bool changed_ = false;
  Image thumb_;
  std::optional<Color> min_tint_;
  std::optional<Color> max_tint_;
};

// A row of segments with titles (or pictures); tapping an unselected
// segment selects it and sends "value changed". A momentary control
// selects nothing for long.
class SegmentedControl : public Control {
 public:
  static constexpr int kNoSegment = -1;

  explicit SegmentedControl(std::vector<std::string> titles = {}, Rect frame = {});

  int number_of_segments() const { return static_cast<int>(segments_.size()); }
  void InsertSegment(std::string title, int index);
  void InsertSegment(Image image, int index);
  void RemoveSegment(int index);
  void RemoveAllSegments();
  void SetTitle(std::string title, int index);
  std::string TitleForSegment(int index) const;
  void SetImage(Image image, int index);
  Image ImageForSegment(int index) const;
  void SetEnabledForSegment(bool on, int index);
  bool IsEnabledForSegment(int index) const;

  int selected_segment_index() const { return selected_; }
  // As code sets it: no event.
  void SetSelectedSegmentIndex(int index);
  bool momentary() const { return momentary_; }
  void SetMomentary(bool on) { momentary_ = on; }

  // Segment i's box in the control's bounds (equal widths).
  Rect SegmentFrame(int index) const;
  int SegmentAtPoint(Point p) const;

  std::string DisplayText() const override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

 protected:
  void EndTracking(const Touch& touch) override;

 private:
  struct Segment {
    std::string title;
    Image image;
    bool enabled = true;
  };
  std::vector<Segment> segments_;
  int selected_ = kNoSegment;
  bool momentary_ = false;
};

// Dots for the pages of a paged view; a tap on the left or right of the
// current dot moves one page that way and sends "value changed".
class PageControl : public Control {
 public:
  explicit PageControl(Rect frame = {});

  int number_of_pages() const { return pages_; }
  void SetNumberOfPages(int n);
  int current_page() const { return current_; }
  // As code sets it: no event.
  void SetCurrentPage(int page);
  bool hides_for_single_page() const { return hides_for_single_page_; }
  void SetHidesForSinglePage(bool on) { hides_for_single_page_ = on; }
  void SetPageIndicatorTintColor(std::optional<Color> c) { dot_tint_ = c; }
  void SetCurrentPageIndicatorTintColor(std::optional<Color> c) { current_dot_tint_ = c; }
  const std::optional<Color>& page_indicator_tint_color() const { return dot_tint_; }
  const std::optional<Color>& current_page_indicator_tint_color() const { return current_dot_tint_; }

  Size SizeThatFits(Size size) const override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

 protected:
  void EndTracking(const Touch& touch) override;

 private:
  int pages_ = 0;
  int current_ = 0;
  bool hides_for_single_page_ = false;
  std::optional<Color> dot_tint_;
  std::optional<Color> current_dot_tint_;
};

enum class ActivityIndicatorStyle { kWhiteLarge, kWhite, kGray };

// A spinner: animating or stopped; hidden while stopped unless told not to.
class ActivityIndicator : public View {
 public:
  explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::kWhite, Rect frame = {});

  ActivityIndicatorStyle style() const { return style_; }
  void SetStyle(ActivityIndicatorStyle s) { style_ = s; }
  const std::optional<Color>& color() const { return color_; }
  void SetColor(std::optional<Color> c) { color_ = c; }
  bool hides_when_stopped() const { return hides_when_stopped_; }
  void SetHidesWhenStopped(bool on);

  void StartAnimating();
  void StopAnimating();
  bool IsAnimating() const { return animating_; }

  Size SizeThatFits(Size size) const override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

 private:
  ActivityIndicatorStyle style_;
  std::optional<Color> color_;
  bool hides_when_stopped_ = true;
  bool animating_ = false;
};

}  // namespace qvt::ui
