/*
 * Implements the run loop declared in the header. Timer handles and TimerOwner registries refer to
 * shared TimerState records, and all scheduling state lives in a MainLoopCore that the loop holds
 * strongly and timers hold weakly, so handles that outlive the loop become inert. Posted jobs wait
 * in a FIFO deque and timers wait in a map ordered by fire time and sequence number. Pass drains
 * both and releases the core mutex while each job runs. A Driver must claim the calling thread
 * before any Run variant calls Pass, and jobs are always destroyed after unlocking.
 */
#include "platform/core/main_loop.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <stdexcept>
#include <utility>

namespace qvt {

namespace {
// Floor for repeating intervals in ScheduleTimer; a zero interval would otherwise be read by Pass
// as a one-shot.
constexpr Duration kMinRepeat = std::chrono::microseconds(100);

// t + d, saturating at kDistantFuture for delays too long to represent.
Clock::TimePoint Later(Clock::TimePoint t, Duration d) {
  // Non-positive delays return t unchanged, so the timer is due at once.
  if (d <= Duration::zero()) return t;
  // Comparing the headroom instead of adding avoids overflowing the time point; for example, t
  // near the maximum plus an hour yields kDistantFuture, which also reads as paused.
  if (kDistantFuture - t <= d) return kDistantFuture;
  return t + d;
}
}  // namespace

// Record behind a Timer handle and behind a posted job; the core holds it strongly while it is
// scheduled, and a TimerOwner holds it only weakly.
struct TimerState {
  // Weak so a handle does not keep a destroyed loop's core alive; every Timer method returns early
  // when lock() fails.
  std::weak_ptr<MainLoopCore> core;
  // The fields below are guarded by the core's mutex.
  std::shared_ptr<Job> job;  // null once invalidated, or once a one-shot fired
  Clock::TimePoint fire_at = kDistantFuture;
  Duration interval{0};
  // Copy of this record's map key, needed to erase the old entry on rescheduling or cancelling;
  // meaningful only while in_map is set.
  std::pair<Clock::TimePoint, uint64_t> key{};
  bool in_map = false;
};

struct MainLoopCore {
  using Key = std::pair<Clock::TimePoint, uint64_t>;

  explicit MainLoopCore(Clock& c) : clock(c) {}

  Clock& clock;
  std::mutex mutex;
  std::condition_variable wake;  // new work or Quit, for the driving thread
  std::condition_variable idle;  // a job ended, for Invalidate and RunSync
  // Equal fire times are ordered by insertion sequence, so they fire in scheduling order; paused
  // timers sort last, under kDistantFuture.
  std::map<Key, std::shared_ptr<TimerState>> timers;
  std::deque<std::shared_ptr<TimerState>> posted;
  uint64_t next_seq = 0;
  // Lets Run tell a real change, such as a timer scheduled earlier than the one it waits for, from
  // a spurious wakeup.
  uint64_t generation = 0;  // bumped by every change the driver must notice
  // Read by AwaitNotRunningLocked to decide whether an invalidating thread must wait.
  std::shared_ptr<TimerState> running;
  std::thread::id running_thread;
  // Atomic because IsLoopThread reads it without the mutex; it is set at construction and by each
  // Driver, and never cleared.
  std::atomic<std::thread::id> loop_thread;
  std::thread::id driver;  // thread inside Run*/AdvanceAndRun, if any
  // `closed` is set only by the destructor and makes Add and Driver refuse work; `quit` is cleared
  // again when Run returns, unless the loop is closed.
  bool quit = false;
  bool closed = false;

  void NotifyLocked() {
    ++generation;
    wake.notify_all();
  }

  // Puts `state` into the timer map at `when`. Caller holds the mutex.
  void InsertLocked(const std::shared_ptr<TimerState>& state, Clock::TimePoint when) {
    // The old entry's key has a different time and sequence, so it must be erased explicitly.
    if (state->in_map) timers.erase(state->key);
    state->fire_at = when;
    state->key = {when, next_seq++};
    timers.emplace(state->key, state);
    state->in_map = true;
    NotifyLocked();
  }

