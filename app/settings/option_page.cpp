/*
 * Shows one fixed choice table as a plain list and reports the picked row's value. The constructor
 * finds the page by name and copies each row's shown text into OptionArray_, and ViewDidLoad
 * builds the bar and the table. The data source serves rows from OptionArray_, while DidSelectRow
 * reads the value from the page's own table at the same index, so both must keep the same length
 * and order.
 */
#include "app/settings/option_page.h"

#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"

namespace qvt {

using namespace qvt::ui;

namespace {
constexpr const char* kCellIdentifier = "OptionCell";
}  // namespace

QVTSetUpOptionController::QVTSetUpOptionController(std::string page_name, QVTSetUpOptionDelegate* delegate)
    : PageName_(std::move(page_name)), page_(FindOptionPage(PageName_)), delegate_(delegate) {
  if (page_) {
    for (const OptionItem& row : page_->table) {
      // A null text becomes an empty row, so the list has exactly as many rows as the table.
      const char* listed = page_->lists_text ? row.text : row.label;
      OptionArray_.emplace_back(listed ? listed : "");
    }
    SetTitle(Localized(page_->title));
  }
}

void QVTSetUpOptionController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  View& root = *view();
  root.SetBackgroundColor(Color::White());
  // The back item names the page it returns to.
  auto back = std::make_shared<NavigationItem>(page_ ? Localized(page_->back_title) : std::string());
  auto item = std::make_shared<NavigationItem>();
  item->SetTitleView(MakeTitleLabel(page_ ? Localized(page_->title) : std::string(), {100, 30, 20}));
  navBar()->SetDelegate(this);
  navBar()->SetTintColor(Color::White());
  // The back item sits beneath the titled item, so the bar shows a back button titled with the
  // page it returns to.
  navBar()->SetItems({back, item});

  const Rect b = root.bounds();
  OptionTable_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight),
                                             TableViewStyle::kGrouped);
  OptionTable_->RegisterClass<TableViewCell>(kCellIdentifier);
  OptionTable_->SetDataSource(this);
  OptionTable_->SetDelegate(this);
  root.AddSubview(OptionTable_);
  root.BringSubviewToFront(navBar().get());
}

int QVTSetUpOptionController::NumberOfRows(TableView& /*table*/, int /*section*/) {
  return static_cast<int>(OptionArray_.size());
}

std::shared_ptr<TableViewCell> QVTSetUpOptionController::CellForRow(TableView& table, IndexPath path) {
  auto cell = table.DequeueReusableCell(kCellIdentifier, path);
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::kDefault, kCellIdentifier);
  Label& text = cell->text_label();
  // Keys and literals alike go through Localized, and NumberOfLines(0) lets a long text wrap
  // inside the fixed 60-point row.
  text.SetText(Localized(OptionArray_[static_cast<size_t>(path.row)]));
  text.SetFont(Font::System(17));
  text.SetNumberOfLines(0);
  return cell;
}

double QVTSetUpOptionController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return kRowHeight; }

void QVTSetUpOptionController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, false);
  // The index is checked against the page's table rather than OptionArray_, so a pick on a page
  // with no table does nothing but deselect.
  if (!page_ || path.row < 0 || static_cast<size_t>(path.row) >= page_->table.size()) return;
  const int32_t value = page_->table[static_cast<size_t>(path.row)].value;
  // The delegate is held weakly: if it is gone the pick is dropped, but the page still leaves.
  if (QVTSetUpOptionDelegate* d = delegate_.get()) d->ReturnOptionWith(value, PageName_);
  LeaveScreen();
}

}  // namespace qvt
