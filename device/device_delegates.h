// The protocols through which device objects tell screens about connection
// changes, alarms, parameter answers, pictures, record lists, playback
// progress and LAN search results.
//
// Optional methods do nothing unless overridden (those of the parameter
// protocols pass the call to PassUnhandled, which does nothing unless
// overridden), so a receiver overrides only what it needs; required ones
// are pure. Records are passed by reference and are valid only during the
// call: a receiver copies what it keeps. Calls arrive on worker threads of
// the clients or of the play library and may overlap; a receiver that
// touches the interface moves to the main thread itself. Receivers are put
// into the device objects' DelegateSlots, which do not own them; a receiver
// clears its slots before it goes away.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "device/answer_catalog.h"
#include "device/pictures.h"
#include "sdk/camera/camera_records.h"
#include "sdk/wvr/nas_records.h"

namespace qvt {

// Status, snapshot, alarm, arming and recorder-channel notices (slot
// `delegate`); the device list for every listed device, the app shell for
// devices whose deletion is pending.
class QVTDeviceNotify {
 public:
  virtual ~QVTDeviceNotify() = default;
  // isStatus true: Status changed; false: a new Snapshot arrived. Arrives on
  // the client thread that reported it, or on the caller's thread when a
  // status is forced through updateListStatus.
  virtual void UpdateNotify(int32_t /*deviceId*/, bool /*isStatus*/) {}
  // An alarm was stored for the device.
  virtual void AlarmMessage(int32_t /*deviceId*/, int32_t /*alarmType*/, int32_t /*channel*/) {}
  // The armed state was read; the device's ArmingStatus already holds it.
  virtual void UpdateAlarmArming(bool /*armed*/, int32_t /*deviceId*/) {}
  // Status event of one recorder channel's own connection (channel 0-3).
  virtual void ChannelEvent(int32_t /*channel*/, int32_t /*status*/) {}
};

// Camera parameter answers and set results (slot `IpcParamDelegate`). The
// camera's answer catalog (device/camera_answers.cpp) says which command
// code and record length reach which method; the camera hands each answer
// to ReceiveAnswer, which makes it that call (AnswerReceiver).
class QVTIpcParamDelegate : public AnswerReceiver<QVTIpcParamDelegate> {
 public:
  static const AnswerCatalog<QVTIpcParamDelegate>& Catalog();

