// Alarms of the simulated camera, reached by its DID over P2P on loopback,
// in the launched app with the real alarm banner: a tapped push stores the
// message, asks the camera for a picture and shows the banner with the
// push's time, then the picture; an alarm on the open connection,
// forwarded from the client thread as the device list forwards it, shows
// the banner too. The pictures land in build/pictures/app/shell/.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/shell/alarm_notice_controller.h"
#include "app/shell/app_delegate.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/device_operations.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "platform/audio/fake_backend.h"
#include "platform/ui/sound.h"
#include "platform/ui/user_notifications.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/common/did_family.h"
#include "testing/app_harness/app_harness.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/sim_world/sim_camera_test.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;

constexpr char kPassword[] = "s3cret";
constexpr char kCameraDid[] = "TSTA-000001-QVTDC";
constexpr int32_t kP2pMotionAlarm = 2;
constexpr int32_t kAlarmTime = 1777620600;

std::filesystem::path PictureDir() {
  const auto dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "app" / "shell";
  std::filesystem::create_directories(dir);
  return dir;
}

// Forwards the camera's alarms to the app delegate from the client thread,
// as the device list does.
class AlarmForwarder : public QVTDeviceNotify {
 public:
  AlarmForwarder(QVTAppDelegate& app, QVTDeviceManager& manager) : app_(app), manager_(manager) {}
  void AlarmMessage(int32_t deviceId, int32_t /*alarmType*/, int32_t /*channel*/) override {
    if (DevicePtr device = manager_.GetDeviceByID(deviceId)) app_.ChangeViewWith(device);
  }

 private:
  QVTAppDelegate& app_;
  QVTDeviceManager& manager_;
};

class AppAlarmsSimTest : public sim_world::SimCameraP2PTest {
 protected:
  AppAlarmsSimTest() : SimCameraP2PTest(kCameraDid, kPassword) {}

  static qvt_testing::AppHarnessOptions Options() {
    qvt_testing::AppHarnessOptions options;
    options.first_run = false;
    options.screens = [](ScreenRouter& screens) { screens.Register(ScreenRole::kAlarmBanner, MakeAlarmNoticeScreen); };
    return options;
  }
  // The app with the camera online.
  DevicePtr Launch(qvt_testing::AppHarness& app) {
    const int32_t id =
        app.StoreDevice("Hall", kCameraDid, "", 0, "admin", kPassword, kCameraLinkP2p, kDeviceCamera);
    app.LaunchToTabs();
    if (!app.manager().WaitIdle()) return nullptr;
    DevicePtr device = app.manager().GetDeviceByID(id);
    if (!device || !app.RunUntil([&] { return device->Status() == kStatusOnline; }, 20s)) return nullptr;
    return device;
  }
  static QVTAlarmNoticeController* Banner(qvt_testing::AppHarness& app) {
    return dynamic_cast<QVTAlarmNoticeController*>(app.app().alarmNotice());
  }
};

TEST_F(AppAlarmsSimTest, ATappedPushStoresTheMessageAndShowsTheBannerWithItsTimeThenThePicture) {
  qvt_testing::AppHarness app(Options());
  DevicePtr camera = Launch(app);
  ASSERT_NE(camera, nullptr);
  const size_t snapshots = camera_.CountLog("snapshot.cgi");

  ui::UserNotification push;
  push.user_info = {{"aps", {{"alert", "Motion"}, {"deviceid", kCameraDid}}},
                    {"alarmtime", kAlarmTime},
                    {"alarmtype", 32}};
  const auto delivery = ui::UserNotificationCenter::Current().Tap(push);
  EXPECT_EQ(delivery->answers, 1);
  QVTAlarmNoticeController* banner = Banner(app);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->TimeLabel()->text(), QVTAppDelegate::AlarmTimeText(kAlarmTime));

  MsgArray alarms;
  ASSERT_TRUE(app.RunUntil(
      [&] {
        alarms.clear();
        app.manager().GetDeviceMessageByMsgType(camera->ID(), kMsgAlarm, alarms);
        return alarms.size() == 1 && !alarms.front()->picPath.empty();
      },
      20s));
  EXPECT_GT(camera_.CountLog("snapshot.cgi"), snapshots);
  // "AlarmEvents" brings the picture into the banner.
  ASSERT_TRUE(app.RunUntil(
      [&] {
        const ui::Image& image = banner->HeadImage()->image();
        return !image.empty() && image.name() != "alarm_ipc";
      },
      10s));
  app.driver().RunUntilIdle();
  app.driver().SavePicture(PictureDir() / "alarm_banner_tapped_push.png");
  app.Terminate();
}

TEST_F(AppAlarmsSimTest, AnAlarmOnTheOpenConnectionForwardedFromTheClientThreadShowsTheBanner) {
  qvt_testing::AppHarness app(Options());
  DevicePtr camera = Launch(app);
  ASSERT_NE(camera, nullptr);
  AlarmForwarder forwarder(app.app(), app.manager());
  camera->setDelegate(&forwarder);
  ui::ClearSoundLog();

  camera_p2p_.PushAlarm(kP2pMotionAlarm);
  ASSERT_TRUE(app.RunUntil([&] { return Banner(app) != nullptr; }, 20s));
  EXPECT_EQ(Banner(app)->Id(), camera->ID());
  EXPECT_EQ(ui::SoundLog().front(), "vibrate");
  camera->setDelegate(nullptr);
  app.Terminate();
}

}  // namespace
