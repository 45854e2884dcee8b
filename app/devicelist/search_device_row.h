// A found device's row in the search lists (LAN search, Wi-Fi set-up,
// smart connection).
#pragma once

#include <memory>
#include <vector>

#include "device/search_device.h"
#include "platform/ui/table_view.h"

namespace qvt {

// The `identifier` cell (a QVTSearchDeviceCell) showing the device's type
// icon (none for a type without one, so a reused cell keeps no stale icon),
// name and ID; a blank cell past the list's end.
std::shared_ptr<ui::TableViewCell> SearchDeviceRow(ui::TableView& table, ui::IndexPath path,
                                                   const char* identifier,
                                                   const std::vector<QVTSearchDeviceModel>& devices);

}  // namespace qvt
