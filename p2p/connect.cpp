/*
 * Connects this side, as client, to a device named by its DID, using a calling thread and a worker
 * thread that share one ConnectJob. Prepare checks the DID, reserves a session slot, picks the
 * servers, binds a UDP socket and starts the worker, which receives every message, checks its
 * sender and records the outcome in session atomics (serverStatus, relayState, relayListCounter,
 * connected) or in addresses under connectMutex. The calling thread meanwhile runs the timed
 * phases: first direct punching, then a relay search driven by the states the worker sets. Finish
 * joins the worker, then either releases the slot or starts the session threads and publishes the
 * session. Every failure after the slot is reserved releases it.
 */
#include "p2p/connect.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "base/log.h"
#include "p2p/engine.h"
#include "p2p/session_threads.h"

namespace {

using std::chrono::milliseconds;

// Size of the worker's message body buffer; it also bounds how many relay addresses one list can
// yield.
constexpr size_t kWorkerRoom = 1280;
constexpr size_t kMaxRelays = (kWorkerRoom - 4) / kP2PWireAddressSize;  // a list that fits the room
// Punches and relay announces go out this many times, kRepeatGap apart.
constexpr int kPunchRepeats = 4;
constexpr auto kRepeatGap = milliseconds(10);
constexpr auto kConnectErrorPause = milliseconds(10);
constexpr size_t kLateListEntry = 7;  // the one relay a list gets a hello to once the counter runs
constexpr int kDidPartLimit = 8;      // prefix and suffix hold fewer characters
// Stands for "no earlier state" in RelayPhase; giving it to prev or compare restarts the stall
// count and makes the next pass ask for the list.
constexpr uint8_t kRelayStateNone = 250;
// Ticks one relay state may hold before the search asks again or starts over.
constexpr int kRelayStallTicks = 5;
// While the list counter runs, each multiple of this count restarts the relay search from the list
// request.
constexpr int kRelayCounterPeriod = 20;
constexpr int kEarlyRelayBelow = 66;  // remaining ticks from which the counter switches on

// Maps a server verdict to the connect result; any other status, online included, maps to success.
int StatusResult(uint8_t status) {
  switch (status) {
    case kP2PServerPrefixRefused: return kP2PPrefixRefused;
    case kP2PServerOffline: return kP2PDeviceOffline;
    case kP2PServerDidRefused: return kP2PInvalidDID;
    default: return kP2PSuccess;
  }
}

bool IsVerdict(uint8_t status) {
  return status == kP2PServerPrefixRefused || status == kP2PServerOffline || status == kP2PServerDidRefused;
}

sockaddr_in Ipv4(const std::string& text, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  p2p_parse_ipv4(text.c_str(), &a.sin_addr);
  return a;
}

// One connect: the state the calling thread and the worker share.
class ConnectJob {
 public:
  // The addressing mode is read from the engine once, so every send of this connect uses the same
  // one.
  ConnectJob(P2PEngine& engine, P2PConnectFlags flags)
      : engine_(engine), clock_(engine.clock()), flags_(flags), addressing_(engine.Addressing()) {}

  // Both phases always run; each returns at once on connection, a verdict or a break, and Finish
  // alone decides the result.
  int Run(const char* prefix, int32_t serial, const char* suffix, int port, const char* init_string) {
    if (const int r = Prepare(prefix, serial, suffix, port, init_string); r != kP2PSuccess) return r;
    if (flags_ == kP2PConnectStatusOnly) return StatusCheck();
    P2PPhase();
    RelayPhase();
    return Finish();
  }

  void Worker();

 private:
  int Prepare(const char* prefix, int32_t serial, const char* suffix, int port, const char* init_string);
  int StatusCheck();
  void P2PPhase();
  void RelayPhase();
  int Finish();

