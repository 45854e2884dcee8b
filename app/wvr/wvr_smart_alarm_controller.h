// A WVR's accessories zone by zone: eight collapsible zones, an open zone a
// row of four pairing buttons (QVTIntelligentCell) and its linkage-channel
// row. A grey button pairs its entry (set_alarm_cam): it blinks amber for
// 15 s, then the list is read again and shows what the WVR reports. One
// pairing at a time; meanwhile other presses and rows only ask the user to
// wait. "loc_ClearAll" forgets every pairing and reads the list a second
// later. The linkage row opens the WVR option page "SmartAlarm"; the chosen
// channel goes out as alarmcam_control command 20 + zone. A write the
// client refuses changes nothing on the screen and says "loc_SettingFailed".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/settings_page.h"
#include "app/shell/theme.h"
#include "app/wvr/wvr_option_page.h"
#include "device/params.h"
#include "platform/ui/object.h"

namespace qvt {

class QVTWVRSmartAlarmController : public QVTSettingsPage,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public QVTWVROptionDelegate {
 public:
  static constexpr const char* kSmartCellIdentifier = "SmartCell";
  static constexpr const char* kInfoCellIdentifier = "InfoCell";
  static constexpr int kZones = 8;
  static constexpr int kHeaderTagBase = 100;
  static constexpr double kHeaderHeight = kFoldingHeaderHeight;
  static constexpr double kFooterHeight = kHairlineFooterHeight;
  static constexpr double kButtonRowHeight = 50;
  static constexpr double kLinkageRowHeight = 60;
  static constexpr Duration kPairingTime = std::chrono::seconds(15);
  static constexpr Duration kBlinkInterval = std::chrono::milliseconds(800);
  static constexpr Duration kClearRereadDelay = std::chrono::seconds(1);
  static constexpr int32_t kLinkCommandBase = 20;

  QVTWVRSmartAlarmController(const AppServices& services, int32_t SmartIndex);
  ~QVTWVRSmartAlarmController() override;

  int32_t SmartIndex() const { return index(); }
  const tagSTRU_WVR_ALARM_DEVICE_LIST& WVRSmartAlarmParam() const { return list_; }
  const tagSTRU_WVR_ALARM_DEVICE_CODE& SetSmartParam() const { return code_; }
  bool IsOpen(int zone) const { return zone >= 0 && zone < kZones && open_[zone]; }
  const std::string& Angle(int zone) const { return angles_[zone >= 0 && zone < kZones ? zone : 0]; }
  bool isCodeing() const { return coding_; }
  int BtnTag() const { return btn_tag_; }
  bool IsBlinking() const { return blink_.IsValid(); }
  ui::Button* ClearAllButton() const { return done_button(); }
  // Entry `entry` (0-3) of `zone`, as last read or set here.
  int32_t State(int zone, int entry) const;
  int32_t LinkChannel(int zone) const;
  // A pairing button's title and the linkage row's value text.
  static std::string ButtonTitle(int zone, int entry, int32_t state);
  static std::string ChannelText(int32_t channel);
  // The title of a zone's button `entry` (0-3) while it pairs.
  static std::string PairingTitle(int entry);
  static ui::Color BlinkColor(int phase);

  // A header tapped (zone = tag - 100).
  void RefreshSectionWith(int zone);
  // A pairing button pressed (tag 4 x zone + n, n 1-4).
  void SmartBtnClick(int tag);
  // "loc_ClearAll".
  void ClearAll();

  // ---- Table
  int NumberOfSections(ui::TableView& table) override;
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  double HeightForFooter(ui::TableView& table, int section) override;
  std::shared_ptr<ui::View> ViewForHeader(ui::TableView& table, int section) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;
  // ---- The option page
  void ReturnOptionWith(int32_t value, const std::string& page_name) override;

 protected:
  void ViewDidLoad() override;
  void SetUpTable(ui::TableView& table) override;
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;

 private:
  void SetState(int zone, int entry, int32_t state);
  void PleaseWait();
  void Blink();
  void EndPairing();
  ui::Button* PressedButton() const;

  tagSTRU_WVR_ALARM_DEVICE_LIST list_{};
  tagSTRU_WVR_ALARM_DEVICE_CODE code_{};
  std::array<bool, kZones> open_{};
  std::array<std::string, kZones> angles_;
  int record_section_ = 0;
  bool coding_ = false;
  int btn_tag_ = 0;
  int phase_ = 1;
  Timer blink_;
  Timer pairing_end_;
  Timer reread_;
};

}  // namespace qvt
