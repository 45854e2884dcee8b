/*
 * Maps device status, device type and alarm codes to the localization keys and image names the
 * records screens show, and turns a stored message path into a file inside the documents folder.
 * The lookups are pure switches: codes without an entry give an empty view, which callers treat as
 * "no text" or "no picture". AlarmTypeKey and RecordAlarmText both try the battery-device codes
 * first and only then fall back to the shell's alarm table.
 */
#include "app/records/records_text.h"

#include "app/shell/alarm_type_text.h"
#include "device/device_codes.h"
#include "platform/core/files.h"
#include "platform/ui/localization.h"

namespace qvt {

std::string_view CloudStatusKey(int32_t status, int32_t deviceType) {
  // Battery devices show "waking up" while connecting and "dormancy" for offline, timeout,
  // disconnected and connect-error states, where mains devices show the specific error.
  const bool battery = IsBatteryDeviceType(deviceType);
  switch (status) {
    case kStatusConnecting: return battery ? "loc_WakingUp" : "loc_DeviceStatusConnecting";
    case kStatusWrongPassword: return "loc_DeviceStatusErrUserPwd";
    case kStatusTooManyUsers: return "loc_DeviceStatusErrMaxUser";
    case kStatusBadStream: return "loc_DeviceStatusErrStreamID";
    case kStatusVideoLost: return "loc_DeviceStatusVideoLost";
    case kStatusInvalidId: return "loc_DeviceStatusInvalidID";
    case kStatusOffline: return battery ? "loc_Dormancy" : "loc_DeviceStatusOffLine";
    case kStatusTimeout: return battery ? "loc_Dormancy" : "loc_DeviceStatusConnectTimeout";
    case kStatusDisconnected: return battery ? "loc_Dormancy" : "loc_DeviceStatusDisconnect";
    case kStatusCheckingLogin: return "loc_DeviceStatusCheckAccount";
    case kStatusOnline: return "loc_DeviceStatusConnected";
    case kStatusConnectError: return battery ? "loc_Dormancy" : "loc_DeviceStatusConnectError";
    default: return {};
  }
}

bool IsCloudCameraType(int32_t deviceType) {
  switch (deviceType) {
    case kDeviceCamera:
    case kDeviceAlarmCamera:
    case kDeviceWiredDoorbell:
    case kDeviceBulletCamera:
    case kDeviceOtherCamera:
    case kDeviceBatteryCamera:
    case kDeviceBatteryDoorbell:
    case kDevicePanoramaCamera:
      return true;
    default:
      return false;
  }
}

std::string_view CloudTypeIcon(int32_t deviceType, int32_t status) {
  const bool online = status == kStatusOnline;
  switch (deviceType) {
    // The plain and bullet cameras share one icon, and only the battery camera and doorbell change
    // with the status.
    case kDeviceCamera: return "index_icon_ipc";
    case kDeviceWVR: return "index_icon_wvr";
    case kDeviceAlarmCamera: return "index_icon_alarmipc";
    case kDeviceBulletCamera: return "index_icon_ipc";
    case kDeviceBatteryCamera: return online ? "index_icon_bat" : "index_icon_bat_gray";
    case kDeviceBatteryDoorbell: return online ? "index_doorbell" : "index_doorbell_grey";
    case kDevicePanoramaCamera: return "index_icon_qj";
    default: return {};
  }
}

std::string_view CloudPlaceholderPicture(int32_t deviceType) {
  // The WVR gets its own picture ahead of the camera check, since IsCloudCameraType excludes it.
  if (deviceType == kDeviceWVR) return "index_wvr_icon";
  return IsCloudCameraType(deviceType) ? "index_noicon" : std::string_view();
}

namespace {

// The battery devices' own codes, shown without the device name.
std::string_view BatteryAlarmKey(int32_t subType) {
  switch (subType) {
    case 1: return "loc_PIR_Alarm";
    case 3: return "loc_Doorbell_power_is_too_low";
    case 4: return "loc_Remove_Alarm";
    default: return {};
  }
}

}  // namespace

std::string_view AlarmTypeKey(int32_t subType) {
  const std::string_view battery = BatteryAlarmKey(subType);
  // Codes 1, 3 and 4 always resolve to the battery keys, even where the shell's table also has an
  // entry for them.
  return battery.empty() ? AlarmTypeText(subType) : battery;
}

std::string RecordAlarmText(int32_t subType, std::string_view deviceName) {
  const std::string_view battery = BatteryAlarmKey(subType);
  if (!battery.empty()) return ui::Localized(battery);
  // Other codes go to the shell's formatter with the device name. The battery texts, by contrast,
  // are localized here and carry no name.
  return JudgeAlarmTypeWith(deviceName, subType);
}

std::optional<std::filesystem::path> DocumentsFile(std::string_view picPath) {
  // An embedded NUL is refused before building a path, since the OS would cut the name short
  // there.
  if (picPath.empty() || picPath.find('\0') != std::string_view::npos) return std::nullopt;
  const std::filesystem::path relative(picPath);
  // Both a root name and a root directory are refused, so "/x" and drive-qualified forms cannot
  // point outside the documents folder.
  if (relative.has_root_path() || relative.is_absolute()) return std::nullopt;
  for (const auto& step : relative) {
    // A ".." at any step is refused, e.g. "a/../b". A "." step passes, since it stays inside.
    if (step == "..") return std::nullopt;
  }
  return AppPaths::Documents() / relative;
}

}  // namespace qvt
