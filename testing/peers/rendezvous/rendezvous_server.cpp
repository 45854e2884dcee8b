/*
 * Provides a scripted UDP rendezvous server for tests. The DatagramLoop delivers every datagram on
 * the main socket to OnDatagram. OnDatagram parses and records the message, dispatches it by type
 * to a handler, and only then counts it in handled_ and wakes waiters on changed_. Replies go out
 * through Answer, which sends from the stranger socket when one is configured. Logins fill
 * devices_, which later connect and relay requests read to find the device. Start must succeed
 * before anything is served.
 */
#include "testing/peers/rendezvous/rendezvous_server.h"

#include <arpa/inet.h>

#include <cstdio>

namespace peers {

RendezvousServer::RendezvousServer(RendezvousConfig config) : config_(std::move(config)) {}

RendezvousServer::~RendezvousServer() { Stop(); }

bool RendezvousServer::Start(std::string* error) {
  // Refuses to start unless AllLoopback accepts every configured address.
  if (!AllLoopback({config_.address, config_.answer_from, config_.report_address}, "rendezvous server", error)) {
    return false;
  }
  server_fd_ = loop_.Bind(
      config_.address, config_.port,
      [this](int, const uint8_t* data, size_t size, const sockaddr_in& from) { OnDatagram(data, size, from); },
      error);
  if (server_fd_ < 0) return false;
  if (config_.extra_answer_port != 0) {
    // The extra and stranger sockets get no handler; they exist only to send from.
    extra_fd_ = loop_.Bind(config_.address, config_.extra_answer_port, nullptr, error);
    if (extra_fd_ < 0) return false;
  }
  if (!config_.answer_from.empty()) {
    // The stranger shares the server's port but sits on another address, so replies appear to come
    // from elsewhere.
    stranger_fd_ = loop_.Bind(config_.answer_from, config_.port, nullptr, error);
    if (stranger_fd_ < 0) return false;
  }
  return loop_.Start();
}

void RendezvousServer::Stop() { loop_.Stop(); }

int RendezvousServer::HellosHandled() const { return Count(p2pmsg::kHello); }

bool RendezvousServer::AwaitHellos(int n, std::chrono::milliseconds limit) const {
  return AwaitCount(p2pmsg::kHello, n, limit);
}

bool RendezvousServer::AwaitCount(uint8_t type, int n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    const auto it = handled_.find(type);
    return it != handled_.end() && it->second >= n;
  });
}

int RendezvousServer::Count(uint8_t type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = handled_.find(type);
  return it == handled_.end() ? 0 : it->second;
}

std::vector<ReceivedMessage> RendezvousServer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void RendezvousServer::Answer(const sockaddr_in& to, uint8_t type, const std::vector<uint8_t>& body) {
  DatagramLoop::SendTo(stranger_fd_ >= 0 ? stranger_fd_ : server_fd_, to, MakePeerDatagram(type, body));
}

bool RendezvousServer::DeviceAddress(const DeviceId& id, sockaddr_in* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = devices_.find(id.Text());
  if (it == devices_.end()) return false;
  *out = it->second;
  return true;
}

void RendezvousServer::OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from) {
  PeerDatagram d;
  // Malformed datagrams are logged and neither recorded nor counted.
  if (!ParsePeerDatagram(data, size, &d)) {
    fprintf(stderr, "rendezvous %s: malformed datagram from %s\n", config_.address.c_str(),
            EndpointText(from).c_str());
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back({d.type, from, d.body});
  }
  switch (d.type) {
    case p2pmsg::kHello:
      if (config_.answer_hello) AnswerHello(from);
      break;
    case p2pmsg::kDeviceLogin:
      OnLogin(d, from);
      break;
    case p2pmsg::kConnectRequest:
      OnConnectRequest(d, from);
      break;
    case p2pmsg::kRelayListRequest:
      OnRelayListRequest(from);
      break;
    case p2pmsg::kRelayRequest:
      OnRelayRequest(d, from);
      break;
    default:
      break;
  }
  // Counted once handled, so a test that sees the count sees the answers sent.
  std::lock_guard<std::mutex> lock(mutex_);
  ++handled_[d.type];
  changed_.notify_all();
}

void RendezvousServer::AnswerHello(const sockaddr_in& from) {
  sockaddr_in seen = from;
  // With offset 2, a hello from port 40000 is reported as coming from port 40002.
  seen.sin_port = htons(static_cast<uint16_t>(ntohs(from.sin_port) + config_.mapped_port_offset));
  if (!config_.report_address.empty()) inet_pton(AF_INET, config_.report_address.c_str(), &seen.sin_addr);
  std::vector<uint8_t> body;
  AppendEndpoint(&body, seen);
  const std::vector<uint8_t> answer = MakePeerDatagram(p2pmsg::kHelloAnswer, body);
  // The extra-port answer is sent before the main one, so the client sees the unexpected port
  // first.
  if (extra_fd_ >= 0) DatagramLoop::SendTo(extra_fd_, from, answer);
  DatagramLoop::SendTo(stranger_fd_ >= 0 ? stranger_fd_ : server_fd_, from, answer);
}

