// What the app shell builds once at start-up and hands to every screen: the
// device model, the relay and push clients, time, the LAN search, the
// provisioning senders and the phone's network. Screens take everything
// from here, never from a process-wide singleton, so a test passes its own
// (testing/screen_world builds one on a manual clock and fakes).
//
// Complete at birth: the shell's composition (ShellServices::Completed) and
// the screen world set every member, so screens use them without falling
// back on anything; only `push` may be missing, in a screen test that talks
// to no push server. The device manager's devices post on the same centre,
// from the same main loop. What the platform itself tells (the
// application's state, the keyboard, the movie player) screens hear through
// ui::ViewController::Observe.
//
// The struct lives in the lowest screen library, app/shell, where the shell
// that fills it will be built and where every screen library and the tests
// can use it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "device/device_manager.h"
#include "device/search_device.h"
#include "device/socket_manager.h"
#include "platform/core/main_loop.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "provisioning/datagram_sink.h"
#include "provisioning/voice_player.h"

namespace qvt {

// The push-server client (registration, push switch, device edits); the
// shell builds it.
class PushClient;
class Bundle;
class Keychain;
namespace ui {
class Screen;
}

struct AppServices {
  MainLoop* main_loop = nullptr;         // where screens run and hear from devices
  QVTDeviceManager* device_manager = nullptr;
  std::shared_ptr<QVTSocketManager> relay;  // the battery-device relay client
  PushClient* push = nullptr;
  Clock* clock = nullptr;
  // Every pause a screen makes on the main thread goes through this
  // sleeper (false when it was cut short): the app's sleeps on the clock, a
  // test's records the pause and moves its manual clock on.
  std::function<bool(Duration)> sleep;
  NotificationCenter* notifications = nullptr;
  UserDefaults* defaults = nullptr;
  // A LAN search object (the camera client's broadcast search), one per
  // screen that searches.
  std::function<std::unique_ptr<QVTSearchDevice>()> make_lan_search;
  // The sound-wave provisioning player, one per screen that plays.
  std::function<std::unique_ptr<VoicePlayer>()> make_voice_player;
  // Where the multicast provisioning senders send.
  DatagramSink* datagram_sink = nullptr;
  // The name of the Wi-Fi network the phone is on; empty when none.
  std::function<std::string()> current_wifi_name;
  // The screen the app's window fills (its bounds and scale lay screens
  // out), the app's bundle of resources (sounds, help pages, certificates,
  // the info dictionary) and the keychain (this installation's client id).
  const ui::Screen* screen = nullptr;
  const Bundle* bundle = nullptr;
  Keychain* keychain = nullptr;
  // The maker's support contact the feedback page shows (a setting).
  static constexpr const char* kDefaultSupportAddress = "support@example.org";
  std::string support_address = kDefaultSupportAddress;
};

}  // namespace qvt
