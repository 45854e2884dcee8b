#include "app/shell/shell_services.h"

#include "device/device_manager.h"
#include "device/socket_manager.h"
#include "platform/core/bundle.h"
#include "platform/core/dispatch.h"
#include "platform/core/http_client.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/push_service.h"

namespace qvt {

QVTDeviceManager& ShellServices::DeviceManager() const {
  return device_manager ? *device_manager : QVTDeviceManager::sharedDeviceManager();
}

std::shared_ptr<QVTSocketManager> ShellServices::Relay() const {
  return relay ? relay() : QVTSocketManager::sharedSocket();
}

void ShellServices::ForgetRelay() const {
  if (forget_relay) {
    forget_relay();
  } else {
    QVTSocketManager::cleanSocket();
  }
}

HttpClient& ShellServices::Http() const { return http ? *http : HttpClient::Shared(); }

ui::PushService& ShellServices::PushService() const { return push_service ? *push_service : ui::PushService::Shared(); }

ConcurrentQueue& ShellServices::GlobalQueue() const {
  return global_queue ? *global_queue : ConcurrentQueue::Global();
}

UserDefaults& ShellServices::Defaults() const { return defaults ? *defaults : UserDefaults::Standard(); }

NotificationCenter& ShellServices::Notifications() const {
  return notifications ? *notifications : NotificationCenter::Default();
}

Bundle& ShellServices::AppBundle() const { return bundle ? *bundle : Bundle::Main(); }

}  // namespace qvt
