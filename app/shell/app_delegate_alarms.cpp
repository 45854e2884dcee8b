// Pushes and in-app alarms: the two payloads (a camera's alarm, recognised
// by the absence of "msg", and a battery doorbell's event in "msg"), every
// notification callback, and the in-app alarm a device list forwards:
// vibration, the alarm sound and what is shown.
#include "app/shell/app_delegate.h"
#include "app/shell/push_payload.h"
#include "base/log.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/device_operations.h"
#include "device/msg.h"
#include "device/socket_manager.h"
#include "platform/core/bundle.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/push_service.h"

namespace qvt {

namespace {

constexpr std::string_view kDefaultAlarmSound = "alarm.caf";
// The local notification's marker and the doorbell's ring on that road.
constexpr std::string_view kLocalKey = "Key";
constexpr std::string_view kLocalBatteryDoorbell = "BatteryDoorbell";

// PIR, low battery and tamper are stored; a call is not.
bool StoresMessage(int32_t warn_type) { return warn_type == 1 || warn_type == 3 || warn_type == 4; }

// Runs a completion once, on every path out of a callback.
class CompleteOnce {
 public:
  // Holds the caller's function by reference, so an instance must not outlive the callback whose
  // parameter it refers to; each use here is a local of that callback.
  explicit CompleteOnce(const std::function<void()>& completion) : completion_(completion) {}
  ~CompleteOnce() {
    // An empty completion is skipped, so a caller that passes none is not called.
    if (completion_) completion_();
  }
  CompleteOnce(const CompleteOnce&) = delete;
  CompleteOnce& operator=(const CompleteOnce&) = delete;