  // A break request or a library stop ends every waiting loop of the calling thread.
  bool Interrupted() const { return engine_.BreakRequested() || !engine_.Started(); }
  void Tick() { clock_.SleepFor(milliseconds(kP2PConnectTickMs)); }
  // Gives back the slot that Prepare reserved; every failure after ReserveSlot calls it exactly
  // once.
  void Release() { engine_.ReleaseSlot(handle_, session_); }
  // Ends the worker; wake when it may be waiting on a socket that is about
  // to be closed.
  void StopWorker(bool wake);

  void Send(const P2PDatagram& d, const sockaddr_in& to) { p2p_send_to(d.bytes, d.size, fd_, to, addressing_); }
  void SendToServers(const P2PDatagram& d);
  void SendConnectRequest();
  void SendRelayRequest();
  // Worker: sends d count times, the first after first_delay, then 10 ms
  // apart. Later sends wait in pending_, so the worker keeps answering what
  // arrives meanwhile.
  void Schedule(const P2PDatagram& d, const sockaddr_in& to, int count, qvt::Duration first_delay);
  void SendDue();
  int NextWaitMs() const;

  void OnMessage(uint8_t type, const uint8_t* body, uint16_t length, const sockaddr_in& from);
  void OnRelayList(const uint8_t* body, uint16_t length);
  bool FromServer(uint8_t type, const sockaddr_in& from) const;
  bool FromRelay(uint8_t type, const sockaddr_in& from, bool chosen_only) const;
  void Ignore(uint8_t type, const sockaddr_in& from, const char* why) const;
  void Succeed(const sockaddr_in& from, uint8_t mode);

