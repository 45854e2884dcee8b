// A wired doorbell end to end: the simulated camera, reached by its DID
// over P2P on loopback, stored as a wired doorbell in the launched app with
// its own screens. A press of its bell reaches the app through the device
// list, the call screen rings, answering shows the doorbell's picture, the
// door button reaches the camera's log, and the back item closes the view.
// Pictures of the call screen and the live view land in
// build/pictures/liveview/.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/liveview/qvt_db_alarm_notice_controller.h"
#include "app/liveview/qvt_doorbell_controller.h"
#include "app/main/screen_table.h"
#include "app/shell/app_delegate.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "platform/audio/fake_backend.h"
#include "platform/core/dispatch.h"
#include "platform/ui/sound.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/common/did_family.h"
#include "testing/app_harness/app_harness.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/sim_world/sim_camera_test.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;

constexpr char kPassword[] = "s3cret";
constexpr char kDoorbellDid[] = "TSTA-000001-QVTDC";

std::filesystem::path PictureDir() {
  const auto dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "liveview";
  std::filesystem::create_directories(dir);
  return dir;
}

bool Rang() {
  for (const std::string& line : ui::SoundLog()) {
    if (line == "system doorbell.wav") return true;
  }
  return false;
}

class DoorbellSimTest : public sim_world::SimCameraP2PTest {
 protected:
  DoorbellSimTest() : SimCameraP2PTest(kDoorbellDid, kPassword) {}
};

TEST_F(DoorbellSimTest, ABellPressRingsTheCallScreenAndAnsweringShowsThePictureWithTheDoorButton) {
  QVT_REQUIRE_EGL();
  qvt_testing::AppHarnessOptions options;
  options.first_run = false;
  options.screens = FillScreenTable;
  qvt_testing::AppHarness app(options);
  const int32_t id =
      app.StoreDevice("Front door", kDoorbellDid, "", 0, "admin", kPassword, kCameraLinkP2p, kDeviceWiredDoorbell);
  app.LaunchToTabs();
  ASSERT_TRUE(app.manager().WaitIdle());
  DevicePtr device = app.manager().GetDeviceByID(id);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(app.RunUntil([&] { return device->Status() == kStatusOnline; }, 20s));
  ui::ClearSoundLog();

  camera_p2p_.PressDoorbell();
  ASSERT_TRUE(app.RunUntil([&] { return app.app().DBAlarmNoticeVC() != nullptr; }, 20s));
  auto* call = dynamic_cast<QVTDBAlarmNoticeController*>(app.app().DBAlarmNoticeVC());
  ASSERT_NE(call, nullptr) << "the call screen, not a placeholder";
  EXPECT_EQ(call->device(), device.get());
  ASSERT_TRUE(app.RunUntil(Rang, 5s)) << "the call screen rings";
  app.driver().RunUntilIdle();
  app.driver().SavePicture(PictureDir() / "doorbell_call.png");

  app.driver().Tap(*call->AnswerImage());
  ASSERT_EQ(app.app().DBAlarmNoticeVC(), nullptr);
  auto* live = dynamic_cast<QVTDoorbellController*>(app.app().DoorbellVC());
  ASSERT_NE(live, nullptr);
  ASSERT_TRUE(app.RunUntil([&] { return live->isBellPlaying(); }, 20s)) << "the doorbell's picture";
  app.RunUntil([&] { return live->sink().pictures(LiveVideoSink::kCameraChannel) > 10; }, 5s);
  // The renderer draws on its frame timer.
  app.driver().Advance(40ms);
  app.driver().SavePicture(PictureDir() / "doorbell_live_view.png");

  app.driver().Tap(*live->DoorButton());
  EXPECT_TRUE(camera_.AwaitLog("serial_transparent.cgi", 1, 10s)) << "the door reaches the camera";
  app.driver().Advance(40ms);
  app.driver().SavePicture(PictureDir() / "doorbell_live_view_door_open.png");

  app.driver().PressBack();
  EXPECT_EQ(app.app().DoorbellVC(), nullptr);
  app.driver().RunUntilIdle();
  // The ring jobs end once the screen is gone.
  EXPECT_TRUE(ConcurrentQueue::Global().WaitIdle());
  app.Terminate();
}

}  // namespace
