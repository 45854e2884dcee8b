// Delegate slots: a cleared slot waits for a running callback, so a screen
// can be freed right after clearing; callbacks never reach a freed receiver.
// Leases give back only what they still hold.
#include "device/delegate_slot.h"

#include <gtest/gtest.h>

#include "device/delegate_lease.h"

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

// A slot is given back only by the receiver that holds it.
TEST(DelegateSlot, ReleaseClearsOnlyItsOwnReceiver) {
  DelegateSlot<Receiver> slot;
  Receiver a, b;
  EXPECT_FALSE(slot.Release(&a));
  EXPECT_FALSE(slot.Release(nullptr));
  slot.Set(&a);
  slot.Set(&b);
  EXPECT_FALSE(slot.Release(&a));
  EXPECT_EQ(slot.Get(), &b);
  EXPECT_TRUE(slot.Release(&b));
  EXPECT_EQ(slot.Get(), nullptr);
}

struct Notes : qvt::QVTDeviceNotify, qvt::QVTIpcParamDelegate {};

// Screens on a stack take one device's slots in turn: the one on top holds
// them; the one below gives back nothing it lost, and takes them again when
// it reappears.
TEST(DelegateLease, TheScreenBelowGetsTheSlotsBackWhenItReappears) {
  auto device = std::make_shared<qvt::QVTDevice>(1);
  Notes below_receiver, top_receiver;
  qvt::DelegateLease below(device);
  below.Add<qvt::QVTDeviceNotify>(&below_receiver).Add<qvt::QVTIpcParamDelegate>(&below_receiver);
  EXPECT_FALSE(below.Holds());
  below.Take();
  EXPECT_TRUE(below.Holds());
  {
    qvt::DelegateLease top(device);
    top.Add<qvt::QVTDeviceNotify>(&top_receiver);
    top.Take();  // pushed: appears
    below.Return();  // disappears: the notify slot is no longer its own
    EXPECT_EQ(device->delegate(), &top_receiver);
    EXPECT_EQ(device->IpcParamDelegate(), nullptr);
    EXPECT_FALSE(below.Holds());
    EXPECT_TRUE(top.Holds());
    below.Take();  // popped: the one below appears, the top one goes
  }
  EXPECT_EQ(device->delegate(), &below_receiver);
  EXPECT_EQ(device->IpcParamDelegate(), &below_receiver);
  below.Return();
  EXPECT_EQ(device->delegate(), nullptr);
  EXPECT_EQ(device->IpcParamDelegate(), nullptr);

  // A lease without a device, or with no receiver named, holds nothing.
  qvt::DelegateLease empty;
  empty.Add<qvt::QVTDeviceNotify>(&below_receiver);
  empty.Take();
  EXPECT_FALSE(empty.Holds());
  qvt::DelegateLease none(device);
  none.Add<qvt::QVTDeviceNotify>(nullptr);
  EXPECT_FALSE(none.Holds());
}

}  // namespace
