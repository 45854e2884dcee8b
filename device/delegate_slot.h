// A non-owning delegate slot that is safe to clear while callbacks run.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qvt {

// Holds a plain pointer to a receiver that the slot does not own. Callbacks
// arrive on worker threads while screens set and clear the slot on the main
// thread, so:
//  - Call() pins the receiver for the length of the callback;
//  - Set() (clearing included) returns only after every callback to an
//    earlier receiver that runs on another thread has returned, so the
//    receiver may be freed right after clearing its slot. A receiver that
//    clears its slot from inside its own callback does not wait for itself.
// Callbacks may overlap each other; the slot does not serialise them. A
// callback must not wait for the thread that is clearing its slot (for
// example with a synchronous hop to the main thread), as that thread waits
// for the callback.
template <class T>
class DelegateSlot {
 public:
  DelegateSlot() = default;
  DelegateSlot(const DelegateSlot&) = delete;
  DelegateSlot& operator=(const DelegateSlot&) = delete;

  void Set(T* receiver) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (receiver == receiver_) return;
    Replace(lock, receiver);
  }
  void Clear() { Set(nullptr); }
  // Clears the slot only while it holds `receiver`, with the waiting rule
  // of Set(). False (and nothing changed) when another receiver took it.
  bool Release(T* receiver) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!receiver || receiver_ != receiver) return false;
    Replace(lock, nullptr);
    return true;
  }

  // The current receiver, for comparisons; do not call it through this.
  T* Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return receiver_;
  }

  // Calls fn(receiver) when the slot is set. True when it was called.
  template <class Fn>
  bool Call(Fn&& fn) {
    T* receiver;
    uint64_t generation;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      receiver = receiver_;
      if (!receiver) return false;
      generation = generation_;
      calls_.push_back({std::this_thread::get_id(), generation});
    }
    struct Unpin {
      DelegateSlot* slot;
      uint64_t generation;
      ~Unpin() { slot->EndCall(generation); }
    } unpin{this, generation};
    std::forward<Fn>(fn)(*receiver);
    return true;
  }

 private:
  struct RunningCall {
    std::thread::id thread;
    uint64_t generation;
  };

  // With the lock held: puts `receiver` in and waits for the calls to the
  // receivers before it that run on other threads.
  void Replace(std::unique_lock<std::mutex>& lock, T* receiver) {
    receiver_ = receiver;
    const uint64_t replaced = generation_++;
    const std::thread::id self = std::this_thread::get_id();
    ++waiters_;
    done_.wait(lock, [&] {
      return std::none_of(calls_.begin(), calls_.end(), [&](const RunningCall& c) {
        return c.generation <= replaced && c.thread != self;
      });
    });
    --waiters_;
  }

  void EndCall(uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::thread::id self = std::this_thread::get_id();
    // The innermost call of this thread is the last one it added.
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
      if (it->thread == self && it->generation == generation) {
        calls_.erase(std::next(it).base());
        break;
      }
    }
    if (waiters_ > 0) done_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable done_;
  T* receiver_ = nullptr;
  uint64_t generation_ = 0;  // bumped by every change of the receiver
  std::vector<RunningCall> calls_;
  int waiters_ = 0;
};

}  // namespace qvt
