// The device list and its devices: status changes and wake-ups, battery
// levels, alarms, arming, the battery doorbell's call and the terminal sync.
// Device callbacks arrive here on the main loop, through the adapters the
// list holds the devices' slots with.
#include <cstdlib>

#include "app/devicelist/device_list_rules.h"
#include "app/devicelist/device_list_view_controller.h"
#include "app/shell/push_client.h"
#include "base/log.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/core/bundle.h"
#include "platform/ui/sound.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/wvr/nas_command.h"
#include "sdk/wvr/nas_records.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The arming commands: command 10 arms, 11 disarms; the second field is 0.
constexpr int32_t kArmCommand = 10;
constexpr int32_t kDisarmCommand = 11;

// The codes of the arming commands and reads, by the device's client.
constexpr DeviceParamType kWVRArmingSet = kNasAlarmCamControl;      // 8217
constexpr DeviceParamType kWVRArmingGet = kNasGetAlarmPnpCam;       // 8474
constexpr DeviceParamType kCameraArmingSet = CGI_ALARMCAM_CONTROL;  // 10004
constexpr DeviceParamType kCameraArmingGet = CGI_GET_ALARMPNP_CAM;  // 10003
constexpr DeviceParamType kDeviceStatusGet = CGI_GET_STATUS;        // 9985

// A WVR's alarm types that say it was armed or disarmed.
constexpr int32_t kWVRArmed = 64;
constexpr int32_t kWVRDisarmed = 65;

bool IsOffline(int32_t status) {
  return status == kStatusOffline || status == kStatusTimeout || status == kStatusDisconnected;
}

// A number of a notice: a JSON number, or a text's leading digits (pushed
// notices may carry texts); 0 otherwise.
int64_t NoticeNumber(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number()) return static_cast<int64_t>(value.get<double>());
  if (value.is_string()) return std::strtoll(value.get_ref<const std::string&>().c_str(), nullptr, 10);
  return 0;
}

const nlohmann::json& Field(const UserInfo& info, std::string_view key) {
  static const nlohmann::json kNone;
  if (!info.is_object()) return kNone;
  const auto it = info.find(key);
  return it == info.end() ? kNone : *it;
}

}  // namespace

// ---------------------------------------------------------------- status

void QVTDeviceListViewController::UpdateNotify(int32_t deviceId, bool isStatus) {
  const DevicePtr device = manager().GetDeviceByID(deviceId);
  if (!device) return;
  TakeParam(device);
  const int32_t status = device->Status();
  const int32_t type = device->DeviceType();

  if (status == kStatusOnline && isStatus && push_registration_) push_registration_(device);

  if (IsBatteryDeviceType(type)) {
    if (IsOffline(status)) {
      device->setWakeCount(device->wakeCount() + 1);
      if (device->isWaking() && device->wakeCount() <= kWakeRetries) {
        // Not on the reporting connection's thread: the manager restarts it
        // on its control queue.
        manager().RestartDevice(device);
        return;
      }
      if (device->wakeCount() > kWakeRetries) device->setIsWaking(false);
    } else if (status == kStatusOnline) {
      device->setIsWaking(false);
    }
  }

  if (status == kStatusOnline) {
    if (IsBatteryDeviceType(type)) {
      TakeParam(device);
      device->GetParam(kDeviceStatusGet);
    } else if (type == kDeviceAlarmCamera) {
      device->GetParam(kCameraArmingGet);
    } else if (type == kDeviceWVR) {
      device->GetParam(kWVRArmingGet);
    }
  }
  RefreshAllDevice();
}

void QVTDeviceListViewController::DeviceStatusParam(const tag_STRU_STATUS_PARAMS& record, int32_t deviceId) {
  const DevicePtr device = manager().GetDeviceByID(deviceId);
  if (!device) return;
  device->setCharge(ChargeFromStatus(record.batstatus, record.batcapacity, device->Charge()));
  RefreshAllDevice();
}

// A WVR channel's dropped connection: the recorder object posts
// "QVTWVRChannelStatus" itself, naming itself, so the list adds nothing.
void QVTDeviceListViewController::ChannelEvent(int32_t /*channel*/, int32_t /*status*/) {}

