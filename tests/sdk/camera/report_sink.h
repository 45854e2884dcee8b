// What a camera connection reports from its threads, kept under one lock so
// a test can wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace camera_test {

class ReportSink {
 public:
  // Waits (real time) until `ready()` holds; it runs with the lock held.
  template <typename Ready>
  bool Await(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ready(); });
  }
  // Runs `fn` with the lock held and returns what it returns.
  template <typename Fn>
  auto Locked(Fn fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    return fn();
  }
  // Runs `fn` with the lock held, then wakes the waiters.
  template <typename Fn>
  void Add(Fn fn) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fn();
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace camera_test
