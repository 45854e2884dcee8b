// A window whose only change is new live pictures is painted without what
// lies under the video views that cover their pixels, and comes out the
// same, byte for byte, as a whole paint: over the pictures a translucent
// panel, a border and the status bar; beside them a letterboxed video view
// and plain views. A picture whose shape no longer covers its view falls
// back to a whole paint. A view turned by a quarter or half turn (the
// phone's window turned to landscape) shows the upright view's pixels,
// turned.
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include "platform/gl/view.h"
#include "tests/platform/gl/gl_test_support.h"
#include "platform/ui/application.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/render.h"
#include "platform/ui/video_view.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace {

using qvt::ui::Color;
using qvt::ui::Rect;

// A picture source whose pictures are noise of a given size.
class NoiseSource final : public qvt::testing::TestPictureSource {
 public:
  void Next(int width, int height) {
    NewPicture(width, height);
    for (auto& b : bytes()) b = static_cast<uint8_t>(rng_());
  }

 private:
  std::mt19937 rng_{7};
};

TEST(LivePaintTest, OnlyNewPicturesPaintNothingUnderThemAndTheSameBytes) {
  qvt::ui::Application::Shared().SetStatusBarHidden(false);
  auto window = std::make_shared<qvt::ui::Window>(Rect(0, 0, 320, 240));
  auto panel = std::make_shared<qvt::ui::View>(Rect(10, 10, 300, 220));
  panel->SetBackgroundColor(Color::RGB(40, 60, 80));
  panel->SetBorderWidth(3);
  panel->SetBorderColor(Color::Red());
  window->AddSubview(panel);
  NoiseSource left_source, right_source, boxed_source;
  qvt::gl::GLView left_gl, right_gl, boxed_gl;
  left_gl.SetDirectSource(&left_source);
  right_gl.SetDirectSource(&right_source);
  boxed_gl.SetDirectSource(&boxed_source);
  // Two tiles side by side (at 2x their pixel edges fall on half points).
  std::shared_ptr<qvt::ui::VideoView> left = std::make_shared<qvt::ui::GLHostView>(Rect(0, 0, 150.25, 90));
  std::shared_ptr<qvt::ui::VideoView> right = std::make_shared<qvt::ui::GLHostView>(Rect(150.25, 0, 149.75, 90));
  auto boxed = std::make_shared<qvt::ui::VideoView>(Rect(20, 100, 160, 90));
  boxed->SetGravity(qvt::ui::VideoGravity::kResizeAspect);
  for (const auto& v : {left, right, boxed}) panel->AddSubview(v);
  left->SetGLView(&left_gl);
  right->SetGLView(&right_gl);
  boxed->SetGLView(&boxed_gl);
  // Over the tiles: a translucent strip and a bordered box.
  auto strip = std::make_shared<qvt::ui::View>(Rect(0, 60, 300, 40));
  strip->SetBackgroundColor(Color::White(1, 0.4));
  panel->AddSubview(strip);
  auto badge = std::make_shared<qvt::ui::View>(Rect(120, 20, 60, 30));
  badge->SetBackgroundColor(Color::RGB(0, 200, 0).WithAlpha(0.6));
  badge->SetCornerRadius(8);
  panel->AddSubview(badge);

  qvt::ui::Renderer renderer({2, true});
  auto deliver = [&](int boxed_w, int boxed_h) {
    left_source.Next(320, 180);
    right_source.Next(640, 360);
    boxed_source.Next(boxed_w, boxed_h);
  };
  // A whole paint of the same tree by a renderer of its own.
  auto whole = [&] {
    qvt::ui::Renderer fresh({2, true});
    fresh.Render(*window);
    return fresh.Picture();
  };
  deliver(160, 90);
  ASSERT_TRUE(renderer.RenderIfChanged(*window));
  EXPECT_EQ(renderer.partial_renders(), 0);
  for (int i = 0; i < 3; ++i) {
    deliver(160, 90);
    ASSERT_TRUE(renderer.RenderIfChanged(*window));
    EXPECT_EQ(renderer.partial_renders(), i + 1);
    const qvt::Image want = whole();
    ASSERT_EQ(renderer.Picture().pixels, want.pixels) << "frame " << i;
  }
  // The boxed picture turns 4:3: letterboxed, it no longer covers its view.
  deliver(120, 90);
  ASSERT_TRUE(renderer.RenderIfChanged(*window));
  EXPECT_EQ(renderer.Picture().pixels, whole().pixels);
  // Something else changes: a whole paint.
  const int64_t partial = renderer.partial_renders();
  strip->SetBackgroundColor(Color::White(1, 0.6));
  deliver(120, 90);
  ASSERT_TRUE(renderer.RenderIfChanged(*window));
  EXPECT_EQ(renderer.partial_renders(), partial);
  EXPECT_EQ(renderer.Picture().pixels, whole().pixels);
  for (const auto& v : {left, right, boxed}) v->SetGLView(nullptr);
}

