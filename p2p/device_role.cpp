/*
 * Runs the device side of the protocol. Start binds the listener socket, and optionally a second
 * socket that hears searches on a shared address. It resolves the rendezvous servers into servers_
 * and starts a thread. Run logs in when due, waits on every socket and dispatches what arrives:
 * punches open a per-client connected socket through OpenDirect, and relay hand-offs add a pending
 * socket that OnRelaySocket turns into a session once the relay reports ready, or that
 * DropExpiredRelays closes after ten seconds. OpenSession puts each socket into an engine slot,
 * starts its channel threads and queues the handle for Accept under mutex_. The engine entry
 * points keep at most one listener, guarded by listener_mutex_.
 */
#include "p2p/device_role.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/log.h"
#include "p2p/session_threads.h"

namespace {

using std::chrono::milliseconds;

constexpr size_t kRoom = 1280;
constexpr auto kRelayWait = std::chrono::seconds(10);  // a hand-off the relay never completes is dropped
// Caps each single wait at one second, and is the login interval when the settings give none.
constexpr int kMaxWaitMs = 1000;
// Pause after a failed wait, so a persistent error does not spin the thread.
constexpr auto kRoleErrorPause = milliseconds(10);

// Default addressing used for every send, matching the IPv4 sockets made here.
const P2PAddressing kIpv4Only{};

// A UDP socket bound to the address; reuse lets the sessions of punched
// clients share the listener's port.
int BoundSocket(const sockaddr_in& at, bool reuse_port, bool reuse_address = false) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  if ((reuse_port && setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)) != 0) ||
      (reuse_address && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) ||
      bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int ConnectedSocket(const sockaddr_in& at, const sockaddr_in& peer, bool reuse_port) {
  const int fd = BoundSocket(at, reuse_port);
  if (fd < 0) return -1;
  sockaddr_in to = peer;
  to.sin_family = AF_INET;
  // Connecting fixes the peer, so the kernel hands this socket only that peer's datagrams.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int P2PDeviceListener::Start(const P2PListenSettings& settings) {
  settings_ = settings;
  // An unparsable bind address is also reported as kP2PInvalidDID.
  if (p2p_did_from_input(settings.did.c_str(), &did_) != kP2PSuccess) return kP2PInvalidDID;
  local_ = sockaddr_in{};
  local_.sin_family = AF_INET;
  if (!settings.bind_address.empty() && !p2p_parse_ipv4(settings.bind_address.c_str(), &local_.sin_addr)) {
    return kP2PInvalidDID;
  }
  // A negative port means the engine's LAN search port.
  const int port = settings.port < 0 ? engine_.settings().lan_search_port : settings.port;
  if (port > 65535) return kP2PSocketFailed;
  local_.sin_port = htons(static_cast<uint16_t>(port));
  fd_ = BoundSocket(local_, true);
  if (fd_ < 0) {
    DebugPrint("p2p: device %s: cannot listen on %s", settings.did.c_str(), p2p_endpoint_text(local_).c_str());
    return kP2PSocketFailed;
  }
  socklen_t length = sizeof(local_);
  // Reads back the real port when 0 was asked for, because punched sessions bind to local_ and
  // must share that exact port.
  getsockname(fd_, reinterpret_cast<sockaddr*>(&local_), &length);
  p2p_enable_broadcast(fd_);
  if (!settings.search_address.empty()) {
    // Shared like a broadcast address is: every device there hears it.
    sockaddr_in search = local_;
    if (!p2p_parse_ipv4(settings.search_address.c_str(), &search.sin_addr)) {
      close(fd_);
      fd_ = -1;
      return kP2PInvalidDID;
    }
    // Same port as the listener, but with SO_REUSEADDR instead of SO_REUSEPORT.
    search_fd_ = BoundSocket(search, false, true);
    if (search_fd_ < 0) {
      DebugPrint("p2p: device %s: cannot hear searches on %s", settings.did.c_str(),
                 p2p_endpoint_text(search).c_str());
      close(fd_);
      fd_ = -1;
      return kP2PSocketFailed;
    }
  }
  // Fills servers_, which Login and FromServer use. An unresolved server keeps address 0, and
  // Login skips it.
  engine_.Detect(true, nullptr, 0, engine_.StoredInitString().c_str(), servers_);
  // The thread starts last, after all sockets exist; if it cannot start, both sockets are closed
  // again.
  if (thread_.Start(Thread, this, "p2p-device") < 0) {
    close(fd_);
    fd_ = -1;
    if (search_fd_ >= 0) close(search_fd_);
    search_fd_ = -1;
    return kP2PSessionFailed;
  }
  DebugPrint("p2p: device %s: listening on %s", settings.did.c_str(), p2p_endpoint_text(local_).c_str());
  return kP2PSuccess;
}

