// Background executors: serial queues (one thread each, jobs in order) and
// the global concurrent queue for short blocking jobs, plus a sleeper that
// background jobs use so tests can drive their pauses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"

namespace qvt {

using Job = std::function<void()>;

// Runs jobs one at a time, in the order queued, on a thread of its own.
// Destroying the queue runs the jobs already queued, then joins the thread;
// a queue destroyed by one of its own jobs lets its thread finish them alone.
class SerialQueue {
 public:
  explicit SerialQueue(std::string name);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& name() const;

  void Async(Job job);
  // Runs the job on the queue and waits for it; on the queue's own thread it
  // runs at once (where a blocking wait would never end).
  void Sync(const Job& job);
  // True on the queue's thread (inside one of its jobs).
  bool IsCurrent() const;
  // Real-time wait until every job queued so far has run (tests).
  bool WaitIdle(std::chrono::milliseconds limit = std::chrono::seconds(5));

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// A pool that runs each job on a free worker, adding workers (up to a limit)
// while every worker is busy, since jobs here may block for seconds. It must
// not be destroyed by one of its own jobs.
class ConcurrentQueue {
 public:
  explicit ConcurrentQueue(std::string name, size_t max_threads = 64);
  // Jobs not yet started are dropped; running jobs are waited for.
  ~ConcurrentQueue();
  ConcurrentQueue(const ConcurrentQueue&) = delete;
  ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

  // The process-wide global queue.
  static ConcurrentQueue& Global();

  void Async(Job job);
  // Real-time wait until no job is queued or running (tests).
  bool WaitIdle(std::chrono::milliseconds limit = std::chrono::seconds(5));

 private:
  void Worker();

  const std::string name_;
  const size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  std::vector<std::thread> threads_;
  size_t waiting_ = 0;  // workers waiting for a job
  size_t running_ = 0;  // jobs in progress
  bool stop_ = false;
};

// Pauses on an injected clock that another thread can cut short, so a
// background job that paces itself (resends, wake-up bursts) stops promptly
// and tests drive its pauses with a ManualClock.
class Sleeper {
 public:
  explicit Sleeper(Clock& clock = DefaultClock()) : clock_(clock) {}

  // Sleeps `d` on the clock. Returns false at once, or as soon as
  // Interrupt() is called, while the sleeper is interrupted.
  bool SleepFor(Duration d);
  // Wakes current sleeps and cuts all later ones short until Reset().
  void Interrupt();
  void Reset();
  bool Interrupted() const;

  Clock& clock() const { return clock_; }

 private:
  Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool interrupted_ = false;
};

// Names the calling thread for debuggers and `top` (first 15 bytes).
void SetCurrentThreadName(const std::string& name);

}  // namespace qvt
