// The fisheye kit: every display mode drawn by the GL shaders matches the
// CPU mapping of the same model on a generated fisheye picture, away from
// the edges where a hair's difference in coordinates flips black and
// picture; and the kit's options and touches move the view as documented.
// PNGs of the five modes land in build/pictures/liveview/.
#include "app/liveview/fisheye_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/kit/yuv_picture.h"
#include "platform/core/files.h"
#include "platform/core/image.h"
#include "platform/gl/context.h"
#include "platform/gl/view.h"
#include "tests/app/liveview/fisheye_reference.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using qvt::FisheyeDewarper;
using qvt::FisheyeViewState;

constexpr double kPi = std::numbers::pi;

// A 180-degree equidistant fisheye picture of a smooth scene: hue by the
// azimuth, brightness bands by the angle off the axis, dark outside the
// image circle.
std::vector<uint8_t> FisheyePicture(int width, int height) {
  const auto layout = *qvt::I420Layout::For(width, height);
  std::vector<uint8_t> out(layout.total);
  const double cx = width / 2.0, cy = height / 2.0, radius = std::min(width, height) / 2.0;
  auto sample = [&](double x, double y, int plane) -> uint8_t {
    const double dx = x - cx, dy = y - cy;
    const double r = std::hypot(dx, dy) / radius;
    if (r > 1) return plane == 0 ? 16 : 128;
    const double theta = r * kPi / 2, phi = std::atan2(dy, dx);
    double value = 0;
    if (plane == 0) value = 120 + 60 * std::cos(6 * theta) + 30 * std::sin(4 * phi) * std::sin(theta);
    if (plane == 1) value = 128 + 70 * std::cos(phi) * std::sin(theta);
    if (plane == 2) value = 128 + 70 * std::sin(phi) * std::sin(theta);
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out[static_cast<size_t>(y) * width + x] = sample(x + 0.5, y + 0.5, 0);
  }
  for (int y = 0; y < layout.chroma_height; ++y) {
    for (int x = 0; x < layout.chroma_width; ++x) {
      const size_t at = static_cast<size_t>(y) * layout.chroma_width + x;
      out[layout.u_offset + at] = sample(2 * x + 1.0, 2 * y + 1.0, 1);
      out[layout.v_offset + at] = sample(2 * x + 1.0, 2 * y + 1.0, 2);
    }
  }
  return out;
}

std::filesystem::path PictureFile(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "liveview";
  std::filesystem::create_directories(dir);
  return dir / name;
}

class FisheyeKitTest : public ::testing::Test {
 protected:
  static constexpr int kSide = 160;
  static constexpr int kPictureWidth = 320, kPictureHeight = 240;

  void SetUp() override {
    if (!qvt::gl::Display::Default().ok()) GTEST_SKIP() << "no EGL display here";
    context_ = qvt::gl::Context::Create();
    ASSERT_TRUE(context_);
    view_ = std::make_unique<qvt::gl::GLView>(qvt::gl::Rect{0, 0, kSide, kSide}, context_);
    ASSERT_TRUE(qvt::gl::Context::SetCurrent(context_));
    ASSERT_TRUE(kit_.Init(kSide, kSide, 0, 0));
    picture_ = FisheyePicture(kPictureWidth, kPictureHeight);
  }
  void TearDown() override {
    kit_.Release();
    view_.reset();
    qvt::gl::Context::SetCurrent(nullptr);
  }
  // One draw of the test picture, read back.
  qvt::Image Draw() {
    const auto l = *qvt::I420Layout::For(kPictureWidth, kPictureHeight);
    qvt::testing::DrawWith draw([&](qvt::gl::GLView&, const qvt::gl::Rect&) {
      kit_.Draw(picture_.data(), picture_.data() + l.u_offset, picture_.data() + l.v_offset, kPictureWidth,
                kPictureHeight);
    });
    view_->SetDelegate(&draw);
    auto image = view_->Snapshot();
    view_->SetDelegate(nullptr);
    return image ? *image : qvt::Image{};
  }

  std::shared_ptr<qvt::gl::Context> context_;
  std::unique_ptr<qvt::gl::GLView> view_;
  FisheyeDewarper kit_;
  std::vector<uint8_t> picture_;
};

