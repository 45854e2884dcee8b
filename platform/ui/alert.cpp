/*
 * Builds, shows and dismisses alerts and action sheets. DialogView is a full-window dimming view
 * that holds one panel. Every change to titles, message or style goes through Rebuild(), which
 * remakes the buttons from titles_ and lets the subclass's LayoutPanel() place them. ShowOn() adds
 * the dialog to a window and animates it in. A tap or DismissWithClickedButtonIndex() clears
 * visible_, sends will-dismiss before removal and did-dismiss after it, and can animate the
 * departure. AlertView stacks its contents in a centred fixed-width panel, and ActionSheet stacks
 * full-width buttons at the bottom edge.
 */
#include "platform/ui/alert.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/animation.h"
#include "platform/ui/appearance.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace qvt::ui {

namespace {
constexpr double kAlertWidth = 270;
constexpr double kButtonHeight = 44;
constexpr double kAlertMargin = 16;
// A dialog comes up a little slower than it goes.
constexpr Duration kAppearTime = std::chrono::milliseconds(250);
constexpr Duration kDismissTime = std::chrono::milliseconds(200);
// An alert grows into place from this much larger.
constexpr double kAlertStartScale = 1.15;
}  // namespace

// ---------------------------------------------------------------- DialogView

DialogView::DialogView() : View(Screen::Main().bounds()) {
  // The dialog itself is the 40% black dimming over the window; only panel_ carries the content.
  SetBackgroundColor(Color::Black().WithAlpha(0.4));
  panel_ = std::make_shared<View>();
  panel_->SetBackgroundColor(Color::White(0.97));
  panel_->SetCornerRadius(7);
  AddSubview(panel_);
}

void DialogView::SetTitle(std::string title) {
  title_ = std::move(title);
  Rebuild();
}

int DialogView::AddButtonWithTitle(std::string title) {
  titles_.push_back(std::move(title));
  Rebuild();
  // New titles are appended, so the new button is the last index and existing indices, including
  // cancel_index_, keep their meaning.
  return number_of_buttons() - 1;
}

std::string DialogView::ButtonTitleAtIndex(int index) const {
  return index >= 0 && index < number_of_buttons() ? titles_[index] : std::string();
}

int DialogView::IndexOfButton(std::string_view title) const {
  for (int i = 0; i < number_of_buttons(); ++i) {
    if (titles_[i] == title) return i;
  }
  return kNoButton;
}

Button* DialogView::ButtonAtIndex(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index].get() : nullptr;
}

void DialogView::Rebuild() {
  // Every button is remade, and each tap closure captures its index, so button i always reports
  // titles_[i]. The bold cancel font is chosen here, so a cancel index set before showing takes
  // effect when ShowOn() rebuilds.
  for (const auto& b : buttons_) b->RemoveFromSuperview();
  buttons_.clear();
  for (int i = 0; i < number_of_buttons(); ++i) {
    auto b = std::make_shared<Button>(ButtonType::kSystem);
    b->SetTitle(titles_[i]);
    b->title_label().SetFont(i == cancel_index_ ? Font::BoldSystem(17) : Font::System(17));
    b->AddTarget(this, ControlEvent::kTouchUpInside, [this, i] { ButtonTapped(i); });
    buttons_.push_back(b);
    panel_->AddSubview(b);
  }
  LayoutPanel(*panel_, buttons_);
}

