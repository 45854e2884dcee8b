/*
 * Tests a manual clock whose time moves only when the test advances it. Threads sleeping or
 * waiting on it are counted as blocked, and they wake once enough time has been added. Its wall
 * time shifts by the same amount.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ManualClock, SleepersWakeOnlyWhenTimeIsAdvanced) {
  qvt::ManualClock clock;
  const auto start = clock.Now();
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    clock.SleepFor(180s);
    woke = true;
  });
  // Waiting until the sleeper is blocked makes sure the advances below come after it started
  // sleeping, not before.
  ASSERT_TRUE(clock.AwaitBlocked(1));
  clock.Advance(179s);
  // The short real sleep gives a sleeper that woke too early the time to set the flag before it is
  // checked.
  std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(woke);
  clock.Advance(1s);
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock.Now() - start, 180s);
  EXPECT_EQ(clock.Blocked(), 0);
}

TEST(ManualClock, WaitEndsOnConditionOrDeadline) {
  qvt::ManualClock clock;
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;

  std::atomic<int> result{-1};
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(m);
    result = clock.WaitFor(lock, cv, 2s, [&] { return ready; });
  });
  ASSERT_TRUE(clock.AwaitBlocked(1));
  clock.Advance(2s);
  waiter.join();
  // WaitFor gives 0 when the deadline passed with ready still false; the second waiter gets 1
  // because ready is set before its deadline.
  EXPECT_EQ(result.load(), 0);

  std::thread waiter2([&] {
    std::unique_lock<std::mutex> lock(m);
    result = clock.WaitFor(lock, cv, 2s, [&] { return ready; });
  });
  ASSERT_TRUE(clock.AwaitBlocked(1));
  {
    std::lock_guard<std::mutex> g(m);
    ready = true;
  }
  cv.notify_all();
  waiter2.join();
  EXPECT_EQ(result.load(), 1);
}

TEST(ManualClock, WallTimeMovesWithTheClock) {
  qvt::ManualClock clock(std::chrono::system_clock::time_point(1000s));
  clock.Advance(1500ms);
  // 1000 s plus 1.5 s is 1001.5 s, that is 1001500 ms after the epoch.
  EXPECT_EQ(clock.WallNow().time_since_epoch(), std::chrono::duration_cast<std::chrono::system_clock::duration>(1001500ms));
}

}  // namespace