void P2PDeviceListener::Stop() {
  // The exchange makes Stop run once, whether it is called directly or from the destructor.
  if (stop_.exchange(true)) return;
  // The thread is woken and joined before its sockets are closed, so it never waits on a closed
  // descriptor.
  p2p_wake_waiters(fd_);
  thread_.Join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (search_fd_ >= 0) close(search_fd_);
  search_fd_ = -1;
  for (const PendingRelay& p : pending_) close(p.fd);
  pending_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  // Setting stopped_ under the lock wakes Accept callers, which return -1 once the queue is empty.
  stopped_ = true;
  accepted_changed_.notify_all();
}

int P2PDeviceListener::Accept(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A negative timeout becomes 0, which only checks the queue. Handles come out in the order their
  // sessions opened, even after a stop.
  engine_.clock().WaitFor(lock, accepted_changed_, milliseconds(timeout_ms < 0 ? 0 : timeout_ms),
                          [&] { return stopped_ || !accepted_.empty(); });
  if (!accepted_.empty()) {
    const int handle = accepted_.front();
    accepted_.pop_front();
    return handle;
  }
  return stopped_ ? kP2PNotStarted : kP2PTimeOut;
}

int P2PDeviceListener::Logins() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logins_;
}

void P2PDeviceListener::Thread(void* listener) { static_cast<P2PDeviceListener*>(listener)->Run(); }

void P2PDeviceListener::Send(int fd, const P2PDatagram& d, const sockaddr_in& to) const {
  p2p_send_to(d.bytes, d.size, fd, to, kIpv4Only);
}

bool P2PDeviceListener::FromServer(uint8_t type, const sockaddr_in& from) const {
  if (p2p_is_server_address(from, servers_)) return true;
  DebugPrint("p2p: device %s: ignored 0x%02X from %s: not a rendezvous server", settings_.did.c_str(), type,
             p2p_endpoint_text(from).c_str());
  return false;
}

void P2PDeviceListener::Login() {
  sockaddr_in lan = local_;
  // When bound to any address, the login carries the engine's detected LAN address and local_'s
  // port.
  if (lan.sin_addr.s_addr == 0) p2p_parse_ipv4(engine_.LanAddressText().c_str(), &lan.sin_addr);
  const P2PDatagram login = p2p_build_device_login(did_, lan);
  for (const sockaddr_in& server : servers_) {
    if (server.sin_addr.s_addr != 0) Send(fd_, login, server);
  }
}

