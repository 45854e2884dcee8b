// The device manager's adding, editing and removing of devices, and the
// pending deletions: devices removed while offline, which are connected now
// and then until they confirm that they forgot the phone.
#include <algorithm>
#include <utility>

#include "base/log.h"
#include "device/login_info.h"
#include "device/device_manager.h"
#include "device/device_text.h"

namespace qvt {

namespace {

// Pending deletions get objects for every type that receives pushes and
// takes the command that ends them: these camera types (0, 3, 4, 5, 7, 8)
// and the recorder types. The battery doorbell and the panorama camera
// get none.
constexpr uint32_t kPendingCameraTypeMask = (1u << kDeviceCamera) | (1u << kDeviceAlarmCamera) |
                                           (1u << kDeviceWiredDoorbell) |
                                           (1u << kDeviceBulletCamera) |
                                           (1u << kDeviceOtherCamera) |
                                           (1u << kDeviceBatteryCamera);
constexpr int32_t kPendingTypeLimit = 9;

}  // namespace

bool QVTDeviceManager::ListedHas(std::string_view deviceId, std::string_view ip,
                                 int32_t linkMode, int32_t exceptId) const {
  return std::any_of(devices_.begin(), devices_.end(), [&](const DevicePtr& device) {
    if (device->ID() == exceptId) return false;
    return linkMode == 1 ? EqualsIgnoringCase(device->DeviceID(), deviceId)
                         : EqualsIgnoringCase(device->IP(), ip);
  });
}

// ---------------------------------------------------------------- adding

int32_t QVTDeviceManager::AddDevice(std::string_view name, std::string_view deviceId,
                                    std::string_view ip, int32_t port, std::string_view user,
                                    std::string_view pwd, int32_t linkMode, int32_t deviceType) {
  std::string did(deviceId);
  if (!LoginFits(user, pwd)) {
    DebugPrint("device %s: user name or password longer than %zu bytes refused", did.c_str(), kLoginTextMax);
    return kLoginTooLong;
  }
  int32_t id;
  DevicePtr device;
  {
    std::lock_guard<std::mutex> lock(data_lock_);
    // Row ids start at 1, so 0 matches no listed device.
    if (ListedHas(did, ip, linkMode, /*exceptId=*/0)) {
      DebugPrint("device is exist %s", std::string(linkMode == 1 ? deviceId : ip).c_str());
      return -1;
    }
    if (IsBatteryDeviceType(deviceType)) {
      if (!IsWellFormedBatteryDID(did)) return -2;
      did = UpperText(did);
    }
    id = store_.InsertDevice(0, name, did, ip, port, user, pwd, linkMode, deviceType);
    if (id == -1) {
      DebugPrint("insert device failed.");
      return -1;
    }
    // Only these get an object now; a type 2 row gets its object at the
    // next load, other types never.
    DeviceClass kind;
    if (IsCameraDeviceType(deviceType)) {
      kind = DeviceClass::kCamera;
    } else if (deviceType == kDeviceWVR) {
      kind = DeviceClass::kRecorder;
    } else {
      return id;
    }
    device = MakeDevice(kind, id);
    if (!device) return id;
    StoredDevice{0, std::string(name), did, std::string(ip), std::string(user), std::string(pwd),
                 port, linkMode, deviceType}
        .ApplyTo(*device);
    if (IsBatteryDeviceType(deviceType)) device->setStatus(kStatusDisconnected);
    devices_.push_back(device);
    Publish();
  }
  Connect(*device);
  return id;
}

// ---------------------------------------------------------------- editing

bool QVTDeviceManager::ModifyDevice(std::string_view name, std::string_view deviceId,
                                    std::string_view ip, int32_t port, std::string_view user,
                                    std::string_view pwd, int32_t linkMode, int32_t deviceType,
                                    int32_t id) {
  return ModifyStored(name, deviceId, ip, port, user, pwd, linkMode, deviceType, id, /*restarts=*/false);
}

bool QVTDeviceManager::ModifyStored(std::string_view name, std::string_view deviceId,
                                    std::string_view ip, int32_t port, std::string_view user,
                                    std::string_view pwd, int32_t linkMode, int32_t deviceType,
                                    int32_t id, bool restarts) {
  StoredDevice values{0, std::string(name), std::string(deviceId), std::string(ip),
                      std::string(user), std::string(pwd), port, linkMode, deviceType};
  std::string& did = values.did;
  if (!LoginFits(user, pwd)) {
    DebugPrint("device %d: user name or password longer than %zu bytes refused", id, kLoginTextMax);
    return false;
  }
  DevicePtr device;
  bool delayed_start = false;
  {
    std::lock_guard<std::mutex> lock(data_lock_);
    device = FindListed(id);
    if (!device) {
      DebugPrint("device not exist DeviceID:%s IP:%s", did.c_str(), std::string(ip).c_str());
      return false;
    }
    if (ListedHas(did, ip, linkMode, id)) {
      if (linkMode == 1) {
        DebugPrint("find the same DeviceID:%s", did.c_str());
      } else {
        DebugPrint("find the same IP:%s", std::string(ip).c_str());
      }
      return false;
    }
    if (IsBatteryDeviceType(deviceType)) {
      if (!IsWellFormedBatteryDID(did)) {
        DebugPrint("battery device ID malformed: %s", did.c_str());
        return false;
      }
      did = UpperText(did);
    }
    if (!store_.ModifyDeviceByID(0, name, did, ip, port, user, pwd, linkMode, deviceType, id)) {
      DebugPrint("update device failed.");
      return false;
    }
    // The object keeps its class until the next load; other types leave
    // it untouched.
    if (!IsCameraDeviceType(deviceType) && !IsRecorderDeviceType(deviceType)) return true;
    values.ApplyTo(*device);
    delayed_start = ((IsCameraDeviceType(deviceType) && !IsBatteryDeviceType(deviceType)) ||
                     IsRecorderDeviceType(deviceType)) &&
                    device->isModify();
  }
  // The edit may come from a handler on this device's own connection
  // thread, which the stop joins: the reconnection runs on the control
  // queue, after the handler has returned.
  if (restarts) {
    control_->Async([this, device, values = std::move(values)] {
      if (StillListed(device)) ReconnectAfterRestart(device, values);
    });
    return true;
  }
  control_->Async([this, device, values = std::move(values), delayed_start] {
    Reconnect(device, values, delayed_start);
  });
  return true;
}

bool QVTDeviceManager::StoreAcceptedLogin(QVTDevice& device, std::string_view user, std::string_view password,
                                          int32_t port) {
  if (device.Removed()) return false;
  device.setIsModify(true);
  if (ModifyStored(device.DeviceName(), device.DeviceID(), device.IP(), port, user, password,
                   device.LinkMode(), device.DeviceType(), device.ID(), /*restarts=*/true)) {
    return true;
  }
  device.setIsModify(false);
  return false;
}

void QVTDeviceManager::Reconnect(const DevicePtr& device, const StoredDevice& values,
                                 bool delayedStart) {
  // Removed (or replaced by a load) after the edit: its connection is not
  // to be started again, nor a battery device registered again.
  if (!StillListed(device)) return;
  if (delayedStart && IsRecorderDeviceType(values.type)) {
    ReconnectAfterRestart(device, values);
    return;
  }
  device->Stop();
  device->Create(values.did, values.ip, values.port, values.user, values.pwd, values.link_mode);
  if (IsBatteryDeviceType(values.type)) {
    device->setStatus(kStatusDisconnected);
    device->updateListStatus(kStatusOffline);
    relay().AddDeviceIDtoServer(values.did);
    return;
  }
  if (delayedStart) {
    // The device restarts with its new login; connecting at once would
    // only meet the old one.
    RunInBackground([this, device] {
      DebugPrint("修改用户名，密码延时30秒");
      device->setStatus(kStatusConnecting);
      if (!sleeper_.SleepFor(kCredentialChangeDelay)) return;
      device->setIsModify(false);
      control_->Async([this, device] {
        if (StillListed(device)) device->Start();
      });
    });
    return;
  }
  device->Start();
}

void QVTDeviceManager::ReconnectAfterRestart(const DevicePtr& device, const StoredDevice& values) {
  // The device was asked to restart on its connection, with the login that
  // connection logged in with: the connection stays until the restart
  // request has surely gone out (a stop would drop what it has not sent),
  // its statuses unheard while the login changes (isModify). New
  // connections with the new login are made once the device is back; a
  // battery device then rests as after an edit.
  const bool battery = IsBatteryDeviceType(values.type);
  if (!battery) device->setStatus(kStatusConnecting);
  RunInBackground([this, device, values, battery] {
    if (!sleeper_.SleepFor(kCredentialChangeDelay)) return;
    control_->Async([this, device, values, battery] {
      if (!StillListed(device)) return;
      device->Stop();
      device->Create(values.did, values.ip, values.port, values.user, values.pwd, values.link_mode);
      device->setIsModify(false);
      if (!battery) {
        device->Start();
        return;
      }
      device->setStatus(kStatusDisconnected);
      device->updateListStatus(kStatusOffline);
      relay().AddDeviceIDtoServer(values.did);
    });
  });
}

// ---------------------------------------------------------------- removing

bool QVTDeviceManager::RemoveDeviceByID(int32_t id) {
  DevicePtr device;
  {
    std::lock_guard<std::mutex> lock(data_lock_);
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [id](const DevicePtr& d) { return d->ID() == id; });
    if (it == devices_.end()) return false;
    device = *it;
    // First, so no alarm of its connection stores a row or a file after
    // these are removed.
    device->MarkRemoved();
    device->CleanupFiles();
    store_.RemoveDeviceMessage(id);
    store_.RemoveDeviceByID(id);
    devices_.erase(it);
    Publish();
  }
  Release({std::move(device)}, /*wait=*/false);
  return true;
}

