// The option page: one choice list (option_tables.h) chosen by its page
// name, its rows the table's labels (or texts) in table order. Picking a
// row hands its value and the page name to the delegate and pops the page;
// the back item pops it without a word. The page does not know the current
// value and marks no row. An unknown page name gives a page with no title
// and no rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/option_tables.h"
#include "app/shell/qvt_view_controller.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTSetUpOptionDelegate {
 public:
  virtual ~QVTSetUpOptionDelegate() = default;
  // On the main thread, before the page pops itself.
  virtual void ReturnOptionWith(int32_t /*value*/, const std::string& /*page_name*/) {}
};

class QVTSetUpOptionController : public QVTViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 60;

  explicit QVTSetUpOptionController(std::string page_name, QVTSetUpOptionDelegate* delegate = nullptr);

  const std::string& PageName() const { return PageName_; }
  void setDelegate(QVTSetUpOptionDelegate* delegate) { delegate_ = delegate; }
  // The listed texts (keys or literals), in table order.
  const std::vector<std::string>& OptionArray() const { return OptionArray_; }
  ui::TableView* OptionTable() const { return OptionTable_.get(); }

  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;

 private:
  std::string PageName_;
  const OptionPageInfo* page_;
  ui::WeakRef<QVTSetUpOptionDelegate> delegate_;
  std::vector<std::string> OptionArray_;
  std::shared_ptr<ui::TableView> OptionTable_;
};

}  // namespace qvt
