// Deferred deletion end to end on a manual clock: a camera and a WVR
// deleted while their simulated devices were down are loaded by the 180-s
// job once they are up, told to stop pushing to the phone's old token, and
// their entries go when they confirm; a device that never answers is tried
// on eleven runs and then dropped. Both devices are reached by their DIDs
// over P2P (the camera runs the rendezvous servers on 127.0.0.1-3 that the
// WVR logs in with), each listening on a loopback address of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/shell/app_delegate.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "platform/audio/fake_backend.h"
#include "device/app_keys.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/common/did_family.h"
#include "sdk/wvr/nas_api_types.h"
#include "testing/app_harness/app_harness.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_p2p_server.h"
#include "testing/sim_world/sim_world.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;

constexpr char kPassword[] = "s3cret";
constexpr char kCameraDid[] = "TSTA-000001-QVTDC";
// No device has this DID.
constexpr char kSilentDid[] = "TSTA-000003-QVTDC";
constexpr char kOldToken[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr char kNewToken[] = "aaaabbbbccccddddeeeeffff0000111122223333444455556666777788889999";

class AppDelegateDeletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p2p_client_.configured());
  }
  void TearDown() override {
    wvr_p2p_.Stop();
    camera_p2p_.Stop();
  }
  void StartDevices() {
    std::string error;
    ASSERT_TRUE(camera_p2p_.Start(&error)) << error;
    ASSERT_TRUE(wvr_p2p_.Start(&error)) << error;
  }

  // The next run of the 180-s job.
  void NextRun(qvt_testing::AppHarness& app) {
    const int runs = app.app().deferred_deletion_runs();
    app.driver().Advance(QVTAppDelegate::kDeferredDeletionInterval);
    ASSERT_EQ(app.app().deferred_deletion_runs(), runs + 1);
  }

  bool Pending(qvt_testing::AppHarness& app, int32_t id) { return app.manager().DelDeviceByID(id) != nullptr; }

  sim_world::LoopbackP2PClient p2p_client_;
  FakeAudioBackend audio_;
  ScopedAudioBackend scoped_audio_{&audio_};
  peers::sim_camera::SimCamera camera_{sim_world::CameraOptions(kCameraDid, kPassword)};
  peers::sim_camera::P2PServer camera_p2p_{camera_, sim_world::CameraP2POn("127.0.0.21")};
  peers::SimWvrDevice wvr_{sim_world::WvrOptions(kPassword)};
  peers::SimWvrP2pServer wvr_p2p_{wvr_, sim_world::WvrP2POn("127.0.0.22")};
};

TEST_F(AppDelegateDeletionTest, DevicesDeletedWhileDownStopPushingOnceUpAndTheirEntriesGo) {
  qvt_testing::AppHarnessOptions options;
  options.first_run = false;
  qvt_testing::AppHarness app(options);
  app.defaults().SetString(UserDefaultKey::kOldDeviceToken, kOldToken);
  app.defaults().SetString(UserDefaultKey::kNewDeviceToken, kNewToken);
  QVTDeviceManager& manager = app.manager();
  ASSERT_TRUE(manager.AddDelDevice("Hall", kCameraDid, "", 0, "admin", kPassword, kCameraLinkP2p, kDeviceCamera));
  ASSERT_TRUE(manager.AddDelDevice("Garage", wvr_.options().device_id, "", 0, "admin", kPassword, kNasLinkP2p,
                                   kDeviceWVR));
  ASSERT_TRUE(manager.AddDelDevice("Attic", kSilentDid, "", 0, "admin", kPassword, kCameraLinkP2p, kDeviceCamera));
  app.LaunchToTabs();

  // Run 1: all three are loaded while nothing answers.
  NextRun(app);
  ASSERT_EQ(manager.GetDelDeviceCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    DevicePtr device = manager.DelDeviceAtIndex(i);
    EXPECT_EQ(device->delegate(), &app.app());
    if (IsRecorderDeviceType(device->DeviceType())) {
      EXPECT_EQ(device->wvrParamDelegate(), &app.app());
    } else {
      EXPECT_EQ(device->IpcParamDelegate(), &app.app());
    }
  }
  app.loop().RunUntilIdle();
  const int32_t camera_id = manager.DelDeviceAtIndex(0)->ID();
  const int32_t wvr_id = manager.DelDeviceAtIndex(1)->ID();
  const int32_t silent_id = manager.DelDeviceAtIndex(2)->ID();

  // The camera and the WVR come up, each still holding the phone's token.
  camera_.AddPushToken(kOldToken);
  wvr_.SetSetting("push_token", kOldToken);
  StartDevices();

  // Run 2: both come online, hear the stop with the old token, confirm, go.
  testing::internal::CaptureStdout();
  NextRun(app);
  EXPECT_EQ(manager.GetDelDeviceCount(), 3);
  const bool gone = app.RunUntil([&] { return !Pending(app, camera_id) && !Pending(app, wvr_id); }, 20s);
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(gone) << "camera pending " << Pending(app, camera_id) << ", WVR pending " << Pending(app, wvr_id);
  EXPECT_EQ(camera_.CountLog("set_ios_pushstop.cgi"), 1u);
  EXPECT_TRUE(camera_.PushTokens().empty()) << "the old token, not the new one, was stopped";
  EXPECT_EQ(wvr_.Requests("set_ios_pushstop.cgi"), 1);
  EXPECT_EQ(wvr_.Setting("push_token"), "");
  EXPECT_EQ(log.find(kOldToken), std::string::npos) << "the token is never logged whole";
  EXPECT_TRUE(Pending(app, silent_id));

  // Runs 3 to 11 try the silent one; the eleventh drops its entry and tries
  // it a last time; after that nothing is left.
  for (int run = 3; run <= 11; ++run) {
    SCOPED_TRACE(run);
    NextRun(app);
    EXPECT_EQ(manager.GetDelDeviceCount(), 1);
    EXPECT_TRUE(Pending(app, silent_id));
  }
  NextRun(app);
  EXPECT_EQ(manager.GetDelDeviceCount(), 0);
  EXPECT_EQ(camera_.CountLog("set_ios_pushstop.cgi"), 1u) << "nothing more for the confirmed camera";
  app.Terminate();
}

TEST_F(AppDelegateDeletionTest, WithoutAnOldTokenNothingIsSentAndTheEntryStays) {
  qvt_testing::AppHarnessOptions options;
  options.first_run = false;
  qvt_testing::AppHarness app(options);
  app.defaults().SetString(UserDefaultKey::kNewDeviceToken, kNewToken);
  ASSERT_TRUE(
      app.manager().AddDelDevice("Hall", kCameraDid, "", 0, "admin", kPassword, kCameraLinkP2p, kDeviceCamera));
  StartDevices();
  app.LaunchToTabs();
  NextRun(app);
  ASSERT_EQ(app.manager().GetDelDeviceCount(), 1);
  DevicePtr camera = app.manager().DelDeviceAtIndex(0);
  ASSERT_TRUE(app.RunUntil([&] { return camera->Status() == kStatusOnline; }, 15s));
  app.loop().RunUntilIdle();
  EXPECT_EQ(camera_.CountLog("set_ios_pushstop.cgi"), 0u);
  NextRun(app);
  EXPECT_EQ(app.manager().GetDelDeviceCount(), 1) << "the entry waits for a token or its last try";
  app.Terminate();
}

}  // namespace
