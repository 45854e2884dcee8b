// The user-notification centre (systems 10 and later): its delegate hears of
// notifications while the app is in front and of the ones the user taps,
// and the app asks it once for the user's permission to show badges, sounds
// and alerts. A stand-in: the user's answer is set by a test (granted by
// default) and comes back on the main loop's next pass; notifications are
// handed in by tests and the app's terminal (Present, Tap), and each
// delivery keeps what the delegate answered.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/application.h"
#include "platform/ui/object.h"

namespace qvt::ui {

// One notification as the centre hands it over.
struct UserNotification {
  // The payload a push carried (or the user info of a local one).
  nlohmann::json user_info = nlohmann::json::object();
  // Whether a push brought it (its trigger is a push trigger).
  bool from_push = true;
  std::string title;
  std::string body;
};

class UserNotificationCenterDelegate {
 public:
  virtual ~UserNotificationCenterDelegate() = default;
  // A notification arrived while the app is in front; `show` takes the
  // kinds of notice to present it with (UserNotificationType bits).
  virtual void WillPresentNotification(const UserNotification& /*notification*/,
                                       const std::function<void(int types)>& show) {
    if (show) show(kUserNotificationTypeNone);
  }
  // The user opened a notification.
  virtual void DidReceiveNotificationResponse(const UserNotification& /*notification*/,
                                              const std::function<void()>& completion) {
    if (completion) completion();
  }
};

class UserNotificationCenter {
 public:
  using AuthorizationAnswer = std::function<void(bool granted, const std::optional<std::string>& error)>;

  static UserNotificationCenter& Current();

  UserNotificationCenterDelegate* delegate() const { return delegate_.get(); }
  void SetDelegate(UserNotificationCenterDelegate* delegate) { delegate_ = delegate; }

  // `options`: UserNotificationType bits.
  void RequestAuthorization(int options, AuthorizationAnswer answer);

  // ---- The stand-in's side
  // What became of one notification handed in: how often the delegate
  // answered, and the presentation it chose (foreground only).
  struct Delivery {
    UserNotification notification;
    bool tapped = false;
    int answers = 0;
    std::optional<int> options;
  };
  // A notification arriving while the app is in front, and one the user
  // tapped; to the delegate at once. The delivery, kept until Reset.
  std::shared_ptr<const Delivery> Present(const UserNotification& notification);
  std::shared_ptr<const Delivery> Tap(const UserNotification& notification);
  const std::vector<std::shared_ptr<Delivery>>& deliveries() const { return deliveries_; }

  int authorization_requests() const { return requests_; }
  int last_options() const { return last_options_; }
  void SetUserAnswer(bool granted) { granted_ = granted; }
  // Back to a fresh centre (tests).
  void Reset();

 private:
  UserNotificationCenter() = default;

  WeakRef<UserNotificationCenterDelegate> delegate_;
  std::vector<std::shared_ptr<Delivery>> deliveries_;
  int requests_ = 0;
  int last_options_ = 0;
  bool granted_ = true;
};

}  // namespace qvt::ui
