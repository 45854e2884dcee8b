// What the app shell runs on: the AppServices it hands to every screen,
// and the few services only the shell itself uses. Null members take the
// process's own (Completed() fills them in).
#pragma once

#include <string>
#include <vector>

#include "app/shell/app_services.h"

namespace qvt {

class Bundle;
class ConcurrentQueue;

struct ShellServices {
  AppServices app;
  ConcurrentQueue* global_queue = nullptr;  // the start-up network detection
  Bundle* bundle = nullptr;                 // the version of this build
  // The hosts the reachability monitors watch (they only log).
  std::vector<std::string> reachability_hosts = {"localhost", "127.0.0.1"};

  // The same with every null member set to the process's own: the main
  // loop, the shared device manager and relay client, the real clock and
  // sleeps on it, the default notification centre and user defaults, the
  // camera client's LAN search, the sound-wave player, the provisioning
  // senders' default sink (loopback only unless a setting allows more), no
  // Wi-Fi name, the global queue and the main bundle.
  ShellServices Completed() const;

  QVTDeviceManager& DeviceManager() const { return *app.device_manager; }
  // The relay client as it is now (a re-registration may replace it).
  std::shared_ptr<QVTSocketManager> Relay() const { return app.relay; }
  ConcurrentQueue& GlobalQueue() const { return *global_queue; }
  UserDefaults& Defaults() const { return *app.defaults; }
  NotificationCenter& Notifications() const { return *app.notifications; }
  Bundle& AppBundle() const { return *bundle; }
};

}  // namespace qvt