// ---------------------------------------------------------------- alarms

void QVTDeviceListViewController::AlarmMessage(int32_t deviceId, int32_t alarmType, int32_t /*channel*/) {
  const DevicePtr device = manager().GetDeviceByID(deviceId);
  if (!device || device->Status() != kStatusOnline) return;
  if (device->DeviceType() == kDeviceWVR) {
    // A WVR reports each alarm several times: every fourth is forwarded.
    if (wvr_.fetch_add(1) + 1 < kWVRAlarmForward) return;
  }
  wvr_.store(0);
  PostCationCenter(device, alarmType);
}

void QVTDeviceListViewController::PostCationCenter(const DevicePtr& device, int32_t alarmType) {
  if (device->DeviceType() == kDeviceWVR && (alarmType == kWVRArmed || alarmType == kWVRDisarmed)) {
    PlayWVRArmingSound();
    RefreshView();
    return;
  }
  if (delegate_) delegate_->ChangeViewWith(device);
}

void QVTDeviceListViewController::PlayWVRArmingSound() {
  if (wvr_sound_ == 0) {
    const auto path = Bundle::Main().PathForResource("wvr_alarm_sound", "wav");
    if (!path || AudioServicesCreateSystemSoundID(*path, &wvr_sound_) != 0) {
      DebugPrint("device list: no sound %s", kWVRArmingSound);
      wvr_sound_ = 0;
      return;
    }
  }
  AudioServicesPlaySystemSound(wvr_sound_);
}

// ---------------------------------------------------------------- arming

void QVTDeviceListViewController::AlarmBtnClick(Button& button) {
  button.SetSelected(!button.selected());
  const DevicePtr device = manager().GetDeviceByID(button.tag());
  if (!device) return;
  const int32_t command = button.selected() ? kArmCommand : kDisarmCommand;
  TakeNotify(device);
  if (device->DeviceType() == kDeviceWVR) {
    NasAlarmCamControlParam record{};
    record.command = command;
    device->SetParam(&record, kWVRArmingSet, sizeof(record));
  } else if (device->DeviceType() == kDeviceAlarmCamera) {
    tagSTRU_ALARM_PTZ_CONTROL record{};
    record.command = command;
    device->SetParam(&record, kCameraArmingSet, sizeof(record));
  }
  std::weak_ptr<QVTDevice> weak = device;
  PerformAfter(kArmingReadDelay, [this, weak] {
    if (const DevicePtr d = weak.lock()) GetAlarmCamAlarmStatus(d);
  });
}

void QVTDeviceListViewController::GetAlarmCamAlarmStatus(const DevicePtr& device) {
  // The answer sets ArmingStatus and comes as UpdateAlarmArming.
  if (manager().GetDeviceByID(device->ID()) != device) return;
  TakeNotify(device);
  if (device->DeviceType() == kDeviceWVR) {
    device->GetParam(kWVRArmingGet);
  } else if (device->DeviceType() == kDeviceAlarmCamera) {
    TakeParam(device);
    device->GetParam(kCameraArmingGet);
  }
}

void QVTDeviceListViewController::UpdateAlarmArming(bool /*armed*/, int32_t deviceId) {
  if (!manager().GetDeviceByID(deviceId)) return;
  RefreshView();
}

void QVTDeviceListViewController::GetAlarmIPCStatus() {
  for (const DevicePtr& device : manager().getDeviceArr()) {
    if (device->Status() != kStatusOnline) continue;
    if (device->DeviceType() == kDeviceAlarmCamera || device->DeviceType() == kDeviceWVR) {
      GetAlarmCamAlarmStatus(device);
    }
  }
}

// ---------------------------------------------------------------- the battery doorbell's call

