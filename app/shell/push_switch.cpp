/*
 * Builds the app's own PushSwitchActions. Only send_push_status holds state: the push-client
 * pointer, read from services once when the actions are built. With no services or no client, the
 * status is only logged. The other steps look up the platform singletons each time they run.
 */
#include "app/shell/push_switch.h"

#include "app/shell/push_client.h"
#include "platform/ui/application.h"
#include "platform/ui/user_notifications.h"
#include "base/log.h"

namespace qvt {

PushSwitchActions DefaultPushSwitchActions(const AppServices* services) {
  PushClient* client = services ? services->push : nullptr;
  PushSwitchActions actions;
  // The pointer is captured when the actions are built, so a client set on services later is never
  // seen.
  actions.send_push_status = [client](bool on) {
    if (client) {
      client->SetPushStatus(on);
    } else {
      DebugPrint("push switch: no push client for pushStatus %d", on ? 1 : 0);
    }
  };
  actions.unregister = [] { ui::Application::Shared().UnregisterForRemoteNotifications(); };
  actions.register_settings = [](int types) { ui::Application::Shared().RegisterUserNotificationSettings({types}); };
  actions.register_types = [](int types) { ui::Application::Shared().RegisterForRemoteNotificationTypes(types); };
  // The permission error is only logged; the answer still gets `granted` whenever an answer was
  // given.
  actions.request_authorization = [](int options, std::function<void(bool)> answer) {
    ui::UserNotificationCenter::Current().RequestAuthorization(
        options, [answer = std::move(answer)](bool granted, const std::optional<std::string>& error) {
          if (error) DebugPrint("notification permission: %s", error->c_str());
          if (answer) answer(granted);
        });
  };
  actions.register_remote = [] {
    // The settings are read first, as the system wants before registering.
    ui::Application& app = ui::Application::Shared();
    DebugPrint("notification settings: types %d", app.CurrentUserNotificationSettings().types);
    app.RegisterForRemoteNotifications();
  };
  // Both versions are read again on every call.
  actions.system_version = [] { return ui::Device::Current().SystemVersionNumber(); };
  actions.foundation_version = [] { return ui::Device::Current().FoundationVersionNumber(); };
  return actions;
}

}  // namespace qvt
