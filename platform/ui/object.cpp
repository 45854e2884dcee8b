/*
 * Counts live AnimationTokens in one atomic, so PendingAnimationCount can be read from any thread.
 */
#include "platform/ui/object.h"

#include <atomic>

namespace qvt::ui {

namespace {
std::atomic<int> g_pending_animations{0};

}  // namespace

AnimationToken::AnimationToken() { ++g_pending_animations; }
AnimationToken::~AnimationToken() { --g_pending_animations; }

int PendingAnimationCount() { return g_pending_animations.load(); }

}  // namespace qvt::ui