  // Result of every set command and of the push-certificate transfer.
  virtual void SetParamReturn(int32_t command, int32_t result, int32_t deviceId) {
    Unhandled<&Self::SetParamReturn>(command, result, deviceId);
  }
  virtual void NetworkParam(const tag_STRU_NETWORK_PARAMS& r) { Unhandled<&Self::NetworkParam>(r); }
  virtual void UserInfoParam(const tag_STRU_USER_INFO& r) { Unhandled<&Self::UserInfoParam>(r); }
  virtual void DdnsParam(const tag_STRU_DDNS_PARAMS& r) { Unhandled<&Self::DdnsParam>(r); }
  virtual void FtpParam(const tag_STRU_FTP_PARAMS& r) { Unhandled<&Self::FtpParam>(r); }
  virtual void MailParam(const tag_STRU_MAIL_PARAMS& r) { Unhandled<&Self::MailParam>(r); }
  virtual void IndicatorParam(const tag_STRU_PTZ_PARAMS& r) { Unhandled<&Self::IndicatorParam>(r); }
  virtual void WifiParam(const tag_STRU_WIFI_PARAMS& r) { Unhandled<&Self::WifiParam>(r); }
  virtual void WifiListParam(const tag_STRU_WIFI_SEARCH_RESULT_LIST& r) {
    Unhandled<&Self::WifiListParam>(r);
  }
  virtual void DeviceDateParam(const tag_STRU_DATETIME_PARAMS& r) {
    Unhandled<&Self::DeviceDateParam>(r);
  }
  virtual void AlarmParam(const tag_STRU_ALARM_PARAMS& r, int32_t deviceId) {
    Unhandled<&Self::AlarmParam>(r, deviceId);
  }
  virtual void RecordSchedule(const tag_STRU_RECORDSCH_PARAMS& r) {
    Unhandled<&Self::RecordSchedule>(r);
  }
  virtual void CameraParam(const tag_STRU_CAMERA_PARAMS& r) { Unhandled<&Self::CameraParam>(r); }
  virtual void DeviceStatusParam(const tag_STRU_STATUS_PARAMS& r, int32_t deviceId) {
    Unhandled<&Self::DeviceStatusParam>(r, deviceId);
  }
  virtual void APWifiParam(const tag_STRU_APWIFI_PARAM& r) { Unhandled<&Self::APWifiParam>(r); }
  virtual void OnvifParam(const tagSTRU_ONVIF_PARAM& r) { Unhandled<&Self::OnvifParam>(r); }
  virtual void RtspParam(const tagSTRU_RTSP_PARAM& r) { Unhandled<&Self::RtspParam>(r); }
  // The JPEG bytes as received, of any length.
  virtual void SnapshotArea(const uint8_t* jpeg, int32_t size) {
    Unhandled<&Self::SnapshotArea>(jpeg, size);
  }
  // The second value is always -1.
  virtual void AlarmCamParam(const tagSTRU_ALARM_CAM_LIST& r, int32_t deviceId) {
    Unhandled<&Self::AlarmCamParam>(r, deviceId);
  }
  // The MD5 text of the device's push certificate.
  virtual void PushCert(const std::string& md5, int32_t deviceId) {
    Unhandled<&Self::PushCert>(md5, deviceId);
  }
  virtual void DBSoundParam(const tagSTRU_DOOR_BELL_VOICE_LANGUAGE& r) {
    Unhandled<&Self::DBSoundParam>(r);
  }
  virtual void PasswordParam(const tagSTRU_DOOR_BELL_USER& r) {
    Unhandled<&Self::PasswordParam>(r);
  }
  virtual void AKTParam(const CameraWifiModuleStatus& r) { Unhandled<&Self::AKTParam>(r); }
  virtual void FillLightParam(const CameraSmartLightParam& r) {
    Unhandled<&Self::FillLightParam>(r);
  }
  virtual void PTZParam(const tagPresetStatusList& r) { Unhandled<&Self::PTZParam>(r); }
  virtual void WTSwitchParam(const tagWebTelnetOnOff& r) { Unhandled<&Self::WTSwitchParam>(r); }
  virtual void BuzzerParam(const tagParamBuzzer& r) { Unhandled<&Self::BuzzerParam>(r); }
  virtual void AlarmTime(const tagAlarmTimes& r) { Unhandled<&Self::AlarmTime>(r); }
  virtual void P2pUserParam(const tagP2PUser& r) { Unhandled<&Self::P2pUserParam>(r); }
  virtual void MessageRecord(const tagBatDoorStatus& r) { Unhandled<&Self::MessageRecord>(r); }
  virtual void areaAlarm(const tagAreaAlarmSwitch& r) { Unhandled<&Self::areaAlarm>(r); }

 private:
  using Self = QVTIpcParamDelegate;
};

// Recorder parameter answers and set results (slot `wvrParamDelegate`), by
// the recorder's answer catalog (device/wvr_answers.cpp) as above.
class QVTWVRParamDelegate : public AnswerReceiver<QVTWVRParamDelegate> {
 public:
  static const AnswerCatalog<QVTWVRParamDelegate>& Catalog();

  virtual void SetParamResult(int32_t command, int32_t result, int32_t deviceId) {
    Unhandled<&Self::SetParamResult>(command, result, deviceId);
  }
  virtual void WVRCameraParam(const tagNasCameraParam& r) { Unhandled<&Self::WVRCameraParam>(r); }
  virtual void WVRUserInfoParam(const tag_STRU_NAS_USER_INFO& r) {
    Unhandled<&Self::WVRUserInfoParam>(r);
  }
  virtual void WVRCameraListParam(const tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST& r) {
    Unhandled<&Self::WVRCameraListParam>(r);
  }
  virtual void SmartPlugStatus(const tagSmartPlugRelay& r) { Unhandled<&Self::SmartPlugStatus>(r); }
  virtual void SmartPlugKey(const tagSmartPlugKey& r) { Unhandled<&Self::SmartPlugKey>(r); }
  virtual void WVRDeviceStatusParam(const tag_STRU_NAS_STATUS_PARAM& r) {
    Unhandled<&Self::WVRDeviceStatusParam>(r);
  }
  virtual void WVRApParam(const tag_STRU_NAS_APWIFI_PARAM& r) { Unhandled<&Self::WVRApParam>(r); }
  virtual void WVRWifiParam(const tag_STRU_NAS_WIFI_PARAM& r) { Unhandled<&Self::WVRWifiParam>(r); }
  virtual void WVRApList(const tag_STRU_NAS_SEARCH_AP_RESULT& r) { Unhandled<&Self::WVRApList>(r); }
  virtual void WVREmailParam(const tag_STRU_NAS_MAIL_PARAM& r) {
    Unhandled<&Self::WVREmailParam>(r);
  }
  virtual void WVRRecordScheduleParam(const tag_STRU_NAS_RECORDSCH_PARAM& r) {
    Unhandled<&Self::WVRRecordScheduleParam>(r);
  }
  virtual void WVRAlarmParam(const tag_STRU_NAS_ALARM_PARAM& r) {
    Unhandled<&Self::WVRAlarmParam>(r);
  }
  virtual void WVRSmartAlarm(const tagSTRU_WVR_ALARM_DEVICE_LIST& r) {
    Unhandled<&Self::WVRSmartAlarm>(r);
  }
  virtual void WVRDateParam(const tag_STRU_NAS_DATETIME_PARAM& r) {
    Unhandled<&Self::WVRDateParam>(r);
  }
  virtual void WVRDevListParam(const tagSTRU_NAS_ALARM_DEVICE_LIST& r) {
    Unhandled<&Self::WVRDevListParam>(r);
  }
  virtual void WVRChannelSceneParam(const tagSTRU_WVR_CHANNEL_SCENE_LIST& r) {
    Unhandled<&Self::WVRChannelSceneParam>(r);
  }

