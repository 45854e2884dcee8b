#include "p2p/net.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "p2p/wire.h"
#include "sdk/common/util.h"

namespace {

constexpr int kNothing = 0;

// Waits and receives one datagram. Returns its full size (which may exceed
// length: the rest was cut off), kNothing when none came in time, -1 on error.
// *arrived tells an empty datagram apart from none.
ssize_t WaitAndReceive(int socket, uint8_t* buffer, size_t length, sockaddr_in* source, int timeout_ms,
                       bool* arrived) {
  *arrived = false;
  memset(buffer, 0, length);
  pollfd fd{socket, POLLIN, 0};
  const int ready = poll(&fd, 1, timeout_ms < 0 ? 0 : timeout_ms);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return kNothing;
  if (ready < 0) return -1;
  sockaddr_storage from{};
  socklen_t from_len = sizeof(from);
  const ssize_t n = recvfrom(socket, buffer, length, MSG_TRUNC | MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &from_len);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kNothing : -1;
  *arrived = true;
  if (source) {
    *source = sockaddr_in{};
    source->sin_family = AF_INET;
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

int p2p_recv_from(int socket, uint8_t* buffer, size_t length, sockaddr_in* source, int timeout_ms) {
  bool arrived = false;
  const ssize_t n = WaitAndReceive(socket, buffer, length, source, timeout_ms, &arrived);
  if (n < 0) return -1;
  return static_cast<int>(static_cast<size_t>(n) < length ? static_cast<size_t>(n) : length);
}

int p2p_receive_message(int socket, sockaddr_in* source, int timeout_ms, uint8_t* type, uint16_t* length,
                        uint8_t* body, size_t room) {
  uint8_t buffer[kP2PMaxDatagram];
  sockaddr_in from{};
  bool arrived = false;
  const ssize_t n = WaitAndReceive(socket, buffer, sizeof(buffer), &from, timeout_ms, &arrived);
  if (n < 0) return kP2PRecvSocketError;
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
