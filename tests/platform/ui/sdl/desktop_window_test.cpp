// The desktop window on a virtual X display: it opens one window with its
// title and none that goes again, however it draws; minimising and restoring
// reach their callbacks once each, closing reaches its own, the window
// shows the renderer's picture, while a push slides the window presents the
// frames in between, and with the window
// open the app's GL contexts (the live pictures) can still be made current
// on the main thread. Drawn with GL, the window shows live pictures as the
// CPU renderer does, uploads only their planes while nothing else changes,
// and takes turns with the app's contexts. While live pictures come and
// nothing animates, the pictures' frames take the ticks over.
#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/bundle.h"
#include "platform/core/image.h"
#include "platform/core/main_loop.h"
#include "platform/gl/context.h"
#include "platform/ui/animation.h"
#include "platform/ui/driver.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/object.h"
#include "platform/ui/sdl/desktop_window.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "tests/platform/gl/gl_test_support.h"
#include "tests/tools/terminal/desktop_children.h"

// Last: Xlib's macros (None, Status, Bool) would reach the headers above.
#include <X11/Xlib.h>

namespace {

void PushWindowEvent(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  SDL_PushEvent(&e);
}

// Tests on a virtual X display of their own (DISPLAY names it meanwhile),
// skipped where Xvfb is missing or cannot start one.
class OnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (desktop_test::Shell("command -v Xvfb >/dev/null && echo ok") != "ok\n") GTEST_SKIP() << "no Xvfb";
    display_ = std::make_unique<desktop_test::VirtualDisplay>();
    if (display_->name().empty()) GTEST_SKIP() << "Xvfb could not start a display";
    ::setenv("DISPLAY", display_->name().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("DISPLAY");
    display_.reset();
  }
  std::string display() const { return display_->name(); }
  // Whether ImageMagick's import is here to look at what X shows.
  static bool HasImport() { return desktop_test::Shell("command -v import >/dev/null && echo ok") == "ok\n"; }

 private:
  std::unique_ptr<desktop_test::VirtualDisplay> display_;
};
class DesktopWindowEvents : public OnDisplay {};
class DesktopWindowFrames : public OnDisplay {};
class DesktopWindowGL : public OnDisplay {};

TEST_F(DesktopWindowEvents, MinimiseRestoreAndCloseReachTheirCallbacks) {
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
}

// What a second client of the X server sees of the top-level windows: those
// made and those gone since the last look, and which carry a name.
class TopLevelWindows {
 public:
  explicit TopLevelWindows(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (!x_) return;
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
  }
  ~TopLevelWindows() {
    if (x_) XCloseDisplay(x_);
  }
  bool connected() const { return x_ != nullptr; }

  struct Changes {
    std::vector<uint64_t> made, gone;
  };
  // What the server did to the root's children up to now.
  Changes Look() {
    Changes changes;
    XSync(x_, False);
    while (XPending(x_) > 0) {
      XEvent event;
      XNextEvent(x_, &event);
      if (event.type == CreateNotify) changes.made.push_back(event.xcreatewindow.window);
      if (event.type == DestroyNotify) changes.gone.push_back(event.xdestroywindow.window);
    }
    return changes;
  }
  // The root's children named `name`, as `xdotool search --name` finds them.
  std::vector<uint64_t> Named(const std::string& name) {
    std::vector<uint64_t> named;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) return named;
    for (unsigned int i = 0; i < count; ++i) {
      char* title = nullptr;
      if (XFetchName(x_, children[i], &title) && title) {
        if (name == title) named.push_back(children[i]);
        XFree(title);
      }
    }
    if (children) XFree(children);
    return named;
  }
  bool Viewable(uint64_t window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x_, window, &attributes) && attributes.map_state == IsViewable;
  }

 private:
  Display* x_;
};

