/*
 * Shows a grouped table of option rows under the navigation bar and reports the value of the row
 * picked. The base list keeps the rows and, beside them, the string each row shows, taken from
 * text or label according to lists_text. A selection calls the virtual Picked with the row's value
 * and then leaves the screen. The settings subclass looks up its page by name, titles the bar from
 * it, and gives the picked value with the page name to its delegate.
 */
#include "app/kit/option_page.h"

#include "app/shell/theme.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"

namespace qvt {

using namespace qvt::ui;

// ---------------------------------------------------------------- the list

QVTOptionListPage::QVTOptionListPage(OptionList list, const char* cell_identifier, bool animated_deselect)
    : table_rows_(list.rows), cell_identifier_(cell_identifier), animated_deselect_(animated_deselect) {
  for (const OptionItem& row : table_rows_) {
    // A row with no string gets an empty one, so OptionArray_ keeps one entry per row and
    // CellForRow can index it by row.
    const char* listed = list.lists_text ? row.text : row.label;
    OptionArray_.emplace_back(listed ? listed : "");
  }
}

void QVTOptionListPage::AddOptionTable() {
  View& root = *view();
  const Rect b = root.bounds();
  // The table starts below the bar and fills the rest of the root's height; the bar is then
  // brought to front so the table never covers it.
  table_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight),
                                       TableViewStyle::kGrouped);
  table_->RegisterClass<TableViewCell>(cell_identifier_);
  table_->SetDataSource(this);
  table_->SetDelegate(this);
  root.AddSubview(table_);
  root.BringSubviewToFront(navBar().get());
}

int QVTOptionListPage::NumberOfRows(TableView& /*table*/, int /*section*/) {
  return static_cast<int>(OptionArray_.size());
}

std::shared_ptr<TableViewCell> QVTOptionListPage::CellForRow(TableView& table, IndexPath path) {
  auto cell = table.DequeueReusableCell(cell_identifier_, path);
  // A fresh cell is made when none is free to reuse.
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::kDefault, cell_identifier_);
  Label& text = cell->text_label();
  // A literal (a host name, "Infra") is no key and shows as it is.
  text.SetText(Localized(OptionArray_[static_cast<size_t>(path.row)]));
  text.SetFont(Font::System(kBodyFontSize));
  // Zero lines lets long option names wrap over several lines.
  text.SetNumberOfLines(0);
  return cell;
}

double QVTOptionListPage::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return kRowHeight; }

void QVTOptionListPage::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, animated_deselect_);
  // A row outside table_rows_ is still deselected, but nothing is picked and the screen stays.
  if (path.row < 0 || static_cast<size_t>(path.row) >= table_rows_.size()) return;
  Picked(table_rows_[static_cast<size_t>(path.row)].value);
  // Picked runs before the screen is left.
  LeaveScreen();
}

// ---------------------------------------------------------------- the settings' page

QVTSetUpOptionController::QVTSetUpOptionController(std::string page_name, QVTSetUpOptionDelegate* delegate)
    : QVTOptionListPage(OptionListOf(FindOptionPage(page_name)), "OptionCell", false),
      PageName_(std::move(page_name)),
      page_(FindOptionPage(PageName_)),
      delegate_(delegate) {
  // An unknown page name leaves page_ null: no title here, and empty back and title labels in
  // ViewDidLoad.
  if (page_) SetTitle(Localized(page_->title));
}

void QVTSetUpOptionController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  view()->SetBackgroundColor(Color::White());
  // The back item names the page it returns to.
  auto back = std::make_shared<NavigationItem>(page_ ? Localized(page_->back_title) : std::string());
  auto item = std::make_shared<NavigationItem>();
  item->SetTitleView(MakeTitleLabel(page_ ? Localized(page_->title) : std::string(), {100, 30, 20}));
  navBar()->SetDelegate(this);
  navBar()->SetTintColor(Color::White());
  navBar()->SetItems({back, item});
  AddOptionTable();
}

void QVTSetUpOptionController::Picked(int32_t value) {
  // Nothing is reported when there is no delegate.
  if (QVTSetUpOptionDelegate* d = delegate_.get()) d->ReturnOptionWith(value, PageName_);
}

}  // namespace qvt
