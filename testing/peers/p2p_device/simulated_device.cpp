/*
 * Plays a scripted P2P device over UDP for tests. Start binds the device socket, an optional
 * shared search socket and an optional socket that answers from another address, then logs in with
 * each configured server. Every datagram the loop hears goes through OnDatagram, which applies the
 * NAT-like filter, records the datagram and dispatches by type to search answering, punching,
 * relay set-up, keep-alives or channel reassembly. All recorded state sits under mutex_, and each
 * change a test may wait for signals changed_ so the Await methods wake. Send takes mutex_ itself,
 * so handlers release the lock before they reply.
 */
#include "testing/peers/p2p_device/simulated_device.h"

#include <algorithm>
#include <cstdio>

namespace peers {

// holding_ reads config_, not the moved-from parameter; this works because config_ is declared
// before holding_.
SimulatedDevice::SimulatedDevice(DeviceConfig config) : config_(std::move(config)), holding_(config_.hold_searches) {}

// Stops the loop first, because its callbacks capture this.
SimulatedDevice::~SimulatedDevice() { Stop(); }

bool SimulatedDevice::Start(std::string* error) {
  // Every configured address is checked by AllLoopback before any socket is bound; on a false
  // result Start returns false with error as AllLoopback left it.
  if (!AllLoopback({config_.address, config_.search_address, config_.answer_from}, "device", error)) return false;
  device_fd_ = loop_.Bind(
      config_.address, config_.port,
      [this](int, const uint8_t* data, size_t size, const sockaddr_in& from) { OnDatagram(data, size, from, false); },
      error);
  if (device_fd_ < 0) return false;
  // The search socket is bound shared on the same port, so several devices can hear one broadcast
  // address. Its datagrams arrive with broadcast true, which lets them pass the filter. The
  // descriptor is not kept because replies always leave from device_fd_ or stranger_fd_.
  if (!config_.search_address.empty()) {
    const int fd = loop_.Bind(
        config_.search_address, config_.port,
        [this](int, const uint8_t* data, size_t size, const sockaddr_in& from) { OnDatagram(data, size, from, true); },
        error, /*shared=*/true);
    if (fd < 0) return false;
  }
  if (!config_.answer_from.empty()) {
    // Bound without a callback: this socket only sends search answers, from answer_from instead of
    // the device's own address.
    stranger_fd_ = loop_.Bind(config_.answer_from, config_.port, nullptr, error);
    if (stranger_fd_ < 0) return false;
  }
  // A zero or negative interval installs no ticker, so the device sends no keep-alives of its own.
  if (config_.keep_alive.count() > 0) loop_.SetTicker(config_.keep_alive, [this] { SendKeepAlives(); });
  // The loop starts only after every bind has succeeded, so device_fd_ and stranger_fd_ are
  // already set when callbacks run.
  if (!loop_.Start()) return false;
  sockaddr_in own{};
  MakeEndpoint(config_.address, config_.port, &own);
  // The login body is the DID followed by the device's own endpoint. Sending it through Send also
  // puts each server into sent_to_.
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
  // wait_for with a predicate returns the predicate's value, so this is true whenever n searches
  // were recorded by the deadline.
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

// relay is left untouched when no relay ready has arrived.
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

// Unlike Send, this does not add the destination to sent_to_, so it does not open the filter for
// replies.
bool SimulatedDevice::SendTo(const sockaddr_in& to, uint8_t type, const std::vector<uint8_t>& body) {
  return DatagramLoop::SendTo(device_fd_, to, MakePeerDatagram(type, body));
}

void SimulatedDevice::Send(const sockaddr_in& to, uint8_t type, const std::vector<uint8_t>& body) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Destinations are kept once each, compared by address and port.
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
  // The relay is checked before the direct peers. Callers hold mutex_.
  if (relayed_ && SameEndpoint(relay_peer_, from)) return true;
  return std::any_of(direct_peers_.begin(), direct_peers_.end(), [&](const sockaddr_in& a) { return SameEndpoint(a, from); });
}

void SimulatedDevice::OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from, bool broadcast) {
  PeerDatagram d;
  // A malformed datagram is only logged: it is not added to received_ and not counted in
  // filtered_.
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
    // Servers and datagrams heard on the search address always pass. Any other sender the device
    // has not sent to is dropped and counted; for example, a client's punch that arrives before
    // the device punched toward it raises filtered_ to 1 and is never handled.
    if (filtering && !server && !broadcast &&
        !std::any_of(sent_to_.begin(), sent_to_.end(), [&](const sockaddr_in& a) { return SameEndpoint(a, from); })) {
      ++filtered_;
      // kFilteringLate: a dropped sender that is waiting in punch_later_ is taken out and punched
      // now. That puts it into sent_to_, so its next datagram passes, but the dropped datagram
      // itself stays unhandled.
      const auto later = std::find_if(punch_later_.begin(), punch_later_.end(),
                                      [&](const sockaddr_in& a) { return SameEndpoint(a, from); });
      if (later == punch_later_.end()) return;
      punch_later_.erase(later);
      // The lock is released because Send locks mutex_ again.
      lock.unlock();
      Send(from, p2pmsg::kPunch, own_id);
      return;
    }
    // Everything that passes the filter is recorded, unknown types included.
    received_.push_back({d.type, from, d.body});
    // The peer check happens before dispatch, so the punch that first makes a client a peer is not
    // counted in from_peers_.
    if (IsPeer(from)) {
      from_peers_.push_back(d.type);
      changed_.notify_all();
    }
  }
  DeviceId id;
  sockaddr_in address{};
  // kIgnore turns off both punching on instruction and answering punches.
  const bool punches = config_.punch != DeviceConfig::Punch::kIgnore;
  switch (d.type) {
    case p2pmsg::kLanSearch:
      OnSearch(from, broadcast);
      break;
    case p2pmsg::kLoginAnswer:
      // Only login answers from configured servers count toward AwaitLogins.
      if (server) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++logins_;
        changed_.notify_all();
      }
      break;
    case p2pmsg::kPunchInstruction:
      // The instruction's body is the client's endpoint. It is ignored when it comes from a
      // non-server, when the device ignores punches, or when the endpoint is unreadable.
      if (!server || !punches || !ReadEndpoint(d.body.data(), d.body.size(), &address)) break;
      // The endpoint is stored and punched only once a datagram from it has been dropped.
      if (config_.punch == DeviceConfig::Punch::kFilteringLate) {
        std::lock_guard<std::mutex> lock(mutex_);
        punch_later_.push_back(address);
        break;
      }
      Send(address, p2pmsg::kPunch, own_id);
      break;
    case p2pmsg::kPunch:
      // A punch is taken only with a body of exactly 20 bytes that reads as this device's DID,
      // compared as text.
      if (!punches || d.body.size() != 20 || !ReadDeviceId(d.body.data(), d.body.size(), &id) ||
          id.Text() != config_.id.Text()) {
        break;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // A sender is added once, so a repeated punch does not move it to the back that Peer()
        // reads.
        if (!IsPeer(from)) direct_peers_.push_back(from);
        changed_.notify_all();
      }
      // Punch-ready goes out for every accepted punch, repeats included.
      Send(from, p2pmsg::kPunchReady, own_id);
      break;
    case p2pmsg::kRelayAnnounceRequest:
      // The body holds a 16-byte endpoint followed by a 32-bit value, which is echoed at the front
      // of the announce.
      if (server && d.body.size() >= 20 && ReadEndpoint(d.body.data(), 16, &address)) {
        std::vector<uint8_t> announce;
        AppendU32(&announce, ReadU32(d.body.data() + 16));
        AppendDeviceId(&announce, config_.id);
        // The role byte is followed by three zero bytes.
        announce.insert(announce.end(), {kRoleDevice, 0, 0, 0});
        // Sending through Send adds the relay's endpoint to sent_to_.
        Send(address, p2pmsg::kRelayAnnounce, announce);
      }
      break;
    case p2pmsg::kRelayReady:
      // relay_peer_ becomes the sender of the ready, not the announced endpoint, and it replaces
      // any earlier relay.
      if (d.body.size() == 20 && ReadDeviceId(d.body.data(), d.body.size(), &id) && id.Text() == config_.id.Text()) {
        std::lock_guard<std::mutex> lock(mutex_);
        relay_peer_ = from;
        relayed_ = true;
        changed_.notify_all();
      }
      break;
    case p2pmsg::kKeepAlive: {
      bool answer;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The decision is taken under the lock; the answer is sent after the lock is released.
        answer = IsPeer(from) && !silent_;
      }
      if (answer) Send(from, p2pmsg::kKeepAliveAnswer, {});
      break;
    }
    case p2pmsg::kData:
    case p2pmsg::kAck:
    case p2pmsg::kUnackedData:
      OnChannelMessage(d, from);
      break;
    case p2pmsg::kClose: {
      std::lock_guard<std::mutex> lock(mutex_);
      // A closed peer still counts in IsPeer, so its channel traffic is still handled; only
      // SendKeepAlives skips it.
      if (IsPeer(from)) closed_peers_.push_back(from);
      break;
    }
    default:
      break;
  }
}

