// The four-view mode end to end: two simulated cameras reached by their
// DIDs over P2P (the first runs the rendezvous servers on 127.0.0.1-3),
// the live view opened for the first, the drawer's first opening and a
// pick of the second. Both tiles play their camera's fluent stream
// (320x180) and show what the decoder made of it; the enlarged tile plays
// stream 1 (640x360) under the bars. PNGs of the drawer, the grid and the
// enlarged tile land in build/pictures/liveview/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/liveview/qvt_camera_video_controller.h"
#include "device/device_codes.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "platform/ui/ui.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/common/did_family.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/screen_world/screen_world.h"
#include "testing/sim_world/sim_world.h"
#include "tests/app/liveview/camera_world_sim.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTCameraVideoController;
using Screen = QVTCameraVideoController;
namespace sim = peers::sim_camera;

constexpr char kPassword[] = "s3cret";
const char* const kDids[] = {"TSTA-000001-QVTDC", "TSTA-000002-QVTDC"};

using liveview_test::PictureFile;

sim::SimCameraOptions CameraOptions(const char* did) { return liveview_test::StillCameraOptions(did, kPassword); }

sim::P2PServerOptions ServerOptions(int n) {
  sim::P2PServerOptions o;
  o.listen_address = "127.0.0." + std::to_string(21 + n);
  o.run_servers = n == 0;
  return o;
}

// The drawn picture is not flat black: some pixel is bright.
bool ShowsAPicture(const qvt::Image& drawn) {
  size_t bright = 0;
  for (size_t i = 0; i + 2 < drawn.pixels.size(); i += static_cast<size_t>(drawn.channels())) {
    if (drawn.pixels[i] + drawn.pixels[i + 1] + drawn.pixels[i + 2] > 120) ++bright;
  }
  return bright > drawn.pixels.size() / static_cast<size_t>(drawn.channels()) / 10;
}

class FourViewSim : public ::testing::Test, public qvt::CameraVideoDelegate {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p2p_client_.configured());
    for (auto& server : servers_) {
      std::string error;
      ASSERT_TRUE(server->Start(&error)) << error;
    }
    world_ = std::make_unique<screen_world::ScreenWorld>(screen_world::ScreenWorld::Options{.fake_devices = false});
    const char* names[] = {"Hall", "Yard"};
    for (int i = 0; i < 2; ++i) {
      ASSERT_GE(world_->AddDevice(qvt::kDeviceCamera, names[i], kDids[i], "", 0, kCameraLinkP2p, "admin", kPassword), 1);
    }
    ASSERT_TRUE(world_->RunUntil([&] {
      for (int i = 0; i < 2; ++i) {
        qvt::DevicePtr d = world_->manager().DeviceAtIndex(i);
        if (!d || d->Status() != qvt::kStatusOnline) return false;
      }
      return true;
    }, 20s)) << "both cameras come online";
  }
  void TearDown() override {
    Close();
    world_.reset();
    servers_[1]->Stop();  // the one using the first one's servers first
    servers_[0]->Stop();
    qvt::gl::Context::SetCurrent(nullptr);
  }
  void RemoveIPCPlayView() override { Close(); }
  void Close() { screen_world::TakeOff(screen_); }
  // Real time: the tile has made its renderer and shown a few pictures of
  // the width.
  // The frame loop runs on the manual clock: a frame's time draws it.
  bool AwaitTile(int n, int width) {
    const bool ok = world_->RunUntil(
        [&] {
          qvt::QVTFourPicController* tile = screen_->Tile(n);
          return tile && tile->HasRenderer() && tile->CameraWidth() == width && tile->pictures() >= 3;
        },
        20s);
    world_->driver().Advance(40ms);
    return ok && screen_->Tile(n)->host()->Picture() != nullptr;
  }

  sim_world::LoopbackP2PClient p2p_client_;
  sim::SimCamera cameras_[2] = {sim::SimCamera(CameraOptions(kDids[0])), sim::SimCamera(CameraOptions(kDids[1]))};
  std::unique_ptr<sim::P2PServer> servers_[2] = {std::make_unique<sim::P2PServer>(cameras_[0], ServerOptions(0)),
                                                 std::make_unique<sim::P2PServer>(cameras_[1], ServerOptions(1))};
  std::unique_ptr<screen_world::ScreenWorld> world_;
  std::shared_ptr<Screen> screen_;
};

TEST_F(FourViewSim, TwoCamerasPlayInTheirTilesAndOneIsEnlargedUnderTheBars) {
  QVT_REQUIRE_EGL();
  screen_ = std::make_shared<Screen>(world_->services());
  screen_->setIndex(0);
  screen_->setDelegate(this);
  world_->driver().SetRoot(std::make_shared<qvt::ui::ViewController>());
  world_->driver().window().AddSubview(screen_->view());
  world_->driver().Advance(Screen::kOpenDelay);
  ASSERT_TRUE(world_->RunUntil([&] { return screen_->isPlaying() && screen_->DrawerBtn()->enabled(); }, 20s));
  ASSERT_EQ(screen_->FourPicArray().size(), 2u);

  // The first opening: camera 1 moves to tile 1; camera 2 picked for tile 2.
  world_->driver().Tap(*screen_->DrawerBtn());
  world_->driver().Advance(Screen::kDrawerSlide);
  world_->driver().SelectRow(*screen_->DrawerTable(), 0, 1);
  world_->driver().Advance(qvt::QVTFourPicController::kLoadDelay);
  ASSERT_TRUE(AwaitTile(1, 320)) << "tile 1 width " << screen_->Tile(1)->CameraWidth();
  ASSERT_TRUE(AwaitTile(2, 320)) << "tile 2 width " << screen_->Tile(2)->CameraWidth();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(cameras_[i].AwaitLog("live stream open substream 2")) << "camera " << i + 1;
    EXPECT_TRUE(cameras_[i].AwaitLog("camera_control.cgi?param=17&value=10")) << "camera " << i + 1;
    const auto drawn = screen_->Tile(i + 1)->host()->Picture();
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(ShowsAPicture(*drawn)) << "tile " << i + 1;
  }
  world_->driver().SavePicture(PictureFile("camera_fourview_drawer.png"));
  world_->driver().Tap(*screen_->DrawerBtn());
  world_->driver().Advance(Screen::kDrawerSlide);
  world_->driver().SavePicture(PictureFile("camera_fourview_grid.png"));

  // Tile 2 enlarged: stream 1, 640 wide, the bars over it.
  world_->driver().DoubleTap(*screen_->Tile(2)->view());
  world_->driver().Advance(Screen::kTileResize);
  ASSERT_FALSE(screen_->isFourPic());
  EXPECT_TRUE(cameras_[1].AwaitLog("live stream open substream 1"));
  ASSERT_TRUE(AwaitTile(2, 640)) << "width " << screen_->Tile(2)->CameraWidth();
  EXPECT_NEAR(screen_->Tile(2)->host()->frame().width(), 568, 0.01);
  world_->driver().Advance(40ms);
  world_->driver().SavePicture(PictureFile("camera_fourview_enlarged.png"));
}

}  // namespace
