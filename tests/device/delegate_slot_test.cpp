// Delegate slots: a cleared slot waits for a running callback, so a screen
// can be freed right after clearing; callbacks never reach a freed receiver.
#include "device/delegate_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using qvt::DelegateSlot;

struct Receiver {
  std::atomic<int> calls{0};
  void Hit() { ++calls; }
};

TEST(DelegateSlot, CallsOnlyTheCurrentReceiver) {
  DelegateSlot<Receiver> slot;
  Receiver a, b;
  EXPECT_FALSE(slot.Call([](Receiver& r) { r.Hit(); }));
  slot.Set(&a);
  EXPECT_EQ(slot.Get(), &a);
  EXPECT_TRUE(slot.Call([](Receiver& r) { r.Hit(); }));
  slot.Set(&b);  // the slot holds only the last receiver
  slot.Call([](Receiver& r) { r.Hit(); });
  slot.Clear();
  EXPECT_FALSE(slot.Call([](Receiver& r) { r.Hit(); }));
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(slot.Get(), nullptr);
}

TEST(DelegateSlot, ClearingWaitsForARunningCallback) {
  DelegateSlot<Receiver> slot;
  Receiver receiver;
  slot.Set(&receiver);
  std::atomic<bool> entered{false};
  std::atomic<bool> clearing{false};
  std::atomic<bool> cleared{false};
  bool cleared_during_callback = true;

  std::thread worker([&] {
    slot.Call([&](Receiver& r) {
      entered = true;
      while (!clearing) std::this_thread::yield();
      // Give a clear that does not wait every chance to finish first.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      cleared_during_callback = cleared;
      r.Hit();
    });
  });
  while (!entered) std::this_thread::yield();
  clearing = true;
  slot.Clear();
  cleared = true;
  worker.join();
  EXPECT_FALSE(cleared_during_callback);
  EXPECT_EQ(receiver.calls, 1);
}

TEST(DelegateSlot, AReceiverMayClearItsSlotFromItsOwnCallback) {
  DelegateSlot<Receiver> slot;
  Receiver receiver;
  slot.Set(&receiver);
  // Nested calls on one thread, the inner one clearing: no wait on itself.
  slot.Call([&](Receiver&) {
    slot.Call([&](Receiver&) { slot.Clear(); });
  });
  EXPECT_EQ(slot.Get(), nullptr);
}

TEST(DelegateSlot, ReceiversFreedRightAfterClearingAreNeverCalled) {
  // Worker threads call as fast as they can while the owner keeps putting
  // in a new heap receiver, clearing it and freeing it; the address
  // sanitizer build reports any call that reaches a freed one.
  DelegateSlot<Receiver> slot;
  std::atomic<bool> stop{false};
  std::atomic<long> delivered{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&] {
      while (!stop) {
        if (slot.Call([](Receiver& r) { r.Hit(); })) ++delivered;
      }
    });
  }
  for (int round = 0; round < 1000; ++round) {
    auto receiver = std::make_unique<Receiver>();
    slot.Set(receiver.get());
    // Every tenth round waits (boundedly) until the receiver was reached, so
    // the race is exercised even when the workers are scheduled late.
    if (round % 10 == 0) {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (receiver->calls == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    } else {
      std::this_thread::yield();
    }
    slot.Clear();
    receiver.reset();
  }
  stop = true;
  for (auto& t : workers) t.join();
  EXPECT_GT(delivered.load(), 0);
}

}  // namespace
