// The application object (state, lifecycle calls and notifications, the
// windows, idle-timer and status-bar flags), the main screen and the
// device's system version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/geometry.h"
#include "platform/ui/object.h"

namespace qvt::ui {

class Application;
class Window;

// The platform's own notification names, posted on the default centre.
namespace SystemNotification {
inline constexpr std::string_view kDidFinishLaunching = "UIApplicationDidFinishLaunchingNotification";
inline constexpr std::string_view kDidBecomeActive = "UIApplicationDidBecomeActiveNotification";
inline constexpr std::string_view kWillResignActive = "UIApplicationWillResignActiveNotification";
inline constexpr std::string_view kDidEnterBackground = "UIApplicationDidEnterBackgroundNotification";
inline constexpr std::string_view kWillEnterForeground = "UIApplicationWillEnterForegroundNotification";
inline constexpr std::string_view kWillTerminate = "UIApplicationWillTerminateNotification";
// User info of the keyboard notifications: "frame" [x, y, width, height]
// in screen coordinates and "duration" in seconds.
inline constexpr std::string_view kKeyboardWillShow = "UIKeyboardWillShowNotification";
inline constexpr std::string_view kKeyboardDidShow = "UIKeyboardDidShowNotification";
inline constexpr std::string_view kKeyboardWillHide = "UIKeyboardWillHideNotification";
inline constexpr std::string_view kKeyboardDidHide = "UIKeyboardDidHideNotification";
// Text input; the object is the field or text view.
inline constexpr std::string_view kTextFieldTextDidBeginEditing = "UITextFieldTextDidBeginEditingNotification";
inline constexpr std::string_view kTextFieldTextDidChange = "UITextFieldTextDidChangeNotification";
inline constexpr std::string_view kTextFieldTextDidEndEditing = "UITextFieldTextDidEndEditingNotification";
inline constexpr std::string_view kTextViewTextDidBeginEditing = "UITextViewTextDidBeginEditingNotification";
inline constexpr std::string_view kTextViewTextDidChange = "UITextViewTextDidChangeNotification";
inline constexpr std::string_view kTextViewTextDidEndEditing = "UITextViewTextDidEndEditingNotification";
}  // namespace SystemNotification

// The simulated keyboard's height in points.
inline constexpr double kKeyboardHeight = 216;

enum class ApplicationState { kActive, kInactive, kBackground };
enum class StatusBarStyle { kDefault, kLightContent };

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool DidFinishLaunching(Application& /*app*/, const nlohmann::json& /*options*/) { return true; }
  virtual void DidBecomeActive(Application& /*app*/) {}
  virtual void WillResignActive(Application& /*app*/) {}
  virtual void DidEnterBackground(Application& /*app*/) {}
  virtual void WillEnterForeground(Application& /*app*/) {}
  virtual void WillTerminate(Application& /*app*/) {}
};

class Application {
 public:
  static Application& Shared();

  ApplicationState state() const { return state_; }
  void SetDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
  ApplicationDelegate* delegate() const { return delegate_.get(); }

  // The lifecycle, in the platform's order; each step calls the delegate
  // and then posts its system notification.
  // Finish launching (state inactive), then become active.
  void Launch(const nlohmann::json& options = nullptr);
  // Resign active, then enter the background.
  void EnterBackground();
  // Enter the foreground, then become active.
  void EnterForeground();
  void Terminate();

  Window* key_window() const { return key_window_; }
  const std::vector<Window*>& windows() const { return windows_; }

  // Whether the display may dim and lock while the app is in use.
  bool idle_timer_disabled() const { return idle_timer_disabled_; }
  void SetIdleTimerDisabled(bool on) { idle_timer_disabled_ = on; }
  bool status_bar_hidden() const { return status_bar_hidden_; }
  void SetStatusBarHidden(bool hidden, bool animated = false);
  StatusBarStyle status_bar_style() const { return status_bar_style_; }
  void SetStatusBarStyle(StatusBarStyle style, bool animated = false);
  int application_icon_badge_number() const { return badge_; }
  void SetApplicationIconBadgeNumber(int n) { badge_ = n; }

  // Back to a fresh, active application without delegate or windows
  // (tests).
  void Reset();

 private:
  friend class Window;
  Application() = default;
  void RegisterWindow(Window* window);
  void UnregisterWindow(Window* window);
  void MakeKey(Window* window);

  ApplicationState state_ = ApplicationState::kActive;
  WeakRef<ApplicationDelegate> delegate_;
  std::vector<Window*> windows_;
  Window* key_window_ = nullptr;
  bool idle_timer_disabled_ = false;
  bool status_bar_hidden_ = false;
  StatusBarStyle status_bar_style_ = StatusBarStyle::kDefault;
  int badge_ = 0;
};

// The phone's screen: 320 x 568 points in portrait unless a test sets
// another size.
class Screen {
 public:
  static constexpr Size kDefaultSize{320, 568};
  static constexpr double kStatusBarHeight = 20;

  static Screen& Main();

  Rect bounds() const { return {{0, 0}, size_}; }
  void SetSize(Size size) { size_ = size; }
  double scale() const { return scale_; }
  void SetScale(double scale) { scale_ = scale; }
  // The screen less the status bar while it is shown.
  Rect ApplicationFrame() const;

 private:
  Size size_ = kDefaultSize;
  double scale_ = 2.0;
};

// The device the app runs on, as screens ask about it.
class Device {
 public:
  static Device& Current();

  const std::string& system_version() const { return system_version_; }
  // The leading "major.minor" of the version as a number (9.3 for "9.3.5").
  double SystemVersionNumber() const;
  void SetSystemVersion(std::string version) { system_version_ = std::move(version); }
  const std::string& model() const { return model_; }

 private:
  std::string system_version_ = "10.3";
  std::string model_ = "iPhone";
};

}  // namespace qvt::ui
