#include "testing/peers/p2p_device/simulated_device.h"

#include <algorithm>
#include <cstdio>

namespace peers {

SimulatedDevice::SimulatedDevice(DeviceConfig config) : config_(std::move(config)), holding_(config_.hold_searches) {}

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
  if (!loop_.Start()) return false;
  sockaddr_in own{};
  MakeEndpoint(config_.address, config_.port, &own);
  std::vector<uint8_t> login;
  AppendDeviceId(&login, config_.id);
  AppendEndpoint(&login, own);
  for (const sockaddr_in& server : config_.servers) Send(server, p2pmsg::kDeviceLogin, login);
  return true;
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

bool SimulatedDevice::AwaitLogins(int n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return logins_ >= n; });
}

std::vector<sockaddr_in> SimulatedDevice::DirectPeers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return direct_peers_;
}

bool SimulatedDevice::RelayPeer(sockaddr_in* relay) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (relayed_) *relay = relay_peer_;
  return relayed_;
}

bool SimulatedDevice::AwaitFromPeer(uint8_t type, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit,
                           [&] { return std::find(from_peers_.begin(), from_peers_.end(), type) != from_peers_.end(); });
}

int SimulatedDevice::Filtered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return filtered_;
}

std::vector<ReceivedMessage> SimulatedDevice::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool SimulatedDevice::SendTo(const sockaddr_in& to, uint8_t type, const std::vector<uint8_t>& body) {
  return DatagramLoop::SendTo(device_fd_, to, MakePeerDatagram(type, body));
}

void SimulatedDevice::Send(const sockaddr_in& to, uint8_t type, const std::vector<uint8_t>& body) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool known = std::any_of(sent_to_.begin(), sent_to_.end(), [&](const sockaddr_in& a) { return SameEndpoint(a, to); });
    if (!known) sent_to_.push_back(to);
  }
  DatagramLoop::SendTo(device_fd_, to, MakePeerDatagram(type, body));
}

bool SimulatedDevice::IsServer(const sockaddr_in& from) const {
  // By port too: on loopback a client may share its address with a server.
  return std::any_of(config_.servers.begin(), config_.servers.end(),
                     [&](const sockaddr_in& s) { return SameEndpoint(s, from); });
}

bool SimulatedDevice::IsPeer(const sockaddr_in& from) const {
  if (relayed_ && SameEndpoint(relay_peer_, from)) return true;
  return std::any_of(direct_peers_.begin(), direct_peers_.end(), [&](const sockaddr_in& a) { return SameEndpoint(a, from); });
}

void SimulatedDevice::OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from, bool broadcast) {
  PeerDatagram d;
  if (!ParsePeerDatagram(data, size, &d)) {
    fprintf(stderr, "device %s: malformed datagram from %s\n", config_.address.c_str(), EndpointText(from).c_str());
    return;
  }
  const bool server = IsServer(from);
  const bool filtering =
      config_.punch == DeviceConfig::Punch::kFiltering || config_.punch == DeviceConfig::Punch::kFilteringLate;
  std::vector<uint8_t> own_id;
  AppendDeviceId(&own_id, config_.id);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (filtering && !server && !broadcast &&
        !std::any_of(sent_to_.begin(), sent_to_.end(), [&](const sockaddr_in& a) { return SameEndpoint(a, from); })) {
      ++filtered_;
      const auto later = std::find_if(punch_later_.begin(), punch_later_.end(),
                                      [&](const sockaddr_in& a) { return SameEndpoint(a, from); });
      if (later == punch_later_.end()) return;
      punch_later_.erase(later);
      lock.unlock();
      Send(from, p2pmsg::kPunch, own_id);
      return;
    }
    received_.push_back({d.type, from, d.body});
    if (IsPeer(from)) {
      from_peers_.push_back(d.type);
      changed_.notify_all();
    }
  }
  DeviceId id;
  sockaddr_in address{};
  const bool punches = config_.punch != DeviceConfig::Punch::kIgnore;
  switch (d.type) {
    case p2pmsg::kLanSearch:
      OnSearch(from, broadcast);
      break;
    case p2pmsg::kLoginAnswer:
      if (server) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++logins_;
        changed_.notify_all();
      }
      break;
    case p2pmsg::kPunchInstruction:
      if (!server || !punches || !ReadEndpoint(d.body.data(), d.body.size(), &address)) break;
      if (config_.punch == DeviceConfig::Punch::kFilteringLate) {
        std::lock_guard<std::mutex> lock(mutex_);
        punch_later_.push_back(address);
        break;
      }
      Send(address, p2pmsg::kPunch, own_id);
      break;
    case p2pmsg::kPunch:
      if (!punches || d.body.size() != 20 || !ReadDeviceId(d.body.data(), d.body.size(), &id) ||
          id.Text() != config_.id.Text()) {
        break;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!IsPeer(from)) direct_peers_.push_back(from);
        changed_.notify_all();
      }
      Send(from, p2pmsg::kPunchReady, own_id);
      break;
    case p2pmsg::kRelayAnnounceRequest:
      if (server && d.body.size() >= 20 && ReadEndpoint(d.body.data(), 16, &address)) {
        std::vector<uint8_t> announce;
        AppendU32(&announce, ReadU32(d.body.data() + 16));
        AppendDeviceId(&announce, config_.id);
        announce.insert(announce.end(), {kRoleDevice, 0, 0, 0});
        Send(address, p2pmsg::kRelayAnnounce, announce);
      }
      break;
    case p2pmsg::kRelayReady:
      if (d.body.size() == 20 && ReadDeviceId(d.body.data(), d.body.size(), &id) && id.Text() == config_.id.Text()) {
        std::lock_guard<std::mutex> lock(mutex_);
        relay_peer_ = from;
        relayed_ = true;
        changed_.notify_all();
      }
      break;
    case p2pmsg::kKeepAlive: {
      bool peer;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        peer = IsPeer(from);
      }
      if (peer) Send(from, p2pmsg::kKeepAliveAnswer, {});
      break;
    }
    default:
      break;
  }
}

void SimulatedDevice::ReleaseSearches() {
  std::vector<sockaddr_in> held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    held.swap(held_);
  }
  for (const sockaddr_in& from : held) AnswerSearch(from);
}

void SimulatedDevice::OnSearch(const sockaddr_in& from, bool broadcast) {
  {
    // Recorded before the answer leaves, so whoever got the answer finds it recorded.
    std::lock_guard<std::mutex> lock(mutex_);
    searches_.push_back({from, broadcast});
    changed_.notify_all();
    if (holding_) {
      if (std::none_of(held_.begin(), held_.end(), [&](const sockaddr_in& a) { return SameEndpoint(a, from); })) {
        held_.push_back(from);
      }
      return;
    }
  }
  AnswerSearch(from);
}

void SimulatedDevice::AnswerSearch(const sockaddr_in& from) {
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
      return;
  }
  if (stranger_fd_ >= 0) {
    DatagramLoop::SendTo(stranger_fd_, from, MakePeerDatagram(type, body));
  } else {
    Send(from, type, body);
  }
}

}  // namespace peers
