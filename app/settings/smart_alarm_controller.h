// The smart alarm of an alarm camera as button rows (the settings menu's
// "AlarmIpc" row): eight collapsible zones, each open zone one row of four
// buttons, one per code, titled and coloured by the code's state.
//
// Pressing a grey (not learned) button learns its code; a learned or
// learning button does nothing, and while a code is learning any other
// press only asks the user to wait. Once the camera takes the learn, the
// pressed button blinks amber each second while the list is read again,
// until the list shows the code learned; 15 seconds after the press the
// learning ends in any case and the list is read once more, so the buttons
// show what the camera reports.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/intelligent_cell.h"
#include "app/kit/smart_alarm_page.h"
#include "app/shell/theme.h"

namespace qvt {

class QVTSmartAlarmController : public QVTSmartAlarmPage {
 public:
  static constexpr const char* kCellIdentifier = "IntelligentCell";
  static constexpr double kHeaderHeight = kFoldingHeaderHeight;
  static constexpr double kFooterHeight = kHairlineFooterHeight;
  static constexpr Duration kBlinkInterval = std::chrono::seconds(1);
  static constexpr Duration kLearnTimeout = std::chrono::seconds(15);
  // The table is drawn again this long after a code is learned.
  static constexpr Duration kLearnedRedrawDelay = std::chrono::milliseconds(500);
  static ui::Color BlinkColor(int phase);

  QVTSmartAlarmController(const AppServices& services, int32_t SmartIndex);

  // A code button's press (tag 4 x zone + code).
  void IntelligentBtnClick(int tag);
  // The rotation of a zone's header arrow in degrees: "0" closed, "90" open.
  const std::string& Angle(int zone) const { return AngleArray_[zone >= 0 && zone < kSmartZones ? zone : 0]; }
  // The tag of the button being learned (-1 none).
  int ClickBtn() const { return ClickBtn_; }
  bool IsBlinking() const { return BgChangeTime_.IsValid(); }
  void ToggleSection(int zone) override;

  // A button's title for the state of its code.
  static std::string ButtonTitle(int zone, int code, int32_t state);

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
  void TearDown() override;

 private:
  void ChangeButtonBg();
  void GetParamAgain();
  void StopBlinking();
  // The pressed button while its zone is open, else null.
  ui::Button* PressedButton() const;

  std::array<std::string, kSmartZones> AngleArray_;
  int ClickBtn_ = -1;
  Timer BgChangeTime_;
  Timer again_timer_;
  Timer redraw_timer_;
  int time_ = 1;
};

}  // namespace qvt
