/*
 * Runs LAN device discovery over UDP broadcast. Open makes a broadcast socket bound to a random
 * local port and starts a receiver thread. Search sends a 4-byte probe to the destination address
 * and port. The receiver parses each answer datagram into _stBcastParam and passes it to the
 * callback that Search set. control_mutex_ orders Open and Close, and socket_mutex_ guards fd_,
 * the destination and the local port. stop_ and wake_ end the receiver, which is joined before the
 * descriptor is closed.
 */
#include "sdk/common/udp_search_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/little_endian.h"
#include "base/util.h"

namespace {

// Binds to a random port in 1000-65534; a port that is taken is tried again
// with another, a few times.
int BindRandomPort(int fd) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Each attempt picks a new random port. Any error other than a port in use ends the attempts.
    const auto port = static_cast<uint16_t>(qvt::RandomBetween(1000, 65534));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0) return port;
    if (errno != EADDRINUSE) break;
  }
  return 0;
}

}  // namespace

bool ParseSearchAnswer(const uint8_t* datagram, size_t size, _stBcastParam* out) {
  if (!datagram || !out || size < 4) return false;
  // The tag and the answer kind are read little-endian from the first four bytes.
  if (qvt::Le16(datagram) != kSearchTag || qvt::Le16(datagram + 2) != kSearchAnswerDevice) return false;
  // The copy is limited to the struct size, and any part not covered stays zeroed; a 4-byte answer
  // yields an all-zero struct.
  const size_t n = std::min(size - 4, sizeof(*out));
  memset(out, 0, sizeof(*out));
  memcpy(out, datagram + 4, n);
  return true;
}

CUdpSearchSocket::CUdpSearchSocket(const char* destination) {
  // An address that does not parse falls back to kDefaultSearchAddress.
  if (!SetDestination(destination)) SetDestination(kDefaultSearchAddress);
}

CUdpSearchSocket::~CUdpSearchSocket() {
  callback_.Set(nullptr, nullptr);
  Close();
}

bool CUdpSearchSocket::SetDestination(const char* address) {
  in_addr parsed{};
  if (!address || inet_pton(AF_INET, address, &parsed) != 1) return false;
  std::lock_guard<std::mutex> lock(socket_mutex_);
  destination_address_ = parsed;
  return true;
}

int CUdpSearchSocket::Open(int port) {
  CAutoLock control(control_mutex_);
  if (port < 1 || port > 65535) return 0;
  int fd;
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    destination_ = {};
    destination_.sin_family = AF_INET;
    destination_.sin_addr = destination_address_;
    destination_.sin_port = htons(static_cast<uint16_t>(port));
    // destination_ is set again even when the socket is already open, so a repeated Open only
    // changes where probes go.
    if (fd_ >= 0 && receiver_started_ != -1 && !stop_) return 1;
    fd = fd_;
  }
  // The receiver stopped on an error: start over with a fresh socket.
  if (fd >= 0) CloseLocked();

  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
    close(fd);
    return 0;
  }
  const int receive_buffer = 32768;
  // SO_RCVBUF is best effort and its result is ignored.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
  const int local_port = BindRandomPort(fd);
  if (local_port == 0) {
    close(fd);
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    fd_ = fd;
    local_port_ = local_port;
  }
  // stop_ is cleared before the thread starts so the receiver loop does not exit at once.
  stop_ = false;
  receiver_started_ = receiver_.Start(&CUdpSearchSocket::ReceiverMain, this, "lan-search");
  if (receiver_started_ == -1) {
    CloseLocked();
    return 0;
  }
  return 1;
}

int CUdpSearchSocket::Search(LanSearchCallback callback, void* context, uint16_t request) {
  // The callback is set before the probe goes out, so an answer that arrives quickly already finds
  // it.
  callback_.Set(callback, context);
  const uint8_t probe[kSearchProbeSize] = {
      static_cast<uint8_t>(kSearchTag), static_cast<uint8_t>(kSearchTag >> 8),
      static_cast<uint8_t>(request), static_cast<uint8_t>(request >> 8)};
  std::lock_guard<std::mutex> lock(socket_mutex_);
  // Gives -1 when no socket is open, and also when sendto sends fewer bytes than the probe.
  if (fd_ < 0) return -1;
  const ssize_t n = sendto(fd_, probe, sizeof(probe), MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&destination_), sizeof(destination_));
  return n == static_cast<ssize_t>(sizeof(probe)) ? static_cast<int>(n) : -1;
}

int CUdpSearchSocket::Close() {
  CAutoLock control(control_mutex_);
  CloseLocked();
  return 1;
}

void CUdpSearchSocket::CloseLocked() {
  int fd;
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    fd = fd_;
  }
  if (fd < 0) return;
  // stop_ and the wake end the receiver whether it is in poll or between datagrams. It is joined
  // before the close, so it never polls a freed descriptor.
  stop_ = true;
  wake_.Signal();
  if (receiver_started_ != -1) {
    receiver_.Join();
    receiver_started_ = -1;
  }
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    close(fd_);
    fd_ = -1;
    local_port_ = 0;
  }
  // The drain waits until after the join, so the receiver's poll has already seen the signal.
  wake_.Drain();
}

int CUdpSearchSocket::LocalPort() {
  std::lock_guard<std::mutex> lock(socket_mutex_);
  return local_port_;
}

void CUdpSearchSocket::ReceiverMain(void* self) {
  auto* search = static_cast<CUdpSearchSocket*>(self);
  int fd;
  {
    std::lock_guard<std::mutex> lock(search->socket_mutex_);
    // Read once at start. The descriptor stays open for the thread's whole life because
    // CloseLocked joins it before closing.
    fd = search->fd_;
  }
  search->Receive(fd);
}

void CUdpSearchSocket::Receive(int fd) {
  uint8_t buffer[kSearchDatagramMax];
  while (!stop_) {
    const auto waited =
        qvt::WaitForSocket(fd, POLLIN, wake_, qvt::DefaultClock(), std::nullopt);
    // kWoken leaves stop_ as CloseLocked set it. A poll or recv error sets stop_ here, so a later
    // Open sees the stopped receiver and reopens the socket.
    if (waited == qvt::WaitResult::kWoken) break;
    if (waited != qvt::WaitResult::kReady) {
      stop_ = true;
      break;
    }
    const ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n < 0) {
      // A ready poll followed by EAGAIN is retried, not taken as an end.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      stop_ = true;
      break;
    }
    // A short or foreign datagram is skipped; an empty one must not end the search.
    _stBcastParam answer;
    if (!ParseSearchAnswer(buffer, static_cast<size_t>(n), &answer)) continue;
    callback_.Call(&answer);
  }
}
