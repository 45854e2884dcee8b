// The alarm banner: the full-window screen the app delegate lays over
// everything when a camera or a WVR alarms. It shows the alarm time, the
// device's picture, its name and what happened, a knob that opens the
// device's live view once slid half the width to the right, and a button
// that dismisses it.
//
// The banner holds its device for as long as it lives: a device removed
// from the list meanwhile keeps its name and picture here, and a slide then
// asks for the live view of index -1 (which opens nothing).
//
// A camera that is still fetching the picture of a pushed alarm (current
// alarm id 1 or more) shows "alarm_ipc" until "AlarmEvents" (posted from any
// thread) refreshes the banner with the stored picture. A WVR's text needs
// its camera list (8450) and accessory list (8474): the banner takes the
// WVR's parameter slot, whose adapter copies the two records on the client
// thread and hands them to the banner on the main thread, where the text is
// built; calls still queued when the banner goes are dropped. It gives the
// slot back (while it still holds it) on "EnterBackground" and before it is
// freed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/app_delegate_protocols.h"
#include "app/shell/app_services.h"
#include "app/shell/cus_flash_label.h"
#include "app/shell/screen_router.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"
#include "sdk/wvr/nas_records.h"

namespace qvt {

class QVTAlarmNoticeController : public ui::ViewController, public QVTWVRParamDelegate {
 public:
  static constexpr DeviceParamType kCameraListCommand = 8450;
  static constexpr DeviceParamType kAccessoryListCommand = 8474;
  static constexpr double kHeadCornerRadius = 20;
  static constexpr Duration kSpringBackTime = ui::Seconds(0.5);

  // Null services take the process's own (the main loop, the shared device
  // manager, the default notification centre).
  explicit QVTAlarmNoticeController(AppServices services = {});
  ~QVTAlarmNoticeController() override;

  // Set before the view loads.
  int32_t Id() const { return id_; }
  void setId(int32_t id) { id_ = id; }
  const std::optional<std::string>& alarmtime() const { return alarmtime_; }
  void setAlarmtime(std::optional<std::string> time) { alarmtime_ = std::move(time); }
  AlarmNoticeDelegate* delegate() const { return delegate_; }
  void setDelegate(AlarmNoticeDelegate* delegate) { delegate_ = delegate; }

  // The device's name, a space and the type's text; "" for a
  // type without text.
  std::string JudgeAlarmTypeWith(int32_t alarmType) const;

  // Observer of "AlarmEvents" (any thread): refreshAlarmUI on the main
  // thread, without waiting.
  void alarmEvents();
  // The device's current snapshot, with rounded corners.
  void refreshAlarmUI();
  // Observer of "EnterBackground".
  void SystemEnterBackground();
  // The dismiss button.
  void CancelCheck();
  void handlePan(ui::PanGestureRecognizer& pan);
  // A WVR's alarm text from the lists received so far.
  void RefreshAlarmType();

  // QVTWVRParamDelegate: the records as the client thread copied them, on
  // the main thread.
  void WVRCameraParam(const tagNasCameraParam& cameras) override;
  void WVRSmartAlarm(const tagSTRU_WVR_ALARM_DEVICE_LIST& accessories) override;

  // ---- State and parts, for tests
  const std::shared_ptr<QVTDevice>& Device() const { return device_; }
  // Whether the banner holds the WVR's parameter slot.
  bool HoldsWVRDelegate() const { return delegates_ && delegates_->Holds(); }
  double RecordOffset() const { return record_offset_; }
  ui::Label* TimeLabel() const { return time_label_.get(); }
  ui::ImageView* HeadImage() const { return head_image_.get(); }
  ui::Label* NameLabel() const { return name_label_.get(); }
  ui::Label* AlarmNotice() const { return alarm_notice_.get(); }
  ui::ImageView* BarView() const { return bar_.get(); }
  CUSFlashLabel* PromptLabel() const { return prompt_.get(); }
  ui::ImageView* SlideKnob() const { return knob_.get(); }
  ui::Button* DismissButton() const { return dismiss_.get(); }

 protected:
  void ViewDidLoad() override;

 private:
  void CreateAlarmUI();
  // A picture's size as the banner shows it: its own on a tablet, 0.7 of
  // it on a phone.
  static ui::Size Scaled(const ui::Image& image);
  bool IsWVR() const;
  QVTDeviceManager& DeviceManager() const;
  NotificationCenter& Notifications() const;

  AppServices services_;
  int32_t id_ = -1;
  std::optional<std::string> alarmtime_;
  AlarmNoticeDelegate* delegate_ = nullptr;
  std::shared_ptr<QVTDevice> device_;
  double record_offset_ = 0;

  // A WVR's parameter slot.
  std::unique_ptr<ScreenDelegates> delegates_;
  // The WVR's lists as they arrived.
  std::optional<tagNasCameraParam> camera_names_;
  std::optional<tagSTRU_WVR_ALARM_DEVICE_LIST> code_list_;

  std::shared_ptr<ui::ImageView> background_;
  std::shared_ptr<ui::Label> time_label_;
  std::shared_ptr<ui::ImageView> head_image_;
  std::shared_ptr<ui::Label> name_label_;
  std::shared_ptr<ui::Label> alarm_notice_;
  std::shared_ptr<ui::ImageView> bar_;
  std::shared_ptr<CUSFlashLabel> prompt_;
  std::shared_ptr<ui::ImageView> knob_;
  std::shared_ptr<ui::PanGestureRecognizer> pan_;
  std::shared_ptr<ui::Button> dismiss_;
};

// The banner for the screen router: the store id, the alarm time (none when
// empty) and the app delegate's AlarmNoticeDelegate from the arguments.
std::shared_ptr<ui::ViewController> MakeAlarmNoticeScreen(const ScreenArgs& args);

}  // namespace qvt
