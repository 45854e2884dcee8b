// The message tab, the second of the app's three tabs: one row per device
// of the device list, drawn from the device manager at the moment it is
// drawn (the device's last picture, a type icon, its name and status), and
// the way to a device's records: the record browser for cameras and
// doorbells, the WVR record search page for a WVR.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/screen_router.h"
#include "app/shell/theme.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTCloudViewController : public QVTViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = kDeviceRowHeight;
  static constexpr double kHeaderHeight = kSectionGap;
  static constexpr double kNameMaxWidth = 220;

  // The tab item is set here, when the screen is made.
  QVTCloudViewController(const AppServices& services, const ScreenRouter* router);
  ~QVTCloudViewController() override;

  void RefreshCloudView();
  // The localised status text of a device's status and type.
  static std::string JudgeListStatuWith(int32_t status, int32_t deviceType);

  ui::TableView* CloudTable() const { return CloudTable_.get(); }

  // Table.
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  bool CanEditRow(ui::TableView&, ui::IndexPath) override { return false; }
  double HeightForRow(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
  double HeightForHeader(ui::TableView&, int) override { return kHeaderHeight; }
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;

 private:
  void CreateMyMessageUI();

  AppServices services_;
  const ScreenRouter* router_;
  std::shared_ptr<ui::Label> lbTitle_;
  std::shared_ptr<ui::TableView> CloudTable_;
  TimerOwner jobs_;
};

}  // namespace qvt
