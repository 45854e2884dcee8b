// Network detection and the DID query of a device by its address.
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "base/log.h"
#include "base/util.h"
#include "p2p/engine.h"

namespace {

// The first hello answer can take the full round trip, so it gets 5000 ms; each later answer gets
// a fresh 1000 ms deadline of its own.
constexpr int kFirstAnswerWaitMs = 5000;
constexpr int kLaterAnswerWaitMs = 1000;
constexpr size_t kBodyRoom = 1280;
// Up to 15 searches with a 100 ms window each, so a device that never answers makes QueryDID
// return -1 after about 1.5 s.
constexpr int kQueryTries = 15;
constexpr int kQueryWaitMs = 100;

// Datagrams still read without waiting once a deadline has passed: what
// arrived in time is not lost to a late look, and a flood cannot hold a wait.
constexpr int kLateReads = 16;

// Receives messages until a deadline on the engine's clock. Skipped
// datagrams do not extend the wait.
class DeadlineReceiver {
 public:
  // The deadline is fixed here, so the time budget counts from when the receiver is made, not from
  // each call to Next.
  DeadlineReceiver(int socket, qvt::Clock& clock, int wait_ms)
      : socket_(socket), clock_(clock), deadline_(clock.Now() + std::chrono::milliseconds(wait_ms)) {}

  // A P2PReceiveResult for the next datagram; kP2PRecvTimeout once the time
  // is up.
  int Next() {
    // While time remains, the wait is rounded up to whole milliseconds: 0.3 ms left becomes a 1 ms
    // wait instead of 0, which reads without waiting.
    int wait_ms = 0;
    const auto left = deadline_ - clock_.Now();
    if (left > qvt::Duration::zero()) {
      wait_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    } else if (late_reads_++ >= kLateReads) {
      return kP2PRecvTimeout;
    }
    // Cleared so a failed read never leaves the previous sender's address for callers that compare
    // it.
    from = sockaddr_in{};
    return p2p_receive_message(socket_, &from, wait_ms, &type, &length, body, sizeof(body), &clock_);
  }

  // The last datagram read by Next; each call overwrites these fields.
  sockaddr_in from{};
  uint8_t type = 0;
  uint16_t length = 0;
  uint8_t body[kBodyRoom];

 private:
  int socket_;
  qvt::Clock& clock_;
  qvt::Clock::TimePoint deadline_;
  int late_reads_ = 0;
};

}  // namespace

int P2PEngine::Detect(bool resolve_only, P2PNetInfo* info_out, int port, const char* init_string,
                      sockaddr_in records_out[kP2PServerCount]) {
  P2PNetInfo info{};
  info.namesResolved = 1;
  SafeStrCpy(info.lanAddress, "0.0.0.0", sizeof(info.lanAddress));
  SafeStrCpy(info.wanAddress, "0.0.0.0", sizeof(info.wanAddress));
  // Every return path goes through finish, so info_out shows how far detection got even on
  // failure.
  auto finish = [&](int result) {
    if (info_out) *info_out = info;
    return result;
  };

  const P2PAddressing addressing = Addressing();
  P2PServerNames names;
  p2p_init_string_servers(init_string, &names);
  sockaddr_in records[kP2PServerCount];
  // Once one name fails to resolve, later servers are not tried; for example, if server 1 fails,
  // records 1 and 2 keep family and port but address 0.0.0.0.
  bool resolving = true;
  for (int k = 0; k < kP2PServerCount; ++k) {
    records[k] = sockaddr_in{};
    records[k].sin_family = AF_INET;
    records[k].sin_port = htons(settings_.server_port);
    if (!resolving) continue;
    in_addr address{};
    if (p2p_resolve_ipv4(names.names[k], &address, addressing) == 0) {
      records[k].sin_addr = address;
    } else {
      info.namesResolved = 0;
      resolving = false;
    }
  }
  if (records_out) memcpy(records_out, records, sizeof(records));
  // Only a detect run with the engine's stored init string replaces the engine's server addresses.
  if (IsStoredInitString(init_string)) {
    std::lock_guard<std::mutex> state(state_mutex_);
    memcpy(server_addresses_, records, sizeof(records));
  }
  // Resolution only: no socket is opened. The device listener uses this to fill its server list.
  if (resolve_only) return finish(kP2PSuccess);

  const int fd = p2p_udp_socket(addressing);
  if (fd < 0) {
    DebugPrint("p2p: detect: no socket");
    return finish(kP2PSocketFailed);
  }
  p2p_enable_broadcast(fd);
  if (p2p_bind_port(fd, port, nullptr) < 0) {
    DebugPrint("p2p: detect: cannot bind port %d", port);
    close(fd);
    return finish(kP2PSocketFailed);
  }

  const P2PDatagram hello = p2p_build_empty(kP2PServerHello);
  for (const sockaddr_in& server : records) {
    // An unresolved server has no address to greet.
    if (server.sin_addr.s_addr != 0) p2p_send_to(hello.bytes, hello.size, fd, server, addressing);
  }

  // Up to three answers from the server port, each with a deadline of its
  // own. Only datagrams from the servers' addresses count.
  uint16_t mapped_port[kP2PServerCount] = {};
  // Set when a hello answer comes from a server address but not from the server port.
  bool other_port_answered = false;
  sockaddr_in last_source{};
  int k = 0;
  // k counts answers from the server port. Each counted answer opens a new window, and mapped_port
  // is filled in order of arrival, not by server.
  while (k < kP2PServerCount) {
    DeadlineReceiver receiver(fd, clock_, k == 0 ? kFirstAnswerWaitMs : kLaterAnswerWaitMs);
    bool next = false;
    for (;;) {
      const int r = receiver.Next();
      // A window that ends without a counted answer also ends the whole loop through next, so
      // later servers get no wait.
      if (r == kP2PRecvTimeout || r == kP2PRecvSocketError) break;
      if (!p2p_is_server_address(receiver.from, records)) {
        DebugPrint("p2p: detect: ignored a datagram from %s, not a configured server",
                   p2p_endpoint_text(receiver.from).c_str());
        continue;
      }
      // Datagrams of another type, size or receive result are skipped, and skipping does not
      // extend the window.
      if (r != kP2PRecvOk || receiver.type != kP2PHelloAnswer || receiver.length != kP2PWireAddressSize) continue;
      sockaddr_in mapped{};
      p2p_parse_address_body(receiver.body, receiver.length, &mapped);
      inet_ntop(AF_INET, &mapped.sin_addr, info.wanAddress, sizeof(info.wanAddress));
      // Written for every valid answer. An other-port answer is overwritten by the next one in the
      // same window.
      mapped_port[k] = ntohs(mapped.sin_port);
      last_source = receiver.from;
      // An answer from the server port is the one that counts. It also makes this WAN address the
      // engine's.
      if (ntohs(receiver.from.sin_port) == settings_.server_port) {
        {
          std::lock_guard<std::mutex> state(state_mutex_);
          SafeStrCpy(wan_address_text_, info.wanAddress, sizeof(wan_address_text_));
        }
        info.serverReachable = 1;
        info.serverAnswered = 1;
        ++k;
        next = true;
        break;
      }
      other_port_answered = true;
    }
    if (!next) break;
  }

  // The LAN address comes from the source of the last valid hello answer read.
  if (info.serverReachable) {
    p2p_local_address_text(last_source, info.lanAddress);
    std::lock_guard<std::mutex> state(state_mutex_);
    SafeStrCpy(lan_address_text_, info.lanAddress, sizeof(lan_address_text_));
  }
  // Only the first two mapped ports are compared. Example: 40000 and 40001 gives symmetric; 40000
  // twice gives open with an other-port answer and restricted without one; a second server that
  // never answered gives undetermined.
  if (mapped_port[0] == 0 || mapped_port[1] == 0) {
    info.natType = kP2PNatUndetermined;
  } else if (mapped_port[0] != mapped_port[1]) {
    info.natType = kP2PNatSymmetric;
  } else {
    info.natType = other_port_answered ? kP2PNatOpen : kP2PNatRestricted;
  }
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    // Marks when detection last ran; kP2PRedetectSeconds after this, the server names are resolved
    // again.
    detect_time_ = WallSeconds();
  }
  close(fd);
  DebugPrint("p2p: detect: NAT type %u, LAN %s, WAN %s", info.natType, info.lanAddress, info.wanAddress);
  return finish(kP2PSuccess);
}

