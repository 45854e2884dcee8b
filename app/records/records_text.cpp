#include "app/records/records_text.h"

#include <array>

#include "device/device_codes.h"
#include "platform/core/files.h"
#include "platform/ui/localization.h"

namespace qvt {

std::string_view CloudStatusKey(int32_t status, int32_t deviceType) {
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
  if (deviceType == kDeviceWVR) return "index_wvr_icon";
  return IsCloudCameraType(deviceType) ? "index_noicon" : std::string_view();
}

namespace {

// The accessories' codes 64-95: eight groups of four, numbered 1 to 4.
constexpr std::array<std::string_view, 32> kAccessoryKeys = {
    "loc_QVTAlarmTypeRemoteControl1", "loc_QVTAlarmTypeRemoteControl2", "loc_QVTAlarmTypeRemoteControl3",
    "loc_QVTAlarmTypeRemoteControl4", "loc_QVTAlarmTypeDoorbell1",      "loc_QVTAlarmTypeDoorbell2",
    "loc_QVTAlarmTypeDoorbell3",      "loc_QVTAlarmTypeDoorbell4",      "loc_QVTAlarmTypeHall1",
    "loc_QVTAlarmTypeHall2",          "loc_QVTAlarmTypeHall3",          "loc_QVTAlarmTypeHall4",
    "loc_QVTAlarmTypeWindow1",        "loc_QVTAlarmTypeWindow2",        "loc_QVTAlarmTypeWindow3",
    "loc_QVTAlarmTypeWindow4",        "loc_QVTAlarmTypeBalcony1",       "loc_QVTAlarmTypeBalcony2",
    "loc_QVTAlarmTypeBalcony3",       "loc_QVTAlarmTypeBalcony4",       "loc_QVTAlarmTypeBedroom1",
    "loc_QVTAlarmTypeBedroom2",       "loc_QVTAlarmTypeBedroom3",       "loc_QVTAlarmTypeBedroom4",
    "loc_QVTAlarmTypePatio1",         "loc_QVTAlarmTypePatio2",         "loc_QVTAlarmTypePatio3",
    "loc_QVTAlarmTypePatio4",         "loc_QVTAlarmTypeOther1",         "loc_QVTAlarmTypeOther2",
    "loc_QVTAlarmTypeOther3",         "loc_QVTAlarmTypeOther4",
};

// The battery devices' own codes, shown without the device name.
bool IsBatteryAlarmCode(int32_t subType) { return subType == 1 || subType == 3 || subType == 4; }

}  // namespace

std::string_view AlarmTypeKey(int32_t subType) {
  switch (subType) {
    case 1: return "loc_PIR_Alarm";
    case 3: return "loc_Doorbell_power_is_too_low";
    case 4: return "loc_Remove_Alarm";
    case 32: return "loc_QVTAlarmTypeMotionStart";
    case 33: return "loc_QVTAlarmTypeGPIOStart";
    case 36: return "loc_QVTAlarmTypeAudioStart";
    case 37: return "loc_QVTAlarmTypeIR";
    case 38: return "loc_QVTAlarmTypeDoorSensor";
    case 39: return "loc_QVTAlarmTypeSmoke";
    case 40: return "loc_QVTAlarmTypeBellitf";
    default: break;
  }
  if (subType >= 64 && subType <= 95) return kAccessoryKeys[static_cast<size_t>(subType - 64)];
  return {};
}

std::string AlarmTypeText(int32_t subType, std::string_view deviceName) {
  const std::string_view key = AlarmTypeKey(subType);
  if (key.empty()) return {};
  if (IsBatteryAlarmCode(subType)) return ui::Localized(key);
  return std::string(deviceName) + ui::Localized(key);
}

std::optional<std::filesystem::path> DocumentsFile(std::string_view picPath) {
  if (picPath.empty() || picPath.find('\0') != std::string_view::npos) return std::nullopt;
  const std::filesystem::path relative(picPath);
  if (relative.has_root_path() || relative.is_absolute()) return std::nullopt;
  for (const auto& step : relative) {
    if (step == "..") return std::nullopt;
  }
  return AppPaths::Documents() / relative;
}

}  // namespace qvt
