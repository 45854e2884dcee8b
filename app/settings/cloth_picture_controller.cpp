/*
 * Builds and runs the motion-area picker. `ViewDidLoad` turns the view a quarter turn and lays out
 * the snapshot, a 4 x 4 grid of area buttons over it and a column of three action buttons. The
 * areas live in `areaAlarm_`, and `ShowAreas` redraws the grid from it. `spaceClick`, `checkAll`
 * and `checkCancle` change it, and `sure` passes a copy to the block. The snapshot is asked for
 * when the page loads and is shown when its answer arrives.
 */
#include "app/settings/cloth_picture_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/shell/theme.h"
#include "device/params.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Images for an area that is on or off, and for a pressed or normal action button.
constexpr const char* kAreaOn = "cloth_image_click.png";
constexpr const char* kAreaOff = "cloth_image_normal.png";
constexpr const char* kButtonOn = "cloth_button_click.png";
constexpr const char* kButtonOff = "cloth_button_normal.png";

std::shared_ptr<Button> ActionButton(const std::string& key, Rect frame) {
  auto button = std::make_shared<Button>(ButtonType::kCustom, frame);
  button->SetTitle(Localized(key));
  button->SetTitleColor(Color::White());
  button->title_label().SetFont(Font::BoldSystem(kSubheadFontSize));
  button->SetBackgroundImage(ui::Image::Named(kButtonOff));
  return button;
}

}  // namespace

ClothPictureController::ClothPictureController(const AppServices& services, int32_t index,
                                               const tagAreaAlarmSwitch& area)
    : QVTSettingsPage(services, index, Options::Titled("loc_MotionDetection").TitleSize(200)), areaAlarm_(area) {}

void ClothPictureController::setAreaAlarm(const tagAreaAlarmSwitch& area) {
  areaAlarm_ = area;
  // Before the view has loaded there is no grid yet, and `ViewDidLoad` draws the areas itself.
  if (mainView) ShowAreas();
}

void ClothPictureController::ViewDidLoad() {
  QVTSettingsPage::ViewDidLoad();
  View& root = *view();
  // A quarter turn: the same place on the screen, landscape bounds, and
  // the bar, the table and the spinner laid out in them again.
  const Rect frame = root.frame();
  root.SetTransform(Transform::Rotation(std::numbers::pi / 2));
  // After the rotation the old frame is set again, so the view keeps its place on the screen while
  // its bounds become landscape.
  root.SetFrame(frame);
  root.SetBackgroundColor(Color::Black());
  const Rect b = root.bounds();
  navBar()->SetFrame({0, 0, b.width(), kBarHeight});
  table()->SetFrame({0, kBarHeight, b.width(), b.height() - kBarHeight});
  spinner()->SetCenter(b.Center());
  // The picture, 16:9, fills the height below the bar; the three buttons
  // stand in a column at its right.
  const double top = kBarHeight + 6;
  const double height = std::max(0.0, b.height() - top - 6);
  // The picture is 16:9 and limited both by the height and by 130 points left for the buttons. For
  // example, a height of 300 with bounds 812 wide gives min(533.3, 682), so the picture is 533.3 x
  // 300.
  const double width = std::min(height * 16 / 9, b.width() - 130);
  const Rect picture(8, top, width, width * 9 / 16);

  backgroundImage = std::make_shared<ImageView>(picture);
  backgroundImage->SetOutletName("backgroundImage");
  backgroundImage->SetContentMode(ContentMode::kScaleToFill);
  backgroundImage->SetBackgroundColor(PictureMatt());
  root.AddSubview(backgroundImage);

  mainView = std::make_shared<View>(picture);
  mainView->SetOutletName("mainView");
  const double w = picture.width() / 4, h = picture.height() / 4;
  for (int n = 0; n < kAreas; ++n) {
    // Area n sits in column n % 4 and row n / 4; for example, area 5 is in column 1, row 1.
    auto area = std::make_shared<Button>(ButtonType::kCustom, Rect((n % 4) * w, (n / 4) * h, w, h));
    area->SetTag(n);
    // The grid stays visible over a picture with every area chosen.
    area->SetBorderWidth(0.5);
    area->SetBorderColor(AreaBorder());
    area->SetOutletName("button" + std::to_string(n));
    area->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& c) { spaceClick(static_cast<Button&>(c)); });
    mainView->AddSubview(area);
    buttons[static_cast<size_t>(n)] = area;
  }
  root.AddSubview(mainView);

  const double column = picture.MaxX() + 12;
  const double button_width = std::max(0.0, b.width() - column - 12);
  // The three 40-point buttons are spread evenly over the picture's height. For example, a height
  // of 300 gives a step of (300 - 120) / 2 + 40 = 130, so the buttons sit at 0, 130 and 260, and
  // the last one ends at 300.
  const double step = (picture.height() - 3 * 40) / 2 + 40;
  checkAllButton = ActionButton("loc_checkall", Rect(column, picture.MinY(), button_width, 40));
  checkCancleButton = ActionButton("loc_checkcancle", Rect(column, picture.MinY() + step, button_width, 40));
  sureButton = ActionButton("loc_checksure", Rect(column, picture.MinY() + 2 * step, button_width, 40));
  checkAllButton->SetOutletName("checkAllButton");
  checkCancleButton->SetOutletName("checkCancleButton");
  sureButton->SetOutletName("sureButton");
  checkAllButton->AddTarget(this, ControlEvent::kTouchUpInside, [this] { checkAll(); });
  checkCancleButton->AddTarget(this, ControlEvent::kTouchUpInside, [this] { checkCancle(); });
  sureButton->AddTarget(this, ControlEvent::kTouchUpInside, [this] { sure(); });
  for (auto* button : {&checkAllButton, &checkCancleButton, &sureButton}) root.AddSubview(*button);

  // The picture, grid and buttons were added after the bar and spinner, so those two are brought
  // back on top.
  root.BringSubviewToFront(navBar().get());
  root.BringSubviewToFront(spinner());
  ShowAreas();
}