void RendezvousServer::OnLogin(const PeerDatagram& d, const sockaddr_in& from) {
  DeviceId id;
  // The body must be exactly 36 bytes holding a readable device id. Anything else is ignored, with
  // no answer and no stored address.
  if (d.body.size() != 36 || !ReadDeviceId(d.body.data(), d.body.size(), &id)) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A repeated login from a new address replaces the stored one.
    devices_[id.Text()] = from;
  }
  Answer(from, p2pmsg::kLoginAnswer, {kStatusOnline});
}

void RendezvousServer::OnConnectRequest(const PeerDatagram& d, const sockaddr_in& from) {
  DeviceId id;
  if (d.body.size() != 36 || !ReadDeviceId(d.body.data(), d.body.size(), &id)) return;
  sockaddr_in device{};
  const bool known = DeviceAddress(id, &device);
  int status = config_.connect_status;
  // Silent mode drops the request before any answer.
  if (status == kStatusSilent) return;
  // Resolves to online only if the device has logged in.
  if (status == kStatusByLogin) status = known ? kStatusOnline : kStatusOffline;
  Answer(from, p2pmsg::kConnectStatus, {static_cast<uint8_t>(status)});
  // Punch instructions go out only when the device is online, punching is enabled, and the
  // device's address is known. A fixed online status for an unknown device therefore gets only the
  // status byte.
  if (status != kStatusOnline || !config_.instruct_punch || !known) return;
  std::vector<uint8_t> to_client;
  AppendEndpoint(&to_client, device);
  // Each end receives the other's address: the client gets the device's login address, and the
  // device gets the requester's address.
  Answer(from, p2pmsg::kPunchInstruction, to_client);
  std::vector<uint8_t> to_device;
  AppendEndpoint(&to_device, from);
  Answer(device, p2pmsg::kPunchInstruction, to_device);
}

void RendezvousServer::OnRelayListRequest(const sockaddr_in& from) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The counter grows on every request. With relay_list_from 3, the first two requests are
    // ignored and the third gets the list.
    if (++relay_lists_asked_ < config_.relay_list_from) return;
  }
  if (config_.relays.empty()) return;
  // The body is a count byte and three zero bytes, followed by one endpoint per relay.
  std::vector<uint8_t> body = {static_cast<uint8_t>(config_.relays.size()), 0, 0, 0};
  for (const sockaddr_in& relay : config_.relays) AppendEndpoint(&body, relay);
  Answer(from, p2pmsg::kRelayList, body);
}

void RendezvousServer::OnRelayRequest(const PeerDatagram& d, const sockaddr_in& from) {
  DeviceId id;
  sockaddr_in relay{};
  // The body is 40 bytes: a 20-byte device id, a 16-byte relay endpoint, and a 4-byte relay id.
  if (d.body.size() != 40 || !ReadDeviceId(d.body.data(), 20, &id) || !ReadEndpoint(d.body.data() + 20, 16, &relay)) {
    return;
  }
  const uint32_t relay_id = ReadU32(d.body.data() + 36);
  if (!config_.accept_relay) return;
  // Acceptance is sent before the drop check, so a dropped hand-off still looks accepted to the
  // client.
  Answer(from, p2pmsg::kRelayAccepted);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handoffs_dropped_ < config_.handoffs_to_drop) {
      ++handoffs_dropped_;
      return;
    }
  }
  sockaddr_in device{};
  // Without a login from the device there is no one to hand off to.
  if (!DeviceAddress(id, &device)) return;
  std::vector<uint8_t> body;
  AppendEndpoint(&body, relay);
  AppendU32(&body, relay_id);
  Answer(device, p2pmsg::kRelayAnnounceRequest, body);
  if (config_.hand_off_to_client) Answer(from, p2pmsg::kRelayAnnounceRequest, body);
}

std::vector<RendezvousConfig> NatTypeScenario(int nat_type) {
  std::vector<RendezvousConfig> servers(3);
  // Server k sits on 127.0.0.(k+1). Case 2, like any other value not matched below, leaves all
  // three answering alike.
  for (int k = 0; k < 3; ++k) servers[k].address = "127.0.0." + std::to_string(k + 1);
  switch (nat_type) {
    case 0:
      servers[1].answer_hello = false;
      servers[2].answer_hello = false;
      break;
    case 1:
      servers[0].extra_answer_port = static_cast<uint16_t>(kRendezvousPort + 1);
      break;
    case 3:
      servers[1].mapped_port_offset = 1;
      servers[2].mapped_port_offset = 2;
      break;
    default:
      break;
  }
  return servers;
}

}  // namespace peers
