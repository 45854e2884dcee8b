// A clock for single-threaded timing tests: time moves only when the code
// under test sleeps or waits, and at once, so a 272 ms send takes no real
// time and its datagrams carry exact time stamps.
#pragma once

#include <mutex>

#include "base/clock.h"

namespace qvt_test {

class SteppingClock final : public qvt::Clock {
 public:
  TimePoint Now() const override {
    std::lock_guard<std::mutex> g(mutex_);
    return TimePoint(elapsed_);
  }
  std::chrono::system_clock::time_point WallNow() const override {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(Now().time_since_epoch()));
  }
  void SleepFor(qvt::Duration d) override {
    std::lock_guard<std::mutex> g(mutex_);
    if (d > qvt::Duration::zero()) elapsed_ += d;
  }
  bool WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, TimePoint deadline,
                 const std::function<bool()>& ready) override {
    if (ready()) return true;
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (deadline.time_since_epoch() > elapsed_) elapsed_ = deadline.time_since_epoch();
    }
    return ready();
  }

 private:
  mutable std::mutex mutex_;
  qvt::Duration elapsed_{0};
};

}  // namespace qvt_test
