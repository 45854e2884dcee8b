/*
 * Records the destination address and size of each UDP datagram that reaches one port on any local
 * address, using IP_PKTINFO to learn where each was sent. ReceiveUntil returns nothing unless Bind
 * has opened the socket.
 */
#include "testing/peers/provisioning_receiver/capture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace peers {

LoopbackCapture::~LoopbackCapture() {
  if (fd_ >= 0) close(fd_);
}

bool LoopbackCapture::Bind(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  const int on = 1;
  const int buffer = 4 << 20;
  // Asks for a 4 MiB receive buffer to hold bursts between reads; failing to set it is not fatal.
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
  // Without packet info no destination could be reported, so this failure fails Bind; the
  // destructor closes the socket.
  if (setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on)) != 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  return bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0;
}

std::vector<Observed> LoopbackCapture::ReceiveUntil(
    const std::function<bool(const std::vector<Observed>&)>& done,
    std::chrono::milliseconds limit) {
  std::vector<Observed> seen;
  if (fd_ < 0) return seen;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done(seen)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remaining time is truncated to whole milliseconds, so less than 1 ms left ends the wait.
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    // A timeout or a failed poll goes round again, rechecking done and the deadline.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    uint8_t payload[2048];
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))];
    iovec iov{payload, sizeof(payload)};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    const ssize_t n = recvmsg(fd_, &msg, 0);
    if (n < 0) continue;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
      in_pktinfo info;
      memcpy(&info, CMSG_DATA(c), sizeof(info));
      seen.push_back({ntohl(info.ipi_addr.s_addr), static_cast<size_t>(n)});
    }
  }
  return seen;
}

}  // namespace peers
