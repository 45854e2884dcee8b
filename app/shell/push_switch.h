// What the push switch of the app settings does beyond its user default:
// the push server hears the new state, and the app leaves the push service
// or joins it again the way the phone's system does. The settings screen
// decides which steps run; these are the steps. DefaultPushSwitchActions()
// gives the app's own; a test passes recording ones.
#pragma once

#include <functional>

#include "app/shell/app_services.h"

namespace qvt {

struct PushSwitchActions {
  // The push-status change to the push server, sent and forgotten.
  std::function<void(bool on)> send_push_status;
  // The app leaves the push service.
  std::function<void()> unregister;
  // Systems 8 and 9: the notice types the app would show; the user's answer
  // reaches the app delegate, which registers.
  std::function<void(int types)> register_settings;
  // Older Foundation versions: registration by notice types at once.
  std::function<void(int types)> register_types;
  // Later systems: the user's permission first; `answer` runs on the main
  // loop with it.
  std::function<void(int options, std::function<void(bool granted)> answer)> request_authorization;
  // Registration once the permission was granted (after reading the
  // notification settings).
  std::function<void()> register_remote;
  // The phone's system and Foundation version numbers.
  std::function<double()> system_version;
  std::function<double()> foundation_version;
};

// The app's own steps: the services' push client (none: the change is only
// logged), the platform's application object, notification centre and
// device.
PushSwitchActions DefaultPushSwitchActions(const AppServices* services);

}  // namespace qvt
