// The sample app in a real SDL2 window on a virtual X display: a
// screenshot of the window is the renderer's picture, typed keys reach the
// field being edited, and a click where a button is pushes the next screen.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/image.h"
#include "tests/tools/terminal/desktop_children.h"

namespace {

namespace fs = std::filesystem;
using desktop_test::Child;
using desktop_test::Shell;
using desktop_test::VirtualDisplay;

// Mean and largest difference of two RGB(A) pictures of one size.
bool SamePicture(const qvt::Image& a, const qvt::Image& b, std::string* why) {
  if (a.width != b.width || a.height != b.height) {
    *why = std::to_string(a.width) + "x" + std::to_string(a.height) + " against " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
    return false;
  }
  int64_t sum = 0;
  int worst = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const uint8_t* p = &a.pixels[(static_cast<size_t>(y) * a.width + x) * a.channels()];
      const uint8_t* q = &b.pixels[(static_cast<size_t>(y) * b.width + x) * b.channels()];
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(p[c] - q[c]);
        sum += d;
        worst = std::max(worst, d);
      }
    }
  }
  const double mean = static_cast<double>(sum) / (3.0 * a.width * a.height);
  *why = "mean difference " + std::to_string(mean) + ", largest " + std::to_string(worst);
  return mean < 0.5 && worst <= 8;
}

TEST(DesktopWindow, ShowsTheRenderersPictureTakesTypingAndAClickPushesTheNextScreen) {
  if (Shell("command -v Xvfb xdotool import >/dev/null && echo ok") != "ok\n") {
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";
  }
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb could not start a display";
  const std::string env = "DISPLAY=" + display.name();
  const fs::path dir = fs::temp_directory_path() / ("qvt_desktop_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  Child app({std::string(QVT_BINARY_DIR) + "/tools/terminal/qvt_terminal", "--scale", "1"},
            {env, "ASAN_OPTIONS=detect_leaks=0"}, true);
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(app.WaitFor("[4] Button \"Watch\"")) << app.Output();
  const std::string x = "DISPLAY=" + display.name() + " timeout 10 ";
  std::string id = Shell(x + "xdotool search --sync --limit 1 --name '^qvt sample$' 2>&1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  ASSERT_FALSE(id.empty()) << "no window";
  ASSERT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;

  // The renderer's picture of the home screen, and the window's, until they
  // agree (the window presents within a frame of a change).
  const fs::path shot = dir / "shot.png", screen = dir / "screen.png";
  app.Send("shot " + shot.string() + " 1");
  ASSERT_TRUE(app.WaitFor("saved 320x568 to " + shot.string())) << app.Output();
  const auto rendered = qvt::LoadImageFile(shot);
  ASSERT_TRUE(rendered);
  std::string why = "no screenshot";
  bool same = false;
  for (int i = 0; i < 50 && !same; ++i) {
    Shell(x + "import -window " + id + " png:" + screen.string() + " 2>&1");
    if (auto grabbed = qvt::LoadImageFile(screen)) same = SamePicture(*grabbed, *rendered, &why);
    if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(same) << why;

  // Typing goes to the field being edited; the return key greets.
  size_t before = app.Output().size();
  Shell(x + "xdotool mousemove --window " + id + " 110 115 click 1 sleep 0.2 type --delay 30 Bo 2>&1");
  Shell(x + "xdotool key Return 2>&1");
  EXPECT_TRUE(app.WaitFor("Label \"Hello, Bo\"", before)) << app.Output().substr(before);

  // A click on the Watch button (at 265, 151 in the window) pushes the live
  // screen.
  before = app.Output().size();
  Shell(x + "xdotool mousemove --window " + id + " 265 151 click 1 2>&1");
  EXPECT_TRUE(app.WaitFor("=== LiveScreen \"Camera 1\" ===", before)) << app.Output().substr(before);

  app.Send("quit");
  EXPECT_TRUE(app.WaitExit(std::chrono::seconds(5)));
  fs::remove_all(dir);
}

}  // namespace