// holding_ is cleared under the lock first, so any search arriving meanwhile is answered directly.
// The held senders are swapped out and answered outside the lock.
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
    // Each search is recorded, including repeats from the same sender, while held_ keeps a sender
    // only once.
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

// kSilent returns before sending, but OnSearch has already recorded the search. kMalformed removes
// the last byte of the DID.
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
  // Answers sent from the stranger socket bypass Send, so they do not open the filter for the
  // searcher.
  if (stranger_fd_ >= 0) {
    DatagramLoop::SendTo(stranger_fd_, from, MakePeerDatagram(type, body));
  } else {
    Send(from, type, body);
  }
}

}  // namespace peers

namespace peers {

void SimulatedDevice::OnChannelMessage(const PeerDatagram& d, const sockaddr_in& from) {
  PeerChannelMessage m;
  m.type = d.type;
  // Acks are parsed with ReadAckBody; data and unacked data are parsed with ReadDataBody.
  const bool read = d.type == p2pmsg::kAck ? ReadAckBody(d.body, &m.message) : ReadDataBody(d.body, &m.message);
  if (!read) {
    fprintf(stderr, "device %s: unreadable channel message 0x%02X from %s\n", config_.address.c_str(), d.type,
            EndpointText(from).c_str());
    return;
  }
  bool acknowledge = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Traffic from non-peers is dropped after parsing and is not recorded.
    if (!IsPeer(from)) return;
    channel_messages_.push_back(m);
    // Only kData on channels 0 to 7 with a non-empty payload is reassembled and acknowledged.
    // kUnackedData is recorded but neither delivered nor acknowledged.
    if (d.type == p2pmsg::kData && m.message.channel < 8 && !m.message.payload.empty()) {
      Reassembly& r = streams_[m.message.channel];
      const uint16_t index = m.message.value;
      // Ahead of or at the next index (within half the ring): keep it.
      if (static_cast<uint16_t>(index - r.next) < 32768) r.waiting.emplace(index, m.message.payload);
      // Drains consecutive indices. For example, with next=3, packets 5 and then 4 wait, and when
      // 3 arrives, 3, 4 and 5 are delivered and next becomes 6. A late copy of index 2 gives (2-6)
      // mod 65536 = 65532, which is above 32768, so it is dropped. A waiting duplicate is not
      // overwritten, because emplace keeps the first copy.
      for (auto it = r.waiting.find(r.next); it != r.waiting.end(); it = r.waiting.find(r.next)) {
        r.delivered.insert(r.delivered.end(), it->second.begin(), it->second.end());
        r.waiting.erase(it);
        ++r.next;
      }
      acknowledge = !silent_;
    }
    changed_.notify_all();
  }
  // Acknowledges just this packet's index, also for duplicates that were dropped.
  if (acknowledge) Send(from, p2pmsg::kAck, MakeAckBody(m.message.channel, {m.message.value}));
}