// However the window draws (the CPU, GL, or GL asked for and left because
// the GL here is a software rasterizer), the app makes one window with its
// title, and no other that is gone again: a script that looks for the
// window by its title must not find one that is about to go.
TEST_F(DesktopWindowEvents, OpensOneWindowWithItsTitleAndNoneThatGoesAgain) {
  TopLevelWindows x(display());
  ASSERT_TRUE(x.connected());
  // In the app its live pictures' contexts keep the GL driver loaded for
  // the life of the process; one made here does the same. Otherwise the
  // driver goes with the last GL window, and the leak checker can no longer
  // place the caches it keeps.
  std::string error;
  qvt::gl::Context::Create(qvt::gl::RenderingApi::kOpenGLES2, &error).reset();
  for (const auto& [gl, word] : {std::pair{qvt::ui::WindowGL::kOff, "off"}, {qvt::ui::WindowGL::kAuto, "auto"},
                                  {qvt::ui::WindowGL::kOn, "on"}}) {
    SCOPED_TRACE(::testing::Message() << "--window-gl " << word);
    qvt::ManualClock clock;
    qvt::MainLoop loop(clock);
    qvt::ScopedMainLoop scoped(loop);
    auto window = std::make_shared<qvt::ui::Window>(qvt::ui::Rect(0, 0, 160, 120));
    window->MakeKeyAndVisible();
    x.Look();

    std::string why;
    auto desktop = qvt::ui::DesktopWindow::Open(window, {1, "qvt-start", {}, gl}, &why);
    ASSERT_NE(desktop, nullptr) << why;
    const auto changes = x.Look();
    EXPECT_EQ(changes.gone, std::vector<uint64_t>{});
    EXPECT_NE(std::find(changes.made.begin(), changes.made.end(), desktop->native_id()), changes.made.end());
    EXPECT_EQ(x.Named("qvt-start"), std::vector<uint64_t>{desktop->native_id()});
    EXPECT_TRUE(x.Viewable(desktop->native_id()));
    if (gl == qvt::ui::WindowGL::kOff) {
      EXPECT_FALSE(desktop->draws_with_gl());
    }
    // It shows its picture whichever way it draws.
    desktop->Pump();
    EXPECT_GE(desktop->presents(), 1);

    desktop.reset();
    EXPECT_EQ(x.Named("qvt-start"), std::vector<uint64_t>{});
  }
}

// The mean difference of two RGB(A) pictures of one size per channel (255
// when their sizes differ).
double MeanDifference(const qvt::Image& a, const qvt::Image& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 255;
  int64_t sum = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const uint8_t* p = &a.pixels[(static_cast<size_t>(y) * a.width + x) * a.channels()];
      const uint8_t* q = &b.pixels[(static_cast<size_t>(y) * b.width + x) * b.channels()];
      for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - q[c]);
    }
  }
  return static_cast<double>(sum) / (3.0 * a.width * a.height);
}

