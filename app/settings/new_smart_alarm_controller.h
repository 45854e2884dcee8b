// The smart alarm of an alarm camera as lists of learned codes (the device
// list's parts button): eight collapsible zones, each header with the
// zone's picture, its title with the count of learned codes out of four,
// and an add button while the zone has room.
//
// Adding to zones 1 to 7 learns the zone's lowest free code; adding to the
// remote control (zone 0) opens a panel of its four keys, the learned ones
// marked, where an unmarked key learns its code. Each learn pushes the
// pairing page, and once the camera takes it the list is read every two
// seconds (the screen keeps listening to the camera's answers while the
// page over it shows) until the code shows learned.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/kit/smart_alarm_page.h"
#include "app/shell/theme.h"
#include "platform/ui/button.h"

namespace qvt {

class QVTNewSmartAlarmController : public QVTSmartAlarmPage {
 public:
  static constexpr const char* kCellIdentifier = "Cell";
  static constexpr double kHeaderHeight = 60;
  static constexpr double kRowHeight = 66;
  static constexpr double kFooterHeight = kSectionGap;
  static constexpr int kAddTagBase = 1000;
  static constexpr int kKeyTagBase = 100;
  static constexpr Duration kPollInterval = std::chrono::seconds(2);

  QVTNewSmartAlarmController(const AppServices& services, int32_t SmartIndex);

  // The learned codes of a zone, ascending (RemoteCtlArr ... OtherArr).
  const std::vector<int>& Codes(int zone) const;
  // The code an add learns: the lowest the zone has not learned (0 when
  // all are).
  int NextFreeCode(int zone) const;
  // A header's add button (tag 1000 + zone).
  void AddBtnClick(int tag);
  // A key of the remote-control panel (tag 100 + code).
  void KeyBtnClick(int tag);
  bool IsPanelShown() const { return RemoteCtlBgView_ && RemoteCtlBgView_->superview(); }
  void CloseRemotePanel();
  bool IsPolling() const { return RepeatTimer_.IsValid(); }
  // A header's label text: "<title>  <n>/4".
  std::string HeaderText(int zone) const;

  // ---- Table
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  double HeightForFooter(ui::TableView& table, int section) override;
  std::shared_ptr<ui::View> ViewForHeader(ui::TableView& table, int section) override;

 protected:
  void SetUpTable(ui::TableView& table) override;
  void RefreshIntelligenceUI() override;
  void StartRepeatGetParam() override;
  void WillShowSetUpSheet() override { CloseRemotePanel(); }
  void TearDown() override;

 private:
  void ShowRemotePanel();
  void MakeRemotePanel();
  void PushPairingPage();
  void StopPolling();

  std::array<std::vector<int>, kSmartZones> lists_;
  std::shared_ptr<ui::View> RemoteCtlBgView_;
  std::shared_ptr<ui::View> PartsBgView_;
  std::array<std::shared_ptr<ui::Button>, kSmartCodes> keys_;
  Timer RepeatTimer_;
};

}  // namespace qvt