void QVTDeviceListViewController::BatteryDoorBellNotice(const UserInfo& info) {
  services_.defaults->Remove(UserDefaultKey::kBatteryDoorBellNotice);
  const int64_t index = NoticeNumber(Field(info, AppNotification::kInfoIndex));
  const int64_t sendtimes = NoticeNumber(Field(info, AppNotification::kInfoSendTimes));
  const int64_t warn_type = NoticeNumber(Field(info, AppNotification::kInfoWarnType));
  if (index < 0 || index > INT32_MAX) return;
  const int32_t row = static_cast<int32_t>(index);
  const DevicePtr device = DeviceAt(row);
  if (!device) return;
  if (device->isPlaying()) return;     // its live view is on screen
  if (sendtimes == SendTimes_) return;  // this call was shown already
  const int32_t status = device->Status();
  if (status != kStatusOnline && status != kStatusCheckingLogin && status != kStatusConnecting) {
    manager().RestartDevice(device);  // reconnects it for the call
  }
  // One call screen at a time.
  if (presented_view_controller()) return;
  ScreenArgs args;
  args.index = row;
  args.device_id = device->ID();
  args.device_type = device->DeviceType();
  args.warn_type = static_cast<int32_t>(warn_type);
  args.alarm = true;
  args.delegates = links_;
  args.delegates.db_alarm_notice = this;
  auto call = Make(ScreenRole::kDoorbellCall, std::move(args));
  if (!call) return;
  AlarmDB_ = call;
  SendTimes_ = sendtimes;
  PresentViewController(call, true);
  AlarmDBIndex_ = row;
}

void QVTDeviceListViewController::ReplaySavedNotice() {
  UserDefaults& defaults = *services_.defaults;
  if (!defaults.Has(UserDefaultKey::kBatteryDoorBellNotice)) return;
  const nlohmann::json saved = defaults.GetDictionary(UserDefaultKey::kBatteryDoorBellNotice);
  defaults.Remove(UserDefaultKey::kBatteryDoorBellNotice);
  const nlohmann::json& did = Field(saved, "terminalNo");
  if (!did.is_string()) return;
  const DevicePtr device = manager().GetDeviceByDeviceID(did.get_ref<const std::string&>());
  if (!device) return;
  if (device->Status() != kStatusOnline && device->Status() != kStatusDisconnected) return;
  UserInfo info = {{std::string(AppNotification::kInfoIndex), manager().GetDeviceIndex(device->ID())},
                   {std::string(AppNotification::kInfoWarnType), NoticeNumber(Field(saved, "warnType"))},
                   {std::string(AppNotification::kInfoSendTimes), NoticeNumber(Field(saved, "sendtimes"))}};
  services_.notifications->Post(AppNotification::kBatteryDoorBellNotice, nullptr, std::move(info));
}

void QVTDeviceListViewController::OpenDoorBellViewWith(int32_t index, bool /*notice*/) {
  services_.notifications->Post(AppNotification::kCloseBatteryDBView);
  AlarmDB_.reset();
  const DevicePtr device = DeviceAt(index);
  if (!device) return;
  if (device->DeviceType() == kDeviceBatteryDoorbell) {
    ScreenArgs args;
    args.index = index;
    Push(ScreenRole::kBatteryDoorbellLiveView, std::move(args));
  } else if (delegate_) {
    delegate_->OpenNewPlayViewWith(index, false);
  }
  PlayingDBIndex_ = index;
}

// The call screen dismisses itself; the list only lets go of it.
void QVTDeviceListViewController::CloseDBAlarmNoticeView() { AlarmDB_.reset(); }

// ---------------------------------------------------------------- terminal sync

void QVTDeviceListViewController::DeviceListLoaded() {
  // The devices are heard from now, drawn or not: a first-run guide over
  // the list must not swallow their first online reports (and with them
  // their push registration). The list may have been drawn before the load
  // ended: the rows it found then (none at start-up) are redrawn.
  TakeListedSlots();
  RefreshView();
  if (!synced_) syncDeviceInfo();
}

void QVTDeviceListViewController::syncDeviceInfo() {
  synced_ = true;
  if (!services_.push) return;
  std::vector<std::string> dids;
  for (const DevicePtr& device : manager().getDeviceArr()) {
    std::string did = device->DeviceID();
    if (!did.empty()) dids.push_back(std::move(did));
  }
  services_.push->SyncTerminals(dids);
}

}  // namespace qvt
