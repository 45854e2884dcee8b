// Deferred device deletion: the job of the 180-second timer, which loads
// the devices whose deletion waits for them and tells each, once online, to
// stop pushing to this phone.
#include <algorithm>
#include <cstring>

#include "app/shell/app_delegate.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/app_keys.h"
#include "device/params.h"
#include "platform/core/user_defaults.h"

namespace qvt {

namespace {

// The pending devices the camera client serves, and those of the WVR client.
constexpr bool IsPendingCamera(int32_t type) {
  return type == kDeviceCamera || type == kDeviceAlarmCamera || type == kDeviceWiredDoorbell ||
         type == kDeviceBulletCamera || type == 7 || type == kDeviceBatteryCamera;
}
constexpr bool IsPendingRecorder(int32_t type) { return type == kDeviceWVR || type == kDeviceSmartSwitch; }

}  // namespace

std::vector<uint8_t> QVTAppDelegate::PushStopRecord(std::string_view token_text) {
  std::vector<uint8_t> record(kPushTokenRecordSize, 0);
  const size_t n = std::min(token_text.size(), kPushTokenRecordText);
  std::memcpy(record.data(), token_text.data(), n);
  return record;
}

void QVTAppDelegate::CreateDelDevice() {
  // The objects of the last run go with this load; they tell no one.
  ReleasePendingDevices();
  QVTDeviceManager& manager = services_.DeviceManager();
  manager.GetAllDelDevice();
  std::vector<DevicePtr> loaded;
  const int32_t count = manager.GetDelDeviceCount();
  for (int32_t i = 0; i < count; ++i) {
    DevicePtr device = manager.DelDeviceAtIndex(i);
    if (!device) continue;
    auto lease = std::make_unique<DelegateLease>(device);
    lease->Add<QVTDeviceNotify>(this);
    const int32_t type = device->DeviceType();
    if (IsPendingCamera(type)) {
      lease->Add<QVTIpcParamDelegate>(this);
    } else if (IsPendingRecorder(type)) {
      lease->Add<QVTWVRParamDelegate>(this);
    }
    lease->Take();
    pending_leases_.push_back(std::move(lease));
    loaded.push_back(std::move(device));
  }
  // A device that came online before its delegate was set told no one.
  for (const DevicePtr& device : loaded) SendPushStop(*device);
}

void QVTAppDelegate::UpdateNotify(int32_t deviceId, bool isStatus) {
  if (!isStatus) return;
  DevicePtr device = services_.DeviceManager().DelDeviceByID(deviceId);
  if (device) SendPushStop(*device);
}

void QVTAppDelegate::SendPushStop(QVTDevice& device) {
  if (device.Status() != kStatusOnline) return;
  const std::optional<std::string> token = services_.Defaults().FindString(UserDefaultKey::kOldDeviceToken);
  if (!token) return;
  const std::vector<uint8_t> record = PushStopRecord(*token);
  const int32_t type = device.DeviceType();
  const int32_t size = static_cast<int32_t>(record.size());
  if (IsPendingCamera(type)) {
    device.SetParam(record.data(), CGI_SET_IOS_PUSHSTOP, size);
  } else if (IsPendingRecorder(type)) {
    device.SetParam(record.data(), kNasSetPushStop, size);
  }
}

void QVTAppDelegate::SetParamReturn(int32_t /*command*/, int32_t result, int32_t deviceId) {
  if (result != 1) return;
  services_.Loop().RunAsync([this, deviceId] { DelDevices(std::to_string(deviceId)); }, &timers_);
}

void QVTAppDelegate::SetParamResult(int32_t command, int32_t result, int32_t deviceId) {
  SetParamReturn(command, result, deviceId);
}

void QVTAppDelegate::DelDevices(const std::string& deviceId) {
  if (terminated_) return;
  char* end = nullptr;
  const long id = std::strtol(deviceId.c_str(), &end, 10);
  if (deviceId.empty() || *end != '\0') return;
  services_.DeviceManager().DeleteDelDeviceByID(static_cast<int32_t>(id));
}

void QVTAppDelegate::ReleasePendingDevices() {
  // Each lease gives back the slots it still holds.
  pending_leases_.clear();
}

}  // namespace qvt
