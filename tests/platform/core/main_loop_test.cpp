/*
 * Tests MainLoop timers, delayed calls and posted jobs, plus Sleeper, mostly on a ManualClock
 * where time moves only when the test advances it. AdvanceAndRun moves the clock and runs whatever
 * came due, returning how many callbacks ran; RunUntilIdle does the same at the current time. A
 * TimerOwner ties timers and posts together so that CancelAll or the owner's destruction drops
 * them all. Further tests cover cross-thread posting, RunSync, Invalidate waiting out a running
 * job, a real-clock Run ended by Quit, and ScopedMainLoop.
 */
#include "platform/core/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/core/dispatch.h"

namespace {

using namespace std::chrono_literals;
using qvt::Clock;
using qvt::MainLoop;
using qvt::ManualClock;
using qvt::Timer;
using qvt::TimerOwner;

// A timer interval and the number of firings expected within 180 s.
struct RepeatCase {
  qvt::Duration interval;
  int expected;
};

class RepeatingTimer : public ::testing::TestWithParam<RepeatCase> {};

// Three minutes of test time in steps: a repeating timer fires once per
// interval, each time at its own moment on the grid.
TEST_P(RepeatingTimer, FiresOncePerIntervalOverThreeMinutes) {
  ManualClock clock;
  MainLoop loop(clock);
  const auto start = clock.Now();
  std::vector<qvt::Duration> fired_at;
  // Passing true makes the timer repeat; the expected counts rely on that.
  Timer timer = loop.ScheduleTimer(GetParam().interval, true,
                                   [&] { fired_at.push_back(clock.Now() - start); });

  const auto real_start = std::chrono::steady_clock::now();
  // Trace for 7s: it fires at 7, 14 and so on up to 175, which is 25 times. The next fire time is
  // 7 * 26 = 182 s, which is what expected + 1 checks.
  const int ran = loop.AdvanceAndRun(180s);
  const auto real = std::chrono::steady_clock::now() - real_start;

  ASSERT_EQ(static_cast<int>(fired_at.size()), GetParam().expected);
  EXPECT_EQ(ran, GetParam().expected);
  for (size_t i = 0; i < fired_at.size(); ++i) {
    EXPECT_EQ(fired_at[i], GetParam().interval * static_cast<int>(i + 1));
  }
  EXPECT_EQ(clock.Now() - start, 180s);
  EXPECT_TRUE(timer.IsValid());
  EXPECT_EQ(timer.FireTime(), start + GetParam().interval * (GetParam().expected + 1));
  // Wall time is only recorded, not asserted, since the manual clock makes the test independent of
  // it.
  RecordProperty("real_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(real).count()));
}

INSTANTIATE_TEST_SUITE_P(Intervals, RepeatingTimer,
                         ::testing::Values(RepeatCase{1s, 180}, RepeatCase{30s, 6},
                                           RepeatCase{180s, 1}, RepeatCase{7s, 25}),
                         [](const ::testing::TestParamInfo<RepeatCase>& info) {
                           return "every" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                               info.param.interval).count()) + "s";
                         });

// At 95 s the timer has missed 30, 60 and 90, yet it fires once. Its next time stays on its grid
// at 120, not 95 + 30 = 125.
TEST(MainLoop, LateRepeatingTimerFiresOnceAndKeepsItsGrid) {
  ManualClock clock;
  MainLoop loop(clock);
  const auto start = clock.Now();
  int fired = 0;
  Timer timer = loop.ScheduleTimer(30s, true, [&] { ++fired; });
  clock.Advance(95s);  // 30, 60 and 90 all passed unseen
  EXPECT_EQ(loop.RunUntilIdle(), 1);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timer.FireTime(), start + 120s);
}

TEST(MainLoop, DelayedCallRunsOnceWhenDue) {
  ManualClock clock;
  MainLoop loop(clock);
  int fired = 0;
  // A one-shot call. 9999 ms is not enough, and exactly 10 s fires it once, after which the handle
  // is invalid and nothing is pending.
  Timer call = loop.PerformAfter(10s, [&] { ++fired; });
  loop.AdvanceAndRun(9999ms);
  EXPECT_EQ(fired, 0);
  loop.AdvanceAndRun(1ms);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(call.IsValid());
  loop.AdvanceAndRun(60s);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(loop.PendingCount(), 0u);
}

// Four ways to cancel: Invalidate on a handle, destroying an owner (which drops its timers,
// delayed calls and RunAsync posts), and CancelAll on a live owner.
TEST(MainLoop, CancelledOrOwnerDestroyedTimersNeverFire) {
  ManualClock clock;
  MainLoop loop(clock);
  std::atomic<int> fired{0};
  auto bump = [&] { ++fired; };

  Timer cancelled = loop.ScheduleTimer(1s, true, bump);
  Timer cancelled_call = loop.PerformAfter(2s, bump);
  cancelled.Invalidate();
  cancelled_call.Invalidate();

  auto owner = std::make_unique<TimerOwner>();
  loop.ScheduleTimer(1s, true, bump, owner.get());
  loop.PerformAfter(5s, bump, owner.get());
  loop.RunAsync(bump, owner.get());
  owner.reset();

  TimerOwner screen;
  loop.ScheduleTimer(3s, false, bump, &screen);
  screen.CancelAll();

  EXPECT_EQ(loop.AdvanceAndRun(60s), 0);
  EXPECT_EQ(fired.load(), 0);
  EXPECT_FALSE(cancelled.IsValid());
  EXPECT_EQ(loop.PendingCount(), 0u);
}

