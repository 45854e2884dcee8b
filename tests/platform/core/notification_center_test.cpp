/*
 * Exercises the notification center: Post delivers synchronously on the posting thread, and
 * observers are matched by name and optionally by sender object. An empty name observes every
 * post. Handlers may add or remove observers during a post, but the additions take part only from
 * the next post. RemoveObserver called from another thread blocks until a running handler has
 * returned. Concurrent add, post and remove must leave no observer registered.
 */
#include "platform/core/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>


namespace {

using namespace std::chrono_literals;
using qvt::Notification;
using qvt::NotificationCenter;
// Names as an app would post them.
namespace Names {
constexpr std::string_view kBatteryDoorBellNotice = "BatteryDoorBellNotice";
constexpr std::string_view kEnterBackground = "EnterBackground";
constexpr std::string_view kAlarmEvents = "AlarmEvents";
}  // namespace Names

TEST(NotificationCenter, PostFromAWorkerRunsObserversOnThatThreadBeforeReturning) {
  NotificationCenter center;
  int observer_a = 0, observer_b = 0;
  std::thread::id seen_a, seen_b;
  int index = -1, warn = -1;
  center.AddObserver(&observer_a, std::string(Names::kBatteryDoorBellNotice), [&](const Notification& n) {
    seen_a = std::this_thread::get_id();
    // value() with a default returns -1 for a missing key, so reading 2 and 1 shows the user_info
    // dictionary arrived intact; the extra sendtimes key is simply ignored.
    index = n.user_info.value("Index", -1);
    warn = n.user_info.value("warnType", -1);
    ++observer_a;
  });
  center.AddObserver(&observer_b, std::string(Names::kBatteryDoorBellNotice),
                     [&](const Notification&) {
                       seen_b = std::this_thread::get_id();
                       ++observer_b;
                     });
  std::thread::id worker_id;
  bool delivered_before_return = false;
  std::thread worker([&] {
    worker_id = std::this_thread::get_id();
    center.Post(Names::kBatteryDoorBellNotice, nullptr,
                {{"Index", 2}, {"warnType", 1}, {"sendtimes", 1700000000}});
    // Computed inside the worker right after Post returns, so it is true only if both handlers had
    // already finished, not if delivery were deferred.
    delivered_before_return = observer_a == 1 && observer_b == 1;
  });
  // Joining before the checks makes the worker's writes to the captured locals visible on this
  // thread.
  worker.join();
  EXPECT_TRUE(delivered_before_return);
  EXPECT_EQ(seen_a, worker_id);
  EXPECT_EQ(seen_b, worker_id);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(warn, 1);
}

TEST(NotificationCenter, MatchesByNameAndObject) {
  NotificationCenter center;
  int sender_a = 0, sender_b = 0;
  int any = 0, named = 0, from_a = 0;
  // The empty name registers for every post, so all four posts below count, the unrelated one
  // included: any ends at 4.
  center.AddObserver(&any, "", [&](const Notification&) { ++any; });
  center.AddObserver(&named, std::string(Names::kEnterBackground), [&](const Notification&) { ++named; });
  center.AddObserver(&from_a, std::string(Names::kAlarmEvents), [&](const Notification& n) {
    EXPECT_EQ(n.object, &sender_a);
    // The trailing object limits this observer to posts from sender_a, so the post from sender_b
    // is skipped and from_a ends at 1.
    ++from_a;
  }, &sender_a);
  center.Post(Names::kEnterBackground);
  center.Post(Names::kAlarmEvents, &sender_b);
  center.Post(Names::kAlarmEvents, &sender_a);
  center.Post("Unrelated");
  EXPECT_EQ(any, 4);
  EXPECT_EQ(named, 1);
  EXPECT_EQ(from_a, 1);

  center.RemoveObserver(&any, "Unrelated");  // not observed by that name: no change
  center.Post(Names::kEnterBackground);
  EXPECT_EQ(any, 5);
  // Without a name, every registration of the observer goes; with a name, only that one.
  // Afterwards only from_a remains, hence the count of 1 below.
  center.RemoveObserver(&any);
  center.RemoveObserver(&named, Names::kEnterBackground);
  center.Post(Names::kEnterBackground);
  EXPECT_EQ(any, 5);
  // named reached 2 from the post made before its removal and does not move after it.
  EXPECT_EQ(named, 2);
  EXPECT_EQ(center.ObserverCount(), 1u);
}

TEST(NotificationCenter, HandlersMayRemoveThemselvesAndAddOthers) {
  NotificationCenter center;
  int first = 0, added = 0;
  center.AddObserver(&first, "Tick", [&](const Notification&) {
    ++first;
    // Removing itself and adding another observer from inside its own handler must not deadlock or
    // disturb the post that is running.
    center.RemoveObserver(&first);
    center.AddObserver(&added, "Tick", [&](const Notification&) { ++added; });
  });
  center.Post("Tick");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(added, 0);  // added during the post: not part of it
  center.Post("Tick");
  // first stays at 1 because the self-removal took effect; added now runs once.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(added, 1);
}

// Removal from another thread returns only after the running handler has
// returned, so the observer can be freed right after it.
TEST(NotificationCenter, RemovalWaitsOutARunningDelivery) {
  NotificationCenter center;
  struct Observer {
    std::atomic<bool> alive{true};
  };
  auto observer = std::make_unique<Observer>();
  std::atomic<bool> in_handler{false}, release{false}, removed{false};
  std::atomic<bool> saw_dead{false};
  Observer* raw = observer.get();
  // The handler waits up to about 5000 ms for release, which keeps this delivery in progress while
  // the remover thread runs.
  center.AddObserver(raw, "Slow", [&, raw](const Notification&) {
    in_handler = true;
    for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(1ms);
    // saw_dead is set only if the observer was marked dead, that is freed, while its handler was
    // still running.
    if (!raw->alive) saw_dead = true;
  });
  std::thread poster([&] { center.Post("Slow"); });
  while (!in_handler) std::this_thread::sleep_for(1ms);
  std::thread remover([&] {
    center.RemoveObserver(raw);
    removed = true;
  });
  // 20 ms is ample for a RemoveObserver that does not block to return, so removed still being
  // false shows it is waiting on the handler.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(removed.load());
  release = true;
  remover.join();
  EXPECT_TRUE(removed.load());
  // Marked dead and freed only after RemoveObserver returned, by which point the handler has made
  // its check.
  observer->alive = false;
  observer.reset();
  poster.join();
  EXPECT_FALSE(saw_dead.load());
}

TEST(NotificationCenter, ConcurrentPostsAndChangesAreSafe) {
  NotificationCenter center;
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread uses its own stack variable as the observer, so its RemoveObserver touches only
    // its own registration.
    threads.emplace_back([&, t] {
      int token = 0;
      for (int i = 0; i < 200; ++i) {
        center.AddObserver(&token, "Ping", [&](const Notification&) { ++calls; });
        center.Post("Ping", nullptr, {{"thread", t}});
        center.RemoveObserver(&token);
      }
    });
  }
  for (auto& t : threads) t.join();
  // Each of the 4 × 200 posts reaches at least its poster's own observer; observers of other
  // threads registered at that moment add more, hence a lower bound.
  EXPECT_GE(calls.load(), 800);
  EXPECT_EQ(center.ObserverCount(), 0u);
}

}  // namespace
