/*
 * Wraps one non-blocking IPv4 TCP socket that several threads share. state_mutex_ guards fd_,
 * connected_, closing_ and users_. Each operation that uses the descriptor pins it by raising
 * users_ and lowers it when done. Close sets closing_, signals wake_ and shuts the socket so every
 * wait returns, then waits for users_ to reach 0 before it closes the descriptor. All blocking
 * goes through WaitForSocket with wake_, and the state lock is never held while waiting.
 */
#include "sdk/common/tcp_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "base/util.h"

namespace {

// The dotted IPv4 address of `host`, resolving names; false when there is none.
bool ResolveIpv4(const char* host, in_addr* address, char (&dotted)[32]) {
  if (inet_pton(AF_INET, host, address) == 1) {
    SafeStrCpy(dotted, host, sizeof(dotted));
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return inet_ntop(AF_INET, address, dotted, sizeof(dotted)) && dotted[0] != '\0';
}

}  // namespace

CAPTcpClientSocket::CAPTcpClientSocket(qvt::Clock* clock)
    : clock_(clock ? *clock : qvt::DefaultClock()) {}

CAPTcpClientSocket::~CAPTcpClientSocket() { Close(); }

int CAPTcpClientSocket::Connect(char* host, size_t host_capacity, int port) {
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    // The state lock is released for the name lookup, which may block, so the state is checked
    // again further down.
    if (connected_) return 1;
  }
  if (!host || port < 1 || port > 65535) return 0;

  in_addr address{};
  char dotted[32] = {};
  if (!ResolveIpv4(host, &address, dotted)) return 0;
  // The address is written back only for a name that was resolved, and the copy is limited by both
  // the caller's capacity and the 32-byte dotted buffer.
  if (strcmp(host, dotted) != 0 && host_capacity > 0) {
    SafeStrCpy(host, dotted, std::min(host_capacity, sizeof(dotted)));
  }

  int fd;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    // Checked again because a Connect or Close on another thread may have run during the lookup.
    if (closing_ || connected_) return connected_ ? 1 : 0;
    // A descriptor without a connection belongs to a connect in progress.
    if (fd_ >= 0) return 0;
    // Non-blocking for good: every wait goes through poll() so Close()
    // can end it.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
      DebugPrint("%s socket failed.", "CreateSocket");
      DebugPrint("TcpClientSocket create socket failed.");
      return 0;
    }
    const int on = 1;
    // A failed SO_REUSEADDR refuses the connect. TCP_NODELAY below is best effort and its result
    // is ignored.
    if (setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
      close(fd_);
      fd_ = -1;
      return 0;
    }
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    fd = fd_;
    // The pin makes a Close during the connect wait for this thread instead of closing the
    // descriptor under it.
    ++users_;
    SafeStrCpy(peer_address_, dotted, sizeof(peer_address_));
    peer_port_ = port;
  }

  bool ok = false;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  peer.sin_addr = address;
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
  } while (rc != 0 && errno == EINTR);
  // A non-blocking connect normally reports EINPROGRESS. Both that and an immediate success go on
  // to wait for writability.
  if (rc != 0 && errno != EINPROGRESS) {
    DebugPrint("TcpClientSocket connect()=%d error=%d Socket=%d ip:%s port=%d", rc, errno, fd,
               dotted, port);
  } else {
    DebugPrint("socket connect succ.\n");
    const auto waited = qvt::WaitForSocket(fd, POLLOUT, wake_, clock_, clock_.Now() + kConnectLimit);
    if (waited != qvt::WaitResult::kReady) {
      DebugPrint("TcpClientSocket select error or timeout.\n");
    } else {
      int error = 0;
      socklen_t size = sizeof(error);
      // Writability only shows that the attempt ended; SO_ERROR tells success from refusal.
      const int got = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      if (got != 0 || error != 0) {
        DebugPrint("getsockopt code=%d error=%d", got, error);
        if (error != 0) errno = error;
      } else {
        ok = true;
      }
    }
  }

  std::lock_guard<std::mutex> lock(state_mutex_);
  --users_;
  // A Close that ran meanwhile wins: the connect reports failure even when it succeeded, and Close
  // frees fd_.
  if (ok && !closing_) {
    connected_ = true;
  } else if (!closing_) {
    // A Close() in progress frees the descriptor itself once we let go.
    close(fd_);
    fd_ = -1;
    ok = false;
  } else {
    ok = false;
  }
  // Wakes a Close that waits for users_ to reach 0, and a second Close that waits for closing_ to
  // clear.
  idle_.notify_all();
  return ok ? 1 : 0;
}

