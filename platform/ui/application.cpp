/*
 * Holds the app-wide singletons of the interface layer: the application's lifecycle state with its
 * delegate calls and notifications, remote-notification registration, the window list and key
 * window, the main screen's frame, and the device's version and identifiers. Each lifecycle step
 * sets state_ before it calls the delegate and then posts the matching notification, so both see
 * the state being entered. Registration replies are queued on the main loop, so they reach the
 * delegate only after the registering call has returned. The device token and vendor identifier
 * live in files under AppPaths::Private(), and each is made afresh when its file is missing or
 * malformed.
 */
#include "platform/ui/application.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/core/files.h"
#include "platform/core/main_loop.h"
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

// Launch never checks the current state, so a second call repeats every delegate call and
// notification; it passes through kInactive for did-finish-launching and ends kActive.
void Application::Launch(const nlohmann::json& options) {
  state_ = ApplicationState::kInactive;
  if (ApplicationDelegate* d = delegate_.get()) d->DidFinishLaunching(*this, options);
  Post(SystemNotification::kDidFinishLaunching);
  state_ = ApplicationState::kActive;
  if (ApplicationDelegate* d = delegate_.get()) d->DidBecomeActive(*this);
  Post(SystemNotification::kDidBecomeActive);
}

// Does nothing when already in the background; from kActive or kInactive it first resigns active
// (as kInactive) and then enters the background.
void Application::EnterBackground() {
  if (state_ == ApplicationState::kBackground) return;
  state_ = ApplicationState::kInactive;
  if (ApplicationDelegate* d = delegate_.get()) d->WillResignActive(*this);
  Post(SystemNotification::kWillResignActive);
  state_ = ApplicationState::kBackground;
  if (ApplicationDelegate* d = delegate_.get()) d->DidEnterBackground(*this);
  Post(SystemNotification::kDidEnterBackground);
}

// Acts only when leaving the background; from kActive or kInactive it does nothing.
void Application::EnterForeground() {
  if (state_ != ApplicationState::kBackground) return;
  state_ = ApplicationState::kInactive;
  if (ApplicationDelegate* d = delegate_.get()) d->WillEnterForeground(*this);
  Post(SystemNotification::kWillEnterForeground);
  state_ = ApplicationState::kActive;
  if (ApplicationDelegate* d = delegate_.get()) d->DidBecomeActive(*this);
  Post(SystemNotification::kDidBecomeActive);
}

// Tells the delegate and observers but leaves state_ as it was.
void Application::Terminate() {
  if (ApplicationDelegate* d = delegate_.get()) d->WillTerminate(*this);
  Post(SystemNotification::kWillTerminate);
}

// The animated flag is ignored; only the stored value changes, here and in SetStatusBarStyle.
void Application::SetStatusBarHidden(bool hidden, bool /*animated*/) { status_bar_hidden_ = hidden; }

void Application::SetStatusBarStyle(StatusBarStyle style, bool /*animated*/) { status_bar_style_ = style; }

// Returns to an active application with no delegate, windows, key window or token, and with every
// registration counter at zero.
void Application::Reset() {
  state_ = ApplicationState::kActive;
  delegate_.Reset();
  windows_.clear();
  key_window_ = nullptr;
  idle_timer_disabled_ = false;
  status_bar_hidden_ = false;
  status_bar_style_ = StatusBarStyle::kDefault;
  badge_ = 0;
  registered_for_remote_ = false;
  remote_registrations_ = 0;
  settings_registrations_ = 0;
  notification_settings_ = {};
  registration_token_.reset();
}

// ---------------------------------------------------------------- remote notifications

void Application::RegisterForRemoteNotifications() {
  registered_for_remote_ = true;
  ++remote_registrations_;
  // The flag and counter are recorded even with no token, but then no reply of any kind is
  // delivered.
  if (!registration_token_) return;
  // The token is copied into the job, while registered_for_remote_ is read only when the job runs,
  // so an Unregister call made before then suppresses the delivery.
  MainLoop::Main().RunAsync([this, token = *registration_token_] {
    if (registered_for_remote_) DeliverDeviceToken(token);
  });
}

void Application::RegisterForRemoteNotificationTypes(int types) {
  notification_settings_.types = types;
  RegisterForRemoteNotifications();
}

void Application::UnregisterForRemoteNotifications() { registered_for_remote_ = false; }

void Application::RegisterUserNotificationSettings(const UserNotificationSettings& settings) {
  ++settings_registrations_;
  // The settings are stored only when the job runs, so notification_settings_ still holds the old
  // value right after this call returns.
  MainLoop::Main().RunAsync([this, settings] {
    notification_settings_ = settings;
    if (ApplicationDelegate* d = delegate_.get()) d->DidRegisterUserNotificationSettings(*this, settings);
  });
}

void Application::SetDeviceTokenForRegistration(std::optional<std::vector<uint8_t>> token) {
  registration_token_ = std::move(token);
}

