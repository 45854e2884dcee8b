/*
 * Holds the fixed table of listed device types, each pairing a type code with its list icon and
 * the label key that DeviceTypeLabelKey gives for that code. Rows are looked up by code with a
 * linear scan, and Icon and Label are Find narrowed to one field.
 */
#include "app/devicelist/device_type_table.h"

#include "device/device_codes.h"

namespace qvt {

namespace {

// The label always comes from DeviceTypeLabelKey at compile time, so a row cannot carry a name key
// of its own.
constexpr DeviceTypeRow Row(int32_t code, std::string_view icon) { return {code, icon, DeviceTypeLabelKey(code)}; }

constexpr std::array<DeviceTypeRow, DeviceTypeTable::kRowCount> kRows = {
    Row(kDeviceCamera, "index_icon_ipc"),
    Row(kDeviceWVR, "index_icon_wvr"),
    Row(kDeviceSmartSwitch, "index_icon_switch"),
    Row(kDeviceAlarmCamera, "index_icon_alarmipc"),
    Row(kDeviceBulletCamera, "index_icon_ipc"),
    Row(kDeviceBatteryCamera, "index_icon_bat"),
    Row(kDeviceBatteryDoorbell, "index_doorbell"),
    Row(kDevicePanoramaCamera, "index_icon_qj"),
};

// Runs only at compile time through the static_assert: any row whose code gets an empty key from
// DeviceTypeLabelKey stops the build instead of reaching a screen with no name.
constexpr bool EveryRowLabelled() {
  for (const DeviceTypeRow& row : kRows) {
    if (row.label.empty()) return false;
  }
  return true;
}
static_assert(EveryRowLabelled(), "every row's type has a label key in DeviceTypeLabelKey");

}  // namespace

const std::array<DeviceTypeRow, DeviceTypeTable::kRowCount>& DeviceTypeTable::Rows() { return kRows; }

// Returns a copy of the first match; with kRowCount entries the scan takes at most eight steps.
std::optional<DeviceTypeRow> DeviceTypeTable::Find(int32_t code) {
  for (const DeviceTypeRow& row : kRows) {
    if (row.code == code) return row;
  }
  return std::nullopt;
}

std::optional<std::string_view> DeviceTypeTable::Icon(int32_t code) {
  const auto row = Find(code);
  if (!row) return std::nullopt;
  return row->icon;
}

std::optional<std::string_view> DeviceTypeTable::Label(int32_t code) {
  const auto row = Find(code);
  if (!row) return std::nullopt;
  return row->label;
}

}  // namespace qvt
