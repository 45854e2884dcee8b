/*
 * Runs the engine's lifecycle, its session slot table and the close path. Initialize chooses IPv4
 * or NAT64, then resets the stored init string, server names, server addresses and slots under the
 * state lock. A connect reserves a slot and then publishes or releases it. Every session call
 * finds only open slots through LookUpSession before reading flags with SessionState. Closing
 * marks the session, waits for its channels to drain, sends close datagrams, stops its threads,
 * clears the protocol and frees the slot; DeInitialize first stops publishing, then closes each
 * open session.
 */
#include "p2p/engine.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <new>

#include "base/log.h"
#include "base/util.h"
#include "p2p/device_role.h"
#include "p2p/session_threads.h"

namespace {

constexpr auto kDrainStep = std::chrono::milliseconds(10);
constexpr int kCloseCopies = 3;

// Port set and address 0: the record p2p_is_server_address treats as unresolved, matching no
// source.
sockaddr_in UnresolvedServer(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  return a;
}

}  // namespace

P2PEngine::P2PEngine(P2PEngineSettings settings, qvt::Clock& clock)
    : settings_(std::move(settings)), clock_(clock) {}

// DeInitialize takes lifecycle_mutex_ itself, so a running engine is closed here without holding
// it.
P2PEngine::~P2PEngine() {
  if (Started()) DeInitialize();
}

// Holding lifecycle_mutex_ keeps settings_ from changing while Initialize or DeInitialize reads
// it.
bool P2PEngine::Configure(P2PEngineSettings settings) {
  std::lock_guard<std::mutex> lifecycle(lifecycle_mutex_);
  if (Started()) return false;
  settings_ = std::move(settings);
  return true;
}

// The acquire load pairs with the release store in Initialize.
P2PAddressing P2PEngine::Addressing() const {
  P2PAddressing a;
  a.nat64 = nat64_.load(std::memory_order_acquire);
  a.nat64_prefix = settings_.nat64_prefix;
  return a;
}

P2PInterfaceProvider& P2PEngine::interfaces() const {
  // Built on first use and shared by every engine whose settings give no provider.
  static P2PSystemInterfaces system;
  return settings_.interfaces ? *settings_.interfaces : system;
}

// Cut to 32 bits; Check subtracts connectTime from this, and unsigned subtraction still yields the
// right difference across a wrap.
uint32_t P2PEngine::WallSeconds() const {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(clock_.WallNow().time_since_epoch()).count());
}

int P2PEngine::Initialize(const char* init_string) {
  std::lock_guard<std::mutex> lifecycle(lifecycle_mutex_);
  if (Started()) return kP2PAlreadyStarted;
  if (!init_string) return kP2PInvalidArgument;

  bool nat64 = false;
  switch (settings_.address_mode) {
    case P2PAddressMode::kIpv4:
      break;
    case P2PAddressMode::kNat64:
      nat64 = true;
      break;
    // NAT64 only when the IPv4 probe does not return 1 and the NAT64 probe does; both failing
    // leaves IPv4.
    case P2PAddressMode::kAuto:
      if (p2p_probe_ipv4(settings_.probe_address.c_str()) != 1) {
        nat64 = p2p_probe_nat64(settings_.probe_address.c_str(), settings_.nat64_prefix) == 1;
      }
      break;
  }
  nat64_.store(nat64, std::memory_order_release);
  // A ConnectBreak left over from before this start must not abort the first connect.
  break_.store(false);
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    detect_time_ = 0;
    // memset plus strncpy of at most 256 characters into 257 bytes keeps the copy terminated even
    // for a longer text.
    memset(init_string_, 0, sizeof(init_string_));
    strncpy(init_string_, init_string, kP2PInitStringMaxLength);
    p2p_init_string_servers(init_string_, &server_names_);
    for (sockaddr_in& a : server_addresses_) a = UnresolvedServer(settings_.server_port);
    for (Slot& slot : slots_) slot = Slot{};
    publishing_ = true;
    SafeStrCpy(lan_address_text_, "0.0.0.0", sizeof(lan_address_text_));
    SafeStrCpy(wan_address_text_, "0.0.0.0", sizeof(wan_address_text_));
  }
  DebugPrint("p2p: started (%s)", nat64 ? "NAT64" : "IPv4");
  // Set last, with release, so a caller that sees Started() true finds the state above already
  // reset.
  started_.store(true, std::memory_order_release);
  return kP2PSuccess;
}

int P2PEngine::DeInitialize() {
  std::lock_guard<std::mutex> lifecycle(lifecycle_mutex_);
  if (!Started()) return kP2PNotStarted;
  StopListening();
  {
    // Connects still running cannot publish from here on, so every session
    // that can ever open is among those closed below.
    std::lock_guard<std::mutex> state(state_mutex_);
    // A connect still running then gets kP2PNotStarted from PublishSession and releases its slot.
    publishing_ = false;
  }
  // Only open slots are found here; reserved ones belong to connects that can no longer publish.
  for (int handle = 0; handle < kP2PMaxSessions; ++handle) {
    std::shared_ptr<P2PSession> session;
    if (LookUpSession(handle, &session) == 0) CloseSession(handle);
  }
  // Cleared only after the loop, because CloseSession refuses to run once Started() is false.
  started_.store(false, std::memory_order_release);
  DebugPrint("p2p: stopped");
  return kP2PSuccess;
}

