/*
 * Runs the plug screen. The constructor looks up the device by index. Loading builds one switch
 * button and a status label. The device's answers come back on the main loop through a
 * subscription and go to TakeAnswer. A press flips what is shown first, then writes the relay
 * state and rolls the display back if the write is refused. It then asks for the relay state
 * again, so the next answer settles what is shown. Listen runs on load, on appear and on each
 * press, and ViewDidDisappear ends the subscription.
 */
#include "app/wvr/wifi_switch_controller.h"

#include <cstring>

#include "app/shell/mytoast.h"
#include "app/shell/theme.h"
#include "device/device_manager.h"
#include "device/params.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

QVTWIFISwitchController::QVTWIFISwitchController(const AppServices& services, int32_t SwitchIndex)
    : services_(services), SwitchIndex_(SwitchIndex) {
  SetTitle(Localized("loc_IntelligentSwitch"));
  if (services_.device_manager) Device_ = services_.device_manager->DeviceAtIndex(SwitchIndex_);
}

// The token ends first: answers still queued are dropped.
QVTWIFISwitchController::~QVTWIFISwitchController() { answers_.End(); }

void QVTWIFISwitchController::Listen() {
  // Keeps a single subscription. A press after the screen has disappeared opens it again, because
  // ViewDidDisappear ended it.
  if (!Device_ || !services_.main_loop || answers_.Listening()) return;
  answers_ = Device_->ListenToAnswers(*services_.main_loop, [this](const DeviceAnswer& answer) { TakeAnswer(answer); });
}

// Takes the smaller width. A 320-wide screen with a 400-wide picture gives 320, and with a
// 200-wide picture gives 200.
double QVTWIFISwitchController::ButtonSide(double screen_width, double picture_width) {
  return screen_width > picture_width ? picture_width : screen_width;
}

void QVTWIFISwitchController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  Listen();
  if (Device_) Device_->GetParam(kNasGetSmartPlugRelay);

  View& root = *view();
  root.SetBackgroundColor(Color::White());
  ShowBar("loc_IntelligentSwitch", {150, 30, 20});
  const Rect b = root.bounds();
  const ui::Image on = ui::Image::Named("on_icon_bg");
  const ui::Image off = ui::Image::Named("off_icon_bg");
  const double side = ButtonSide(services_.screen->bounds().width(), on.size().width);
  SwitchBtn_ = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, side, side));
  SwitchBtn_->SetCenter({b.width() / 2, b.height() / 2});
  SwitchBtn_->SetBackgroundImage(off);
  // It does not darken while pressed: the pressed states show the picture
  // of the state they press from.
  SwitchBtn_->SetBackgroundImage(off, ControlStates::kHighlighted);
  SwitchBtn_->SetBackgroundImage(on, ControlStates::kSelected);
  SwitchBtn_->SetBackgroundImage(on, ControlStates::kSelected | ControlStates::kHighlighted);
  SwitchBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { SwitchBtnClick(); });
  root.AddSubview(SwitchBtn_);

  SwitchStatus_ = std::make_shared<Label>(Rect(0, 0, b.width(), 30));
  SwitchStatus_->SetCenter({b.width() / 2, b.height() * 0.88});
  SwitchStatus_->SetFont(Font::BoldSystem(kBigTitleFontSize));
  SwitchStatus_->SetTextColor(Color::Black());
  SwitchStatus_->SetTextAlignment(TextAlignment::kCenter);
  SwitchStatus_->SetText(Localized("loc_CloseStatus"));
  root.AddSubview(SwitchStatus_);
  // The button and label were added after the bar and could cover it, so the bar is raised back on
  // top.
  root.BringSubviewToFront(navBar().get());
}

void QVTWIFISwitchController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  Listen();
}

void QVTWIFISwitchController::ViewDidDisappear(bool animated) {
  QVTViewController::ViewDidDisappear(animated);
  answers_.End();
}

void QVTWIFISwitchController::Show(bool on) {
  if (SwitchBtn_) SwitchBtn_->SetSelected(on);
  if (SwitchStatus_) SwitchStatus_->SetText(Localized(on ? "loc_OpenStatus" : "loc_CloseStatus"));
}

void QVTWIFISwitchController::SwitchBtnClick() {
  // The new state is the opposite of what the button shows, not of the last answer.
  const bool on = !SwitchBtn_->selected();
  SwitchParam_.status = on ? 1 : 0;
  Show(on);
  if (!Device_) return;
  Listen();
  if (!Device_->SetParam(&SwitchParam_, kNasSetSmartPlugRelay, sizeof(SwitchParam_))) {
    // Refused: the relay stays as it was, and so does the switch.
    SwitchParam_.status = on ? 0 : 1;
    Show(!on);
    mytoast::showWithText(Localized("loc_SettingFailed"));
  }
  // Asked even after a refused write, so the plug's answer can correct the display either way.
  Device_->GetParam(kNasGetSmartPlugRelay);
}

void QVTWIFISwitchController::TakeAnswer(const DeviceAnswer& answer) {
  // Only a relay record of exactly the struct's size is read. Other parameter answers arriving on
  // the same subscription are ignored.
  if (answer.kind != DeviceAnswer::Kind::kRecord || answer.code != kNasGetSmartPlugRelay ||
      answer.record.size() != sizeof(tagSmartPlugRelay)) {
    return;
  }
  tagSmartPlugRelay relay;
  std::memcpy(&relay, answer.record.data(), sizeof(relay));
  // Any other status leaves both SwitchParam_ and the shown state as they were.
  if (relay.status != 0 && relay.status != 1) return;
  SwitchParam_ = relay;
  Show(relay.status == 1);
}

}  // namespace qvt
