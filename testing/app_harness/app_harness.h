// The app delegate launched in a test: a manual clock and a main loop on it,
// a fresh home (store, user defaults), a notification centre, a device
// manager, a relay client, a recording datagram sink and a global queue of
// the harness's own (the AppServices every screen gets: pauses on the main
// thread move the clock on), the app delegate with its screens by role, and a ui::Driver on the
// delegate's window once it is launched. For a screen alone with fake
// devices, testing/screen_world is the lighter world.
// Time moves only when the test moves it (driver().Advance), so the launch
// picture's 3 s or the 180-s timer pass at once; device connections run on
// their own threads in real time, and RunUntil() waits for what they post.
//
//   qvt_testing::AppHarnessOptions options;
//   options.first_run = false;
//   qvt_testing::AppHarness app(options);
//   app.StoreDevice("Door", "TSTA-000001-QVTDC", "127.0.0.11", 8081, "admin", "pw", 0, 0);
//   app.Launch();
//   app.driver().Advance(qvt::QVTAppDelegate::kLaunchPictureTime);
//   app.driver().Tap("QVTItemView#2");
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app_delegate.h"
#include "base/clock.h"
#include "device/device_manager.h"
#include "device/message_source.h"
#include "device/relay_device_list.h"
#include "device/socket_manager.h"
#include "platform/core/dispatch.h"
#include "platform/core/http_client.h"
#include "platform/core/main_loop.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/driver.h"
#include "platform/ui/push_service.h"
#include "provisioning/datagram_sink.h"

namespace qvt_testing {

struct AppHarnessOptions {
  qvt::ui::Size screen{320, 568};
  std::string system_version = "10.3";
  // The user's preferred languages, most preferred first.
  std::vector<std::string> languages = {"en-GB"};
  // False: the version of the last run equals the bundle's, so no guide.
  bool first_run = true;
  // Fills the screens by role before the launch (none: every role shows its
  // placeholder). The app's own table is qvt::FillScreenTable (app/main).
  std::function<void(qvt::ScreenRouter&)> screens;
  // The app's home; empty: a fresh folder removed at the end. A given one
  // stays (a second launch of the same installation).
  std::filesystem::path home;
  // Where the relay client sends and listens (loopback by default).
  qvt::RelaySettings relay;
  // The push server's hosts and port (loopback by default) and the HTTP
  // client's time-out, on the harness's clock.
  qvt::PushServerSettings push_server;
  qvt::Duration http_timeout = std::chrono::seconds(10);
  // The device token each registration for remote notifications is
  // answered with (none: only the test answers, with
  // Application::DeliverDeviceToken).
  std::optional<std::vector<uint8_t>> device_token;
};

class AppHarness {
 public:
  explicit AppHarness(AppHarnessOptions options = {});
  // Terminates the app if the test did not, then ends the world.
  ~AppHarness();
  AppHarness(const AppHarness&) = delete;
  AppHarness& operator=(const AppHarness&) = delete;

  // ---- Before the launch
  // A device row in the store, as a stored list holds it (before the app's
  // world is made). The row's id.
  int32_t StoreDevice(std::string_view name, std::string_view did, std::string_view ip, int32_t port,
                      std::string_view user, std::string_view password, int32_t link_mode, int32_t type);

  // ---- The lifecycle
  // The first stage (the platform's launch), then the loop runs until idle.
  void Launch();
  // Launch, then the launch picture's time: the second stage has run.
  void LaunchToTabs();
  void Background();
  void Foreground();
  void Terminate();

  // ---- The world
  // The delegate, device manager and relay client are made on first use
  // (or at the launch), after the devices were stored.
  qvt::QVTAppDelegate& app();
  // Valid once launched.
  qvt::ui::Driver& driver();
  qvt::ManualClock& clock() { return clock_; }
  qvt::MainLoop& loop() { return loop_; }
  // The app's notification centre, which its devices post on too (the
  // platform's own notifications stay on the default centre).
  qvt::NotificationCenter& notifications() { return notifications_; }
  qvt::QVTDeviceManager& manager();
  // The relay client of this moment (a device token makes a new one).
  qvt::QVTSocketManager& relay();
  qvt::HttpClient& http();
  qvt::ui::PushService& push_service() { return push_service_; }
  qvt::UserDefaults& defaults();
  const std::filesystem::path& home() const { return home_; }
  // Runs the loop (and whatever device threads post to it) until `done`
  // holds or `limit` of real time passed. Returns done().
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  class Relay;
  void EnsureWorld();
  std::shared_ptr<qvt::QVTSocketManager> CurrentRelay();

  AppHarnessOptions options_;
  std::filesystem::path home_;
  bool own_home_ = false;
  qvt::NotificationCenter notifications_;
  qvt::ManualClock clock_;
  qvt::MainLoop loop_{clock_};
  qvt::ScopedMainLoop scoped_loop_{loop_};
  std::unique_ptr<qvt::ConcurrentQueue> queue_;
  std::unique_ptr<qvt::HttpClient> http_;
  qvt::ui::PushService push_service_;
  std::unique_ptr<Relay> battery_relay_;
  std::unique_ptr<qvt::QVTDeviceManager> manager_;
  std::unique_ptr<qvt::ScopedMessageSource> message_source_;
  std::unique_ptr<qvt::ScopedRelayDeviceList> relay_device_list_;
  std::unique_ptr<qvt::RecordingDatagramSink> datagrams_;
  qvt::RelayServices relay_services_;
  std::mutex relay_mutex_;
  std::shared_ptr<qvt::QVTSocketManager> relay_;
  std::unique_ptr<qvt::QVTAppDelegate> app_;
  std::unique_ptr<qvt::ui::Driver> driver_;
  bool launched_ = false;
};

}  // namespace qvt_testing
