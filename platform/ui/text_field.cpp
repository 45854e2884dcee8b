/*
 * Implements the one-line field's editing cycle. Becoming first responder, which the enabled state
 * and the delegate allow, sets editing_, may clear the text, and announces the start through the
 * delegate, a control event and a notification. While editing_ is set, InsertText and
 * DeleteBackward go through Replace, which strips control bytes and asks the delegate, and Clear
 * asks its own delegate question; each change ends in Changed. Return asks the delegate and sends
 * did-end-on-exit. Resigning clears editing_ and announces the end in the same three ways.
 */
#include "platform/ui/text_field.h"

#include <cmath>
#include <string>

#include "platform/core/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace qvt::ui {

// "?" covers a value outside the enumerators.
const char* KeyboardTypeName(KeyboardType k) {
  switch (k) {
    case KeyboardType::kDefault:
      return "default";
    case KeyboardType::kAsciiCapable:
      return "ascii";
    case KeyboardType::kNumbersAndPunctuation:
      return "numbers-punctuation";
    case KeyboardType::kUrl:
      return "url";
    case KeyboardType::kNumberPad:
      return "number-pad";
    case KeyboardType::kPhonePad:
      return "phone-pad";
    case KeyboardType::kEmail:
      return "email";
    case KeyboardType::kDecimalPad:
      return "decimal-pad";
  }
  return "?";
}

TextField::TextField(Rect frame) : Control(frame) {}

bool TextField::CanBecomeFirstResponder() const {
  if (!enabled()) return false;
  // The delegate's questions take a non-const field, so const is cast away here.
  auto* self = const_cast<TextField*>(this);
  TextFieldDelegate* d = delegate_.get();
  return d == nullptr || d->ShouldBeginEditing(*self);
}

bool TextField::CanResignFirstResponder() const {
  auto* self = const_cast<TextField*>(this);
  TextFieldDelegate* d = delegate_.get();
  return d == nullptr || d->ShouldEndEditing(*self);
}

void TextField::DidBecomeFirstResponder() {
  editing_ = true;
  // Clearing here sends no "editing changed" and skips the delegate's ShouldChangeCharacters.
  if (clears_on_begin_) text_.clear();
  if (TextFieldDelegate* d = delegate_.get()) d->DidBeginEditing(*this);
  SendActionsForControlEvents(ControlEvent::kEditingDidBegin);
  NotificationCenter::Default().Post(SystemNotification::kTextFieldTextDidBeginEditing, this);
}

void TextField::DidResignFirstResponder() {
  editing_ = false;
  if (TextFieldDelegate* d = delegate_.get()) d->DidEndEditing(*this);
  SendActionsForControlEvents(ControlEvent::kEditingDidEnd);
  NotificationCenter::Default().Post(SystemNotification::kTextFieldTextDidEndEditing, this);
}

// The field starts editing only when the finger lifts inside it.
void TextField::EndTracking(const Touch& touch) {
  if (PointInside(touch.LocationIn(this)) && !IsFirstResponder()) BecomeFirstResponder();
}

namespace {

// C0 controls and DEL; a one-line field has no use for them (a NUL, an
// escape or a line end would go into a device's record as it stands).
bool IsControlByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

}  // namespace

bool TextField::Replace(TextRange range, std::string_view replacement) {
  if (!editing_) return false;
  // Clamps the range to the text, so location 10 on a 4-byte text becomes {4,0}.
  range = range.ClampedTo(text_.size());
  std::string typed(replacement);
  // Control bytes are removed before the delegate sees the text, so "a\nb" arrives as "ab". An
  // empty replacement, meaning a deletion, still goes ahead.
  std::erase_if(typed, IsControlByte);
  // Nothing but control characters: nothing is typed.
  if (typed.empty() && !replacement.empty()) return false;
  // The delegate is asked with the filtered text and the clamped range.
  if (TextFieldDelegate* d = delegate_.get(); d && !d->ShouldChangeCharacters(*this, range, typed)) {
    return false;
  }
  text_.replace(range.location, range.length, typed);
  Changed();
  return true;
}

void TextField::Changed() {
  // The strong reference keeps the field alive while action targets and observers run, even if one
  // of them removes it.
  auto keep = weak_from_this().lock();
  SendActionsForControlEvents(ControlEvent::kEditingChanged);
  NotificationCenter::Default().Post(SystemNotification::kTextFieldTextDidChange, this);
}

bool TextField::InsertText(std::string_view text) { return Replace({text_.size(), 0}, text); }

// Removes the last whole UTF-8 character; for "né" the range is {1,2}.
bool TextField::DeleteBackward() {
  if (text_.empty()) return false;
  const size_t start = LastCharacterStart(text_);
  return Replace({start, text_.size() - start}, "");
}

bool TextField::Clear() {
  if (!editing_) return false;
  // Clear asks ShouldClear, not ShouldChangeCharacters, and sends Changed even when the text was
  // already empty.
  if (TextFieldDelegate* d = delegate_.get(); d && !d->ShouldClear(*this)) return false;
  text_.clear();
  Changed();
  return true;
}

bool TextField::Return() {
  if (!editing_) return false;
  auto keep = weak_from_this().lock();
  if (TextFieldDelegate* d = delegate_.get(); d && !d->ShouldReturn(*this)) return false;
  // Checked before sending; editing ends only if some target listens and the field is still first
  // responder afterwards, since a handler may already have resigned it.
  const bool listened = HasActionsFor(ControlEvent::kEditingDidEndOnExit);
  SendActionsForControlEvents(ControlEvent::kEditingDidEndOnExit);
  if (listened && IsFirstResponder()) ResignFirstResponder();
  return true;
}

std::string TextField::DisplayText() const {
  if (!secure_) return text_;
  std::string dots;
  // One dot per code point, not per byte, so a multi-byte character shows as a single dot.
  for (size_t i = 0; i < DecodeUtf8(text_).size(); ++i) dots += "\xE2\x80\xA2";
  return dots;
}

Size TextField::SizeThatFits(Size /*size*/) const {
  // Measures the placeholder when the text is empty. The height is the line height plus 8, rounded
  // up: at size 17 that is 20.4 + 8, so 29.
  const double w = TextWidth(text_.empty() ? placeholder_ : DisplayText(), font_);
  return {std::ceil(w), std::ceil(font_.LineHeight() + 8)};
}

void TextField::DescribeAttributes(std::vector<std::string>& out) const {
  Control::DescribeAttributes(out);
  if (!placeholder_.empty()) out.push_back("placeholder=\"" + placeholder_ + "\"");
  if (secure_) out.push_back("secure");
  if (keyboard_ != KeyboardType::kDefault) out.push_back("keyboard=" + std::string(KeyboardTypeName(keyboard_)));
  if (!autocorrection_) out.push_back("autocorrect=off");
  if (editing_) out.push_back("editing");
}

}  // namespace qvt::ui