  P2PEngine& engine_;
  qvt::Clock& clock_;
  const P2PConnectFlags flags_;
  const P2PAddressing addressing_;
  // Stays -1 until ReserveSlot succeeds.
  int handle_ = -1;
  std::shared_ptr<P2PSession> session_;
  // Points into session_, which keeps the session alive for the whole connect.
  P2PSession* s_ = nullptr;
  int fd_ = -1;
  // The port the socket actually got, used for both advertised addresses.
  uint16_t bound_port_ = 0;
  // Worker only: the addresses of the relay servers this connect has heard
  // of (from relay lists and announce requests), and sends still to come.
  std::vector<in_addr_t> relays_;
  // A repeated send: left sends remain, the next one due at due.
  struct PendingSend {
    P2PDatagram datagram;
    sockaddr_in to;
    int left;
    qvt::Clock::TimePoint due;
  };
  std::vector<PendingSend> pending_;
};

// --- Preparation ---------------------------------------------------------------

int ConnectJob::Prepare(const char* prefix, int32_t serial, const char* suffix, int port, const char* init_string) {
  if (!engine_.Started()) return kP2PNotStarted;
  // Each DID part must be shorter than kDidPartLimit (at most 7 characters) and the serial not
  // negative; nothing is reserved yet, so no release is needed.
  if (!prefix || !suffix || strnlen(prefix, kDidPartLimit) >= kDidPartLimit || serial < 0 ||
      strnlen(suffix, kDidPartLimit) >= kDidPartLimit) {
    return kP2PInvalidDID;
  }
  handle_ = engine_.ReserveSlot(&session_);
  // A negative handle is the error from ReserveSlot, passed on as it is.
  if (handle_ < 0) return handle_;
  s_ = session_.get();
  s_->serverStatus.store(kP2PServerNoAnswer);
  // A break left from an earlier call must not end this connect.
  engine_.ClearBreak();
  p2p_make_did(prefix, static_cast<uint32_t>(serial), suffix, &s_->did);

  // The stored detection is refreshed when it is older than kP2PRedetectSeconds, except for a
  // LAN-only connect.
  if (flags_ != kP2PConnectLanOnly && engine_.WallSeconds() - engine_.DetectTime() >= kP2PRedetectSeconds) {
    engine_.Detect(true, nullptr, 0, engine_.StoredInitString().c_str(), nullptr);
  }
  // A foreign init string is detected on its own to fill this session's server list; if any name
  // fails to resolve, the connect fails.
  if (init_string && !engine_.IsStoredInitString(init_string)) {
    P2PNetInfo info{};
    engine_.Detect(true, &info, 0, init_string, s_->servers);
    if (!info.namesResolved) {
      DebugPrint("p2p: connect: a server name of the given init string does not resolve");
      Release();
      return kP2PUnresolvedServer;
    }
  } else {
    engine_.ServerAddresses(s_->servers);
  }

  fd_ = p2p_udp_socket(addressing_);
  if (fd_ < 0) {
    DebugPrint("p2p: connect: no socket");
    Release();
    return kP2PSocketFailed;
  }
  s_->socket.store(fd_);
  p2p_enable_broadcast(fd_);
  const int bound = p2p_bind_port(fd_, port, nullptr);
  if (bound < 0) {
    DebugPrint("p2p: connect: cannot bind port %d", port);
    Release();
    return kP2PSocketFailed;
  }
  bound_port_ = static_cast<uint16_t>(bound);
  {
    std::lock_guard<std::mutex> lock(s_->connectMutex);
    s_->lanAddress = Ipv4(engine_.LanAddressText(), bound_port_);
    s_->wanAddress = Ipv4(engine_.WanAddressText(), bound_port_);
  }
  // Set before the worker starts, so it sees them from its first message on.
  s_->role = kP2PRoleClient;
  s_->workerStop.store(false);
  s_->connected.store(false);
  p2p_format_did(s_->did, s_->didText, sizeof(s_->didText));

  // The worker gets a pointer to this job, which lives on the caller's stack; StatusCheck and
  // Finish join it before Run returns.
  if (s_->worker.Start(p2p_connect_worker, this, "p2p-connect") < 0) {
    DebugPrint("p2p: connect: cannot start the worker");
    Release();
    return kP2PSessionFailed;
  }
  // The servers' hello answer carries the WAN address the worker stores.
  SendToServers(p2p_build_empty(kP2PServerHello));
  // Set again after the hello, so the phases start from no answer whatever the worker stored
  // meanwhile.
  s_->serverStatus.store(kP2PServerNoAnswer);
  return kP2PSuccess;
}

// The flag comes first, since the worker checks it after each receive; the join guarantees it no
// longer touches this job.
void ConnectJob::StopWorker(bool wake) {
  s_->workerStop.store(true);
  if (wake) p2p_wake_waiters(fd_);
  s_->worker.Join();
}

void ConnectJob::SendToServers(const P2PDatagram& d) {
  for (const sockaddr_in& server : s_->servers) {
    // An unresolved server has no address to send to.
    if (server.sin_addr.s_addr != 0) Send(d, server);
  }
}

// The address is copied under the lock and sent outside it, so the worker is not held up by the
// sends.
void ConnectJob::SendConnectRequest() {
  sockaddr_in lan;
  {
    std::lock_guard<std::mutex> lock(s_->connectMutex);
    lan = s_->lanAddress;
  }
  SendToServers(p2p_build_connect_request(s_->did, lan));
}

void ConnectJob::SendRelayRequest() {
  sockaddr_in relay;
  uint32_t relay_id;
  {
    std::lock_guard<std::mutex> lock(s_->connectMutex);
    relay = s_->relayAddress;
    relay_id = s_->relayId;
  }
  SendToServers(p2p_build_relay_request(s_->did, relay, relay_id));
}

// Example: count 4 with no delay sends once now and leaves 3 due from now plus 10 ms; count 1 with
// a 10 ms delay sends nothing now and leaves one pending.
void ConnectJob::Schedule(const P2PDatagram& d, const sockaddr_in& to, int count, qvt::Duration first_delay) {
  auto due = clock_.Now() + first_delay;
  if (first_delay <= qvt::Duration::zero()) {
    Send(d, to);
    --count;
    due += kRepeatGap;
  }
  if (count > 0) pending_.push_back({d, to, count, due});
}

// A late worker catches up: every overdue send of an entry goes out in one pass, and entries with
// no sends left are dropped.
void ConnectJob::SendDue() {
  const auto now = clock_.Now();
  for (PendingSend& p : pending_) {
    while (p.left > 0 && p.due <= now) {
      Send(p.datagram, p.to);
      --p.left;
      p.due += kRepeatGap;
    }
  }
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](const PendingSend& p) { return p.left == 0; }),
                 pending_.end());
}

