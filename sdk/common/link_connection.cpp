/*
 * Implements the command queue and the worker threads of a device connection. Queue elements are
 * framed with a little-endian head and written whole into a ring buffer; a read that finds a head
 * it cannot satisfy clears the ring. Each worker's thread runs RunWorker in a loop: run_ says
 * whether a run should go on, and generation_ against the worker's run_generation lets a start
 * meet a stopping body by having it run again instead of joining it. Thread-local pointers tell a
 * call whether it comes from this connection's callback or worker thread, so it never joins its
 * own thread. One wake mutex and condition variable serve every wait; mute, stop requests and
 * queued commands each wake them.
 */
#include "sdk/common/link_connection.h"

#include <cstring>
#include <vector>

#include "base/little_endian.h"
#include "base/log.h"

namespace {

// The connection whose callback the current thread is running, if any.
thread_local const LinkConnection* t_calling_back = nullptr;
// The connection whose worker thread this is, if any, and which worker.
thread_local const LinkConnection* t_worker_of = nullptr;
// The WorkerThread record of the current thread, compared with &workers_[i] so a call can tell
// which worker's own thread it is on.
thread_local const void* t_worker = nullptr;

}  // namespace

// --- Command queue -----------------------------------------------------------------

LinkCommandQueue::LinkCommandQueue(int capacity, int element_max) : element_max_(element_max) {
  ring_.Create(capacity);
}

int LinkCommandQueue::Write(uint32_t code, const void* bytes, int length, uint32_t param,
                            const void* more, int more_length) {
  if (!bytes || length <= 0 || more_length < 0 || (more_length > 0 && !more)) return 0;
  const int total = length + more_length;
  if (total > element_max_) return 0;
  // Zero-filled so head bytes 0..3 and 16..19 stay 0; for example code 7 with 10 + 6 bytes makes a
  // 36-byte element whose length field reads 16.
  std::vector<uint8_t> element(kHeadSize + static_cast<size_t>(total), 0);
  qvt::PutLe32(element.data() + 4, code);
  qvt::PutLe32(element.data() + 8, static_cast<uint32_t>(total));
  qvt::PutLe32(element.data() + 12, param);
  memcpy(element.data() + kHeadSize, bytes, static_cast<size_t>(length));
  if (more_length > 0) memcpy(element.data() + kHeadSize + length, more, static_cast<size_t>(more_length));
  return ring_.Write(element.data(), static_cast<int>(element.size()));
}

int LinkCommandQueue::Read(Element* element, uint8_t* buffer, size_t capacity) {
  uint8_t head[kHeadSize];
  if (!element || !buffer) return 0;
  // Fewer bytes than a whole head are reported as an empty queue.
  if (ring_.Read(head, sizeof(head)) != static_cast<int>(sizeof(head))) return 0;
  const uint32_t length = qvt::Le32(head + 8);
  // The length is checked against `capacity` and element_max_ before the body is read, so `buffer`
  // is never overrun; a body read that comes up short counts as out of step as well.
  if (length == 0 || length > capacity || length > static_cast<uint32_t>(element_max_) ||
      ring_.Read(buffer, static_cast<int>(length)) != static_cast<int>(length)) {
    // Only whole elements are ever written; what is left cannot be trusted.
    DebugPrint("command queue out of step (element of %u bytes); cleared", length);
    // Clears the whole ring, so any whole elements queued behind the bad one are lost too.
    ring_.Reset();
    return -1;
  }
  element->code = qvt::Le32(head + 4);
  element->param = qvt::Le32(head + 12);
  return static_cast<int>(length);
}

// --- Connection ----------------------------------------------------------------------

LinkConnection::CallbackScope::CallbackScope(const LinkConnection* connection)
    : previous_(t_calling_back) {
  // The outer scope is saved and restored on exit, so nested reports leave the right connection
  // marked afterwards.
  t_calling_back = connection;
}

LinkConnection::CallbackScope::~CallbackScope() { t_calling_back = previous_; }

LinkConnection::LinkConnection(const loginInfo& login, qvt::Clock* clock, int workers,
                               int queue_element_max)
    : login_(login),
      clock_(clock ? clock : &qvt::DefaultClock()),
      worker_count_(workers < kMaxWorkers ? workers : kMaxWorkers),
      queue_(LinkCommandQueue::kDefaultCapacity, queue_element_max) {
  TerminateLoginTexts(&login_);
  // Every record gets its owner and index, not only the first worker_count_; WorkerMain reaches
  // the connection through `owner`.
  for (int i = 0; i < kMaxWorkers; ++i) {
    workers_[i].owner = this;
    workers_[i].index = i;
  }
}

LinkConnection::~LinkConnection() {
  // Muting first wakes the waits of running bodies and stops muting reports before the joins
  // below.
  Mute();
  for (int i = 0; i < worker_count_; ++i) StopWorker(i);
}

bool LinkConnection::InOwnCallback() const { return t_calling_back == this; }

bool LinkConnection::OnOwnThread() const { return t_worker_of == this; }

void LinkConnection::Unmute() {
  std::lock_guard<std::mutex> lock(wake_mutex_);
  muted_ = false;
}