void P2PDeviceListener::Run() {
  qvt::Clock& clock = engine_.clock();
  // Example of the wait: with a login due in 3 s and a relay deadline in 400 ms, the wait is 400
  // ms; with both already past, it is 0.
  const auto interval = milliseconds(settings_.login_interval_ms > 0 ? settings_.login_interval_ms : kMaxWaitMs);
  auto next_login = clock.Now();
  std::vector<int> fds;
  uint8_t body[kRoom];
  while (!stop_.load()) {
    auto now = clock.Now();
    if (now >= next_login) {
      Login();
      next_login = now + interval;
    }
    DropExpiredRelays();
    auto until = next_login;
    for (const PendingRelay& p : pending_) until = std::min(until, p.deadline);
    const auto wait = std::chrono::ceil<milliseconds>(until - now).count();
    fds.assign(1, fd_);
    // The descriptors are laid out as listener, then search socket if any, then pending relays in
    // pending_ order; with a search socket, index 2 is pending_[0].
    const size_t first_relay = search_fd_ >= 0 ? 2 : 1;
    if (search_fd_ >= 0) fds.push_back(search_fd_);
    for (const PendingRelay& p : pending_) fds.push_back(p.fd);
    const int ready = p2p_wait_readable_any(fds.data(), fds.size(),
                                            static_cast<int>(std::clamp<int64_t>(wait, 0, kMaxWaitMs)), &clock);
    // Checked right after waking, so a wake from Stop ends the loop without a read.
    if (stop_.load()) break;
    // A wait that did not report the listener socket (another socket or a timeout) counts as a
    // quiet moment for the punch bookkeeping.
    if (ready != 0 && ready != -2) direct_.ListenerQuiet();
    if (ready == -2) {
      clock.SleepFor(kRoleErrorPause);
    } else if (ready >= static_cast<int>(first_relay)) {
      OnRelaySocket(static_cast<size_t>(ready) - first_relay);
    } else if (ready == 1) {
      // Only searches are taken there; they are answered from the listener's own address.
      sockaddr_in from{};
      uint8_t type = 0;
      uint16_t length = 0;
      if (p2p_receive_message(search_fd_, &from, 0, &type, &length, body, sizeof(body), &clock) == kP2PRecvOk &&
          type == kP2PLanSearch) {
        OnListenerMessage(type, body, length, from);
      }
    } else if (ready == 0) {
      sockaddr_in from{};
      uint8_t type = 0;
      uint16_t length = 0;
      if (p2p_receive_message(fd_, &from, 0, &type, &length, body, sizeof(body), &clock) == kP2PRecvOk) {
        OnListenerMessage(type, body, length, from);
      }
    }
  }
}

// LAN searches and punches are taken from anyone; status notes, punch instructions and relay
// hand-offs only from servers_.
void P2PDeviceListener::OnListenerMessage(uint8_t type, const uint8_t* body, uint16_t length,
                                          const sockaddr_in& from) {
  P2PWireDID did;
  sockaddr_in address;
  uint32_t relay_id;
  switch (type) {
    case kP2PLanSearch:
      // Answers with a punch carrying this device's DID, the reply QueryDID waits for.
      Send(fd_, p2p_build_did_message(kP2PPunch, did_), from);
      return;
    case kP2PStatusNote:
    case kP2PStatusNoteEnciphered:
      if (FromServer(type, from)) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Each status note from a server counts as one answered login.
        ++logins_;
      }
      return;
    case kP2PPunchInstruction:
      // Opens our side of the hole toward the client the server names.
      if (FromServer(type, from) && p2p_parse_address_body(body, length, &address)) {
        Send(fd_, p2p_build_did_message(kP2PPunch, did_), address);
      }
      return;
    case kP2PPunch:
      // Only a punch naming this device's DID opens or answers a session.
      if (p2p_parse_did_body(body, length, &did) && p2p_did_equal(did, did_)) OpenDirect(from);
      return;
    case kP2PRelayAnnounceRequest:
      if (FromServer(type, from) && p2p_parse_relay_announce_request(body, length, &address, &relay_id)) {
        OnRelayHandOff(address, relay_id);
      }
      return;
    default:
      return;
  }
}

void P2PDeviceListener::OpenDirect(const sockaddr_in& client) {
  const P2PDatagram ready = p2p_build_did_message(kP2PPunchReady, did_);
  switch (direct_.OnPunch(client)) {
    case P2PDirectPeers::Punch::kAnswerReady:
      Send(fd_, ready, client);
      return;
    case P2PDirectPeers::Punch::kIgnore:
      DebugPrint("p2p: device %s: a punch from %s after its session ended", settings_.did.c_str(),
                 p2p_endpoint_text(client).c_str());
      return;
    case P2PDirectPeers::Punch::kOpen:
      break;
  }
  // Bound to the listener's exact address and port (SO_REUSEPORT) and connected to the client, so
  // the client's later datagrams reach this socket and not the listener.
  const int fd = ConnectedSocket(local_, client, true);
  if (fd < 0) {
    DebugPrint("p2p: device %s: no socket for %s", settings_.did.c_str(), p2p_endpoint_text(client).c_str());
    return;
  }
  std::shared_ptr<P2PSession> session = OpenSession(fd, client, 0);
  if (!session) return;
  // Recorded before punch-ready is sent. Ready goes out from the new socket, which has the same
  // address and port the client punched.
  direct_.Opened(client, session);
  Send(fd, ready, client);
}

