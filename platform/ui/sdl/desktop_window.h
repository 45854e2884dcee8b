// The app in a desktop window: an SDL2 window at the screen's size times a
// scale that shows the renderer's picture of a ui::Window, presented again
// only when the tree would draw differently: every frame while something
// animates (at the display's rate, at most 60 a second), none once it stops. Mouse presses, drags and
// releases become touches, the wheel scrolls the scroll view under the
// pointer, typed text and the delete and return keys go to the field being
// edited. Everything happens on the main loop's thread: a timer on the loop
// takes SDL's events and presents; a new live picture (RequestVideoFrame)
// has it present at once. While live pictures come at least every
// kPictureHold and nothing animates, the pictures' frames also take the
// events and the timer rests: a wake-up a picture instead of a tick every
// frame besides (wake-ups are most of what a window costs at rest), and
// input waits at most kPictureHold. Frames are drawn on the CPU or, by
// DesktopOptions::gl, with GL in the window's own context.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/main_loop.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace qvt::ui {

// Whether there is a display to open a window on ($DISPLAY or
// $WAYLAND_DISPLAY set).
bool DisplayAvailable();

// How the window's frames are drawn.
enum class WindowGL {
  // On the CPU: the renderer paints straight into the window's pixels and
  // live pictures are converted there with libyuv.
  kOff,
  // With GL in the window's own context (GLCompositor): live pictures go
  // up as planes and are drawn with their renderers' shaders, under the
  // tree's picture. Falls back to kOff when no context can be made.
  kOn,
  // kOn where the window's GL is a hardware one, else kOff (a software
  // rasterizer draws slower than libyuv converts).
  kAuto,
};

// "off", "on" or "auto"; nothing for anything else.
std::optional<WindowGL> ParseWindowGL(std::string_view text);

struct DesktopOptions {
  double scale = 1;
  std::string title = "qvt";
  // How often SDL's events are taken (and the picture checked); zero for
  // the display's refresh rate, at most 60 a second.
  Duration frame{};
  WindowGL gl = WindowGL::kOff;
};

class DesktopWindow {
 public:
  static constexpr auto kPictureHold = std::chrono::milliseconds(50);

  // Null, and why in `error`, when SDL cannot open a window. Call on the
  // main loop's thread.
  static std::unique_ptr<DesktopWindow> Open(std::shared_ptr<Window> window, DesktopOptions options,
                                             std::string* error = nullptr);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Takes SDL's events and presents when the picture changed; `Start`
  // does this on a timer of the loop.
  void Pump();
  void Start(MainLoop& loop = MainLoop::Main());
  void Stop();

  // Called when the user closes the window.
  void SetOnClose(std::function<void()> on_close) { on_close_ = std::move(on_close); }
  // Called when the window is minimised and when it is shown again.
  void SetOnMinimize(std::function<void()> on_minimize) { on_minimize_ = std::move(on_minimize); }
  void SetOnRestore(std::function<void()> on_restore) { on_restore_ = std::move(on_restore); }

  const Renderer& renderer() const { return renderer_; }
  int64_t presents() const { return presents_; }
  // Looks at SDL's events and the tree (Pump).
  int64_t looks() const { return looks_; }
  // The time between two looks at the picture (DesktopOptions::frame).
  Duration frame() const { return options_.frame; }
  // The X11 window id (0 elsewhere), for tools that click and look.
  uint64_t native_id() const;

  // Whether frames are drawn with GL (DesktopOptions::gl), and the GL
  // renderer's name then.
  bool draws_with_gl() const;
  const std::string& gl_renderer() const { return gl_renderer_; }
  // Why GL was asked for and not used (empty otherwise).
  const std::string& gl_error() const { return gl_error_; }
  // With GL: live pictures put up as textures, and pictures of the tree.
  int64_t pictures_uploaded() const;
  int64_t trees_uploaded() const;

 private:
  DesktopWindow(std::shared_ptr<Window> window, DesktopOptions options);
  void Handle(const void* event);
  void Present(bool render);
  void PresentWithGL(bool render);
  // Gives the window, made for GL, its context and compositor when
  // options_.gl asks and it can be; leaves it without them otherwise.
  void OpenGL();
  Point ToPoints(double x, double y) const;
  void UpdateTextInput();

  std::shared_ptr<Window> window_;
  DesktopOptions options_;
  Renderer renderer_;
  struct Sdl;
  std::unique_ptr<Sdl> sdl_;
  Timer timer_;
  // What a decoder thread's request for a frame reaches (RequestVideoFrame).
  struct FrameAsks;
  std::shared_ptr<FrameAsks> frame_asks_;
  std::function<void()> on_close_;
  std::function<void()> on_minimize_;
  std::function<void()> on_restore_;
  bool minimized_ = false;
  bool mouse_down_ = false;
  int touch_id_ = 0;
  bool text_input_ = false;
  int64_t presents_ = 0;
  int64_t looks_ = 0;
  std::string gl_renderer_;
  std::string gl_error_;
  // The renders whose picture the compositor holds.
  int64_t tree_renders_ = -1;
};

}  // namespace qvt::ui