// Runs on the ticker. The targets are collected under the lock, skipping closed peers, and sent
// afterwards.
void SimulatedDevice::SendKeepAlives() {
  std::vector<sockaddr_in> to;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (silent_) return;
    auto open = [&](const sockaddr_in& a) {
      return std::none_of(closed_peers_.begin(), closed_peers_.end(), [&](const sockaddr_in& c) { return SameEndpoint(c, a); });
    };
    for (const sockaddr_in& a : direct_peers_) {
      if (open(a)) to.push_back(a);
    }
    if (relayed_ && open(relay_peer_)) to.push_back(relay_peer_);
  }
  for (const sockaddr_in& a : to) Send(a, p2pmsg::kKeepAlive, {});
}

bool SimulatedDevice::Peer(sockaddr_in* peer) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The relay is preferred; otherwise the most recently added direct peer is used.
  if (relayed_) {
    *peer = relay_peer_;
    return true;
  }
  if (direct_peers_.empty()) return false;
  *peer = direct_peers_.back();
  return true;
}

bool SimulatedDevice::SendToPeer(uint8_t type, const std::vector<uint8_t>& body) {
  sockaddr_in peer{};
  // False when there is no peer or the send fails. Sending this way does not add the peer to
  // sent_to_.
  return Peer(&peer) && DatagramLoop::SendTo(device_fd_, peer, MakePeerDatagram(type, body));
}

