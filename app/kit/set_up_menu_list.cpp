/*
 * A settings menu whose rows are kept as two parallel vectors of image names and title keys,
 * filled by AddRow and InsertRow. ViewDidLoad builds a grouped table under the bar, and the list
 * serves as that table's data source and delegate.
 */
#include "app/kit/set_up_menu_list.h"

#include "app/shell/shared_cells.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

QVTSetUpMenuList::QVTSetUpMenuList() { SetTitle(Localized("loc_SetUP")); }

void QVTSetUpMenuList::AddRow(std::string icon, std::string title) {
  // AddRow and InsertRow update both vectors together, keeping them the same length; CellForRow
  // indexes both by row.
  icons_.push_back(std::move(icon));
  titles_.push_back(std::move(title));
}

// `at` must not exceed the current row count, or the insert is out of range.
void QVTSetUpMenuList::InsertRow(size_t at, std::string icon, std::string title) {
  icons_.insert(icons_.begin() + static_cast<std::ptrdiff_t>(at), std::move(icon));
  titles_.insert(titles_.begin() + static_cast<std::ptrdiff_t>(at), std::move(title));
}

void QVTSetUpMenuList::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  View& root = *view();
  root.SetBackgroundColor(Color::White());
  ShowBar("loc_SetUP");
  const Rect b = root.bounds();
  // The table starts below the bar and fills the rest of the root view's height.
  table_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight),
                                       TableViewStyle::kGrouped);
  RegisterSharedCellNibs();
  table_->RegisterNib(Nib::Named(QVTAboutCell::kNibName), kCellIdentifier);
  table_->SetDataSource(this);
  table_->SetDelegate(this);
  root.AddSubview(table_);
}

int QVTSetUpMenuList::NumberOfRows(TableView& /*table*/, int /*section*/) { return static_cast<int>(titles_.size()); }

std::shared_ptr<TableViewCell> QVTSetUpMenuList::CellForRow(TableView& table, IndexPath path) {
  auto cell = std::dynamic_pointer_cast<QVTAboutCell>(table.DequeueReusableCell(kCellIdentifier, path));
  // If the dequeued cell is not a QVTAboutCell, a blank plain cell is shown rather than failing.
  if (!cell) return std::make_shared<TableViewCell>();
  const auto row = static_cast<size_t>(path.row);
  cell->imgView->SetImage(ui::Image::Named(icons_[row]));
  // Titles are stored as keys and localized only when a cell is filled.
  cell->lblMsg->SetText(Localized(titles_[row]));
  cell->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
  return cell;
}

double QVTSetUpMenuList::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return kRowHeight; }

double QVTSetUpMenuList::HeightForHeader(TableView& /*table*/, int /*section*/) { return kHeaderHeight; }

}  // namespace qvt