 private:
  const std::function<void()>& completion_;
};

}  // namespace

std::string QVTAppDelegate::AlarmTimeText(int32_t alarmtime) { return LocalTimeText(alarmtime); }

bool QVTAppDelegate::JudgeAlarming(std::string_view key) const { return services_.Defaults().GetBool(key, true); }

// ---------------------------------------------------------------- before system 10

void QVTAppDelegate::DidReceiveRemoteNotification(ui::Application& app, const nlohmann::json& user_info) {
  // The push service sees every remote payload first, whatever the app state; the alarm is shown
  // below only when the app is not active.
  services_.PushService().DidReceiveRemoteNotification(user_info);
  if (app.state() == ui::ApplicationState::kActive) return;
  app.SetApplicationIconBadgeNumber(0);
  const std::optional<CameraPush> push = ReadCameraPush(user_info);
  // A payload with "msg" is a battery doorbell's event and is left to the other callbacks; only
  // camera pushes go on.
  if (!push || HasMsg(user_info)) return;
  QVTDeviceManager& manager = services_.DeviceManager();
  const DevicePtr device = manager.GetDeviceByDeviceID(push->did);
  // A device with a wrong password gets no alarm view.
  if (!device || device->Status() == kStatusWrongPassword) return;
  if (device->DeviceType() == kDeviceWiredDoorbell) {
    // A wired doorbell gets the doorbell notice instead of the banner, as a notice when its last
    // alarm type is kDoorbellNoticeAlarm.
    ShowDoorBellAlarmView(manager.GetDeviceIndex(device->ID()), device->AlarmType() == kDoorbellNoticeAlarm);
  } else {
    // The banner takes the push's own alarm time, formatted in the phone's time zone, rather than
    // the current time.
    ShowIPCNoticeViewWith(device->ID(), AlarmTimeText(push->alarmtime));
  }
}

void QVTAppDelegate::DidReceiveLocalNotification(ui::Application& app, const ui::LocalNotification& notification) {
  const nlohmann::json& key = FieldOf(notification.user_info, kLocalKey);
  // A missing "Key" or a value that is not a string counts as not ours, and so does any other
  // string.
  if (!key.is_string() || key.get_ref<const std::string&>() != kLocalBatteryDoorbell) return;
  // With the app in front only the doorbell.wav ring plays, as a system sound that is created and
  // disposed right away; no notice is shown.
  if (app.state() == ui::ApplicationState::kActive) {
    const auto path = services_.AppBundle().PathForResource("doorbell", "wav");
    ui::SystemSoundID id = 0;
    if (path && ui::AudioServicesCreateSystemSoundID(*path, &id) == 0) {
      ui::AudioServicesPlaySystemSound(id);
      ui::AudioServicesDisposeSystemSoundID(id);
    }
    return;
  }
  QVTDeviceManager& manager = services_.DeviceManager();
  // The local notification carries the device ID in its alert title.
  const DevicePtr device = manager.GetDeviceByDeviceID(notification.alert_title);
  if (!device || device->DeviceType() != kDeviceBatteryDoorbell) return;
  const int32_t index = manager.GetDeviceIndex(device->ID());
  const bool notice = device->AlarmType() == kDoorbellNoticeAlarm;
  // A notice-type call refreshes the device's entry before the notice opens.
  if (notice) manager.RefreshDevice(index);
  ShowDoorBellAlarmView(index, notice);
}

// ---------------------------------------------------------------- system 10 and later

void QVTAppDelegate::WillPresentNotification(const ui::UserNotification& notification,
                                             const std::function<void(int types)>& show) {
  const nlohmann::json& payload = notification.user_info;
  if (notification.from_push) {
    services_.PushService().SetAutoAlert(false);
    services_.PushService().DidReceiveRemoteNotification(payload);
  } else {
    DebugPrint("notification in front: %s", notification.title.c_str());
  }
  QVTDeviceManager& manager = services_.DeviceManager();
  // A payload that is not a doorbell push, or one whose device is unknown, leaves device as null.
  const std::optional<DoorbellPush> push = ReadDoorbellPush(payload);
  const DevicePtr device = push ? manager.GetDeviceByDeviceID(push->did) : nullptr;
  if (!device) {
    // Not a doorbell event of ours (a camera's alarm): the system shows it.
    if (show) show(kPresentOptions);
    return;
  }
  services_.Notifications().Post(AppNotification::kBatteryDoorBellNotice, nullptr,
                                 {{AppNotification::kInfoIndex, manager.GetDeviceIndex(device->ID())},
                                  {AppNotification::kInfoWarnType, push->warn_type},
                                  {AppNotification::kInfoSendTimes, push->send_times}});
  // Only warn types 1, 3 and 4 are added to the alarm messages; any other type, such as a call, is
  // only posted.
  if (StoresMessage(push->warn_type)) manager.InsertAlarmMsg(device->ID(), push->warn_type, "", device->DeviceName());
  // The device list shows the call; the system shows nothing.
  if (show) show(ui::kUserNotificationTypeNone);
}

void QVTAppDelegate::DidReceiveNotificationResponse(const ui::UserNotification& notification,
                                                    const std::function<void()>& completion) {
  // The completion runs when this callback returns, on each of its return paths, including the
  // early ones.
  CompleteOnce done(completion);
  const nlohmann::json& payload = notification.user_info;
  if (!notification.from_push) {
    DebugPrint("notification opened: %s", notification.title.c_str());
    return;
  }
  services_.PushService().DidReceiveRemoteNotification(payload);
  QVTDeviceManager& manager = services_.DeviceManager();
  if (HasMsg(payload)) {
    const std::optional<DoorbellPush> push = ReadDoorbellPush(payload);
    if (!push) return;
    // The device list replays it once it is on screen.
    services_.Defaults().SetDictionary(UserDefaultKey::kBatteryDoorBellNotice, push->msg);
    services_.Defaults().Synchronize();
    const DevicePtr device = manager.GetDeviceByDeviceID(push->did);
    if (!device) {
      // A device this phone no longer keeps: the relay forgets it.
      if (std::shared_ptr<QVTSocketManager> relay = services_.Relay()) relay->DeleteDeviceID(push->did);
      return;
    }
    // Only an online or disconnected device records the message and posts the notice.
    if (device->Status() != kStatusOnline && device->Status() != kStatusDisconnected) return;
    if (StoresMessage(push->warn_type)) manager.InsertAlarmMsg(device->ID(), push->warn_type, "", device->DeviceName());
    services_.Notifications().Post(AppNotification::kBatteryDoorBellNotice, nullptr,
                                   {{AppNotification::kInfoIndex, manager.GetDeviceIndex(device->ID())},
                                    {AppNotification::kInfoWarnType, push->warn_type},
                                    {AppNotification::kInfoSendTimes, push->send_times}});
    return;
  }
  const std::optional<CameraPush> push = ReadCameraPush(payload);
  if (!push) return;
  const DevicePtr device = manager.GetDeviceByDeviceID(push->did);
  if (!device || device->Status() == kStatusWrongPassword) return;
  CameraOperations* camera = device->AsCamera();
  // The snapshot count is reset, and the new message's ID is set before the snapshot request goes
  // out, so the picture that answers it is stored with this message.
  if (camera) camera->setSnatCount(0);
  const int32_t message = manager.InsertAlarmMsg(device->ID(), push->alarmtype, "", device->DeviceName());
  // The picture the camera sends next belongs to this message.
  if (camera) camera->setCurrentAlarmID(message);
  device->GetParam(kSnapshotCommand);
  if (device->DeviceType() == kDeviceWiredDoorbell) {
    ShowDoorBellAlarmView(manager.GetDeviceIndex(device->ID()), device->AlarmType() == kDoorbellNoticeAlarm);
  } else {
    ShowIPCNoticeViewWith(device->ID(), AlarmTimeText(push->alarmtime));
  }
}

// ---------------------------------------------------------------- in-app alarms

void QVTAppDelegate::ChangeViewWith(std::shared_ptr<QVTDevice> device) {
  if (!device) return;
  // The device rides along, so it lives until the main loop has it.
  MainLoop& loop = services_.Loop();
  // The lambda captures the shared pointer, so the device stays alive while the call crosses to
  // the main loop.
  loop.RunAsync([this, device = std::move(device)] { OnMainThread(device); }, &timers_);
}

void QVTAppDelegate::OnMainThread(const std::shared_ptr<QVTDevice>& device) {
  QVTDeviceManager& manager = services_.DeviceManager();
  // Taken off the list during the hop: its alarm is dropped.
  if (!device || manager.GetDeviceByID(device->ID()) != device) return;
  // Vibration comes before any check of the open views, so it happens even when the alarm is then
  // dropped.
  if (JudgeAlarming(UserDefaultKey::kAlarmVibration)) ui::AudioServicesPlaySystemSound(ui::kSystemSoundID_Vibrate);

  const auto shows = [&](const Overlay& overlay) {
    const DevicePtr shown = manager.DeviceAtIndex(overlay.index);
    return shown && shown->ID() == device->ID();
  };
  // With more than one live view open, nothing more happens for this alarm.
  const int live_views = (IPCCamera_ ? 1 : 0) + (WVRVideoVC_ ? 1 : 0) + (DoorbellVC_ ? 1 : 0);
  if (live_views > 1) return;
  // A camera or WVR live view showing this same device plays the sound once and posts its own
  // message. A live view of another device falls through to the banner or notice below.
  if (IPCCamera_ || WVRVideoVC_) {
    const Overlay& live = IPCCamera_ ? IPCCamera_ : WVRVideoVC_;
    if (shows(live)) {
      // The live view shows the alarm itself.
      if (JudgeAlarming(UserDefaultKey::kWhetherPlaySound)) PlayAlarmSoundOnce();
      services_.Notifications().Post(IPCCamera_ ? AppNotification::kShowAlarmMsg : AppNotification::kWVRShowAlarmMsg);
      return;
    }
  } else if (DoorbellVC_ && shows(DoorbellVC_)) {
    return;
  }

  // With the window setting off, no sound plays either, because JudgeAlarmSound is only reached
  // below this check.
  if (!JudgeAlarming(UserDefaultKey::kWhetherShowWindow)) return;
  if (device->DeviceType() == kDeviceWiredDoorbell) {
    // A doorbell notice already up, or isOpenFirstDB_ set, drops the new call together with its
    // sound.
    if (DBAlarmNoticeVC_ || isOpenFirstDB_) return;
    JudgeAlarmSound();
    ShowDoorBellAlarmView(manager.GetDeviceIndex(device->ID()), device->AlarmType() == kDoorbellNoticeAlarm);
    return;
  }
  JudgeAlarmSound();
  // No time is given, so the banner shows the current one.
  ShowIPCNoticeViewWith(device->ID(), std::nullopt);
}

namespace {

// "AlarmSound" as base name and extension; none without a dot.
std::optional<std::pair<std::string, std::string>> ChosenSound(const UserDefaults& defaults) {
  // Example: "alarm.caf" gives ("alarm", "caf"), and "a.b.c" gives ("a", "b"). A name with no dot
  // gives nothing, and "alarm." gives an empty extension, which the callers reject.
  const std::string name = defaults.FindString(UserDefaultKey::kAlarmSound).value_or(std::string(kDefaultAlarmSound));
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return std::nullopt;
  const size_t end = name.find('.', dot + 1);
  return std::make_pair(name.substr(0, dot), name.substr(dot + 1, end == std::string::npos ? end : end - dot - 1));
}

}  // namespace

void QVTAppDelegate::PlayAlarmSoundOnce() {
  const auto sound = ChosenSound(services_.Defaults());
  // Only "caf" and "mp3" sounds are played; any other extension plays nothing.
  if (!sound || (sound->second != "caf" && sound->second != "mp3")) return;
  const auto path = services_.AppBundle().PathForResource(sound->first, sound->second);
  ui::SystemSoundID id = 0;
  if (!path || ui::AudioServicesCreateSystemSoundID(*path, &id) != 0) return;
  ui::AudioServicesPlaySystemSound(id);
  ui::AudioServicesDisposeSystemSoundID(id);
}

void QVTAppDelegate::JudgeAlarmSound() {
  if (!JudgeAlarming(UserDefaultKey::kWhetherPlaySound)) return;
  const auto sound = ChosenSound(services_.Defaults());
  if (!sound || (sound->second != "caf" && sound->second != "mp3")) return;
  const auto path = services_.AppBundle().PathForResource(sound->first, sound->second);
  if (!path) {
    DebugPrint("alarm sound: %s.%s is not in the bundle", sound->first.c_str(), sound->second.c_str());
    return;
  }
  // Repeat off with a "caf" file plays once as a system sound. An "mp3" file, or repeat on, goes
  // through an audio player that loops forever for repeat (-1 loops) and plays once otherwise (0).
  const bool repeat = JudgeAlarming(UserDefaultKey::kPlayRepeatSound);
  // Any sound still playing from an earlier alarm is stopped first, so only one plays at a time.
  StopAlarmSound();
  if (sound->second == "caf" && !repeat) {
    ui::SystemSoundID id = 0;
    if (ui::AudioServicesCreateSystemSoundID(*path, &id) != 0) return;
    ui::AudioServicesPlaySystemSound(id);
    ui::AudioServicesDisposeSystemSoundID(id);
    return;
  }
  std::string error;
  std::shared_ptr<ui::AudioPlayer> player = ui::AudioPlayer::Create(*path, &error);
  if (!player) {
    DebugPrint("alarm sound: %s", error.c_str());
    return;
  }
  player->SetNumberOfLoops(repeat ? -1 : 0);
  player->PrepareToPlay();
  player->Play();
  // The player is kept in player_, so it keeps playing after this call returns and can be stopped
  // later.
  player_ = std::move(player);
}

}  // namespace qvt
