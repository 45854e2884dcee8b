// The battery doorbell's call road end to end, all on loopback: the app
// (its screen table, relay client and device list) with the three relay
// servers and a battery doorbell, the simulated camera on 127.0.0.6 over
// the LAN link. A press travels through a relay server to the phone; the
// device list presents the call screen; answering pushes the live view,
// which shows the doorbell's picture; the door and voice-message commands
// reach the doorbell's log. PNGs of the live view in portrait and in
// landscape are saved under build/pictures/liveview/ to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/devicelist/device_list_view_controller.h"
#include "app/liveview/qvt_camera_video_controller.h"
#include "app/liveview/qvt_db_alarm_notice_controller.h"
#include "app/liveview/qvt_battery_db_controller.h"
#include "app/main/screen_table.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/socket_manager.h"
#include "platform/audio/fake_backend.h"
#include "platform/ui/ui.h"
#include "sdk/camera/camera_api_types.h"
#include "testing/app_harness/app_harness.h"
#include "testing/peers/battery_device/battery_device.h"
#include "testing/peers/relay_server/relay_server.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;
using Screen = QVTBatteryDBController;

constexpr char kPassword[] = "s3cret";
constexpr char kDid[] = "BDB-000001-QVTDD";
constexpr char kAddress[] = "127.0.0.6";
constexpr uint16_t kPort = 8081;
// The relay servers' warning type of a doorbell press.
constexpr int kCallWarnType = 0;

std::filesystem::path PictureFile(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "liveview";
  std::filesystem::create_directories(dir);
  return dir / name;
}

class BatteryDBSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(relay_servers_.Start({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, 20000, &error)) << error;
    peers::BatteryDevicePeer::Options bell;
    bell.did = kDid;
    bell.address = kAddress;
    ASSERT_TRUE(bell_.Start(bell, &error)) << error;
    ASSERT_TRUE(bell_server_.Start(kAddress, kPort));
  }
  void TearDown() override {
    bell_server_.Stop();
    bell_.Stop();
    relay_servers_.Stop();
    gl::Context::SetCurrent(nullptr);
  }

  FakeAudioBackend audio_;
  ScopedAudioBackend scoped_audio_{&audio_};
  peers::RelayServerPeer relay_servers_;
  peers::BatteryDevicePeer bell_;
  peers::sim_camera::SimCamera bell_camera_{[] {
    peers::sim_camera::SimCameraOptions o;
    o.identity.admin_password = kPassword;
    o.identity.device_id = kDid;
    return o;
  }()};
  peers::sim_camera::LanServer bell_server_{bell_camera_};
};

