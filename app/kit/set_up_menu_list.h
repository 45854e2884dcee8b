// A settings menu's list: icon-and-title rows under the "loc_SetUP" bar, a
// tap on a row opening its page. The camera and battery-device menus and
// the WVR's menu are built on it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/qvt_view_controller.h"
#include "app/shell/theme.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTSetUpMenuList : public QVTViewController,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = kListRowHeight;
  static constexpr double kHeaderHeight = kSectionGap;
  static constexpr const char* kCellIdentifier = "SetupCell";

  const std::vector<std::string>& Icons() const { return icons_; }
  const std::vector<std::string>& Titles() const { return titles_; }
  ui::TableView* table() const { return table_.get(); }

  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;

 protected:
  QVTSetUpMenuList();
  void ViewDidLoad() override;
  void AddRow(std::string icon, std::string title);
  void InsertRow(size_t at, std::string icon, std::string title);

 private:
  std::vector<std::string> icons_;
  std::vector<std::string> titles_;
  std::shared_ptr<ui::TableView> table_;
};

}  // namespace qvt
