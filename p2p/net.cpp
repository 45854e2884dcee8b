/*
 * Wraps POSIX UDP sockets for the P2P code, keeping callers on IPv4 socket addresses while NAT64
 * mode runs IPv6 sockets underneath. Outgoing addresses are rewritten behind the prefix or as
 * IPv4-mapped, and incoming IPv6 sources are cut back to their last four bytes. Waits go through
 * p2p_wait_readable_any, which calls poll() directly on the system clock and otherwise looks
 * without blocking inside the injected clock's WaitFor. WaitAndReceive joins waiting and receiving
 * for both p2p_recv_from and p2p_receive_message. Resolution builds numeric addresses for the
 * socket's family, and the probes ask for routes with connect().
 */
#include "p2p/net.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "base/util.h"
#include "p2p/wire.h"

// p2p_nat64_address keeps the first twelve bytes of this prefix and overwrites the last four.
const in6_addr kP2PWellKnownNat64Prefix = {{{0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};

namespace {

// Zero doubles as p2p_recv_from's time-out result, because WaitAndReceive's count passes through
// it unchanged.
constexpr int kNothing = 0;
constexpr int kFreePortTries = 1000;
constexpr uint32_t kFreePortFirst = 10000;
constexpr uint32_t kFreePortLast = 29999;

int SocketFamily(int socket) {
  int family = AF_UNSPEC;
  socklen_t len = sizeof(family);
  // SO_DOMAIN is read so that p2p_bind_port binds in the socket's own family; a failing query
  // gives AF_UNSPEC, which BindOnce binds as IPv4.
  if (getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &family, &len) != 0) return AF_UNSPEC;
  return family;
}

int BindOnce(int socket, int family, uint16_t port) {
  if (family == AF_INET6) {
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    any.sin6_port = htons(port);
    return bind(socket, reinterpret_cast<const sockaddr*>(&any), sizeof(any));
  }
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = htons(port);
  return bind(socket, reinterpret_cast<const sockaddr*>(&any), sizeof(any));
}

int SendToAddress(int socket, const uint8_t* buffer, size_t length, const void* address, socklen_t size) {
  const ssize_t n = sendto(socket, buffer, length, 0, static_cast<const sockaddr*>(address), size);
  return n < 0 ? -1 : static_cast<int>(n);
}

bool IsSystemClock(qvt::Clock* clock) {
  return clock == nullptr || dynamic_cast<qvt::SystemClock*>(clock) != nullptr;
}

// Waits and receives one datagram. Returns its full size (which may exceed
// length: the rest was cut off), kNothing when none came in time, -1 on error.
// *arrived tells an empty datagram apart from none.
ssize_t WaitAndReceive(int socket, uint8_t* buffer, size_t length, sockaddr_in* source, int timeout_ms,
                       qvt::Clock* clock, bool* arrived) {
  *arrived = false;
  // Zeroed first so that bytes past a short datagram never hold data from an earlier one.
  memset(buffer, 0, length);
  const int ready = p2p_wait_readable(socket, timeout_ms, clock);
  if (ready == 0) return kNothing;
  if (ready < 0) return -1;
  sockaddr_storage from{};
  socklen_t from_len = sizeof(from);
  // MSG_TRUNC makes recvfrom report the datagram's real length even when it was cut. MSG_DONTWAIT
  // keeps the call from blocking if the readiness poll() saw is gone, which then counts as nothing
  // received.
  const ssize_t n = recvfrom(socket, buffer, length, MSG_TRUNC | MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &from_len);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kNothing : -1;
  *arrived = true;
  if (source) {
    *source = sockaddr_in{};
    source->sin_family = AF_INET;
    // The NAT64 and the IPv4-mapped forms both carry the IPv4 address in their last four bytes, so
    // either works here; a source of any other family leaves address and port zero.
    if (from.ss_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&from);
      source->sin_port = v6->sin6_port;
      memcpy(&source->sin_addr, v6->sin6_addr.s6_addr + 12, 4);
    } else if (from.ss_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(&from);
      source->sin_port = v4->sin_port;
      source->sin_addr = v4->sin_addr;
    }
  }
  return n;
}

}  // namespace

