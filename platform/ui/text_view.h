// A scrolling multi-line text view: editable text typed through the
// keyboard as a text field's, with the delegate's say on every change and
// the text-did-change notification after it. The return key types "\n".
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/scroll_view.h"
#include "platform/ui/text.h"
#include "platform/ui/text_field.h"

namespace qvt::ui {

class TextView;

// Every default allows the step or change and every Did hook does nothing, so a delegate overrides
// only the calls it cares about.
class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool ShouldBeginEditing(TextView& /*view*/) { return true; }
  virtual void DidBeginEditing(TextView& /*view*/) {}
  virtual bool ShouldEndEditing(TextView& /*view*/) { return true; }
  virtual void DidEndEditing(TextView& /*view*/) {}
  // Receives the range the edit would replace and the text meant to go into it, before the view's
  // text changes.
  virtual bool ShouldChangeText(TextView& /*view*/, TextRange /*range*/, std::string_view /*replacement*/) {
    return true;
  }
  virtual void DidChange(TextView& /*view*/) {}
};

// A ScrollView that is also a TextInput, so keyboard input reaches it through InsertText and
// DeleteBackward, each reporting a bool.
class TextView : public ScrollView, public TextInput {
 public:
  explicit TextView(Rect frame = {});

  const std::string& text() const { return text_; }
  // As code sets it: no delegate call, no notification.
  void SetText(std::string text);
  const Font& font() const { return font_; }
  void SetFont(const Font& f);
  const Color& text_color() const { return text_color_; }
  void SetTextColor(const Color& c) { text_color_ = c; }
  TextAlignment text_alignment() const { return alignment_; }
  void SetTextAlignment(TextAlignment a) { alignment_ = a; }
  bool editable() const { return editable_; }
  void SetEditable(bool on) { editable_ = on; }
  KeyboardType keyboard_type() const { return keyboard_; }
  void SetKeyboardType(KeyboardType k) { keyboard_ = k; }
  ReturnKeyType return_key_type() const { return return_key_; }
  void SetReturnKeyType(ReturnKeyType r) { return_key_ = r; }
  bool autocorrection() const { return autocorrection_; }
  void SetAutocorrection(bool on) { autocorrection_ = on; }

  void SetDelegate(TextViewDelegate* d);
  // The delegate is held as a WeakRef rather than a plain pointer; get() hands back the raw
  // pointer.
  TextViewDelegate* delegate() const { return delegate_.get(); }

  bool InsertText(std::string_view text) override;
  bool DeleteBackward() override;
  bool IsEditing() const override { return editing_; }

  bool CanBecomeFirstResponder() const override;
  bool CanResignFirstResponder() const override;
  // Answers true even while editable_ is false.
  bool UsesKeyboard() const override { return true; }
  void TouchesEnded(const Touches& touches) override;
  void LayoutSubviews() override;
  // Returns a copy of the whole text, newlines included.
  std::string DisplayText() const override { return text_; }
  void DescribeAttributes(std::vector<std::string>& out) const override;

 protected:
  void DidBecomeFirstResponder() override;
  void DidResignFirstResponder() override;

 private:
  bool Replace(TextRange range, std::string_view replacement);
  void FitContent();

  std::string text_;
  // Defaults: a system font of size 12, black text, natural alignment, editable, and
  // autocorrection on.
  Font font_ = Font::System(12);
  Color text_color_ = Color::Black();
  TextAlignment alignment_ = TextAlignment::kNatural;
  bool editable_ = true;
  KeyboardType keyboard_ = KeyboardType::kDefault;
  ReturnKeyType return_key_ = ReturnKeyType::kDefault;
  bool autocorrection_ = true;
  WeakRef<TextViewDelegate> delegate_;
  // False at construction; private, so only TextView's own members can set it, and IsEditing
  // reports it.
  bool editing_ = false;
};

}  // namespace qvt::ui