// What the X server shows of a window, as pictures in a folder of their
// own that goes with the grabber.
class Grabber {
 public:
  explicit Grabber(std::string display)
      : display_(std::move(display)),
        dir_(std::filesystem::temp_directory_path() / ("qvt_sdl_shots_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~Grabber() { std::filesystem::remove_all(dir_); }
  qvt::Image Grab(uint64_t window) {
    const auto file = dir_ / ("shot" + std::to_string(shots_++) + ".png");
    desktop_test::Shell("DISPLAY=" + display_ + " timeout 10 import -window " + std::to_string(window) + " png:" +
                        file.string() + " 2>&1");
    auto image = qvt::LoadImageFile(file);
    return image ? *image : qvt::Image{};
  }

 private:
  std::string display_;
  std::filesystem::path dir_;
  int shots_ = 0;
};

class Colored : public qvt::ui::ViewController {
 public:
  explicit Colored(qvt::ui::Color c) : color_(c) {}
  void ViewDidLoad() override { view()->SetBackgroundColor(color_); }

 private:
  qvt::ui::Color color_;
};

TEST_F(DesktopWindowFrames, APushIsPresentedSlidingAndPresentingStopsWhenItEnds) {
  using namespace std::chrono_literals;
  if (!HasImport()) GTEST_SKIP() << "ImageMagick's import is not installed";
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  qvt::ManualClock clock;
  qvt::MainLoop loop(clock);
  qvt::ScopedMainLoop scoped(loop);
  auto window = std::make_shared<qvt::ui::Window>();
  qvt::ui::Driver driver(window);
  auto nav = std::make_shared<qvt::ui::NavigationController>(std::make_shared<Colored>(qvt::ui::Color::Red()));
  window->SetRootViewController(nav);
  window->MakeKeyAndVisible();
  driver.RunUntilIdle();
  std::string why;
  auto desktop = qvt::ui::DesktopWindow::Open(window, {}, &why);
  ASSERT_NE(desktop, nullptr) << why;
  // The display's rate, never above 60 frames a second.
  EXPECT_GE(desktop->frame(), std::chrono::duration_cast<qvt::Duration>(std::chrono::duration<double>(1.0 / 60)));
  ASSERT_NE(desktop->native_id(), 0u);
  Grabber grabber(display());
  auto grab = [&] { return grabber.Grab(desktop->native_id()); };

  desktop->Pump();
  const qvt::Image before = grab();
  ASSERT_FALSE(before.pixels.empty());
  // The window shows the renderer's picture as it stands.
  EXPECT_LT(MeanDifference(before, desktop->renderer().Picture()), 0.01);
  nav->PushViewController(std::make_shared<Colored>(qvt::ui::Color::Blue()), true);
  driver.RunUntilIdle();
  const int64_t presented = desktop->presents();
  driver.Advance(100ms);
  desktop->Pump();
  const qvt::Image early = grab();
  driver.Advance(120ms);
  desktop->Pump();
  const qvt::Image later = grab();
  EXPECT_EQ(desktop->presents(), presented + 2);
  driver.FinishAnimations();
  desktop->Pump();
  const qvt::Image after = grab();
  // At rest nothing more is presented.
  const int64_t rested = desktop->presents();
  driver.Advance(100ms);
  desktop->Pump();
  desktop->Pump();
  EXPECT_EQ(desktop->presents(), rested);
  EXPECT_FALSE(qvt::ui::AnimationsRunning());

  EXPECT_GT(MeanDifference(before, after), 50);
  for (const qvt::Image* mid : {&early, &later}) {
    EXPECT_GT(MeanDifference(*mid, before), 5);
    EXPECT_GT(MeanDifference(*mid, after), 5);
  }
  EXPECT_GT(MeanDifference(early, later), 5);

  desktop.reset();
}

TEST_F(DesktopWindowFrames, LivePicturesTakeTheTicksOverWhileNothingAnimates) {
  using namespace std::chrono_literals;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  qvt::ManualClock clock;
  qvt::MainLoop loop(clock);
  qvt::ScopedMainLoop scoped(loop);
  auto window = std::make_shared<qvt::ui::Window>();
  auto box = std::make_shared<qvt::ui::View>(qvt::ui::Rect(0, 0, 50, 50));
  window->AddSubview(box);
  window->MakeKeyAndVisible();
  std::string why;
  auto desktop = qvt::ui::DesktopWindow::Open(window, {1, "ticks", 10ms}, &why);
  ASSERT_NE(desktop, nullptr) << why;
  desktop->Start(loop);
  // Pictures 25 a second for `span`; the looks meanwhile.
  auto pictures = [&](qvt::Duration span) {
    const int64_t before = desktop->looks();
    for (qvt::Duration at{}; at < span; at += 40ms) {
      qvt::ui::RequestVideoFrame();
      loop.AdvanceAndRun(40ms);
    }
    return desktop->looks() - before;
  };
  auto rest = [&](qvt::Duration span) {
    const int64_t before = desktop->looks();
    loop.AdvanceAndRun(span);
    return desktop->looks() - before;
  };

  EXPECT_EQ(rest(100ms), 10);      // a look every tick
  EXPECT_EQ(pictures(400ms), 10);  // a look a picture, no tick between
  // The ticks come back once the pictures stop: the hold after the last
  // picture, which came 40 ms ago.
  EXPECT_EQ(rest(qvt::ui::DesktopWindow::kPictureHold - 40ms - 1ms), 0);
  EXPECT_EQ(rest(1ms), 1);
  EXPECT_EQ(rest(100ms), 10);
  // While something animates the ticks go on beside the pictures.
  qvt::ui::Animate(1s, [&] { box->SetAlpha(0.2); });
  EXPECT_GE(pictures(400ms), 10 + 40 - 1);

  desktop.reset();
}

TEST_F(DesktopWindowEvents, LeavesTheMainThreadToTheAppsGLContexts) {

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
}

// Smooth pictures (bilinear scaling by GL and by libyuv then agree to a
// level or two), each moved along by its serial, drawn with the live
// renderer's shader pair.
class GradientSource final : public qvt::testing::TestPictureSource {
 public:
  void Next(int width, int height) {
    const Planes p = NewPicture(width, height);
    const uint64_t serial = picture_serial();
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        p.y[r * width + c] = static_cast<uint8_t>(16 + (200 * c / width + 8 * serial) % 220);
      }
    }
    for (int r = 0; r < p.chroma_height; ++r) {
      for (int c = 0; c < p.chroma_width; ++c) {
        p.u[r * p.chroma_width + c] = static_cast<uint8_t>(60 + 120 * r / p.chroma_height);
        p.v[r * p.chroma_width + c] = static_cast<uint8_t>(200 - 120 * c / p.chroma_width);
      }
    }
  }
  std::optional<qvt::gl::ShaderSources> PictureShaders() const override {
    auto vertex = qvt::Bundle::Main().ShaderSource("Shader", "vsh");
    auto fragment = qvt::Bundle::Main().ShaderSource("Shader", "fsh");
    if (!vertex || !fragment) return std::nullopt;
    return qvt::gl::ShaderSources{*vertex, *fragment};
  }
};