// The receive wait ends at the earliest pending send, rounded up, so a send due in 3.2 ms gives 4;
// never below 0, never above kP2PWorkerPollMs.
int ConnectJob::NextWaitMs() const {
  auto wait = milliseconds(kP2PWorkerPollMs);
  const auto now = clock_.Now();
  for (const PendingSend& p : pending_) {
    wait = std::min(wait, std::chrono::ceil<milliseconds>(p.due - now));
  }
  return static_cast<int>(std::max<int64_t>(wait.count(), 0));
}

// --- Status check ---------------------------------------------------------------

int ConnectJob::StatusCheck() {
  // Makes the worker ignore punches, so a status check never connects.
  s_->checkOnly.store(true);
  SendConnectRequest();
  // Online or a refusal ends the wait at once; offline uses the budget twice as fast, and when it
  // runs out the result is kP2PDeviceOffline. No answer at all gives a time-out.
  int budget = kP2PStatusCheckBudget;
  uint8_t status = kP2PServerNoAnswer;
  do {
    status = s_->serverStatus.load();
    if (status == kP2PServerOnline || status == kP2PServerPrefixRefused || status == kP2PServerDidRefused) break;
    budget -= status == kP2PServerOffline ? 2 : 1;
    Tick();
  } while (budget > 0);
  // Woken, because the socket closes with the released slot.
  StopWorker(true);
  Release();
  return status == kP2PServerNoAnswer ? kP2PTimeOut : StatusResult(status);
}

// --- Phases -------------------------------------------------------------------------

void ConnectJob::P2PPhase() {
  const bool lan_search = flags_ & kP2PConnectLanSearch;
  // The phase bits give its length in ticks: 0 means the default, 15 means none, any other value v
  // means 10·v ticks (3 gives 30).
  const int v = (flags_ & kP2PConnectPhaseMask) >> 1;
  const int end = v == 0 ? kP2PDefaultPhaseTicks : v == 15 ? 0 : 10 * v;
  // A LAN search adds ticks before zero in which only broadcasts go out; without it a phase of
  // length 0 returns at once.
  int t = lan_search ? -kP2PLanSearchTicks : 0;
  if (t >= end || Interrupted()) return;
  const P2PDatagram search = p2p_build_empty(kP2PLanSearch);
  for (;;) {
    if (lan_search && t < 0 && t % 2 == 0) {
      // The interface table is shared: one broadcast at a time.
      std::lock_guard<std::mutex> lock(engine_.P2PLock());
      engine_.LanBroadcast(search.bytes, search.size, fd_);
    }
    // With t stepping by 1 this sends every fifth tick; stepping by 2 from 0 it hits 0, 10, 20,
    // which is again every fifth tick.
    if (t >= 0 && t % 5 == 0) SendConnectRequest();
    if (s_->connected.load()) return;
    const uint8_t status = s_->serverStatus.load();
    // Offline is no reason to stop: the device may still come online.
    if (status == kP2PServerPrefixRefused || status == kP2PServerDidRefused) return;
    // A server that knows the device (online or offline) halves the time left.
    t += (status == kP2PServerOnline || status == kP2PServerOffline) ? 2 : 1;
    Tick();
    if (t >= end || Interrupted()) return;
  }
}

