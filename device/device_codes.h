// The codes every screen shares with the device model: the kind of a device,
// the state of its connection and the parameter commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "sdk/common/link_status.h"

namespace qvt {

// Stored in the device row; decides which device object is made and every
// screen's branch. Rows of other values stay stored but get no object.
enum DeviceType : int32_t {
  kDeviceCamera = 0,          // network camera
  kDeviceWVR = 1,             // Wi-Fi video recorder with four camera channels
  kDeviceSmartSwitch = 2,     // spoken to with the WVR client
  kDeviceAlarmCamera = 3,     // camera with wireless alarm accessories
  kDeviceWiredDoorbell = 4,
  kDeviceBulletCamera = 5,
  // A camera that some screens list; it gets no object in the device list,
  // only as a pending deletion (it receives pushes).
  kDeviceOtherCamera = 7,
  kDeviceBatteryCamera = 8,    // sleeps; woken through the relay
  kDeviceBatteryDoorbell = 9,  // sleeps; woken through the relay
  kDevicePanoramaCamera = 21,  // fisheye
};

// Types handled by the camera object and by the recorder object, as bit
// masks over values below 22 (negative values fall outside both).
inline constexpr uint32_t kCameraTypeMask = 0x200339;    // 0, 3, 4, 5, 8, 9, 21
inline constexpr uint32_t kRecorderTypeMask = 0x6;       // 1, 2
inline constexpr int32_t kDeviceTypeLimit = 22;

constexpr bool IsCameraDeviceType(int32_t type) {
  return static_cast<uint32_t>(type) < static_cast<uint32_t>(kDeviceTypeLimit) &&
         ((kCameraTypeMask >> type) & 1u) != 0;
}
constexpr bool IsRecorderDeviceType(int32_t type) {
  return static_cast<uint32_t>(type) < static_cast<uint32_t>(kDeviceTypeLimit) &&
         ((kRecorderTypeMask >> type) & 1u) != 0;
}
// Sleeping devices that rest in kStatusDisconnected and are woken on demand.
constexpr bool IsBatteryDeviceType(int32_t type) {
  return type == kDeviceBatteryCamera || type == kDeviceBatteryDoorbell;
}

// A battery device's DID: three parts of 3, 6 and 5 characters joined by
// "-" (the relay knows no other form).
constexpr bool IsWellFormedBatteryDID(std::string_view did) {
  constexpr size_t kParts[] = {3, 6, 5};
  size_t part = 0;
  size_t start = 0;
  while (true) {
    const size_t dash = did.find('-', start);
    const size_t length = (dash == std::string_view::npos ? did.size() : dash) - start;
    if (part >= std::size(kParts) || length != kParts[part]) return false;
    ++part;
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return part == std::size(kParts);
}

// Label key (in the bundle's "InfoPlist" strings) of the device-type table;
// empty for types without a label (4 and every unknown value).
constexpr std::string_view DeviceTypeLabelKey(int32_t type) {
  switch (type) {
    case kDeviceCamera: return "loc_VideoCamera";
    case kDeviceWVR: return "loc_CloudBox";
    case kDeviceSmartSwitch: return "loc_CloudSwitch";
    case kDeviceAlarmCamera: return "loc_AlarmIPC";
    case kDeviceBulletCamera: return "loc_GunMachine";
    case kDeviceBatteryCamera: return "loc_CameraBattery";
    case kDeviceBatteryDoorbell: return "loc_BatteryDoorbell";
    case kDevicePanoramaCamera: return "loc_Panorama";
    default: return {};
  }
}

// Connection state: the clients' LinkStatus; both report these codes and
// the device object keeps the last one. 6, 7 and 8 are never reported.
enum Status : int32_t {
  kStatusConnecting = kLinkStatusConnecting,
  kStatusWrongPassword = kLinkStatusWrongUser,  // wrong user or password
  kStatusTooManyUsers = kLinkStatusTooManyUsers,
  kStatusBadStream = kLinkStatusBadStream,      // bad stream id
  kStatusVideoLost = kLinkStatusVideoLost,
  kStatusInvalidId = kLinkStatusInvalidId,      // invalid DID
  kStatusOffline = kLinkStatusOffline,
  kStatusTimeout = kLinkStatusTimeout,          // connect time-out
  kStatusDisconnected = kLinkStatusDisconnected,  // also the resting state of battery devices
  kStatusCheckingLogin = kLinkStatusCheckingLogin,  // login under way
  kStatusOnline = kLinkStatusOnline,
  kStatusConnectError = kLinkStatusConnectError,
  kStatusStopped = kLinkStatusStopped,  // set by the device manager when it stops every device
};

// Label key the device list shows for a status; battery devices (types 8
// and 9) have their own keys for some codes. Empty for codes without one.
constexpr std::string_view StatusLabelKey(int32_t status, bool battery) {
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
    case kStatusCheckingLogin:
      return battery ? "loc_DeviceStatusConnected" : "loc_DeviceStatusCheckAccount";
    case kStatusOnline: return "loc_DeviceStatusConnected";
    case kStatusConnectError: return battery ? "loc_Dormancy" : "loc_DeviceStatusConnectError";
    default: return {};
  }
}

// The command code that GetParam, SetParam and GetParamEx take and that
// answers and set results carry back. Its namespace is the object's class:
// on a camera object it is a CameraCommandId (sdk/camera/camera_commands.h:
// 8192-8231 settings, 9984-10060 control, 20481-20484 file transfer and
// playback, 24836-24839 motion areas and card files); on a recorder object
// it is the WVR client's command code. One number means different commands
// in the two sets, so a screen picks the code by DeviceType.
using DeviceParamType = int32_t;

}  // namespace qvt
