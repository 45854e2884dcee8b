/*
 * Shows the type picker. On load it copies each labelled DeviceTypeTable row into TypeArr_ in
 * table order, then builds a table under the bar that draws each entry as an icon and a localised
 * name. A tap hands the entry's type code to the weakly held delegate and pops the screen.
 * TypeArr_ is filled before CreateTypeUI, so the table's first row count already sees every entry.
 */
#include "app/devicelist/device_type_view_controller.h"

#include <algorithm>

#include "app/devicelist/device_type_table.h"
#include "app/shell/shared_cells.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

void QVTDeviceTypeViewController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  for (const DeviceTypeRow& row : DeviceTypeTable::Rows()) {
    if (row.label.empty()) continue;
    TypeArr_.push_back({std::string(row.label), std::string(row.icon), row.code});
  }
  view()->SetBackgroundColor(Color::White());
  CreateTypeUI();
}

void QVTDeviceTypeViewController::CreateTypeUI() {
  ShowBar("loc_DeviceType");
  const Rect b = view()->bounds();
  // Starts below the bar and fills the rest of the view's height.
  DeviceTypeView_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight));
  // No separators after the last row.
  DeviceTypeView_->SetTableFooterView(std::make_shared<View>(Rect()));
  DeviceTypeView_->SetDataSource(this);
  DeviceTypeView_->SetDelegate(this);
  RegisterSharedCellNibs();
  // Reuses the shared About cell's nib under kCellIdentifier; RegisterSharedCellNibs runs first so
  // that nib can be found.
  DeviceTypeView_->RegisterNib(Nib::Named(QVTAboutCell::kNibName), kCellIdentifier);
  view()->AddSubview(DeviceTypeView_);
}

int QVTDeviceTypeViewController::NumberOfRows(TableView& /*table*/, int /*section*/) {
  return static_cast<int>(TypeArr_.size());
}

std::shared_ptr<TableViewCell> QVTDeviceTypeViewController::CellForRow(TableView& table, IndexPath path) {
  auto cell = std::dynamic_pointer_cast<QVTAboutCell>(table.DequeueReusableCell(kCellIdentifier, path));
  // A dequeued cell of another class yields a plain blank cell, so the row is not drawn.
  if (!cell) return std::make_shared<TableViewCell>();
  const TypeEntry& entry = TypeArr_.at(static_cast<size_t>(path.row));
  cell->imgView->SetFrame(Rect(10, 10, 50, 40));
  cell->imgView->SetImage(ui::Image::Named(entry.Image));
  Rect text = cell->lblMsg->frame();
  // The message moves to start at x 70, right of the icon at 10..60, and keeps its right edge: a
  // label spanning 20..300 becomes 70..300, width 230. The max keeps the width at zero when the
  // edge lies left of 70.
  text.size.width = std::max(0.0, text.MaxX() - 70);
  text.origin.x = 70;
  cell->lblMsg->SetFrame(text);
  cell->lblMsg->SetText(Localized(entry.Name));
  return cell;
}

double QVTDeviceTypeViewController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return kRowHeight; }

void QVTDeviceTypeViewController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  // Out-of-range rows are dropped before indexing; if the delegate is gone, the screen still pops.
  if (path.row < 0 || static_cast<size_t>(path.row) >= TypeArr_.size()) return;
  if (DeliverIndexDelegate* d = delegate_.get()) d->DeliverIndexWith(TypeArr_[static_cast<size_t>(path.row)].Index);
  if (NavigationController* nav = navigation_controller()) nav->PopViewController(true);
}

}  // namespace qvt
