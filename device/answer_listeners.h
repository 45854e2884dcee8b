// Listeners of a device's answers, on the main loop.
//
// Any number of screens listen to one device at once. Each hears every
// answer and set result the device passes on, as (device ID, code, record),
// on the loop it listened on, in the order the device passed them on. A
// listener keeps its token as long as it wants answers; ending the token
// (or destroying it) stops the calls at once, those already queued
// included, so a screen gone gets nothing.
//
//   answers_ = device->ListenToAnswers(loop, [this](const DeviceAnswer& a) { ... });
//   answers_ = device->ListenToAnswers(loop, TypedAnswers<QVTIpcParamDelegate>(*this));
//
// Listening and ending happen on the main thread; the device passes
// answers on from its client threads and never waits for the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "device/answer_catalog.h"
#include "platform/core/main_loop.h"

namespace qvt {

using AnswerListener = std::function<void(const DeviceAnswer&)>;

class AnswerListeners;

// A listener's hold on a device's answers. Main thread.
class AnswerSubscription {
 public:
  AnswerSubscription() = default;
  ~AnswerSubscription() { End(); }
  AnswerSubscription(AnswerSubscription&& other) noexcept = default;
  // Ends the listening this token held, then takes the other's.
  AnswerSubscription& operator=(AnswerSubscription&& other) noexcept;
  AnswerSubscription(const AnswerSubscription&) = delete;
  AnswerSubscription& operator=(const AnswerSubscription&) = delete;

  // No call reaches the listener after this, queued ones included; a call
  // running (the listener ending its own token) finishes.
  void End();
  bool Listening() const { return entry_ != nullptr; }

 private:
  friend class AnswerListeners;
  struct Entry;
  AnswerSubscription(std::weak_ptr<AnswerListeners> listeners, std::shared_ptr<Entry> entry)
      : listeners_(std::move(listeners)), entry_(std::move(entry)) {}

  // The token does not keep the device's listeners alive: a device gone
  // sends nothing more, and ending then has nothing to take out.
  std::weak_ptr<AnswerListeners> listeners_;
  std::shared_ptr<Entry> entry_;
};

// One device's listeners; the device owns it.
class AnswerListeners : public std::enable_shared_from_this<AnswerListeners> {
 public:
  // Main thread: `listener` is called on `loop` with each answer passed on
  // from now until the token ends.
  [[nodiscard]] AnswerSubscription Listen(MainLoop& loop, AnswerListener listener);
  // Any thread: the answer is copied once and queued for each listener's
  // loop.
  void Publish(const DeviceAnswer& answer);
  size_t Count() const;

 private:
  friend class AnswerSubscription;
  void Remove(const AnswerSubscription::Entry* entry);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<AnswerSubscription::Entry>> entries_;
};

// A receiver of a parameter protocol as a listener: each answer becomes its
// typed call (or goes to its own ReceiveAnswer). The receiver outlives the
// token.
template <class Protocol>
AnswerListener TypedAnswers(Protocol& receiver) {
  return [&receiver](const DeviceAnswer& answer) { receiver.ReceiveAnswer(answer); };
}

}  // namespace qvt
