// What the relay client needs of the device list: the listed devices (to
// register the battery ones, to find an alarm's device and to keep one
// awake) and a way to store a battery device's new LAN address. The device
// manager implements it.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

#include "device/device.h"

namespace qvt {

class QVTDBHelper;

class RelayDeviceList {
 public:
  virtual ~RelayDeviceList() = default;

  // The listed devices in list order (a copy; a device's position is its
  // index in the list). Called from the relay client's socket queues, the
  // main loop and SendSetting's caller; never from the registration and
  // wake-up operations, which the manager may call holding its own lock.
  virtual std::vector<std::shared_ptr<QVTDevice>> ListedDevices() = 0;

  // `device` (a listed battery device) was heard from at `ip`: store it as
  // the device's address, in its row (StoreRelayDeviceAddress, under the
  // store's lock) and on the object (setIP).
  virtual void UpdateDeviceAddress(const std::shared_ptr<QVTDevice>& device, std::string_view ip) = 0;

  // The process's list: the device manager installs itself once and lives to
  // the end of the process. Null until then; the relay client then finds no
  // devices.
  static RelayDeviceList* Shared() { return shared_.load(std::memory_order_acquire); }
  // Returns the previous list.
  static RelayDeviceList* SetShared(RelayDeviceList* list) {
    return shared_.exchange(list, std::memory_order_acq_rel);
  }

 private:
  static inline std::atomic<RelayDeviceList*> shared_{nullptr};
};

// Installs a list for its lifetime (tests), putting back the previous one.
class ScopedRelayDeviceList {
 public:
  explicit ScopedRelayDeviceList(RelayDeviceList& list) : previous_(RelayDeviceList::SetShared(&list)) {}
  ~ScopedRelayDeviceList() { RelayDeviceList::SetShared(previous_); }
  ScopedRelayDeviceList(const ScopedRelayDeviceList&) = delete;
  ScopedRelayDeviceList& operator=(const ScopedRelayDeviceList&) = delete;

 private:
  RelayDeviceList* previous_;
};

// Rewrites the device's row with `ip` as its address (parent id 0, link mode
// 1 as battery devices are reached by DID, the other fields from the object)
// and then sets the object's IP. False, and the object untouched, when the
// store refused the update.
bool StoreRelayDeviceAddress(QVTDBHelper& store, QVTDevice& device, std::string_view ip);

}  // namespace qvt
