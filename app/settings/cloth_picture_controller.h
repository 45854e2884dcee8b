// The motion-area picker: a fresh snapshot of the camera with sixteen area
// buttons over it (4 x 4, tags 0 to 15, area n at tag n), shown in
// landscape by turning the whole view a quarter turn while the screen
// declares portrait. An area button toggles its area; check all and check
// none set them all; sure hands a copy of the areas to the block and
// leaves; back leaves without a word. The chosen areas reach the camera
// only with the alarm page's Done.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/kit/settings_page.h"
#include "device/params.h"
#include "platform/ui/image_view.h"

namespace qvt {

class ClothPictureController : public QVTSettingsPage {
 public:
  using AreaBlock = std::function<void(const tagAreaAlarmSwitch&)>;
  static constexpr int kAreas = 16;
  static constexpr const char* kNibName = "ClothPictureController";

  ClothPictureController(const AppServices& services, int32_t index, const tagAreaAlarmSwitch& area);

  void setAreaAlarm(const tagAreaAlarmSwitch& area);
  void setAreaAlramBlock(AreaBlock block) { areaAlramBlock_ = std::move(block); }
  const tagAreaAlarmSwitch& areaAlarm() const { return areaAlarm_; }
  // The snapshot's JPEG bytes; empty until it came.
  const std::vector<uint8_t>& imageData() const { return imageData_; }

  // ---- Actions
  void spaceClick(ui::Button& area);
  void checkAll();
  void checkCancle();
  void sure();
  void back();

  // ---- Outlets
  std::shared_ptr<ui::ImageView> backgroundImage;
  std::shared_ptr<ui::View> mainView;
  std::array<std::shared_ptr<ui::Button>, kAreas> buttons;  // button0 to button15
  std::shared_ptr<ui::Button> checkAllButton;
  std::shared_ptr<ui::Button> checkCancleButton;
  std::shared_ptr<ui::Button> sureButton;

 protected:
  void ViewDidLoad() override;
  // The portrait status bar would lie across the turned view: hidden while
  // the picker is on screen.
  void ViewWillAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;

 private:
  // The area buttons as the areas are.
  void ShowAreas();
  // The pressed one of the three buttons.
  void Pressed(ui::Button* pressed);
  void refreshUserUI();

  tagAreaAlarmSwitch areaAlarm_{};
  AreaBlock areaAlramBlock_;
  std::vector<uint8_t> imageData_;
};

}  // namespace qvt
