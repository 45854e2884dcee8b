/*
 * Builds and tears down the test world the header declares. The constructor points the app's paths
 * and QVT_HOME at a fresh temporary folder and opens the defaults and keychain stores there. It
 * then makes the driver, whose clock and main loop everything after it takes, builds the device
 * manager from those services, and finally fills the AppServices the screens read. The destructor
 * undoes this in dependency order. The recorded sleeps and the Wi-Fi name, which the test and the
 * screens' hooks both touch, sit behind one mutex.
 */
#include "testing/screen_world/screen_world.h"

#include <stdlib.h>
#include <unistd.h>

#include <utility>

#include "device/app_keys.h"
#include "platform/core/files.h"

namespace screen_world {

namespace {

// mkdtemp replaces the trailing XXXXXX in the buffer itself, so on success the buffer holds the
// new folder's name; on failure the path returned is empty.
std::filesystem::path FreshHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvt-screen-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

// The world's bundle is a copy of the build's: same folder, its own tables.
ScreenWorld::ScreenWorld(Options options)
    : options_(options), home_(FreshHome()), bundle_(qvt::Bundle::Main().Directory()) {
  // Kept so the destructor can put the documents folder back with SetDocuments once the fresh home
  // is dropped.
  previous_documents_ = qvt::AppPaths::Documents();
  qvt::AppPaths::SetHome(home_);
  ::setenv("QVT_HOME", home_.c_str(), 1);
  defaults_.Open(home_ / "Library" / "Preferences" / "UserDefaults.json");
  keychain_.Open(qvt::Keychain::DefaultFile());

  // The driver comes first here because clock() and loop() read through driver_, and the sink, the
  // manager services and the relay services below all take them.
  driver_ = std::make_unique<qvt::ui::Driver>(options_.screen);
  datagrams_ = std::make_unique<qvt::RecordingDatagramSink>(clock());
  global_queue_ = std::make_unique<qvt::ConcurrentQueue>("screen world global");

  qvt::DeviceManagerServices manager_services;
  manager_services.clock = &clock();
  manager_services.global_queue = global_queue_.get();
  manager_services.relay = &relay_;
  manager_services.notifications = &notifications_;
  manager_services.main_loop = &loop();
  // With fake devices the manager makes its objects through devices_, so devices() can hand them
  // out; otherwise InitLib below starts the real clients' libraries.
  if (options_.fake_devices) manager_services.make_device = devices_.Maker();
  manager_ = std::make_unique<qvt::QVTDeviceManager>(std::move(manager_services));
  message_source_ = std::make_unique<qvt::ScopedMessageSource>(*manager_);
  relay_device_list_ = std::make_unique<qvt::ScopedRelayDeviceList>(*manager_);
  if (!options_.fake_devices) manager_->InitLib();

  qvt::RelaySettings relay_settings;
  relay_settings.lan_port = 0;
  qvt::RelayServices relay_services;
  relay_services.clock = &clock();
  relay_services.main_loop = &loop();
  relay_services.global_queue = global_queue_.get();
  relay_services.defaults = &defaults_;
  relay_services.notifications = &notifications_;
  relay_services.devices = manager_.get();

  services_.main_loop = &loop();
  services_.device_manager = manager_.get();
  services_.relay = std::make_shared<qvt::QVTSocketManager>(relay_settings, relay_services);
  services_.clock = &clock();
  // The hook never blocks: it records the pause and advances the manual clock by it, so timed
  // waits in screens pass at once and Sleeps() can check them afterwards. The lock covers only the
  // push, not the advance, so work that the advance wakes can use Sleeps or current_wifi_name
  // without waiting on mutex_.
  services_.sleep = [this](qvt::Duration d) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sleeps_.push_back(d);
    }
    clock().Advance(d);
    return true;
  };
  services_.notifications = &notifications_;
  services_.defaults = &defaults_;
  // The screen the driver sized (the window and the platform's views lay
  // out on it too).
  services_.screen = &qvt::ui::Screen::Main();
  services_.bundle = &bundle_;
  services_.keychain = &keychain_;
  services_.make_lan_search = [] { return std::make_unique<qvt::QVTSearchDevice>(); };
  // Each call makes a new player on the world's clock and its fake audio back end, so anything
  // played lands in audio_.
  services_.make_voice_player = [this] {
    VppOptions vpp;
    vpp.clock = &clock();
    vpp.audio = &audio_;
    return std::make_unique<VoicePlayer>(vpp);
  };
  services_.datagram_sink = datagrams_.get();
  services_.current_wifi_name = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    return wifi_name_;
  };
}

ScreenWorld::~ScreenWorld() {
  // The screens first, while the devices they hold slots of are there.
  driver_->SetRoot(nullptr);
  // Clearing services_ drops the shared relay socket manager, which points at the manager, and the
  // hooks that capture this, before the manager goes below.
  services_ = {};
  if (!options_.fake_devices) manager_->UnInitLib();
  // The relay list and message source were built on *manager_, so they must be released before it.
  relay_device_list_.reset();
  message_source_.reset();
  manager_.reset();
  global_queue_.reset();
  // The driver after the manager: a pause of the manager's (a wake-up's
  // restart delay) may still be waiting on the driver's clock.
  driver_.reset();
  qvt::AppPaths::SetDocuments(previous_documents_);
  ::unsetenv("QVT_HOME");
  // The error_code overload keeps a failed removal of the temporary home from throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

// The manager takes its arguments in another order: link mode and type come last there, while the
// world's signature leads with type.
int32_t ScreenWorld::AddDevice(int32_t type, std::string_view name, std::string_view did,
                               std::string_view ip, int32_t port, int32_t linkMode,
                               std::string_view user, std::string_view password) {
  return manager_->AddDevice(name, did, ip, port, user, password, linkMode, type);
}

void ScreenWorld::Reload() {
  // GetAllDevice only starts the load; WaitIdle blocks until the manager's work has finished, so
  // the list is complete on return.
  manager_->GetAllDevice();
  manager_->WaitIdle();
}

void ScreenWorld::LayOver(const std::shared_ptr<qvt::ui::View>& view) {
  // A blank root controller is set first so nothing of an earlier screen stays beneath; the view
  // goes straight onto the window, not into the root's view.
  driver_->SetRoot(std::make_shared<qvt::ui::ViewController>());
  driver_->window().AddSubview(view);
  driver_->RunUntilIdle();
}

bool ScreenWorld::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return loop().RunUntil(done, limit);
}

std::vector<qvt::Duration> ScreenWorld::Sleeps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sleeps_;
}

void ScreenWorld::SetWifiName(std::string name) {
  std::lock_guard<std::mutex> lock(mutex_);
  wifi_name_ = std::move(name);
}

}  // namespace screen_world
