// The application object (state, lifecycle calls and notifications, the
// windows, idle-timer and status-bar flags, the registration for remote
// notifications), the main screen and the device (system and Foundation
// versions, the vendor identifier).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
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

// The kinds of notice the user allows, as bits; also the options of an
// authorisation request (badge, sound and alert: 7).
enum UserNotificationType : int {
  kUserNotificationTypeNone = 0,
  kUserNotificationTypeBadge = 1,
  kUserNotificationTypeSound = 2,
  kUserNotificationTypeAlert = 4,
};

struct UserNotificationSettings {
  int types = kUserNotificationTypeNone;
};

// A notification the app scheduled itself (systems before 10): its alert's
// title and body and the user info it was made with.
struct LocalNotification {
  std::string alert_title;
  std::string alert_body;
  nlohmann::json user_info = nlohmann::json::object();
};

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool DidFinishLaunching(Application& /*app*/, const nlohmann::json& /*options*/) { return true; }
  virtual void DidBecomeActive(Application& /*app*/) {}
  virtual void WillResignActive(Application& /*app*/) {}
  virtual void DidEnterBackground(Application& /*app*/) {}
  virtual void WillEnterForeground(Application& /*app*/) {}
  virtual void WillTerminate(Application& /*app*/) {}

  // The answers to a registration for remote notifications: the device
  // token (bytes), or why there is none.
  virtual void DidRegisterForRemoteNotificationsWithDeviceToken(Application& /*app*/,
                                                                const std::vector<uint8_t>& /*token*/) {}
  virtual void DidFailToRegisterForRemoteNotificationsWithError(Application& /*app*/,
                                                                const std::string& /*error*/) {}
  // The user answered RegisterUserNotificationSettings.
  virtual void DidRegisterUserNotificationSettings(Application& /*app*/,
                                                   const UserNotificationSettings& /*settings*/) {}
  // A remote notification reached the app (systems before 10): in the
  // foreground at once, else once the user opened it.
  virtual void DidReceiveRemoteNotification(Application& /*app*/, const nlohmann::json& /*user_info*/) {}
  // A local notification fired (in the foreground) or was opened.
  virtual void DidReceiveLocalNotification(Application& /*app*/, const LocalNotification& /*notification*/) {}
  // The user picked an action of a remote notification's category; the
  // receiver calls `completion` when done.
  virtual void HandleActionWithIdentifier(Application& /*app*/, std::string_view /*identifier*/,
                                          const nlohmann::json& /*notification*/,
                                          const std::function<void()>& completion) {
    if (completion) completion();
  }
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

  // ---- Remote notifications. The platform here is a stand-in that reaches
  // no push service: a registration is answered through the delegate on the
  // main loop's next pass with the device token set for it, if any; a test
  // answers with DeliverDeviceToken or FailRemoteNotificationRegistration.
  void RegisterForRemoteNotifications();
  // The form before system 8, with the kinds of notice wanted.
  void RegisterForRemoteNotificationTypes(int types);
  void UnregisterForRemoteNotifications();
  bool IsRegisteredForRemoteNotifications() const { return registered_for_remote_; }
  int remote_registrations() const { return remote_registrations_; }
  // Systems 8 and 9: the kinds of notice the app would show; the user's
  // answer reaches the delegate on the main loop's next pass (all granted).
  void RegisterUserNotificationSettings(const UserNotificationSettings& settings);
  UserNotificationSettings CurrentUserNotificationSettings() const { return notification_settings_; }
  int user_notification_registrations() const { return settings_registrations_; }

  // The token this installation is given at each registration (none: a
  // registration goes unanswered until a test answers it).
  void SetDeviceTokenForRegistration(std::optional<std::vector<uint8_t>> token);
  // A token of 32 random bytes made once per installation and kept in the
  // app's private folder (readable by the user only), as the push service
  // would hand one out.
  static std::vector<uint8_t> InstallationDeviceToken();
  // The platform's answers, to the delegate at once.
  void DeliverDeviceToken(const std::vector<uint8_t>& token);
  void FailRemoteNotificationRegistration(const std::string& error);
  // A remote or a local notification as the platform hands it to the app
  // before system 10, to the delegate at once (tests, the app's terminal).
  void DeliverRemoteNotification(const nlohmann::json& user_info);
  void DeliverLocalNotification(const LocalNotification& notification);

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
  bool registered_for_remote_ = false;
  int remote_registrations_ = 0;
  int settings_registrations_ = 0;
  UserNotificationSettings notification_settings_;
  std::optional<std::vector<uint8_t>> registration_token_;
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
  void SetModel(std::string model) { model_ = std::move(model); }
  // The interface idiom: a tablet ("iPad...") or a phone.
  bool IsPad() const { return model_.starts_with("iPad"); }

  // The Foundation library's version number, as the system of that
  // version ships it (1047.25 on 7, 1140.11 on 8, 1240.1 on 9, 1348 on 10)
  // unless a test sets one.
  double FoundationVersionNumber() const;
  void SetFoundationVersionNumber(std::optional<double> number) { foundation_version_ = number; }

  // The identifier this installation of the app has on the device: a UUID
  // ("68753A44-4D6F-1226-9C60-0050E4C00067") made at its first use and kept
  // in the app's private folder, so it lasts until the app is removed.
  std::string identifierForVendor();
  // Forgets it: the next use makes a new one, as after reinstalling.
  void ResetIdentifierForVendor();

 private:
  std::string system_version_ = "10.3";
  std::string model_ = "iPhone";
  std::optional<double> foundation_version_;
  std::mutex vendor_mutex_;  // the two below
  std::filesystem::path vendor_file_;
  std::string vendor_identifier_;
};

}  // namespace qvt::ui