void DialogView::ShowOn(Window* window) {
  // The window takes shared ownership through AddSubview(), so the dialog needs an existing shared
  // owner to hand over; without one it is refused.
  auto self = weak_from_this().lock();
  if (!self) {
    std::fprintf(stderr, "ui: a %s must be made with std::make_shared to be shown\n", TypeName().c_str());
    return;
  }
  if (!window) window = Application::Shared().key_window();
  if (!window) {
    std::fprintf(stderr, "ui: no key window to show \"%s\" on\n", title_.c_str());
    return;
  }
  // The frame is set to the window's bounds before Rebuild(), because LayoutPanel() centres or
  // anchors the panel within these bounds.
  SetFrame(window->bounds());
  Rebuild();
  visible_ = true;
  window->AddSubview(self);
  // Nothing is animated when the window is not on screen or the dialog did not end up directly on
  // it.
  if (!internal::ShownWindow(window) || superview() != window) return;
  // The dimming fades in while the panel grows (or slides up) into place.
  SetAlpha(0);
  View& panel = *panel_;
  const Point end = panel.center();
  if (SlidesUp()) {
    // The sheet's layout puts the panel's bottom 8 above the window's bottom, so moving it down by
    // its height plus 8 starts its top exactly at the bottom edge.
    panel.SetCenter({end.x, end.y + panel.bounds().height() + 8});
  } else {
    panel.SetTransform(Transform::Scale(kAlertStartScale, kAlertStartScale));
  }
  ui::Animate(kAppearTime, [this, &panel, end] {
    SetAlpha(1);
    panel.SetCenter(end);
    panel.SetTransform(Transform::Identity());
  });
}

void DialogView::ButtonTapped(int index) {
  // keep holds the dialog through the delegate call and the dismissal. The visible_ check makes
  // taps after the first one do nothing.
  auto keep = weak_from_this().lock();
  if (!visible_) return;
  NotifyClicked(index);
  DismissWithClickedButtonIndex(index, true);
}

void DialogView::DismissWithClickedButtonIndex(int index, bool animated) {
  if (!visible_) return;
  // visible_ is cleared before any callback, so a dismissal requested from inside a delegate
  // callback returns at the guard above.
  auto keep = weak_from_this().lock();
  visible_ = false;
  NotifyWillDismiss(index);
  Window* window = this->window();
  std::shared_ptr<View> over;
  // The window subview just above the dialog is found before RemoveFromSuperview() changes the
  // window's subview indices.
  if (window && superview() == window) {
    const auto& on_window = window->subviews();
    const size_t at = static_cast<size_t>(IndexInSuperview());
    if (at + 1 < on_window.size()) over = on_window[at + 1];
  }
  RemoveFromSuperview();
  if (animated && keep && internal::ShownWindow(window)) {
    AnimateDeparture(*window, keep, over.get(), {{}, {}, 1, 0, kDismissTime});
  }
  // Did-dismiss follows removal whether or not the departure is animated.
  NotifyDidDismiss(index);
}

// ---------------------------------------------------------------- AlertView

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     std::string cancel_button_title, std::vector<std::string> other_button_titles)
    : message_(std::move(message)), delegate_(delegate) {
  title_ = std::move(title);
  // An empty cancel title means no cancel button, and cancel_index_ stays kNoButton. With cancel
  // "Cancel" and others {"OK"}, Cancel is 0 and OK is 1.
  if (!cancel_button_title.empty()) {
    titles_.push_back(std::move(cancel_button_title));
    cancel_index_ = 0;
  }
  for (auto& t : other_button_titles) titles_.push_back(std::move(t));
  title_label_ = std::make_shared<Label>();
  title_label_->SetFont(Font::BoldSystem(17));
  title_label_->SetTextAlignment(TextAlignment::kCenter);
  title_label_->SetNumberOfLines(0);
  message_label_ = std::make_shared<Label>();
  message_label_->SetFont(Font::System(13));
  message_label_->SetTextAlignment(TextAlignment::kCenter);
  message_label_->SetNumberOfLines(0);
  panel_->AddSubview(title_label_);
  panel_->AddSubview(message_label_);
  // The labels exist by now, so the LayoutPanel() guard lets this first layout place them together
  // with the buttons.
  Rebuild();
}

void AlertView::SetMessage(std::string message) {
  message_ = std::move(message);
  Rebuild();
}