void P2PDeviceListener::OnRelayHandOff(const sockaddr_in& relay, uint32_t id) {
  const P2PDatagram announce = p2p_build_relay_announce(id, did_, kP2PRoleDevice);
  // Three servers hand the same relay off three times.
  if (std::find(relayed_ids_.begin(), relayed_ids_.end(), id) != relayed_ids_.end()) return;
  for (const PendingRelay& p : pending_) {
    if (p.id == id && p2p_same_endpoint(p.relay, relay)) {
      Send(p.fd, announce, relay);
      return;
    }
  }
  sockaddr_in any_port = local_;
  any_port.sin_port = 0;
  // The relay socket takes any free port on the listener's address.
  const int fd = ConnectedSocket(any_port, relay, false);
  if (fd < 0) {
    DebugPrint("p2p: device %s: no socket for relay %s", settings_.did.c_str(), p2p_endpoint_text(relay).c_str());
    return;
  }
  // The entry is dropped if the relay does not report ready within kRelayWait.
  pending_.push_back({id, relay, fd, engine_.clock().Now() + kRelayWait});
  Send(fd, announce, relay);
}

void P2PDeviceListener::OnRelaySocket(size_t index) {
  if (index >= pending_.size()) return;
  // Copied because the entry is erased before the session is opened.
  const PendingRelay pending = pending_[index];
  sockaddr_in from{};
  uint8_t type = 0;
  uint16_t length = 0;
  uint8_t body[kRoom];
  const int r = p2p_receive_message(pending.fd, &from, 0, &type, &length, body, sizeof(body), &engine_.clock());
  P2PWireDID did;
  // Anything but a relay-ready naming this device is read and dropped, and the entry stays
  // pending.
  if (r != kP2PRecvOk || type != kP2PRelayReady || !p2p_parse_did_body(body, length, &did) ||
      !p2p_did_equal(did, did_)) {
    return;
  }
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
  // Remembered so later hand-offs of the same id are ignored.
  relayed_ids_.push_back(pending.id);
  OpenSession(pending.fd, pending.relay, 1);
}

void P2PDeviceListener::DropExpiredRelays() {
  const auto now = engine_.clock().Now();
  for (auto it = pending_.begin(); it != pending_.end();) {
    // An entry expires when its deadline is at or before now; its socket is closed.
    if (it->deadline > now) {
      ++it;
      continue;
    }
    DebugPrint("p2p: device %s: relay %s never got ready", settings_.did.c_str(), p2p_endpoint_text(it->relay).c_str());
    close(it->fd);
    it = pending_.erase(it);
  }
}

std::shared_ptr<P2PSession> P2PDeviceListener::OpenSession(int fd, const sockaddr_in& peer, uint8_t mode) {
  std::shared_ptr<P2PSession> s;
  // If no slot is free, the socket is closed here, so the caller never owns it after a call.
  const int handle = engine_.ReserveSlot(&s);
  if (handle < 0) {
    DebugPrint("p2p: device %s: no slot for %s", settings_.did.c_str(), p2p_endpoint_text(peer).c_str());
    close(fd);
    return nullptr;
  }
  s->socket.store(fd);
  s->peerAddress = peer;
  sockaddr_in own{};
  socklen_t length = sizeof(own);
  getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length);
  // Both addresses are the socket's own bound address.
  s->lanAddress = own;
  s->wanAddress = own;
  s->did = did_;
  p2p_format_did(did_, s->didText, sizeof(s->didText));
  s->role = kP2PRoleDevice;
  s->mode.store(mode);
  s->connectTime.store(engine_.WallSeconds());
  s->serverStatus.store(kP2PServerOnline);
  s->connected.store(true);
  p2p_reset_channels(*s);
  if (p2p_start_session_threads(*s) != kP2PSuccess) {
    engine_.ReleaseSlot(handle, s);
    return nullptr;
  }
  // If publishing fails, the started threads are stopped before the slot is released.
  if (engine_.PublishSession(handle, s) != kP2PSuccess) {
    p2p_stop_session_threads(*s);
    engine_.ReleaseSlot(handle, s);
    return nullptr;
  }
  DebugPrint("p2p: device %s: session %d %s with %s", settings_.did.c_str(), handle, mode ? "relayed" : "direct",
             p2p_endpoint_text(peer).c_str());
  std::lock_guard<std::mutex> lock(mutex_);
  // The handle is queued for Accept only after the session is published.
  accepted_.push_back(handle);
  accepted_changed_.notify_all();
  return s;
}

