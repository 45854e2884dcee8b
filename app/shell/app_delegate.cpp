#include "app/shell/app_delegate.h"

#include "app/shell/common_helper.h"
#include "app/shell/guide_view_controller.h"
#include "app/shell/launch_image_controller.h"
#include "app/shell/scene_mode_view_controller.h"
#include "app/shell/shared_cells.h"
#include "device/device_manager.h"
#include "device/socket_manager.h"
#include "device/app_keys.h"
#include "platform/core/bundle.h"
#include "platform/core/dispatch.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/image.h"
#include "base/log.h"

namespace qvt {

using namespace qvt::ui;

namespace {
constexpr std::string_view kShortVersionKey = "CFBundleShortVersionString";
}  // namespace

QVTAppDelegate::QVTAppDelegate(ShellServices services) : services_(services.Completed()) {
  // The push client screens use, unless the caller gave one.
  if (!services_.app.push) {
    push_client_ = std::make_unique<PushClient>(
        services_.push_server, services_.Http(), services_.Defaults(),
        [keychain = services_.app.keychain, bundle = services_.app.bundle] {
          return CommonHelper::getDeviceId(*keychain, *bundle);
        });
    services_.app.push = push_client_.get();
  }
  screens_.SetServices(&services_.app);
  // The shell's own screen; the app may register another in its place.
  screens_.Register(ScreenRole::kSceneMode, [](const ScreenArgs& args) {
    return std::make_shared<QVTSceneModeViewController>(*args.services->screen);
  });
  RegisterSharedCellNibs();
  exit_handler_ = [loop = &services_.Loop()](int) { loop->Quit(); };
}

QVTAppDelegate::~QVTAppDelegate() {
  ReleasePendingDevices();
  if (ui::UserNotificationCenter::Current().delegate() == this) ui::UserNotificationCenter::Current().SetDelegate(nullptr);
  services_.Notifications().RemoveObserver(this);
  for (auto& monitor : reachability_) monitor->StopNotifier();
  timers_.CancelAll();
}

AppDelegateLinks QVTAppDelegate::Links() {
  AppDelegateLinks links;
  links.device_list = this;
  links.camera_video = this;
  links.wvr_video = this;
  links.doorbell = this;
  links.db_alarm_notice = this;
  links.alarm_notice = this;
  return links;
}

// ---------------------------------------------------------------- first stage

bool QVTAppDelegate::DidFinishLaunching(Application& /*app*/, const nlohmann::json& options) {
  // 1. The relay client and its four sockets.
  services_.Relay()->CreateUdpSocket();
  // 2. Every overlay closes on "CloseOtherView".
  services_.Notifications().AddObserver(this, std::string(AppNotification::kCloseOtherView),
                                        [this](const Notification&) { CloseOtherView(); });
  // 3 to 5. Pushes and the notification permission.
  RegisterForPushes(options);
  // 6 and 7. The window, with the launch picture as its root.
  window_ = std::make_shared<Window>();
  window_->SetRootViewController(std::make_shared<QVTLaunchImageController>());
  // 8. The second stage once the picture has shown.
  launch_timer_ = services_.Loop().PerformAfter(kLaunchPictureTime, [this] { QVTLaunchImageRemove(); }, &timers_);
  // 9. One network detection; the libraries are not started yet, so it has
  // nothing to work on, and nothing waits for it.
  QVTDeviceManager* manager = &services_.DeviceManager();
  services_.GlobalQueue().Async([manager] { manager->NetworkDetect(); });
  // 10. Reachability monitors that only log.
  services_.Notifications().AddObserver(this, std::string(Reachability::kChangedNotification),
                                        [this](const Notification& n) { reachabilityChanged(n); });
  for (const std::string& host : services_.reachability_hosts) {
    auto monitor = Reachability::ReachabilityWithHostName(host, &services_.Notifications());
    reachability_.push_back(std::move(monitor));
    reachability_.back()->StartNotifier();
  }
  // 11.
  window_->SetBackgroundColor(Color::White());
  window_->MakeKeyAndVisible();
  return true;
}

void QVTAppDelegate::NetworkDetect() { services_.DeviceManager().NetworkDetect(); }

void QVTAppDelegate::reachabilityChanged(const Notification& notification) {
  for (const auto& monitor : reachability_) {
    if (monitor.get() == notification.object && monitor->IsReachable()) {
      DebugPrint("reachability: %s is reachable", monitor->host().c_str());
    }
  }
}

// ---------------------------------------------------------------- second stage

void QVTAppDelegate::QVTLaunchImageRemove() {
  // Once per process: a second request (the acceptance alert's) finds
  // everything made.
  if (second_stage_done_ || terminated_) return;
  second_stage_done_ = true;
  QVTDeviceManager& manager = services_.DeviceManager();
  manager.InitLib();
  manager.GetAllDevice();
  DelDeviceToken_ =
      services_.Loop().ScheduleTimer(kDeferredDeletionInterval, true, [this] { RunDeferredDeletion(); }, &timers_);

  ScreenArgs args;
  args.delegates = Links();
  deviceListVC_ = screens_.Make(ScreenRole::kDeviceListTab, args);
  cloudVC_ = screens_.Make(ScreenRole::kMessagesTab, args);
  sceneModeVC_ = screens_.Make(ScreenRole::kSceneMode, args);
  aboutVC_ = screens_.Make(ScreenRole::kAboutTab, args);

  myTabViewController_ = std::make_shared<MyTabBarViewController>();
  myTabViewController_->SetViewControllers({deviceListVC_, cloudVC_, aboutVC_});
  myTabViewController_->tab_bar().SetBackgroundImage(ui::Image::Named("index_bottom_bg"));
  navigationController_ = std::make_shared<QVTBaseNavController>(myTabViewController_);

  // The guide once per installed version: the new version is stored first,
  // so an interrupted guide does not come back.
  UserDefaults& defaults = services_.Defaults();
  const nlohmann::json bundle_version = services_.AppBundle().InfoValue(kShortVersionKey);
  const std::string version = bundle_version.is_string() ? bundle_version.get<std::string>() : std::string();
  const std::optional<std::string> stored = defaults.FindString(UserDefaultKey::kBundleVersion);
  if (!stored || *stored != version) {
    defaults.SetString(UserDefaultKey::kBundleVersion, version);
    defaults.Synchronize();
    auto guide = std::make_shared<QVTGuideViewController>();
    guide->setDelegate(this);
    guide->setIsFirst(QVTGuideViewController::kFirst);
    window_->SetRootViewController(guide);
  } else {
    window_->SetRootViewController(navigationController_);
  }
}

void QVTAppDelegate::ChangeMainView() {
  if (window_ && navigationController_) window_->SetRootViewController(navigationController_);
}

void QVTAppDelegate::RunDeferredDeletion() {
  ++deferred_deletion_runs_;
  CreateDelDevice();
}

// ---------------------------------------------------------------- background and foreground

void QVTAppDelegate::DidEnterBackground(Application& /*app*/) {
  services_.Relay()->CloseSocket();
  services_.DeviceManager().StopAllDelDevice();
  if (DelDeviceToken_.IsValid()) DelDeviceToken_.SetFireTime(kDistantFuture);
  // Observers (device objects, video screens) tear down before this returns.
  services_.Notifications().Post(AppNotification::kEnterBackground);
  CloseOverlaysForBackground();
  // The navigation view comes to the front again (also when an overlay took
  // it off the window). While the launch picture or the guide is the root
  // it has not been shown, and it stays off.
  if (window_ && navigationController_ && window_->root_view_controller() == navigationController_.get()) {
    window_->AddSubview(navigationController_->view());
  }
  services_.DeviceManager().stopAllDevice();
}

void QVTAppDelegate::WillEnterForeground(Application& /*app*/) {
  std::shared_ptr<QVTSocketManager> relay = services_.Relay();
  relay->ConnectLanSocket();
  relay->ConnectServerSocket1();
  relay->ConnectServerSocket2();
  relay->ConnectServerSocket3();
  services_.DeviceManager().RefreshAllDevice();
  // Fires at the loop's next pass, then every 180 s from there.
  if (DelDeviceToken_.IsValid()) DelDeviceToken_.SetFireTime(kDistantPast);
}

// ---------------------------------------------------------------- termination

void QVTAppDelegate::WillTerminate(Application& /*app*/) {
  if (terminated_) return;
  terminated_ = true;
  // Nothing of ours runs after this: timers, monitors, the relay client,
  // then the libraries.
  timers_.CancelAll();
  launch_timer_ = {};
  DelDeviceToken_ = {};
  for (auto& monitor : reachability_) monitor->StopNotifier();
  ReleasePendingDevices();
  // Requests still out are dropped: none answers into a closing app.
  services_.Http().CancelAll();
  services_.Relay()->CloseSocket();
  services_.DeviceManager().UnInitLib();
}

void QVTAppDelegate::ClickedButtonAtIndex(AlertView& alert, int index) {
  if (alert.tag() != kAcceptAlertTag) return;
  UserDefaults& defaults = services_.Defaults();
  if (index == 1) {
    defaults.SetBool(UserDefaultKey::kAccept, true);
    defaults.Synchronize();
    services_.Loop().PerformAfter(kAcceptedStartDelay, [this] { QVTLaunchImageRemove(); }, &timers_);
    return;
  }
  defaults.SetBool(UserDefaultKey::kAccept, false);
  defaults.Synchronize();
  Application::Shared().Terminate();
  if (!terminated_) WillTerminate(Application::Shared());
  RequestExit(0);
}

void QVTAppDelegate::RequestExit(int code) {
  exit_code_ = code;
  if (exit_handler_) exit_handler_(code);
}

}  // namespace qvt