  // Takes the state out of its schedule and hands back its job, which the
  // caller destroys after unlocking: a job's captures may call back into the
  // loop when they are destroyed.
  std::shared_ptr<Job> CancelLocked(TimerState& state) {
    if (state.in_map) {
      timers.erase(state.key);
      state.in_map = false;
    }
    state.fire_at = kDistantFuture;
    // Leaving the job null is what every other path reads as invalidated.
    return std::move(state.job);
  }

  // The earliest fire time of a timer that is not paused.
  bool NextDueLocked(Clock::TimePoint* when) const {
    // Because the map is ordered, a paused first entry means every timer is paused.
    if (timers.empty() || timers.begin()->first.first == kDistantFuture) return false;
    *when = timers.begin()->first.first;
    return true;
  }

  // Waits until `state` is not running on another thread.
  void AwaitNotRunningLocked(std::unique_lock<std::mutex>& lock, const TimerState* state) {
    const auto self = std::this_thread::get_id();
    // Returning when the running job is on this thread lets a job invalidate its own timer without
    // deadlocking.
    idle.wait(lock, [&] { return running.get() != state || running_thread == self; });
  }
};

// ---------------------------------------------------------------- Timer

void Timer::Invalidate() {
  if (!state_) return;
  auto core = state_->core.lock();
  if (!core) return;
  std::shared_ptr<Job> dropped;
  std::unique_lock<std::mutex> lock(core->mutex);
  // Cancelling before waiting ensures the job cannot be picked up again while a run already in
  // progress finishes.
  dropped = core->CancelLocked(*state_);
  core->AwaitNotRunningLocked(lock, state_.get());
  lock.unlock();
  // `dropped` is destroyed here, outside the lock.
}

bool Timer::IsValid() const {
  if (!state_) return false;
  auto core = state_->core.lock();
  if (!core) return false;
  std::lock_guard<std::mutex> lock(core->mutex);
  return state_->job != nullptr;
}

void Timer::SetFireTime(Clock::TimePoint when) {
  if (!state_) return;
  auto core = state_->core.lock();
  if (!core) return;
  const auto now = core->clock.Now();
  std::lock_guard<std::mutex> lock(core->mutex);
  if (!state_->job) return;
  // Past times, including kDistantPast, are clamped to now so the timer fires at the next pass;
  // kDistantFuture passes through unchanged and pauses the timer. A repeating timer's grid then
  // starts from this fire_at.
  core->InsertLocked(state_, when == kDistantFuture ? when : std::max(when, now));
}

Clock::TimePoint Timer::FireTime() const {
  if (!state_) return kDistantFuture;
  auto core = state_->core.lock();
  if (!core) return kDistantFuture;
  std::lock_guard<std::mutex> lock(core->mutex);
  return state_->job ? state_->fire_at : kDistantFuture;
}

Duration Timer::Interval() const {
  if (!state_) return Duration::zero();
  auto core = state_->core.lock();
  // The interval never changes after Add, so it is still returned after the loop is gone.
  if (!core) return state_->interval;
  std::lock_guard<std::mutex> lock(core->mutex);
  return state_->interval;
}

// ---------------------------------------------------------------- TimerOwner

struct TimerOwner::Registry {
  std::mutex mutex;
  // Weak references only, so the owner never keeps timers alive.
  std::vector<std::weak_ptr<TimerState>> items;
  size_t prune_at = 32;

