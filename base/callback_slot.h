// A callback slot: function and context, set and called under one lock, so
// a callback being cleared is never called afterwards and a call in progress
// on another thread finishes before the setter returns. The lock is
// re-entrant: a callback may set its own slot again (a reconnect from a
// status callback does).
#pragma once

#include <mutex>

template <typename... Args>
class CallbackSlot {
 public:
  using Function = void (*)(Args..., void* context);

  void Set(Function function, void* context) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    function_ = function;
    context_ = context;
  }
  // Calls the function when one is set; true when it was called.
  bool Call(Args... args) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!function_) return false;
    function_(args..., context_);
    return true;
  }
  // The same unless `off` is set, tested under the slot's lock: once `off`
  // is set and Pass has returned, no call of this kind runs any more.
  template <typename Flag>
  bool CallUnless(const Flag& off, Args... args) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (off || !function_) return false;
    function_(args..., context_);
    return true;
  }
  // Returns once a call in progress on another thread has ended.
  void Pass() { std::lock_guard<std::recursive_mutex> lock(mutex_); }
  bool IsSet() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return function_ != nullptr;
  }

 private:
  std::recursive_mutex mutex_;
  Function function_ = nullptr;
  void* context_ = nullptr;
};