std::vector<uint8_t> Application::InstallationDeviceToken() {
  // The mutex is static, so all callers share a single read-or-create step and cannot race to
  // write different tokens.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const std::filesystem::path file = AppPaths::Private() / "device_token";
  std::vector<uint8_t> token;
  // A kept file is used only when it is exactly 32 bytes long; any other size is replaced by 32
  // fresh random bytes.
  if (std::optional<std::vector<uint8_t>> kept = ReadFile(file); kept && kept->size() == 32) return *kept;
  std::random_device random;
  for (int i = 0; i < 32; ++i) token.push_back(static_cast<uint8_t>(random()));
  CreateFolder(AppPaths::Private());
  // On a failed write the new token is still returned, and the next call makes another.
  if (!WriteFileAtomically(file, std::span<const uint8_t>(token), nullptr, 0600)) {
    std::fprintf(stderr, "application: cannot keep the device token in %s\n", file.string().c_str());
  }
  return token;
}

void Application::DeliverDeviceToken(const std::vector<uint8_t>& token) {
  if (ApplicationDelegate* d = delegate_.get()) d->DidRegisterForRemoteNotificationsWithDeviceToken(*this, token);
}

void Application::FailRemoteNotificationRegistration(const std::string& error) {
  if (ApplicationDelegate* d = delegate_.get()) d->DidFailToRegisterForRemoteNotificationsWithError(*this, error);
}

void Application::DeliverRemoteNotification(const nlohmann::json& user_info) {
  if (ApplicationDelegate* d = delegate_.get()) d->DidReceiveRemoteNotification(*this, user_info);
}

void Application::DeliverLocalNotification(const LocalNotification& notification) {
  if (ApplicationDelegate* d = delegate_.get()) d->DidReceiveLocalNotification(*this, notification);
}

void Application::RegisterWindow(Window* window) {
  // A duplicate registration is ignored, so the order of first registration is kept.
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
}

void Application::UnregisterWindow(Window* window) {
  std::erase(windows_, window);
  // Unregistering the key window leaves no key window at all.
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
  // With the status bar shown, the frame starts kStatusBarHeight below the top and is shorter by
  // the same amount.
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

double Device::FoundationVersionNumber() const {
  // An explicit foundation_version_ wins; otherwise the major release picks a fixed value, e.g.
  // "9.3" gives 1240.1 and anything below 7 gives 993.0.
  if (foundation_version_) return *foundation_version_;
  const double system = SystemVersionNumber();
  if (system >= 11.0) return 1443.0;
  if (system >= 10.0) return 1348.0;
  if (system >= 9.0) return 1240.1;
  if (system >= 8.0) return 1140.11;
  if (system >= 7.0) return 1047.25;
  return 993.0;
}

namespace {

constexpr char kVendorIdentifierFile[] = "vendor_identifier";

bool IsUuidText(const std::string& text) {
  // Accepts only the uppercase 8-4-4-4-12 form that NewUuid writes, so a stored lowercase
  // identifier fails and is replaced.
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = text[i];
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// A random (version 4) UUID in capitals.
std::string NewUuid() {
  std::random_device random;
  uint8_t bytes[16];
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  // Sets the version nibble to 4 and the top two variant bits to 10.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string text;
  char hex[3];
  for (int i = 0; i < 16; ++i) {
    // Dashes placed before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    std::snprintf(hex, sizeof(hex), "%02X", bytes[i]);
    text += hex;
  }
  return text;
}

}  // namespace

std::string Device::identifierForVendor() {
  std::lock_guard<std::mutex> lock(vendor_mutex_);
  const std::filesystem::path file = AppPaths::Private() / kVendorIdentifierFile;
  // The cache is keyed by the file path, so a changed private folder, or a path cleared by
  // ResetIdentifierForVendor, forces a new read.
  if (file == vendor_file_) return vendor_identifier_;
  vendor_file_ = file;
  if (std::optional<std::string> stored = ReadTextFile(file); stored && IsUuidText(*stored)) {
    vendor_identifier_ = *stored;
    return vendor_identifier_;
  }
  vendor_identifier_ = NewUuid();
  // Kept for the next run; when it cannot be written the next run makes
  // another, as a phone would after the app was reinstalled.
  CreateFolder(AppPaths::Private());
  if (!WriteFileAtomically(file, vendor_identifier_, nullptr, 0600)) {
    std::fprintf(stderr, "device: cannot keep the vendor identifier in %s\n", file.string().c_str());
  }
  return vendor_identifier_;
}

void Device::ResetIdentifierForVendor() {
  std::lock_guard<std::mutex> lock(vendor_mutex_);
  // The file is removed and the cache cleared, so the next call makes a new identifier.
  RemoveItem(AppPaths::Private() / kVendorIdentifierFile);
  vendor_file_.clear();
  vendor_identifier_.clear();
}

}  // namespace qvt::ui
