/*
 * Tests a fixed-size table that hands out small integer handles for shared objects. Insert fills
 * the lowest free slot, and Take, TakeUnless and TakeAll empty slots and return their objects.
 * With runs a callback on a handle's object and turns bad handles and exceptions into result
 * codes. An object taken while a With call runs must stay alive until that call ends.
 */
#include "base/handle_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

struct Thing {
  int value = 0;
};

TEST(HandleTable, HandlesAreTheLowestFreeSlotsAndBadOnesAreRefused) {
  HandleTable<Thing, 3> table;
  EXPECT_EQ(table.Insert(std::make_shared<Thing>()), 0);
  EXPECT_EQ(table.Insert(std::make_shared<Thing>()), 1);
  EXPECT_EQ(table.Insert(std::make_shared<Thing>()), 2);
  EXPECT_FALSE(table.HasFreeSlot());
  EXPECT_EQ(table.Insert(std::make_shared<Thing>()), kHandleNoFreeSlot);
  ASSERT_NE(table.Take(1), nullptr);
  EXPECT_EQ(table.Take(1), nullptr);  // already empty
  EXPECT_EQ(table.Insert(std::make_shared<Thing>()), 1);  // the freed one comes back first

  // -1 lies below the range, 3 is one past the last slot of this three-slot table, and 512 is far
  // outside; Find and With refuse each one.
  for (const int bad : {-1, 3, 512}) {
    EXPECT_EQ(table.Find(bad), nullptr);
    EXPECT_EQ(table.With(bad, [](Thing&) { return 1; }, "test"), kHandleBad);
  }
  table.Take(2);
  EXPECT_EQ(table.With(2, [](Thing&) { return 1; }, "test"), kHandleBad);
}

TEST(HandleTable, WithRunsOnTheObjectAndTurnsExceptionsIntoResults) {
  HandleTable<Thing, 4> table;
  auto thing = std::make_shared<Thing>();
  const int h = table.Insert(thing);
  EXPECT_EQ(table.With(h, [](Thing& t) { return t.value = 7; }, "test"), 7);
  EXPECT_EQ(thing->value, 7);
  EXPECT_EQ(table.With(h, [](Thing&) -> int { throw std::runtime_error("boom"); }, "test"), kHandleFailed);
  // The optional last argument replaces kHandleFailed as the result when the callback throws.
  EXPECT_EQ(table.With(h, [](Thing&) -> int { throw std::bad_alloc(); }, "test", -5), -5);
}

TEST(HandleTable, AnObjectTakenDuringACallLivesUntilTheCallReturns) {
  HandleTable<Thing, 2> table;
  std::weak_ptr<Thing> watch;
  {
    auto thing = std::make_shared<Thing>();
    watch = thing;
    table.Insert(std::move(thing));
  }
  std::atomic<bool> inside{false};
  std::atomic<bool> go_on{false};
  std::thread call([&] {
    table.With(0, [&](Thing& t) {
      inside = true;
      while (!go_on) std::this_thread::yield();
      return t.value;
    }, "test");
  });
  while (!inside) std::this_thread::yield();
  std::shared_ptr<Thing> taken = table.Take(0);
  taken.reset();
  EXPECT_FALSE(watch.expired());  // the call still holds it
  // ReleaseWhenUnused gets the last outside reference on its own thread while the call is still
  // inside its callback; once both threads are joined, the object is gone.
  std::thread release([&] {
    auto again = watch.lock();
    HandleTable<Thing, 2>::ReleaseWhenUnused(again);
  });
  go_on = true;
  call.join();
  release.join();
  EXPECT_TRUE(watch.expired());
}

TEST(HandleTable, TakeUnlessLeavesAnObjectTheCallerMustNotTake) {
  HandleTable<Thing, 2> table;
  table.Insert(std::make_shared<Thing>(Thing{1}));
  // TakeUnless leaves the slot filled when the predicate holds for its object; here the value 1
  // matches, so nothing is taken.
  EXPECT_EQ(table.TakeUnless(0, [](const Thing& t) { return t.value == 1; }), nullptr);
  EXPECT_NE(table.Find(0), nullptr);
  const auto all = table.TakeAll();
  EXPECT_NE(all[0], nullptr);
  EXPECT_EQ(table.Find(0), nullptr);
}

}  // namespace
