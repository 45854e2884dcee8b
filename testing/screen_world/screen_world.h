// The world a screen test runs in: ui::Driver on a manual clock (its main
// loop installed as the main loop), a fresh QVT_HOME with its store, a real
// QVTDeviceManager built with DeviceManagerServices, making fake devices
// (testing/fakes) or the real ones (which then reach the simulated camera
// and WVR of testing/peers, started by the test), a relay client on
// loopback without sockets, the fake audio back end, a bundle on the
// build's resources, a keychain in the fresh home, and the AppServices
// that hand all of it to the screens: complete, but for the push client a
// test gives when it has a push server. The devices post on the world's
// centre from the driver's main loop.
//
//   ScreenWorld world;
//   const int32_t id = world.AddDevice(qvt::kDeviceCamera, "Porch", "CAM-000001-AAAAA");
//   auto camera = world.devices().Camera(id);
//   world.driver().SetRoot(std::make_shared<MyScreen>(world.services(), 0));
//
// Not a gtest fixture: a test keeps one as a member or a local. Screens
// made by the test are released with the driver, first, while the device
// model is still there.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app_services.h"
#include "device/device_manager.h"
#include "device/message_source.h"
#include "device/relay_device_list.h"
#include "platform/audio/fake_backend.h"
#include "platform/core/bundle.h"
#include "platform/core/dispatch.h"
#include "platform/core/keychain.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/driver.h"
#include "provisioning/datagram_sink.h"
#include "testing/fakes/fake_devices.h"

namespace screen_world {

class ScreenWorld {
 public:
  struct Options {
    // Fake devices (FakeCamera, FakeRecorder); false: QVTCamera and
    // QVTWifiVideoRecorder over the clients, whose libraries the world
    // starts and releases.
    bool fake_devices = true;
    qvt::ui::Size screen = qvt::ui::Screen::kDefaultSize;
  };

  ScreenWorld() : ScreenWorld(Options{}) {}
  explicit ScreenWorld(Options options);
  ~ScreenWorld();
  ScreenWorld(const ScreenWorld&) = delete;
  ScreenWorld& operator=(const ScreenWorld&) = delete;

  qvt::ui::Driver& driver() { return *driver_; }
  qvt::ManualClock& clock() { return driver_->clock(); }
  qvt::MainLoop& loop() { return driver_->loop(); }
  const std::filesystem::path& home() const { return home_; }
  qvt::QVTDeviceManager& manager() { return *manager_; }
  // The fakes the manager made (empty with real devices).
  fakes::FakeDevices& devices() { return devices_; }
  fakes::RecordingRelay& relay() { return relay_; }
  qvt::FakeAudioBackend& audio() { return audio_; }
  qvt::NotificationCenter& notifications() { return notifications_; }
  qvt::UserDefaults& defaults() { return defaults_; }
  qvt::Bundle& bundle() { return bundle_; }
  qvt::Keychain& keychain() { return keychain_; }
  qvt::RecordingDatagramSink& datagrams() { return *datagrams_; }
  // What the screens get.
  qvt::AppServices& services() { return services_; }

  // Stores a device through the manager (which makes, lists and starts its
  // object) and returns its row id, or the manager's negative result.
  int32_t AddDevice(int32_t type, std::string_view name, std::string_view did,
                    std::string_view ip = "", int32_t port = 0, int32_t linkMode = 1,
                    std::string_view user = "admin", std::string_view password = "pw");
  // Loads the stored list again and waits for the load to end.
  void Reload();
  // Runs the main loop, in real time, until `done` holds (for work that
  // client threads post): false after `limit`.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(5));
  // The pauses screens made through services().sleep, in order.
  std::vector<qvt::Duration> Sleeps() const;
  // The Wi-Fi name services().current_wifi_name gives.
  void SetWifiName(std::string name);
  // Lays a screen's view on the window over a blank root, as the window
  // delegate lays live views and notices, and lets it load.
  void LayOver(const std::shared_ptr<qvt::ui::View>& view);

 private:
  Options options_;
  std::filesystem::path home_;
  std::filesystem::path previous_documents_;
  qvt::FakeAudioBackend audio_;
  qvt::ScopedAudioBackend scoped_audio_{&audio_};
  qvt::NotificationCenter notifications_;
  qvt::UserDefaults defaults_;
  qvt::Bundle bundle_;
  qvt::Keychain keychain_;
  fakes::FakeDevices devices_;
  fakes::RecordingRelay relay_;
  std::unique_ptr<qvt::ui::Driver> driver_;
  std::unique_ptr<qvt::RecordingDatagramSink> datagrams_;
  std::unique_ptr<qvt::ConcurrentQueue> global_queue_;
  std::unique_ptr<qvt::QVTDeviceManager> manager_;
  std::unique_ptr<qvt::ScopedMessageSource> message_source_;
  std::unique_ptr<qvt::ScopedRelayDeviceList> relay_device_list_;
  qvt::AppServices services_;
  mutable std::mutex mutex_;  // the two below
  std::vector<qvt::Duration> sleeps_;
  std::string wifi_name_;
};

// Takes a screen laid over the window off it and lets it go.
template <class Screen>
void TakeOff(std::shared_ptr<Screen>& screen) {
  if (!screen) return;
  screen->view()->RemoveFromSuperview();
  screen.reset();
}

}  // namespace screen_world
