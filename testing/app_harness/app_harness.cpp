/*
 * Builds and tears down the app's world for a test. The constructor points the home and the
 * platform singletons at the options. EnsureWorld makes the queue, HTTP client, device manager,
 * relay client and app delegate on first need, all on the harness's manual clock and main loop.
 * The lifecycle calls drive the shared Application, then run the loop until idle. A device token
 * can replace the relay client, so it is held under relay_mutex_, and the manager reaches it only
 * through Relay.
 */
#include "testing/app_harness/app_harness.h"

#include <unistd.h>

#include <stdexcept>

#include "device/db_helper.h"
#include "device/app_keys.h"
#include "platform/core/bundle.h"
#include "platform/core/files.h"
#include "platform/ui/application.h"
#include "platform/ui/user_notifications.h"

namespace qvt_testing {

using namespace qvt;

// The manager's way to the harness's relay client of the moment.
class AppHarness::Relay : public BatteryRelay {
 public:
  // Every call fetches the current client under the mutex and forwards to it; once Detach has run,
  // calls do nothing.
  explicit Relay(AppHarness* harness) : harness_(harness) {}
  void AddDeviceIDtoServer(std::string_view did) override {
    if (auto client = Client()) client->AddDeviceIDtoServer(did);
  }
  void WakeUpDevice(std::string_view did, std::string_view ip) override {
    if (auto client = Client()) client->WakeUpDevice(did, ip);
  }
  void Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    harness_ = nullptr;
  }

 private:
  std::shared_ptr<QVTSocketManager> Client() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The returned shared_ptr keeps the client alive for the call, even if renew_relay swaps
    // relay_ meanwhile.
    return harness_ ? harness_->CurrentRelay() : nullptr;
  }
  std::mutex mutex_;
  AppHarness* harness_;
};

namespace {

std::filesystem::path MakeHome() {
  // mkdtemp fills in the XXXXXX in place, so tmpl ends up holding the folder it made.
  std::string tmpl = (std::filesystem::temp_directory_path() / "qvt-app-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder for the app's home");
  return tmpl;
}

}  // namespace

AppHarness::AppHarness(AppHarnessOptions options) : options_(std::move(options)) {
  // An empty home option makes the harness create its own folder and remove it at the end.
  own_home_ = options_.home.empty();
  home_ = own_home_ ? MakeHome() : options_.home;
  AppPaths::SetHome(home_);
  UserDefaults::Standard().SetStringArray(UserDefaultKey::kAppleLanguages, options_.languages);
  if (!options_.first_run) {
    const nlohmann::json version = Bundle::Main().InfoValue("CFBundleShortVersionString");
    // Storing the bundle's own version marks the run as not the first. A non-string version is
    // stored as an empty string.
    UserDefaults::Standard().SetString(UserDefaultKey::kBundleVersion, version.is_string() ? version.get<std::string>() : "");
  }

  // The shared singletons are reset, so nothing from an earlier harness in the process carries
  // over.
  ui::Application::Shared().Reset();
  ui::UserNotificationCenter::Current().Reset();
  ui::Screen::Main().SetSize(options_.screen);
  ui::Device::Current().SetSystemVersion(options_.system_version);
  ui::Device::Current().SetFoundationVersionNumber(std::nullopt);
}

void AppHarness::EnsureWorld() {
  // The world is made once; every later call returns at once.
  if (app_) return;
  UserDefaults& standard = UserDefaults::Standard();
  queue_ = std::make_unique<ConcurrentQueue>("app harness global");
  HttpSettings http_settings;
  http_settings.timeout = options_.http_timeout;
  http_ = std::make_unique<HttpClient>(http_settings, &loop_);
  // The manager gets the Relay wrapper rather than relay_, because relay_ can be replaced later.
  battery_relay_ = std::make_unique<Relay>(this);
  DeviceManagerServices manager_services;
  manager_services.clock = &clock_;
  manager_services.global_queue = queue_.get();
  manager_services.relay = battery_relay_.get();
  manager_services.notifications = &notifications_;
  manager_services.main_loop = &loop_;
  manager_ = std::make_unique<QVTDeviceManager>(manager_services);
  // Alarms and relay notices of the devices go to this manager.
  message_source_ = std::make_unique<ScopedMessageSource>(*manager_);
  relay_device_list_ = std::make_unique<ScopedRelayDeviceList>(*manager_);

  // relay_services_ is a member because renew_relay builds new clients from it later.
  relay_services_.clock = &clock_;
  relay_services_.main_loop = &loop_;
  relay_services_.global_queue = queue_.get();
  relay_services_.defaults = &standard;
  relay_services_.notifications = &notifications_;
  relay_services_.devices = manager_.get();
  relay_ = std::make_shared<QVTSocketManager>(options_.relay, relay_services_);

  datagrams_ = std::make_unique<RecordingDatagramSink>(clock_);
  ShellServices services;
  AppServices& a = services.app;
  a.main_loop = &loop_;
  a.device_manager = manager_.get();
  a.relay = relay_;
  a.clock = &clock_;
  // A pause on the main thread moves the test's clock on.
  a.sleep = [this](Duration d) {
    clock_.Advance(d);
    return true;
  };
  a.defaults = &standard;
  a.notifications = &notifications_;
  a.datagram_sink = datagrams_.get();
  services.global_queue = queue_.get();
  // A device token makes a new relay client (which reads it as its terminal
  // number); the manager reaches the new one too.
  services.renew_relay = [this] {
    // The lock is needed because CurrentRelay reads relay_ from other threads.
    std::lock_guard<std::mutex> lock(relay_mutex_);
    relay_ = std::make_shared<QVTSocketManager>(options_.relay, relay_services_);
    return relay_;
  };
  services.push_server = options_.push_server;
  services.http = http_.get();
  services.push_service = &push_service_;
  ui::Application::Shared().SetDeviceTokenForRegistration(options_.device_token);
  app_ = std::make_unique<QVTAppDelegate>(std::move(services));
  // The app's own end of the process is the test's end.
  app_->SetExitHandler([](int) {});
  // The screens are filled before the delegate is set and before Launch.
  if (options_.screens) options_.screens(app_->screens());
  ui::Application::Shared().SetDelegate(app_.get());
}