int CAPTcpClientSocket::Acquire() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (fd_ < 0 || closing_ || !connected_) return -1;
  ++users_;
  return fd_;
}

bool CAPTcpClientSocket::Closing() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return closing_;
}

void CAPTcpClientSocket::Release() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  --users_;
  idle_.notify_all();
}

int CAPTcpClientSocket::Send(const void* data, int length) {
  if (!data || length < 0) return -1;
  // send_mutex_ keeps the bytes of two sends from interleaving. It is taken before Acquire, so a
  // thread queued behind another send holds no pin.
  CAutoLock serialise(send_mutex_);
  const int fd = Acquire();
  if (fd < 0) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int sent = 0;
  while (sent < length) {
    const ssize_t n = send(fd, bytes + sent, static_cast<size_t>(length - sent),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<int>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // There is no deadline here: a stalled send ends only when the peer takes data or Close
      // signals wake_.
      if (qvt::WaitForSocket(fd, POLLOUT, wake_, clock_, std::nullopt) != qvt::WaitResult::kReady) {
        sent = -1;
        break;
      }
    } else {
      sent = -1;
      break;
    }
  }
  Release();
  return sent;
}

int CAPTcpClientSocket::Recv(void* buffer, int length) {
  return RecvUntil(buffer, length, std::nullopt);
}

int CAPTcpClientSocket::RecvFor(void* buffer, int length, qvt::Duration limit) {
  return RecvUntil(buffer, length, clock_.Now() + limit);
}

int CAPTcpClientSocket::RecvUntil(void* buffer, int length,
                                  std::optional<qvt::Clock::TimePoint> deadline) {
  if (!buffer || length <= 0) return -1;
  const int fd = Acquire();
  if (fd < 0) return -1;
  int result;
  for (;;) {
    const ssize_t n = recv(fd, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    if (n > 0) {
      result = static_cast<int>(n);
      break;
    }
    if (n == 0) {
      // Our own shutdown reads as an end of stream too; it is an abort.
      result = Closing() ? -1 : 0;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      result = -1;
      break;
    }
    const auto waited = qvt::WaitForSocket(fd, POLLIN, wake_, clock_, deadline);
    if (waited == qvt::WaitResult::kReady) continue;
    // Only a deadline produces kRecvTimeout; kWoken and kError both give -1.
    result = waited == qvt::WaitResult::kTimeout ? kRecvTimeout : -1;
    break;
  }
  Release();
  return result;
}

void CAPTcpClientSocket::Close() {
  std::unique_lock<std::mutex> lock(state_mutex_);
  if (closing_) {
    // A second Close waits until the first has finished instead of returning early.
    idle_.wait(lock, [&] { return !closing_; });
    return;
  }
  if (fd_ < 0) return;
  closing_ = true;
  wake_.Signal();
  shutdown(fd_, SHUT_RDWR);
  // The wait releases state_mutex_ so pinned operations can reach Release. wake_ stays signalled,
  // so any new wait returns at once until the Drain below.
  idle_.wait(lock, [&] { return users_ == 0; });
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  connected_ = false;
  // The drain comes after the descriptor is closed, so later waits on a new connection are not
  // woken by this Close.
  wake_.Drain();
  closing_ = false;
  idle_.notify_all();
}

bool CAPTcpClientSocket::IsConnected() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return connected_;
}

std::string CAPTcpClientSocket::PeerAddress() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return peer_address_;
}

int CAPTcpClientSocket::PeerPort() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return peer_port_;
}
