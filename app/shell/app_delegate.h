// The app delegate: it owns the window and what hangs from it (the launch
// picture, the root navigation controller with the three tabs, and the
// overlays laid on the window above it) and runs the app's lifecycle.
//
// Start-up has two stages. The first (DidFinishLaunching) makes the relay
// client's sockets, registers for pushes, shows the launch picture, starts
// the network detection on the global queue and two reachability monitors
// that only log. Three seconds later the second (QVTLaunchImageRemove)
// starts both client libraries, loads and starts every stored device,
// starts the 180-second deferred-deletion timer, builds the tabs in the
// navigation controller and shows the first-run guide first when the stored
// version differs from the bundle's. The background closes the relay
// sockets, stops the devices and pauses the timer; the foreground
// reconnects the relay, restarts the devices that are down and runs the
// timer's job at once; termination cancels the timers, closes the relay
// client and releases the libraries.
//
// Work of other parts hangs on small hooks, each in a file of its own:
// RegisterForPushes (app_delegate_push.cpp), CreateDelDevice
// (app_delegate_deletion.cpp) and the overlays (app_delegate_overlays.cpp).
//
// Pushes (app_delegate_push.cpp): the first stage starts the push service,
// registers for remote notifications, asks the push server for the push
// switch and, with the switch on, asks the user's permission once. Every
// device token delivered is kept ("OldDeviceToken" the first time,
// "NewDeviceToken" after), the relay client is made anew to take it as its
// terminal number, the push alias is set again and the phone registered
// with the push server. The token is never logged whole.
//
// Deferred deletion (app_delegate_deletion.cpp): every 180 s the devices
// whose deletion waits for them are loaded; each that comes online is told
// to stop pushing to this phone's old token, and its entry goes once it
// confirms.
//
// Overlays (app_delegate_overlays.cpp): the camera, WVR and wired-doorbell
// live views, the alarm banner and the doorbell notice are laid on the
// window above the navigation view, at most one of each; the screens come
// from the router by role (app/shell/screen_router.h says what each is
// given). The banner closes after 30 s (restarted by each new banner), the
// first doorbell notice's 35-s timer closes whichever notice is up when it
// fires. Closing a live view brings back the one overlay that remains, or
// the navigation view when none does. A screen that asks to be closed is
// released at the loop's next pass, never inside its own call.
//
// Alarms (app_delegate_alarms.cpp): pushes in both payloads (camera and
// battery doorbell) through every notification callback, read with type
// checks (a value of the wrong type counts as missing), and the in-app
// alarm a device list forwards from any thread: vibration, the alarm sound
// (once, or looping in `player` until its overlay closes) and the banner,
// the doorbell notice or a line in the live view already on screen.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/app_delegate_protocols.h"
#include "app/shell/my_tab_bar_view_controller.h"
#include "app/shell/push_client.h"
#include "app/shell/qvt_base_nav_controller.h"
#include "app/shell/screen_router.h"
#include "app/shell/shell_services.h"
#include "device/delegate_lease.h"
#include "device/device_delegates.h"
#include "platform/core/http_client.h"
#include "platform/core/main_loop.h"
#include "platform/core/notification_center.h"
#include "platform/core/reachability.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/sound.h"
#include "platform/ui/user_notifications.h"
#include "platform/ui/window.h"

