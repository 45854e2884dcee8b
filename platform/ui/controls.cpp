/*
 * Five small controls that change their values in two ways. Setters called from code clamp their
 * input and send no event. Touch handling in the tracking hooks calls SendActionsForControlEvents
 * with kValueChanged. Switch and Slider animate their content through AnimateContent, starting
 * from the value shown now, so a second change made during a slide carries on from where the knob
 * or thumb is drawn. ActivityIndicator is a plain view that only shows or hides itself as it
 * starts and stops. Each DescribeAttributes adds to the base list, so the tree dump shows common
 * state first.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cmath>

namespace qvt::ui {

// ---------------------------------------------------------------- Switch

Switch::Switch(Rect frame) : Control(frame) {
  // A switch always has the platform's size.
  SetFrame({frame.origin, {51, 31}});
}

// Returning early on an unchanged value keeps a running slide from restarting.
void Switch::SetOn(bool on, bool animated) {
  if (on == on_) return;
  // The position is read before on_ changes, so an animated flip starts from the knob's drawn
  // position, which can be part way through an earlier slide. A zero duration makes the new state
  // show at once.
  const double from = presented_position();
  on_ = on;
  AnimateContent(from, animated ? kSlideTime : Duration::zero());
}

void Switch::EndTracking(const Touch& touch) {
  // A touch that is dragged off the switch and lifted outside changes nothing.
  if (!PointInside(touch.LocationIn(this))) return;
  // The flip happens before the event is sent, so an action that reads on() sees the new state.
  SetOn(!on_, true);
  SendActionsForControlEvents(ControlEvent::kValueChanged);
}

void Switch::DescribeAttributes(std::vector<std::string>& out) const {
  Control::DescribeAttributes(out);
  out.push_back(on_ ? "on" : "off");
}

// ---------------------------------------------------------------- Slider

Slider::Slider(Rect frame) : Control(frame) {}

void Slider::SetValue(double v, bool animated) {
  // Clamping comes before the equality test. For example, with range 0..1 and value 1, SetValue(5)
  // clamps to 1 and returns without animating.
  v = std::clamp(v, min_, max_);
  if (v == value_) return;
  const double from = presented_value();
  value_ = v;
  AnimateContent(from, animated ? kMoveTime : Duration::zero());
}

void Slider::SetMinimumValue(double v) {
  // Raising the minimum past the maximum drags the maximum up with it, and the value is clamped
  // again with no event. For example, min 0, max 1 and value 0.5 followed by SetMinimumValue(2)
  // gives min 2, max 2 and value 2.
  min_ = v;
  if (max_ < min_) max_ = min_;
  value_ = std::clamp(value_, min_, max_);
}

void Slider::SetMaximumValue(double v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  value_ = std::clamp(value_, min_, max_);
}

// The state argument is ignored: one thumb image serves every state.
void Slider::SetThumbImage(Image image, ControlState /*state*/) { thumb_ = std::move(image); }

// With no thumb image, a width of 31 is used for both hit testing and the track.
double Slider::ThumbWidth() const { return thumb_ ? thumb_.size().width : 31; }

Point Slider::ThumbCenterForValue(double v) const {
  const Rect b = bounds();
  // Half the thumb is capped at half the bounds, so the track length is never negative on a very
  // narrow slider.
  const double half = std::min(ThumbWidth() / 2, b.width() / 2);
  const double track = b.width() - 2 * half;
  // An empty range puts the thumb at the start. For example, with width 118 and thumb 31, half is
  // 15.5 and the track is 87, so the value 0.5 in 0..1 sits at MinX + 59.
  const double frac = max_ > min_ ? (std::clamp(v, min_, max_) - min_) / (max_ - min_) : 0;
  return {b.MinX() + half + frac * track, b.MidY()};
}

double Slider::ValueAtPoint(Point p) const {
  const Rect b = bounds();
  const double half = std::min(ThumbWidth() / 2, b.width() / 2);
  const double track = b.width() - 2 * half;
  // With no track or an empty range, every point reads as the minimum, so a drag cannot leave the
  // range.
  if (track <= 0 || max_ <= min_) return min_;
  // This inverts ThumbCenterForValue. Points left or right of the track clamp to its ends, and x =
  // MinX + 59 in the example above gives (59 - 15.5) / 87 = 0.5.
  double frac = std::clamp((p.x - b.MinX() - half) / track, 0.0, 1.0);
  // Snapped to a billionth of the range, so a drag to a value's point reads
  // that value back exactly.
  frac = std::round(frac * 1e9) / 1e9;
  return std::clamp(min_ + frac * (max_ - min_), min_, max_);
}

bool Slider::BeginTracking(const Touch& touch) {
  // Cleared for each new drag, so the single event sent at the end of a non-continuous drag
  // reflects this drag only.
  changed_ = false;
  const Point p = touch.LocationIn(this);
  // Only the horizontal distance counts. With the default 31-wide thumb, a touch within 25.5
  // points of its centre starts the drag, at any height.
  const Point thumb = ThumbCenterForValue(value_);
  // Only a touch on the thumb (with a little room) drags it.
  return std::abs(p.x - thumb.x) <= ThumbWidth() / 2 + 10;
}

