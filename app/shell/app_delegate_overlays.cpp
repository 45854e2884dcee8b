// The overlays the app delegate lays on the window above the navigation
// view: the camera, WVR and wired-doorbell live views, the alarm banner and
// the doorbell notice, with their timers and the alarm sound.
#include "app/shell/app_delegate.h"

#include "base/log.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"

namespace qvt {

// ---------------------------------------------------------------- helpers

void QVTAppDelegate::Close(Overlay& overlay) {
  if (!overlay) return;
  overlay.screen->view()->RemoveFromSuperview();
  // The screen may be the one asking: it goes once its call has returned.
  ui::ReleaseLater(std::move(overlay.screen));
  overlay = Overlay{};
}

void QVTAppDelegate::CloseBanner() {
  if (!alarmNotice_) return;
  alarmNotice_->view()->RemoveFromSuperview();
  ui::ReleaseLater(std::move(alarmNotice_));
  alarmNotice_.reset();
}

void QVTAppDelegate::LayOnWindow(const std::shared_ptr<ui::ViewController>& screen) {
  if (window_ && screen) window_->AddSubview(screen->view());
}

void QVTAppDelegate::ShowNavigationView() {
  if (window_ && navigationController_) window_->AddSubview(navigationController_->view());
}

void QVTAppDelegate::BringBack(std::initializer_list<const Overlay*> considered) {
  const Overlay* present = nullptr;
  int count = 0;
  for (const Overlay* overlay : considered) {
    if (*overlay) {
      present = overlay;
      ++count;
    }
  }
  if (count == 0) {
    ShowNavigationView();
  } else if (count == 1) {
    LayOnWindow(present->screen);
  }
}

void QVTAppDelegate::StopAlarmSound() {
  if (player_ && player_->playing()) {
    player_->Stop();
    player_.reset();
  }
}

// ---------------------------------------------------------------- showing

void QVTAppDelegate::ShowIPCNoticeViewWith(int32_t id, std::optional<std::string> alarmtime) {
  CloseBanner();
  ScreenArgs args;
  args.device_id = id;
  args.text = alarmtime.value_or(std::string());
  args.delegates = Links();
  alarmNotice_ = screens_.Make(ScreenRole::kAlarmBanner, args);
  LayOnWindow(alarmNotice_);
  // Each banner has its full 30 s.
  CamTimer_.Invalidate();
  CamTimer_ = services_.Loop().PerformAfter(kBannerTime, [this] { CloseAlarmNoticeView(); }, &timers_);
}

void QVTAppDelegate::ShowDoorBellAlarmView(int32_t index, bool notice) {
  Close(DBAlarmNoticeVC_);
  ScreenArgs args;
  args.index = index;
  args.alarm = notice;
  if (DevicePtr device = services_.DeviceManager().DeviceAtIndex(index)) {
    args.device_id = device->ID();
    args.device_type = device->DeviceType();
  }
  args.delegates = Links();
  DBAlarmNoticeVC_ = Overlay{screens_.Make(ScreenRole::kDoorbellCall, args), index};
  LayOnWindow(DBAlarmNoticeVC_.screen);
  // The first notice's timer closes whichever notice is up when it fires.
  if (!CloseDBAlarmNotice_) {
    CloseDBAlarmNotice_ = true;
    CloseController_.Invalidate();
    CloseController_ = services_.Loop().PerformAfter(kDoorbellNoticeTime, [this] { CloseDBNotice(); }, &timers_);
  }
}

// ---------------------------------------------------------------- opening

void QVTAppDelegate::OpenNewPlayViewWith(int32_t index, bool isAlarm) {
  NotificationCenter& center = services_.Notifications();
  center.Post(AppNotification::kCloseRemoteRecordView);
  center.Post(AppNotification::kCloseBatteryDBView);
  center.Post(AppNotification::kCloseLocalRecordView);
  StopAlarmSound();
  Close(IPCCamera_);
  Close(WVRVideoVC_);
  CloseBanner();
  // A device gone from the list meanwhile opens nothing.
  const DevicePtr device = services_.DeviceManager().DeviceAtIndex(index);
  if (!device) return;
  const std::optional<ScreenRole> role = LiveViewRoleFor(device->DeviceType());
  if (!role) return;
  ScreenArgs args;
  args.index = index;
  args.device_id = device->ID();
  args.device_type = device->DeviceType();
  args.delegates = Links();
  if (*role == ScreenRole::kWVRLiveView) {
    args.alarm = isAlarm;
    WVRVideoVC_ = Overlay{screens_.Make(*role, args), index};
    LayOnWindow(WVRVideoVC_.screen);
  } else {
    IPCCamera_ = Overlay{screens_.Make(*role, args), index};
    LayOnWindow(IPCCamera_.screen);
  }
}

void QVTAppDelegate::OpenDoorBellViewWith(int32_t index, bool notice) {
  NotificationCenter& center = services_.Notifications();
  center.Post(AppNotification::kCloseRemoteRecordView);
  center.Post(AppNotification::kCloseLocalRecordView);
  StopAlarmSound();
  // The window is emptied; the other overlays keep their screens while
  // their views are off it.
  if (window_) {
    const std::vector<std::shared_ptr<ui::View>> shown = window_->subviews();
    for (const auto& view : shown) view->RemoveFromSuperview();
  }
  Close(DBAlarmNoticeVC_);
  Close(DoorbellVC_);
  const DevicePtr device = services_.DeviceManager().DeviceAtIndex(index);
  if (device && device->DeviceType() != kDeviceBatteryDoorbell) {
    ScreenArgs args;
    args.index = index;
    args.device_id = device->ID();
    args.device_type = device->DeviceType();
    args.alarm = notice;
    args.delegates = Links();
    DoorbellVC_ = Overlay{screens_.Make(ScreenRole::kWiredDoorbellLiveView, args), index};
    LayOnWindow(DoorbellVC_.screen);
    isOpenFirstDB_ = true;
    return;
  }
  // Nothing opened (the device is gone, or a battery doorbell whose own view
  // the device list opens): the window is not left empty.
  Overlay banner{alarmNotice_, -1};
  BringBack({&IPCCamera_, &WVRVideoVC_, &banner});
}

// ---------------------------------------------------------------- closing

void QVTAppDelegate::CloseAlarmNoticeView() {
  CamTimer_.Invalidate();
  CamTimer_ = {};
  StopAlarmSound();
  CloseBanner();
}

void QVTAppDelegate::CloseDBNotice() {
  // This timer has fired: a later notice may arm its own.
  CloseController_ = {};
  CloseDBAlarmNotice_ = false;
  if (DBAlarmNoticeVC_) CloseDBAlarmNoticeView();
}

void QVTAppDelegate::CloseDBAlarmNoticeView() {
  StopAlarmSound();
  CloseDBAlarmNotice_ = false;
  Close(DBAlarmNoticeVC_);
}

void QVTAppDelegate::RemoveIPCPlayView() {
  Close(IPCCamera_);
  BringBack({&DoorbellVC_, &WVRVideoVC_, &DBAlarmNoticeVC_});
}

void QVTAppDelegate::RemoveWVRPlayView() {
  Close(WVRVideoVC_);
  BringBack({&IPCCamera_, &DoorbellVC_, &DBAlarmNoticeVC_});
}

void QVTAppDelegate::CloseDoorbellView() {
  if (DoorbellVC_) isOpenFirstDB_ = false;
  Close(DoorbellVC_);
  // The banner counts here as the live views do.
  Overlay banner{alarmNotice_, -1};
  BringBack({&IPCCamera_, &WVRVideoVC_, &banner});
}

void QVTAppDelegate::CloseOtherView() {
  CloseBanner();
  Close(DBAlarmNoticeVC_);
  Close(IPCCamera_);
  Close(WVRVideoVC_);
  Close(DoorbellVC_);
}

// Background steps 5 to 8: the doorbell-notice timer, the alarm-sound
// player, the banner, then the doorbell notice and the camera and WVR live
// views, each closed when present.
void QVTAppDelegate::CloseOverlaysForBackground() {
  CloseController_.Invalidate();
  CloseController_ = {};
  // With its timer gone the next notice arms a new one.
  CloseDBAlarmNotice_ = false;
  if (player_) {
    player_->Stop();
    player_.reset();
  }
  CamTimer_.Invalidate();
  CamTimer_ = {};
  CloseBanner();
  Close(DBAlarmNoticeVC_);
  Close(IPCCamera_);
  Close(WVRVideoVC_);
  // The wired doorbell's view closes itself on "EnterBackground"; one that
  // did not is not left behind either.
  if (DoorbellVC_) isOpenFirstDB_ = false;
  Close(DoorbellVC_);
}

}  // namespace qvt
