/*
 * Runs one poll thread over the UDP sockets registered with Bind, passes each datagram to its
 * socket's handler and calls an optional ticker between polls. The poll set is built once when the
 * thread starts, so sockets and the ticker must be set before Start. An eventfd in slot 0 lets
 * Stop end the wait at once. The handling_ counter lets Idle, called from another thread, tell
 * whether a datagram is still queued or being handled.
 */
#include "testing/peers/p2p_peer_wire/datagram_loop.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace peers {

DatagramLoop::DatagramLoop() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DatagramLoop::~DatagramLoop() {
  Stop();
  // Sockets are closed only here, after Stop has joined the thread, so the loop never polls a
  // closed descriptor.
  for (const Entry& e : entries_) close(e.fd);
  if (wake_fd_ >= 0) close(wake_fd_);
}

int DatagramLoop::Bind(const std::string& ip, uint16_t port, Handler handler, std::string* error, bool shared) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  if (inet_pton(AF_INET, ip.c_str(), &at.sin_addr) != 1) {
    *error = "not an IPv4 address: " + ip;
    return -1;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + strerror(errno);
    return -1;
  }
  const int on = 1;
  if (shared) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0) {
    *error = "bind " + ip + ":" + std::to_string(port) + ": " + strerror(errno);
    close(fd);
    return -1;
  }
  entries_.push_back({fd, std::move(handler)});
  return fd;
}

void DatagramLoop::SetTicker(std::chrono::milliseconds interval, std::function<void()> tick) {
  tick_interval_ = interval;
  tick_ = std::move(tick);
}

bool DatagramLoop::Start() {
  if (wake_fd_ < 0 || thread_.joinable()) return false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void DatagramLoop::Stop() {
  if (!thread_.joinable()) return;
  const uint64_t one = 1;
  // Any write makes the eventfd readable; Run sees it in slot 0 and returns.
  [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof(one));
  thread_.join();
}

bool DatagramLoop::SendTo(int fd, const sockaddr_in& to, const std::vector<uint8_t>& bytes) {
  return sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) ==
         static_cast<ssize_t>(bytes.size());
}

bool DatagramLoop::Idle() const {
  // The counter is checked again after the poll because the loop may take a datagram off a socket
  // between this check and the poll; handling_ is raised before recvfrom, so such a datagram shows
  // up in the counter.
  if (handling_.load() != 0) return false;
  std::vector<pollfd> fds;
  for (const Entry& e : entries_) fds.push_back({e.fd, POLLIN, 0});
  return poll(fds.data(), fds.size(), 0) == 0 && handling_.load() == 0;
}

void DatagramLoop::Run() {
  std::vector<pollfd> fds;
  fds.push_back({wake_fd_, POLLIN, 0});
  // fds[i] matches entries_[i - 1]; a send-only socket asks for no events, so it is never read.
  for (const Entry& e : entries_) fds.push_back({e.fd, static_cast<short>(e.handler ? POLLIN : 0), 0});
  const bool ticking = tick_ && tick_interval_.count() > 0;
  auto next_tick = std::chrono::steady_clock::now() + tick_interval_;
  for (;;) {
    for (pollfd& p : fds) p.revents = 0;
    int timeout = -1;
    if (ticking) {
      const auto now = std::chrono::steady_clock::now();
      // Once the deadline passes, the tick runs and the next deadline is one interval after the
      // time read before the tick. The poll then waits until that deadline, rounded up so it never
      // wakes early: with a 50 ms interval, right after a tick the timeout is 50.
      if (now >= next_tick) {
        tick_();
        next_tick = now + tick_interval_;
      }
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next_tick - now).count());
    }
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      // Counted before the datagram leaves the socket, so Idle() never sees
      // it in neither place.
      handling_.fetch_add(1);
      uint8_t data[2048];
      sockaddr_in from{};
      socklen_t from_len = sizeof(from);
      const ssize_t n =
          recvfrom(fds[i].fd, data, sizeof(data), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &from_len);
      // A zero-length datagram still reaches the handler; one longer than 2048 bytes is cut to the
      // buffer.
      if (n >= 0) entries_[i - 1].handler(fds[i].fd, data, static_cast<size_t>(n), from);
      handling_.fetch_sub(1);
    }
  }
}

}  // namespace peers
