// A live-view test end to end: the real camera object reaches the simulated
// camera by its DID over P2P on loopback (the client's engine on the
// loopback LAN); the camera is stored as device 0 and online before the
// test starts. The screen world is made once the camera listens and dropped
// before it stops.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "device/device_codes.h"
#include "device/device_manager.h"
#include "platform/gl/context.h"
#include "sdk/camera/camera_api_types.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/screen_world/screen_world.h"
#include "testing/sim_world/sim_world.h"

namespace liveview_test {

// A picture under build/pictures/liveview/.
inline std::filesystem::path PictureFile(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "liveview";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// A camera streaming one still picture at 20 frames a second, every frame
// a key frame, each substream at its own size.
inline peers::sim_camera::SimCameraOptions StillCameraOptions(const std::string& did, const std::string& password) {
  peers::sim_camera::SimCameraOptions o = sim_world::CameraOptions(did, password);
  o.media.sizes_by_substream = true;
  o.media.clip_frames = 1;  // every frame the same picture
  o.media.gop = 1;
  o.media.fps = 20;
  return o;
}

class CameraWorldSim : public ::testing::Test {
 protected:
  // The camera of `options` listening on `address`, stored as a `type` named `name`.
  CameraWorldSim(peers::sim_camera::SimCameraOptions options, const std::string& address, int32_t type,
                 std::string name)
      : camera_(std::move(options)), camera_p2p_(camera_, sim_world::CameraP2POn(address)), type_(type),
        name_(std::move(name)) {}

  void SetUp() override {
    ASSERT_TRUE(p2p_client_.configured());
    std::string error;
    ASSERT_TRUE(camera_p2p_.Start(&error)) << error;
    world_ = std::make_unique<screen_world::ScreenWorld>(screen_world::ScreenWorld::Options{.fake_devices = false});
    const auto& identity = camera_.options().identity;
    ASSERT_GE(world_->AddDevice(type_, name_, identity.device_id, "", 0, kCameraLinkP2p, "admin",
                                identity.admin_password),
              1);
    ASSERT_TRUE(world_->RunUntil([&] {
      qvt::DevicePtr d = world_->manager().DeviceAtIndex(0);
      return d && d->Status() == qvt::kStatusOnline;
    }, std::chrono::seconds(20))) << "the camera comes online";
  }
  void TearDown() override {
    CloseScreens();
    world_.reset();
    camera_p2p_.Stop();
    qvt::gl::Context::SetCurrent(nullptr);
  }
  // What TearDown takes off the window before the world goes.
  virtual void CloseScreens() {}

  sim_world::LoopbackP2PClient p2p_client_;
  peers::sim_camera::SimCamera camera_;
  peers::sim_camera::P2PServer camera_p2p_;
  std::unique_ptr<screen_world::ScreenWorld> world_;

 private:
  int32_t type_;
  std::string name_;
};

}  // namespace liveview_test
