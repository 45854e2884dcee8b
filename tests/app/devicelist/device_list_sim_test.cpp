// The device list in the app (its own screen table), end to end: the
// simulated camera (as an alarm camera) and WVR reached by their DIDs over
// P2P on loopback, the relay servers and the test push server. Both rows turn
// online, the stored devices reach the push server in one sync, and arming
// sends the device its command and shows the state the device gives back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/devicelist/device_cell.h"
#include "app/devicelist/device_list_view_controller.h"
#include "app/main/screen_table.h"
#include "device/device_codes.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "platform/audio/fake_backend.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/common/did_family.h"
#include "sdk/wvr/nas_api_types.h"
#include "testing/app_harness/app_harness.h"
#include "testing/peers/push_server/push_server.h"
#include "testing/peers/relay_server/relay_server.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_p2p_server.h"
#include "testing/sim_world/sim_camera_test.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;

constexpr char kPassword[] = "s3cret";
constexpr char kCameraDid[] = "TSTA-000001-QVTDC";

class DeviceListSimTest : public sim_world::SimCameraP2PTest {
 protected:
  DeviceListSimTest() : SimCameraP2PTest(kCameraDid, kPassword) {}
  void SetUp() override {
    SimCameraP2PTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(wvr_p2p_.Start(&error)) << error;
    ASSERT_TRUE(relay_servers_.Start({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, 20000, &error)) << error;
    ASSERT_TRUE(push_.Start({"127.0.0.1", "127.0.0.2"}, 0, &error)) << error;
  }
  void TearDown() override {
    push_.Stop();
    relay_servers_.Stop();
    wvr_p2p_.Stop();
    SimCameraP2PTest::TearDown();
  }

  peers::SimWvrDevice wvr_{sim_world::WvrOptions(kPassword)};
  peers::SimWvrP2pServer wvr_p2p_{wvr_, sim_world::WvrP2POn("127.0.0.22")};
  peers::RelayServerPeer relay_servers_;
  peers::PushServerPeer push_;
};

TEST_F(DeviceListSimTest, RowsComeOnlineTheSyncNamesEveryDeviceAndArmingShowsTheDevicesState) {
  qvt_testing::AppHarnessOptions options;
  options.first_run = false;
  options.screens = FillScreenTable;
  options.push_server.hosts = {"127.0.0.1", "127.0.0.2"};
  options.push_server.port = push_.port();
  qvt_testing::AppHarness app(options);
  const int32_t camera_id =
      app.StoreDevice("Hall", kCameraDid, "", 0, "admin", kPassword, kCameraLinkP2p, kDeviceAlarmCamera);
  const int32_t wvr_id =
      app.StoreDevice("Garage", wvr_.options().device_id, "", 0, "admin", kPassword, kNasLinkP2p, kDeviceWVR);
  app.LaunchToTabs();
  auto* list = dynamic_cast<QVTDeviceListViewController*>(app.app().deviceListVC());
  ASSERT_NE(list, nullptr) << "the first tab is the device list";

  // Both rows read online.
  auto cell = [&](int row) {
    return dynamic_cast<QVTDeviceCell*>(list->tblDataView()->CellForRow({1, row}));
  };
  const std::string online = ui::Localized("loc_DeviceStatusConnected");
  ASSERT_TRUE(app.RunUntil(
      [&] { return cell(0) && cell(1) && cell(0)->lbStatus->text() == online && cell(1)->lbStatus->text() == online; },
      20s))
      << "camera " << app.manager().GetDeviceByID(camera_id)->Status() << ", WVR "
      << app.manager().GetDeviceByID(wvr_id)->Status() << "\n"
      << app.driver().Dump();

  // The sync went out once the stored devices had loaded, with both DIDs.
  auto sync_body = [&]() -> nlohmann::json {
    for (const auto& r : push_.Requests()) {
      if (r.path == "/v1/terminal/sync") return r.Json();
    }
    return nullptr;
  };
  ASSERT_TRUE(app.RunUntil([&] { return !sync_body().is_null(); }, 10s));
  const nlohmann::json body = sync_body();
  EXPECT_EQ(body.value("terminalNos", ""), std::string(kCameraDid) + "," + wvr_.options().device_id);
  EXPECT_FALSE(body.value("uuid", "").empty());
  EXPECT_EQ(push_.Count("POST", "/v1/terminal/sync"), 1u);

  // Arming: the command reaches the device; two seconds later the list
  // reads the state back and the button shows what the device says.
  struct Armed {
    int row;
    int32_t id;
    std::function<bool()> device_armed;
  };
  const Armed cases[] = {
      {0, camera_id, [&] { return camera_.SettingNumber("zonestatus") == 1; }},
      {1, wvr_id, [&] { return wvr_.Setting("zonestatus") == "1"; }},
  };
  for (const Armed& c : cases) {
    SCOPED_TRACE(c.row);
    const DevicePtr device = app.manager().GetDeviceByID(c.id);
    ASSERT_TRUE(cell(c.row));
    ASSERT_FALSE(cell(c.row)->lbAlarmIPCBtn->hidden());
    EXPECT_FALSE(device->ArmingStatus());
    // The button's action itself: the devices' answers reload the table
    // at any moment here, and a reload drops the cells a touch is on.
    list->AlarmBtnClick(*cell(c.row)->lbAlarmIPCBtn);
    ASSERT_TRUE(app.RunUntil(c.device_armed, 10s)) << "the arm command reached the device";
    EXPECT_FALSE(device->ArmingStatus()) << "not read back yet";
    app.driver().Advance(2s);
    ASSERT_TRUE(app.RunUntil([&] { return device->ArmingStatus() && cell(c.row)->lbAlarmIPCBtn->selected(); }, 10s));
  }
  app.driver().SavePicture(std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "devicelist" /
                           "device_list_sim_armed.png");
}

}  // namespace
