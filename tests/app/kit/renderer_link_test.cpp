#include "app/kit/renderer_link.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "app/kit/my_gl_view_controller.h"
#include "tests/app/kit/test_pictures.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::MyGLViewController;
using qvt::RendererLink;

RendererLink::Factory MakeRenderer(qvt::MainLoop& loop, int* made = nullptr) {
  return [&loop, made](std::shared_ptr<qvt::YUVPictureSlot> picture, int width, int height) {
    if (made) ++*made;
    auto renderer = std::make_unique<MyGLViewController>(loop, std::move(picture), qvt::Bundle::Main());
    renderer->view().SetFrame({0, 0, static_cast<double>(width), static_cast<double>(height)});
    return renderer;
  };
}

// The first picture returns at once on the decoder thread; the main loop
// makes the renderer, which draws that very picture.
TEST(RendererLink, FirstPictureMakesTheRendererWithoutWaiting) {
  QVT_REQUIRE_EGL();
  qvt::ManualClock clock;
  qvt::MainLoop loop(clock);
  int made = 0;
  RendererLink link(loop, MakeRenderer(loop, &made));
  const auto white = qvt::testing::FlatPicture(12, 6, 255, 128, 128);
  std::thread decoder([&] {
    EXPECT_TRUE(link.Deliver(white.data(), static_cast<int32_t>(white.size()), 12, 6));
    EXPECT_TRUE(link.Deliver(white.data(), static_cast<int32_t>(white.size()), 12, 6));
    EXPECT_FALSE(link.Deliver(white.data(), 5, 12, 6));
  });
  decoder.join();  // nobody ran the main loop meanwhile
  EXPECT_EQ(link.renderer(), nullptr);
  loop.RunUntilIdle();
  ASSERT_NE(link.renderer(), nullptr);
  EXPECT_EQ(made, 1);
  loop.AdvanceAndRun(std::chrono::duration_cast<qvt::Duration>(1s) / 30);
  const auto codes = link.renderer()->view().ReadPixelsRgb565();
  ASSERT_TRUE(codes);
  EXPECT_EQ(codes->size(), 72u);
  EXPECT_EQ(codes->front(), 0xFFFF);

  link.TearDown();
  EXPECT_EQ(link.renderer(), nullptr);
  EXPECT_FALSE(link.Deliver(white.data(), static_cast<int32_t>(white.size()), 12, 6));
  EXPECT_EQ(loop.PendingCount(), 0u);
  qvt::gl::Context::SetCurrent(nullptr);
}

// The screen's teardown on the main thread races the first picture on the
// decoder thread, which delivers under the device's picture-delegate lock
// that the teardown takes to clear the delegate. Every round finishes: the
// renderer is made or never made, and nothing is made after the teardown.
TEST(RendererLink, FirstPictureRacesTheScreensTeardown) {
  QVT_REQUIRE_EGL();
  const auto picture = qvt::testing::FlatPicture(16, 8, 200, 100, 150);
  const auto len = static_cast<int32_t>(picture.size());
  int made_total = 0;
  for (int round = 0; round < 200; ++round) {
    qvt::MainLoop loop;
    int made = 0;
    auto link = std::make_unique<RendererLink>(loop, MakeRenderer(loop, &made));
    std::mutex delegate_lock;
    bool delegate_set = true;
    std::thread decoder([&] {
      for (int i = 0; i < 3; ++i) {
        std::lock_guard<std::mutex> lock(delegate_lock);
        if (!delegate_set) return;
        link->Deliver(picture.data(), len, 16, 8);
      }
    });
    switch (round % 4) {  // how far the main thread gets before leaving
      case 0: break;
      case 1: loop.RunUntilIdle(); break;
      case 2: loop.RunUntil([&] { return link->renderer() != nullptr; }, 2s); break;
      case 3: std::this_thread::yield(); loop.RunUntilIdle(); break;
    }
    {
      std::lock_guard<std::mutex> lock(delegate_lock);
      delegate_set = false;  // the screen clears the device's picture delegate
    }
    link.reset();
    decoder.join();
    loop.RunUntilIdle();
    EXPECT_LE(made, 1);
    EXPECT_EQ(loop.PendingCount(), 0u) << "round " << round;
    made_total += made;
  }
  EXPECT_GE(made_total, 50);  // the rounds that waited for the renderer got one
  qvt::gl::Context::SetCurrent(nullptr);
}

}  // namespace