int AlertView::first_other_button_index() const {
  for (int i = 0; i < number_of_buttons(); ++i) {
    // With a cancel button at 0, this returns 1. With no cancel button, it returns 0. With only a
    // cancel button, it returns kNoButton.
    if (i != cancel_index_) return i;
  }
  return kNoButton;
}

void AlertView::SetAlertViewStyle(AlertViewStyle style) {
  style_ = style;
  // Each style change makes new fields, so text typed into the old ones is not kept.
  for (const auto& f : fields_) f->RemoveFromSuperview();
  fields_.clear();
  const int count = style == AlertViewStyle::kDefault ? 0 : style == AlertViewStyle::kLoginAndPasswordInput ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    auto field = std::make_shared<TextField>();
    field->SetFont(Font::System(13));
    field->SetBorderStyle(TextBorderStyle::kLine);
    field->SetBackgroundColor(Color::White());
    // Secure-text style gets one secure field. Login style gets a plain field 0 and a secure field
    // 1.
    field->SetSecureTextEntry(style == AlertViewStyle::kSecureTextInput || i == 1);
    fields_.push_back(field);
    panel_->AddSubview(field);
  }
  Rebuild();
}

TextField* AlertView::TextFieldAtIndex(int index) const {
  return index >= 0 && index < static_cast<int>(fields_.size()) ? fields_[index].get() : nullptr;
}

void AlertView::Show() {
  ShowOn(nullptr);
  // ShowOn() may refuse (no shared owner or no key window) and leave visible_ false; then no field
  // takes focus and DidPresent is not sent.
  if (!visible_) return;
  if (!fields_.empty()) fields_.front()->BecomeFirstResponder();
  if (AlertViewDelegate* d = delegate_.get()) d->DidPresent(*this);
}

void AlertView::LayoutPanel(View& panel, const std::vector<std::shared_ptr<Button>>& buttons) {
  if (!title_label_) return;  // still being made
  title_label_->SetText(title_);
  message_label_->SetText(message_);
  // For example, a title 20 tall, a message 16 tall, no fields and two buttons give y = 20, then
  // 46, then 68, then 78 after the gap, then 122 after the button row. That makes a 122-tall
  // panel.
  const double inner = kAlertWidth - 2 * kAlertMargin;
  double y = kAlertMargin + 4;
  for (Label* label : {title_label_.get(), message_label_.get()}) {
    label->SetHidden(label->text().empty());
    if (label->text().empty()) continue;
    const Size s = label->SizeThatFits({inner, 0});
    label->SetFrame({kAlertMargin, y, inner, s.height});
    y += s.height + 6;
  }
  for (const auto& f : fields_) {
    f->SetFrame({kAlertMargin, y + 4, inner, 24});
    y += 32;
  }
  y += kAlertMargin - 6;
  if (buttons.size() == 2) {
    // Two buttons side by side, the cancel button on the left.
    buttons[0]->SetFrame({0, y, kAlertWidth / 2, kButtonHeight});
    buttons[1]->SetFrame({kAlertWidth / 2, y, kAlertWidth / 2, kButtonHeight});
    y += kButtonHeight;
  } else {
    // With one button, or three or more, each button takes a full-width row of its own.
    for (const auto& b : buttons) {
      b->SetFrame({0, y, kAlertWidth, kButtonHeight});
      y += kButtonHeight;
    }
  }
  const Rect b = bounds();
  // The top is clamped to 0, so a panel taller than the window starts at its top edge instead of
  // above it.
  panel.SetFrame({b.MidX() - kAlertWidth / 2, std::max(0.0, b.MidY() - y / 2), kAlertWidth, y});
}

void AlertView::NotifyClicked(int index) {
  // delegate_ is a WeakRef, so a delegate that has gone yields null and the call is skipped; the
  // same holds for the other Notify methods.
  if (AlertViewDelegate* d = delegate_.get()) d->ClickedButtonAtIndex(*this, index);
}

