#include "testing/peers/p2p_device/simulated_device.h"

#include <cstdio>

namespace peers {

SimulatedDevice::SimulatedDevice(DeviceConfig config) : config_(std::move(config)) {}

SimulatedDevice::~SimulatedDevice() { Stop(); }

bool SimulatedDevice::Start(std::string* error) {
  if (!AllLoopback({config_.address, config_.search_address, config_.answer_from}, "device", error)) return false;
  device_fd_ = loop_.Bind(
      config_.address, config_.port,
      [this](int, const uint8_t* data, size_t size, const sockaddr_in& from) { OnDatagram(data, size, from, false); },
      error);
  if (device_fd_ < 0) return false;
  if (!config_.search_address.empty()) {
    const int fd = loop_.Bind(
        config_.search_address, config_.port,
        [this](int, const uint8_t* data, size_t size, const sockaddr_in& from) { OnDatagram(data, size, from, true); },
        error, /*shared=*/true);
    if (fd < 0) return false;
  }
  if (!config_.answer_from.empty()) {
    stranger_fd_ = loop_.Bind(config_.answer_from, config_.port, nullptr, error);
    if (stranger_fd_ < 0) return false;
  }
  return loop_.Start();
}

void SimulatedDevice::Stop() { loop_.Stop(); }

std::vector<DeviceSearch> SimulatedDevice::Searches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return searches_;
}

bool SimulatedDevice::AwaitSearches(size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return searches_.size() >= n; });
}

void SimulatedDevice::OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from, bool broadcast) {
  PeerDatagram d;
  if (!ParsePeerDatagram(data, size, &d)) {
    fprintf(stderr, "device %s: malformed datagram from %s\n", config_.address.c_str(), EndpointText(from).c_str());
    return;
  }
  if (d.type != p2pmsg::kLanSearch) return;
  {
    // Recorded before the answer leaves, so whoever got the answer finds it recorded.
    std::lock_guard<std::mutex> lock(mutex_);
    searches_.push_back({from, broadcast});
    changed_.notify_all();
  }
  std::vector<uint8_t> body;
  AppendDeviceId(&body, config_.id);
  uint8_t type = p2pmsg::kPunch;
  switch (config_.answer) {
    case DeviceConfig::Answer::kDid:
      break;
    case DeviceConfig::Answer::kWrongType:
      type = p2pmsg::kPunchReady;
      break;
    case DeviceConfig::Answer::kMalformed:
      body.pop_back();
      break;
    case DeviceConfig::Answer::kSilent:
      body.clear();
      break;
  }
  if (!body.empty()) {
    DatagramLoop::SendTo(stranger_fd_ >= 0 ? stranger_fd_ : device_fd_, from, MakePeerDatagram(type, body));
  }
}

}  // namespace peers