  void Add(const std::shared_ptr<TimerState>& state) {
    std::lock_guard<std::mutex> lock(mutex);
    // Expired entries are pruned when the list reaches prune_at, which then becomes twice the
    // survivors but at least 32. For example, 32 entries with 20 alive set the next prune at 40,
    // which keeps each Add cheap on average.
    if (items.size() >= prune_at) {
      std::erase_if(items, [](const std::weak_ptr<TimerState>& w) { return w.expired(); });
      prune_at = std::max<size_t>(32, items.size() * 2);
    }
    items.push_back(state);
  }
};

TimerOwner::TimerOwner() : registry_(std::make_shared<Registry>()) {}

TimerOwner::~TimerOwner() { CancelAll(); }

void TimerOwner::CancelAll() {
  std::vector<std::weak_ptr<TimerState>> items;
  {
    std::lock_guard<std::mutex> lock(registry_->mutex);
    // Swapping the list out frees the registry mutex while Invalidate waits for a running job, and
    // timers that the job adds to this owner go into the fresh list.
    items.swap(registry_->items);
  }
  for (auto& weak : items) {
    if (auto state = weak.lock()) Timer(std::move(state)).Invalidate();
  }
}

// ---------------------------------------------------------------- MainLoop

namespace {
// Set by ScopedMainLoop, read by Main, and cleared by a destroyed loop that is still installed.
std::atomic<MainLoop*> g_installed{nullptr};
}

// Marks the calling thread as the one driving the loop for its lifetime.
class MainLoop::Driver {
 public:
  explicit Driver(MainLoop& loop) : core_(*loop.core_) {
    std::lock_guard<std::mutex> lock(core_.mutex);
    // The claim fails for a nested call, for a second thread while one already drives the loop, or
    // for a closed loop; callers then run nothing.
    if (core_.driver != std::thread::id() || core_.closed) return;  // nested or concurrent
    core_.driver = std::this_thread::get_id();
    // IsLoopThread and RunSync therefore follow whichever thread drives the loop.
    core_.loop_thread = core_.driver;
    ok_ = true;
  }
  ~Driver() {
    if (!ok_) return;
    std::lock_guard<std::mutex> lock(core_.mutex);
    // Only the driver claim is released; loop_thread keeps naming the last driver.
    core_.driver = std::thread::id();
  }
  bool ok() const { return ok_; }

 private:
  MainLoopCore& core_;
  bool ok_ = false;
};

MainLoop::MainLoop(Clock& clock)
    : clock_(clock),
      manual_(dynamic_cast<ManualClock*>(&clock)),
      core_(std::make_shared<MainLoopCore>(clock)) {
  core_->loop_thread = std::this_thread::get_id();
}

MainLoop::~MainLoop() {
  // Jobs are moved into `dropped` under the lock and destroyed after it is released. Notifying
  // `idle` lets RunSync waiters see `closed` and return false.
  std::vector<std::shared_ptr<Job>> dropped;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->closed = true;
    core_->quit = true;
    for (auto& [key, state] : core_->timers) {
      state->in_map = false;
      dropped.push_back(std::move(state->job));
    }
    core_->timers.clear();
    for (auto& state : core_->posted) dropped.push_back(std::move(state->job));
    core_->posted.clear();
    core_->wake.notify_all();
    core_->idle.notify_all();
  }
  if (g_installed.load() == this) g_installed = nullptr;
}

MainLoop& MainLoop::Main() {
  if (MainLoop* loop = g_installed.load()) return *loop;
  static MainLoop default_loop;
  return default_loop;
}

bool MainLoop::IsLoopThread() const {
  return core_->loop_thread.load() == std::this_thread::get_id();
}

Timer MainLoop::Add(Duration delay, Duration interval, Job job, TimerOwner* owner, bool posted) {
  auto state = std::make_shared<TimerState>();
  state->core = core_;
  state->job = std::make_shared<Job>(std::move(job));
  state->interval = interval;
  // Registering before taking the core lock means a racing CancelAll either misses this record or
  // has already nulled its job, which the check below catches.
  if (owner) owner->registry_->Add(state);
  // Posted jobs need no time; the clock is read before locking.
  const auto now = posted ? Clock::TimePoint() : clock_.Now();
  std::unique_lock<std::mutex> lock(core_->mutex);
  // Closed loop, or the owner cancelled between registration and here.
  if (core_->closed || !state->job) {
    // Moved to a local so the job is destroyed after unlocking; the returned handle is already
    // invalid.
    auto dropped = std::move(state->job);
    lock.unlock();
    return Timer(std::move(state));
  }
  if (posted) {
    // Posted jobs bypass the timer map and run before any timer in the next pass.
    core_->posted.push_back(state);
    core_->NotifyLocked();
  } else {
    core_->InsertLocked(state, Later(now, delay));
  }
  return Timer(std::move(state));
}

void MainLoop::RunAsync(Job job, TimerOwner* owner) {
  Add(Duration::zero(), Duration::zero(), std::move(job), owner, true);
}

