/*
 * Implements a scrolling, optionally editable multi-line text view. Setting the text or font, and
 * each layout pass, refits the content size to the wrapped text height. Editing follows the
 * first-responder cycle, and Replace is the only edit path: it asks the delegate first, then
 * refits, tells the delegate and posts the change.
 */
#include "platform/ui/text_view.h"

#include <cmath>

#include "platform/core/notification_center.h"
#include "platform/ui/application.h"

namespace qvt::ui {

namespace {
// Padding between the text and each edge of the view.
constexpr double kTextInset = 8;
}

TextView::TextView(Rect frame) : ScrollView(frame) { SetBackgroundColor(Color::White()); }

void TextView::SetText(std::string text) {
  text_ = std::move(text);
  FitContent();
}

void TextView::SetFont(const Font& f) {
  font_ = f;
  FitContent();
}

// One delegate object serves both roles, text and scrolling.
void TextView::SetDelegate(TextViewDelegate* d) {
  delegate_ = d;
  ScrollView::SetDelegate(d);
}

void TextView::FitContent() {
  // Wraps within the width minus both insets: 100 points wide leaves 84, and the height is the
  // rounded-up text height plus 16. A view 16 or fewer points wide gives width 0, which
  // MeasureText treats as unbounded, so the text does not wrap. The content width equals the
  // bounds, so there is no sideways scrolling.
  const double width = std::max(0.0, bounds().width() - 2 * kTextInset);
  const Size s = MeasureText(text_, font_, {width, 0});
  SetContentSize({bounds().width(), std::ceil(s.height) + 2 * kTextInset});
}

void TextView::LayoutSubviews() {
  ScrollView::LayoutSubviews();
  FitContent();
}

bool TextView::CanBecomeFirstResponder() const {
  if (!editable_) return false;
  TextViewDelegate* d = delegate_.get();
  return d == nullptr || d->ShouldBeginEditing(*const_cast<TextView*>(this));
}

bool TextView::CanResignFirstResponder() const {
  TextViewDelegate* d = delegate_.get();
  return d == nullptr || d->ShouldEndEditing(*const_cast<TextView*>(this));
}

void TextView::DidBecomeFirstResponder() {
  editing_ = true;
  if (TextViewDelegate* d = delegate_.get()) d->DidBeginEditing(*this);
  NotificationCenter::Default().Post(SystemNotification::kTextViewTextDidBeginEditing, this);
}

void TextView::DidResignFirstResponder() {
  editing_ = false;
  if (TextViewDelegate* d = delegate_.get()) d->DidEndEditing(*this);
  NotificationCenter::Default().Post(SystemNotification::kTextViewTextDidEndEditing, this);
}

// Only the first touch is checked, and editing starts only when it lifts inside the view.
void TextView::TouchesEnded(const Touches& touches) {
  if (editable_ && !IsFirstResponder() && !touches.empty() && PointInside(touches.front()->LocationIn(this))) {
    BecomeFirstResponder();
  }
}

// Unlike the text field, no control bytes are filtered, so line feeds are kept. The strong
// reference keeps the view alive while the delegate and observers run.
bool TextView::Replace(TextRange range, std::string_view replacement) {
  if (!editing_) return false;
  auto keep = weak_from_this().lock();
  range = range.ClampedTo(text_.size());
  if (TextViewDelegate* d = delegate_.get(); d && !d->ShouldChangeText(*this, range, replacement)) return false;
  text_.replace(range.location, range.length, replacement);
  FitContent();
  if (TextViewDelegate* d = delegate_.get()) d->DidChange(*this);
  NotificationCenter::Default().Post(SystemNotification::kTextViewTextDidChange, this);
  return true;
}

bool TextView::InsertText(std::string_view text) { return Replace({text_.size(), 0}, text); }

bool TextView::DeleteBackward() {
  if (text_.empty()) return false;
  const size_t start = LastCharacterStart(text_);
  return Replace({start, text_.size() - start}, "");
}

// "read-only" and "editing" are added after the scroll view's own attributes.
void TextView::DescribeAttributes(std::vector<std::string>& out) const {
  ScrollView::DescribeAttributes(out);
  if (!editable_) out.push_back("read-only");
  if (editing_) out.push_back("editing");
}

}  // namespace qvt::ui
