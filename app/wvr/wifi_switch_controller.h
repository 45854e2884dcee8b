// The smart plug's screen (a device of type 2, handled as a WVR): one big
// button that switches the plug's relay and a label with its state. A
// press shows the new state at once, writes it and asks the relay again;
// the plug's answer confirms or corrects what is shown. An answer other
// than 0 or 1 changes nothing, and no answer leaves the last state shown.
#pragma once

#include <cstdint>
#include <memory>

#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "device/device.h"
#include "device/answer_listeners.h"
#include "device/params.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

namespace qvt {

class QVTWIFISwitchController : public QVTViewController {
 public:
  QVTWIFISwitchController(const AppServices& services, int32_t SwitchIndex);
  ~QVTWIFISwitchController() override;

  int32_t SwitchIndex() const { return SwitchIndex_; }
  const tagSmartPlugRelay& SwitchParam() const { return SwitchParam_; }
  ui::Button* SwitchBtn() const { return SwitchBtn_.get(); }
  ui::Label* SwitchStatus() const { return SwitchStatus_.get(); }

  // The button's side: the width of "on_icon_bg" when the screen is wider
  // than that picture, else the screen's width.
  static double ButtonSide(double screen_width, double picture_width);

  void SwitchBtnClick();

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewDidDisappear(bool animated) override;

 private:
  // Listens to the plug's answers while the screen shows.
  void Listen();
  void TakeAnswer(const DeviceAnswer& answer);
  void Show(bool on);

  AppServices services_;
  const int32_t SwitchIndex_;
  std::shared_ptr<QVTDevice> Device_;
  tagSmartPlugRelay SwitchParam_{};
  AnswerSubscription answers_;
  std::shared_ptr<ui::Button> SwitchBtn_;
  std::shared_ptr<ui::Label> SwitchStatus_;
};

}  // namespace qvt