struct ModeCase {
  const char* name;
  std::vector<int32_t> options;  // sent in order
  FisheyeViewState turned;       // yaw, pitch, zoom put on top (tests only)
  bool turn = false;
};

TEST_F(FisheyeKitTest, EachModeMatchesTheCpuMappingAwayFromEdges) {
  const ModeCase cases[] = {
      {"ball", {1}, {}},
      {"cylinder", {2}, {}},
      {"two_views", {3}, {}},
      {"four_views", {4}, {}},
      {"bowl", {5}, {}},
      {"cylinder_side", {9, 2}, {}},
      {"two_views_side", {9, 3}, {}},
      {"four_views_side", {9, 4}, {}},
      // Turned views check the rotations reach the shader the right way
      // round.
      {"ball_turned", {1}, {.yaw = 0.7f, .pitch = 0.3f, .zoom = 1.5f}, true},
      {"bowl_turned", {5}, {.yaw = -1.1f, .pitch = 0.4f, .zoom = 1.2f}, true},
      {"four_views_turned", {4}, {.yaw = 0.5f, .pitch = -0.2f, .zoom = 1.3f}, true},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(kit_.Init(kSide, kSide, 0, 0));  // back at rest, top mount
    for (int32_t option : c.options) kit_.SelectMode(option);
    FisheyeViewState state = kit_.state();
    if (c.turn) {
      // Drags and pinches reach these numbers; here they are set directly
      // through the same operations.
      kit_.Drag(qvt::FisheyeTouch::kDragLeft, -c.turned.yaw / qvt::kTurnPerVelocity, 0);
      kit_.Drag(qvt::FisheyeTouch::kDragUp, 0, -c.turned.pitch / qvt::kTurnPerVelocity);
      kit_.TouchAndRatio(qvt::FisheyeTouch::kPinch, c.turned.zoom);
      state = kit_.state();
      ASSERT_NEAR(state.yaw, c.turned.yaw, 1e-4);
      ASSERT_NEAR(state.pitch, c.turned.pitch, 1e-4);
      ASSERT_NEAR(state.zoom, c.turned.zoom, 1e-4);
    }
    const qvt::Image drawn = Draw();
    ASSERT_EQ(drawn.width, kSide);
    const auto mapping = qvt::MakeFisheyeMapping(state, kPictureWidth, kPictureHeight);
    const auto result = qvt::testing::CompareWithMapping(drawn, mapping, picture_, kPictureWidth, kPictureHeight, 8);
    EXPECT_GT(result.compared, kSide * kSide / 4) << "too little of the view compared";
    EXPECT_LE(result.off, result.compared / 200) << result.off << " of " << result.compared << " pixels differ by more than 8";
    EXPECT_LT(result.mean, 1.5);
    if (!c.turn && c.options.size() == 1) {
      const auto png = qvt::EncodePng(drawn);
      ASSERT_TRUE(png);
      ASSERT_TRUE(qvt::WriteFileAtomically(PictureFile(std::string("fisheye_kit_") + c.name + ".png"), *png));
    }
  }
}

