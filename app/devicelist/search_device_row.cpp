/*
 * Fills a reused search cell from the device at the row's index.
 */
#include "app/devicelist/search_device_row.h"

#include "app/devicelist/device_type_table.h"
#include "app/shell/shared_cells.h"
#include "platform/ui/image.h"

namespace qvt {

std::shared_ptr<ui::TableViewCell> SearchDeviceRow(ui::TableView& table, ui::IndexPath path,
                                                   const char* identifier,
                                                   const std::vector<QVTSearchDeviceModel>& devices) {
  auto cell = std::dynamic_pointer_cast<QVTSearchDeviceCell>(table.DequeueReusableCell(identifier, path));
  // A dequeued cell of another class, or a row outside devices, gets a new blank cell instead of a
  // stale one.
  if (!cell || path.row < 0 || static_cast<size_t>(path.row) >= devices.size()) {
    return std::make_shared<ui::TableViewCell>();
  }
  const QVTSearchDeviceModel& model = devices[static_cast<size_t>(path.row)];
  // The icon is looked up by the device's type number.
  const auto icon = DeviceTypeTable::Icon(model.DeviceType);
  cell->DeviceTypeImage->SetImage(icon ? ui::Image::Named(*icon) : ui::Image());
  cell->DeviceTypeLabel->SetText(model.DeviceName);
  cell->DeviceIDLabel->SetText(model.DeviceID);
  return cell;
}

}  // namespace qvt