bool SimulatedDevice::SendData(uint8_t channel, uint16_t index, const std::vector<uint8_t>& payload) {
  return SendToPeer(p2pmsg::kData, MakeDataBody(channel, index, payload));
}

void SimulatedDevice::SendStream(uint8_t channel, const std::vector<uint8_t>& bytes) {
  // Example: 2500 bytes go out as packets of 1024, 1024 and 452 bytes on three consecutive
  // indices. The result of each send is not checked.
  for (size_t at = 0; at < bytes.size(); at += 1024) {
    const size_t n = std::min<size_t>(1024, bytes.size() - at);
    uint16_t index;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The index is reserved under the lock, so concurrent streams on one channel get distinct
      // indices. The counter is taken modulo 8 while the packet carries the channel unchanged, and
      // it wraps after 65535.
      index = next_send_index_[channel % 8]++;
    }
    SendData(channel, index, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + n));
  }
}

bool SimulatedDevice::SendAck(uint8_t channel, const std::vector<uint16_t>& indices, int announced) {
  return SendToPeer(p2pmsg::kAck, MakeAckBody(channel, indices, announced));
}

void SimulatedDevice::SetSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

std::vector<PeerChannelMessage> SimulatedDevice::ChannelMessages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channel_messages_;
}

std::vector<uint8_t> SimulatedDevice::Stream(uint8_t channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The channel is taken modulo 8 to match the eight reassembly slots.
  return streams_[channel % 8].delivered;
}

bool SimulatedDevice::AwaitStream(uint8_t channel, size_t bytes, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Woken by the notify in OnChannelMessage after each acknowledged data packet.
  return changed_.wait_for(lock, limit, [&] { return streams_[channel % 8].delivered.size() >= bytes; });
}

int SimulatedDevice::CountFromPeer(uint8_t type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count(from_peers_.begin(), from_peers_.end(), type));
}

bool SimulatedDevice::AwaitCountFromPeer(uint8_t type, int n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return std::count(from_peers_.begin(), from_peers_.end(), type) >= n; });
}

}  // namespace peers
