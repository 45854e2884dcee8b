// The records screens in the launched app against the simulated camera
// over P2P (its rendezvous servers on 127.0.0.1-3): an alarm the camera
// raises is stored with the picture the app asks for and shows in the
// browser opened from the message tab; a battery device's browser keeps
// the camera's door control coming every 10 s while it is open, and only
// then. Pictures of the tab and the browser land in
// build/pictures/app/records/.
#include <gtest/gtest.h>

#include <chrono>

#include "app/main/screen_table.h"
#include "app/records/cloud_cells.h"
#include "app/records/cloud_view_controller.h"
#include "app/records/new_cloud_controller.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/socket_manager.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "platform/audio/fake_backend.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "app/shell/my_tab_bar_view_controller.h"
#include "records_test_util.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/common/did_family.h"
#include "testing/app_harness/app_harness.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/sim_world/sim_camera_test.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;
using namespace qvt::ui;

constexpr char kPassword[] = "s3cret";
constexpr char kCameraDid[] = "TSTA-000001-QVTDC";
// The camera's motion alarm on its P2P alarm channel.
constexpr int32_t kP2pMotionAlarm = 2;

class RecordsSimTest : public sim_world::SimCameraP2PTest {
 protected:
  RecordsSimTest() : SimCameraP2PTest(kCameraDid, kPassword) {}

  static qvt_testing::AppHarnessOptions Options() {
    qvt_testing::AppHarnessOptions options;
    options.first_run = false;
    options.screens = FillScreenTable;
    return options;
  }
  bool Online(qvt_testing::AppHarness& app, int32_t id) {
    return app.RunUntil(
        [&] {
          DevicePtr device = app.manager().GetDeviceByID(id);
          return device && device->Status() == kStatusOnline;
        },
        20s);
  }
  // The message tab, then the browser of row `row`, its lists read.
  QVTNewCloudController* OpenBrowser(qvt_testing::AppHarness& app, int row) {
    Driver& d = app.driver();
    d.Tap("QVTItemView#1");
    auto* tab = dynamic_cast<QVTCloudViewController*>(app.app().myTabViewController()->view_controllers()[1].get());
    if (!tab) {
      ADD_FAILURE() << "the second tab is a " << app.app().myTabViewController()->view_controllers()[1]->TypeName();
      return nullptr;
    }
    d.SelectRow(*tab->CloudTable(), 0, row);
    d.FinishAnimations();
    auto* browser = dynamic_cast<QVTNewCloudController*>(app.app().navigationController()->top_view_controller());
    if (!browser) {
      ADD_FAILURE() << "no browser on top:\n" << d.Dump();
      return nullptr;
    }
    if (!app.RunUntil([&] { return browser->LoadedLists() == QVTNewCloudController::kPhoneLists; })) return nullptr;
    d.RunUntilIdle();
    return browser;
  }
};

TEST_F(RecordsSimTest, AnAlarmOfTheCameraShowsWithItsPictureInTheBrowserOpenedFromTheTab) {
  qvt_testing::AppHarness app(Options());
  const int32_t id = app.StoreDevice("Hall", kCameraDid, "", 0, "admin", kPassword, kCameraLinkP2p, kDeviceCamera);
  app.LaunchToTabs();
  ASSERT_TRUE(app.manager().WaitIdle());
  ASSERT_TRUE(Online(app, id));

  camera_p2p_.PushAlarm(kP2pMotionAlarm);
  MsgArray alarms;
  ASSERT_TRUE(app.RunUntil(
      [&] {
        alarms.clear();
        app.manager().GetDeviceMessageByMsgType(id, kMsgAlarm, alarms);
        return !alarms.empty() && !alarms.front()->picPath.empty();
      },
      20s));

  Driver& d = app.driver();
  // The device list hands the alarm to the app, whose banner covers the
  // tabs: it is dismissed first.
  ASSERT_TRUE(app.RunUntil([&] { return app.app().alarmNotice() != nullptr; }, 10s));
  d.Tap("<QVTAlarmNoticeController>/Button");
  d.RunUntilIdle();
  d.Tap("QVTItemView#1");
  d.SavePicture(records_test::PictureDir() / "sim_messages_tab.png");
  d.Tap("QVTItemView#0");
  QVTNewCloudController* browser = OpenBrowser(app, 0);
  ASSERT_NE(browser, nullptr);
  ASSERT_EQ(browser->AlarmArray().size(), 1u);
  EXPECT_EQ(browser->AlarmArray()[0]->MessageID, alarms.front()->MessageID);
  TableView& table = *browser->TableOf(QVTNewCloudController::kAlarmList);
  table.LayoutIfNeeded();
  auto* cell = dynamic_cast<QVTCloudEventCell*>(table.CellForRow({0, 0}));
  ASSERT_NE(cell, nullptr);
  const ui::Image& picture = cell->CloudEventImage->image();
  ASSERT_FALSE(picture.empty());
  EXPECT_EQ(picture.name(), "");  // the stored JPEG, not the placeholder
  EXPECT_GT(picture.size().width, 0);
  EXPECT_EQ(cell->CloudEventRecordLabel->text().find(Localized("loc_Record")), 0u);
  d.SavePicture(records_test::PictureDir() / "sim_browser_alarm.png");
  d.PressBack();
  d.FinishAnimations();
}

TEST_F(RecordsSimTest, ABatteryDevicesBrowserKeepsItAwakeWhileOpenOnly) {
  qvt_testing::AppHarness app(Options());
  // Stored as the list keeps it; the camera answers by its DID.
  const int32_t id =
      app.StoreDevice("Garden", kCameraDid, "", 0, "admin", kPassword, kCameraLinkP2p, kDeviceBatteryCamera);
  app.LaunchToTabs();
  ASSERT_TRUE(app.manager().WaitIdle());
  DevicePtr device = app.manager().GetDeviceByID(id);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Status(), kStatusDisconnected);
  // Awake, as a wake-up through the relay leaves it.
  app.manager().RestartDevice(device);
  ASSERT_TRUE(Online(app, id));
  ASSERT_EQ(camera_.CountLog("bat_door_control"), 0u);

  QVTNewCloudController* browser = OpenBrowser(app, 0);
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(app.relay().KeepAwakeHolders(), 1);
  EXPECT_TRUE(app.RunUntil([&] { return camera_.CountLog("bat_door_control") >= 1; }, 10s));
  app.driver().Advance(std::chrono::seconds(10));
  EXPECT_TRUE(app.RunUntil([&] { return camera_.CountLog("bat_door_control") >= 2; }, 10s));

  app.driver().PressBack();
  app.driver().FinishAnimations();
  ASSERT_TRUE(app.RunUntil([&] { return app.relay().KeepAwakeHolders() == 0; }, 5s));
  const size_t sent = camera_.CountLog("bat_door_control");
  app.driver().Advance(std::chrono::seconds(30));
  app.RunUntil([] { return false; }, 500ms);
  EXPECT_EQ(camera_.CountLog("bat_door_control"), sent);
}

}  // namespace