// Runs a full detect with the stored init string, so it also refreshes the engine's server
// addresses.
int P2PEngine::NetworkDetect(P2PNetInfo* info, int port) {
  if (!Started()) return kP2PNotStarted;
  if (!info) return kP2PInvalidArgument;
  return Detect(false, info, port, StoredInitString().c_str(), nullptr);
}

int P2PEngine::LanBroadcast(const uint8_t* buffer, size_t length, int socket) {
  return p2p_lan_broadcast(buffer, length, socket, settings_.lan_search_port, interfaces(),
                           settings_.lan_search_networks, Addressing());
}

// Returns 0 with the DID text, or -1 if no answer came after every try, -2 for bad arguments or a
// DID that cannot be written out, -3 for an unparsable address, and -4 for socket, send or receive
// errors or an unexpected answer.
int P2PEngine::QueryDID(const char* ip_text, char* did_out, size_t did_size) {
  if (!ip_text || !did_out || did_size == 0) return -2;
  did_out[0] = '\0';
  sockaddr_in device{};
  if (!p2p_parse_ipv4(ip_text, &device.sin_addr)) return -3;
  device.sin_family = AF_INET;
  device.sin_port = htons(settings_.lan_search_port);

  const P2PAddressing addressing = Addressing();
  const int fd = p2p_udp_socket(addressing);
  if (fd < 0) return -4;
  p2p_enable_broadcast(fd);
  const P2PDatagram search = p2p_build_empty(kP2PLanSearch);
  int result = -1;
  // Retries stop as soon as result leaves -1.
  for (int attempt = 0; attempt < kQueryTries && result == -1; ++attempt) {
    if (p2p_send_to(search.bytes, search.size, fd, device, addressing) < 0) {
      result = -4;
      break;
    }
    DeadlineReceiver receiver(fd, clock_, kQueryWaitMs);
    for (;;) {
      const int r = receiver.Next();
      if (r == kP2PRecvTimeout) break;
      if (r == kP2PRecvSocketError) {
        result = -4;
        break;
      }
      // Only the sender's address is compared, not its port.
      if (receiver.from.sin_addr.s_addr != device.sin_addr.s_addr) {
        DebugPrint("p2p: DID query: ignored a datagram from %s, not %s", p2p_endpoint_text(receiver.from).c_str(),
                   ip_text);
        continue;
      }
      P2PWireDID did;
      // Any other answer from the device ends the query with -4 instead of trying again.
      if (r != kP2PRecvOk || receiver.type != kP2PPunch || receiver.length != kP2PWireDIDSize ||
          !p2p_parse_did_body(receiver.body, receiver.length, &did)) {
        DebugPrint("p2p: DID query: %s answered with something else (type 0x%02X, %u bytes)", ip_text,
                   receiver.type, receiver.length);
        result = -4;
      } else {
        result = p2p_format_did(did, did_out, did_size) >= 0 ? 0 : -2;
      }
      break;
    }
  }
  close(fd);
  return result;
}
