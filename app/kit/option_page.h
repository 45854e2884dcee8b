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

#include "app/kit/option_tables.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/theme.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTSetUpOptionDelegate {
 public:
  virtual ~QVTSetUpOptionDelegate() = default;
  // On the main thread, before the page pops itself.
  virtual void ReturnOptionWith(int32_t /*value*/, const std::string& /*page_name*/) {}
};

// The rows an option page lists: a table, and whether it lists the text
// column rather than the labels. A page that is none lists nothing.
struct OptionList {
  qvt::OptionTable rows;
  bool lists_text = false;
};
template <class PageInfo>
OptionList OptionListOf(const PageInfo* page) {
  return page ? OptionList{page->table, page->lists_text} : OptionList{};
}

// A page of one choice list: a row per entry of the table, its label (or
// its text) localized, in table order. Picking a row hands the entry's
// value (not its row number) on and pops the page. The settings' and the
// WVR's option pages are built on it.
class QVTOptionListPage : public QVTViewController,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = kListRowHeight;

  // The listed texts (keys or literals), in table order.
  const std::vector<std::string>& OptionArray() const { return OptionArray_; }
  ui::TableView* OptionTable() const { return table_.get(); }

  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  // `animated_deselect`: whether a picked row's highlight fades.
  QVTOptionListPage(OptionList list, const char* cell_identifier, bool animated_deselect);

  // Puts the list under the bar, the bar in front.
  void AddOptionTable();
  // A row was picked; the page pops itself after.
  virtual void Picked(int32_t value) = 0;

 private:
  const qvt::OptionTable table_rows_;
  const char* const cell_identifier_;
  const bool animated_deselect_;
  std::vector<std::string> OptionArray_;
  std::shared_ptr<ui::TableView> table_;
};

class QVTSetUpOptionController : public QVTOptionListPage {
 public:
  explicit QVTSetUpOptionController(std::string page_name, QVTSetUpOptionDelegate* delegate = nullptr);

  const std::string& PageName() const { return PageName_; }
  void setDelegate(QVTSetUpOptionDelegate* delegate) { delegate_ = delegate; }

 protected:
  void ViewDidLoad() override;
  void Picked(int32_t value) override;

 private:
  std::string PageName_;
  const OptionPageInfo* page_;
  ui::WeakRef<QVTSetUpOptionDelegate> delegate_;
};

}  // namespace qvt
