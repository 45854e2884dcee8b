// What the app shell runs on: the AppServices it hands to every screen,
// and the few services only the shell itself uses. Null members take the
// process's own (Completed() fills them in).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app_services.h"
#include "app/shell/push_client.h"

namespace qvt {

namespace ui {
class PushService;
}
class Bundle;
class ConcurrentQueue;
class HttpClient;

struct ShellServices {
  AppServices app;
  ConcurrentQueue* global_queue = nullptr;  // the start-up network detection
  // The hosts the reachability monitors watch (they only log).
  std::vector<std::string> reachability_hosts = {"localhost", "127.0.0.1"};
  // Forgets the relay client and makes the next one, which reads the
  // terminal number anew (null: QVTSocketManager::cleanSocket(), then
  // sharedSocket()).
  std::function<std::shared_ptr<QVTSocketManager>()> renew_relay;
  // The push server (TerminalServer) that the app's push client (made by
  // the app delegate unless app.push is given) talks to, and the HTTP client
  // its requests go through.
  PushServerSettings push_server;
  HttpClient* http = nullptr;
  // The push-notification service client and the application key it is
  // started with (24 hexadecimal digits; the platform's stand-in takes any
  // such key, a deployment sets its own).
  ui::PushService* push_service = nullptr;
  std::string push_app_key = "000000000000000000000000";

  // The same with every null member set to the process's own: the main
  // loop, the shared device manager and relay client, the real clock and
  // sleeps on it, the default notification centre and user defaults, the
  // camera client's LAN search, the sound-wave player, the provisioning
  // senders' default sink (loopback only unless a setting allows more), no
  // Wi-Fi name, the main screen, bundle and keychain, the global queue,
  // the process's HTTP client and push service.
  ShellServices Completed() const;

  MainLoop& Loop() const { return *app.main_loop; }
  QVTDeviceManager& DeviceManager() const { return *app.device_manager; }
  // The relay client as it is now (a re-registration may replace it).
  std::shared_ptr<QVTSocketManager> Relay() const { return app.relay; }
  ConcurrentQueue& GlobalQueue() const { return *global_queue; }
  UserDefaults& Defaults() const { return *app.defaults; }
  NotificationCenter& Notifications() const { return *app.notifications; }
  const Bundle& AppBundle() const { return *app.bundle; }
  HttpClient& Http() const { return *http; }
  ui::PushService& PushService() const { return *push_service; }
  // Closes nothing: the caller closes the old relay client first.
  std::shared_ptr<QVTSocketManager> RenewRelay() const;
};

}  // namespace qvt