// --- Punched peers ------------------------------------------------------------------

P2PDirectPeers::Punch P2PDirectPeers::OnPunch(const sockaddr_in& client) const {
  for (const Peer& peer : peers_) {
    if (!p2p_same_endpoint(peer.address, client)) continue;
    const std::shared_ptr<P2PSession> open = peer.session.lock();
    // A session that ended while the quiet count is unchanged means the punch may have been queued
    // before it; once the listener has been seen quiet, the punch is a new connect. Example:
    // opened at quiet_ 5 and ended; a punch read at 5 is ignored, and at 6 it opens a session.
    if (!open) return peer.quiet_mark == quiet_ ? Punch::kIgnore : Punch::kOpen;
    // An ended session's connected socket still takes this client's
    // datagrams until its owner closes it.
    return open->channelStop.load() ? Punch::kIgnore : Punch::kAnswerReady;
  }
  return Punch::kOpen;
}

void P2PDirectPeers::Opened(const sockaddr_in& client, const std::shared_ptr<P2PSession>& session) {
  // Ended peers are kept until the listener socket has been seen empty, so
  // their queued punches are known for what they are.
  peers_.erase(std::remove_if(peers_.begin(), peers_.end(),
                              [&](const Peer& p) {
                                // Drops this client's old entry, and ended peers whose quiet mark
                                // has passed, because no stale punch of theirs can still be read.
                                return p2p_same_endpoint(p.address, client) ||
                                       (p.session.expired() && p.quiet_mark != quiet_);
                              }),
               peers_.end());
  peers_.push_back({client, session, quiet_});
}

// --- Engine entry points ----------------------------------------------------------

int P2PEngine::Listen(const P2PListenSettings& settings) {
  // Start runs under listener_mutex_, so two calls cannot both install a listener; a listener
  // whose Start fails is destroyed, which runs Stop.
  if (!Started()) return kP2PNotStarted;
  std::lock_guard<std::mutex> lock(listener_mutex_);
  if (listener_) return kP2PAlreadyStarted;
  auto listener = std::make_shared<P2PDeviceListener>(*this);
  if (const int r = listener->Start(settings); r != kP2PSuccess) return r;
  listener_ = std::move(listener);
  return kP2PSuccess;
}

int P2PEngine::Accept(int timeout_ms) {
  std::shared_ptr<P2PDeviceListener> listener;
  {
    std::lock_guard<std::mutex> lock(listener_mutex_);
    // The pointer is copied so the wait runs without listener_mutex_ held; a concurrent
    // StopListening then wakes it with -1.
    listener = listener_;
  }
  return listener ? listener->Accept(timeout_ms) : kP2PNotStarted;
}

int P2PEngine::StopListening() {
  std::shared_ptr<P2PDeviceListener> listener;
  {
    std::lock_guard<std::mutex> lock(listener_mutex_);
    // Stop runs outside the lock, so joining the thread does not block the other entry points.
    listener.swap(listener_);
  }
  if (!listener) return kP2PNotStarted;
  listener->Stop();
  return kP2PSuccess;
}

int P2PEngine::ListenerLogins() const {
  std::lock_guard<std::mutex> lock(listener_mutex_);
  return listener_ ? listener_->Logins() : 0;
}
