// Delegate calls moved onto the main loop, for screens.
//
// Device objects call their delegates on client threads. A screen puts an
// adapter into the slot instead of itself: the adapter copies each call's
// arguments (records included) and posts the call to the main loop, where
// the screen gets it as an ordinary delegate call. A callback therefore
// never waits for the main thread, and the screen never touches its views
// from another thread.
//
// The adapters are made, used and destroyed on the main thread. Once an
// adapter is destroyed, the calls it posted and that have not run yet are
// dropped: a late answer reaches nothing. It must be out of every slot
// before it goes (ScreenDelegates sees to that); pictures do not go through
// here but straight to the live-video sink on the decoder thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/delegate_lease.h"
#include "device/device.h"
#include "device/device_delegates.h"
#include "platform/core/main_loop.h"
#include "sdk/wvr/nas_records.h"

namespace qvt {

// Posts calls of protocol T to a target on the main loop.
template <class T>
class MainThreadForwarder {
 public:
  MainThreadForwarder(MainLoop& loop, T* target)
      : loop_(loop), core_(std::make_shared<Core>(Core{target})) {}
  // Drops the calls posted and not yet run.
  ~MainThreadForwarder() { core_->target = nullptr; }
  MainThreadForwarder(const MainThreadForwarder&) = delete;
  MainThreadForwarder& operator=(const MainThreadForwarder&) = delete;

 protected:
  // Any thread: queues `call` for the main loop and returns.
  void Post(std::function<void(T&)> call) {
    loop_.RunAsync([core = core_, call = std::move(call)] {
      if (core->target) call(*core->target);
    });
  }
  // A call with one record, copied.
  template <class R>
  void Forward(void (T::*method)(const R&), const R& record) {
    Post([method, record](T& t) { (t.*method)(record); });
  }
  template <class R>
  void Forward(void (T::*method)(const R&, int32_t), const R& record, int32_t value) {
    Post([method, record, value](T& t) { (t.*method)(record, value); });
  }

