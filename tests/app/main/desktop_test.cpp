// The app in its SDL2 window on a virtual X display: a click on the about
// item of the tab bar selects that tab.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "device/app_keys.h"
#include "platform/core/bundle.h"
#include "platform/core/files.h"
#include "platform/core/user_defaults.h"
#include "tests/platform/core/temp_dir.h"
#include "tests/tools/terminal/desktop_children.h"

namespace {

using desktop_test::Child;
using desktop_test::Shell;
using desktop_test::VirtualDisplay;

TEST(AppDesktop, AClickOnTheAboutItemSelectsThatTab) {
  if (Shell("command -v Xvfb xdotool >/dev/null && echo ok") != "ok\n") {
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  }
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb could not start a display";

  // An installation that ran this version before: no guide.
  TempDir home;
  qvt::AppPaths::SetHome(home.path());
  qvt::UserDefaults::Standard().SetString(
      qvt::UserDefaultKey::kBundleVersion,
      qvt::Bundle::Main().InfoValue("CFBundleShortVersionString").get<std::string>());

  Child app({std::string(QVT_BINARY_DIR) + "/app/main/qvt", "--home", home.path().string(), "--scale", "1"},
            {"DISPLAY=" + display.name(), "ASAN_OPTIONS=detect_leaks=0"}, true);
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(app.WaitFor("=== QVTLaunchImageController")) << app.Output();
  app.Send("wait 3.5");
  app.Send("screen");
  ASSERT_TRUE(app.WaitFor("in front QVTDeviceListViewController")) << app.Output();

  const std::string x = "DISPLAY=" + display.name() + " timeout 10 ";
  std::string id = Shell(x + "xdotool search --sync --limit 1 --name '^qvt$' 2>&1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  ASSERT_FALSE(id.empty()) << "no window";
  ASSERT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;

  // The about item: x 215 to 310 on the bar at y 519 of a 320 x 568 screen.
  size_t before = app.Output().size();
  Shell(x + "xdotool mousemove --window " + id + " 262 541 click 1 2>&1");
  app.Send("screen");
  EXPECT_TRUE(app.WaitFor("in front QVTAboutViewController \"About\"", before)) << app.Output().substr(before);

  app.Send("quit");
  EXPECT_TRUE(app.WaitExit(std::chrono::seconds(10)));
}

}  // namespace
