// What every device connection has, whichever client and link: its copy of
// the login record and clock, the API and start/stop locks, the command
// queue, the worker threads with their run flags, and the mute switch with
// the callbacks it silences. CAPCamera and CAPNas derive from it; their
// links supply the transport.
//
// Workers. Each worker runs its body on a thread of its own while its run
// flag is set. Start sets the flag and starts the body; nothing happens
// while it runs. A thread whose body has returned is joined first; one that
// was asked to stop and has not returned yet is asked to start over
// instead: its body returns and runs again with fresh state (so a stop and
// start from the connection's own thread never waits on itself). Stop
// clears the flag, wakes the waits below and joins; on the worker's own
// thread only the flag is cleared and the next Start or Stop joins it.
// A body must not stop another worker that may be starting or stopping it.
//
// Callbacks. Every result reaches the caller through a CallbackSlot; a
// report marks the calling thread as inside this connection's callback, and
// one that mutes is skipped while the connection is muted (from Stop to the
// next Start).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/callback_slot.h"
#include "base/clock.h"
#include "base/sync.h"
#include "base/thread.h"
#include "sdk/common/login_info.h"
#include "sdk/common/ring_buffer.h"

// The command queue between the request operations and the thread that
// sends: whole elements of a 20-byte head {0, code, length, param, 0} and
// `length` bytes (the link's request form).
class LinkCommandQueue {
 public:
  static constexpr size_t kHeadSize = 20;
  static constexpr int kDefaultCapacity = 65536;

  // `element_max`: the most bytes one element carries after its head.
  explicit LinkCommandQueue(int capacity = kDefaultCapacity, int element_max = 32768);

  // Writes one element whole or not at all: the bytes written (head
  // included), or 0 for no bytes, more than element_max, or no room. The
  // second piece, when given, follows the first in the same element.
  int Write(uint32_t code, const void* bytes, int length, uint32_t param = 0,
            const void* more = nullptr, int more_length = 0);
  struct Element {
    uint32_t code = 0;
    uint32_t param = 0;
  };
  // Takes one element's bytes into `buffer`: their count (never 0), 0 when
  // the queue is empty, -1 when the queue is out of step (an element naming
  // no bytes, more than `capacity`, or more than the queue holds): the queue
  // is then cleared.
  int Read(Element* element, uint8_t* buffer, size_t capacity);
  int Used() { return ring_.Used(); }
  int ElementMax() const { return element_max_; }
  void Reset() { ring_.Reset(); }

 private:
  CRingBuffer ring_;
  int element_max_;
};

class LinkConnection {
 public:
  static constexpr int kMaxWorkers = 8;

  // Copies the login record (its texts cut to their fields). `clock`
  // (default: the system clock) times every wait and must outlive the
  // connection. `workers`: how many workers the client numbers from 0.
  LinkConnection(const loginInfo& login, qvt::Clock* clock, int workers, int queue_element_max);
  // Joins the threads still recorded. A link stops its workers in its own
  // destructor: they run its code, which must not go away under them.
  virtual ~LinkConnection();
  LinkConnection(const LinkConnection&) = delete;
  LinkConnection& operator=(const LinkConnection&) = delete;

  const loginInfo& Login() const { return login_; }
  qvt::Clock& Clock() const { return *clock_; }
  bool Muted() const { return muted_.load(); }
  // Whether the calling thread is inside one of this connection's callbacks
  // (a stop or destruction from there would wait on its own thread).
  bool InOwnCallback() const;
  // Whether the calling thread is one of this connection's workers.
  bool OnOwnThread() const;
  // Whether worker `worker` was started and its body has returned for good
  // (a reader that met the end of its session or a bad header), its thread
  // not joined yet.
  bool WorkerEnded(int worker);

 protected:
  friend class P2pDeviceSession;
  friend class LanCommandSender;

