// Small pieces the media engine's threads share.
#pragma once

#include <atomic>
#include <mutex>

#include "base/callback_slot.h"
#include "base/sync.h"
#include "base/thread.h"

// A worker thread that sleeps until woken: the owner calls Wake() for every
// new item, and the thread's body loops on WaitForWork(), draining all that
// is queued each time. The wake-up is latched, so one given just before the
// thread waits is not lost, and Stop() is prompt.
class WakeableWorker {
 public:
  WakeableWorker() = default;
  WakeableWorker(const WakeableWorker&) = delete;
  WakeableWorker& operator=(const WakeableWorker&) = delete;
  ~WakeableWorker() { Stop(); }

  // Starts the body when no thread runs: true when one runs afterwards.
  bool Start(CThread::Function body, void* argument, const char* name = nullptr) {
    CAutoLock lock(start_stop_);
    if (thread_.HasThread()) return true;
    run_ = true;
    if (thread_.Start(body, argument, name) != 1) {
      run_ = false;
      return false;
    }
    return true;
  }
  // Clears the run flag, wakes the thread and joins it.
  void Stop() {
    CAutoLock lock(start_stop_);
    run_ = false;
    wake_.Signal();
    thread_.Join();
  }
  void Wake() { wake_.Signal(); }
  // For the body: blocks until woken; false once the worker is stopping.
  bool WaitForWork() {
    if (!run_) return false;
    wake_.Wait();
    return run_.load();
  }
  bool running() const { return run_.load(); }

 private:
  std::atomic<bool> run_{false};
  CEvent wake_{true};
  CThread thread_;
  CMutex start_stop_;
};
