/*
 * Two clocks behind one interface. SystemClock forwards to the machine's steady and system clocks
 * and to the caller's condition variable. ManualClock keeps an elapsed counter that moves only
 * through Advance. Each of its sleepers and waiters records its deadline and bumps the blocked
 * count under mutex_, then notifies changed_, so a test's AwaitBlocked, AwaitDeadline or
 * NextDeadline can see it before advancing. DefaultClock hands out one shared SystemClock.
 */
#include "base/clock.h"

#include <thread>

namespace qvt {

Clock::TimePoint SystemClock::Now() const {
  // time_point_cast turns steady_clock's native ticks into nanoseconds so the result has the
  // Clock::TimePoint type.
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

std::chrono::system_clock::time_point SystemClock::WallNow() const {
  return std::chrono::system_clock::now();
}

void SystemClock::SleepFor(Duration d) {
  // A zero or negative duration returns at once.
  if (d > Duration::zero()) std::this_thread::sleep_for(d);
}

bool SystemClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            TimePoint deadline, const std::function<bool()>& ready) {
  return cv.wait_until(lock, deadline, ready);
}

Clock& DefaultClock() {
  static SystemClock clock;
  return clock;
}

ManualClock::ManualClock(std::chrono::system_clock::time_point wall_start)
    : wall_start_(wall_start) {}

Clock::TimePoint ManualClock::Now() const {
  std::lock_guard<std::mutex> g(mutex_);
  // The epoch is zero elapsed: a fresh clock reads 0, and after Advance(2s) it reads 2 s.
  return TimePoint(elapsed_);
}

std::chrono::system_clock::time_point ManualClock::WallNow() const {
  std::lock_guard<std::mutex> g(mutex_);
  // Wall time moves with the same counter: after Advance(1500ms), WallNow is 1.5 s past
  // wall_start_.
  return wall_start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed_);
}

void ManualClock::SleepFor(Duration d) {
  std::unique_lock<std::mutex> g(mutex_);
  // With elapsed_ at 5 s, SleepFor(2s) returns once Advance brings it to 7 s or beyond; a
  // non-positive d returns at once.
  const Duration until = elapsed_ + d;
  // The kept iterator erases exactly this entry, even when another thread waits for the same
  // deadline.
  const auto deadline = deadlines_.insert(until);
  ++waits_begun_;
  ++blocked_;
  changed_.notify_all();
  changed_.wait(g, [&] { return elapsed_ >= until; });
  --blocked_;
  deadlines_.erase(deadline);
}

bool ManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            TimePoint deadline, const std::function<bool()>& ready) {
  std::multiset<Duration>::iterator waits_for;
  {
    std::lock_guard<std::mutex> g(mutex_);
    waits_for = deadlines_.insert(deadline.time_since_epoch());
    ++waits_begun_;
    ++blocked_;
    changed_.notify_all();
  }
  bool result = false;
  // The caller's condition variable is notified by the caller's code; the
  // clock cannot notify it without the caller's mutex, so a short real-time
  // slice bounds how late an Advance() is noticed.
  for (;;) {
    if (ready()) {
      result = true;
      break;
    }
    if (Now() >= deadline) break;
    // wait_for releases the caller's lock for each slice, letting the caller's code change what
    // ready() reads.
    cv.wait_for(lock, std::chrono::milliseconds(1));
  }
  // Reached with the caller's lock held, which is why mutex_ is taken only here and not across the
  // loop; Now() locks mutex_ itself.
  std::lock_guard<std::mutex> g(mutex_);
  --blocked_;
  deadlines_.erase(waits_for);
  changed_.notify_all();
  return result;
}

void ManualClock::Advance(Duration d) {
  std::lock_guard<std::mutex> g(mutex_);
  // Every sleeper wakes and rechecks its own deadline; watchers in AwaitBlocked and AwaitDeadline
  // recheck too.
  elapsed_ += d;
  changed_.notify_all();
}

int ManualClock::Blocked() const {
  std::lock_guard<std::mutex> g(mutex_);
  return blocked_;
}

std::optional<Clock::TimePoint> ManualClock::NextDeadline() const {
  std::lock_guard<std::mutex> g(mutex_);
  if (deadlines_.empty()) return std::nullopt;
  // The multiset is ordered, so its first entry is the earliest deadline.
  return TimePoint(*deadlines_.begin());
}

uint64_t ManualClock::WaitsBegun() const {
  std::lock_guard<std::mutex> g(mutex_);
  return waits_begun_;
}

bool ManualClock::AwaitBlocked(int n, std::chrono::milliseconds real_limit) const {
  std::unique_lock<std::mutex> g(mutex_);
  return changed_.wait_for(g, real_limit, [&] { return blocked_ >= n; });
}

bool ManualClock::AwaitDeadline(TimePoint deadline, std::chrono::milliseconds real_limit) const {
  std::unique_lock<std::mutex> g(mutex_);
  // Matches only an identical duration, so the test must compute the deadline the same way the
  // waiter did.
  return changed_.wait_for(g, real_limit, [&] { return deadlines_.count(deadline.time_since_epoch()) > 0; });
}

}  // namespace qvt
