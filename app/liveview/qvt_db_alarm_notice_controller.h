// A doorbell's full-screen call: the device's name, a picture, a ringing
// bell between an answer icon (left) and a hang-up icon (right), and a line
// naming the event. Each appearance rings "doorbell.wav" three times, 1.4 s
// apart, on the global queue. The user answers or hangs up by tapping an
// icon or by sliding the bell onto it.
//
// Two hosts show it and the device type picks the road out:
//  - battery devices (types 8 and 9): the device list presents it. The
//    screen dismisses itself, closes itself after 30 s left alone, and on
//    answer the list opens the device's own live view;
//  - every other type (the wired doorbell): the app delegate lays it on the
//    window and removes it when told; hanging up a notice call sends the
//    busy command first.
//
// Answering never opens a live view here. It posts "CloseBatteryDBView"
// (an open battery doorbell view goes first), then hands the call to the
// host through DBAlarmNoticeDelegate::OpenDoorBellViewWith(index, notice):
// that one call is the whole hand-off to whichever live view follows.
#pragma once

#include <cstdint>
#include <memory>

#include "app/shell/app_delegate_protocols.h"
#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/screen_router.h"
#include "device/device.h"
#include "device/relay_packet.h"
#include "platform/core/main_loop.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace qvt {

// The event line's text key for a `warnType` (DoorbellWarnType); empty for
// types without one (2, 5 and above).
const char* DoorbellWarnKey(int32_t warnType);

class QVTDBAlarmNoticeController : public QVTViewController, public QVTIpcParamDelegate {
 public:
  static constexpr Duration kRingInterval = std::chrono::milliseconds(1400);
  static constexpr int kRings = 3;
  static constexpr Duration kSelfCloseTime = std::chrono::seconds(30);
  static constexpr Duration kSpringBackTime = std::chrono::milliseconds(500);
  static constexpr Duration kBellCycle = std::chrono::seconds(2);
  // The busy command a hung-up notice call sends, with its 36-byte record.
  static constexpr int32_t kBusyCommand = 10013;
  static constexpr int32_t kBusyRecordSize = 36;
  static constexpr int kAnswerTag = 1;
  static constexpr int kHangUpTag = 2;

  explicit QVTDBAlarmNoticeController(const AppServices& services);
  ~QVTDBAlarmNoticeController() override;

  // Set before the view loads.
  int32_t DBIndex() const { return DBIndex_; }
  void setDBIndex(int32_t index) { DBIndex_ = index; }
  bool isNotice() const { return isNotice_; }
  void setIsNotice(bool notice) { isNotice_ = notice; }
  int32_t warnType() const { return warnType_; }
  void setWarnType(int32_t type) { warnType_ = type; }
  DBAlarmNoticeDelegate* delegate() const { return delegate_; }
  void setDelegate(DBAlarmNoticeDelegate* delegate) { delegate_ = delegate; }

  bool ShouldAutorotate() const override { return true; }
  int SupportedInterfaceOrientations() const override;

  // The taps and the bell's slide.
  void AnswerTapClick();
  void HangUpTapClick();

  // ---- For tests and the tour.
  QVTDevice* device() const { return Device_.get(); }
  ui::ImageView* ClockImage() const { return ClockImage_.get(); }
  ui::ImageView* AnswerImage() const { return AnswerImage_.get(); }
  ui::ImageView* HangUpImage() const { return HangUpImage_.get(); }
  ui::Label* WarnLabel() const { return WarnLabel_.get(); }
  double RecordOffset() const { return RecordOffset_; }
  bool closeTimerArmed() const { return CloseTime_.IsValid(); }
  // Ring jobs started (one per appearance).
  int ringsStarted() const { return rings_started_; }

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;

 private:
  struct Ring;
  bool IsBatteryDevice() const;
  void CreateBarUI();
  void CreateMainUI();
  void StartRing();
  void ShiftGestureMoving(ui::PanGestureRecognizer& pan);
  void CloseNoticeView();
  void disDbController();
  void StopCloseTimer();

  AppServices services_;
  int32_t DBIndex_ = -1;
  bool isNotice_ = false;
  int32_t warnType_ = kDoorbellWarnCall;
  DBAlarmNoticeDelegate* delegate_ = nullptr;

  std::shared_ptr<QVTDevice> Device_;
  double RecordOffset_ = 0;
  std::shared_ptr<ui::ImageView> ClockImage_, AnswerImage_, HangUpImage_, LeftArrows_, RightArrows_;
  std::shared_ptr<ui::Label> WarnLabel_;
  std::shared_ptr<ui::PanGestureRecognizer> pan_;
  Timer CloseTime_;
  std::shared_ptr<Ring> ring_;
  int rings_started_ = 0;
  bool finished_ = false;  // answered, hung up or closed
};

// The call screen for ScreenRole::kDoorbellCall: index, alarm (a notice),
// warn_type and delegates.db_alarm_notice.
std::shared_ptr<ui::ViewController> MakeDoorbellCallScreen(const ScreenArgs& args);

}  // namespace qvt
