// The about tab: three rows that open the app settings, the feedback page
// and the help page, and the app's build version at the foot of the list.
// It is a tab's root, so its bar has a title and no back item.
#pragma once

#include <memory>

#include "app/shell/qvt_view_controller.h"
#include "app/shell/screen_router.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTAboutViewController : public QVTViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "AboutCellIdentity";
  // The version line's place: the centre at this share of the table's height.
  static constexpr double kVersionHeightShare = 0.97;

  // The tab item's pictures; `args` hands the services on to the screens
  // the rows open.
  explicit QVTAboutViewController(ScreenArgs args = {});

  ui::TableView* tblDataView() const { return tblDataView_.get(); }
  ui::Label* lbTitle() const { return lbTitle_.get(); }
  ui::Label* VLabel() const { return VLabel_.get(); }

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
  void CreateAboutUI();

  ScreenArgs args_;
  std::shared_ptr<ui::TableView> tblDataView_;
  std::shared_ptr<ui::Label> lbTitle_;
  std::shared_ptr<ui::Label> VLabel_;
};

// The about tab's maker for the screen table.
std::shared_ptr<ui::ViewController> MakeAboutScreen(const ScreenArgs& args);

}  // namespace qvt
