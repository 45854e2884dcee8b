/*
 * Tests the GL view. The asked colour and depth formats give the drawable those bits, and they
 * read back both as RGBA and as 5/6/5 codes. Read-back puts the top row first. The drawable size
 * follows the frame times the content scale. Display fails when there is no size or no context.
 * Destroying a view restores whichever context was current. Each test draws through a DrawWith
 * delegate and reads the result with Snapshot or with Display then ReadPixels.
 */
#include "platform/gl/view.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/platform/gl/gl_test_support.h"

namespace {

using qvt::gl::Context;
using qvt::gl::DrawableColorFormat;
using qvt::gl::DrawableDepthFormat;
using qvt::gl::GLView;
using qvt::gl::Rect;

// One parameter row: the formats to set and the bits GL must then report for the drawable.
struct FormatCase {
  DrawableColorFormat color;
  DrawableDepthFormat depth;
  GLint red_bits, green_bits, blue_bits, depth_bits;
};

// Gives gtest a readable case name in failure output, such as "565 depth 0" for the first row.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.red_bits << c.green_bits << c.blue_bits << " depth " << c.depth_bits;
}

class DrawableFormat : public ::testing::TestWithParam<FormatCase> {};

// The drawable has the asked bits, and the 5/6/5 read-back gives the codes
// drawn (colours chosen to be exact in every format).
TEST_P(DrawableFormat, HasTheBitsAsked) {
  QVT_REQUIRE_EGL();
  const FormatCase& c = GetParam();
  // 7 x 5 makes 35 pixels, the count the 5/6/5 read-back must return.
  GLView view({0, 0, 7, 5}, Context::Create());
  view.SetDrawableColorFormat(c.color);
  view.SetDrawableDepthFormat(c.depth);
  GLint bits[4] = {};
  qvt::testing::DrawWith draw([&](GLView&, const Rect&) {
    // The bits are queried inside the draw, so they describe the drawable the view draws into.
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_DEPTH_BITS, &bits[3]);
    // Magenta is full red and blue with no green, exact at 5, 6 and 8 bits. RGBA reads 255, 0,
    // 255, and the 5/6/5 code is red 11111, green 000000, blue 11111, which is 0xF81F.
    glClearColor(1.0f, 0.0f, 1.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  });
  view.SetDelegate(&draw);
  const auto image = view.Snapshot();
  ASSERT_TRUE(image);
  EXPECT_EQ(bits[0], c.red_bits);
  EXPECT_EQ(bits[1], c.green_bits);
  EXPECT_EQ(bits[2], c.blue_bits);
  EXPECT_EQ(bits[3], c.depth_bits);
  EXPECT_EQ(image->pixels[0], 255);
  EXPECT_EQ(image->pixels[1], 0);
  EXPECT_EQ(image->pixels[2], 255);
  const auto codes = view.ReadPixelsRgb565();
  // Only an RGB565 drawable yields 5/6/5 codes; for RGBA8888 the read-back gives no value.
  ASSERT_EQ(codes.has_value(), c.color == DrawableColorFormat::kRGB565);
  if (codes) {
    ASSERT_EQ(codes->size(), 35u);
    for (uint16_t code : *codes) ASSERT_EQ(code, 0xF81F);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DrawableFormat,
    ::testing::Values(FormatCase{DrawableColorFormat::kRGB565, DrawableDepthFormat::kNone, 5, 6, 5, 0},
                      FormatCase{DrawableColorFormat::kRGBA8888, DrawableDepthFormat::k16, 8, 8, 8, 16}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
      // Builds the suffix gtest appends to the test name of each case.
      return info.param.color == DrawableColorFormat::kRGB565 ? "rgb565" : "rgba8888_depth16";
    });

// GL counts rows from the bottom; read-back gives the top row first.
TEST(GLView, ReadBackPutsTheTopRowFirst) {
  QVT_REQUIRE_EGL();
  GLView view({0, 0, 4, 6}, Context::Create());
  qvt::testing::DrawWith draw([](GLView& v, const Rect&) {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // Scissor y counts from the bottom. On a drawable 6 high, y 3 and height 3 cover GL rows 3 to
    // 5, so read-back rows 0 to 2 must be red and rows 3 to 5 blue.
    glScissor(0, v.drawable_height() / 2, v.drawable_width(), v.drawable_height() / 2);  // upper half
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  });
  view.SetDelegate(&draw);
  const auto image = view.Snapshot();
  ASSERT_TRUE(image);
  for (int y = 0; y < 6; ++y) {
    const uint8_t* p = &image->pixels[image->stride() * y];
    EXPECT_EQ(p[0], y < 3 ? 255 : 0) << "row " << y;
    EXPECT_EQ(p[2], y < 3 ? 0 : 255) << "row " << y;
  }
}

TEST(GLView, DrawableFollowsFrameAndScale) {
  QVT_REQUIRE_EGL();
  // A zero-sized frame, so there is nothing to draw into until SetFrame gives it size.
  GLView view({10, 20, 0, 0}, Context::Create());
  int draws = 0;
  Rect seen;
  qvt::testing::DrawWith draw([&](GLView&, const Rect& rect) {
    ++draws;
    seen = rect;
  });
  view.SetDelegate(&draw);
  EXPECT_FALSE(view.Display());  // no size, nothing to draw into
  EXPECT_FALSE(view.ReadPixels());

  view.SetFrame({10, 20, 8, 4});
  // The drawable is the frame size times the scale: 8 x 4 at 2 gives 16 x 8. The rect handed to
  // the delegate stays in frame units at origin 0, width 8 and x 0.
  view.SetContentScaleFactor(2);
  ASSERT_TRUE(view.Display());
  EXPECT_EQ(view.drawable_width(), 16);
  EXPECT_EQ(view.drawable_height(), 8);
  EXPECT_EQ(seen.width, 8);
  EXPECT_EQ(seen.x, 0);
  auto image = view.ReadPixels();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 16);
  EXPECT_EQ(image->height, 8);

  // SetCenter keeps the size and moves the origin so the centre lands there: 50 - 8/2 = 46 and 50
  // - 4/2 = 48.
  view.SetCenter(50, 50);
  EXPECT_EQ(view.frame().x, 46);
  EXPECT_EQ(view.frame().y, 48);
  view.SetFrame({0, 0, 3, 3});
  view.SetContentScaleFactor(1);
  ASSERT_TRUE(view.Display());
  EXPECT_EQ(view.ReadPixels()->width, 3);
  // Only the two successful Display calls reached the delegate; the one on the zero-sized frame
  // did not.
  EXPECT_EQ(draws, 2);

  GLView without_context({0, 0, 4, 4});
  EXPECT_FALSE(without_context.Display());
}

// A view freed while another context is current frees its drawable in its
// own context and leaves the other one current.
TEST(GLView, DestroyingKeepsTheCurrentContext) {
  QVT_REQUIRE_EGL();
  auto other = Context::Create();
  {
    GLView view({0, 0, 4, 4}, Context::Create());
    ASSERT_TRUE(view.Display());
    // Another context becomes current while the view is alive; leaving the scope destroys the
    // view.
    ASSERT_TRUE(Context::SetCurrent(other));
  }
  EXPECT_EQ(Context::Current(), other);
  // Clears the current context so later tests start with none.
  Context::SetCurrent(nullptr);
}

}  // namespace
