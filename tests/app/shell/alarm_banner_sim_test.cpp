// The alarm banner of a WVR against the simulated WVR, reached by its DID
// over P2P on loopback: the app launched with the WVR in its list, the
// recorder's own alarms, and the banner's text taken from the recorder's
// real camera and accessory lists.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/shell/alarm_notice_controller.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "p2p/engine.h"
#include "platform/audio/fake_backend.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_api_types.h"
#include "testing/app_harness/app_harness.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_p2p_world.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;

constexpr char kBannerPassword[] = "s3cret";

class AlarmBannerSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    P2PDefaultEngine().DeInitialize();
    ASSERT_TRUE(P2PDefaultEngine().Configure(peers::SimWvrP2pWorld::ClientSettings()));
    std::string error;
    ASSERT_TRUE(world_.Start(&error)) << error;
  }
  void TearDown() override {
    world_.Stop();
    P2PDefaultEngine().Configure({});
  }

  FakeAudioBackend audio_;
  ScopedAudioBackend scoped_audio_{&audio_};
  peers::SimWvrDevice wvr_{[] {
    peers::SimWvrOptions o;
    o.password = kBannerPassword;
    return o;
  }()};
  peers::SimWvrP2pWorld world_{wvr_};
};

TEST_F(AlarmBannerSimTest, AWVRsBannerNamesTheCameraOrTheAccessoryFromTheRecordersLists) {
  wvr_.SetSetting("cameraalia2", "Garden gate");
  wvr_.SetSetting("alarmalias[2][1]", "Kitchen window");

  qvt_testing::AppHarnessOptions options;
  options.first_run = false;
  options.screens = [](ScreenRouter& screens) { screens.Register(ScreenRole::kAlarmBanner, MakeAlarmNoticeScreen); };
  qvt_testing::AppHarness app(options);
  const int32_t id = app.StoreDevice("Shed", wvr_.options().device_id, "", 0, "admin", kBannerPassword, kNasLinkP2p,
                                     kDeviceWVR);
  app.LaunchToTabs();
  ASSERT_TRUE(app.manager().WaitIdle());
  DevicePtr device = app.manager().GetDeviceByID(id);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(app.RunUntil([&] { return device->Status() == kNasStatusOnline; }, 15s)) << device->Status();
  ASSERT_TRUE(world_.recorder().AwaitSessions(5, 10s));

  // Raises a recorder alarm until the device has it (the channels' sessions
  // may still be settling when the first goes out).
  const auto raise = [&](int channel, uint32_t type, int32_t code) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      wvr_.RaiseRecorderAlarm(channel, type);
      if (app.RunUntil([&] { return device->AlarmType() == code && device->AlarmChannel() == channel; }, 1s)) {
        return true;
      }
    }
    return false;
  };

  // Shows a banner as the app delegate lays it on the window.
  std::shared_ptr<QVTAlarmNoticeController> banner;
  const auto show = [&] {
    if (banner) banner->view()->RemoveFromSuperview();
    ScreenArgs args;
    args.device_id = id;
    args.text = "2024-05-01 07:30:00";
    args.delegates = app.app().Links();
    banner = std::dynamic_pointer_cast<QVTAlarmNoticeController>(
        app.app().screens().Make(ScreenRole::kAlarmBanner, args));
    app.app().window()->AddSubview(banner->view());
    app.driver().RunUntilIdle();
  };

  // Infrared on channel 2 (the recorder's own type 6).
  ASSERT_TRUE(raise(2, 6, 37));
  const int camera_lists = wvr_.Requests("get_camera.cgi");
  const int accessory_lists = wvr_.Requests("get_alarmpnp_cam.cgi");
  show();
  const std::string infrared = "Garden gate " + ui::Localized("loc_QVTAlarmTypeIR");
  EXPECT_TRUE(app.RunUntil([&] { return banner->AlarmNotice()->text() == infrared; }))
      << banner->AlarmNotice()->text();
  EXPECT_EQ(wvr_.Requests("get_camera.cgi"), camera_lists + 1);
  EXPECT_EQ(wvr_.Requests("get_alarmpnp_cam.cgi"), accessory_lists + 1);
  app.driver().SavePicture(std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "app" / "shell" /
                           "alarm_banner_sim_wvr.png");

  // The second accessory of group 2; a new alarm brings a new banner.
  ASSERT_TRUE(raise(0, 73, 73));
  show();
  const std::string accessory = "Kitchen window" + ui::Localized("loc_Happen") + ui::Localized("loc_Alarm");
  EXPECT_TRUE(app.RunUntil([&] { return banner->AlarmNotice()->text() == accessory; }))
      << banner->AlarmNotice()->text();
  EXPECT_TRUE(banner->HoldsWVRDelegate());

  banner->view()->RemoveFromSuperview();
  banner.reset();
  EXPECT_EQ(device->wvrParamDelegate(), nullptr);
  app.Terminate();
}

}  // namespace
