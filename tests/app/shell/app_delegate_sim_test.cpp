// The app delegate against the simulated camera and WVR, both reached by
// their DIDs over P2P (rendezvous servers on 127.0.0.1-3), and the three
// relay servers, all on loopback: both devices come online
// after the launch, the background stops both and pauses the 180-s timer,
// the foreground reconnects the relay, brings both online again and runs
// the timer's job at once.
#include <gtest/gtest.h>

#include <chrono>

#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/socket_manager.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/wvr/nas_api_types.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "platform/audio/fake_backend.h"
#include "sdk/common/did_family.h"
#include "testing/app_harness/app_harness.h"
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

class AppDelegateSimTest : public sim_world::SimCameraP2PTest {
 protected:
  AppDelegateSimTest() : SimCameraP2PTest(kCameraDid, kPassword) {}
  void SetUp() override {
    // The app's P2P engine sees one LAN interface; the camera's DID family
    // names the servers on 127.0.0.1-3 that the camera runs and the WVR
    // logs in with. Each device listens on an address of its own.
    SimCameraP2PTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(wvr_p2p_.Start(&error)) << error;
    ASSERT_TRUE(relay_servers_.Start({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, 20000, &error)) << error;
  }
  void TearDown() override {
    relay_servers_.Stop();
    wvr_p2p_.Stop();
    SimCameraP2PTest::TearDown();
  }

  bool BothAre(qvt_testing::AppHarness& app, int32_t status) {
    const bool ok = app.RunUntil(
        [&] {
          DevicePtr camera = app.manager().GetDeviceByID(camera_id_);
          DevicePtr wvr = app.manager().GetDeviceByID(wvr_id_);
          return camera && wvr && camera->Status() == status && wvr->Status() == status;
        },
        15s);
    if (!ok) {
      ADD_FAILURE() << "camera status " << app.manager().GetDeviceByID(camera_id_)->Status() << ", WVR status "
                    << app.manager().GetDeviceByID(wvr_id_)->Status();
    }
    return ok;
  }
  bool RelayConnected(qvt_testing::AppHarness& app) {
    return app.RunUntil([&] {
      return app.relay().IsServerConnected(0) && app.relay().IsServerConnected(1) &&
             app.relay().IsServerConnected(2) && app.relay().LanPort() != 0;
    });
  }

  peers::SimWvrDevice wvr_{sim_world::WvrOptions(kPassword)};
  peers::SimWvrP2pServer wvr_p2p_{wvr_, sim_world::WvrP2POn("127.0.0.22")};
  peers::RelayServerPeer relay_servers_;
  int32_t camera_id_ = -1;
  int32_t wvr_id_ = -1;
};

TEST_F(AppDelegateSimTest, BackgroundStopsBothDevicesAndForegroundBringsThemBack) {
  qvt_testing::AppHarnessOptions options;
  options.first_run = false;
  qvt_testing::AppHarness app(options);
  camera_id_ = app.StoreDevice("Hall", kCameraDid, "", 0, "admin", kPassword, kCameraLinkP2p, kDeviceCamera);
  wvr_id_ = app.StoreDevice("Garage", wvr_.options().device_id, "", 0, "admin", kPassword, kNasLinkP2p, kDeviceWVR);
  app.LaunchToTabs();
  ASSERT_TRUE(app.manager().WaitIdle());
  ASSERT_EQ(app.manager().DeviceCount(), 2u);
  ASSERT_TRUE(BothAre(app, kStatusOnline));
  ASSERT_TRUE(RelayConnected(app));

  app.Background();
  EXPECT_EQ(app.manager().GetDeviceByID(camera_id_)->Status(), kStatusStopped);
  EXPECT_EQ(app.manager().GetDeviceByID(wvr_id_)->Status(), kStatusStopped);
  EXPECT_FALSE(app.relay().IsServerConnected(0));
  EXPECT_EQ(app.relay().LanPort(), 0);
  EXPECT_EQ(app.app().DelDeviceToken().FireTime(), kDistantFuture);
  app.driver().Advance(std::chrono::seconds(400));
  EXPECT_EQ(app.app().deferred_deletion_runs(), 0);

  app.Foreground();
  EXPECT_EQ(app.app().deferred_deletion_runs(), 1) << "the deletion job runs at once";
  EXPECT_TRUE(RelayConnected(app));
  EXPECT_TRUE(BothAre(app, kStatusOnline));
}

}  // namespace
