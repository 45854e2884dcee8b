/*
 * Tests the GL view controller through a subclass that records each hook it receives. The frame
 * loop starts only once the view is loaded, runs on the main loop driven by a manual clock, stops
 * while paused, follows a new rate, and leaves nothing scheduled after unload. A second test
 * checks how a preferred rate is turned into the rate actually used.
 */
#include "platform/gl/view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::MainLoop;
using qvt::ManualClock;
using qvt::gl::GLViewController;

// Each hook appends its name to calls, so the test can check their order. ViewDidLoad gives the
// view a 4x4 frame and a context so that draws have a drawable.
class Recorder : public GLViewController {
 public:
  using GLViewController::GLViewController;
  std::vector<std::string> calls;

 protected:
  void ViewDidLoad() override {
    calls.push_back("load");
    view().SetFrame({0, 0, 4, 4});
    view().SetContext(qvt::gl::Context::Create());
  }
  void ViewDidUnload() override { calls.push_back("unload"); }
  void Update() override { calls.push_back("update"); }
  void DrawInRect(qvt::gl::GLView&, const qvt::gl::Rect&) override { calls.push_back("draw"); }
};

// The loop runs on the main loop at 30 frames a second, each frame an
// update and then a draw, only while the view is loaded and not paused.
TEST(GLViewController, FrameLoopUpdatesThenDrawsThirtyTimesASecond) {
  QVT_REQUIRE_EGL();
  ManualClock clock;
  MainLoop loop(clock);
  Recorder controller(loop);
  loop.AdvanceAndRun(1s);
  EXPECT_TRUE(controller.calls.empty());  // not loaded, no loop

  // Asking for the view loads it: ViewDidLoad runs once, and from then on the loop ticks.
  controller.view();
  ASSERT_EQ(controller.calls, std::vector<std::string>{"load"});
  controller.calls.clear();
  loop.AdvanceAndRun(1s);
  // One second at 30 frames a second gives 30 frames of two calls each, 60 calls alternating
  // "update" and "draw".
  EXPECT_EQ(controller.frames_displayed(), 30);
  ASSERT_EQ(controller.calls.size(), 60u);
  for (size_t i = 0; i < controller.calls.size(); ++i) {
    EXPECT_EQ(controller.calls[i], i % 2 == 0 ? "update" : "draw");
  }
  EXPECT_EQ(controller.time_since_last_update(), std::chrono::duration_cast<qvt::Duration>(1s) / 30);

  // The paused second adds no frames; the next second at 60 adds 60, so 30 + 60 = 90.
  controller.SetPaused(true);
  loop.AdvanceAndRun(1s);
  EXPECT_EQ(controller.frames_displayed(), 30);
  controller.SetPaused(false);
  controller.SetPreferredFramesPerSecond(60);
  loop.AdvanceAndRun(1s);
  EXPECT_EQ(controller.frames_displayed(), 90);

  controller.calls.clear();
  controller.UnloadView();
  loop.AdvanceAndRun(1s);
  EXPECT_EQ(controller.calls, std::vector<std::string>{"unload"});
  EXPECT_FALSE(controller.IsViewLoaded());
  // After unloading, the loop holds no scheduled ticks.
  EXPECT_EQ(loop.PendingCount(), 0u);
}

TEST(GLViewController, RateIsAWholeFractionOfTheDisplay) {
  MainLoop loop;
  GLViewController controller(loop);
  EXPECT_EQ(controller.frames_per_second(), 30);
  // Each pair is preferred and then actual, as 60 divided by the smallest whole number that keeps
  // it at or below the preferred rate: 45 gives 60/2 = 30, 24 gives 60/3 = 20 and 7 gives 60/10 =
  // 6. 120 is held at 60 and 0 at 1.
  const std::pair<int, int> cases[] = {{60, 60}, {45, 30}, {24, 20}, {15, 15}, {7, 6}, {1, 1}, {0, 1}, {120, 60}};
  for (auto [preferred, actual] : cases) {
    controller.SetPreferredFramesPerSecond(preferred);
    EXPECT_EQ(controller.frames_per_second(), actual) << preferred;
  }
}

}  // namespace
