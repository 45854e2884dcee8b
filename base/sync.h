// Locks and events shared by the camera client, the WVR client and the media
// engine. Nothing above this layer calls the platform's lock calls directly.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "base/clock.h"

// A plain non-recursive mutex.
class CMutex {
 public:
  CMutex() = default;
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  // 1 when locked, 0 when the lock failed.
  int Lock();
  void Unlock();

  std::mutex& native() { return mutex_; }

 private:
  std::mutex mutex_;
};

// Holds a CMutex for the lifetime of the object.
class CAutoLock {
 public:
  explicit CAutoLock(CMutex* mutex) : mutex_(mutex) {
    if (mutex_) mutex_->Lock();
  }
  explicit CAutoLock(CMutex& mutex) : CAutoLock(&mutex) {}
  ~CAutoLock() {
    if (mutex_) mutex_->Unlock();
    mutex_ = nullptr;
  }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CMutex* mutex_;
};

// A wake-up signal between threads.
//
// By default the event keeps no signalled state: a Signal() given while no
// thread waits is lost, so waiters either wait with a time-out or are
// signalled for every new item. A latched event instead remembers one
// Signal() until a wait consumes it or Reset() clears it; request/answer
// waits use that form and Reset() before sending, so an early answer is not
// missed.
//
// Timed waits run on a monotonic clock (the injected one in tests), so a
// change of the time of day never stretches or cuts them.
class CEvent {
 public:
  explicit CEvent(bool latched = false, qvt::Clock* clock = nullptr);
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  void Wait();
  // 1 when the wait ended by time-out, 0 when it was signalled.
  int WaitMs(uint32_t ms);
  void Signal();
  // Latched events only: forgets a pending signal.
  void Reset();

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  qvt::Clock* clock_;
  bool latched_;
  bool signalled_ = false;
  uint64_t generation_ = 0;  // bumped by every Signal()
};

// The absolute deadline `ms` milliseconds after `now`, with the nanoseconds
// carried into seconds. Kept apart so the arithmetic is testable.
timespec DeadlineAfterMs(timespec now, uint32_t ms);