// The worker moves relayState as answers arrive; this loop reacts once per tick. cur is the state
// seen after the last tick, prev the one before it, and n counts ticks the state has held.
void ConnectJob::RelayPhase() {
  const bool short_relay = flags_ & kP2PConnectShortRelay;
  s_->relayState.store(kP2PRelayAskList);
  // The short relay starts with the list counter running; otherwise it starts only once a relay
  // request is accepted or fewer than kEarlyRelayBelow ticks remain.
  s_->relayListCounter.store(short_relay ? 1 : 0);
  int remaining = short_relay ? kP2PShortRelayTicks : kP2PRelayTicks;
  uint8_t cur = kP2PRelayAskList;
  uint8_t prev = kRelayStateNone;
  int n = 0;  // ticks without a change of state
  int c = 0;  // relay request retries
  bool early = short_relay;
  const P2PDatagram list_request = p2p_build_did_message(kP2PRelayListRequest, s_->did);
  for (;;) {
    // Any server status of 128 or more ends the search.
    if (Interrupted() || (flags_ & kP2PConnectNoRelay) || s_->connected.load() || s_->serverStatus.load() >= 128) {
      return;
    }
    const int8_t f = s_->relayListCounter.load();
    // A running counter counts up one per tick and restarts the search at each multiple of
    // kRelayCounterPeriod.
    if (f >= 1) {
      const auto next = static_cast<int8_t>(f + 1);
      s_->relayListCounter.store(next);
      if (next % kRelayCounterPeriod == 0) {
        n = 0;
        c = 0;
        s_->relayState.store(kP2PRelayAskList);
        prev = kRelayStateNone;
      }
    }
    if (early && s_->relayListCounter.load() == 0) s_->relayListCounter.store(1);

    uint8_t compare = prev;
    switch (cur) {
      // The list is asked for on the first pass after a restart, and again after every
      // kRelayStallTicks ticks without an answer.
      case kP2PRelayAskList:
        if (n >= kRelayStallTicks) {
          c = 0;
          n = 0;
          SendToServers(list_request);
          compare = kRelayStateNone;
        } else if (prev == kRelayStateNone) {
          SendToServers(list_request);
          compare = kRelayStateNone;
        }
        break;
      // A list or relay answer that leads nowhere within kRelayStallTicks ticks sends the search
      // back to asking for the list.
      case kP2PRelayListReceived:
      case kP2PRelayServerAnswered:
        if (n >= kRelayStallTicks) {
          n = 0;
          c = 0;
          s_->relayState.store(kP2PRelayAskList);
          compare = kRelayStateNone;
        }
        break;
      case kP2PRelayPortKnown:
        // The relay request goes out once on entering this state; coming back from accepted counts
        // as one retry.
        if (prev != kP2PRelayPortKnown) {
          SendRelayRequest();
          if (prev == kP2PRelayRequestAccepted) ++c;
        }
        break;
      case kP2PRelayRequestAccepted:
        // Accepted without a relay-ready: the first time, the state drops back to port-known so
        // the request is sent again; after that retry, the search restarts from the list.
        if (prev == kP2PRelayRequestAccepted && n != 0) {
          if (c <= 0) {
            s_->relayState.store(kP2PRelayPortKnown);
            compare = kP2PRelayRequestAccepted;
          } else {
            n = 0;
            c = 0;
            s_->relayState.store(kP2PRelayAskList);
            compare = kRelayStateNone;
          }
        }
        break;
      default:
        // The worker sets the relayed state only after `connected`, which the
        // next pass sees; anything else waits out the tick.
        if (s_->connected.load()) continue;
        break;
    }
    Tick();
    const uint8_t state = s_->relayState.load();
    // compare differs from the new state after a change or a restart, which resets n to 0.
    n = compare != state ? 0 : n + 1;
    prev = cur;
    cur = state;
    early = remaining < kEarlyRelayBelow;
    if (--remaining == 0) return;
  }
}

