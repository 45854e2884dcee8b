// The panorama live view end to end: a camera of type 21 reached by its DID
// over P2P (rendezvous servers on 127.0.0.1-3) streams circular fisheye
// pictures; the screen opens stream 0 (1280 x 720), and our kit unwarps the
// decoded picture in each display mode as the CPU mapping of the same
// model does. PNGs of the screen in modes 1 to 5 (and with the extension
// panel) land in build/pictures/liveview/ to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "app/liveview/qvt_panorama_controller.h"
#include "device/device_codes.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "platform/ui/ui.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/common/did_family.h"
#include "sdk/media/av_decoder.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/liveview/camera_world_sim.h"
#include "tests/app/liveview/fisheye_reference.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using Screen = qvt::QVTPanoramaController;
namespace sim = peers::sim_camera;
using liveview_test::PictureFile;

// Used with the DID below to build the simulated camera's options.
constexpr char kPassword[] = "s3cret";
constexpr char kCameraDid[] = "TSTA-000002-QVTPN";

// The clip's first frame through libavcodec, as packed I420.
std::optional<std::vector<uint8_t>> DecodeFirstI420(const std::vector<uint8_t>& payload, int* width, int* height) {
  // No decoder gives no picture, so the test's ASSERT on the result fails instead of crashing.
  AVCodecContext* context = OpenLowDelayDecoder(AV_CODEC_ID_H264, "H264", 1);
  if (!context) return std::nullopt;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<uint8_t> data(payload);
  // libavcodec may read past the end of its input, so the copy gets AV_INPUT_BUFFER_PADDING_SIZE
  // zero bytes; the length passed on stays payload.size().
  data.resize(payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::optional<std::vector<uint8_t>> out;
  auto take = [&](const AVFrame* f) {
    // Only the first frame is kept; any later frame the clip yields is ignored, along with its
    // size.
    if (out) return;
    *width = f->width;
    *height = f->height;
    std::vector<uint8_t> i420;
    for (int plane = 0; plane < 3; ++plane) {
      // Chroma planes are half size rounded up, so 1280 x 720 gives 640 x 360 and an odd width of
      // 5 gives 3.
      const int pw = plane ? (f->width + 1) / 2 : f->width, ph = plane ? (f->height + 1) / 2 : f->height;
      for (int y = 0; y < ph; ++y) {
        // Rows are copied one at a time because linesize can be wider than the visible plane.
        const uint8_t* row = f->data[plane] + static_cast<ptrdiff_t>(y) * f->linesize[plane];
        i420.insert(i420.end(), row, row + pw);
      }
    }
    out = std::move(i420);
  };
  DecodePacket(context, packet, frame, data.data(), static_cast<int>(payload.size()), take);
  // A call with no data is libavcodec's end of stream, so a decoder that holds frames back can
  // still hand the first one to take.
  DecodePacket(context, packet, frame, nullptr, 0, take);
  // The I420 copy in out owns its bytes, so the frame, packet and context can all be freed before
  // returning.
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return out;
}

class PanoramaSim : public liveview_test::CameraWorldSim {
 protected:
  PanoramaSim() : CameraWorldSim([] {
    sim::SimCameraOptions o = liveview_test::StillCameraOptions(kCameraDid, kPassword);
    o.media.fisheye = true;
    return o;
  }(), "127.0.0.22", qvt::kDevicePanoramaCamera, "Lobby") {}
  void CloseScreens() override {
    // Pops without animation before the screen is released, so the screen is no longer on the
    // stack when its last reference goes.
    if (nav_) nav_->PopToRootViewController(false);
    screen_.reset();
    nav_.reset();
  }
  void TearDown() override {
    CameraWorldSim::TearDown();
    // Runs after the base teardown and puts the shared application's idle timer back to enabled
    // for the next test.
    qvt::ui::Application::Shared().SetIdleTimerDisabled(false);
  }

  std::shared_ptr<qvt::ui::NavigationController> nav_;
  std::shared_ptr<Screen> screen_;
};

TEST_F(PanoramaSim, UnwarpsTheCamerasFisheyePictureInEveryMode) {
  QVT_REQUIRE_EGL();
  nav_ = std::make_shared<qvt::ui::NavigationController>(std::make_shared<qvt::ui::ViewController>());
  nav_->SetNavigationBarHidden(true, false);
  world_->driver().SetRoot(nav_);
  screen_ = std::make_shared<Screen>(world_->services());
  screen_->setPanoramaIndex(0);
  nav_->PushViewController(screen_, false);
  world_->driver().FinishAnimations();
  // Three pictures on the camera channel means decoding and drawing are under way, not just the
  // stream opened.
  ASSERT_TRUE(world_->RunUntil([&] {
    return screen_->isPlaying() && screen_->sink().pictures(qvt::LiveVideoSink::kCameraChannel) >= 3;
  }, 20s));
  EXPECT_EQ(screen_->CameraWidth(), 1280);
  EXPECT_EQ(screen_->CameraHeight(), 720);

  int w = 0, h = 0;
  // The same clip decoded apart from the app, as the input the CPU mapping is compared against.
  const auto decoded = DecodeFirstI420(camera_.Media().LiveClip(0).at(0).payload, &w, &h);
  ASSERT_TRUE(decoded);
  // Only the width is checked; the height goes into the mapping and the reference as decoded.
  ASSERT_EQ(w, 1280);

  const struct {
    int tag;
    int32_t mode;
    const char* name;
  } modes[] = {
      {Screen::kBallTag, qvt::kPanoramaBall, "panorama_ball.png"},
      {Screen::kCylinderTag, qvt::kPanoramaCylinder, "panorama_cylinder.png"},
      {Screen::kTwoTag, qvt::kPanoramaTwoViews, "panorama_two_views.png"},
      {Screen::kFourTag, qvt::kPanoramaFourViews, "panorama_four_views.png"},
      {Screen::kBowlTag, qvt::kPanoramaBowl, "panorama_bowl.png"},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    // Each mode button is found by its tag as "#<tag>".
    world_->driver().Tap("#" + std::to_string(m.tag));
    // A few frames of the frame loop.
    world_->driver().Advance(100ms);
    // The tap must have reached the view before its drawing is read back.
    ASSERT_EQ(screen_->MyGLView()->Mode(), m.mode);
    const auto drawn = screen_->host()->Picture();
    ASSERT_NE(drawn, nullptr);
    // Only the mode is set, the rest left at their defaults, as the screen has had no touches to
    // move the view.
    qvt::FisheyeViewState state;
    state.mode = m.mode;
    // 24 is the per-channel tolerance that decides which compared pixels count as off.
    const auto result = qvt::testing::CompareWithMapping(*drawn, qvt::MakeFisheyeMapping(state, w, h), *decoded, w,
                                                         h, 24);
    // More than a quarter of the read-back must survive the rim and seam filter, so an empty or
    // mostly black drawing cannot pass.
    EXPECT_GT(result.compared, drawn->width * drawn->height / 4);
    EXPECT_LT(result.mean, 3.0);
    // At most one compared pixel in fifty may be off by more than 24.
    EXPECT_LE(result.off, result.compared / 50);
    world_->driver().SavePicture(PictureFile(m.name));
  }

  // The extension panel over the picture, side mount and cruise chosen.
  world_->driver().Tap("#" + std::to_string(Screen::kExtensionTag));
  // First and third extension buttons, which the panorama view test shows send modes 9 and 6.
  world_->driver().Tap(*screen_->panoramiExtension()->firstButton);
  world_->driver().Tap(*screen_->panoramiExtension()->thirdButton);
  world_->driver().Tap("#" + std::to_string(Screen::kCylinderTag));
  // Half a second of frames so the cylinder drawing with the chosen options is on screen before it
  // is saved.
  world_->driver().Advance(500ms);
  world_->driver().SavePicture(PictureFile("panorama_extension_side_cruise.png"));
}

}  // namespace