void ClothPictureController::ViewWillAppear(bool animated) {
  QVTSettingsPage::ViewWillAppear(animated);
  Application::Shared().SetStatusBarHidden(true);
}

void ClothPictureController::ViewWillDisappear(bool animated) {
  QVTSettingsPage::ViewWillDisappear(animated);
  Application::Shared().SetStatusBarHidden(false);
}

void ClothPictureController::SendFirstRequests() { Ask(CGI_SNAPSHOT); }

void ClothPictureController::Answered(const DeviceAnswer& answer) {
  // An empty snapshot is an answer too: the picture goes.
  if (answer.code != CGI_SNAPSHOT) return;
  // The snapshot's bytes are kept in `imageData_`.
  imageData_.assign(answer.record.begin(), answer.record.end());
  refreshUserUI();
}

void ClothPictureController::refreshUserUI() {
  // The spinner stops whatever the answer held.
  StopSpinner();
  if (imageData_.empty() || !backgroundImage) return;
  backgroundImage->SetImage(ui::Image::FromData(imageData_));
}

void ClothPictureController::ShowAreas() {
  for (const auto& sub : mainView->subviews()) {
    auto* area = dynamic_cast<Button*>(sub.get());
    if (!area || area->tag() < 0 || area->tag() >= kAreas) continue;
    // Only a value of exactly 1 draws an area as on.
    const bool on = areaAlarm_.alarmswitch[area->tag()] == 1;
    area->SetSelected(on);
    area->SetBackgroundImage(ui::Image::Named(on ? kAreaOn : kAreaOff));
  }
}

void ClothPictureController::spaceClick(Button& area) {
  // Only tags 0 to 15 map to an area, and any other button is ignored.
  if (area.tag() < 0 || area.tag() >= kAreas) return;
  const bool on = !area.selected();
  area.SetSelected(on);
  area.SetBackgroundImage(ui::Image::Named(on ? kAreaOn : kAreaOff));
  // The button's state and the stored area change together, so `sure` hands back what is on
  // screen.
  areaAlarm_.alarmswitch[area.tag()] = on ? 1 : 0;
}

void ClothPictureController::checkAll() {
  std::fill(std::begin(areaAlarm_.alarmswitch), std::end(areaAlarm_.alarmswitch), 1);
  ShowAreas();
  // The pressed action button is highlighted after the grid is redrawn.
  Pressed(checkAllButton.get());
}

void ClothPictureController::checkCancle() {
  std::fill(std::begin(areaAlarm_.alarmswitch), std::end(areaAlarm_.alarmswitch), 0);
  ShowAreas();
  Pressed(checkCancleButton.get());
}

void ClothPictureController::Pressed(Button* pressed) {
  for (Button* b : {checkAllButton.get(), checkCancleButton.get(), sureButton.get()}) {
    // Only the pressed button shows its pressed image. A null argument returns all three to
    // normal.
    if (b) b->SetBackgroundImage(ui::Image::Named(b == pressed ? kButtonOn : kButtonOff));
  }
}

void ClothPictureController::sure() {
  Pressed(sureButton.get());
  // The block gets its own copy of the areas, taken just before the page leaves.
  if (areaAlramBlock_) areaAlramBlock_(tagAreaAlarmSwitch(areaAlarm_));
  LeaveScreen();
}

// Leaving this way calls no block, so the alarm page keeps its areas.
void ClothPictureController::back() { LeaveScreen(); }

}  // namespace qvt