AppHarness::~AppHarness() {
  // Terminate runs only for a launched app that has not already terminated.
  if (launched_ && !app_->terminated()) Terminate();
  driver_.reset();
  // The Application is reset before app_ goes, so it holds no delegate that has been destroyed.
  ui::Application::Shared().Reset();
  app_.reset();
  // Detach runs before the client is released, so later manager calls find no harness.
  if (battery_relay_) battery_relay_->Detach();
  {
    std::lock_guard<std::mutex> lock(relay_mutex_);
    relay_.reset();
  }
  // The scoped sources go before the manager they were made on.
  relay_device_list_.reset();
  message_source_.reset();
  manager_.reset();
  http_.reset();
  queue_.reset();
  ui::UserNotificationCenter::Current().Reset();
  ui::Screen::Main().SetSize(ui::Screen::kDefaultSize);
  ui::Device::Current().SetSystemVersion("10.3");
  ui::Device::Current().SetFoundationVersionNumber(std::nullopt);
  // Only a home the harness made is removed, and removal errors are ignored.
  if (own_home_) {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
}

int32_t AppHarness::StoreDevice(std::string_view name, std::string_view did, std::string_view ip, int32_t port,
                                std::string_view user, std::string_view password, int32_t link_mode,
                                int32_t type) {
  // The manager reads the store's id counter when it opens it.
  if (app_) throw std::logic_error("StoreDevice is for the store before the app's world is made");
  QVTDBHelper store;
  // Returns -1 when the store cannot be opened; otherwise the id InsertDevice gives.
  if (!store.Open()) return -1;
  const int32_t id = store.InsertDevice(0, name, did, ip, port, user, password, link_mode, type);
  store.Close();
  return id;
}

void AppHarness::Launch() {
  EnsureWorld();
  ui::Application::Shared().Launch();
  launched_ = true;
  // The driver is made after the launch, once the delegate's window exists.
  driver_ = std::make_unique<ui::Driver>(app_->window_ptr());
  loop_.RunUntilIdle();
  // The start-up network detection ends before the libraries start, as the
  // launch picture's three real seconds make sure on a phone.
  queue_->WaitIdle();
}

void AppHarness::LaunchToTabs() {
  Launch();
  // Advancing the manual clock by the launch picture's time runs the second stage at once.
  driver().Advance(QVTAppDelegate::kLaunchPictureTime);
}

void AppHarness::Background() {
  ui::Application::Shared().EnterBackground();
  loop_.RunUntilIdle();
}

void AppHarness::Foreground() {
  ui::Application::Shared().EnterForeground();
  loop_.RunUntilIdle();
}

void AppHarness::Terminate() {
  ui::Application::Shared().Terminate();
  loop_.RunUntilIdle();
}

ui::Driver& AppHarness::driver() {
  if (!driver_) throw std::logic_error("the app is not launched yet: no window to drive");
  return *driver_;
}

UserDefaults& AppHarness::defaults() { return UserDefaults::Standard(); }

// These accessors make the world on first use, so a later StoreDevice throws.
QVTAppDelegate& AppHarness::app() {
  EnsureWorld();
  return *app_;
}

QVTDeviceManager& AppHarness::manager() {
  EnsureWorld();
  return *manager_;
}

QVTSocketManager& AppHarness::relay() {
  EnsureWorld();
  // A later device token makes this return another client.
  return *CurrentRelay();
}

std::shared_ptr<QVTSocketManager> AppHarness::CurrentRelay() {
  std::lock_guard<std::mutex> lock(relay_mutex_);
  return relay_;
}

HttpClient& AppHarness::http() {
  EnsureWorld();
  return *http_;
}

bool AppHarness::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // The limit is real time, not the manual clock.
  return loop_.RunUntil(done, limit);
}

}  // namespace qvt_testing