// A server verdict outranks a connection, and a connection outranks a break or a time-out.
int ConnectJob::Finish() {
  const uint8_t status = s_->serverStatus.load();
  int result;
  if (IsVerdict(status)) {
    result = StatusResult(status);
  } else if (s_->connected.load()) {
    result = handle_;
  } else {
    // Also for a status of 128 to 252, which ends the relay phase without
    // being a verdict of its own.
    result = engine_.BreakRequested() ? kP2PConnectAborted : kP2PTimeOut;
  }
  // Only a failure wakes the worker, as its socket is about to close; on success Succeed has
  // already set workerStop.
  StopWorker(result < 0);
  // A library stop during the connect overrides every result, a success included.
  if (!engine_.Started()) result = kP2PNotStarted;
  if (result < 0) {
    if (s_->connected.load()) DebugPrint("p2p: connect %s: connected, but ends with %d", s_->didText, result);
    Release();
    return result;
  }
  // The channels are emptied after the settle pause and before the session threads start.
  clock_.SleepFor(milliseconds(kP2PSettleMs));
  p2p_reset_channels(*s_);
  if (const int r = p2p_start_session_threads(*s_); r != kP2PSuccess) {
    Release();
    return r;
  }
  // The session is published only once its threads run; if that fails, the threads are stopped
  // before the slot is released.
  if (const int r = engine_.PublishSession(handle_, session_); r != kP2PSuccess) {
    DebugPrint("p2p: connect %s: the library stopped meanwhile", s_->didText);
    p2p_stop_session_threads(*s_);
    Release();
    return kP2PNotStarted;
  }
  DebugPrint("p2p: connect %s: session %d %s via %s", s_->didText, handle_, s_->mode.load() ? "relayed" : "direct",
             p2p_endpoint_text(s_->peerAddress).c_str());
  return handle_;
}

// --- Worker -------------------------------------------------------------------------

void ConnectJob::Worker() {
  uint8_t body[kWorkerRoom];
  // The receive wait follows NextWaitMs, so scheduled repeats leave on time while messages keep
  // being answered.
  while (!s_->workerStop.load()) {
    sockaddr_in from{};
    uint8_t type = 0;
    uint16_t length = 0;
    const int r = p2p_receive_message(fd_, &from, NextWaitMs(), &type, &length, body, sizeof(body), &clock_);
    // StopWorker may have woken this receive; a stopped worker acts on nothing it received.
    if (s_->workerStop.load()) break;
    if (r == kP2PRecvOk) {
      OnMessage(type, body, length, from);
    } else if (r == kP2PRecvSocketError) {
      // The pause keeps a failing socket from spinning the loop.
      clock_.SleepFor(kConnectErrorPause);
    }
    if (!s_->workerStop.load()) SendDue();
  }
}

void ConnectJob::Ignore(uint8_t type, const sockaddr_in& from, const char* why) const {
  DebugPrint("p2p: connect %s: ignored 0x%02X from %s: %s", s_->didText, type, p2p_endpoint_text(from).c_str(), why);
}

bool ConnectJob::FromServer(uint8_t type, const sockaddr_in& from) const {
  if (p2p_is_server_address(from, s_->servers)) return true;
  Ignore(type, from, "not a rendezvous server");
  return false;
}

// The chosen relay matches by address alone, so its port changes do not matter; with chosen_only,
// relays from lists and announces are refused.
bool ConnectJob::FromRelay(uint8_t type, const sockaddr_in& from, bool chosen_only) const {
  in_addr_t chosen;
  {
    std::lock_guard<std::mutex> lock(s_->connectMutex);
    chosen = s_->relayAddress.sin_addr.s_addr;
  }
  if (chosen != 0 && from.sin_addr.s_addr == chosen) return true;
  if (!chosen_only) {
    for (in_addr_t relay : relays_) {
      if (relay == from.sin_addr.s_addr) return true;
    }
  }
  Ignore(type, from, chosen_only ? "not the chosen relay server" : "not a relay server");
  return false;
}

// The peer's address, the time and the mode are stored before connected is released, so a thread
// that sees connected reads them complete. Stopping the worker leaves the socket to the session.
void ConnectJob::Succeed(const sockaddr_in& from, uint8_t mode) {
  s_->peerAddress = from;
  s_->connectTime.store(engine_.WallSeconds());
  s_->mode.store(mode);
  s_->connected.store(true, std::memory_order_release);
  if (mode == 1) s_->relayState.store(kP2PRelayConnected);
  s_->workerStop.store(true);
}

