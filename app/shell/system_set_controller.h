// The app settings: the alarm sound (opens the picker) and five switches
// kept in the user defaults: whether alarms sound, repeat, show a window,
// vibrate, and whether the phone gets pushes at all. The push switch is also
// sent to the push server and changes the app's push registration.
#pragma once

#include <memory>
#include <string_view>

#include "app/shell/app_services.h"
#include "app/shell/push_switch.h"
#include "app/shell/qvt_view_controller.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTSystemSetController : public QVTViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
 public:
  static constexpr const char* kAboutCellIdentifier = "AboutCell";
  static constexpr const char* kSwitchCellIdentifier = "SwitchCell";
  static constexpr int kSectionCount = 6;
  // The push switch's tag.
  static constexpr int kPushTag = 5;
  // The notice kinds asked for: badge, sound and alert.
  static constexpr int kNoticeTypes = 7;
  // The Foundation version of the last systems that register by notice
  // types alone.
  static constexpr double kLastTypesFoundation = 1299;

  // One row of the table: the label's key, and the user default and tag of
  // a switch row (none for the sound row).
  struct Row {
    const char* label_key;
    std::string_view defaults_key;
    int tag;
  };
  static const Row& RowOf(int section);

  // `services` gives the user defaults; `push` the push switch's steps
  // (none given: DefaultPushSwitchActions).
  explicit QVTSystemSetController(const AppServices* services, PushSwitchActions push = {});

  ui::TableView* table() const { return table_.get(); }
  ui::Label* lbTitle() const { return lbTitle_.get(); }

  // A switch changed: its state is stored under its row's key; the push
  // switch also goes to the push server and the registration.
  void ValueChange(ui::Switch& sender);
  // The push-status change, sent and forgotten.
  void sendPushStatus(bool on);

  // Table
  int NumberOfSections(ui::TableView& table) override;
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  double HeightForFooter(ui::TableView& table, int section) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;

 private:
  void CreateSystemSetUI();
  UserDefaults& Defaults() const;
  // Pushes off: the app leaves the push service; on: it registers again the
  // way its system does.
  void ChangePushRegistration(bool on);

  const AppServices* services_;
  PushSwitchActions push_;
  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<ui::Label> lbTitle_;
};

}  // namespace qvt
