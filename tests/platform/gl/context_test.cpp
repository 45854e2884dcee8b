/*
 * Checks the GL context layer on EGL. Contexts created on each display platform must draw into a
 * view's framebuffer. Each thread has its own current context, and a display stays initialized
 * only while some context made on it lives. A GLView draws through a DrawWith delegate, and
 * Snapshot reads the result back as four bytes per pixel.
 */
#include "platform/gl/context.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "tests/platform/gl/gl_test_support.h"

namespace {

using qvt::gl::Context;
using qvt::gl::Display;
using qvt::gl::Platform;
using qvt::gl::RenderingApi;

struct PlatformCase {
  Platform platform;
  bool force_pbuffer;
};

void PrintTo(const PlatformCase& c, std::ostream* os) {
  *os << qvt::gl::PlatformName(c.platform) << (c.force_pbuffer ? " with pbuffer" : "");
}

class ContextOnPlatform : public ::testing::TestWithParam<PlatformCase> {};

// Every way of getting a context draws the same into a framebuffer object;
// a platform this machine lacks is skipped, but the default one must work.
TEST_P(ContextOnPlatform, RendersIntoFramebuffer) {
  QVT_REQUIRE_EGL();
  Display& display = Display::Get(GetParam().platform);
  if (!display.ok()) GTEST_SKIP() << display.Description();
  std::string error;
  auto context = Context::Create(RenderingApi::kOpenGLES2, display, GetParam().force_pbuffer, &error);
  ASSERT_TRUE(context) << error;
  // A pbuffer is used when it is forced or when the display cannot make surfaceless contexts.
  EXPECT_EQ(context->uses_pbuffer(), GetParam().force_pbuffer || !display.surfaceless_context());

  qvt::gl::GLView view({0, 0, 5, 3}, context);
  qvt::testing::DrawWith red([](qvt::gl::GLView&, const qvt::gl::Rect&) {
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  });
  view.SetDelegate(&red);
  const auto image = view.Snapshot();
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 5);
  ASSERT_EQ(image->height, 3);
  // Bytes 0, 1 and 3 of each pixel are checked: red full, green zero, alpha full.
  for (size_t i = 0; i < image->pixels.size(); i += 4) {
    ASSERT_EQ(image->pixels[i], 255);
    ASSERT_EQ(image->pixels[i + 1], 0);
    ASSERT_EQ(image->pixels[i + 3], 255);
  }
  // Leaves no context current on this thread before the next case runs.
  Context::SetCurrent(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    All, ContextOnPlatform,
    ::testing::Values(PlatformCase{Platform::kSurfaceless, false}, PlatformCase{Platform::kSurfaceless, true},
                      PlatformCase{Platform::kDevice, false}, PlatformCase{Platform::kDefault, false}),
    [](const ::testing::TestParamInfo<PlatformCase>& info) {
      // Case names are the platform name, with _pbuffer added when the pbuffer is forced.
      return std::string(qvt::gl::PlatformName(info.param.platform)) + (info.param.force_pbuffer ? "_pbuffer" : "");
    });

TEST(Context, CurrentIsPerThreadAndForgottenWithTheContext) {
  QVT_REQUIRE_EGL();
  auto a = Context::Create();
  auto b = Context::Create();
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(Context::SetCurrent(a));
  EXPECT_EQ(Context::Current(), a);
  EXPECT_TRUE(a->IsCurrent());
  {
    // ScopedCurrent makes b current for this block and restores a when the block ends.
    qvt::gl::ScopedCurrent scoped(b);
    ASSERT_TRUE(scoped.ok());
    EXPECT_EQ(Context::Current(), b);
  }
  EXPECT_EQ(Context::Current(), a);  // put back

  std::shared_ptr<Context> seen_on_other_thread = a;
  // A new thread starts with no current context even though a is current here.
  std::thread([&] { seen_on_other_thread = Context::Current(); }).join();
  EXPECT_EQ(seen_on_other_thread, nullptr);

  a.reset();  // freeing the current context leaves none current
  EXPECT_EQ(Context::Current(), nullptr);
  ASSERT_TRUE(Context::SetCurrent(b));
  ASSERT_TRUE(Context::SetCurrent(nullptr));
  EXPECT_EQ(Context::Current(), nullptr);
}

}  // namespace

// A display holds the driver (and llvmpipe's threads) only while a context
// made on it lives: a screen that goes leaves nothing running behind it, and
// the next context brings the display up again and draws.
TEST(Context, TheDisplayIsUpWhileAContextLivesAndComesBackForTheNext) {
  QVT_REQUIRE_EGL();
  Display& display = Display::Default();
  // Expects that no context from an earlier test is still alive to hold the display up.
  EXPECT_FALSE(display.initialized());
  for (int round = 0; round < 3; ++round) {
    auto a = Context::Create();
    auto b = Context::Create();
    ASSERT_TRUE(a && b) << "round " << round;
    EXPECT_TRUE(display.initialized());
    a.reset();
    // Releasing one of two contexts keeps the display up.
    EXPECT_TRUE(display.initialized()) << "b still holds it";
    qvt::gl::GLView view({0, 0, 2, 2}, b);
    qvt::testing::DrawWith green([](qvt::gl::GLView&, const qvt::gl::Rect&) {
      glClearColor(0, 1, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    });
    view.SetDelegate(&green);
    const auto image = view.Snapshot();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels[1], 255);
    // The view and the current binding are cleared first so that nothing else is using the context
    // when b is released.
    view.SetContext(nullptr);
    Context::SetCurrent(nullptr);
    b.reset();
    // Once the last context is gone the display must be down, and the next round must bring it up
    // again.
    EXPECT_FALSE(display.initialized()) << "round " << round;
  }
}