// ---------------------------------------------------------------- pending deletions

bool QVTDeviceManager::AddDelDevice(std::string_view name, std::string_view deviceId,
                                    std::string_view ip, int32_t port, std::string_view user,
                                    std::string_view pwd, int32_t linkMode, int32_t deviceType) {
  std::lock_guard<std::mutex> lock(data_lock_);
  StoreRows rows;
  store_.GetAllDelDevice(rows);
  for (const StoreRow& row : rows) {
    const bool same = linkMode == 1 ? EqualsIgnoringCase(row.Text(StoreKey::kDid), deviceId)
                                    : EqualsIgnoringCase(row.Text(StoreKey::kIp), ip);
    if (same) {
      store_.ModifyDelDevice(name, deviceId, ip, port, user, pwd, linkMode, deviceType,
                             row.Int(StoreKey::kID));
      return false;
    }
  }
  if (!store_.AddDelDevice(name, deviceId, ip, port, user, pwd, linkMode, deviceType)) {
    DebugPrint("insert device failed");
    return false;
  }
  return true;
}

void QVTDeviceManager::GetAllDelDevice() {
  // The previous objects' connections end before new ones to the same
  // devices are made.
  DeviceList old;
  {
    std::lock_guard<std::mutex> lock(data_lock_);
    old.swap(pending_);
    pending_count_ = 0;
  }
  Release(std::move(old), /*wait=*/true);

  DeviceList made;
  {
    std::lock_guard<std::mutex> lock(data_lock_);
    StoreRows rows;
    store_.GetAllDelDevice(rows);
    // An entry at the limit is dropped from the store, but still tried in
    // this load.
    for (const StoreRow& row : rows) {
      if (row.Int(StoreKey::kCount) >= kPendingLoadLimit) {
        store_.RemoveDelDevice(row.Int(StoreKey::kID));
      }
    }
    for (const StoreRow& row : rows) {
      store_.ModifyCount(row.Int(StoreKey::kCount) + 1, row.Int(StoreKey::kID));
    }
    for (const StoreRow& row : rows) {
      const int32_t type = row.Int(StoreKey::kDeviceType);
      if (type < 0 || type >= kPendingTypeLimit) continue;
      DeviceClass kind;
      if ((kPendingCameraTypeMask >> type) & 1u) {
        kind = DeviceClass::kCamera;
      } else if (IsRecorderDeviceType(type)) {
        kind = DeviceClass::kRecorder;
      } else {
        continue;
      }
      DevicePtr device = MakeDevice(kind, row.Int(StoreKey::kID));
      if (!device) continue;
      StoredDevice::FromRow(row).ApplyTo(*device);  // pending rows have no parent id: 0
      pending_.push_back(device);
    }
    pending_count_ = static_cast<int32_t>(pending_.size());
    made = pending_;
  }
  // Started, battery cameras too: a deleted device is not registered with
  // the relay again.
  for (const DevicePtr& device : made) {
    device->Create(device->DeviceID(), device->IP(), device->port(), device->Username(),
                   device->Password(), device->LinkMode());
    device->Start();
  }
}