// Screens come and go while workers post for them: a cancel that races with
// new timers and posts of the same owner must leave nothing that runs.
TEST(MainLoop, OwnerCancelRacingWithNewWorkLeavesNothingBehind) {
  ManualClock clock;
  MainLoop loop(clock);
  TimerOwner owner;
  std::atomic<bool> stop{false};
  std::atomic<int> ran{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 2; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 500 && !stop; ++i) {
        loop.RunAsync([&] { ++ran; }, &owner);
        loop.PerformAfter(0s, [&] { ++ran; }, &owner);
      }
    });
  }
  // 200 rounds of running and cancelling while workers keep posting. PerformAfter(0s) is due at
  // once, so both kinds of post can land on either side of a cancel.
  for (int i = 0; i < 200; ++i) {
    loop.RunUntilIdle();
    owner.CancelAll();
  }
  stop = true;
  for (auto& t : workers) t.join();
  // The last cancel comes after the workers have joined, so nothing can be added after it; the
  // loop must then have zero work left.
  owner.CancelAll();
  const int before = ran.load();
  EXPECT_EQ(loop.RunUntilIdle(), 0);
  EXPECT_EQ(ran.load(), before);
  EXPECT_EQ(loop.PendingCount(), 0u);
}

TEST(MainLoop, TimerMayInvalidateItselfAndOwnerMayCancelFromAJob) {
  ManualClock clock;
  MainLoop loop(clock);
  TimerOwner owner;
  int fired = 0, other = 0;
  Timer self;
  // The 1 s timer fires at 1, 2 and 3 s and invalidates itself on the third firing.
  self = loop.ScheduleTimer(1s, true, [&] {
    if (++fired == 3) self.Invalidate();
  });
  // The 10 s owned timer is cancelled by the call at 5 s, before its first firing would come.
  loop.ScheduleTimer(10s, true, [&] { ++other; }, &owner);
  loop.PerformAfter(5s, [&] { owner.CancelAll(); });
  loop.AdvanceAndRun(30s);
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(other, 0);
  self = Timer();  // drop the handle the job captured
}

// The deferred-deletion timer: paused in the background, fired at once and
// then every interval again when the app returns.
TEST(MainLoop, PausedTimerResumesWithAnImmediateFiring) {
  ManualClock clock;
  MainLoop loop(clock);
  const auto start = clock.Now();
  std::vector<qvt::Duration> fired_at;
  Timer timer = loop.ScheduleTimer(180s, true, [&] { fired_at.push_back(clock.Now() - start); });
  // At 100 s the first firing, due at 180 s, has not come yet.
  loop.AdvanceAndRun(100s);
  timer.SetFireTime(qvt::kDistantFuture);
  loop.AdvanceAndRun(1000s);
  EXPECT_TRUE(fired_at.empty());
  EXPECT_TRUE(timer.IsValid());
  // Pushed to the distant future, the timer stays quiet through to 1100 s. Set to the distant
  // past, it fires at once at 1100 s and then at 1280 s: the grid restarts from the resume point,
  // not from start.
  timer.SetFireTime(qvt::kDistantPast);
  loop.AdvanceAndRun(180s);
  EXPECT_EQ(fired_at, (std::vector<qvt::Duration>{1100s, 1280s}));
}

TEST(MainLoop, JobsFromOtherThreadsRunOnTheLoopThreadInOrder) {
  ManualClock clock;
  MainLoop loop(clock);
  const auto loop_thread = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<bool> all_on_loop{true};
  std::thread worker([&] {
    EXPECT_FALSE(loop.IsLoopThread());
    for (int i = 0; i < 100; ++i) {
      loop.RunAsync([&, i] {
        all_on_loop = all_on_loop && std::this_thread::get_id() == loop_thread;
        order.push_back(i);
      });
    }
  });
  // All 100 posts are queued before the loop runs. RunUntilIdle runs them on this thread in
  // posting order.
  worker.join();
  EXPECT_EQ(loop.RunUntilIdle(), 100);
  EXPECT_TRUE(all_on_loop);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(order[i], i);
}

