// A settings test against the simulated camera reached by its DID over P2P
// on loopback: the camera stored and online before the test starts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "device/device_codes.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/sim_world/sim_world.h"
#include "tests/app/settings/settings_test_util.h"

namespace settings_test {

class CameraP2PSim : public ::testing::Test {
 protected:
  static constexpr char kDid[] = "TSTA-000001-QVTPC";
  static constexpr char kPassword[] = "s3cret";

  void SetUp() override {
    ASSERT_TRUE(p2p_.configured());
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
    started_ = true;
    ASSERT_GE(world_.AddDevice(qvt::kDeviceCamera, "Hall", kDid, "", 0, 1, "admin", kPassword), 1);
    ASSERT_TRUE(world_.RunUntil([&] { return Device()->Status() == qvt::kStatusOnline; }, std::chrono::seconds(20)))
        << Device()->Status();
  }
  void TearDown() override {
    stack_.nav->PopToRootViewController(false);
    world_.driver().RunUntilIdle();
    world_.manager().stopAllDevice();
    if (started_) server_.Stop();
  }
  qvt::DevicePtr Device() { return world_.manager().DeviceAtIndex(0); }

  // Set before the world starts the clients, undone after it has released them.
  sim_world::LoopbackP2PClient p2p_;
  peers::sim_camera::SimCamera camera_{sim_world::CameraOptions(kDid, kPassword)};
  peers::sim_camera::P2PServer server_{camera_, sim_world::CameraP2POn("127.0.0.23")};
  bool started_ = false;
  screen_world::ScreenWorld world_{{.fake_devices = false}};
  Stack stack_{world_};
};

}  // namespace settings_test
