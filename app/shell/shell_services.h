// What the app shell runs on: the device model, the relay client and the
// platform's services. Null members take the process's own. (The one
// place the shell names them, so that a wider set of services for every
// screen can take its place.)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/push_client.h"

namespace qvt {

namespace ui {
class PushService;
}
class Bundle;
class ConcurrentQueue;
class HttpClient;
class NotificationCenter;
class QVTDeviceManager;
class QVTSocketManager;
class UserDefaults;

struct ShellServices {
  QVTDeviceManager* device_manager = nullptr;  // null: sharedDeviceManager()
  // The relay client, asked for at each use since it may be made anew; null:
  // QVTSocketManager::sharedSocket().
  std::function<std::shared_ptr<QVTSocketManager>()> relay;
  // Forgets the relay client, so that the next Relay() makes a fresh one
  // (null: QVTSocketManager::cleanSocket()).
  std::function<void()> forget_relay;
  ConcurrentQueue* global_queue = nullptr;  // the start-up network detection
  UserDefaults* defaults = nullptr;
  NotificationCenter* notifications = nullptr;
  Bundle* bundle = nullptr;
  // The hosts the reachability monitors watch (they only log).
  std::vector<std::string> reachability_hosts = {"localhost", "127.0.0.1"};
  // The push server (TerminalServer) and the HTTP client its requests go
  // through (null: HttpClient::Shared()).
  PushServerSettings push_server;
  HttpClient* http = nullptr;
  // The push-notification service client (null: ui::PushService::Shared())
  // and the application key it is started with (24 hexadecimal digits; the
  // stand-in takes any such key, a deployment sets its own).
  ui::PushService* push_service = nullptr;
  std::string push_app_key = "000000000000000000000000";

  QVTDeviceManager& DeviceManager() const;
  std::shared_ptr<QVTSocketManager> Relay() const;
  void ForgetRelay() const;
  HttpClient& Http() const;
  ui::PushService& PushService() const;
  ConcurrentQueue& GlobalQueue() const;
  UserDefaults& Defaults() const;
  NotificationCenter& Notifications() const;
  Bundle& AppBundle() const;
};

}  // namespace qvt
