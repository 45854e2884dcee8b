/*
 * Drives the view's frame loop from a repeating main-loop timer. view() loads the view lazily,
 * makes the controller its delegate and calls Reschedule(), which cancels any old timer before
 * scheduling a new one while the view is loaded and not paused. Each tick runs Frame(), which
 * records the gap since the last tick, calls Update() and then Display(). Rate and pause changes
 * reschedule the timer; UnloadView() stops it before freeing the view.
 */
#include "platform/gl/view_controller.h"

#include <algorithm>

namespace qvt::gl {

GLViewController::GLViewController(MainLoop& loop) : loop_(loop) {}

GLViewController::~GLViewController() {
  timers_.CancelAll();
  if (view_) view_->SetDelegate(nullptr);
}

GLView& GLViewController::view() {
  if (!view_) {
    view_ = LoadView();
    if (!view_) view_ = std::make_unique<GLView>();
    view_->SetDelegate(this);
    ViewDidLoad();
    Reschedule();
  }
  return *view_;
}

std::unique_ptr<GLView> GLViewController::LoadView() { return std::make_unique<GLView>(); }

void GLViewController::UnloadView() {
  if (!view_) return;
  frame_timer_.Invalidate();
  frame_timer_ = Timer();
  view_->SetDelegate(nullptr);
  view_.reset();
  ViewDidUnload();
}

void GLViewController::DrawInRect(GLView&, const Rect&) {}

int GLViewController::frames_per_second() const {
  const int preferred = std::clamp(preferred_fps_, 1, kDisplayRefreshRate);
  // Rounds the divisor up, so the rate never exceeds the preference: 24 gives divisor (60+23)/24 =
  // 3 and a rate of 60/3 = 20, while 30 gives divisor 2 and stays 30. The clamp keeps the divisor
  // between 1 and 60, so zero or negative preferences cannot divide by zero.
  const int divisor = (kDisplayRefreshRate + preferred - 1) / preferred;
  return kDisplayRefreshRate / divisor;
}

void GLViewController::SetPreferredFramesPerSecond(int fps) {
  preferred_fps_ = fps;
  Reschedule();
}

void GLViewController::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  updated_once_ = false;  // a pause is not a slow frame
  Reschedule();
}

void GLViewController::Reschedule() {
  frame_timer_.Invalidate();
  frame_timer_ = Timer();
  if (!view_ || paused_) return;
  const Duration interval = std::chrono::duration_cast<Duration>(std::chrono::seconds(1)) / frames_per_second();
  frame_timer_ = loop_.ScheduleTimer(interval, true, [this] { Frame(); }, &timers_);
}

void GLViewController::Frame() {
  if (!view_ || paused_) return;
  const auto now = loop_.clock().Now();
  // The first tick after loading or unpausing reports zero rather than a gap that includes the
  // pause.
  since_last_update_ = updated_once_ ? now - last_update_ : Duration::zero();
  last_update_ = now;
  updated_once_ = true;
  Update();
  // view_ is checked again because Update() may have unloaded the view.
  if (view_ && view_->Display()) ++frames_displayed_;
}

}  // namespace qvt::gl
