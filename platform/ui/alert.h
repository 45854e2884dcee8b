// Alerts and action sheets: a panel of buttons over the key window. A tap
// on a button tells the delegate its index, then the panel goes away.
// While shown the window holds the panel, so the caller need not keep it.
//
//   auto alert = std::make_shared<AlertView>("", Localized("loc_SureDeleteDevice"), this,
//                                            Localized("loc_Cancel"),
//                                            std::vector<std::string>{Localized("loc_Determine")});
//   alert->SetTag(1);
//   alert->Show();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace qvt::ui {

class AlertView;
class ActionSheet;

// What alerts and action sheets share: the buttons, showing and dismissing.
class DialogView : public View {
 public:
  static constexpr int kNoButton = -1;

  const std::string& title() const { return title_; }
  void SetTitle(std::string title);
  int AddButtonWithTitle(std::string title);
  int number_of_buttons() const { return static_cast<int>(titles_.size()); }
  std::string ButtonTitleAtIndex(int index) const;
  int cancel_button_index() const { return cancel_index_; }
  void SetCancelButtonIndex(int index) { cancel_index_ = index; }
  // The index of the button with this title, or kNoButton.
  int IndexOfButton(std::string_view title) const;

  bool visible() const { return visible_; }
  // As if the button had been tapped, without telling the delegate of the
  // click (only of the dismissal). Animated, it is seen fading away.
  void DismissWithClickedButtonIndex(int index, bool animated);
  // The view of button `index` (what the driver taps), or null.
  Button* ButtonAtIndex(int index) const;

  std::string DisplayText() const override { return title_; }

 protected:
  DialogView();
  // Adds the panel to `window` (the key window when null); it is seen
  // coming up as the platform's dialogs do.
  void ShowOn(Window* window);
  // Whether the panel comes up from the bottom edge (an action sheet)
  // rather than growing into place (an alert).
  virtual bool SlidesUp() const { return false; }
  void Rebuild();
  // The button order as shown, and where each button goes.
  virtual void LayoutPanel(View& panel, const std::vector<std::shared_ptr<Button>>& buttons) = 0;
  virtual void NotifyClicked(int index) = 0;
  virtual void NotifyWillDismiss(int index) = 0;
  virtual void NotifyDidDismiss(int index) = 0;
  void ButtonTapped(int index);

  std::string title_;
  std::vector<std::string> titles_;
  int cancel_index_ = kNoButton;
  std::shared_ptr<View> panel_;
  std::vector<std::shared_ptr<Button>> buttons_;
  bool visible_ = false;
};

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void ClickedButtonAtIndex(AlertView& /*alert*/, int /*index*/) {}
  virtual void WillDismissWithButtonIndex(AlertView& /*alert*/, int /*index*/) {}
  virtual void DidDismissWithButtonIndex(AlertView& /*alert*/, int /*index*/) {}
  virtual void DidPresent(AlertView& /*alert*/) {}
};

enum class AlertViewStyle { kDefault, kSecureTextInput, kPlainTextInput, kLoginAndPasswordInput };

class AlertView : public DialogView {
 public:
  // The cancel button (when given) is button 0, the others follow in order.
  AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
            std::string cancel_button_title, std::vector<std::string> other_button_titles = {});

  const std::string& message() const { return message_; }
  void SetMessage(std::string message);
  void SetDelegate(AlertViewDelegate* d) { delegate_ = d; }
  AlertViewDelegate* delegate() const { return delegate_.get(); }
  // The first button that is not the cancel button, or kNoButton.
  int first_other_button_index() const;

  AlertViewStyle alert_view_style() const { return style_; }
  void SetAlertViewStyle(AlertViewStyle style);
  // The text fields of the input styles (0, and 1 for the password of the
  // login style); null for others.
  TextField* TextFieldAtIndex(int index) const;

  // On the key window, over everything; the first text field (if any)
  // takes the focus.
  void Show();

 protected:
  void LayoutPanel(View& panel, const std::vector<std::shared_ptr<Button>>& buttons) override;
  void NotifyClicked(int index) override;
  void NotifyWillDismiss(int index) override;
  void NotifyDidDismiss(int index) override;

 private:
  std::string message_;
  WeakRef<AlertViewDelegate> delegate_;
  AlertViewStyle style_ = AlertViewStyle::kDefault;
  std::vector<std::shared_ptr<TextField>> fields_;
  std::shared_ptr<Label> title_label_;
  std::shared_ptr<Label> message_label_;
};

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void ClickedButtonAtIndex(ActionSheet& /*sheet*/, int /*index*/) {}
  virtual void WillDismissWithButtonIndex(ActionSheet& /*sheet*/, int /*index*/) {}
  virtual void DidDismissWithButtonIndex(ActionSheet& /*sheet*/, int /*index*/) {}
};

class ActionSheet : public DialogView {
 public:
  // Button order: the destructive button (when given), the others, then
  // the cancel button last.
  ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancel_button_title,
              std::string destructive_button_title, std::vector<std::string> other_button_titles = {});

  void SetDelegate(ActionSheetDelegate* d) { delegate_ = d; }
  int destructive_button_index() const { return destructive_index_; }
  int first_other_button_index() const;

  // Over the window of `view` (the key window when it has none).
  void ShowInView(View* view);

 protected:
  void LayoutPanel(View& panel, const std::vector<std::shared_ptr<Button>>& buttons) override;
  void NotifyClicked(int index) override;
  void NotifyWillDismiss(int index) override;
  void NotifyDidDismiss(int index) override;
  bool SlidesUp() const override { return true; }

 private:
  WeakRef<ActionSheetDelegate> delegate_;
  int destructive_index_ = kNoButton;
  std::shared_ptr<Label> title_label_;
};

}  // namespace qvt::ui
