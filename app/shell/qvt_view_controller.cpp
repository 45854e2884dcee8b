/*
 * Implements the base screen. ViewDidLoad creates navBar_ and adds it to the root view. ShowBar
 * and ShowTitleOnlyBar then fill that bar with items and make the screen its delegate. A back tap
 * arrives as ShouldPopItem and is turned into the overridable LeaveScreen. Two free helpers serve
 * screens that build their own bar buttons or turn to landscape.
 */
#include "app/shell/qvt_view_controller.h"

#include <numbers>

#include "app/shell/theme.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

void QVTViewController::setNavBar(std::shared_ptr<NavigationBar> bar) { navBar_ = std::move(bar); }

void QVTViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  Application::Shared().SetStatusBarStyle(StatusBarStyle::kLightContent);
  View& root = *view();
  root.SetFrame(root.bounds());
  // From version 7.0 on, the 64-point bar starts at y 0 and lies under the status bar; earlier, it
  // is 44 points tall at y 20.
  const bool modern = Device::Current().SystemVersionNumber() >= 7.0;
  const Rect frame = modern ? Rect(0, 0, root.bounds().width(), kBarHeight)
                            : Rect(0, kOldBarY, root.bounds().width(), kOldBarHeight);
  navBar_ = std::make_shared<NavigationBar>(frame);
  navBar_->SetBackgroundImage(ui::Image::Named("index_top_bg"));
  root.AddSubview(navBar_);
}

std::shared_ptr<Label> QVTViewController::MakeTitleLabel(std::string text, const BarTitle& title) {
  auto label = std::make_shared<Label>(Rect(0, 0, title.width, title.height), std::move(text));
  label->SetTextColor(Color::White());
  label->SetFont(Font::BoldSystem(title.font_size));
  label->SetTextAlignment(TextAlignment::kCenter);
  label->SetBackgroundColor(Color::Clear());
  return label;
}

std::shared_ptr<NavigationItem> QVTViewController::ShowBar(std::string_view title_key, const BarTitle& title) {
  // Calling ShowBar from a subclass's own ViewDidLoad works only after the base ViewDidLoad has
  // made navBar_.
  view();  // the bar is made when the view loads
  auto back = std::make_shared<NavigationItem>(Localized("loc_Back"));
  auto item = std::make_shared<NavigationItem>();
  item->SetTitleView(MakeTitleLabel(Localized(title_key), title));
  navBar_->SetDelegate(this);
  navBar_->SetTintColor(Color::White());
  // The back item comes first so it sits below the title item and appears as the back button.
  navBar_->SetItems({back, item});
  return item;
}

std::shared_ptr<NavigationItem> QVTViewController::ShowTitleOnlyBar(std::string_view title_key,
                                                                   const BarTitle& title) {
  view();
  auto item = std::make_shared<NavigationItem>();
  item->SetTitleView(MakeTitleLabel(Localized(title_key), title));
  navBar_->SetDelegate(this);
  navBar_->SetTintColor(Color::White());
  navBar_->SetItems({item});
  return item;
}

bool QVTViewController::ShouldPopItem(NavigationBar& /*bar*/, NavigationItem& /*item*/) {
  LeaveScreen();
  // Returning false keeps both items on the bar; whether the screen actually leaves is up to
  // LeaveScreen.
  return false;
}

void QVTViewController::LeaveScreen() {
  // Without a navigation controller, nothing happens.
  if (NavigationController* nav = navigation_controller()) nav->PopViewController(true);
}

std::shared_ptr<Button> MakeBarTextButton(std::string_view title_key) {
  const std::string title = Localized(title_key);
  const Font font = Font::BoldSystem(kBodyFontSize);
  // The button is 5 points wider than its text and 40 points tall: a 37-point text gives 42×40.
  auto button = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, TextWidth(title, font) + 5, 40));
  button->SetTitle(title);
  button->title_label().SetFont(font);
  button->SetTitleColor(Color::White());
  button->SetTitleColor(AppGreen(), ControlStates::kHighlighted);
  return button;
}

void TurnToLandscape(View& root, const Screen& screen) {
  Application::Shared().SetStatusBarHidden(true);
  const Rect frame = screen.ApplicationFrame();
  // A quarter turn plus swapped bounds makes the view cover the frame. A 320×460 frame gives
  // 460×320 bounds, centred on the frame's centre.
  root.SetTransform(Transform::Rotation(std::numbers::pi / 2));
  root.SetBounds({0, 0, frame.height(), frame.width()});
  root.SetCenter(frame.Center());
}

}  // namespace qvt
