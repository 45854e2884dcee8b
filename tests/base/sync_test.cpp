/*
 * Tests the synchronisation helpers. DeadlineAfterMs adds milliseconds to a timespec, CEvent waits
 * with or without a timeout on a clock that can be manual, and CAutoLock on a CMutex guards a
 * shared counter.
 */
#include "base/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(DeadlineAfterMs, CarriesNanosecondsIntoSeconds) {
  struct Case {
    timespec now;
    uint32_t ms;
    timespec want;
  } cases[] = {
      {{100, 600'000'000}, 1500, {102, 100'000'000}},
      {{100, 0}, 0, {100, 0}},
      {{100, 999'999'999}, 1, {101, 999'999}},
      {{7, 400'000'000}, 600, {8, 0}},
  };
  // For example, 100 s and 600,000,000 ns plus 1500 ms gives 2,100,000,000 ns, which carries to
  // 102 s and 100,000,000 ns; 7.4 s plus 600 ms lands exactly on 8 s.
  for (const auto& c : cases) {
    const timespec got = DeadlineAfterMs(c.now, c.ms);
    EXPECT_EQ(got.tv_sec, c.want.tv_sec) << c.ms;
    EXPECT_EQ(got.tv_nsec, c.want.tv_nsec) << c.ms;
  }
}

TEST(CEvent, ZeroWaitTimesOutAtOnce) {
  CEvent event;
  // WaitMs returns 1 on a timeout and 0 on a signal, so a zero wait on an unsignalled event
  // returns 1 at once.
  EXPECT_EQ(event.WaitMs(0), 1);
}

TEST(CEvent, SignalBeforeWaitIsLostUnlessLatched) {
  qvt::ManualClock clock;
  // The plain event does not keep a Signal that comes with no waiter; the manual clock lets the
  // test decide when the 1500 ms timeout ends.
  CEvent plain(false, &clock);
  plain.Signal();
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = plain.WaitMs(1500); });
  ASSERT_TRUE(clock.AwaitBlocked(1));
  clock.Advance(std::chrono::milliseconds(1499));
  EXPECT_EQ(result.load(), -1);
  clock.Advance(std::chrono::milliseconds(1));
  waiter.join();
  EXPECT_EQ(result.load(), 1);

  CEvent latched(true, &clock);
  latched.Signal();
  EXPECT_EQ(latched.WaitMs(1500), 0);  // the early signal is kept...
  latched.Signal();
  latched.Reset();
  EXPECT_EQ(latched.WaitMs(0), 1);  // ...until a reset
}

TEST(CEvent, SignalWakesTimedAndUntimedWaiters) {
  qvt::ManualClock clock;
  CEvent event(false, &clock);
  std::atomic<int> result{-1};
  std::thread timed([&] { result = event.WaitMs(10'000); });
  ASSERT_TRUE(clock.AwaitBlocked(1));
  event.Signal();
  timed.join();
  EXPECT_EQ(result.load(), 0);

  std::atomic<bool> woke{false};
  std::thread untimed([&] {
    event.Wait();
    woke = true;
  });
  // Signal until the waiter has really started waiting; a signal before that is lost.
  for (int i = 0; i < 2000 && !woke; ++i) {
    event.Signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  untimed.join();
  EXPECT_TRUE(woke);
}

TEST(CMutex, AutoLockSerialisesCounters) {
  CMutex mutex;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10'000; ++i) {
        CAutoLock lock(mutex);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40'000);
}

}  // namespace
