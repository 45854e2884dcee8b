/*
 * Plays a UDP relay on loopback. Start binds a hello socket and a data socket on one address,
 * plus, when answer_from is set, a socket on another address used only to send hello answers.
 * OnHello records each datagram, answers hello and port requests, and gives each requesting
 * endpoint a stable relay id. OnData takes announces that pair two ends under an id, and forwards
 * any other datagram from a paired end to the other end unchanged. Records, counts, ids, pairs and
 * the forward count share mutex_, and changed_ wakes AwaitForwarded.
 */
#include "testing/peers/relay/relay_server.h"

#include <cstdio>

namespace peers {

namespace {
constexpr uint32_t kFirstRelayId = 0x00C0FFEE;
}  // namespace

RelayServer::RelayServer(RelayConfig config) : config_(std::move(config)) {}

RelayServer::~RelayServer() { Stop(); }

bool RelayServer::Start(std::string* error) {
  if (!AllLoopback({config_.address, config_.answer_from}, "relay server", error)) return false;
  hello_fd_ = loop_.Bind(
      config_.address, config_.hello_port,
      [this](int, const uint8_t* data, size_t size, const sockaddr_in& from) { OnHello(data, size, from); }, error);
  if (hello_fd_ < 0) return false;
  data_fd_ = loop_.Bind(
      config_.address, config_.data_port,
      [this](int, const uint8_t* data, size_t size, const sockaddr_in& from) { OnData(data, size, from); }, error);
  if (data_fd_ < 0) return false;
  if (!config_.answer_from.empty()) {
    // This socket has no handler: answers sent from it come from a different address than the one
    // the client addressed.
    stranger_fd_ = loop_.Bind(config_.answer_from, config_.hello_port, nullptr, error);
    if (stranger_fd_ < 0) return false;
  }
  return loop_.Start();
}

void RelayServer::Stop() { loop_.Stop(); }

sockaddr_in RelayServer::HelloEndpoint() const {
  sockaddr_in a{};
  MakeEndpoint(config_.address, config_.hello_port, &a);
  return a;
}

sockaddr_in RelayServer::DataEndpoint() const {
  sockaddr_in a{};
  MakeEndpoint(config_.address, config_.data_port, &a);
  return a;
}

int RelayServer::Count(uint8_t type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = counts_.find(type);
  return it == counts_.end() ? 0 : it->second;
}

int RelayServer::Forwarded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return forwarded_;
}

bool RelayServer::AwaitForwarded(int n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return forwarded_ >= n; });
}

std::vector<ReceivedMessage> RelayServer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void RelayServer::Record(uint8_t type, const sockaddr_in& from, const std::vector<uint8_t>& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.push_back({type, from, body});
  ++counts_[type];
  changed_.notify_all();
}

void RelayServer::OnHello(const uint8_t* data, size_t size, const sockaddr_in& from) {
  PeerDatagram d;
  if (!ParsePeerDatagram(data, size, &d)) {
    fprintf(stderr, "relay %s: malformed datagram from %s\n", config_.address.c_str(), EndpointText(from).c_str());
    return;
  }
  Record(d.type, from, d.body);
  if (!config_.answer_hello) return;
  // Hello answers leave through the stranger socket when it exists, otherwise through the hello
  // socket.
  const int answer_fd = stranger_fd_ >= 0 ? stranger_fd_ : hello_fd_;
  if (d.type == p2pmsg::kRelayHello) {
    DatagramLoop::SendTo(answer_fd, from, MakePeerDatagram(p2pmsg::kRelayHelloAnswer));
  } else if (d.type == p2pmsg::kRelayPortRequest) {
    uint32_t id = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // An endpoint that asked before gets its earlier id back. A new one gets kFirstRelayId plus
      // the number of ids already handed out.
      for (const auto& [requester, known] : ids_) {
        if (SameEndpoint(requester, from)) id = known;
      }
      if (id == 0) {
        id = kFirstRelayId + static_cast<uint32_t>(ids_.size());
        ids_.push_back({from, id});
      }
    }
    // Port answer body: the id, the data port and a zero 16-bit field.
    std::vector<uint8_t> body;
    AppendU32(&body, id);
    AppendU16(&body, config_.data_port);
    AppendU16(&body, 0);
    DatagramLoop::SendTo(answer_fd, from, MakePeerDatagram(p2pmsg::kRelayPort, body));
    if (config_.hand_off_itself) {
      // When configured, also asks the requester to announce to this relay's own data endpoint
      // under the same id.
      std::vector<uint8_t> hand_off;
      AppendEndpoint(&hand_off, DataEndpoint());
      AppendU32(&hand_off, id);
      DatagramLoop::SendTo(answer_fd, from, MakePeerDatagram(p2pmsg::kRelayAnnounceRequest, hand_off));
    }
  }
}

void RelayServer::OnData(const uint8_t* data, size_t size, const sockaddr_in& from) {
  PeerDatagram d;
  // Announces are recorded and used for pairing. Other datagrams, including ones that fail to
  // parse, are not recorded and are only forwarded.
  if (ParsePeerDatagram(data, size, &d) && d.type == p2pmsg::kRelayAnnounce) {
    Record(d.type, from, d.body);
    OnAnnounce(d, from);
    return;
  }
  // Anything else from a paired end goes to the other end, as it came.
  sockaddr_in to{};
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, pair] : pairs_) {
      // Only complete pairs forward; while just one end has announced, its datagrams are dropped.
      if (!pair.present[0] || !pair.present[1]) continue;
      for (int side = 0; side < 2 && !found; ++side) {
        if (SameEndpoint(pair.end[side], from)) {
          to = pair.end[1 - side];
          found = true;
        }
      }
    }
    if (found) {
      ++forwarded_;
      changed_.notify_all();
    }
  }
  if (found) {
    DatagramLoop::SendTo(data_fd_, to, std::vector<uint8_t>(data, data + size));
  } else {
    fprintf(stderr, "relay %s: dropped a datagram from %s, no paired end\n", config_.address.c_str(),
            EndpointText(from).c_str());
  }
}

void RelayServer::OnAnnounce(const PeerDatagram& d, const sockaddr_in& from) {
  // Announce body: a 4-byte id, a 20-byte device id, then a role byte. The client role takes side
  // 0 and any other role takes side 1. Shorter bodies are ignored.
  if (d.body.size() < 25) return;
  const uint32_t id = ReadU32(d.body.data());
  const int side = d.body[24] == kRoleClient ? 0 : 1;
  std::vector<sockaddr_in> ready_to;
  std::vector<uint8_t> device_id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Pair& pair = pairs_[id];
    const bool was_complete = pair.present[0] && pair.present[1];
    pair.end[side] = from;
    pair.present[side] = true;
    // The device id from side 1 wins; the client's is kept only until side 1 announces.
    if (side == 1 || pair.device_id.empty()) pair.device_id.assign(d.body.begin() + 4, d.body.begin() + 24);
    if (!pair.present[0] || !pair.present[1]) return;
    ready_to.push_back(from);
    // Once the pair is complete, the announcer always gets a ready message. The other end gets one
    // only when this announce completed the pair, so a repeated announce does not notify it again.
    if (!was_complete) ready_to.push_back(pair.end[1 - side]);
    device_id = pair.device_id;
  }
  for (const sockaddr_in& to : ready_to) {
    DatagramLoop::SendTo(data_fd_, to, MakePeerDatagram(p2pmsg::kRelayReady, device_id));
  }
}

}  // namespace peers