DevicePtr QVTDeviceManager::DelDeviceAtIndex(int32_t index) {
  std::lock_guard<std::mutex> lock(data_lock_);
  if (index < 0 || static_cast<size_t>(index) >= pending_.size()) return nullptr;
  return pending_[static_cast<size_t>(index)];
}

int32_t QVTDeviceManager::GetDelDeviceCount() { return pending_count_; }

DevicePtr QVTDeviceManager::DelDeviceByID(int32_t id) {
  std::lock_guard<std::mutex> lock(data_lock_);
  for (const DevicePtr& device : pending_) {
    if (device->ID() == id) return device;
  }
  return nullptr;
}

bool QVTDeviceManager::DeleteDelDeviceByID(int32_t id) {
  DevicePtr device;
  {
    std::lock_guard<std::mutex> lock(data_lock_);
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [id](const DevicePtr& d) { return d->ID() == id; });
    if (it == pending_.end()) return false;
    device = *it;
    store_.RemoveDelDevice(id);
    pending_.erase(it);
    pending_count_ = static_cast<int32_t>(pending_.size());
  }
  Release({std::move(device)}, /*wait=*/false);
  return true;
}

void QVTDeviceManager::StopAllDelDevice() {
  for (const DevicePtr& device : StopList(&QVTDeviceManager::pending_)) {
    if (device->DeviceType() == kDeviceBatteryDoorbell) device->setStatus(kStatusDisconnected);
  }
}

// ---------------------------------------------------------------- CheckID

std::optional<std::string> QVTDeviceManager::CheckID(std::string_view id) {
  constexpr size_t kLength = 18;
  constexpr size_t kLetters = 5;
  if (id.size() != kLength) return std::nullopt;
  const std::string_view tail = id.substr(kLength - 2 * kLetters);
  if (!std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    DebugPrint("不是纯数字");
    return std::nullopt;
  }
  std::string out = "CS";
  out += id.substr(2, 6);
  for (size_t i = 0; i < kLetters; ++i) {
    const int code = (tail[2 * i] - '0') * 10 + (tail[2 * i + 1] - '0');
    if (code < 'A' || code > 'Z') return std::nullopt;
    out += static_cast<char>(code);
  }
  return out;
}

}  // namespace qvt