int P2PEngine::Check(int handle, P2PSessionInfo* info) {
  if (!Started()) return kP2PNotStarted;
  if (!info) return kP2PInvalidArgument;
  std::shared_ptr<P2PSession> s;
  if (const int r = LookUpSession(handle, &s); r != 0) return r;
  if (const int r = SessionState(*s); r != 0) return r;
  *info = P2PSessionInfo{};
  info->socket = s->socket.load();
  info->peerAddress = s->peerAddress;
  info->lanAddress = s->lanAddress;
  info->wanAddress = s->wanAddress;
  // Unsigned subtraction: a session that connected at 1000 s and is checked at 1042 s reports 42.
  info->secondsConnected = WallSeconds() - s->connectTime.load();
  SafeStrCpy(info->didText, s->didText, sizeof(info->didText));
  info->role = s->role;
  info->mode = s->mode.load();
  return kP2PSuccess;
}

int P2PEngine::Close(int handle) {
  if (!Started()) return kP2PNotStarted;
  std::shared_ptr<P2PSession> s;
  if (const int r = LookUpSession(handle, &s); r != 0) return r;
  {
    // Set together, so the close below drops what is still unsent.
    std::lock_guard<std::mutex> lock(p2p_lock_);
    // channelStop makes WaitChannelsDrained return at once instead of waiting for the peer's
    // acknowledgements.
    s->closedLocally.store(true);
    s->channelStop.store(true);
  }
  return CloseSession(handle);
}

int P2PEngine::ConnectBreak() {
  if (!Started()) return kP2PNotStarted;
  // Stays set until ClearBreak or the next Initialize.
  break_.store(true);
  return kP2PSuccess;
}

std::string P2PEngine::StoredInitString() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return init_string_;
}

bool P2PEngine::IsStoredInitString(const char* init_string) const {
  if (!init_string) return false;
  std::lock_guard<std::mutex> state(state_mutex_);
  // Compares over the same 256 characters Initialize kept, so a longer text matches its stored
  // cut.
  return strncmp(init_string, init_string_, kP2PInitStringMaxLength) == 0;
}

P2PServerNames P2PEngine::ServerNames() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return server_names_;
}

void P2PEngine::ServerAddresses(sockaddr_in out[kP2PServerCount]) const {
  std::lock_guard<std::mutex> state(state_mutex_);
  for (int k = 0; k < kP2PServerCount; ++k) out[k] = server_addresses_[k];
}

std::string P2PEngine::LanAddressText() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return lan_address_text_;
}

std::string P2PEngine::WanAddressText() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return wan_address_text_;
}

uint32_t P2PEngine::DetectTime() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  return detect_time_;
}

// --- Session table -------------------------------------------------------------

int P2PEngine::ReserveSlot(std::shared_ptr<P2PSession>* session) {
  // Allocated before taking the lock, so an allocation failure never happens while state_mutex_ is
  // held.
  std::shared_ptr<P2PSession> fresh;
  try {
    fresh = std::make_shared<P2PSession>();
  } catch (const std::bad_alloc&) {
    return kP2PSessionFailed;
  }
  std::lock_guard<std::mutex> state(state_mutex_);
  for (int step = 1; step <= kP2PMaxSessions; ++step) {
    // Search starts after the last handle taken: with cursor_ 255 it tries 0, 1, ... and reaches
    // 255 last.
    const int handle = (cursor_ + step) % kP2PMaxSessions;
    Slot& slot = slots_[handle];
    if (slot.state != Slot::kFree) continue;
    slot.state = Slot::kReserved;
    // Set before the record becomes reachable through the slot.
    fresh->engine = this;
    slot.session = fresh;
    cursor_ = handle;
    *session = std::move(fresh);
    return handle;
  }
  return kP2PNoFreeSlot;
}

void P2PEngine::FreeSlot(int handle, const std::shared_ptr<P2PSession>& session) {
  // exchange(-1) means a second free of the same record never closes the descriptor again; the
  // socket is closed even for an out-of-range handle.
  const int fd = session->socket.exchange(-1);
  if (fd >= 0) close(fd);
  if (handle < 0 || handle >= kP2PMaxSessions) return;
  std::lock_guard<std::mutex> state(state_mutex_);
  // A restart in between may have handed the slot to another record.
  if (slots_[handle].session == session) slots_[handle] = Slot{};
}

void P2PEngine::ReleaseSlot(int handle, const std::shared_ptr<P2PSession>& session) {
  if (session) FreeSlot(handle, session);
}