void ConnectJob::OnRelayList(const uint8_t* body, uint16_t length) {
  const uint8_t state = s_->relayState.load();
  const int8_t f = s_->relayListCounter.load();
  // A list counts only while one is awaited, or again after one arrived if the counter runs.
  if (state != kP2PRelayAskList && !(state == kP2PRelayListReceived && f >= 1)) return;
  sockaddr_in relays[kMaxRelays];
  const int count = p2p_parse_relay_list(body, length, relays, kMaxRelays);
  if (count < 0) return;
  s_->relayState.store(kP2PRelayListReceived);
  const P2PDatagram hello = p2p_build_empty(kP2PRelayHello);
  // Every listed relay is remembered for FromRelay. With the counter off all get a hello at once
  // except the eighth, one tick later; with it on, only the eighth gets one, at once.
  for (int i = 0; i < count; ++i) {
    relays_.push_back(relays[i].sin_addr.s_addr);
    if (static_cast<size_t>(i) == kLateListEntry) {
      // With the counter off the eighth relay is greeted a tick after the others.
      Schedule(hello, relays[i], 1, f == 0 ? milliseconds(kP2PConnectTickMs) : qvt::Duration::zero());
    } else if (f == 0) {
      Send(hello, relays[i]);
    }
  }
}

void ConnectJob::OnMessage(uint8_t type, const uint8_t* body, uint16_t length, const sockaddr_in& from) {
  P2PWireDID did;
  switch (type) {
    // The server tells the WAN address; the LAN address is rebuilt from the engine's current LAN
    // text and the bound port.
    case kP2PHelloAnswer: {
      sockaddr_in wan;
      if (!FromServer(type, from) || !p2p_parse_address_body(body, length, &wan)) return;
      in_addr lan{};
      p2p_resolve_ipv4(engine_.LanAddressText().c_str(), &lan, addressing_);
      std::lock_guard<std::mutex> lock(s_->connectMutex);
      s_->wanAddress = wan;
      s_->lanAddress = sockaddr_in{};
      s_->lanAddress.sin_family = AF_INET;
      s_->lanAddress.sin_port = htons(bound_port_);
      s_->lanAddress.sin_addr = lan;
      return;
    }
    case kP2PConnectStatus: {
      uint8_t status;
      if (!FromServer(type, from) || !p2p_parse_status_body(body, length, &status)) return;
      // Only a missing or offline status may be replaced: offline then online gives online, but
      // online then offline stays online.
      const uint8_t now = s_->serverStatus.load();
      if (now == kP2PServerNoAnswer || now == kP2PServerOffline) s_->serverStatus.store(status);
      return;
    }
    // The server names the device's address; punches go there kPunchRepeats times.
    case kP2PPunchInstruction: {
      sockaddr_in device;
      if (s_->checkOnly.load() || !FromServer(type, from) || !p2p_parse_address_body(body, length, &device)) return;
      Schedule(p2p_build_did_message(kP2PPunch, s_->did), device, kPunchRepeats, qvt::Duration::zero());
      return;
    }
    // The device's punch carrying our DID is answered to whatever address it came from.
    case kP2PPunch:
      if (s_->checkOnly.load() || !p2p_parse_did_body(body, length, &did) || !p2p_did_equal(did, s_->did)) return;
      Send(p2p_build_did_message(kP2PPunch, s_->did), from);
      return;
    case kP2PPunchReady:
      if (s_->checkOnly.load() || !p2p_parse_did_body(body, length, &did) || !p2p_did_equal(did, s_->did)) return;
      Succeed(from, 0);
      return;
    case kP2PRelayList:
      if (FromServer(type, from)) OnRelayList(body, length);
      return;
    // The first relay to answer while the list is pending becomes the chosen one; the state change
    // makes later answers ignored.
    case kP2PRelayHelloAnswer: {
      const uint8_t state = s_->relayState.load();
      if (state != kP2PRelayAskList && state != kP2PRelayListReceived) return;
      if (!FromRelay(type, from, false)) return;
      {
        std::lock_guard<std::mutex> lock(s_->connectMutex);
        s_->relayAddress = from;
      }
      s_->relayState.store(kP2PRelayServerAnswered);
      Send(p2p_build_empty(kP2PRelayPortRequest), from);
      return;
    }
    // The port comes only from the chosen relay; its address is already set by the hello answer.
    case kP2PRelayPort: {
      const uint8_t state = s_->relayState.load();
      if (state != kP2PRelayAskList && state != kP2PRelayListReceived && state != kP2PRelayServerAnswered) return;
      uint32_t relay_id;
      uint16_t port;
      if (!FromRelay(type, from, true) || !p2p_parse_relay_port(body, length, &relay_id, &port)) return;
      {
        std::lock_guard<std::mutex> lock(s_->connectMutex);
        s_->relayId = relay_id;
        s_->relayAddress.sin_port = htons(port);
      }
      s_->relayState.store(kP2PRelayPortKnown);
      SendRelayRequest();
      return;
    }
    // Turns the list counter on only if it is off, leaving a running count alone.
    case kP2PRelayAccepted: {
      if (!FromServer(type, from)) return;
      s_->relayState.store(kP2PRelayRequestAccepted);
      int8_t off = 0;
      s_->relayListCounter.compare_exchange_strong(off, 1);
      return;
    }
    case kP2PRelayAnnounceRequest: {
      // From a rendezvous server, or from a relay this connect has chosen:
      // a relay that asks for the announce itself is otherwise never reached.
      sockaddr_in target;
      uint32_t relay_id;
      if (!p2p_is_server_address(from, s_->servers) && !FromRelay(type, from, false)) return;
      if (!p2p_parse_relay_announce_request(body, length, &target, &relay_id)) return;
      // Remembering the target lets its later relay-ready pass FromRelay.
      relays_.push_back(target.sin_addr.s_addr);
      Schedule(p2p_build_relay_announce(relay_id, s_->did, s_->role), target, kPunchRepeats, qvt::Duration::zero());
      return;
    }
    case kP2PRelayReady:
      if (!p2p_parse_did_body(body, length, &did) || !p2p_did_equal(did, s_->did)) return;
      if (FromRelay(type, from, false)) Succeed(from, 1);
      return;
    default:
      // Status notes (0x11, 0x13), relay-forward starts (0x90) and anything
      // else: nothing to do.
      return;
  }
}

}  // namespace