namespace qvt {

class QVTAppDelegate : public ui::ApplicationDelegate,
                       public ui::AlertViewDelegate,
                       public GuideViewDelegate,
                       public DeviceListDelegate,
                       public CameraVideoDelegate,
                       public AlarmNoticeDelegate,
                       public DBAlarmNoticeDelegate,
                       public DoorbellDelegate,
                       public WVRVideoDelegate,
                       public ui::UserNotificationCenterDelegate,
                       public QVTDeviceNotify,
                       public QVTIpcParamDelegate,
                       public QVTWVRParamDelegate {
 public:
  static constexpr Duration kLaunchPictureTime = std::chrono::seconds(3);
  static constexpr Duration kDeferredDeletionInterval = std::chrono::seconds(180);
  // The acceptance alert's tag, and the pause before the second stage once
  // the user accepted.
  static constexpr int kAcceptAlertTag = 10086;
  static constexpr Duration kAcceptedStartDelay = std::chrono::seconds(2);
  // The permission asked for at launch: badge, sound and alert.
  static constexpr int kAuthorizationOptions =
      ui::kUserNotificationTypeBadge | ui::kUserNotificationTypeSound | ui::kUserNotificationTypeAlert;
  // The remove-push-token record, and how much of the token it carries.
  static constexpr size_t kPushTokenRecordSize = 104;
  static constexpr size_t kPushTokenRecordText = 96;

  explicit QVTAppDelegate(ShellServices services = {});
  ~QVTAppDelegate() override;
  QVTAppDelegate(const QVTAppDelegate&) = delete;
  QVTAppDelegate& operator=(const QVTAppDelegate&) = delete;

  // The screens by role; the app fills it before the launch.
  ScreenRouter& screens() { return screens_; }
  // What the shell runs on; its `app` is what every screen gets.
  const ShellServices& services() const { return services_; }
  ShellServices& services() { return services_; }
  // How the app ends the process once it terminated itself (the declined
  // acceptance alert); by default the main loop is quit. The code is kept
  // for exit_code().
  void SetExitHandler(std::function<void(int code)> handler) { exit_handler_ = std::move(handler); }

  // ---- The lifecycle (ui::ApplicationDelegate)
  bool DidFinishLaunching(ui::Application& app, const nlohmann::json& options) override;
  void DidEnterBackground(ui::Application& app) override;
  void WillEnterForeground(ui::Application& app) override;
  void WillTerminate(ui::Application& app) override;

  // The second stage, three seconds after the first.
  void QVTLaunchImageRemove();
  // GuideViewDelegate: the navigation controller becomes the window's root.
  void ChangeMainView() override;
  // The start-up network detection (on the global queue).
  void NetworkDetect();
  void reachabilityChanged(const Notification& notification);
  // The acceptance alert (tag 10086): button 1 stores "Accept" and starts
  // the second stage two seconds later; any other button stores the
  // refusal and ends the app through the normal termination, exit code 0.
  void ClickedButtonAtIndex(ui::AlertView& alert, int index) override;

  // ---- Hooks for other parts of the shell
  // First stage, steps 3 to 5: the push client, the push-status request,
  // the notification permission.
  void RegisterForPushes(const nlohmann::json& options);
  // The 180-second job: the deletions that wait for their device.
  void CreateDelDevice();
  // Background, steps 5 to 8: the doorbell-notice timer, the alarm sound and
  // the overlays left after "EnterBackground".
  void CloseOverlaysForBackground();
  // Observer of "CloseOtherView": closes every overlay.
  void CloseOtherView();

  // ---- Overlays (app_delegate_overlays.cpp)
  static constexpr Duration kBannerTime = std::chrono::seconds(30);
  static constexpr Duration kDoorbellNoticeTime = std::chrono::seconds(35);
  // The banner for the device of store id `id`; no time: the banner shows
  // the current one.
  void ShowIPCNoticeViewWith(int32_t id, std::optional<std::string> alarmtime);
  void ShowDoorBellAlarmView(int32_t index, bool notice);
  // DeviceListDelegate and AlarmNoticeDelegate.
  void OpenNewPlayViewWith(int32_t index, bool isAlarm) override;
  // DeviceListDelegate and DBAlarmNoticeDelegate: the notice was answered.
  void OpenDoorBellViewWith(int32_t index, bool notice) override;
  void CloseAlarmNoticeView() override;
  // The notice timer's target.
  void CloseDBNotice();
  void CloseDBAlarmNoticeView() override;
  void RemoveIPCPlayView() override;
  void RemoveWVRPlayView() override;
  void CloseDoorbellView() override;

  // ---- Notifications and in-app alarms (app_delegate_alarms.cpp)
  // The options a foreground push is presented with: badge, sound, alert.
  static constexpr int kPresentOptions = kAuthorizationOptions;
  static constexpr int32_t kSnapshotCommand = 9998;
  // A wired doorbell's last alarm type that makes its call a notice.
  static constexpr int32_t kDoorbellNoticeAlarm = 41;
  void DidReceiveRemoteNotification(ui::Application& app, const nlohmann::json& user_info) override;
  void DidReceiveLocalNotification(ui::Application& app, const ui::LocalNotification& notification) override;
  void WillPresentNotification(const ui::UserNotification& notification,
                               const std::function<void(int types)>& show) override;
  void DidReceiveNotificationResponse(const ui::UserNotification& notification,
                                      const std::function<void()>& completion) override;
  // Any thread: the device goes to OnMainThread on the main loop.
  void ChangeViewWith(std::shared_ptr<QVTDevice> device) override;
  void OnMainThread(const std::shared_ptr<QVTDevice>& device);
  // The user default under `key`; a missing one counts as on.
  bool JudgeAlarming(std::string_view key) const;
  void JudgeAlarmSound();
  // "yyyy-MM-dd HH:mm:ss" in the phone's time zone.
  static std::string AlarmTimeText(int32_t alarmtime);

  // ---- Pushes (app_delegate_push.cpp)
  void DidRegisterForRemoteNotificationsWithDeviceToken(ui::Application& app,
                                                        const std::vector<uint8_t>& token) override;
  // Only logged.
  void DidFailToRegisterForRemoteNotificationsWithError(ui::Application& app, const std::string& error) override;
  // Systems 8 and 9: the second half of the registration.
  void DidRegisterUserNotificationSettings(ui::Application& app,
                                           const ui::UserNotificationSettings& settings) override;
  // No categories are registered, so nothing calls it with an action of ours.
  void HandleActionWithIdentifier(ui::Application& app, std::string_view identifier,
                                  const nlohmann::json& notification,
                                  const std::function<void()>& completion) override;
  // The phone registration with the push server.
  void sendPushInfo(const std::string& client_id);
  // The push-status query; its answer comes to requestFinished or
  // requestFailed.
  void getPushStatus();
  // A 2xx answer: "RemotePush" takes the switch it carries, if any.
  void requestFinished(const HttpResponse& response);
  // No answer, or another status: only logged.
  void requestFailed(const HttpResponse& response);
  // The token as text: two lowercase hex digits a byte.
  static std::string TokenText(const std::vector<uint8_t>& token);
  // What the log may show of a token: its length and first four digits.
  static std::string TokenForLog(std::string_view token_text);
  // The push-server client (the screens have it as AppServices::push).
  PushClient& pushClient() { return *services_.app.push; }

  // ---- Deferred deletion (app_delegate_deletion.cpp), from the pending
  // devices' client threads.
  void UpdateNotify(int32_t deviceId, bool isStatus) override;
  void SetParamReturn(int32_t command, int32_t result, int32_t deviceId) override;
  void SetParamResult(int32_t command, int32_t result, int32_t deviceId) override;
  // On the main loop: the device confirmed; its entry goes.
  void DelDevices(const std::string& deviceId);
  // The record of the remove-push-token command: the token text, at most
  // 96 bytes of it, zero-filled to 104.
  static std::vector<uint8_t> PushStopRecord(std::string_view token_text);

  // ---- State, for the app and tests
  ui::Window* window() const { return window_.get(); }
  const std::shared_ptr<ui::Window>& window_ptr() const { return window_; }
  QVTBaseNavController* navigationController() const { return navigationController_.get(); }
  MyTabBarViewController* myTabViewController() const { return myTabViewController_.get(); }
  ui::ViewController* deviceListVC() const { return deviceListVC_.get(); }
  ui::ViewController* cloudVC() const { return cloudVC_.get(); }
  ui::ViewController* sceneModeVC() const { return sceneModeVC_.get(); }
  ui::ViewController* aboutVC() const { return aboutVC_.get(); }
  // The 180-second timer (empty before the second stage).
  const Timer& DelDeviceToken() const { return DelDeviceToken_; }
  int deferred_deletion_runs() const { return deferred_deletion_runs_; }
  bool second_stage_done() const { return second_stage_done_; }
  bool terminated() const { return terminated_; }
  std::optional<int> exit_code() const { return exit_code_; }
  const std::vector<std::unique_ptr<Reachability>>& reachability_monitors() const { return reachability_; }
  // The overlays now (null when none) and their device-list indexes.
  ui::ViewController* IPCCamera() const { return IPCCamera_.screen.get(); }
  ui::ViewController* WVRVideoVC() const { return WVRVideoVC_.screen.get(); }
  ui::ViewController* DoorbellVC() const { return DoorbellVC_.screen.get(); }
  ui::ViewController* alarmNotice() const { return alarmNotice_.get(); }
  ui::ViewController* DBAlarmNoticeVC() const { return DBAlarmNoticeVC_.screen.get(); }
  int32_t IPCCameraIndex() const { return IPCCamera_.index; }
  const Timer& CamTimer() const { return CamTimer_; }
  const Timer& CloseController() const { return CloseController_; }
  bool CloseDBAlarmNotice() const { return CloseDBAlarmNotice_; }
  bool isOpenFirstDB() const { return isOpenFirstDB_; }
  ui::AudioPlayer* player() const { return player_.get(); }
  // The protocols of this delegate, as screens it makes are given them.
  AppDelegateLinks Links();

 private:
  // One overlay: its screen and the device-list index it was made for.
  struct Overlay {
    std::shared_ptr<ui::ViewController> screen;
    int32_t index = -1;
    explicit operator bool() const { return screen != nullptr; }
  };
  // Off the window, released at the loop's next pass, cleared.
  void Close(Overlay& overlay);
  void CloseBanner();
  // After a live view closed: the one overlay of `considered` present comes
  // to the front; none: the navigation view does; more: nothing.
  void BringBack(std::initializer_list<const Overlay*> considered);
  void ShowNavigationView();
  void LayOnWindow(const std::shared_ptr<ui::ViewController>& screen);
  void StopAlarmSound();
  // The chosen sound once as a system sound (the live view's own alarm).
  void PlayAlarmSoundOnce();
  void RunDeferredDeletion();
  void RequestExit(int code);
  // Sends the remove-push-token command when the pending device is online
  // and an old token is kept.
  void SendPushStop(QVTDevice& device);
  // Gives back the delegate slots of the pending devices that this delegate
  // holds.
  void ReleasePendingDevices();

  ShellServices services_;
  std::unique_ptr<PushClient> push_client_;  // when this delegate made it
  ScreenRouter screens_;
  std::function<void(int)> exit_handler_;
  TimerOwner timers_;

  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<QVTBaseNavController> navigationController_;
  std::shared_ptr<MyTabBarViewController> myTabViewController_;
  std::shared_ptr<ui::ViewController> deviceListVC_;
  std::shared_ptr<ui::ViewController> cloudVC_;
  std::shared_ptr<ui::ViewController> sceneModeVC_;
  std::shared_ptr<ui::ViewController> aboutVC_;
  Timer launch_timer_;
  Timer DelDeviceToken_;
  std::vector<std::unique_ptr<Reachability>> reachability_;
  // This delegate's hold on the slots of the devices of the last run.
  std::vector<std::unique_ptr<DelegateLease>> pending_leases_;
  // Read by callbacks the push service and the HTTP client post: they do
  // nothing once this delegate is gone.
  std::shared_ptr<const char> life_ = std::make_shared<const char>('\0');

  // The overlays (app_delegate_overlays.cpp).
  Overlay IPCCamera_;
  Overlay WVRVideoVC_;
  Overlay DoorbellVC_;
  Overlay DBAlarmNoticeVC_;
  std::shared_ptr<ui::ViewController> alarmNotice_;
  std::shared_ptr<ui::AudioPlayer> player_;
  Timer CamTimer_;
  Timer CloseController_;
  bool CloseDBAlarmNotice_ = false;
  bool isOpenFirstDB_ = false;

  int deferred_deletion_runs_ = 0;
  bool second_stage_done_ = false;
  bool terminated_ = false;
  std::optional<int> exit_code_;
};

}  // namespace qvt
