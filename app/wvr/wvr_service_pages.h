// The WVR's pages for its access point, clock, alarm mail, recording plan
// with its disk, and alarm service, all on the WVR form: each reads its
// record, edits it in place and sends it whole on Done, then pops.
//
// Access point: the switch row alone while the access point is off, ten
// rows while on; the network type is chosen and shown but the WVR's setter
// takes no type, so it is not kept. After the write the client restarts the
// WVR. The keyboard rule reckons with the last keyboard shown.
//
// Clock: the WVR's local time as read (the UTC calendar of `now` - `tz`,
// not running on), its zone, network time and time server. Done sends a
// record with the zone, network-time switch and server only, so the WVR
// keeps its clock; the phone-time button sends the phone's time and zone
// with network time on.
//
// Mail: the login rows only while the login switch is on; with it off Done
// sends an empty login, so the WVR keeps what the switch shows. A preset
// server sets the host and port and leaves the SSL mode.
//
// Recording plan: the disk's size and state (with a format button, which
// asks first and then sends the format command once) and the recording
// switches. The schedule is set only whole (every slot or none) and goes
// out empty while timed recording is off.
//
// Alarm service: which channels and the input arm the WVR; while none does,
// only those five switches show. What an alarm does and the schedule
// switch follow while armed. The schedule switch is the page's own state:
// turned off it hides the select-all row and leaves the words as they are.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/theme.h"
#include "app/wvr/wvr_settings_pages.h"
#include "device/params.h"
#include "platform/ui/alert.h"

namespace qvt {

class QVTWVRAPSetController : public QVTWVRSettingsForm {
 public:
  static constexpr double kPhoneKeyboard = kPhoneKeyboardHeight;
  static constexpr double kTabletKeyboard = 264;

  QVTWVRAPSetController(const AppServices& services, int32_t APIndex);

  int32_t APIndex() const { return index(); }
  const tag_STRU_NAS_APWIFI_PARAM& ApParam() const { return ap_; }
  // The height of the keyboard last shown; 0 before any.
  double KeptKeyboardHeight() const { return keyboard_height_; }

 protected:
  void ViewDidLoad() override;
  double KeyboardHeight() const override;

 private:
  tag_STRU_NAS_APWIFI_PARAM ap_{};
  double keyboard_height_ = 0;
};

class QVTWVRDeviceClockController : public QVTWVRSettingsForm {
 public:
  // The phone's offset from GMT at an instant, in seconds east.
  using ZoneOffset = std::function<std::chrono::seconds(std::chrono::system_clock::time_point)>;

  QVTWVRDeviceClockController(const AppServices& services, int32_t WVRClockIndex);

  int32_t WVRClockIndex() const { return index(); }
  const tag_STRU_NAS_DATETIME_PARAM& DateParam() const { return clock_; }
  // The phone's zone (the machine's local zone unless a test gives one).
  void SetZoneOffset(ZoneOffset zone) { zone_ = std::move(zone); }

  // The label key of the zone `tz` seconds west of GMT; empty when no row
  // of the time-zone table has it.
  static std::string GetTimeZone(int32_t tz);
  // The WVR's local time as "yyyy-MM-dd HH:mm:ss".
  static std::string DeviceTimeText(int32_t now, int32_t tz);

  // Sets the WVR to the phone's time and zone, network time on, and pops.
  void WVRTimeButtonClick();

 protected:
  bool BeforeWrites() override;

 private:
  tag_STRU_NAS_DATETIME_PARAM clock_{};
  tag_STRU_NAS_DATETIME_PARAM out_{};  // what Done sends
  ZoneOffset zone_;
};

class QVTWVRMailSetController : public QVTWVRSettingsForm {
 public:
  static constexpr int kSwitchTag = 100;

  QVTWVRMailSetController(const AppServices& services, int32_t WVRMailIndex);

  int32_t WVRMailIndex() const { return index(); }
  const tag_STRU_NAS_MAIL_PARAM& MailParam() const { return mail_; }
  bool isAuth() const { return isAuth_; }

 protected:
  bool BeforeWrites() override;

 private:
  tag_STRU_NAS_MAIL_PARAM mail_{};
  bool isAuth_ = false;
};

class QVTWVRVideoProgramController : public QVTWVRSettingsForm, public ui::AlertViewDelegate {
 public:
  static constexpr int kFormatButtonTag = 1;

  QVTWVRVideoProgramController(const AppServices& services, int32_t VideoIndex);

  int32_t VideoIndex() const { return index(); }
  const tag_STRU_NAS_STATUS_PARAM& StatusParam() const { return status_; }
  const tag_STRU_NAS_RECORDSCH_PARAM& ScheduleParam() const { return plan_; }
  // Every one of the 21 schedule words selects every slot.
  bool JudgeWhetherAllSelected() const;
  // The key of a disk state's text; empty for a state without one.
  static std::string HardDiskStatusText(int32_t status);

  // Asks whether to format the disk.
  void FormatClick();
  void ClickedButtonAtIndex(ui::AlertView& alert, int index) override;

 protected:
  bool BeforeWrites() override;

 private:
  tag_STRU_NAS_STATUS_PARAM status_{};
  tag_STRU_NAS_RECORDSCH_PARAM plan_{};
  std::shared_ptr<ui::Button> format_;
};

class QVTWVRAlarmServiceController : public QVTWVRSettingsForm {
 public:
  QVTWVRAlarmServiceController(const AppServices& services, int32_t ServiceIndex);

  int32_t ServiceIndex() const { return index(); }
  const tag_STRU_NAS_ALARM_PARAM& AlarmParam() const { return alarm_; }
  bool IsArmed() const { return armed_; }
  bool IsScheduled() const { return scheduled_; }
  bool JudgeWhetherAllSelected() const;
  // Any schedule word selects every slot.
  bool JudgeScheduleWhetherOpen() const;

  // Sections 1 and 2 only while armed.
  int NumberOfSections(ui::TableView& table) override;

 private:
  void UpdateArmed();

  tag_STRU_NAS_ALARM_PARAM alarm_{};
  bool armed_ = false;
  bool scheduled_ = false;
};

}  // namespace qvt
