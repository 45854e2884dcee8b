/*
 * Lets a blocking wait on one socket be ended by another thread. Every poll covers the socket and
 * an eventfd. A timed wait works out its remaining time from the given clock again on each pass.
 */
#include "sdk/common/socket_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace qvt {

WakeFd::WakeFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeFd::~WakeFd() {
  if (fd_ >= 0) close(fd_);
}

void WakeFd::Signal() {
  if (fd_ < 0) return;
  const uint64_t one = 1;
  ssize_t n;
  do {
    n = write(fd_, &one, sizeof(one));
  } while (n < 0 && errno == EINTR);
}

void WakeFd::Drain() {
  if (fd_ < 0) return;
  uint64_t value;
  // A read of an eventfd returns its whole counter and resets it. On the non-blocking fd the loop
  // stops at the first failed read.
  while (read(fd_, &value, sizeof(value)) > 0) {
  }
}

WaitResult WaitForSocket(int fd, short events, const WakeFd& wake, Clock& clock,
                         std::optional<Clock::TimePoint> deadline) {
  // The real clock lets poll() time the whole wait; any other clock is only
  // looked at between short slices, so a test's Advance() is seen promptly.
  const bool real_time = &clock == &DefaultClock();
  constexpr int kSliceMs = 5;
  for (;;) {
    int timeout_ms = -1;
    if (deadline) {
      const Duration left = *deadline - clock.Now();
      if (left <= Duration::zero()) return WaitResult::kTimeout;
      // Rounding up keeps a remaining 0.2 ms from becoming a 0 ms poll that spins.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      timeout_ms = static_cast<int>(std::min<int64_t>(ms, real_time ? INT32_MAX : kSliceMs));
    }
    pollfd fds[2] = {{fd, events, 0}, {wake.fd(), POLLIN, 0}};
    const int n = poll(fds, 2, timeout_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WaitResult::kError;
    }
    // The wake is checked first, so a signalled wake wins even when the socket has data waiting.
    if (fds[1].revents & POLLIN) return WaitResult::kWoken;
    if (fds[0].revents & POLLNVAL) return WaitResult::kError;
    if (fds[0].revents) return WaitResult::kReady;
  }
}

}  // namespace qvt
