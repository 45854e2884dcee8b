/*
 * CMutex wraps std::mutex and CEvent pairs a mutex with a condition variable. Every Signal bumps
 * generation_, so a plain waiter wakes only for signals given after it began. A latched event sets
 * signalled_ and the wait that sees it clears it. Timed waits go through the injected Clock.
 */
#include "base/sync.h"

#include <system_error>

int CMutex::Lock() {
  try {
    mutex_.lock();
    return 1;
  } catch (const std::system_error&) {
    return 0;
  }
}

void CMutex::Unlock() { mutex_.unlock(); }

CEvent::CEvent(bool latched, qvt::Clock* clock)
    : clock_(clock ? clock : &qvt::DefaultClock()), latched_(latched) {}

void CEvent::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (latched_) {
    cond_.wait(lock, [&] { return signalled_; });
    signalled_ = false;
    return;
  }
  // Signals given before this line are not seen by this wait.
  const uint64_t seen = generation_;
  cond_.wait(lock, [&] { return generation_ != seen; });
}

int CEvent::WaitMs(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t seen = generation_;
  const bool woken = clock_->WaitFor(lock, cond_, std::chrono::milliseconds(ms), [&] {
    return latched_ ? signalled_ : generation_ != seen;
  });
  // Only a successful wait consumes the latched signal; a time-out leaves the flag as it was.
  if (latched_ && woken) signalled_ = false;
  return woken ? 0 : 1;
}

void CEvent::Signal() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    if (latched_) signalled_ = true;
  }
  cond_.notify_one();
}

void CEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

timespec DeadlineAfterMs(timespec now, uint32_t ms) {
  timespec deadline;
  deadline.tv_sec = now.tv_sec + ms / 1000;
  // With tv_nsec at 700,000,000 and ms = 1500: 1 s is added, nanoseconds reach 1,200,000,000, and
  // the carry below gives 200,000,000 and one more second.
  deadline.tv_nsec = now.tv_nsec + static_cast<long>(ms % 1000) * 1'000'000L;
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_nsec -= 1'000'000'000L;
    deadline.tv_sec += 1;
  }
  return deadline;
}