bool MainLoop::RunSync(const Job& job) {
  // Running the job directly avoids waiting for a loop that only this thread could drive.
  if (IsLoopThread()) {
    job();
    return true;
  }
  auto done = std::make_shared<bool>(false);
  auto core = core_;
  // The waiting caller keeps `job` alive; the flag is set under the core's
  // mutex so the waiter sees it together with the end of the run.
  Add(Duration::zero(), Duration::zero(),
      [&job, done, weak = std::weak_ptr<MainLoopCore>(core)] {
        job();
        if (auto c = weak.lock()) {
          std::lock_guard<std::mutex> lock(c->mutex);
          *done = true;
          c->idle.notify_all();
        }
      },
      nullptr, true);
  std::unique_lock<std::mutex> lock(core->mutex);
  // Ends when the job has run or when the destructor has closed the loop and notified `idle`.
  core->idle.wait(lock, [&] { return *done || core->closed; });
  return *done;
}

Timer MainLoop::ScheduleTimer(Duration interval, bool repeats, Job job, TimerOwner* owner) {
  // For example, ScheduleTimer(50 µs, true) uses 100 µs both as the first delay and as the
  // interval, while a one-shot uses `interval` as its delay and keeps a zero interval.
  const Duration repeat = repeats ? std::max(interval, kMinRepeat) : Duration::zero();
  return Add(repeats ? repeat : interval, repeat, std::move(job), owner, false);
}

// One pass: the jobs posted before it started, then every timer due at
// `limit`. Returns the number run.
int MainLoop::Pass(Clock::TimePoint limit) {
  MainLoopCore& core = *core_;
  const auto self = std::this_thread::get_id();
  int ran = 0;

  // Marks the record as running and runs the job unlocked. The Reset guard relocks if needed,
  // clears `running` and notifies `idle` even when the job throws.
  auto run = [&](std::unique_lock<std::mutex>& lock, std::shared_ptr<TimerState> state,
                 std::shared_ptr<Job> job, std::shared_ptr<Job> finished) {
    core.running = std::move(state);
    core.running_thread = self;
    lock.unlock();
    struct Reset {
      MainLoopCore& core;
      std::unique_lock<std::mutex>& lock;
      ~Reset() {
        if (!lock.owns_lock()) lock.lock();
        core.running.reset();
        core.idle.notify_all();
      }
    } reset{core, lock};
    (*job)();
    // Only this pass's reference is dropped here; a repeating timer's record still holds its job.
    job.reset();
    finished.reset();  // a fired one-shot's job dies here, outside the lock
    lock.lock();
    ++ran;
  };

  std::unique_lock<std::mutex> lock(core.mutex);
  // Bounded by the count at the start, so jobs posted by these jobs wait for a later pass. The
  // emptiness check covers the deque being cleared while the lock was released.
  for (size_t n = core.posted.size(); n > 0 && !core.posted.empty(); --n) {
    auto state = std::move(core.posted.front());
    core.posted.pop_front();
    if (!state->job) continue;
    auto job = std::move(state->job);
    run(lock, std::move(state), job, nullptr);
  }

  while (!core.timers.empty()) {
    auto it = core.timers.begin();
    if (it->first.first > limit || it->first.first == kDistantFuture) break;
    auto state = it->second;
    // Removed before running, so a job that reschedules or invalidates its own timer finds its
    // record out of the map.
    core.timers.erase(it);
    state->in_map = false;
    if (!state->job) continue;
    auto job = state->job;
    std::shared_ptr<Job> finished;
    // The timer is rescheduled before its job runs, so a SetFireTime or Invalidate call inside the
    // job overrides this.
    if (state->interval > Duration::zero()) {
      // Keep to the timer's grid; intervals missed while late are skipped.
      const auto now = std::max(clock_.Now(), limit);
      const auto fired = state->fire_at;
      const auto missed = (now - fired) / state->interval;
      // For example, with an interval of 10 ms, a firing at 100 ms and now at 135 ms, missed is 3
      // and the next firing is 100 + 30 + 10 = 140 ms, the first grid point after now.
      core.InsertLocked(state, Later(fired + missed * state->interval, state->interval));
    } else {
      // Leaving the record's job null makes the fired one-shot read as invalid.
      finished = std::move(state->job);
    }
    run(lock, std::move(state), std::move(job), std::move(finished));
  }
  return ran;
}

