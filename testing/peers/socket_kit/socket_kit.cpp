#include "testing/peers/socket_kit/socket_kit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace peers {

// The eventfd counter starts at zero; Signal adds one, which keeps fd() readable for every poll
// until Clear reads the counter back to zero.
StopSignal::StopSignal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
StopSignal::~StopSignal() {
  if (fd_ >= 0) close(fd_);
}
void StopSignal::Signal() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof(one));
}
// A read of a nonblocking eventfd takes the whole counter at once, so the next read fails and the
// loop ends.
void StopSignal::Clear() {
  uint64_t value;
  while (read(fd_, &value, sizeof(value)) > 0) {
  }
}

namespace {
int BindLoopback(int fd, const char* address, uint16_t port, uint16_t* bound_port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (inet_pton(AF_INET, address, &local.sin_addr) != 1) return -1;
  const int on = 1;
  // SO_REUSEADDR lets a port of a recently closed socket be bound again; port 0 gets a port the
  // kernel picks, which getsockname reports through bound_port.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return -1;
  socklen_t size = sizeof(local);
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  if (bound_port) *bound_port = ntohs(local.sin_port);
  return 0;
}
}  // namespace

int ListenLoopback(uint16_t port, int backlog, uint16_t* bound_port) {
  return ListenTcp("127.0.0.1", port, backlog, bound_port);
}

int ListenTcp(const char* address, uint16_t port, int backlog, uint16_t* bound_port) {
  in_addr parsed{};
  if (inet_pton(AF_INET, address, &parsed) != 1 || (ntohl(parsed.s_addr) >> 24) != 127) return -1;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (BindLoopback(fd, address, port, bound_port) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int BindUdp(const char* address, uint16_t port, uint16_t* bound_port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (BindLoopback(fd, address, port, bound_port) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

Wait WaitReadable(int fd, const StopSignal& stop, int timeout_ms) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    const int n = poll(fds, 2, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    // A readable stop signal wins over a ready socket, and any poll error but EINTR reads as
    // stopped.
    if (n < 0 || fds[1].revents) return Wait::kStopped;
    if (n == 0) return Wait::kTimeout;
    return Wait::kReady;
  }
}

int AcceptClient(int listen_fd, const StopSignal& stop) {
  for (;;) {
    // Waits without a timeout, for a client or the stop signal; a failed accept is retried.
    if (WaitReadable(listen_fd, stop, -1) != Wait::kReady) return -1;
    const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A send to a client that stops reading fails after 2 s instead of blocking, so SendAll
    // returns false.
    const timeval send_limit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof(send_limit));
    return fd;
  }
}

bool SendAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE; a send of zero
    // bytes also counts as failure.
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string ReadRequestHead(int fd, const StopSignal& stop, int timeout_ms, size_t max_bytes) {
  std::string head;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Stops at the blank line, at max_bytes, at the deadline, on stop or when the peer closes, and
  // returns what it has; the result may hold bytes past the blank line or run up to 4095 bytes
  // beyond max_bytes.
  while (head.size() < max_bytes && head.find("\r\n\r\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || WaitReadable(fd, stop, static_cast<int>(left)) != Wait::kReady) break;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<size_t>(n));
  }
  return head;
}

std::set<std::string> UdpBoundAddresses(uint16_t port) {
  std::set<std::string> addresses;
  FILE* table = fopen("/proc/net/udp", "re");
  if (!table) return addresses;
  char line[512];
  if (!fgets(line, sizeof(line), table)) {  // the column titles
    fclose(table);
    return addresses;
  }
  while (fgets(line, sizeof(line), table)) {
    unsigned address = 0, bound_port = 0;
    // "  12: 0100007F:7D6C ...": the address as the kernel holds it, in network order.
    if (sscanf(line, " %*u: %8X:%4X", &address, &bound_port) != 2 || bound_port != port) continue;
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, text, sizeof(text));
    addresses.insert(text);
  }
  fclose(table);
  return addresses;
}

int64_t TcpUnreadFrom(uint16_t remote_port) {
  FILE* table = fopen("/proc/net/tcp", "re");
  if (!table) return -1;
  int64_t unread = -1;
  char line[512];
  if (fgets(line, sizeof(line), table)) {  // the column titles
    while (fgets(line, sizeof(line), table)) {
      unsigned port = 0, state = 0, receive_queue = 0;
      constexpr unsigned kEstablished = 1;
      // The fields taken are the remote port, the state (1 is established) and the receive queue,
      // the second half of the tx:rx queue column.
      if (sscanf(line, " %*u: %*8X:%*4X %*8X:%4X %2X %*8X:%8X", &port, &state, &receive_queue) != 3 ||
          port != remote_port || state != kEstablished) {
        continue;
      }
      // The first match lifts -1 to 0 and the queues of all matching connections are summed; -1
      // remains only when none match.
      unread = std::max<int64_t>(unread, 0) + receive_queue;
    }
  }
  fclose(table);
  return unread;
}

std::string DecodeRequestValue(std::string_view value) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // A '%' counts only with two hex digits after it: "a%2Fb" gives "a/b", while "%G1" or a
    // trailing "%4" is copied unchanged; '+' is not turned into a space.
    if (value[i] == '%' && i + 2 < value.size() && hex(value[i + 1]) >= 0 && hex(value[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(value[i + 1]) * 16 + hex(value[i + 2])));
      i += 2;
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

}  // namespace peers
