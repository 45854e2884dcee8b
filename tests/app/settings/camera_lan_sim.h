// A settings test against the simulated camera over the LAN on loopback:
// the camera (admin password "pw") served and stored as device 0 before the
// test starts, its pages opened once their reads are answered.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "device/device_codes.h"
#include "sdk/camera/camera_api_types.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "tests/app/settings/settings_test_util.h"

namespace settings_test {

class CameraLanSim : public ::testing::Test {
 protected:
  void SetUp() override { Start(qvt::kDeviceCamera, "Porch"); }
  void TearDown() override {
    CloseScreens();
    if (server_) server_->Stop();
  }
  // Makes the camera of options_; Serve then stores it.
  void MakeCamera() {
    options_.identity.admin_password = "pw";
    camera_ = std::make_unique<peers::sim_camera::SimCamera>(options_);
  }
  void Serve(int32_t type, const std::string& name) {
    server_ = std::make_unique<peers::sim_camera::LanServer>(*camera_);
    ASSERT_TRUE(server_->Start());
    ASSERT_GE(world_.AddDevice(type, name, options_.identity.device_id, "127.0.0.1", server_->port(),
                               kCameraLinkTcp),
              1);
  }
  void Start(int32_t type, const std::string& name) {
    MakeCamera();
    Serve(type, name);
  }
  // What TearDown does before the server stops: the stack back to its root.
  virtual void CloseScreens() {
    stack_.nav->PopToRootViewController(false);
    world_.driver().RunUntilIdle();
  }
  // Sets the camera's own settings as a set request would.
  void Preset(const std::string& request) {
    ASSERT_EQ(camera_->HandleTarget(request + "&loginuse=admin&loginpas=pw").status, 200) << request;
  }
  template <class Page>
  std::shared_ptr<Page> Open() {
    auto page = std::make_shared<Page>(world_.services(), 0);
    stack_.Push(page);
    EXPECT_TRUE(world_.RunUntil([&] { return !page->IsWaiting(); }, std::chrono::seconds(10)));
    return page;
  }
  void Done() {
    world_.driver().Tap("NavigationBar/Button[loc_Done]");
    world_.driver().FinishAnimations();
  }

  peers::sim_camera::SimCameraOptions options_;
  std::unique_ptr<peers::sim_camera::SimCamera> camera_;
  std::unique_ptr<peers::sim_camera::LanServer> server_;
  screen_world::ScreenWorld world_{{.fake_devices = false}};
  Stack stack_{world_};
};

}  // namespace settings_test