std::string p2p_endpoint_text(const sockaddr_in& endpoint) {
  char ip[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &endpoint.sin_addr, ip, sizeof(ip));
  // If inet_ntop fails, the address shows as "?".
  return std::string(ip) + ":" + std::to_string(ntohs(endpoint.sin_port));
}

bool p2p_same_endpoint(const sockaddr_in& a, const sockaddr_in& b) {
  // The family field is ignored, so endpoints match on address and port alone.
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

void p2p_wake_waiters(int socket) {
  // A receive shut-down makes the socket readable for poll() at once, even
  // an unconnected UDP socket (shutdown() then reports ENOTCONN, ignored).
  if (socket >= 0) shutdown(socket, SHUT_RD);
}

bool p2p_parse_ipv4(const char* text, in_addr* out) {
  in_addr parsed{};
  // inet_pton accepts only full dotted quads, so "10.1" and host names return false; out is
  // optional, which allows a pure syntax check.
  if (!text || inet_pton(AF_INET, text, &parsed) != 1) return false;
  if (out) *out = parsed;
  return true;
}

sockaddr_in6 p2p_nat64_address(const sockaddr_in& v4, const in6_addr& prefix) {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = v4.sin_port;
  a.sin6_addr = prefix;
  memcpy(a.sin6_addr.s6_addr + 12, &v4.sin_addr, 4);
  return a;
}

sockaddr_in6 p2p_mapped_address(const sockaddr_in& v4) {
  in6_addr mapped{};
  // Ten zero bytes, then ff ff, then the IPv4 address, giving ::ffff:a.b.c.d.
  mapped.s6_addr[10] = 0xff;
  mapped.s6_addr[11] = 0xff;
  return p2p_nat64_address(v4, mapped);
}

int p2p_udp_socket(const P2PAddressing& addressing) {
  const int family = addressing.nat64 ? AF_INET6 : AF_INET;
  const int s = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (family == AF_INET6) {
    // Broadcasts go out as IPv4-mapped addresses, which needs a dual-stack socket.
    const int off = 0;
    // A failing setsockopt is ignored, and the socket is still returned.
    setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
  }
  return s;
}

int p2p_enable_broadcast(int socket) {
  const int on = 1;
  return setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0 ? 0 : -1;
}

int p2p_bind_port(int socket, int port, sockaddr_in* bound) {
  if (bound) *bound = sockaddr_in{};
  if (port < 0 || port > 65535) return -1;
  const int family = SocketFamily(socket);
  int result = -1;
  if (port != 0) {
    // A fixed port gets exactly one bind attempt.
    if (BindOnce(socket, family, static_cast<uint16_t>(port)) == 0) result = port;
  } else {
    // A failed bind leaves the socket unbound, so the next random candidate can be tried on the
    // same socket; after 1000 failures result stays -1.
    for (int i = 0; i < kFreePortTries && result < 0; ++i) {
      const auto candidate = static_cast<uint16_t>(qvt::RandomBetween(kFreePortFirst, kFreePortLast));
      if (BindOnce(socket, family, candidate) == 0) result = candidate;
    }
  }
  if (result >= 0 && bound) {
    // Reported as IPv4 even for an IPv6 socket, matching the IPv4-only view that callers have.
    bound->sin_family = AF_INET;
    bound->sin_port = htons(static_cast<uint16_t>(result));
    bound->sin_addr.s_addr = 0;
  }
  return result;
}

int p2p_send_to(const uint8_t* buffer, size_t length, int socket, const sockaddr_in& to,
                const P2PAddressing& addressing) {
  if (addressing.nat64) {
    const sockaddr_in6 a = p2p_nat64_address(to, addressing.nat64_prefix);
    return SendToAddress(socket, buffer, length, &a, sizeof(a));
  }
  sockaddr_in a = to;
  // The family is forced here, so callers need not set sin_family.
  a.sin_family = AF_INET;
  return SendToAddress(socket, buffer, length, &a, sizeof(a));
}

int p2p_send_broadcast_to(const uint8_t* buffer, size_t length, int socket, const sockaddr_in& to,
                          const P2PAddressing& addressing) {
  if (addressing.nat64) {
    // Broadcasts bypass the NAT64 prefix and go to the IPv4-mapped address, which the dual-stack
    // socket sends as IPv4.
    const sockaddr_in6 a = p2p_mapped_address(to);
    return SendToAddress(socket, buffer, length, &a, sizeof(a));
  }
  return p2p_send_to(buffer, length, socket, to, addressing);
}

int p2p_wait_readable(int socket, int timeout_ms, qvt::Clock* clock) {
  const int r = p2p_wait_readable_any(&socket, 1, timeout_ms, clock);
  // Index 0 readable becomes 1, none readable (-1) becomes 0 and error (-2) becomes -1.
  return r == 0 ? 1 : r == -1 ? 0 : -1;
}

int p2p_wait_readable_any(const int* sockets, size_t count, int timeout_ms, qvt::Clock* clock) {
  // A negative timeout would make poll() wait without limit, so it is clamped to an immediate
  // look.
  if (timeout_ms < 0) timeout_ms = 0;
  std::vector<pollfd> fds(count);
  for (size_t i = 0; i < count; ++i) fds[i] = pollfd{sockets[i], POLLIN, 0};
  int result = -1;
  // Looks once, waiting up to wait_ms; true when the wait is over.
  auto look = [&](int wait_ms) {
    for (pollfd& p : fds) p.revents = 0;
    const int r = poll(fds.data(), fds.size(), wait_ms);
    if (r < 0) {
      // An interrupted poll() leaves result at -1, so on the system clock it reads as a time-out.
      if (errno != EINTR) result = -2;
    } else if (r > 0) {
      for (size_t i = 0; i < count && result == -1; ++i) {
        // Any revents counts, error and hang-up included, and the lowest index wins when several
        // sockets are ready.
        if (fds[i].revents) result = static_cast<int>(i);
      }
    }
    return result != -1;
  };
  if (IsSystemClock(clock)) {
    look(timeout_ms);
    return result;
  }
  // On another clock the sockets are looked at without waiting and the clock
  // decides when the time is up.
  std::mutex mutex;
  std::condition_variable never_notified;
  std::unique_lock<std::mutex> lock(mutex);
  // The mutex and condition variable are local and never notified here, so only the predicate's
  // look and the clock's time-out end the wait.
  clock->WaitFor(lock, never_notified, std::chrono::milliseconds(timeout_ms), [&] { return look(0); });
  return result;
}

int p2p_recv_from(int socket, uint8_t* buffer, size_t length, sockaddr_in* source, int timeout_ms,
                  qvt::Clock* clock) {
  bool arrived = false;
  const ssize_t n = WaitAndReceive(socket, buffer, length, source, timeout_ms, clock, &arrived);
  if (n < 0) return -1;
  // MSG_TRUNC can report more than length, so the count is clamped: a 2000-byte datagram into a
  // 1440-byte buffer returns 1440. An empty datagram also returns 0, the same as a time-out.
  return static_cast<int>(static_cast<size_t>(n) < length ? static_cast<size_t>(n) : length);
}

int p2p_receive_message(int socket, sockaddr_in* source, int timeout_ms, uint8_t* type, uint16_t* length,
                        uint8_t* body, size_t room, qvt::Clock* clock) {
  uint8_t buffer[kP2PMaxDatagram];
  sockaddr_in from{};
  bool arrived = false;
  const ssize_t n = WaitAndReceive(socket, buffer, sizeof(buffer), &from, timeout_ms, clock, &arrived);
  if (n < 0) return kP2PRecvSocketError;
  // arrived separates a time-out from an empty datagram, which still goes on to the check below;
  // source is written only once something has arrived.
  if (!arrived) return kP2PRecvTimeout;
  if (source) *source = from;
  uint8_t t = 0;
  uint16_t len = 0;
  // n may exceed the buffer: the check then rejects the datagram as over-long
  // before reading past what was received.
  const size_t size = static_cast<size_t>(n);
  const int result = p2p_check_datagram(buffer, size, &t, &len, body, room);
  if (type) *type = t;
  if (length) *length = len;
  if (result != kP2PRecvOk) {
    char ip[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof(ip));
    DebugPrint("p2p: dropped datagram from %s:%u: %s (type 0x%02X, size %zu)", ip, ntohs(from.sin_port),
               p2p_receive_result_text(result), t, size);
  }
  return result;
}

int p2p_resolve_address(int family, const char* name, uint16_t port, sockaddr_storage* out,
                        socklen_t* out_length, const in6_addr& nat64_prefix) {
  if (!name || !*name || !out || !out_length) return -1;
  in_addr v4{};
  // Dotted literals skip the lookup; any other name takes the first IPv4 result of getaddrinfo.
  if (!p2p_parse_ipv4(name, &v4)) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) {
      DebugPrint("p2p: cannot resolve server name %s", name);
      return -1;
    }
    v4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (family == AF_INET6) {
    sockaddr_in plain{};
    plain.sin_addr = v4;
    const sockaddr_in6 behind = p2p_nat64_address(plain, nat64_prefix);
    inet_ntop(AF_INET6, &behind.sin6_addr, text, sizeof(text));
  } else {
    inet_ntop(AF_INET, &v4, text, sizeof(text));
  }
  // Eight bytes hold any port up to "65535" plus its NUL.
  char service[8];
  snprintf(service, sizeof(service), "%u", static_cast<unsigned>(port));
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* result = nullptr;
  if (getaddrinfo(text, service, &hints, &result) != 0) return -1;
  if (!result) return -2;
  // The copy is capped at the storage size, and the rest of *out stays zeroed.
  const socklen_t size = result->ai_addrlen < sizeof(*out) ? result->ai_addrlen : sizeof(*out);
  *out = sockaddr_storage{};
  memcpy(out, result->ai_addr, size);
  *out_length = size;
  freeaddrinfo(result);
  return 0;
}

