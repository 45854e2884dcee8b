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
  MainLoop::Main().RunAsync([granted = granted_, answer = std::move(answer)] {
    if (answer) answer(granted, std::nullopt);
  });
}

void UserNotificationCenter::Reset() {
  delegate_.Reset();
  requests_ = 0;
  last_options_ = 0;
  granted_ = true;
}

}  // namespace qvt::ui
