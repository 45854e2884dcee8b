#include "device/answer_listeners.h"

#include <algorithm>
#include <utility>

namespace qvt {

// Shared by the token, the device's list and every call queued for it.
struct AnswerSubscription::Entry {
  Entry(MainLoop& l, AnswerListener f)
      : loop(l), listener(std::make_shared<const AnswerListener>(std::move(f))) {}

  // The listener while the token lasts; a call takes its own reference, so
  // a listener that ends its token from inside the call is not freed under
  // it.
  std::shared_ptr<const AnswerListener> Current() const {
    std::lock_guard<std::mutex> lock(mutex);
    return listener;
  }
  void Drop() {
    std::shared_ptr<const AnswerListener> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex);
      dropped.swap(listener);
    }
  }

  MainLoop& loop;
  mutable std::mutex mutex;
  std::shared_ptr<const AnswerListener> listener;
};

AnswerSubscription& AnswerSubscription::operator=(AnswerSubscription&& other) noexcept {
  if (this != &other) {
    End();
    listeners_ = std::move(other.listeners_);
    entry_ = std::move(other.entry_);
  }
  return *this;
}

void AnswerSubscription::End() {
  if (!entry_) return;
  entry_->Drop();
  if (const std::shared_ptr<AnswerListeners> listeners = listeners_.lock()) {
    listeners->Remove(entry_.get());
  }
  entry_.reset();
  listeners_.reset();
}

AnswerSubscription AnswerListeners::Listen(MainLoop& loop, AnswerListener listener) {
  if (!listener) return {};
  auto entry = std::make_shared<AnswerSubscription::Entry>(loop, std::move(listener));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  return AnswerSubscription(weak_from_this(), std::move(entry));
}

void AnswerListeners::Publish(const DeviceAnswer& answer) {
  std::vector<std::shared_ptr<AnswerSubscription::Entry>> entries;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.empty()) return;
    entries = entries_;
  }
  const auto held = std::make_shared<const HeldAnswer>(answer);
  for (const auto& entry : entries) {
    // Checked when the call runs, so a token ended meanwhile stops it.
    entry->loop.RunAsync([entry, held] {
      if (const auto listener = entry->Current()) (*listener)(held->get());
    });
  }
}

size_t AnswerListeners::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

void AnswerListeners::Remove(const AnswerSubscription::Entry* entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(entries_, [entry](const auto& e) { return e.get() == entry; });
}

}  // namespace qvt
