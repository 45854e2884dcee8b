// A one-line text field: typed text arrives through InsertText (the driver
// types one character at a time), control characters left out, with the
// delegate's say on every step;
// every change sends "editing changed" and posts the text-did-change
// notification. Becoming the first responder brings the (simulated)
// keyboard up and posts the keyboard notifications.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/control.h"
#include "platform/ui/text.h"

namespace qvt::ui {

class TextField;

// What the keyboard types into: a text field or a text view.
class TextInput {
 public:
  virtual ~TextInput() = default;
  // Each returns false when not editing or the delegate refused.
  virtual bool InsertText(std::string_view text) = 0;
  virtual bool DeleteBackward() = 0;
  virtual bool IsEditing() const = 0;
};

enum class KeyboardType { kDefault, kAsciiCapable, kNumbersAndPunctuation, kUrl, kNumberPad, kPhonePad, kEmail, kDecimalPad };
enum class ReturnKeyType { kDefault, kGo, kNext, kDone, kSearch, kSend };
enum class TextBorderStyle { kNone, kLine, kBezel, kRoundedRect };
enum class FieldViewMode { kNever, kWhileEditing, kUnlessEditing, kAlways };

// "number-pad" and the like, for the dump.
const char* KeyboardTypeName(KeyboardType k);

// A byte range of the UTF-8 text.
struct TextRange {
  size_t location = 0;
  size_t length = 0;
  // Cut to a text of `size` bytes.
  TextRange ClampedTo(size_t size) const {
    const size_t at = location > size ? size : location;
    return {at, length > size - at ? size - at : length};
  }
};

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool ShouldBeginEditing(TextField& /*field*/) { return true; }
  virtual void DidBeginEditing(TextField& /*field*/) {}
  virtual bool ShouldEndEditing(TextField& /*field*/) { return true; }
  virtual void DidEndEditing(TextField& /*field*/) {}
  // `range` of the current text is to become `replacement`.
  virtual bool ShouldChangeCharacters(TextField& /*field*/, TextRange /*range*/, std::string_view /*replacement*/) {
    return true;
  }
  virtual bool ShouldClear(TextField& /*field*/) { return true; }
  virtual bool ShouldReturn(TextField& /*field*/) { return true; }
};

class TextField : public Control, public TextInput {
 public:
  explicit TextField(Rect frame = {});

  const std::string& text() const { return text_; }
  // Sets the text as code does: no delegate call, no event.
  void SetText(std::string text) { text_ = std::move(text); }
  const std::string& placeholder() const { return placeholder_; }
  void SetPlaceholder(std::string p) { placeholder_ = std::move(p); }
  const Font& font() const { return font_; }
  void SetFont(const Font& f) { font_ = f; }
  const Color& text_color() const { return text_color_; }
  void SetTextColor(const Color& c) { text_color_ = c; }
  TextAlignment text_alignment() const { return alignment_; }
  void SetTextAlignment(TextAlignment a) { alignment_ = a; }
  bool secure_text_entry() const { return secure_; }
  void SetSecureTextEntry(bool on) { secure_ = on; }
  KeyboardType keyboard_type() const { return keyboard_; }
  void SetKeyboardType(KeyboardType k) { keyboard_ = k; }
  ReturnKeyType return_key_type() const { return return_key_; }
  void SetReturnKeyType(ReturnKeyType r) { return_key_ = r; }
  bool autocorrection() const { return autocorrection_; }
  void SetAutocorrection(bool on) { autocorrection_ = on; }
  TextBorderStyle border_style() const { return border_style_; }
  void SetBorderStyle(TextBorderStyle s) { border_style_ = s; }
  FieldViewMode clear_button_mode() const { return clear_mode_; }
  void SetClearButtonMode(FieldViewMode m) { clear_mode_ = m; }
  bool clears_on_begin_editing() const { return clears_on_begin_; }
  void SetClearsOnBeginEditing(bool on) { clears_on_begin_ = on; }

  void SetDelegate(TextFieldDelegate* d) { delegate_ = d; }
  TextFieldDelegate* delegate() const { return delegate_.get(); }
  bool editing() const { return editing_; }

  // Typing while the field is being edited; each returns false when the
  // field is not editing or the delegate refused.
  bool InsertText(std::string_view text) override;
  bool DeleteBackward() override;
  bool IsEditing() const override { return editing_; }
  bool Clear();
  // The return key: asks the delegate, then sends "did end on exit",
  // which ends editing when some target listens for it.
  bool Return();

  bool CanBecomeFirstResponder() const override;
  bool CanResignFirstResponder() const override;
  bool UsesKeyboard() const override { return true; }
  // The text as shown: dots for secure entry.
  std::string DisplayText() const override;
  Size SizeThatFits(Size size) const override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

 protected:
  void EndTracking(const Touch& touch) override;
  void DidBecomeFirstResponder() override;
  void DidResignFirstResponder() override;

 private:
  bool Replace(TextRange range, std::string_view replacement);
  void Changed();

  std::string text_;
  std::string placeholder_;
  Font font_ = Font::System(17);
  Color text_color_ = Color::Black();
  TextAlignment alignment_ = TextAlignment::kNatural;
  bool secure_ = false;
  KeyboardType keyboard_ = KeyboardType::kDefault;
  ReturnKeyType return_key_ = ReturnKeyType::kDefault;
  bool autocorrection_ = true;
  TextBorderStyle border_style_ = TextBorderStyle::kNone;
  FieldViewMode clear_mode_ = FieldViewMode::kNever;
  bool clears_on_begin_ = false;
  WeakRef<TextFieldDelegate> delegate_;
  bool editing_ = false;
};

}  // namespace qvt::ui