void Slider::MoveTo(const Touch& touch) {
  const double v = ValueAtPoint(touch.LocationIn(this));
  if (v == value_) return;
  // value_ is set directly rather than through SetValue, so the animated path is skipped.
  value_ = v;
  // The new value is given as the animation's start with zero duration, so the drawn thumb jumps
  // straight to it.
  AnimateContent(v, Duration::zero());  // the thumb follows the finger
  changed_ = true;
  // A continuous slider sends one event for each move that changes the value. A move that lands on
  // the same value sends nothing.
  if (continuous_) SendActionsForControlEvents(ControlEvent::kValueChanged);
}

bool Slider::ContinueTracking(const Touch& touch) {
  MoveTo(touch);
  return true;
}

void Slider::EndTracking(const Touch& touch) {
  // The final point is applied first, so lifting the finger at a new place still moves the thumb
  // and may send the continuous event.
  MoveTo(touch);
  // A non-continuous slider sends exactly one event, and only if some move in this drag changed
  // the value.
  if (!continuous_ && changed_) SendActionsForControlEvents(ControlEvent::kValueChanged);
}

void Slider::DescribeAttributes(std::vector<std::string>& out) const {
  Control::DescribeAttributes(out);
  out.push_back("value=" + FormatNumber(value_));
  out.push_back("range=" + FormatNumber(min_) + ".." + FormatNumber(max_));
  // A thumb is listed when it has image data or only a name.
  if (thumb_ || !thumb_.name().empty()) out.push_back("thumb=" + thumb_.Describe());
}

// ---------------------------------------------------------------- SegmentedControl

SegmentedControl::SegmentedControl(std::vector<std::string> titles, Rect frame) : Control(frame) {
  // Every segment starts enabled and with no image.
  for (auto& t : titles) segments_.push_back({std::move(t), Image(), true});
  // An empty frame gets 60 points per segment, at least 60, and a height of 29. For example, three
  // titles give 180 x 29.
  if (frame.IsEmpty()) SetFrame({frame.origin, {std::max<double>(60, 60.0 * segments_.size()), 29}});
}

void SegmentedControl::InsertSegment(std::string title, int index) {
  // The index is clamped to 0..count, so a negative index prepends and one past the end appends.
  const auto at = static_cast<size_t>(std::clamp(index, 0, number_of_segments()));
  segments_.insert(segments_.begin() + static_cast<ptrdiff_t>(at), {std::move(title), Image(), true});
  // A selection at or after the insertion point moves up one, so the same segment stays selected.
  // kNoSegment (-1) is never at or after a clamped index, so it stays unselected.
  if (selected_ >= static_cast<int>(at)) ++selected_;
}

void SegmentedControl::InsertSegment(Image image, int index) {
  InsertSegment(std::string(), index);
  // The clamp is taken again against the grown count, so it lands on the segment just inserted.
  // For example, with 2 segments and index 9, the insert goes at 2, the count becomes 3 and the
  // image goes to 2.
  SetImage(std::move(image), std::clamp(index, 0, number_of_segments() - 1));
}

void SegmentedControl::RemoveSegment(int index) {
  if (index < 0 || index >= number_of_segments()) return;
  segments_.erase(segments_.begin() + index);
  // Removing the selected segment clears the selection. Removing one before it shifts the index
  // down. The second test cannot fire after the first, because index is non-negative.
  if (selected_ == index) selected_ = kNoSegment;
  if (selected_ > index) --selected_;
}

void SegmentedControl::RemoveAllSegments() {
  segments_.clear();
  selected_ = kNoSegment;
}

void SegmentedControl::SetTitle(std::string title, int index) {
  if (index >= 0 && index < number_of_segments()) segments_[index].title = std::move(title);
}

std::string SegmentedControl::TitleForSegment(int index) const {
  return index >= 0 && index < number_of_segments() ? segments_[index].title : std::string();
}

void SegmentedControl::SetImage(Image image, int index) {
  if (index >= 0 && index < number_of_segments()) segments_[index].image = std::move(image);
}

Image SegmentedControl::ImageForSegment(int index) const {
  return index >= 0 && index < number_of_segments() ? segments_[index].image : Image();
}

void SegmentedControl::SetEnabledForSegment(bool on, int index) {
  if (index >= 0 && index < number_of_segments()) segments_[index].enabled = on;
}

bool SegmentedControl::IsEnabledForSegment(int index) const {
  return index >= 0 && index < number_of_segments() && segments_[index].enabled;
}

void SegmentedControl::SetSelectedSegmentIndex(int index) {
  // Any index out of range clears the selection rather than being clamped.
  selected_ = index >= 0 && index < number_of_segments() ? index : kNoSegment;
}

