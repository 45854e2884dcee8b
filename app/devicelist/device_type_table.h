// The device types the user can have in the list: each type code's list
// icon and name key. Every screen that shows a type's icon or name takes it
// from here; the name keys are device/device_codes.h's DeviceTypeLabelKey,
// so the two never disagree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qvt {

struct DeviceTypeRow {
  int32_t code;
  std::string_view icon;   // picture name of the bundle
  std::string_view label;  // "loc_" key of the strings table
};

class DeviceTypeTable {
 public:
  static constexpr size_t kRowCount = 8;

  // The rows in the picker's order, camera to panorama camera.
  static const std::array<DeviceTypeRow, kRowCount>& Rows();
  // The first row whose code is `code`; none for codes without a row (the
  // wired doorbell 4, 7 and every unknown value), and the caller then
  // leaves its icon or label as it was.
  static std::optional<DeviceTypeRow> Find(int32_t code);
  static std::optional<std::string_view> Icon(int32_t code);
  static std::optional<std::string_view> Label(int32_t code);
};

}  // namespace qvt