// What an upright view of width x height pixels shows of `f`, by libyuv
// alone: scaled bilinear, converted with full-range BT.601.
qvt::Image Upright(const qvt::gl::I420Frame& f, int width, int height) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  std::vector<uint8_t> planes(static_cast<size_t>(width) * height + 2 * static_cast<size_t>(cw) * ch);
  uint8_t* y = planes.data();
  uint8_t* u = y + static_cast<size_t>(width) * height;
  uint8_t* v = u + static_cast<size_t>(cw) * ch;
  libyuv::I420Scale(f.y, f.y_stride, f.u, f.chroma_stride, f.v, f.chroma_stride, f.width, f.height, y, width, u, cw, v,
                    cw, width, height, libyuv::kFilterBilinear);
  qvt::Image out;
  out.width = width;
  out.height = height;
  out.format = qvt::PixelFormat::kRgba;
  out.pixels.resize(static_cast<size_t>(width) * height * 4);
  libyuv::J420ToABGR(y, width, u, cw, v, cw, out.pixels.data(), width * 4, width, height);
  return out;
}

TEST(LivePaintTest, ATurnedViewShowsTheUprightPicturesPixelsTurned) {
  struct Case {
    int quarters;
    double width, height, scale;  // the upright view, points
    int picture_width, picture_height;
  };
  const Case cases[] = {
      {1, 284, 160, 2, 640, 360},   // a phone turned to landscape, scaled down in bands
      {3, 284, 160, 2, 640, 360},   // the other way
      {2, 160, 120, 2, 400, 300},   // upside down
      {1, 284, 160, 2, 568, 320},   // at the picture's own size
      {1, 284, 160, 2, 1280, 720},  // scaled down by libyuv
      {0, 284, 160, 2, 640, 360},   // upright, in bands
      {1, 101, 61, 1, 640, 360},    // odd sides: through the view's own surface
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.quarters << " quarter turns, " << c.width << "x" << c.height << " from "
                                    << c.picture_width << "x" << c.picture_height);
    // Two sources of the same noise: one shown, one to work out what shows.
    NoiseSource reference, source;
    qvt::gl::GLView gl;
    gl.SetDirectSource(&source);
    const bool across = c.quarters % 2;
    auto window =
        std::make_shared<qvt::ui::Window>(Rect(0, 0, across ? c.height : c.width, across ? c.width : c.height));
    auto root = std::make_shared<qvt::ui::View>(Rect(0, 0, c.width, c.height));
    root->SetTransform(qvt::ui::Transform::Rotation(c.quarters * std::numbers::pi / 2));
    root->SetCenter(window->bounds().Center());
    window->AddSubview(root);
    auto view = std::make_shared<qvt::ui::GLHostView>(root->bounds());
    root->AddSubview(view);
    view->SetGLView(&gl);
    qvt::ui::Renderer renderer({c.scale, false});

    // The second picture alone is new: nothing under the view is painted
    // where the view writes the window's pixels itself.
    for (int frame = 0; frame < 2; ++frame) {
      reference.Next(c.picture_width, c.picture_height);
      source.Next(c.picture_width, c.picture_height);
      const qvt::Image want =
          qvt::testing::Turned(Upright(*reference.TakeLatestPicture(nullptr), static_cast<int>(c.width * c.scale),
                                       static_cast<int>(c.height * c.scale)),
                               c.quarters);
      ASSERT_TRUE(renderer.RenderIfChanged(*window));
      EXPECT_EQ(renderer.Picture().pixels, want.pixels) << "frame " << frame;
    }
    EXPECT_EQ(renderer.partial_renders(), c.width == 101 ? 0 : 1);
    view->SetGLView(nullptr);
  }
}

}  // namespace