TEST_F(BatteryDBSimTest, APressRingsAnsweringShowsThePictureAndTheDoorAndVoiceMessageReachTheDoorbell) {
  QVT_REQUIRE_EGL();
  qvt_testing::AppHarnessOptions options;
  options.first_run = false;
  // The phone's token is its terminal number with the relay servers.
  options.device_token = std::vector<uint8_t>(32, 0x5A);
  options.screens = [](ScreenRouter& router) {
    FillScreenTable(router);
    // Until the call screen is built, a bare screen stands in for it: the
    // test answers through the device list as the call screen does.
    if (!router.IsBuilt(ScreenRole::kDoorbellCall)) {
      router.Register(ScreenRole::kDoorbellCall, [](const ScreenArgs&) { return std::make_shared<ui::ViewController>(); });
    }
  };
  qvt_testing::AppHarness app(options);
  const int32_t id =
      app.StoreDevice("Front door", kDid, kAddress, kPort, "admin", kPassword, kCameraLinkTcp, kDeviceBatteryDoorbell);
  app.LaunchToTabs();
  auto* list = dynamic_cast<QVTDeviceListViewController*>(app.app().deviceListVC());
  ASSERT_NE(list, nullptr);
  // The device list loads the stored devices on its own time.
  ASSERT_TRUE(app.RunUntil([&] { return app.manager().GetDeviceByID(id) != nullptr; }, 10s));
  const DevicePtr bell = app.manager().GetDeviceByID(id);
  ASSERT_TRUE(bell);
  // Asleep: registered with the relay servers, not connected.
  ASSERT_TRUE(app.RunUntil([&] { return app.relay().IsServerConnected(0); }, 10s));
  // The relay client's heartbeat runs on the app's clock.
  bool heard = false;
  for (int i = 0; i < 120 && !heard; ++i) {
    app.driver().Advance(1s);
    heard = relay_servers_.AwaitCount(0, kRelayHeartbeat, 1, 50) || relay_servers_.AwaitCount(0, kRelayRegister, 1, 0);
  }
  ASSERT_TRUE(heard) << "the first relay server heard from the phone";
  EXPECT_NE(bell->Status(), kStatusOnline);

  // The press, through the first relay server: the list restarts the
  // doorbell and rings.
  ASSERT_TRUE(relay_servers_.SendAlarm(0, kDid, kCallWarnType, 1700000000));
  ASSERT_TRUE(app.RunUntil([&] { return list->presented_view_controller() != nullptr; }, 10s))
      << "the call screen\n"
      << app.driver().Dump();

  // Answered: the call screen goes and the device list pushes the live view.
  list->DismissViewController(false);
  app.driver().RunUntilIdle();
  list->OpenDoorBellViewWith(0, false);
  app.driver().RunUntilIdle();
  auto* screen = dynamic_cast<Screen*>(list->navigation_controller()->top_view_controller());
  ASSERT_NE(screen, nullptr) << app.driver().Dump();
  app.driver().Advance(Screen::kLoadDelay);
  EXPECT_EQ(bell->isPlaying(), 1);
  // Over the LAN link the doorbell reads online once a stream opens.
  ASSERT_TRUE(app.RunUntil([&] { return screen->isPlaying(); }, 15s))
      << "the doorbell's picture; status " << bell->Status() << "\n"
      << [&] {
           std::string lines;
           for (const auto& l : bell_camera_.LogLines()) lines += l + "\n";
           return lines;
         }();
  EXPECT_EQ(bell->Status(), kStatusOnline);
  ASSERT_TRUE(bell_camera_.AwaitLog("livestream.cgi"));
  app.driver().Advance(Screen::kListenDelay);
  ASSERT_TRUE(app.RunUntil([&] { return screen->CameraWidth() > 0; }, 5s));
  // A few more pictures for the renderer to draw.
  app.RunUntil([] { return false; }, 500ms);
  app.driver().SavePicture(PictureFile("battery-db-sim-portrait.png"));

  app.driver().Tap(*screen->ButtonWithTag(Screen::kDoorTag));
  EXPECT_TRUE(bell_camera_.AwaitLog("serial_transparent.cgi")) << "the door";
  app.driver().Tap(*screen->ButtonWithTag(Screen::kVoiceTag));
  app.driver().Tap(*screen->ButtonWithTag(Screen::kSendVoiceTag));
  EXPECT_TRUE(bell_camera_.AwaitLog("bat_door_control.cgi")) << "the voice message";
  app.driver().Tap(*screen->ButtonWithTag(Screen::kHideVoiceTag));

  app.driver().Tap(*screen->ButtonWithTag(Screen::kLandscapeTag));
  app.driver().FinishAnimations();
  app.driver().Tap(*screen->RotateView());
  app.driver().FinishAnimations();
  app.RunUntil([] { return false; }, 300ms);
  app.driver().SavePicture(PictureFile("battery-db-sim-landscape.png"));

  // A call while the view shows the doorbell rings nothing.
  ASSERT_TRUE(relay_servers_.SendAlarm(0, kDid, kCallWarnType, 1700000100));
  app.RunUntil([] { return false; }, 500ms);
  EXPECT_EQ(list->presented_view_controller(), nullptr);

  // The hang-up leaves; calls ring again.
  app.driver().Tap(*screen->ButtonWithTag(Screen::kQuitTag));
  app.driver().FinishAnimations();
  EXPECT_EQ(bell->isPlaying(), 0);
  EXPECT_NE(dynamic_cast<Screen*>(list->navigation_controller()->top_view_controller()), screen);
}

