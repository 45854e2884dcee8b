// The protocols through which screens call back into the app delegate.
// Screens of other folders hold these as non-owning slots and call them on
// the main thread (DeviceListDelegate::ChangeViewWith may be called from
// any thread: it only hands the device over to the main thread). Every
// operation has an empty body, so an implementer answers only what it
// takes, as the platform's optional methods are.
#pragma once

#include <cstdint>
#include <memory>

namespace qvt {

class QVTDevice;

// The device list: an alarm it forwards, a live view to open, a doorbell
// call it answered.
class DeviceListDelegate {
 public:
  virtual ~DeviceListDelegate() = default;
  // The device whose alarm the list forwards (the in-app alarm entry).
  virtual void ChangeViewWith(std::shared_ptr<QVTDevice> /*device*/) {}
  // `index`: the device-list position.
  virtual void OpenNewPlayViewWith(int32_t /*index*/, bool /*isAlarm*/) {}
  virtual void OpenDoorBellViewWith(int32_t /*index*/, bool /*notice*/) {}
};

// The camera live view asks to be closed.
class CameraVideoDelegate {
 public:
  virtual ~CameraVideoDelegate() = default;
  virtual void RemoveIPCPlayView() {}
};

// The WVR live view asks to be closed.
class WVRVideoDelegate {
 public:
  virtual ~WVRVideoDelegate() = default;
  virtual void RemoveWVRPlayView() {}
};

// The wired doorbell's live view asks to be closed.
class DoorbellDelegate {
 public:
  virtual ~DoorbellDelegate() = default;
  virtual void CloseDoorbellView() {}
};

// The doorbell call screen: answered, or closed.
class DBAlarmNoticeDelegate {
 public:
  virtual ~DBAlarmNoticeDelegate() = default;
  virtual void OpenDoorBellViewWith(int32_t /*index*/, bool /*notice*/) {}
  virtual void CloseDBAlarmNoticeView() {}
};

// The alarm banner: closed, or tapped to open the device's live view.
class AlarmNoticeDelegate {
 public:
  virtual ~AlarmNoticeDelegate() = default;
  virtual void CloseAlarmNoticeView() {}
  virtual void OpenNewPlayViewWith(int32_t /*index*/, bool /*isAlarm*/) {}
};

// The first-run guide has ended: the app's own navigation takes over.
class GuideViewDelegate {
 public:
  virtual ~GuideViewDelegate() = default;
  virtual void ChangeMainView() = 0;
};

// The app delegate's side of every protocol above, for the screens it
// makes (the device list, the overlays).
struct AppDelegateLinks {
  DeviceListDelegate* device_list = nullptr;
  CameraVideoDelegate* camera_video = nullptr;
  WVRVideoDelegate* wvr_video = nullptr;
  DoorbellDelegate* doorbell = nullptr;
  DBAlarmNoticeDelegate* db_alarm_notice = nullptr;
  AlarmNoticeDelegate* alarm_notice = nullptr;
};

}  // namespace qvt
