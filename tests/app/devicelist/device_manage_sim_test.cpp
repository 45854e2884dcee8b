// Push registration and the device management screen in the app (its own
// screen table), end to end: the simulated camera reached by its DID over
// P2P takes the phone's token and the bundle's certificate, and deleting
// devices through the screen stops the camera's pushes, tells the push
// server, leaves a pending deletion for a WVR that is not online and takes
// a battery doorbell off the relay servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/devicelist/device_list_view_controller.h"
#include "app/devicelist/edit_device_view_controller.h"
#include "app/main/screen_table.h"
#include "app/shell/push_client.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/relay_packet.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "platform/audio/fake_backend.h"
#include "platform/core/bundle.h"
#include "platform/ui/application.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/common/did_family.h"
#include "sdk/wvr/nas_api_types.h"
#include "testing/app_harness/app_harness.h"
#include "testing/peers/push_server/push_server.h"
#include "testing/peers/relay_server/relay_server.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/sim_world/sim_camera_test.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;
using peers::sim_camera::SimCamera;

constexpr char kPassword[] = "s3cret";
constexpr char kCameraDid[] = "TSTA-000001-QVTDC";
constexpr char kToken[] = "abcd0123";

std::string BundleCertificate() {
  const auto path = Bundle::Main().PathForResource("ck", "pem");
  if (!path) return {};
  std::ifstream in(*path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DeviceManageSimTest : public sim_world::SimCameraP2PTest {
 protected:
  DeviceManageSimTest() : SimCameraP2PTest(kCameraDid, kPassword) {}
  void SetUp() override {
    SimCameraP2PTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(relay_servers_.Start({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, 20000, &error)) << error;
    ASSERT_TRUE(push_.Start({"127.0.0.1", "127.0.0.2"}, 0, &error)) << error;
  }
  void TearDown() override {
    push_.Stop();
    relay_servers_.Stop();
    SimCameraP2PTest::TearDown();
  }

  qvt_testing::AppHarnessOptions Options() {
    qvt_testing::AppHarnessOptions options;
    options.first_run = false;
    options.screens = FillScreenTable;
    options.push_server.hosts = {"127.0.0.1", "127.0.0.2"};
    options.push_server.port = push_.port();
    return options;
  }
  bool CameraHasToken() {
    const auto tokens = camera_.PushTokens();
    return std::find(tokens.begin(), tokens.end(), kToken) != tokens.end();
  }

  peers::RelayServerPeer relay_servers_;
  peers::PushServerPeer push_;
};

TEST_F(DeviceManageSimTest, AnOnlineCameraTakesTheTokenAndTheCertificateOnce) {
  qvt_testing::AppHarness app(Options());
  const int32_t id = app.StoreDevice("Hall", kCameraDid, "", 0, "admin", kPassword, kCameraLinkP2p, kDeviceCamera);
  app.defaults().SetString(UserDefaultKey::kOldDeviceToken, kToken);
  app.LaunchToTabs();

  // Online: the token, the MD5 query, the upload of "ck.pem" and its
  // confirmation, after which the camera keeps the certificate where the
  // query looks.
  ASSERT_TRUE(app.RunUntil([&] { return CameraHasToken(); }, 30s))
      << "status " << app.manager().GetDeviceByID(id)->Status();
  ASSERT_TRUE(app.RunUntil([&] { return camera_.CountLog("file transfer: ck confirmed") == 1; }, 30s))
      << app.driver().Dump();
  EXPECT_EQ(camera_.ReceivedFile(SimCamera::kPushCertPath), BundleCertificate());
  EXPECT_EQ(camera_.CountLog("file transfer: ck of"), 1u);

  // The next online report asks again and uploads nothing.
  const size_t queries = camera_.CountLog("p2p_get_file_md5.cgi");
  EXPECT_EQ(queries, 1u);
  app.manager().RestartDevice(app.manager().GetDeviceByID(id));
  ASSERT_TRUE(app.RunUntil([&] { return camera_.CountLog("p2p_get_file_md5.cgi") > queries; }, 30s));
  app.RunUntil([] { return false; }, 500ms);
  EXPECT_EQ(camera_.CountLog("file transfer: ck of"), 1u);
  EXPECT_TRUE(CameraHasToken());
}

// A fresh start shows the first-run guide before the tabs: the list has
// drawn no row when the camera comes online, yet it hears of it and the
// certificate goes then, not at the next reconnection.
TEST_F(DeviceManageSimTest, AFreshStartUploadsTheCertificateWhenTheCameraFirstComesOnline) {
  qvt_testing::AppHarnessOptions options = Options();
  options.first_run = true;
  qvt_testing::AppHarness app(options);
  const int32_t id = app.StoreDevice("Hall", kCameraDid, "", 0, "admin", kPassword, kCameraLinkP2p, kDeviceCamera);
  app.defaults().SetString(UserDefaultKey::kOldDeviceToken, kToken);
  app.LaunchToTabs();
  ASSERT_TRUE(app.driver().Exists("QVTGuideView")) << app.driver().Dump();

  ASSERT_TRUE(app.RunUntil([&] { return app.manager().GetDeviceByID(id)->Status() == kStatusOnline; }, 30s));
  ASSERT_TRUE(app.RunUntil([&] { return camera_.CountLog("file transfer: ck confirmed") == 1; }, 30s))
      << "MD5 queries " << camera_.CountLog("p2p_get_file_md5.cgi");
  EXPECT_EQ(camera_.ReceivedFile(SimCamera::kPushCertPath), BundleCertificate());
  EXPECT_TRUE(CameraHasToken());
  EXPECT_TRUE(app.driver().Exists("QVTGuideView")) << "still on the guide";
  EXPECT_EQ(camera_.CountLog("p2p_get_file_md5.cgi"), 1u);
}

TEST_F(DeviceManageSimTest, DeletingThroughTheScreenByTypeAndStatus) {
  qvt_testing::AppHarness app(Options());
  const int32_t camera_id =
      app.StoreDevice("Hall", kCameraDid, "", 0, "admin", kPassword, kCameraLinkP2p, kDeviceCamera);
  // A WVR nobody answers for: never online.
  app.StoreDevice("Garage", "TSTB-000404-QVTDC", "127.0.0.44", 8090, "admin", kPassword, kNasLinkTcp, kDeviceWVR);
  const std::string doorbell_did = "BATA-000007-QVTDC";
  app.StoreDevice("Door", doorbell_did, "", 0, "admin", kPassword, 1, kDeviceBatteryDoorbell);
  app.defaults().SetString(UserDefaultKey::kOldDeviceToken, kToken);
  app.LaunchToTabs();
  // The platform hands over the same token: the relay client is made anew
  // with it as its terminal number.
  ui::Application::Shared().DeliverDeviceToken({0xab, 0xcd, 0x01, 0x23});
  app.loop().RunUntilIdle();
  ASSERT_TRUE(app.RunUntil([&] { return CameraHasToken(); }, 30s));
  ASSERT_TRUE(app.RunUntil([&] { return camera_.CountLog("file transfer: ck confirmed") == 1; }, 30s));
  ASSERT_TRUE(app.RunUntil([&] { return app.relay().IsServerConnected(0); }, 10s));

  auto* list = dynamic_cast<QVTDeviceListViewController*>(app.app().deviceListVC());
  ASSERT_NE(list, nullptr);
  ui::Driver& d = app.driver();
  list->btnEditClick();
  d.FinishAnimations();
  auto* screen = dynamic_cast<QVTEditDeviceViewController*>(d.VisibleScreen());
  ASSERT_NE(screen, nullptr) << d.Dump();
  auto delete_row = [&](int row) {
    ui::TableView& table = *screen->EditDeviceView();
    table.ScrollToRow({0, row}, ui::TableViewScrollPosition::kTop, false);
    d.RunUntilIdle();
    auto* cell = dynamic_cast<QVTEditDeviceCell*>(table.CellForRow({0, row}));
    ASSERT_NE(cell, nullptr);
    d.Tap(*cell->DeleteDeviceBtn);
    d.PressAlertButton("loc_Determine");
    d.RunUntilIdle();
  };
  auto deletes = [&] { return push_.Count("DELETE", PushClient::kTerminalDeletePath); };

  // The online camera: its pushes stop at once; back does nothing during
  // the second; then the push server hears of its DID and the row goes.
  ASSERT_EQ(app.manager().GetDeviceByID(camera_id)->Status(), kStatusOnline);
  delete_row(0);
  ASSERT_TRUE(app.RunUntil([&] { return !CameraHasToken(); }, 10s));
  d.PressBack();
  d.FinishAnimations();
  EXPECT_EQ(d.VisibleScreen(), screen);
  EXPECT_EQ(deletes(), 0u);
  d.Advance(QVTEditDeviceViewController::kDeleteTime);
  ASSERT_TRUE(app.RunUntil([&] { return deletes() == 1; }, 5s));
  for (const auto& r : push_.Requests()) {
    if (r.method == "DELETE") {
      EXPECT_EQ(r.Json().value("terminalNos", ""), kCameraDid);
    }
  }
  EXPECT_EQ(app.manager().DeviceCount(), 2u);
  EXPECT_EQ(screen->EditDeviceView()->NumberOfRows(0), 2);

  // The WVR that is not online: a pending deletion, nothing on the relay.
  const size_t unregisters = relay_servers_.Count(0, kRelayUnregister);
  delete_row(0);
  d.Advance(QVTEditDeviceViewController::kDeleteTime);
  EXPECT_EQ(app.manager().DeviceCount(), 1u);
  app.manager().GetAllDelDevice();
  EXPECT_EQ(app.manager().GetDelDeviceCount(), 1);
  EXPECT_EQ(relay_servers_.Count(0, kRelayUnregister), unregisters);

  // The battery doorbell leaves the relay servers and nothing is pending.
  delete_row(0);
  EXPECT_TRUE(relay_servers_.AwaitCount(0, kRelayUnregister, unregisters + 1));
  bool named = false;
  for (const auto& p : relay_servers_.Packets()) {
    if (p.packet.command == kRelayUnregister && p.packet.json.find(doorbell_did) != std::string::npos) named = true;
  }
  EXPECT_TRUE(named);
  d.Advance(QVTEditDeviceViewController::kDeleteTime);
  EXPECT_EQ(app.manager().DeviceCount(), 0u);
  ASSERT_TRUE(app.RunUntil([&] { return deletes() == 3; }, 5s));
  app.manager().GetAllDelDevice();
  EXPECT_EQ(app.manager().GetDelDeviceCount(), 1);

  // Leaving now tells the list.
  d.PressBack();
  d.FinishAnimations();
  EXPECT_EQ(d.VisibleScreen(), list);
}

}  // namespace
