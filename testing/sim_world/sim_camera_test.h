// The fixture of an app test end to end against the simulated camera: the
// client's P2P engine on the loopback LAN, the fake audio back end, and the
// camera answering by its DID over P2P on 127.0.0.21, started before the
// test and stopped after it. A test that needs more devices adds them
// after these members, starts them after this SetUp and stops them before
// this TearDown.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/audio/fake_backend.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/sim_world/sim_world.h"

namespace sim_world {

class SimCameraP2PTest : public ::testing::Test {
 protected:
  SimCameraP2PTest(const std::string& did, const std::string& password)
      : camera_(CameraOptions(did, password)) {}

  void SetUp() override {
    ASSERT_TRUE(p2p_client_.configured());
    std::string error;
    ASSERT_TRUE(camera_p2p_.Start(&error)) << error;
  }
  void TearDown() override { camera_p2p_.Stop(); }

  LoopbackP2PClient p2p_client_;
  qvt::FakeAudioBackend audio_;
  qvt::ScopedAudioBackend scoped_audio_{&audio_};
  peers::sim_camera::SimCamera camera_;
  peers::sim_camera::P2PServer camera_p2p_{camera_, CameraP2POn("127.0.0.21")};
};

}  // namespace sim_world