void AlertView::NotifyWillDismiss(int index) {
  if (AlertViewDelegate* d = delegate_.get()) d->WillDismissWithButtonIndex(*this, index);
}

void AlertView::NotifyDidDismiss(int index) {
  if (AlertViewDelegate* d = delegate_.get()) d->DidDismissWithButtonIndex(*this, index);
}

// ---------------------------------------------------------------- ActionSheet

ActionSheet::ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancel_button_title,
                         std::string destructive_button_title, std::vector<std::string> other_button_titles)
    : delegate_(delegate) {
  title_ = std::move(title);
  // With destructive "Delete", others {"Share"} and cancel "Cancel", the indices are 0, 1 and 2,
  // and cancel_index_ is 2.
  if (!destructive_button_title.empty()) {
    destructive_index_ = 0;
    titles_.push_back(std::move(destructive_button_title));
  }
  for (auto& t : other_button_titles) titles_.push_back(std::move(t));
  if (!cancel_button_title.empty()) {
    cancel_index_ = static_cast<int>(titles_.size());
    titles_.push_back(std::move(cancel_button_title));
  }
  title_label_ = std::make_shared<Label>();
  title_label_->SetFont(Font::System(13));
  title_label_->SetTextColor(Color::Gray());
  title_label_->SetTextAlignment(TextAlignment::kCenter);
  title_label_->SetNumberOfLines(0);
  panel_->AddSubview(title_label_);
  Rebuild();
}

int ActionSheet::first_other_button_index() const {
  for (int i = 0; i < number_of_buttons(); ++i) {
    // In the example above, this returns 1, the first button that is neither cancel nor
    // destructive.
    if (i != cancel_index_ && i != destructive_index_) return i;
  }
  return kNoButton;
}

// A view that has no window passes null, so ShowOn() falls back to the key window.
void ActionSheet::ShowInView(View* view) { ShowOn(view ? view->window() : nullptr); }

void ActionSheet::LayoutPanel(View& panel, const std::vector<std::shared_ptr<Button>>& buttons) {
  if (!title_label_) return;  // still being made
  const Rect b = bounds();
  // The panel is inset 8 on each side: width is the bounds width less 16, and x is 8.
  const double width = b.width() - 16;
  title_label_->SetText(title_);
  title_label_->SetHidden(title_.empty());
  double y = 0;
  if (!title_.empty()) {
    const Size s = title_label_->SizeThatFits({width - 2 * kAlertMargin, 0});
    title_label_->SetFrame({kAlertMargin, 12, width - 2 * kAlertMargin, s.height});
    // The title gets 12 above it and 12 below it.
    y = s.height + 24;
  }
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (static_cast<int>(i) == cancel_index_) y += 8;  // the cancel button stands apart
    // Rebuild() makes new buttons each time, so the red title is applied again on every layout.
    if (static_cast<int>(i) == destructive_index_) buttons[i]->SetTitleColor(Color::Red());
    buttons[i]->SetFrame({0, y, width, kButtonHeight + 13});
    // Each row is 57 tall. For example, three buttons with the cancel button last and no title
    // give y = 57 + 57 + 8 + 57 = 179. The panel's top then sits at MaxY - 187, leaving 8 below
    // it.
    y += kButtonHeight + 13;
  }
  panel.SetFrame({8, b.MaxY() - y - 8, width, y});
}

void ActionSheet::NotifyClicked(int index) {
  if (ActionSheetDelegate* d = delegate_.get()) d->ClickedButtonAtIndex(*this, index);
}

void ActionSheet::NotifyWillDismiss(int index) {
  if (ActionSheetDelegate* d = delegate_.get()) d->WillDismissWithButtonIndex(*this, index);
}

void ActionSheet::NotifyDidDismiss(int index) {
  if (ActionSheetDelegate* d = delegate_.get()) d->DidDismissWithButtonIndex(*this, index);
}

}  // namespace qvt::ui