// Thread entry for the worker; the job outlives it because Run joins the worker before returning.
void p2p_connect_worker(void* connect) { static_cast<ConnectJob*>(connect)->Worker(); }

int p2p_connect_core(P2PEngine& engine, const char* prefix, int32_t serial, const char* suffix,
                     P2PConnectFlags flags, int port, const char* init_string) {
  ConnectJob job(engine, flags);
  return job.Run(prefix, serial, suffix, port, init_string);
}

int P2PEngine::Connect(const char* did_or_address, P2PConnectFlags flags, int port) {
  char queried[kP2PDidTextSize] = "";
  const char* text = did_or_address;
  // A dot marks an address; the device there is asked for its DID first.
  if (text && strchr(text, '.')) {
    // A device on the LAN named by its address: its DID first. A device that
    // does not answer leaves the text empty, which is no DID.
    QueryDID(text, queried, sizeof(queried));
    text = queried;
  }
  P2PWireDID did;
  if (p2p_did_from_input(text, &did) != kP2PSuccess) return kP2PInvalidDID;
  return p2p_connect_core(*this, did.prefix, static_cast<int32_t>(did.serial), did.suffix, flags, port, nullptr);
}

int P2PEngine::ConnectByServer(const char* did_text, P2PConnectFlags flags, int port, const char* init_string) {
  // Unlike Connect, this call always needs an init string, which selects the servers to ask.
  if (!init_string) return kP2PInvalidArgument;
  P2PWireDID did;
  if (p2p_did_from_input(did_text, &did) != kP2PSuccess) return kP2PInvalidDID;
  return p2p_connect_core(*this, did.prefix, static_cast<int32_t>(did.serial), did.suffix, flags, port, init_string);
}
