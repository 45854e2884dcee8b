// The table behind a set of flat functions: an integer handle is the index
// of a slot that holds a shared object. A call copies the object's pointer
// under the table's lock and works without it, so a concurrent removal never
// frees an object in the middle of a call; nothing thrown inside a call
// escapes the flat function.
#pragma once

#include <array>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "base/log.h"

// The results every handle table gives for a bad call.
constexpr int kHandleFailed = 0;       // the call threw; nothing more is known
constexpr int kHandleNoFreeSlot = -2;  // every slot is taken
constexpr int kHandleBad = -3;         // outside 0..N-1, or the slot is empty

template <typename T, int N>
class HandleTable {
 public:
  static constexpr int kSize = N;
  using Slots = std::array<std::shared_ptr<T>, N>;

  static bool InRange(int handle) { return handle >= 0 && handle < N; }

  // The object of a handle, or null.
  std::shared_ptr<T> Find(int handle) const {
    if (!InRange(handle)) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_[static_cast<size_t>(handle)];
  }

  // Runs call(object) on the object of `handle`: its result, kHandleBad
  // without one, `failed` when the call throws (logged with `what`).
  template <typename Call>
  auto With(int handle, Call&& call, const char* what, int failed = kHandleFailed)
      -> decltype(call(std::declval<T&>())) {
    const std::shared_ptr<T> object = Find(handle);
    if (!object) return kHandleBad;
    try {
      return call(*object);
    } catch (const std::exception& e) {
      DebugPrint("%s: handle %d: %s", what, handle, e.what());
      return failed;
    }
  }

  // Puts `object` into the lowest empty slot: its handle, or
  // kHandleNoFreeSlot (the object is left to the caller).
  int Insert(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int slot = LowestFree();
    if (slot == N) return kHandleNoFreeSlot;
    slots_[static_cast<size_t>(slot)] = std::move(object);
    return slot;
  }
  // Whether a slot is free at this moment (a later Insert may still find none).
  bool HasFreeSlot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return LowestFree() != N;
  }

  // Empties a slot: its object, or null when it was empty. `keep` is asked
  // under the lock whether the object may be taken; when it says no, the
  // slot stays and null comes back.
  template <typename Keep>
  std::shared_ptr<T> TakeUnless(int handle, Keep&& keep) {
    if (!InRange(handle)) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<T>& slot = slots_[static_cast<size_t>(handle)];
    if (!slot || keep(*slot)) return nullptr;
    return std::move(slot);
  }
  std::shared_ptr<T> Take(int handle) {
    return TakeUnless(handle, [](const T&) { return false; });
  }
  // Empties every slot at once.
  Slots TakeAll() {
    Slots all;
    std::lock_guard<std::mutex> lock(mutex_);
    all.swap(slots_);
    return all;
  }

  // Drops the last reference of an object taken out of the table once the
  // calls still running on it (each holds a reference) have returned, so
  // the object goes here, on this thread. Those calls must not wait for
  // this one.
  static void ReleaseWhenUnused(std::shared_ptr<T>& object) {
    while (object && object.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    object.reset();
  }

 private:
  int LowestFree() const {
    int slot = 0;
    while (slot < N && slots_[static_cast<size_t>(slot)]) ++slot;
    return slot;
  }

  mutable std::mutex mutex_;
  Slots slots_;
};
