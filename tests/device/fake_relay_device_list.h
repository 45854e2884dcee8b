// The device list as the relay client sees it, standing in for the device
// manager: a fixed list of device objects, and a record of every address
// update (applied to the object as the manager would).
#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "device/relay_device_list.h"

namespace qvt_test {

// A device that records the records it is sent.
class RecordingDevice : public qvt::QVTDevice {
 public:
  struct Sent {
    qvt::DeviceParamType type;
    int32_t len;
    int32_t value;  // the first four bytes
  };

  RecordingDevice(int32_t id, std::string did, int32_t type, std::string ip = {}) : QVTDevice(id) {
    setDeviceID(did);
    setDeviceType(type);
    setIP(ip);
  }

  using QVTDevice::SetParam;
  bool SetParam(const void* record, qvt::DeviceParamType type, int32_t len) override {
    int32_t value = 0;
    if (record && len >= 4) std::memcpy(&value, record, sizeof value);
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back({type, len, value});
    return true;
  }
  std::vector<Sent> SentRecords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
};

class FakeRelayDeviceList : public qvt::RelayDeviceList {
 public:
  std::shared_ptr<RecordingDevice> Add(int32_t id, std::string did, int32_t type, std::string ip = {}) {
    auto device = std::make_shared<RecordingDevice>(id, std::move(did), type, std::move(ip));
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.push_back(device);
    return device;
  }

  // As the manager's removal: the devices after it move up the list.
  void Remove(int32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(devices_, [id](const auto& device) { return device->ID() == id; });
  }

  std::vector<std::shared_ptr<qvt::QVTDevice>> ListedDevices() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_;
  }

  void UpdateDeviceAddress(const std::shared_ptr<qvt::QVTDevice>& device, std::string_view ip) override {
    device->setIP(ip);
    std::lock_guard<std::mutex> lock(mutex_);
    updates_.emplace_back(device->DeviceID(), std::string(ip));
  }

  // (DID, address) per update, in order.
  std::vector<std::pair<std::string, std::string>> Updates() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return updates_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<qvt::QVTDevice>> devices_;
  std::vector<std::pair<std::string, std::string>> updates_;
};

}  // namespace qvt_test