int p2p_resolve_ipv4(const char* name, in_addr* out, const P2PAddressing& addressing) {
  sockaddr_storage resolved{};
  socklen_t length = 0;
  const int family = addressing.nat64 ? AF_INET6 : AF_INET;
  const int r = p2p_resolve_address(family, name, 0, &resolved, &length, addressing.nat64_prefix);
  if (r != 0) return r;
  if (resolved.ss_family == AF_INET6) {
    // The NAT64 address keeps the IPv4 address in its last four bytes, so reading them back
    // recovers it.
    memcpy(out, reinterpret_cast<const sockaddr_in6*>(&resolved)->sin6_addr.s6_addr + 12, 4);
  } else {
    *out = reinterpret_cast<const sockaddr_in*>(&resolved)->sin_addr;
  }
  return 0;
}

void p2p_local_address_text(const sockaddr_in& toward, char out[16]) {
  snprintf(out, 16, "0.0.0.0");
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  sockaddr_in to = toward;
  to.sin_family = AF_INET;
  if (to.sin_port == 0) to.sin_port = htons(kP2PServerPort);  // connect() needs a port
  sockaddr_in local{};
  socklen_t len = sizeof(local);
  // On a UDP socket, connect() only picks a route and a local address, and getsockname then reads
  // that address.
  if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
    inet_ntop(AF_INET, &local.sin_addr, out, 16);
  }
  close(s);
}

int p2p_probe_ipv4(const char* probe_address) {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // A socket that cannot be created reports not usable (0), whereas a missing or non-literal
  // address reports -1.
  if (s < 0) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  // AI_NUMERICHOST rejects names, and port 80 is there only because connect() needs a port.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (!probe_address || getaddrinfo(probe_address, "80", &hints, &found) != 0) {
    close(s);
    return -1;
  }
  int usable = 0;
  for (const addrinfo* a = found; a && !usable; a = a->ai_next) {
    if (connect(s, a->ai_addr, a->ai_addrlen) == 0) usable = 1;
  }
  freeaddrinfo(found);
  close(s);
  return usable;
}

int p2p_probe_nat64(const char* probe_address, const in6_addr& nat64_prefix) {
  sockaddr_in target{};
  // The address is checked before any socket is made, so a bad literal returns -1 without touching
  // the network.
  if (!p2p_parse_ipv4(probe_address, &target.sin_addr)) return -1;
  target.sin_port = htons(80);
  const int s = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  const sockaddr_in6 behind = p2p_nat64_address(target, nat64_prefix);
  const int usable = connect(s, reinterpret_cast<const sockaddr*>(&behind), sizeof(behind)) == 0 ? 1 : 0;
  close(s);
  return usable;
}