 private:
  using Self = QVTWVRParamDelegate;
};

// The `len` of a width x height picture: its I420 size, which rounds odd
// sizes' chroma planes up (w*h*3/2 only for even sizes). 0 for a size that
// is not positive or does not fit.
inline int32_t YUVDataLength(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const size_t size = I420Size(width, height);
  return size > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? 0
                                                                        : static_cast<int32_t>(size);
}

// Decoded camera pictures (slot `ImageDelegate`): planar YUV 4:2:0, Y then
// U then V, tightly packed; len = YUVDataLength(width, height). On the play
// instance's decode thread.
class QVTCameraImageDelegate {
 public:
  virtual ~QVTCameraImageDelegate() = default;
  virtual void YUVData(const uint8_t* /*yuv*/, int32_t /*len*/, int32_t /*width*/,
                       int32_t /*height*/) {}
};

// Decoded recorder pictures (slot `WVRImageDelegate`): as above plus the
// channel (0-3 live; -1 for disk playback).
class QVTWVRImageDelegate {
 public:
  virtual ~QVTWVRImageDelegate() = default;
  virtual void YUVData(const uint8_t* /*yuv*/, int32_t /*len*/, int32_t /*width*/,
                       int32_t /*height*/, int32_t /*channel*/) {}
};

// Record-search results (slot `RemoteFileDelegate`): one call per file
// found; times as "yyyy-MM-dd HH:mm:ss".
class QVTDeviceRemoteFile {
 public:
  virtual ~QVTDeviceRemoteFile() = default;
  virtual void RemoteFile(const std::string& name, int32_t total, int32_t number,
                          const std::string& startDate, const std::string& endDate, int32_t size,
                          int32_t channel) = 0;
};

// Playback and download progress (slot `remoteRecordPlayDelegate`): bytes
// received so far, for every received data frame.
class QVTRemoteRecordPlay {
 public:
  virtual ~QVTRemoteRecordPlay() = default;
  virtual void UpdatePlayBackRecvSize(int32_t /*bytes*/) {}
};

// LAN search results (slot `searchDelegate` of the search object): one call
// per answer datagram, on the search socket's receiver thread.
class QVTSearchDeviceDelegate {
 public:
  virtual ~QVTSearchDeviceDelegate() = default;
  virtual void SearchDevice(int32_t deviceType, const std::string& mac, const std::string& name,
                            const std::string& addr, int32_t port, const std::string& deviceId,
                            int32_t smartConnect) = 0;
};

// A recorder channel's status and alarms, to its owning recorder (slot
// `wvrEventDelegate` of a channel).
class QVTWVREventDelegate {
 public:
  virtual ~QVTWVREventDelegate() = default;
  virtual void SDKEvent(int32_t /*status*/, int32_t /*channel*/) {}
  virtual void AlarmType(int32_t /*alarmCode*/, int32_t /*channel*/) {}
  virtual void LinkMode(int32_t /*mode*/) {}
};

// A recorder channel's pictures, to its owning recorder (slot
// `ChannelImageDelegate` of a channel).
class QVTWVRChannelImageDelegate {
 public:
  virtual ~QVTWVRChannelImageDelegate() = default;
  virtual void YUVData(const uint8_t* /*yuv*/, int32_t /*len*/, int32_t /*width*/,
                       int32_t /*height*/, int32_t /*channel*/) {}
};

// Device-log entries (slot `LogDelegate`); time as "yyyy-MM-dd HH:mm:ss".
class DeviceLogDelegate {
 public:
  virtual ~DeviceLogDelegate() = default;
  virtual void DeviceLog(int32_t /*count*/, int32_t /*index*/, const std::string& /*time*/,
                         int32_t /*type*/) {}
};

}  // namespace qvt