TEST(MainLoop, RunSyncWaitsForTheLoopAndRunsInlineOnIt) {
  ManualClock clock;
  MainLoop loop(clock);
  int value = 0;
  // Called on the loop thread, RunSync runs the job at once.
  EXPECT_TRUE(loop.RunSync([&] { value = 1; }));  // on the loop thread: inline
  EXPECT_EQ(value, 1);

  std::atomic<bool> returned{false};
  std::thread worker([&] {
    EXPECT_TRUE(loop.RunSync([&] { value = 2; }));
    returned = true;
  });
  // The worker's RunSync blocks until this thread drives the loop through RunUntil.
  EXPECT_TRUE(loop.RunUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(value, 2);
}

TEST(MainLoop, DestroyedLoopReleasesRunSyncCallers) {
  // The clock is declared first, so it outlives the loop that refers to it.
  auto clock = std::make_unique<ManualClock>();
  auto loop = std::make_unique<MainLoop>(*clock);
  std::atomic<int> result{-1};
  bool ran = false;
  std::thread worker([&] { result = loop->RunSync([&] { ran = true; }) ? 1 : 0; });
  while (loop->PendingCount() == 0) std::this_thread::sleep_for(1ms);
  // Destroying the loop while the worker waits in RunSync must release it with false, and the job
  // must not run.
  loop.reset();
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(ran);
}

// Invalidate from another thread returns only after the running job ended,
// so whatever the job uses may be freed right after.
TEST(MainLoop, InvalidateWaitsOutARunningJob) {
  ManualClock clock;
  MainLoop loop(clock);
  std::atomic<bool> started{false}, release{false}, invalidated{false}, job_done{false};
  // The job spins until released, for at most 5000 ms.
  Timer timer = loop.PerformAfter(0s, [&] {
    started = true;
    for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(1ms);
    job_done = true;
  });
  // The driver thread runs the job, so the canceller's Invalidate happens while the job is in
  // progress.
  std::thread driver([&] { loop.RunUntilIdle(); });
  while (!started) std::this_thread::sleep_for(1ms);
  std::thread canceller([&] {
    timer.Invalidate();
    invalidated = true;
    EXPECT_TRUE(job_done.load());
  });
  // 20 ms later, Invalidate must still be blocked. After release, the job ends and Invalidate
  // returns, with job_done already set.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(invalidated.load());
  release = true;
  canceller.join();
  driver.join();
  EXPECT_TRUE(invalidated.load());
}

TEST(MainLoop, RealTimeRunServesTimersAndPostsUntilQuit) {
  MainLoop loop;  // the real clock
  std::atomic<int> ticks{0};
  // A real-clock 2 ms repeating timer. The worker waits for three ticks, then posts Quit, which
  // ends Run.
  Timer tick = loop.ScheduleTimer(2ms, true, [&] { ++ticks; });
  std::thread worker([&] {
    while (ticks < 3) std::this_thread::sleep_for(1ms);
    loop.RunAsync([&] { loop.Quit(); });
  });
  loop.Run();
  worker.join();
  EXPECT_GE(ticks.load(), 3);
  // Invalidated before the loop goes out of scope.
  tick.Invalidate();
}

TEST(MainLoop, InstalledLoopIsTheMainLoop) {
  ManualClock clock;
  MainLoop loop(clock);
  // ScopedMainLoop installs the loop and puts the previous main loop back when it ends.
  MainLoop* before = &MainLoop::Main();
  {
    qvt::ScopedMainLoop scoped(loop);
    EXPECT_EQ(&MainLoop::Main(), &loop);
  }
  EXPECT_EQ(&MainLoop::Main(), before);
}

// A background job paced by a Sleeper on the test clock: ten 350 ms pauses
// pass with the clock, and Interrupt() ends a pause at once.
TEST(Sleeper, PacesOnTheTestClockAndStopsWhenInterrupted) {
  ManualClock clock;
  qvt::Sleeper sleeper(clock);
  std::atomic<int> passes{0};
  std::thread job([&] {
    for (int i = 0; i < 10; ++i) {
      if (!sleeper.SleepFor(350ms)) return;
      ++passes;
    }
  });
  for (int i = 0; i < 10; ++i) {
    // AwaitBlocked(1) waits until the job is inside SleepFor, so the Advance cannot come before
    // the sleep begins. The spin that follows waits for the pass to be counted, and it is skipped
    // on the last round because join follows.
    ASSERT_TRUE(clock.AwaitBlocked(1));
    clock.Advance(350ms);
    while (passes < i + 1 && i < 9) std::this_thread::sleep_for(100us);
  }
  job.join();
  EXPECT_EQ(passes.load(), 10);

  std::atomic<bool> cut{false};
  std::thread long_job([&] { cut = !sleeper.SleepFor(3600s); });
  ASSERT_TRUE(clock.AwaitBlocked(1));
  // Interrupt ends the hour-long sleep at once, and SleepFor returns false.
  sleeper.Interrupt();
  long_job.join();
  EXPECT_TRUE(cut.load());
  EXPECT_FALSE(sleeper.SleepFor(1s));  // stays interrupted until Reset
  sleeper.Reset();
  EXPECT_FALSE(sleeper.Interrupted());
}

}  // namespace