 private:
  struct Core {
    T* target;  // main thread only; null once the forwarder is gone
  };
  MainLoop& loop_;
  std::shared_ptr<Core> core_;
};

class MainThreadNotify final : public QVTDeviceNotify,
                               private MainThreadForwarder<QVTDeviceNotify> {
 public:
  MainThreadNotify(MainLoop& loop, QVTDeviceNotify* target) : MainThreadForwarder(loop, target) {}
  void UpdateNotify(int32_t deviceId, bool isStatus) override;
  void AlarmMessage(int32_t deviceId, int32_t alarmType, int32_t channel) override;
  void UpdateAlarmArming(bool armed, int32_t deviceId) override;
  void ChannelEvent(int32_t channel, int32_t status) override;
};

class MainThreadIpcParam final : public QVTIpcParamDelegate,
                                 private MainThreadForwarder<QVTIpcParamDelegate> {
 public:
  MainThreadIpcParam(MainLoop& loop, QVTIpcParamDelegate* target)
      : MainThreadForwarder(loop, target) {}
  void SetParamReturn(int32_t command, int32_t result, int32_t deviceId) override;
  void NetworkParam(const tag_STRU_NETWORK_PARAMS& r) override;
  void UserInfoParam(const tag_STRU_USER_INFO& r) override;
  void DdnsParam(const tag_STRU_DDNS_PARAMS& r) override;
  void FtpParam(const tag_STRU_FTP_PARAMS& r) override;
  void MailParam(const tag_STRU_MAIL_PARAMS& r) override;
  void IndicatorParam(const tag_STRU_PTZ_PARAMS& r) override;
  void WifiParam(const tag_STRU_WIFI_PARAMS& r) override;
  void WifiListParam(const tag_STRU_WIFI_SEARCH_RESULT_LIST& r) override;
  void DeviceDateParam(const tag_STRU_DATETIME_PARAMS& r) override;
  void AlarmParam(const tag_STRU_ALARM_PARAMS& r, int32_t deviceId) override;
  void RecordSchedule(const tag_STRU_RECORDSCH_PARAMS& r) override;
  void CameraParam(const tag_STRU_CAMERA_PARAMS& r) override;
  void DeviceStatusParam(const tag_STRU_STATUS_PARAMS& r, int32_t deviceId) override;
  void APWifiParam(const tag_STRU_APWIFI_PARAM& r) override;
  void OnvifParam(const tagSTRU_ONVIF_PARAM& r) override;
  void RtspParam(const tagSTRU_RTSP_PARAM& r) override;
  void SnapshotArea(const uint8_t* jpeg, int32_t size) override;
  void AlarmCamParam(const tagSTRU_ALARM_CAM_LIST& r, int32_t deviceId) override;
  void PushCert(const std::string& md5, int32_t deviceId) override;
  void DBSoundParam(const tagSTRU_DOOR_BELL_VOICE_LANGUAGE& r) override;
  void PasswordParam(const tagSTRU_DOOR_BELL_USER& r) override;
  void AKTParam(const CameraWifiModuleStatus& r) override;
  void FillLightParam(const CameraSmartLightParam& r) override;
  void PTZParam(const tagPresetStatusList& r) override;
  void WTSwitchParam(const tagWebTelnetOnOff& r) override;
  void BuzzerParam(const tagParamBuzzer& r) override;
  void AlarmTime(const tagAlarmTimes& r) override;
  void P2pUserParam(const tagP2PUser& r) override;
  void MessageRecord(const tagBatDoorStatus& r) override;
  void areaAlarm(const tagAreaAlarmSwitch& r) override;
};

class MainThreadWVRParam final : public QVTWVRParamDelegate,
                                 private MainThreadForwarder<QVTWVRParamDelegate> {
 public:
  MainThreadWVRParam(MainLoop& loop, QVTWVRParamDelegate* target)
      : MainThreadForwarder(loop, target) {}
  void SetParamResult(int32_t command, int32_t result, int32_t deviceId) override;
  void WVRCameraParam(const tagNasCameraParam& r) override;
  void WVRUserInfoParam(const tag_STRU_NAS_USER_INFO& r) override;
  void WVRCameraListParam(const tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST& r) override;
  void SmartPlugStatus(const tagSmartPlugRelay& r) override;
  void SmartPlugKey(const tagSmartPlugKey& r) override;
  void WVRDeviceStatusParam(const tag_STRU_NAS_STATUS_PARAM& r) override;
  void WVRApParam(const tag_STRU_NAS_APWIFI_PARAM& r) override;
  void WVRWifiParam(const tag_STRU_NAS_WIFI_PARAM& r) override;
  void WVRApList(const tag_STRU_NAS_SEARCH_AP_RESULT& r) override;
  void WVREmailParam(const tag_STRU_NAS_MAIL_PARAM& r) override;
  void WVRRecordScheduleParam(const tag_STRU_NAS_RECORDSCH_PARAM& r) override;
  void WVRAlarmParam(const tag_STRU_NAS_ALARM_PARAM& r) override;
  void WVRSmartAlarm(const tagSTRU_WVR_ALARM_DEVICE_LIST& r) override;
  void WVRDateParam(const tag_STRU_NAS_DATETIME_PARAM& r) override;
  void WVRDevListParam(const tagSTRU_NAS_ALARM_DEVICE_LIST& r) override;
  void WVRChannelSceneParam(const tagSTRU_WVR_CHANNEL_SCENE_LIST& r) override;
};

class MainThreadRemoteFile final : public QVTDeviceRemoteFile,
                                   private MainThreadForwarder<QVTDeviceRemoteFile> {
 public:
  MainThreadRemoteFile(MainLoop& loop, QVTDeviceRemoteFile* target)
      : MainThreadForwarder(loop, target) {}
  void RemoteFile(const std::string& name, int32_t total, int32_t number,
                  const std::string& startDate, const std::string& endDate, int32_t size,
                  int32_t channel) override;
};

class MainThreadRecordPlay final : public QVTRemoteRecordPlay,
                                   private MainThreadForwarder<QVTRemoteRecordPlay> {
 public:
  MainThreadRecordPlay(MainLoop& loop, QVTRemoteRecordPlay* target)
      : MainThreadForwarder(loop, target) {}
  void UpdatePlayBackRecvSize(int32_t bytes) override;
};

class MainThreadSearch final : public QVTSearchDeviceDelegate,
                               private MainThreadForwarder<QVTSearchDeviceDelegate> {
 public:
  MainThreadSearch(MainLoop& loop, QVTSearchDeviceDelegate* target)
      : MainThreadForwarder(loop, target) {}
  void SearchDevice(int32_t deviceType, const std::string& mac, const std::string& name,
                    const std::string& addr, int32_t port, const std::string& deviceId,
                    int32_t smartConnect) override;
};

// A screen's way into one device: main-thread adapters for the protocols
// the screen implements, and the lease that puts them, and any receiver
// that takes its calls on the client threads itself (the live-video sink),
// into the device's slots.
//
//   delegates_.Notify(this).IpcParam(this).Direct<QVTCameraImageDelegate>(&sink_);
//   ViewWillAppear: delegates_.Take();   before each request: Take() again
//   ViewDidDisappear: delegates_.Return();
//
// Destroying it gives back what it holds and drops the calls still queued,
// so nothing reaches the screen once it is gone. Main thread only.
class ScreenDelegates {
 public:
  ScreenDelegates(MainLoop& loop, std::shared_ptr<QVTDevice> device);
  ~ScreenDelegates();
  ScreenDelegates(const ScreenDelegates&) = delete;
  ScreenDelegates& operator=(const ScreenDelegates&) = delete;

  // The screen's receivers, called on the main loop; one per protocol
  // (a second one for the same protocol is ignored).
  ScreenDelegates& Notify(QVTDeviceNotify* screen);
  ScreenDelegates& IpcParam(QVTIpcParamDelegate* screen);
  ScreenDelegates& WVRParam(QVTWVRParamDelegate* screen);
  ScreenDelegates& RemoteFile(QVTDeviceRemoteFile* screen);
  ScreenDelegates& RecordPlay(QVTRemoteRecordPlay* screen);
  // A receiver called on the client threads as they call it.
  template <class T>
  ScreenDelegates& Direct(T* receiver) {
    lease_.Add<T>(receiver);
    return *this;
  }

  void Take() { lease_.Take(); }
  void Return() { lease_.Return(); }
  bool Holds() const { return lease_.Holds(); }
  const std::shared_ptr<QVTDevice>& device() const { return lease_.device(); }

 private:
  MainLoop& loop_;
  // Declared before the lease: the lease gives the slots back first, then
  // the adapters go.
  std::unique_ptr<MainThreadNotify> notify_;
  std::unique_ptr<MainThreadIpcParam> ipc_param_;
  std::unique_ptr<MainThreadWVRParam> wvr_param_;
  std::unique_ptr<MainThreadRemoteFile> remote_file_;
  std::unique_ptr<MainThreadRecordPlay> record_play_;
  DelegateLease lease_;
};

}  // namespace qvt
