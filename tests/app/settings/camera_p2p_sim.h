// A settings test against the simulated camera reached by its DID over P2P
// on loopback: the camera stored and online before the test starts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "device/device_codes.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "sdk/common/did_family.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "tests/app/settings/settings_test_util.h"

namespace settings_test {

class CameraP2PSim : public ::testing::Test {
 protected:
  static constexpr char kDid[] = "TSTA-000001-QVTPC";
  static constexpr char kPassword[] = "s3cret";

  void SetUp() override {
    ASSERT_TRUE(p2p_.configured);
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

  // The client's P2P engine searches the loopback LAN; set before the world
  // starts the clients, undone after it has released them.
  struct P2PSetup {
    P2PSetup() {
      P2PDefaultEngine().DeInitialize();
      P2PEngineSettings settings;
      settings.interfaces = P2PFixedInterfaces::One("eth0", "127.0.0.9");
      configured = P2PDefaultEngine().Configure(settings) &&
                   SetDidFamilyInitString(0, kP2PDefaultInitString);
    }
    ~P2PSetup() {
      ResetDidFamilies();
      P2PDefaultEngine().Configure({});
    }
    bool configured = false;
  } p2p_;
  peers::sim_camera::SimCamera camera_{[] {
    peers::sim_camera::SimCameraOptions o;
    o.identity.admin_password = kPassword;
    o.identity.device_id = kDid;
    return o;
  }()};
  peers::sim_camera::P2PServer server_{camera_, [] {
                                         peers::sim_camera::P2PServerOptions o;
                                         o.listen_address = "127.0.0.23";
                                         return o;
                                       }()};
  bool started_ = false;
  screen_world::ScreenWorld world_{{.fake_devices = false}};
  Stack stack_{world_};
};

}  // namespace settings_test
