// The main thread's run loop: posted jobs, one-shot and repeating timers and
// delayed calls, all timed on an injectable clock.
//
// The "main thread" is the thread that drives the loop (Run, RunUntilIdle,
// RunUntil, AdvanceAndRun); before any of those is called it is the thread
// that made the loop. Only one thread drives a loop at a time.
//
// Tests make a loop on a ManualClock and step it with RunUntilIdle() and
// AdvanceAndRun(); the app calls Run() on the real clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/clock.h"

namespace qvt {

using Job = std::function<void()>;

class MainLoop;
class TimerOwner;
struct TimerState;
struct MainLoopCore;

// Fire times that pause a timer or make it fire at the next pass.
inline constexpr Clock::TimePoint kDistantFuture = Clock::TimePoint::max();
inline constexpr Clock::TimePoint kDistantPast = Clock::TimePoint::min();

// A handle to a scheduled timer or delayed call. Copies refer to the same
// timer; an empty handle does nothing.
class Timer {
 public:
  Timer() = default;

  // Stops the timer for good. When its job is running on the loop thread and
  // this is called from another thread, waits until that run has ended; from
  // inside the job itself it returns at once. After the call the job never
  // starts again.
  void Invalidate();
  bool IsValid() const;
  // Moves the next firing. kDistantFuture pauses the timer; a time not after
  // now (kDistantPast included) fires it at the loop's next pass, and a
  // repeating timer then goes on every interval from that firing.
  void SetFireTime(Clock::TimePoint when);
  // kDistantFuture when paused or invalid.
  Clock::TimePoint FireTime() const;
  // Zero for a one-shot timer.
  Duration Interval() const;

  explicit operator bool() const { return state_ != nullptr; }

 private:
  friend class MainLoop;
  friend class TimerOwner;
  explicit Timer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
  std::shared_ptr<TimerState> state_;
};

// Groups the timers, delayed calls and posted jobs of one object (a screen,
// a device object) so they can be cancelled together. Destroying the owner
// cancels them all, with the waiting rule of Timer::Invalidate.
class TimerOwner {
 public:
  TimerOwner();
  ~TimerOwner();
  TimerOwner(const TimerOwner&) = delete;
  TimerOwner& operator=(const TimerOwner&) = delete;

  void CancelAll();

 private:
  friend class MainLoop;
  struct Registry;
  std::shared_ptr<Registry> registry_;
};

class MainLoop {
 public:
  explicit MainLoop(Clock& clock = DefaultClock());
  // Cancels every timer and pending job; threads blocked in RunSync return
  // false.
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // The process's main loop: the installed one (ScopedMainLoop), else one on
  // the real clock made on first use.
  static MainLoop& Main();

  Clock& clock() const { return clock_; }
  bool IsLoopThread() const;

  // Queues a job for the loop thread. Jobs run in the order posted. With an
  // owner, the job is dropped when the owner cancels before it starts.
  void RunAsync(Job job, TimerOwner* owner = nullptr);
  // Runs the job on the loop thread and waits for it; on the loop thread it
  // runs at once. Returns false when the loop was destroyed before the job
  // ran. Some thread must be driving the loop for this to return.
  bool RunSync(const Job& job);

  // A timer that first fires `interval` from now and, when `repeats`, every
  // `interval` after that. Repeating intervals below 0.1 ms count as 0.1 ms.
  // A repeating timer that is late fires once and then keeps to its grid,
  // skipping the intervals it missed.
  Timer ScheduleTimer(Duration interval, bool repeats, Job job, TimerOwner* owner = nullptr);
  // A one-shot call `delay` from now.
  Timer PerformAfter(Duration delay, Job job, TimerOwner* owner = nullptr) {
    return ScheduleTimer(delay, false, std::move(job), owner);
  }

  // Runs posted jobs and timers that are due now until nothing more is ready
  // (a repeating timer fires at most once per call). Returns the number of
  // jobs and timer firings run.
  int RunUntilIdle();
  // Test clocks only (ManualClock): moves the clock forward by `d` in steps,
  // stopping at every timer due on the way and running what became due at
  // that moment, so a repeating timer fires once per interval. Returns the
  // number run.
  int AdvanceAndRun(Duration d);
  // Runs jobs and due timers as they come, waiting for them on the clock,
  // until Quit() is called.
  void Run();
  // Runs jobs and due timers until `done()` holds or `real_limit` of real
  // time has passed. Returns done(). For tests whose worker threads post to
  // the loop.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds real_limit = std::chrono::seconds(5));
  // Makes Run() return after the job in progress. Thread-safe.
  void Quit();

  // Valid timers and pending posted jobs (for tests and diagnostics).
  size_t PendingCount() const;

 private:
  friend class Timer;
  friend class TimerOwner;

  Timer Add(Duration delay, Duration interval, Job job, TimerOwner* owner, bool posted);
  int Pass(Clock::TimePoint limit);
  class Driver;

  Clock& clock_;
  ManualClock* manual_;
  std::shared_ptr<MainLoopCore> core_;
};

// Installs a loop as MainLoop::Main() for its lifetime (tests, the app's
// entry), putting back the previous one afterwards.
class ScopedMainLoop {
 public:
  explicit ScopedMainLoop(MainLoop& loop);
  ~ScopedMainLoop();
  ScopedMainLoop(const ScopedMainLoop&) = delete;
  ScopedMainLoop& operator=(const ScopedMainLoop&) = delete;

 private:
  MainLoop* previous_;
};

}  // namespace qvt
