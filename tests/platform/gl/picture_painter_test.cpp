// The painter draws a picture with the live renderer's shader pair into any
// context: at the picture's own size every pixel is its own sample, so a
// quarter-turned drawing is the upright one turned pixel for pixel, and
// planes with padded rows draw as packed ones do.
#include "platform/gl/picture_painter.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/bundle.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using qvt::gl::Context;
using qvt::gl::GLView;
using qvt::gl::I420Frame;
using qvt::gl::Rect;

// A width x height picture whose every sample differs from its
// neighbours, planes rows `pad` bytes longer than the plane is wide.
struct Picture {
  Picture(int width, int height, int pad) {
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    y.resize(static_cast<size_t>(width + pad) * height);
    u.resize(static_cast<size_t>(cw + pad) * ch);
    v.resize(u.size());
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(20 + 37 * i % 200);
    for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(70 + 53 * i % 120);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(90 + 29 * i % 100);
    frame = {y.data(), u.data(), v.data(), width, height, width + pad, cw + pad};
  }
  std::vector<uint8_t> y, u, v;
  I420Frame frame;
};

qvt::Image Draw(const I420Frame& frame, int quarters) {
  const bool across = quarters % 2;
  GLView view({0, 0, static_cast<double>(across ? frame.height : frame.width),
               static_cast<double>(across ? frame.width : frame.height)},
              Context::Create());
  std::unique_ptr<qvt::gl::PicturePainter> painter;
  std::string error;
  qvt::testing::DrawWith draw([&](GLView&, const Rect&) {
    const auto vertex = qvt::Bundle::Main().ShaderSource("Shader", "vsh");
    const auto fragment = qvt::Bundle::Main().ShaderSource("Shader", "fsh");
    if (!vertex || !fragment) return;
    painter = qvt::gl::PicturePainter::Create({*vertex, *fragment}, &error);
    if (!painter) return;
    painter->Upload(frame);
    painter->Draw(quarters);
    painter.reset();
  });
  view.SetDelegate(&draw);
  auto image = view.Snapshot();
  EXPECT_TRUE(error.empty()) << error;
  return image ? *image : qvt::Image{};
}

TEST(PicturePainter, QuarterTurnsAreTheUprightPixelsTurned) {
  QVT_REQUIRE_EGL();
  const Picture picture(12, 8, 0);
  const qvt::Image upright = Draw(picture.frame, 0);
  ASSERT_EQ(upright.width, 12);
  for (int quarters = 1; quarters < 4; ++quarters) {
    SCOPED_TRACE(quarters);
    const qvt::Image drawn = Draw(picture.frame, quarters);
    const qvt::Image want = qvt::testing::Turned(upright, quarters);
    ASSERT_EQ(drawn.width, want.width);
    EXPECT_EQ(drawn.pixels, want.pixels);
  }
}

TEST(PicturePainter, PaddedRowsDrawAsPackedOnes) {
  QVT_REQUIRE_EGL();
  // Odd sides too: the chroma planes' last column and row half cover.
  for (const auto& [width, height] : {std::pair{12, 8}, std::pair{13, 7}}) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    const Picture padded(width, height, 5);
    Picture packed(width, height, 0);
    // The padded planes' rows, packed.
    auto pack = [](const std::vector<uint8_t>& from, int stride, int columns, int rows, std::vector<uint8_t>& to) {
      for (int r = 0; r < rows; ++r) {
        std::copy_n(&from[static_cast<size_t>(r) * stride], columns, &to[static_cast<size_t>(r) * columns]);
      }
    };
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    pack(padded.y, padded.frame.y_stride, width, height, packed.y);
    pack(padded.u, padded.frame.chroma_stride, cw, ch, packed.u);
    pack(padded.v, padded.frame.chroma_stride, cw, ch, packed.v);
    const qvt::Image want = Draw(packed.frame, 0);
    ASSERT_EQ(want.width, width);
    EXPECT_EQ(Draw(padded.frame, 0).pixels, want.pixels);
  }
}

}  // namespace
