// Injectable time: every timing rule in the system reads "now", sleeps and
// waits through a Clock, so tests can drive time instead of sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace qvt {

using Duration = std::chrono::nanoseconds;

class Clock {
 public:
  // Monotonic time. The epoch is the clock's own; only differences matter.
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

  virtual ~Clock() = default;

  virtual TimePoint Now() const = 0;
  // Wall-clock time for time stamps and dates.
  virtual std::chrono::system_clock::time_point WallNow() const = 0;
  virtual void SleepFor(Duration d) = 0;

  // Waits on `cv` (with `lock` held) until `ready()` is true or `deadline`
  // passes on this clock. Returns the final value of `ready()`.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         TimePoint deadline, const std::function<bool()>& ready) = 0;

  bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Duration d,
               const std::function<bool()>& ready) {
    return WaitUntil(lock, cv, Now() + d, ready);
  }
  int64_t NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count();
  }
};

// The real clocks of the machine.
class SystemClock final : public Clock {
 public:
  TimePoint Now() const override;
  std::chrono::system_clock::time_point WallNow() const override;
  void SleepFor(Duration d) override;
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& ready) override;
};

// The process-wide real clock; components default to it.
Clock& DefaultClock();

// A clock that moves only when a test calls Advance(). Sleepers and waiters
// wake when the clock passes their deadline; waiters also wake on their own
// condition variable as usual.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point wall_start =
                           std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)));

  TimePoint Now() const override;
  std::chrono::system_clock::time_point WallNow() const override;
  void SleepFor(Duration d) override;
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& ready) override;

  void Advance(Duration d);
  // Number of threads currently blocked in SleepFor or WaitUntil.
  int Blocked() const;
  // The earliest time a blocked thread waits for, if any: a test can move
  // the clock from one wake-up to the next instead of in fixed steps.
  std::optional<TimePoint> NextDeadline() const;
  // Number of SleepFor and WaitUntil calls so far: unchanged over a while
  // while threads are blocked, none of them woke and blocked again.
  uint64_t WaitsBegun() const;
  // Blocks (in real time, at most `real_limit`) until at least `n` threads
  // are blocked on this clock. Returns whether that happened.
  bool AwaitBlocked(int n, std::chrono::milliseconds real_limit = std::chrono::seconds(10)) const;
  // Blocks (in real time, at most `real_limit`) until a thread waits for
  // exactly `deadline`: a test then knows a timed wait has begun before it
  // moves the clock. Returns whether that happened.
  bool AwaitDeadline(TimePoint deadline,
                     std::chrono::milliseconds real_limit = std::chrono::seconds(10)) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Duration elapsed_{0};
  std::chrono::system_clock::time_point wall_start_;
  int blocked_ = 0;
  std::multiset<Duration> deadlines_;
  uint64_t waits_begun_ = 0;
};

}  // namespace qvt