  // The body of worker `worker`, run on its thread.
  virtual void RunWorker(int worker) = 0;
  // The name its thread carries (15 bytes are kept).
  virtual const char* WorkerName(int worker) const;
  // A connection status (LinkStatus) and, after a P2P connect, its mode;
  // neither is muted.
  virtual void ReportLinkStatus(int status) = 0;
  virtual void ReportLinkMode(int mode) = 0;

  void StartWorker(int worker);
  void StopWorker(int worker);
  // Only the first half of StopWorker: the body sees its flag cleared.
  void RequestStop(int worker);
  // Whether the current run of the body should go on: its flag is set and
  // it was not asked to start over.
  bool Running(int worker) const;
  // Sets the flag without starting the worker (a loop run on another thread
  // under this worker's flag).
  void SetRunFlag(int worker);
  // Whether a thread is recorded for the worker (started and not joined).
  bool HasThread(int worker);

  // Waits up to `limit`, ended early when the worker is asked to stop or to
  // start over.
  void WaitWhileRunning(int worker, qvt::Duration limit);
  // The same, also ended by a command queued after the wait began.
  void WaitForCommand(int worker, qvt::Duration limit);
  void NotifyCommandQueued();
  // Waits up to `limit` on the connection's wake-up, ended early by Mute
  // and while `stop` (checked under the wake lock) holds.
  template <typename Stop>
  void WaitUnlessMuted(qvt::Duration limit, Stop stop) {
    std::unique_lock<std::mutex> lock(wake_mutex_);
    clock_->WaitFor(lock, wake_cv_, limit, [&] { return muted_.load() || stop(); });
  }
  // Runs `change` under the wake lock and wakes every wait.
  template <typename Change>
  void ChangeAndWake(Change change) {
    {
      std::lock_guard<std::mutex> lock(wake_mutex_);
      change();
    }
    wake_cv_.notify_all();
  }

  void Unmute();
  // Sets the mute flag and wakes every wait.
  void Mute();

  // Calls `slot` with `args` inside this connection's callback scope; a
  // muting report is skipped while muted (tested under the slot's lock, so
  // once Mute and a Pass of the slot have returned none runs).
  template <typename... A, typename... Args>
  void Report(CallbackSlot<A...>& slot, bool mutes, Args&&... args) {
    CallbackScope scope(this);
    if (mutes) {
      slot.CallUnless(muted_, std::forward<Args>(args)...);
    } else {
      slot.Call(std::forward<Args>(args)...);
    }
  }

  LinkCommandQueue& Commands() { return queue_; }
  CMutex& ApiLock() { return api_lock_; }
  CMutex& StartStopLock() { return start_stop_lock_; }

  CMutex api_lock_;         // request building and queuing
  CMutex start_stop_lock_;  // a link's Start and Stop

 private:
  class CallbackScope {
   public:
    explicit CallbackScope(const LinkConnection* connection);
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

   private:
    const LinkConnection* previous_;
  };

  struct WorkerThread {
    LinkConnection* owner = nullptr;
    int index = 0;
    std::mutex order;  // orders starts and stops from other threads
    CThread thread;
    int state = -1;     // -1: no thread started; under `order`
    bool done = false;  // the body returned for good; under wake_mutex_
    // The start the running body belongs to (see generation_).
    std::atomic<uint64_t> run_generation{0};
  };
  static void WorkerMain(void* argument);
  void RunWorkerLoop(int worker);

  loginInfo login_;
  qvt::Clock* clock_;
  const int worker_count_;
  LinkCommandQueue queue_;

  std::atomic<int> run_[kMaxWorkers] = {};
  // Bumped by a StartWorker that asks a stopping body to start over.
  std::atomic<uint64_t> generation_[kMaxWorkers] = {};
  WorkerThread workers_[kMaxWorkers];

  // The mute flag and the waits. muted_ changes under wake_mutex_ so that a
  // wait never misses it.
  std::mutex wake_mutex_;
  std::condition_variable wake_cv_;
  std::atomic<bool> muted_{false};
  uint64_t queued_generation_ = 0;
};
