// What every object of the interface shares: a life token that non-owning
// references (delegate slots, control targets) check before a call, the
// timers, delayed calls and main-queue jobs an object owns (cancelled when
// it goes), and the animation call (animation.h draws what it moves).
//
// The whole interface lives on the main thread: views, screens and their
// callbacks are made, changed and called there only. Other threads hand
// work over with RunOnMain().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "base/clock.h"
#include "base/source_location.h"
#include "platform/core/main_loop.h"

namespace qvt::ui {

// A base whose life can be observed: a WeakRef to it reads null once the
// object is gone, so a delegate or target that was freed without clearing
// its slot is never called.
class Trackable {
 public:
  Trackable() = default;
  // A copy is a new object with a life of its own.
  Trackable(const Trackable&) {}
  Trackable& operator=(const Trackable&) { return *this; }
  virtual ~Trackable() = default;

  std::weak_ptr<const void> life_token() const { return token_; }

 private:
  std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

// A non-owning pointer, as delegate slots and targets are. When the object
// is a Trackable, get() turns null once it is destroyed; any other object
// must clear the slot itself before it goes.
template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(T* p) { Reset(p); }  // NOLINT: converts like the raw pointer it stands for
  WeakRef& operator=(T* p) {
    Reset(p);
    return *this;
  }

  void Reset(T* p = nullptr) {
    ptr_ = p;
    tracked_ = false;
    token_.reset();
    if constexpr (std::is_polymorphic_v<T>) {
      if (auto* t = dynamic_cast<const Trackable*>(p)) {
        token_ = t->life_token();
        tracked_ = true;
      }
    } else if constexpr (std::is_base_of_v<Trackable, T>) {
      if (p) {
        token_ = p->life_token();
        tracked_ = true;
      }
    }
  }
  T* get() const { return tracked_ && token_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<const void> token_;
  bool tracked_ = false;
};

// Target-action pairs, as controls, bar items and gesture recognisers keep
// them: each action is tagged with the events it answers and runs unless
// its target (when one was given) is gone.
template <class... Args>
class ActionList {
 public:
  using Action = std::function<void(Args...)>;

  void Add(Trackable* target, Action action, uint32_t events = ~0u) {
    entries_.push_back({WeakRef<Trackable>(target), target, events, std::make_shared<Action>(std::move(action))});
  }
  // Removes the actions of `target` (every action when null) for `events`.
  void Remove(const Trackable* target, uint32_t events = ~0u) {
    std::erase_if(entries_, [&](const Entry& e) {
      return (target == nullptr || e.raw == target) && (e.events & events) != 0;
    });
  }
  bool Answers(uint32_t events) const {
    for (const Entry& e : entries_) {
      if ((e.events & events) != 0) return true;
    }
    return false;
  }
  // Actions may add or remove actions while they run.
  void Run(uint32_t events, Args... args) const {
    const auto entries = entries_;
    for (const Entry& e : entries) {
      if ((e.events & events) == 0 || (e.raw != nullptr && e.target.get() == nullptr)) continue;
      (*e.action)(args...);
    }
  }
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    WeakRef<Trackable> target;
    const Trackable* raw;
    uint32_t events;
    std::shared_ptr<Action> action;
  };
  std::vector<Entry> entries_;
};

// How an animation's progress follows its time: the platform's standard
// ease in and out unless a call asks for another.
enum class AnimationCurve { kEaseInOut, kEaseIn, kEaseOut, kLinear };

// Runs `changes` at once: the model values take their end state, so screens
// and tests read them back. The views changed in the block are drawn moving
// from what they showed before to those values (see animation.h) over
// `duration` on the main loop's clock, after `delay`, by `curve`; then
// `completion(true)` runs. With an owner, the completion is dropped if the
// owner cancels first (the views still finish moving). Returns the
// completion's timer. `where` names the caller for tools that take
// pictures of animations.
Timer Animate(Duration duration, const std::function<void()>& changes,
              std::function<void(bool finished)> completion = {}, TimerOwner* owner = nullptr,
              Duration delay = Duration::zero(), AnimationCurve curve = AnimationCurve::kEaseInOut,
              const SourceLocation& where = SourceLocation::current());
// Animations whose completion has not run or been dropped yet (tests).
int PendingAnimationCount();

// Counts as a running animation while it lives: for motion stepped by a
// timer of one's own (a scroll view's deceleration), so waiting for the
// animations to finish waits for it too.
class AnimationToken {
 public:
  AnimationToken();
  ~AnimationToken();
  AnimationToken(const AnimationToken&) = delete;
  AnimationToken& operator=(const AnimationToken&) = delete;
};

// Drops a reference at the main loop's next pass rather than now: for a
// screen or view that is let go from inside one of its own calls.
template <class T>
void ReleaseLater(std::shared_ptr<T> p) {
  if (p) MainLoop::Main().RunAsync([p = std::move(p)]() mutable { p.reset(); });
}

// The timers, delayed calls, posted jobs and animation completions of one
// object, all on the main loop and all cancelled when the object goes (or
// on CancelTimers()).
class TimerHost {
 public:
  TimerHost() = default;
  TimerHost(const TimerHost&) = delete;
  TimerHost& operator=(const TimerHost&) = delete;

  Timer ScheduleTimer(Duration interval, bool repeats, Job job) {
    return MainLoop::Main().ScheduleTimer(interval, repeats, std::move(job), &owner_);
  }
  Timer PerformAfter(Duration delay, Job job) {
    return MainLoop::Main().PerformAfter(delay, std::move(job), &owner_);
  }
  // Thread-safe: the way for other threads to reach the object, while they
  // know it is alive (a delegate slot cleared under a lock before it goes).
  // The job is dropped if the object goes before it runs.
  void RunOnMain(Job job) { MainLoop::Main().RunAsync(std::move(job), &owner_); }
  Timer Animate(Duration duration, const std::function<void()>& changes,
                std::function<void(bool finished)> completion = {}, Duration delay = Duration::zero(),
                AnimationCurve curve = AnimationCurve::kEaseInOut,
                const SourceLocation& where = SourceLocation::current()) {
    return ui::Animate(duration, changes, std::move(completion), &owner_, delay, curve, where);
  }
  void CancelTimers() { owner_.CancelAll(); }
  TimerOwner& timer_owner() { return owner_; }

 private:
  TimerOwner owner_;
};

// Seconds as a Duration: Seconds(0.3).
constexpr Duration Seconds(double s) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

}  // namespace qvt::ui