int MainLoop::RunUntilIdle() {
  Driver driver(*this);
  if (!driver.ok()) return 0;
  // The limit is fixed once, so timers that become due while jobs run wait for a later call.
  // Passes repeat while any job ran, to pick up work that earlier passes scheduled at or before
  // the limit.
  const auto limit = clock_.Now();
  int total = 0;
  for (int n; (n = Pass(limit)) > 0;) total += n;
  return total;
}

int MainLoop::AdvanceAndRun(Duration d) {
  if (!manual_) throw std::logic_error("AdvanceAndRun needs a ManualClock");
  Driver driver(*this);
  if (!driver.ok()) return 0;
  auto run_idle = [&] {
    int total = 0;
    const auto limit = clock_.Now();
    for (int n; (n = Pass(limit)) > 0;) total += n;
    return total;
  };
  const auto target = clock_.Now() + d;
  int total = run_idle();
  for (;;) {
    Clock::TimePoint next;
    {
      std::lock_guard<std::mutex> lock(core_->mutex);
      // Stops once nothing unpaused is due at or before the target.
      if (!core_->NextDueLocked(&next) || next > target) break;
    }
    const auto now = clock_.Now();
    // Jumps the clock to the next fire time so that exactly what is due at that moment runs.
    if (next > now) manual_->Advance(next - now);
    total += run_idle();
  }
  const auto now = clock_.Now();
  // Finishes at the target itself, even when no timer lies on the way.
  if (target > now) manual_->Advance(target - now);
  return total + run_idle();
}

void MainLoop::Run() {
  Driver driver(*this);
  if (!driver.ok()) return;
  for (;;) {
    Pass(clock_.Now());
    std::unique_lock<std::mutex> lock(core_->mutex);
    if (core_->quit) break;
    // Newly posted jobs are run without waiting.
    if (!core_->posted.empty()) continue;
    // Any post or InsertLocked after this snapshot ends the wait early, so a timer scheduled
    // sooner than `next` is not missed.
    const uint64_t seen = core_->generation;
    auto ready = [&] { return core_->quit || !core_->posted.empty() || core_->generation != seen; };
    Clock::TimePoint next;
    if (core_->NextDueLocked(&next)) {
      clock_.WaitUntil(lock, core_->wake, next, ready);
    } else {
      // With no unpaused timer, the loop waits only for a post, a change or Quit.
      core_->wake.wait(lock, ready);
    }
  }
  std::lock_guard<std::mutex> lock(core_->mutex);
  // Quit is consumed here so a later Run starts afresh; once the loop is closed it stays set.
  if (!core_->closed) core_->quit = false;
}

bool MainLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds real_limit) {
  Driver driver(*this);
  // When another thread already drives the loop, only the condition is evaluated, with no waiting.
  if (!driver.ok()) return done();
  const auto deadline = std::chrono::steady_clock::now() + real_limit;
  for (;;) {
    Pass(clock_.Now());
    if (done()) return true;
    const auto left = deadline - std::chrono::steady_clock::now();
    // The real-time deadline is checked after each pass, so done() gets one last look.
    if (left <= std::chrono::steady_clock::duration::zero()) return done();
    std::unique_lock<std::mutex> lock(core_->mutex);
    if (!core_->posted.empty()) continue;
    const uint64_t seen = core_->generation;
    // Short slices: the test clock and done() can change without a notify.
    core_->wake.wait_for(lock, std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(2)),
                         [&] { return !core_->posted.empty() || core_->generation != seen; });
  }
}

void MainLoop::Quit() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->quit = true;
  core_->wake.notify_all();
}

size_t MainLoop::PendingCount() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  size_t n = core_->timers.size();
  // Every mapped timer counts, paused ones included, because only valid timers are ever in the
  // map; posted records count only while their job is still set.
  for (const auto& state : core_->posted) n += state->job != nullptr;
  return n;
}

// ---------------------------------------------------------------- ScopedMainLoop

ScopedMainLoop::ScopedMainLoop(MainLoop& loop) : previous_(g_installed.exchange(&loop)) {}

// Restores whatever was installed before, so nested scopes must end in reverse order.
ScopedMainLoop::~ScopedMainLoop() { g_installed = previous_; }

}  // namespace qvt
