// Push registration: the first stage's steps 3 to 5 (start the push-service
// client and register for remote notifications, ask the push server for
// the user's push switch, ask for the notification permission), the device
// token's delivery and the push-status answer.
#include "app/shell/app_delegate.h"
#include "app/shell/common_helper.h"
#include "base/log.h"
#include "device/app_keys.h"
#include "device/socket_manager.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/push_service.h"

namespace qvt {

namespace {

// The Foundation version from which the user-notification centre exists.
constexpr double kNotificationCenterFoundation = 1299;

}  // namespace

void QVTAppDelegate::RegisterForPushes(const nlohmann::json& options) {
  // 3. The push service: started, registered, no alerts of its own.
  ui::PushService& push = services_.PushService();
  if (!push.Start(services_.push_app_key, options, true)) DebugPrint("push service: the application key is refused");
  push.RegisterForRemoteNotifications();
  push.SetAutoAlert(false);
  // 4. The user's push switch as the push server keeps it.
  getPushStatus();
  // 5. The permission, asked only while the switch is on (a missing one
  // counts as on). Systems 8 and 9 ask from the settings screen instead.
  if (!services_.Defaults().GetBool(UserDefaultKey::kRemotePush, true)) return;
  const ui::Device& device = ui::Device::Current();
  const double system = device.SystemVersionNumber();
  if ((system < 8.0 || system >= 10.0) && device.FoundationVersionNumber() > kNotificationCenterFoundation) {
    ui::UserNotificationCenter& center = ui::UserNotificationCenter::Current();
    center.SetDelegate(this);
    center.RequestAuthorization(kAuthorizationOptions, [](bool granted, const std::optional<std::string>& error) {
      DebugPrint("notification permission: %s%s%s", granted ? "granted" : "refused", error ? ", " : "",
                 error ? error->c_str() : "");
    });
  }
}

std::string QVTAppDelegate::TokenText(const std::vector<uint8_t>& token) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(token.size() * 2);
  for (uint8_t byte : token) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

std::string QVTAppDelegate::TokenForLog(std::string_view token_text) {
  return std::to_string(token_text.size()) + " digits, " + std::string(token_text.substr(0, 4)) + "...";
}

void QVTAppDelegate::DidRegisterForRemoteNotificationsWithDeviceToken(ui::Application& /*app*/,
                                                                      const std::vector<uint8_t>& token) {
  // 1. The token's text; the log shows only enough of it to tell tokens apart.
  const std::string text = TokenText(token);
  DebugPrint("token: %s", TokenForLog(text).c_str());
  // 2. The first token ever is the old one; every later one the new one.
  UserDefaults& defaults = services_.Defaults();
  defaults.SetString(defaults.Has(UserDefaultKey::kOldDeviceToken) ? UserDefaultKey::kNewDeviceToken
                                                                   : UserDefaultKey::kOldDeviceToken,
                     text);
  defaults.Synchronize();
  // 3. A new relay client reads the token as its terminal number; the
  // screens see it from now on.
  services_.Relay()->CloseSocket();
  services_.app.relay = services_.RenewRelay();
  services_.Relay()->CreateUdpSocket();
  // 4. The alias is set again, after its removal whatever that gave.
  const std::string client_id = CommonHelper::getDeviceId(*services_.app.keychain, services_.AppBundle());
  const std::string alias_type = CommonHelper::AppIdentifier(services_.AppBundle());
  ui::PushService& push = services_.PushService();
  std::weak_ptr<const char> alive = life_;
  push.RemoveAlias(client_id, alias_type, [this, alive, client_id, alias_type](const std::optional<std::string>&) {
    if (alive.expired()) return;
    services_.PushService().SetAlias(client_id, alias_type, [](const std::optional<std::string>& error) {
      if (error) DebugPrint("setAlias error = %s", error->c_str());
    });
  });
  // 5.
  sendPushInfo(client_id);
}

void QVTAppDelegate::DidFailToRegisterForRemoteNotificationsWithError(ui::Application& /*app*/,
                                                                      const std::string& error) {
  DebugPrint("register for remote notification Error: %s", error.c_str());
}

void QVTAppDelegate::DidRegisterUserNotificationSettings(ui::Application& app,
                                                         const ui::UserNotificationSettings& /*settings*/) {
  app.RegisterForRemoteNotifications();
}

void QVTAppDelegate::HandleActionWithIdentifier(ui::Application& /*app*/, std::string_view identifier,
                                                const nlohmann::json& /*notification*/,
                                                const std::function<void()>& completion) {
  if (identifier == "customAction1") {
    DebugPrint("customAction1");
  } else if (identifier == "customAction2") {
    DebugPrint("customAction2");
  }
  if (completion) completion();
}

void QVTAppDelegate::sendPushInfo(const std::string& client_id) { pushClient().sendPushInfo(client_id); }

void QVTAppDelegate::getPushStatus() {
  std::weak_ptr<const char> alive = life_;
  pushClient().getPushStatus([this, alive](const HttpResponse& response) {
    if (alive.expired()) return;
    // An error status is a failed request, whatever its body says.
    if (response.succeeded()) {
      requestFinished(response);
    } else {
      requestFailed(response);
    }
  });
}

void QVTAppDelegate::requestFinished(const HttpResponse& response) {
  // The answer is the server's: a long one is cut in the log.
  DebugPrint("push status answer: %s", response.body.substr(0, 256).c_str());
  if (response.body.empty()) return;
  // Only a boolean switch under a true "resultStatus" is taken.
  const std::optional<bool> on = PushClient::ParsePushStatus(response.body);
  if (!on) return;
  services_.Defaults().SetBool(UserDefaultKey::kRemotePush, *on);
  services_.Defaults().Synchronize();
}

void QVTAppDelegate::requestFailed(const HttpResponse& response) {
  const std::string description =
      response.answered() ? "status " + std::to_string(response.status) : response.error;
  DebugPrint("http error = %s", description.c_str());
}

}  // namespace qvt
