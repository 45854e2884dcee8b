// A view controller for one GL view with a frame loop: at the chosen rate,
// on the main loop, it calls Update() and then has the view draw (the view's
// delegate is the controller, so DrawInRect() draws).
//
// Main thread only. The loop runs while the view is loaded and the
// controller is not paused. Do not destroy the controller from inside its
// own Update() or DrawInRect().
#pragma once

#include <cstdint>
#include <memory>

#include "base/clock.h"
#include "platform/core/main_loop.h"
#include "platform/gl/view.h"

namespace qvt::gl {

// The display refresh the frame rate divides.
inline constexpr int kDisplayRefreshRate = 60;
inline constexpr int kDefaultFramesPerSecond = 30;

class GLViewController : public GLViewDelegate {
 public:
  explicit GLViewController(MainLoop& loop = MainLoop::Main());
  ~GLViewController() override;
  GLViewController(const GLViewController&) = delete;
  GLViewController& operator=(const GLViewController&) = delete;

  // Loads the view on first use (LoadView, then ViewDidLoad) and starts the
  // frame loop unless paused.
  GLView& view();
  bool IsViewLoaded() const { return view_ != nullptr; }
  // Stops the loop and frees the view (ViewDidUnload follows); the next
  // view() loads a new one.
  void UnloadView();

  int preferred_frames_per_second() const { return preferred_fps_; }
  void SetPreferredFramesPerSecond(int fps);
  // The rate the loop really runs at: the preferred one rounded down to a
  // whole fraction of the display refresh (30 stays 30, 24 becomes 20).
  int frames_per_second() const;
  bool paused() const { return paused_; }
  void SetPaused(bool paused);

  int64_t frames_displayed() const { return frames_displayed_; }
  // Loop-clock time between the last two Update() calls.
  Duration time_since_last_update() const { return since_last_update_; }

  MainLoop& loop() const { return loop_; }

 protected:
  // Makes the view; the default one has an empty frame and no context.
  virtual std::unique_ptr<GLView> LoadView();
  virtual void ViewDidLoad() {}
  virtual void ViewDidUnload() {}
  // Per-frame hook before drawing.
  virtual void Update() {}
  void DrawInRect(GLView& view, const Rect& rect) override;

 private:
  void Frame();
  void Reschedule();

  MainLoop& loop_;
  TimerOwner timers_;
  Timer frame_timer_;
  std::unique_ptr<GLView> view_;
  int preferred_fps_ = kDefaultFramesPerSecond;
  bool paused_ = false;
  int64_t frames_displayed_ = 0;
  Clock::TimePoint last_update_{};
  bool updated_once_ = false;
  Duration since_last_update_{0};
};

}  // namespace qvt::gl
