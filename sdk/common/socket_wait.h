// Waiting on a socket so that another thread can cut the wait short.
//
// Every socket that a thread blocks on is paired with a WakeFd: the wait
// polls both, and Signal() from any thread ends it at once. Deadlines run on
// an injected qvt::Clock so tests can drive the time limits.
#pragma once

#include <optional>

#include "base/clock.h"

namespace qvt {

// An eventfd that wakes every poll on it until Drain() is called.
class WakeFd {
 public:
  WakeFd();
  ~WakeFd();
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;

  void Signal();
  void Drain();
  int fd() const { return fd_; }

 private:
  int fd_;
};

enum class WaitResult { kReady, kTimeout, kWoken, kError };

// Waits until `fd` shows one of `events` (POLLIN, POLLOUT), `wake` is
// signalled, or `deadline` passes on `clock`; no deadline waits without
// limit. Error and hang-up conditions on `fd` count as ready so the caller's
// next call reports them.
WaitResult WaitForSocket(int fd, short events, const WakeFd& wake, Clock& clock,
                         std::optional<Clock::TimePoint> deadline);

}  // namespace qvt