void LinkConnection::Mute() {
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    muted_ = true;
  }
  wake_cv_.notify_all();
}

// --- Waits ---------------------------------------------------------------------------

void LinkConnection::WaitWhileRunning(int worker, qvt::Duration limit) {
  std::unique_lock<std::mutex> lock(wake_mutex_);
  clock_->WaitFor(lock, wake_cv_, limit, [&] { return !Running(worker); });
}

void LinkConnection::WaitForCommand(int worker, qvt::Duration limit) {
  std::unique_lock<std::mutex> lock(wake_mutex_);
  // Only commands queued after this snapshot end the wait early.
  const uint64_t seen = queued_generation_;
  clock_->WaitFor(lock, wake_cv_, limit, [&] { return queued_generation_ != seen || !Running(worker); });
}

void LinkConnection::NotifyCommandQueued() {
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    ++queued_generation_;
  }
  wake_cv_.notify_all();
}

// --- Workers -------------------------------------------------------------------------

const char* LinkConnection::WorkerName(int) const { return "link-worker"; }

bool LinkConnection::Running(int worker) const {
  // A start-over bumps generation_, which makes this false while the flag stays set, so the body
  // returns and RunWorkerLoop runs it again under the new generation.
  return run_[worker].load() != 0 && generation_[worker].load() == workers_[worker].run_generation.load();
}

void LinkConnection::SetRunFlag(int worker) {
  std::lock_guard<std::mutex> lock(wake_mutex_);
  run_[worker] = 1;
}

void LinkConnection::WorkerMain(void* argument) {
  auto* worker = static_cast<WorkerThread*>(argument);
  t_worker_of = worker->owner;
  t_worker = worker;
  worker->owner->RunWorkerLoop(worker->index);
  t_worker_of = nullptr;
  t_worker = nullptr;
}

void LinkConnection::RunWorkerLoop(int worker) {
  WorkerThread& w = workers_[worker];
  for (;;) {
    RunWorker(worker);
    // Held under the same lock StartWorker uses, so a start-over that lands between the body's
    // return and `done` is not lost: with generation 3, run_generation 2 and the flag set, the
    // body runs again as generation 3.
    std::lock_guard<std::mutex> lock(wake_mutex_);
    const uint64_t generation = generation_[worker].load();
    if (generation != w.run_generation.load() && run_[worker].load() != 0) {
      w.run_generation = generation;  // started over while this run ended
      continue;
    }
    w.done = true;
    return;
  }
}

void LinkConnection::StartWorker(int worker) {
  WorkerThread& w = workers_[worker];
  // On its own thread nothing can be joined: a cleared flag is set again and the generation
  // bumped; a set flag means it runs already.
  if (t_worker == &w) {
    // From its own body: it cannot be joined, so it starts over.
    std::lock_guard<std::mutex> lock(wake_mutex_);
    if (run_[worker].load() == 0) {
      run_[worker] = 1;
      ++generation_[worker];
    }
    return;
  }
  std::lock_guard<std::mutex> order(w.order);
  if (w.state != -1) {
    {
      std::lock_guard<std::mutex> lock(wake_mutex_);
      // The thread has not finished for good: a stopping body is asked to start over, a running
      // one is left as it is.
      if (!w.done) {
        if (run_[worker].load() == 0) {
          run_[worker] = 1;
          ++generation_[worker];
          wake_cv_.notify_all();
        }
        return;
      }
    }
    w.thread.Join();
    w.state = -1;
  }
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    w.done = false;
    // Aligned before the thread exists, so Running is true from the body's first check.
    w.run_generation = generation_[worker].load();
    run_[worker] = 1;
  }
  w.state = w.thread.Start(&LinkConnection::WorkerMain, &w, WorkerName(worker));
}

void LinkConnection::RequestStop(int worker) {
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    run_[worker] = 0;
  }
  wake_cv_.notify_all();
}

void LinkConnection::StopWorker(int worker) {
  WorkerThread& w = workers_[worker];
  // A thread cannot join itself; it ends when this call returns, and the
  // next start or stop joins it.
  if (t_worker == &w) {
    RequestStop(worker);
    return;
  }
  std::lock_guard<std::mutex> order(w.order);
  // Cleared under the order lock: a start that took the lock first has set
  // the flag already, and its thread is the one joined below.
  RequestStop(worker);
  // No thread recorded: clearing the flag is all there is to do.
  if (w.state == -1) return;
  w.thread.Join();
  w.state = -1;
}

bool LinkConnection::WorkerEnded(int worker) {
  if (worker < 0 || worker >= worker_count_) return false;
  WorkerThread& w = workers_[worker];
  std::lock_guard<std::mutex> order(w.order);
  // The order lock is taken before wake_mutex_, in the same order as in StartWorker.
  if (w.state == -1) return false;
  std::lock_guard<std::mutex> lock(wake_mutex_);
  return w.done;
}

bool LinkConnection::HasThread(int worker) {
  WorkerThread& w = workers_[worker];
  // Answered without the order lock, which another thread may hold while it joins this very
  // thread.
  if (t_worker == &w) return true;
  std::lock_guard<std::mutex> order(w.order);
  return w.state != -1;
}
