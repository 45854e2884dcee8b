/*
 * Implements the centre as one shared instance: authorization requests are counted and answered on
 * the main loop, and Present and Tap each keep a Delivery that the delegate's callback writes
 * into.
 */
#include "platform/ui/user_notifications.h"

#include "platform/core/main_loop.h"

namespace qvt::ui {

UserNotificationCenter& UserNotificationCenter::Current() {
  static UserNotificationCenter center;
  return center;
}

void UserNotificationCenter::RequestAuthorization(int options, AuthorizationAnswer answer) {
  ++requests_;
  last_options_ = options;
  // granted_ is copied now, so a later SetUserAnswer leaves an answer already queued as it was;
  // the error is always empty.
  MainLoop::Main().RunAsync([granted = granted_, answer = std::move(answer)] {
    if (answer) answer(granted, std::nullopt);
  });
}

std::shared_ptr<const UserNotificationCenter::Delivery> UserNotificationCenter::Present(
    const UserNotification& notification) {
  auto delivery = std::make_shared<Delivery>();
  delivery->notification = notification;
  deliveries_.push_back(delivery);
  if (UserNotificationCenterDelegate* d = delegate_.get()) {
    // Each call of show counts one answer and keeps only the latest types: calls with 1 then 4
    // leave answers at 2 and options at 4.
    d->WillPresentNotification(notification, [delivery](int types) {
      ++delivery->answers;
      delivery->options = types;
    });
  }
  return delivery;
}

std::shared_ptr<const UserNotificationCenter::Delivery> UserNotificationCenter::Tap(
    const UserNotification& notification) {
  auto delivery = std::make_shared<Delivery>();
  delivery->notification = notification;
  delivery->tapped = true;
  deliveries_.push_back(delivery);
  if (UserNotificationCenterDelegate* d = delegate_.get()) {
    d->DidReceiveNotificationResponse(notification, [delivery] { ++delivery->answers; });
  }
  return delivery;
}

void UserNotificationCenter::Reset() {
  delegate_.Reset();
  deliveries_.clear();
  requests_ = 0;
  last_options_ = 0;
  granted_ = true;
}

}  // namespace qvt::ui
