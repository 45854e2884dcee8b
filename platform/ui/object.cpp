#include "platform/ui/object.h"

#include <atomic>

namespace qvt::ui {

namespace {
std::atomic<int> g_pending_animations{0};

}  // namespace

AnimationToken::AnimationToken() { ++g_pending_animations; }
AnimationToken::~AnimationToken() { --g_pending_animations; }

Timer Animate(Duration duration, const std::function<void()>& changes,
              std::function<void(bool finished)> completion, TimerOwner* owner, Duration delay) {
  if (changes) changes();
  // Counted from its start until its completion runs or is dropped with the
  // job that holds it.
  auto pending = std::make_shared<AnimationToken>();
  const Duration total = std::max(duration, Duration::zero()) + std::max(delay, Duration::zero());
  return MainLoop::Main().PerformAfter(
      total,
      [pending = std::move(pending), completion = std::move(completion)]() mutable {
        if (completion) completion(true);
        pending.reset();
      },
      owner);
}

int PendingAnimationCount() { return g_pending_animations.load(); }

}  // namespace qvt::ui