// A relay server sends a press to the port it last heard the phone from,
// and every foreground reopens the relay sockets on new ports: after each
// background trip all three servers hear the new port at once (the clock
// stands still, so no beat of the heartbeat timer tells them), and a press
// a few seconds later rings. Many trips, since the connection reports of
// the three sockets reach the main loop in any order.
TEST_F(BatteryDBSimTest, APressAFewSecondsAfterEveryBackgroundTripRings) {
  qvt_testing::AppHarnessOptions options;
  options.first_run = false;
  options.device_token = std::vector<uint8_t>(32, 0x5A);
  options.screens = FillScreenTable;
  qvt_testing::AppHarness app(options);
  app.StoreDevice("Front door", kDid, kAddress, kPort, "admin", kPassword, kCameraLinkTcp, kDeviceBatteryDoorbell);
  app.LaunchToTabs();
  auto* list = dynamic_cast<QVTDeviceListViewController*>(app.app().deviceListVC());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(app.RunUntil([&] { return app.manager().DeviceCount() == 1; }, 10s));
  const auto heard_all = [&](const size_t (&before)[3]) {
    return app.RunUntil(
        [&] {
          for (int s = 0; s < 3; ++s) {
            if (relay_servers_.Count(s, kRelayHeartbeat) <= before[s]) return false;
          }
          return true;
        },
        10s);
  };
  const size_t none[3] = {0, 0, 0};
  ASSERT_TRUE(heard_all(none)) << "the relay servers heard from the phone after the launch";
  size_t launched[3];
  for (int s = 0; s < 3; ++s) launched[s] = relay_servers_.Count(s, kRelayHeartbeat);

  constexpr int kTrips = 12;
  for (int trip = 0; trip < kTrips; ++trip) {
    SCOPED_TRACE("trip " + std::to_string(trip));
    size_t before[3];
    for (int s = 0; s < 3; ++s) before[s] = relay_servers_.Count(s, kRelayHeartbeat);
    app.Background();
    ASSERT_EQ(list->presented_view_controller(), nullptr) << "the background closes the call screen";
    app.driver().Advance(10s);
    app.Foreground();
    ASSERT_TRUE(heard_all(before)) << "a relay server still knows only the closed port";
    app.driver().Advance(3s);
    ASSERT_TRUE(relay_servers_.SendAlarm(0, kDid, kCallWarnType, 1700000000 + trip));
    ASSERT_TRUE(app.RunUntil([&] { return list->presented_view_controller() != nullptr; }, 10s))
        << "the press did not ring\n"
        << app.driver().Dump();
  }
  // Each trip told each server once, at its socket's connection.
  for (int s = 0; s < 3; ++s) EXPECT_EQ(relay_servers_.Count(s, kRelayHeartbeat), launched[s] + kTrips) << s;
}

// A battery camera's call answered: its call screen goes (the device list
// under it appears again) as the camera's live view comes over the list in
// landscape, where no status bar is drawn.
class BatteryCameraCall : public ::testing::TestWithParam<const char*> {};

TEST_P(BatteryCameraCall, AnsweredIntoTheLandscapeViewWithoutAStatusBar) {
  qvt_testing::AppHarnessOptions options;
  options.first_run = false;
  options.languages = {GetParam(), "en"};
  options.screens = FillScreenTable;
  qvt_testing::AppHarness app(options);
  // Nothing answers at its address: the view waits for its picture.
  app.StoreDevice("Garden", "BCA-000002-QVTDD", "127.0.0.7", kPort, "admin", kPassword, kCameraLinkTcp,
                  kDeviceBatteryCamera);
  app.LaunchToTabs();
  auto* list = dynamic_cast<QVTDeviceListViewController*>(app.app().deviceListVC());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(app.RunUntil([&] { return app.manager().DeviceCount() == 1; }, 10s));
  list->BatteryDoorBellNotice({{std::string(AppNotification::kInfoIndex), 0},
                               {std::string(AppNotification::kInfoWarnType), kCallWarnType},
                               {std::string(AppNotification::kInfoSendTimes), 1700000000}});
  app.driver().RunUntilIdle();
  auto* call = dynamic_cast<QVTDBAlarmNoticeController*>(list->presented_view_controller());
  ASSERT_NE(call, nullptr) << app.driver().Dump();
  EXPECT_FALSE(ui::Application::Shared().status_bar_hidden()) << "the call screen shows the bar";

  app.driver().Tap(*call->AnswerImage());
  app.driver().FinishAnimations();
  auto* view = dynamic_cast<QVTCameraVideoController*>(app.app().IPCCamera());
  ASSERT_NE(view, nullptr) << app.driver().Dump();
  EXPECT_EQ(list->presented_view_controller(), nullptr);
  EXPECT_TRUE(ui::Application::Shared().status_bar_hidden());
  app.driver().Advance(QVTCameraVideoController::kBarsHideDelay);
  EXPECT_TRUE(ui::Application::Shared().status_bar_hidden());
  app.driver().Tap(*view->VideoPlayView());  // the bar over the picture, Back at its left
  app.driver().FinishAnimations();
  app.driver().SavePicture(PictureFile(std::string("battery_camera_call_answered_") + GetParam() + ".png"));

  // Back in the list, the bar shows again.
  app.driver().Tap("<QVTCameraVideoController>/Button[loc_Back]");
  app.driver().Advance(QVTCameraVideoController::kBackDelay);
  app.driver().FinishAnimations();
  EXPECT_EQ(app.app().IPCCamera(), nullptr);
  EXPECT_FALSE(ui::Application::Shared().status_bar_hidden());
}

INSTANTIATE_TEST_SUITE_P(Languages, BatteryCameraCall, ::testing::Values("en", "de"));

}  // namespace
