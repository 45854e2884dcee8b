// What the two smart-alarm screens of an alarm camera (device type 3)
// share: the accessory codes as eight zones of four, read as one record
// (10003), learned one code at a time (10005 {zone, code, 0}), cleared all
// at once (10005 {.., 1}), and the alarm sound switched with eight commands
// (10004 {20..27, on or off}).
//
// A learn the camera accepts (set result 1) starts the screen's re-reading
// of the list until the code shows learned (2). Clear-all shows a loading
// HUD that its accepted result or a 10-second time-out closes; the result
// re-reads the list and says so with a toast. A pull on the table re-reads
// the list and ends 1 second later. The "loc_SetUP" button on the bar opens
// the sound and clear sheet once the list has been shown. A learn, sound
// or clear command the client refuses changes nothing on the screen and
// says "loc_SettingFailed".
//
// Every timer of the screen (the screens' own included) ends when the
// screen leaves its navigation stack, and a clear-all HUD still up goes
// with it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/settings_page.h"
#include "device/params.h"
#include "platform/ui/alert.h"
#include "platform/ui/scroll_view.h"

namespace qvt {

inline constexpr int kSmartZones = 8;
inline constexpr int kSmartCodes = 4;

struct SmartZone {
  const char* title_key;     // the section's title
  const char* header_image;  // the list screen's header picture
};
// Zone 0 is the remote control; 1 to 7 the accessory groups. Out of range:
// zone 0's row.
const SmartZone& SmartZoneAt(int zone);
// The remote control's key labels, by code (arm, disarm, doorbell,
// emergency call).
const char* RemoteKeyLabel(int code);

class QVTSmartAlarmPage : public QVTSettingsPage,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ui::ActionSheetDelegate {
 public:
  static constexpr DeviceParamType kListCode = CGI_GET_ALARMPNP_CAM;
  static constexpr DeviceParamType kSoundCode = CGI_ALARMCAM_CONTROL;
  static constexpr DeviceParamType kLearnCode = CGI_SET_ALARM_CAM;
  static constexpr int32_t kFirstSoundCommand = 20;
  static constexpr int kTableTag = 1000;
  static constexpr int kHeaderTagBase = 100;
  static constexpr Duration kClearTimeout = std::chrono::seconds(10);
  static constexpr Duration kPullTime = std::chrono::seconds(1);
  // The sheet's buttons (cancel last).
  enum SheetButton { kOpenSound = 0, kCloseSound = 1, kClearAll = 2 };

  int32_t SmartIndex() const { return index(); }
  const tagSTRU_ALARM_CAM_LIST& SmartParam() const { return SmartParam_; }
  // A code's state as last answered (0 for a place outside the list).
  int32_t State(int zone, int code) const;
  bool isCodeing() const { return isCodeing_; }
  bool isClear() const { return isClear_; }
  int ZONE() const { return ZONE_; }
  int SIT() const { return SIT_; }
  bool IsOpen(int zone) const { return zone >= 0 && zone < kSmartZones && OpenArray_[zone]; }
  // The section header's tap: opens or closes the zone.
  virtual void ToggleSection(int zone);

  // "loc_SetUP": the sheet, only once the list is shown.
  void btnSetUpClick();
  void ClickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;

  // ---- Table
  int NumberOfSections(ui::TableView& table) override;
  bool ShouldHighlightRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  QVTSmartAlarmPage(const AppServices& services, int32_t SmartIndex, Options options);

  void ViewDidLoad() override;
  void ViewWillDisappear(bool animated) override;
  void SetUpTable(ui::TableView& table) override;
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;
  void SetResult(DeviceParamType code, int32_t result) override;

  // A new list answer is in SmartParam(): redraw.
  virtual void RefreshIntelligenceUI() = 0;
  // The camera took the learn: start re-reading the list.
  virtual void StartRepeatGetParam() = 0;
  // Just before the sheet shows.
  virtual void WillShowSetUpSheet() {}
  // The screen leaves: its own timers are cancelled with the rest.
  virtual void TearDown() {}

  // Reads the list (listening first).
  bool GetSmartAlarmParam() { return Ask(kListCode); }
  // Learns the code at (zone, code): the camera waits for the accessory.
  // False, with the refusal said, when the client refused the write.
  bool StartLearning(int zone, int code);
  void EndLearning() { isCodeing_ = false; }
  void SetLocalState(int zone, int code, int32_t state);
  void OpenSound(bool on);
  void ClearAll();
  void SetOpen(int zone, bool open) { OpenArray_[zone] = open; }

 private:
  void ClearSucceeded();
  void EndClearHUD();
  void Pulled();

  tagSTRU_ALARM_CAM_LIST SmartParam_{};
  tagSTRU_ALARM_CAM_CODE SetSmart_{};
  tagSTRU_ALARM_PTZ_CONTROL SetSound_{};
  int ZONE_ = 0;
  int SIT_ = 0;
  bool isCodeing_ = false;
  bool isClear_ = false;
  std::array<bool, kSmartZones> OpenArray_{};
  std::shared_ptr<ui::Button> setup_;
  std::shared_ptr<ui::RefreshControl> refresh_;
  Timer clear_timer_;
  Timer pull_timer_;
  bool torn_down_ = false;
};

}  // namespace qvt
