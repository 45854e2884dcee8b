/*
 * Fills in the shell's services with the process defaults and renews the relay client. Completed
 * works on a copy and replaces only null members, so a caller can inject any subset. RenewRelay
 * prefers an injected renewal function over the relay client's own reset.
 */
#include "app/shell/shell_services.h"

#include "platform/core/bundle.h"
#include "platform/core/dispatch.h"
#include "platform/core/http_client.h"
#include "platform/core/keychain.h"
#include "platform/ui/application.h"
#include "platform/ui/push_service.h"

namespace qvt {

ShellServices ShellServices::Completed() const {
  ShellServices s = *this;
  AppServices& a = s.app;
  if (!a.main_loop) a.main_loop = &MainLoop::Main();
  if (!a.device_manager) a.device_manager = &QVTDeviceManager::sharedDeviceManager();
  if (!a.relay) a.relay = QVTSocketManager::sharedSocket();
  if (!a.clock) a.clock = &DefaultClock();
  if (!a.sleep) {
    // The default sleep uses whichever clock was chosen just above, an injected one included, and
    // always reports true.
    a.sleep = [clock = a.clock](Duration d) {
      clock->SleepFor(d);
      return true;
    };
  }
  if (!a.notifications) a.notifications = &NotificationCenter::Default();
  if (!a.defaults) a.defaults = &UserDefaults::Standard();
  if (!a.make_lan_search) a.make_lan_search = [] { return std::make_unique<QVTSearchDevice>(); };
  if (!a.make_voice_player) a.make_voice_player = [] { return std::make_unique<VoicePlayer>(); };
  if (!a.datagram_sink) a.datagram_sink = &DefaultDatagramSink();
  if (!a.current_wifi_name) a.current_wifi_name = [] { return std::string(); };
  if (!a.screen) a.screen = &ui::Screen::Main();
  if (!a.bundle) a.bundle = &Bundle::Main();
  if (!a.keychain) a.keychain = &Keychain::Default();
  if (!s.global_queue) s.global_queue = &ConcurrentQueue::Global();
  if (!s.http) s.http = &HttpClient::Shared();
  if (!s.push_service) s.push_service = &ui::PushService::Shared();
  return s;
}

std::shared_ptr<QVTSocketManager> ShellServices::RenewRelay() const {
  // The returned client is not stored into app.relay; the caller keeps it.
  if (renew_relay) return renew_relay();
  QVTSocketManager::cleanSocket();
  return QVTSocketManager::sharedSocket();
}

}  // namespace qvt
