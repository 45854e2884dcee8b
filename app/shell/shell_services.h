// What the app shell runs on: the device model, the relay client and the
// platform's services. Null members take the process's own. (The one
// place the shell names them, so that a wider set of services for every
// screen can take its place.)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvt {

class Bundle;
class ConcurrentQueue;
class NotificationCenter;
class QVTDeviceManager;
class QVTSocketManager;
class UserDefaults;

struct ShellServices {
  QVTDeviceManager* device_manager = nullptr;  // null: sharedDeviceManager()
  // The relay client, asked for at each use since it may be made anew; null:
  // QVTSocketManager::sharedSocket().
  std::function<std::shared_ptr<QVTSocketManager>()> relay;
  ConcurrentQueue* global_queue = nullptr;  // the start-up network detection
  UserDefaults* defaults = nullptr;
  NotificationCenter* notifications = nullptr;
  Bundle* bundle = nullptr;
  // The hosts the reachability monitors watch (they only log).
  std::vector<std::string> reachability_hosts = {"localhost", "127.0.0.1"};

  QVTDeviceManager& DeviceManager() const;
  std::shared_ptr<QVTSocketManager> Relay() const;
  ConcurrentQueue& GlobalQueue() const;
  UserDefaults& Defaults() const;
  NotificationCenter& Notifications() const;
  Bundle& AppBundle() const;
};

}  // namespace qvt
