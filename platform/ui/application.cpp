#include "platform/ui/application.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/notification_center.h"
#include "platform/ui/window.h"

namespace qvt::ui {

Application& Application::Shared() {
  static Application app;
  return app;
}

namespace {
void Post(std::string_view name) { NotificationCenter::Default().Post(name, &Application::Shared()); }
}  // namespace

void Application::Launch(const nlohmann::json& options) {
  state_ = ApplicationState::kInactive;
  if (ApplicationDelegate* d = delegate_.get()) d->DidFinishLaunching(*this, options);
  Post(SystemNotification::kDidFinishLaunching);
  state_ = ApplicationState::kActive;
  if (ApplicationDelegate* d = delegate_.get()) d->DidBecomeActive(*this);
  Post(SystemNotification::kDidBecomeActive);
}

void Application::EnterBackground() {
  if (state_ == ApplicationState::kBackground) return;
  state_ = ApplicationState::kInactive;
  if (ApplicationDelegate* d = delegate_.get()) d->WillResignActive(*this);
  Post(SystemNotification::kWillResignActive);
  state_ = ApplicationState::kBackground;
  if (ApplicationDelegate* d = delegate_.get()) d->DidEnterBackground(*this);
  Post(SystemNotification::kDidEnterBackground);
}

void Application::EnterForeground() {
  if (state_ != ApplicationState::kBackground) return;
  state_ = ApplicationState::kInactive;
  if (ApplicationDelegate* d = delegate_.get()) d->WillEnterForeground(*this);
  Post(SystemNotification::kWillEnterForeground);
  state_ = ApplicationState::kActive;
  if (ApplicationDelegate* d = delegate_.get()) d->DidBecomeActive(*this);
  Post(SystemNotification::kDidBecomeActive);
}

void Application::Terminate() {
  if (ApplicationDelegate* d = delegate_.get()) d->WillTerminate(*this);
  Post(SystemNotification::kWillTerminate);
}

void Application::SetStatusBarHidden(bool hidden, bool /*animated*/) { status_bar_hidden_ = hidden; }

void Application::SetStatusBarStyle(StatusBarStyle style, bool /*animated*/) { status_bar_style_ = style; }

void Application::Reset() {
  state_ = ApplicationState::kActive;
  delegate_.Reset();
  windows_.clear();
  key_window_ = nullptr;
  idle_timer_disabled_ = false;
  status_bar_hidden_ = false;
  status_bar_style_ = StatusBarStyle::kDefault;
  badge_ = 0;
}

void Application::RegisterWindow(Window* window) {
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
}

void Application::UnregisterWindow(Window* window) {
  std::erase(windows_, window);
  if (key_window_ == window) key_window_ = nullptr;
}

void Application::MakeKey(Window* window) {
  RegisterWindow(window);
  key_window_ = window;
}

Screen& Screen::Main() {
  static Screen screen;
  return screen;
}

Rect Screen::ApplicationFrame() const {
  if (Application::Shared().status_bar_hidden()) return bounds();
  return {0, kStatusBarHeight, size_.width, size_.height - kStatusBarHeight};
}

Device& Device::Current() {
  static Device device;
  return device;
}

double Device::SystemVersionNumber() const {
  // "9.3.5" reads as 9.3: strtod stops at the second dot.
  return std::strtod(system_version_.c_str(), nullptr);
}

}  // namespace qvt::ui