TEST_F(DesktopWindowGL, LivePicturesDrawnInTheWindowsContextShowWhatTheCPUDraws) {
  if (!HasImport()) GTEST_SKIP() << "ImageMagick's import is not installed";
  Grabber grabber(display());

  // Upright, then as a phone turned to landscape shows it.
  for (const int quarters : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << quarters << " quarter turns");
    qvt::ManualClock clock;
    qvt::MainLoop loop(clock);
    qvt::ScopedMainLoop scoped(loop);
    const qvt::ui::Rect upright(0, 0, 284, 160);
    auto window = std::make_shared<qvt::ui::Window>(
        quarters ? qvt::ui::Rect(0, 0, upright.height(), upright.width()) : upright);
    auto root = std::make_shared<qvt::ui::View>(upright);
    root->SetTransform(qvt::ui::Transform::Rotation(quarters * std::numbers::pi / 2));
    root->SetCenter(window->bounds().Center());
    window->AddSubview(root);
    auto host = std::make_shared<qvt::ui::GLHostView>(root->bounds());
    root->AddSubview(host);
    // A bar over the picture, half see-through.
    auto bar = std::make_shared<qvt::ui::View>(qvt::ui::Rect(0, 120, 284, 40));
    bar->SetBackgroundColor(qvt::ui::Color::White().WithAlpha(0.5));
    root->AddSubview(bar);
    GradientSource source;
    qvt::gl::GLView gl;
    gl.SetDirectSource(&source);
    host->SetGLView(&gl);
    window->MakeKeyAndVisible();
    source.Next(640, 360);

    std::string why;
    auto desktop = qvt::ui::DesktopWindow::Open(window, {2, "gl", {}, qvt::ui::WindowGL::kOn}, &why);
    ASSERT_NE(desktop, nullptr) << why;
    if (!desktop->draws_with_gl()) GTEST_SKIP() << "no GL window here: " << desktop->gl_error();
    auto grab = [&] { return grabber.Grab(desktop->native_id()); };
    // How far the window is from what the CPU renderer draws of the same
    // tree and picture.
    auto off_cpu = [&] {
      const qvt::Image shown = grab();
      return MeanDifference(shown, qvt::ui::RenderWindow(*window, 2));
    };

    desktop->Pump();
    int64_t trees = desktop->trees_uploaded(), pictures = desktop->pictures_uploaded();
    EXPECT_GE(pictures, 1);
    EXPECT_LT(off_cpu(), 1.5);

    // Only new pictures: their planes go up, the latest alone, and the
    // tree is neither painted nor uploaded again.
    const int64_t renders = desktop->renderer().renders();
    source.Next(640, 360);
    source.Next(640, 360);
    desktop->Pump();
    EXPECT_EQ(desktop->renderer().renders(), renders);
    EXPECT_EQ(desktop->trees_uploaded(), trees);
    EXPECT_EQ(desktop->pictures_uploaded(), ++pictures);
    EXPECT_LT(off_cpu(), 1.5);

    // The app's own contexts take the main thread between frames (a
    // renderer set up, a dewarp read back); the window's comes back.
    std::string error;
    auto context = qvt::gl::Context::Create(qvt::gl::RenderingApi::kOpenGLES2, &error);
    ASSERT_NE(context, nullptr) << error;
    // A picture of another size, and back: the tree is painted again
    // around it.
    for (const auto& [width, height] : {std::pair{320, 240}, std::pair{640, 360}}) {
      SCOPED_TRACE(::testing::Message() << width << "x" << height);
      EXPECT_TRUE(qvt::gl::Context::SetCurrent(context));
      source.Next(width, height);
      desktop->Pump();
      EXPECT_EQ(desktop->pictures_uploaded(), ++pictures);
      EXPECT_EQ(desktop->trees_uploaded(), ++trees);
      EXPECT_LT(off_cpu(), 1.5);
    }
    qvt::gl::Context::SetCurrent(nullptr);
    context.reset();

    host->SetGLView(nullptr);
    desktop.reset();
  }
}

TEST(WindowGLSetting, ParsesItsThreeWords) {
  EXPECT_EQ(qvt::ui::ParseWindowGL("auto"), qvt::ui::WindowGL::kAuto);
  EXPECT_EQ(qvt::ui::ParseWindowGL("on"), qvt::ui::WindowGL::kOn);
  EXPECT_EQ(qvt::ui::ParseWindowGL("off"), qvt::ui::WindowGL::kOff);
  EXPECT_EQ(qvt::ui::ParseWindowGL("yes"), std::nullopt);
}

}  // namespace