int P2PEngine::PublishSession(int handle, const std::shared_ptr<P2PSession>& session) {
  if (handle < 0 || handle >= kP2PMaxSessions || !session) return kP2PInvalidSession;
  std::lock_guard<std::mutex> state(state_mutex_);
  if (!publishing_) return kP2PNotStarted;
  Slot& slot = slots_[handle];
  // The slot must still hold this record and be reserved, so publishing twice returns
  // kP2PInvalidSession.
  if (slot.session != session || slot.state != Slot::kReserved) return kP2PInvalidSession;
  slot.state = Slot::kOpen;
  return kP2PSuccess;
}

int P2PEngine::SessionCount() const {
  std::lock_guard<std::mutex> state(state_mutex_);
  int count = 0;
  // Reserved slots count too, since they are not free.
  for (const Slot& slot : slots_) count += slot.state != Slot::kFree;
  return count;
}

int P2PEngine::LookUpSession(int handle, std::shared_ptr<P2PSession>* session) const {
  if (handle < 0 || handle >= kP2PMaxSessions) return kP2PInvalidSession;
  std::lock_guard<std::mutex> state(state_mutex_);
  const Slot& slot = slots_[handle];
  if (slot.state != Slot::kOpen) return kP2PInvalidSession;
  *session = slot.session;
  return kP2PSuccess;
}

int P2PEngine::SessionState(const P2PSession& session) {
  // Order decides between several set flags: a session both closed locally and failed reports
  // kP2PClosedLocally.
  if (session.closedLocally.load()) return kP2PClosedLocally;
  if (session.failed.load()) return kP2PSessionFailed;
  if (session.timedOut.load()) return kP2PSessionTimedOut;
  if (session.closedByPeer.load()) return kP2PClosedByPeer;
  return kP2PSuccess;
}

void P2PEngine::WaitChannelsDrained(P2PSession& session) {
  for (int n = 0; n < kP2PChannelCount; ++n) {
    for (;;) {
      {
        // The lock is dropped before each sleep, so the threads sending and acknowledging data can
        // take it; once channelStop is set, every remaining channel returns at once.
        std::lock_guard<std::mutex> lock(p2p_lock_);
        if (session.channelStop.load() || !session.protocol.channel(n).HasUnsentData()) break;
      }
      clock_.SleepFor(kDrainStep);
    }
  }
}

int P2PEngine::CloseSession(int handle) {
  if (!Started()) return kP2PNotStarted;
  std::shared_ptr<P2PSession> s;
  if (LookUpSession(handle, &s) != 0) return kP2PInvalidSession;
  // Only the first caller proceeds; a concurrent or repeated close gets kP2PInvalidSession.
  if (s->closing.exchange(true)) return kP2PInvalidSession;
  {
    std::lock_guard<std::mutex> lock(p2p_lock_);
    s->closedLocally.store(true);
    // Wakes every thread waiting on readable so it sees the closed flag instead of waiting out its
    // timeout.
    s->readable.notify_all();
  }
  WaitChannelsDrained(*s);
  const int fd = s->socket.load();
  // Port 0 means no peer address was ever learned, so there is no one to send the close to.
  if (fd >= 0 && s->peerAddress.sin_port != 0) {
    // Nothing answers a close; a few copies make a lost one unlikely to
    // leave the peer waiting for its time-out.
    const P2PDatagram bye = p2p_build_empty(kP2PClose);
    for (int i = 0; i < kCloseCopies; ++i) p2p_send_to(bye.bytes, bye.size, fd, s->peerAddress, Addressing());
  }
  // The threads are joined before their queues are cleared and the slot freed.
  p2p_stop_session_threads(*s);
  {
    std::lock_guard<std::mutex> lock(p2p_lock_);
    s->protocol.Clear();
  }
  FreeSlot(handle, s);
  return kP2PSuccess;
}

P2PEngine& P2PDefaultEngine() {
  // Built with default settings on first call; its destructor stops it at exit.
  static P2PEngine engine;
  return engine;
}

bool p2p_is_server_address(const sockaddr_in& source, const sockaddr_in servers[kP2PServerCount]) {
  for (int k = 0; k < kP2PServerCount; ++k) {
    // Only the address is compared, never the port.
    if (servers[k].sin_addr.s_addr != 0 && servers[k].sin_addr.s_addr == source.sin_addr.s_addr) return true;
  }
  return false;
}

int p2p_did_from_input(const char* text, P2PWireDID* did) {
  if (!did) return kP2PInvalidDID;
  *did = P2PWireDID{};
  // 65 bytes: normalising keeps one byte for the NUL, so a normalised text over 64 characters
  // fails.
  char normalized[kP2PDidInputMaxChars + 1];
  if (!text || p2p_normalize_did(text, normalized, sizeof(normalized)) < 0 || p2p_check_did(normalized) != 0 ||
      p2p_parse_did_text(normalized, did) != 0) {
    *did = P2PWireDID{};
    return kP2PInvalidDID;
  }
  return kP2PSuccess;
}
