/*
 * Runs jobs on background threads. A SerialQueue keeps its mutex, condition variable, job deque
 * and flags in a shared State that its one thread also holds, so the thread can go on draining
 * jobs after the queue object is gone. ConcurrentQueue grows a pool of workers on demand and
 * guards its jobs and counters with one mutex; its workers return only once stop_ is set by the
 * destructor. Sleeper waits on an injected clock with a flag that another thread can set to end
 * the wait early.
 */
#include "platform/core/dispatch.h"

#include <pthread.h>

#include <algorithm>

namespace qvt {

void SetCurrentThreadName(const std::string& name) {
  // Linux thread names hold 15 bytes plus the terminator, and a longer name makes the call fail,
  // so the name is cut first.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// ---------------------------------------------------------------- SerialQueue

struct SerialQueue::State {
  explicit State(std::string n) : name(std::move(n)) {}

  const std::string name;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  bool busy = false;
  bool stop = false;
  std::thread::id thread_id;

  // The queue's thread; owns a reference so it may outlive the queue object.
  static void Loop(std::shared_ptr<State> self) {
    SetCurrentThreadName(self->name);
    std::unique_lock<std::mutex> lock(self->mutex);
    for (;;) {
      // Once stop is set the loop still takes jobs until the deque is empty, which is how
      // destruction drains the queue.
      self->changed.wait(lock, [&] { return self->stop || !self->jobs.empty(); });
      if (self->jobs.empty()) return;  // stopping and drained
      Job job = std::move(self->jobs.front());
      self->jobs.pop_front();
      // busy covers a job that has left the deque but is still running, so WaitIdle does not
      // report idle mid-job.
      self->busy = true;
      lock.unlock();
      job();
      job = nullptr;  // captures die before the queue counts as idle
      lock.lock();
      self->busy = false;
      self->changed.notify_all();
    }
  }
};

SerialQueue::SerialQueue(std::string name) : state_(std::make_shared<State>(std::move(name))) {
  // The lock is held while the thread starts. Loop must take this mutex before running any job, so
  // thread_id is already stored when a job calls IsCurrent or Sync.
  std::lock_guard<std::mutex> lock(state_->mutex);
  thread_ = std::thread(&State::Loop, state_);
  state_->thread_id = thread_.get_id();
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
    state_->changed.notify_all();
  }
  if (IsCurrent()) {
    // Freed by one of its own jobs: the thread cannot join itself; it holds
    // the state and ends once the queued jobs have run.
    thread_.detach();
    return;
  }
  // Joining waits for every queued job, including any queued after stop was set.
  thread_.join();
}

const std::string& SerialQueue::name() const { return state_->name; }

void SerialQueue::Async(Job job) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->jobs.push_back(std::move(job));
  state_->changed.notify_all();
}

void SerialQueue::Sync(const Job& job) {
  if (IsCurrent()) {
    job();
    return;
  }
  // Done is signalled while holding m, so the waiter cannot return and destroy m and cv on this
  // stack while notify_all is still running.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  Async([&] {
    job();
    std::lock_guard<std::mutex> lock(m);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(m);
  cv.wait(lock, [&] { return done; });
}

bool SerialQueue::IsCurrent() const { return std::this_thread::get_id() == state_->thread_id; }

bool SerialQueue::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // changed is notified after every job, so the condition is checked again each time; the result
  // is false on timeout.
  return state_->changed.wait_for(lock, limit,
                                  [&] { return state_->jobs.empty() && !state_->busy; });
}

// ---------------------------------------------------------------- ConcurrentQueue

ConcurrentQueue::ConcurrentQueue(std::string name, size_t max_threads)
    : name_(std::move(name)), max_threads_(std::max<size_t>(1, max_threads)) {}

ConcurrentQueue::~ConcurrentQueue() {
  std::vector<std::thread> threads;
  std::deque<Job> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // Jobs not yet started are swapped out and destroyed at the end of the function, after the
    // joins and outside the mutex. The threads are joined outside the lock because each worker
    // must take the lock again to see stop_.
    dropped.swap(jobs_);
    threads.swap(threads_);
    work_.notify_all();
  }
  for (auto& t : threads) t.join();
}

ConcurrentQueue& ConcurrentQueue::Global() {
  static ConcurrentQueue global("global");
  return global;
}

void ConcurrentQueue::Async(Job job) {
  std::lock_guard<std::mutex> lock(mutex_);
  // After destruction has begun, new jobs are discarded without notice.
  if (stop_) return;
  jobs_.push_back(std::move(job));
  // A worker is added only when queued jobs outnumber waiting workers (1 waiting and 2 queued adds
  // one), up to max_threads_. Workers end only when stop_ is set, so the pool stays at its largest
  // size.
  if (waiting_ < jobs_.size() && threads_.size() < max_threads_) {
    threads_.emplace_back([this] { Worker(); });
  }
  work_.notify_one();
}

void ConcurrentQueue::Worker() {
  SetCurrentThreadName(name_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Counting around the wait lets Async see whether an idle worker can take the new job.
    ++waiting_;
    work_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    --waiting_;
    // Stop wins over any remaining jobs, which the destructor has already taken.
    if (stop_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    --running_;
    idle_.notify_all();
  }
}

bool ConcurrentQueue::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_.wait_for(lock, limit, [&] { return jobs_.empty() && running_ == 0; });
}

// ---------------------------------------------------------------- Sleeper

bool Sleeper::SleepFor(Duration d) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (interrupted_) return false;
  // An existing interruption returns false without waiting; otherwise the wait's result is
  // negated, so a wait ended by Interrupt() reports false.
  return !clock_.WaitFor(lock, cv_, d, [&] { return interrupted_; });
}

void Sleeper::Interrupt() {
  std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = true;
  cv_.notify_all();
}

void Sleeper::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the flag is cleared; no one needs waking, because sleepers block only while it is clear.
  interrupted_ = false;
}

bool Sleeper::Interrupted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return interrupted_;
}

}  // namespace qvt
