// The desktop window's own events on a virtual X display: minimising and
// restoring reach their callbacks once each, and closing reaches its own;
// and with the window open, the app's GL contexts (the live pictures) can
// still be made current on the main thread.
#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/main_loop.h"
#include "platform/gl/context.h"
#include "platform/ui/sdl/desktop_window.h"
#include "platform/ui/window.h"
#include "tests/tools/terminal/desktop_children.h"

namespace {

void PushWindowEvent(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  SDL_PushEvent(&e);
}

TEST(DesktopWindowEvents, MinimiseRestoreAndCloseReachTheirCallbacks) {
  if (desktop_test::Shell("command -v Xvfb >/dev/null && echo ok") != "ok\n") GTEST_SKIP() << "no Xvfb";
  desktop_test::VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb could not start a display";
  ::setenv("DISPLAY", display.name().c_str(), 1);
  // The events need no GL behind the window's picture: Mesa's driver,
  // loaded for it and unloaded at exit, leaves data the leak checker can no
  // longer place.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  qvt::ManualClock clock;
  qvt::MainLoop loop(clock);
  qvt::ScopedMainLoop scoped(loop);
  auto window = std::make_shared<qvt::ui::Window>();
  window->MakeKeyAndVisible();
  std::string why;
  auto desktop = qvt::ui::DesktopWindow::Open(window, {}, &why);
  ASSERT_NE(desktop, nullptr) << why;
  std::string calls;
  desktop->SetOnMinimize([&] { calls += "min "; });
  desktop->SetOnRestore([&] { calls += "restore "; });
  desktop->SetOnClose([&] { calls += "close "; });

  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);  // not minimised: nothing
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  desktop->Pump();
  EXPECT_EQ(calls, "min restore close ");
  desktop.reset();
  ::unsetenv("DISPLAY");
}

TEST(DesktopWindowEvents, LeavesTheMainThreadToTheAppsGLContexts) {
  if (desktop_test::Shell("command -v Xvfb >/dev/null && echo ok") != "ok\n") GTEST_SKIP() << "no Xvfb";
  desktop_test::VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb could not start a display";
  ::setenv("DISPLAY", display.name().c_str(), 1);

  qvt::ManualClock clock;
  qvt::MainLoop loop(clock);
  qvt::ScopedMainLoop scoped(loop);
  auto window = std::make_shared<qvt::ui::Window>();
  window->MakeKeyAndVisible();
  std::string why;
  auto desktop = qvt::ui::DesktopWindow::Open(window, {}, &why);
  ASSERT_NE(desktop, nullptr) << why;
  desktop->Pump();
  std::string error;
  auto context = qvt::gl::Context::Create(qvt::gl::RenderingApi::kOpenGLES2, &error);
  if (!context) GTEST_SKIP() << "no EGL context here: " << error;
  EXPECT_TRUE(qvt::gl::Context::SetCurrent(context)) << "a GL context of SDL's own holds the main thread";
  EXPECT_TRUE(context->IsCurrent());
  qvt::gl::Context::SetCurrent(nullptr);
  context.reset();
  desktop.reset();
  ::unsetenv("DISPLAY");
}

}  // namespace
