// The user-notification centre (systems 10 and later): its delegate hears of
// notifications while the app is in front, and the app asks it once for the
// user's permission to show badges, sounds and alerts. A stand-in: the
// user's answer is set by a test (granted by default) and comes back on
// the main loop's next pass.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/application.h"
#include "platform/ui/object.h"

namespace qvt::ui {

class UserNotificationCenterDelegate {
 public:
  virtual ~UserNotificationCenterDelegate() = default;
  // A notification arrived while the app is in front; `show` takes the
  // kinds of notice to present it with (UserNotificationType bits).
  virtual void WillPresentNotification(const nlohmann::json& /*notification*/,
                                       const std::function<void(int types)>& show) {
    if (show) show(kUserNotificationTypeNone);
  }
  // The user opened a notification.
  virtual void DidReceiveNotificationResponse(const nlohmann::json& /*notification*/,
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
  int authorization_requests() const { return requests_; }
  int last_options() const { return last_options_; }
  void SetUserAnswer(bool granted) { granted_ = granted; }
  // Back to a fresh centre (tests).
  void Reset();

 private:
  UserNotificationCenter() = default;

  WeakRef<UserNotificationCenterDelegate> delegate_;
  int requests_ = 0;
  int last_options_ = 0;
  bool granted_ = true;
};

}  // namespace qvt::ui