TEST_F(FisheyeKitTest, OptionsTouchesAndCruiseMoveTheView) {
  // At rest after init: ball, top mount, no cruise.
  EXPECT_EQ(kit_.state().mode, qvt::kPanoramaBall);
  EXPECT_FALSE(kit_.state().side_mount);
  EXPECT_FALSE(kit_.state().cruise);

  // Cruise turns the yaw by one step a drawn frame, and stops when off.
  kit_.SelectMode(qvt::kPanoramaCruiseOn);
  Draw();
  Draw();
  EXPECT_NEAR(kit_.state().yaw, 2 * qvt::kCruiseStep, 1e-6);
  kit_.SelectMode(qvt::kPanoramaCruiseOff);
  Draw();
  EXPECT_NEAR(kit_.state().yaw, 2 * qvt::kCruiseStep, 1e-6);

  // A pinch step's ratio repeated frame after frame zooms once; the zoom
  // stays within its bounds; garbage ratios change nothing.
  kit_.TouchAndRatio(qvt::FisheyeTouch::kPinch, 1.25f);
  kit_.TouchAndRatio(qvt::FisheyeTouch::kPinch, 1.25f);
  EXPECT_FLOAT_EQ(kit_.state().zoom, 1.25f);
  kit_.TouchAndRatio(qvt::FisheyeTouch::kPinch, 100.0f);
  EXPECT_FLOAT_EQ(kit_.state().zoom, qvt::kMaxZoom);
  kit_.TouchAndRatio(qvt::FisheyeTouch::kPinch, std::numeric_limits<float>::infinity());
  kit_.TouchAndRatio(qvt::FisheyeTouch::kPinch, std::nanf(""));
  EXPECT_FLOAT_EQ(kit_.state().zoom, qvt::kMaxZoom);
  kit_.TouchAndRatio(qvt::FisheyeTouch::kPinch, 0.01f);
  EXPECT_FLOAT_EQ(kit_.state().zoom, 1.0f);

  // Drags: horizontal ones turn the yaw, vertical ones the pitch (clamped);
  // the double tap puts the view back at rest, the mount and mode stay.
  kit_.SelectMode(qvt::kPanoramaSideMount);
  kit_.SelectMode(qvt::kPanoramaCylinder);
  kit_.Drag(qvt::FisheyeTouch::kDragRight, 10, 500);
  EXPECT_NEAR(kit_.state().yaw, 2 * qvt::kCruiseStep - 10 * qvt::kTurnPerVelocity, 1e-5);
  EXPECT_FLOAT_EQ(kit_.state().pitch, 0);
  kit_.Drag(qvt::FisheyeTouch::kDragDown, 500, 1000);
  EXPECT_FLOAT_EQ(kit_.state().pitch, -qvt::kMaxPitch);
  kit_.TouchAndRatio(qvt::FisheyeTouch::kPinch, 2.0f);
  kit_.TouchAndRatio(qvt::FisheyeTouch::kDoubleTap, 2.0f);
  EXPECT_EQ(kit_.state().yaw, 0);
  EXPECT_EQ(kit_.state().pitch, 0);
  EXPECT_EQ(kit_.state().zoom, 1);
  EXPECT_TRUE(kit_.state().side_mount);
  EXPECT_EQ(kit_.state().mode, qvt::kPanoramaCylinder);
  // Values outside the table are ignored.
  kit_.SelectMode(0);
  kit_.SelectMode(10);
  EXPECT_EQ(kit_.state().mode, qvt::kPanoramaCylinder);
}

TEST(FisheyeMapping, TheModelPutsTheAxisAtTheCentreAndTheHorizonOnTheCircle) {
  FisheyeViewState state;
  const auto ball = qvt::MakeFisheyeMapping(state, 400, 300);
  // The ball's middle looks along the axis: the picture's centre.
  const auto centre = qvt::MapToSource(ball, 0.5f, 0.5f);
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->at(0), 0.5f, 1e-5);
  EXPECT_NEAR(centre->at(1), 0.5f, 1e-5);
  // Outside the ball: black.
  EXPECT_FALSE(qvt::MapToSource(ball, 0.01f, 0.01f));
  // The cylinder's top row is the horizon: on the image circle (radius
  // 150 of 400 x 300).
  state.mode = qvt::kPanoramaCylinder;
  const auto cylinder = qvt::MakeFisheyeMapping(state, 400, 300);
  const auto top = qvt::MapToSource(cylinder, 0.0f, 0.0f);
  ASSERT_TRUE(top);
  EXPECT_NEAR(std::hypot((top->at(0) - 0.5) * 400, (top->at(1) - 0.5) * 300), 150.0, 0.01);
  // Halfway down, 45 degrees off the horizon: half the radius further in.
  const auto mid = qvt::MapToSource(cylinder, 0.25f, 0.5f / 0.9f);
  ASSERT_TRUE(mid);
  EXPECT_NEAR(std::hypot((mid->at(0) - 0.5) * 400, (mid->at(1) - 0.5) * 300), 75.0, 0.05);
  // A mode outside the table shows nothing.
  state.mode = 6;
  EXPECT_FALSE(qvt::MapToSource(qvt::MakeFisheyeMapping(state, 400, 300), 0.5f, 0.5f));
}

}  // namespace