Rect SegmentedControl::SegmentFrame(int index) const {
  const Rect b = bounds();
  if (segments_.empty() || index < 0 || index >= number_of_segments()) return {};
  // The segments share the width equally. With width 180 and 3 segments, each is 60 wide and
  // segment 2 starts at MinX + 120.
  const double w = b.width() / number_of_segments();
  return {b.MinX() + w * index, b.MinY(), w, b.height()};
}

int SegmentedControl::SegmentAtPoint(Point p) const {
  for (int i = 0; i < number_of_segments(); ++i) {
    if (SegmentFrame(i).Contains(p)) return i;
  }
  // A point outside every segment, or a control with no segments, yields kNoSegment.
  return kNoSegment;
}

void SegmentedControl::EndTracking(const Touch& touch) {
  const int i = SegmentAtPoint(touch.LocationIn(this));
  // Touches that end outside every segment, or on a disabled one, are ignored.
  if (i == kNoSegment || !segments_[i].enabled) return;
  // Tapping the selected segment again sends nothing, except on a momentary control.
  if (i == selected_ && !momentary_) return;
  selected_ = i;
  SendActionsForControlEvents(ControlEvent::kValueChanged);
  // A momentary control keeps the tapped index only while its actions run, so they can read it,
  // and then clears it.
  if (momentary_) selected_ = kNoSegment;
}

std::string SegmentedControl::DisplayText() const {
  std::string text;
  for (int i = 0; i < number_of_segments(); ++i) {
    if (i) text += "|";
    const Segment& s = segments_[i];
    // A segment with no title but with an image shows as its image description in brackets.
    // Segments are joined by "|", so "A|[img]|C".
    text += s.title.empty() && (s.image || !s.image.name().empty()) ? "[" + s.image.Describe() + "]" : s.title;
  }
  return text;
}

void SegmentedControl::DescribeAttributes(std::vector<std::string>& out) const {
  Control::DescribeAttributes(out);
  out.push_back("selected=" + std::to_string(selected_));
}

// ---------------------------------------------------------------- PageControl

PageControl::PageControl(Rect frame) : Control(frame) {}

void PageControl::SetNumberOfPages(int n) {
  // A negative count becomes 0. The current page is pulled back into 0..pages-1, and is 0 when
  // there are no pages.
  pages_ = std::max(0, n);
  current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
}

void PageControl::SetCurrentPage(int page) { current_ = std::clamp(page, 0, std::max(0, pages_ - 1)); }

// 16 points per dot, less 9, plus 14 of margin. For example, 3 pages give 16*3 - 9 + 14 = 53 by
// 37, and no pages give a width of 0.
Size PageControl::SizeThatFits(Size /*size*/) const { return {pages_ > 0 ? 16.0 * pages_ - 9 + 14 : 0, 37}; }

void PageControl::EndTracking(const Touch& touch) {
  if (!PointInside(touch.LocationIn(this)) || pages_ == 0) return;
  // The side is judged against the middle of the control's bounds, not the position of the current
  // dot.
  const int next = touch.LocationIn(this).x < bounds().MidX() ? current_ - 1 : current_ + 1;
  // A tap past the first or last page changes nothing and sends no event.
  if (next < 0 || next >= pages_) return;
  current_ = next;
  SendActionsForControlEvents(ControlEvent::kValueChanged);
}

void PageControl::DescribeAttributes(std::vector<std::string>& out) const {
  Control::DescribeAttributes(out);
  // The page is shown counting from 1, such as "page=2/5".
  out.push_back("page=" + std::to_string(current_ + 1) + "/" + std::to_string(pages_));
  if (hides_for_single_page_ && pages_ <= 1) out.push_back("dots-hidden");
}

// ---------------------------------------------------------------- ActivityIndicator

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style, Rect frame) : View(frame), style_(style) {
  // An empty frame is sized from the style.
  if (frame.IsEmpty()) SetFrame({frame.origin, SizeThatFits({})});
  SetUserInteractionEnabled(false);
  // The indicator starts stopped, and hides_when_stopped_ starts true, so it starts hidden.
  SetHidden(true);
}

void ActivityIndicator::SetHidesWhenStopped(bool on) {
  hides_when_stopped_ = on;
  // While it is animating, the indicator stays shown whatever the setting.
  if (!animating_) SetHidden(on);
}

void ActivityIndicator::StartAnimating() {
  animating_ = true;
  // When hides_when_stopped_ is false, starting and stopping leave the hidden flag as it is.
  if (hides_when_stopped_) SetHidden(false);
}

void ActivityIndicator::StopAnimating() {
  animating_ = false;
  if (hides_when_stopped_) SetHidden(true);
}

Size ActivityIndicator::SizeThatFits(Size /*size*/) const {
  // The white-large style is 37 square. Every other style is 20 square.
  return style_ == ActivityIndicatorStyle::kWhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicator::DescribeAttributes(std::vector<std::string>& out) const {
  View::DescribeAttributes(out);
  out.push_back(animating_ ? "spinning" : "stopped");
}

}  // namespace qvt::ui
