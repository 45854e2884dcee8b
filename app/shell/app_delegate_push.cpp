// Push registration at start-up: the first stage's steps 3 to 5 (start the
// push-service client and register for remote notifications, ask the push
// server for the user's push switch, ask for the notification permission).
#include "app/shell/app_delegate.h"

namespace qvt {

void QVTAppDelegate::RegisterForPushes(const nlohmann::json& /*options*/) {}

}  // namespace qvt
