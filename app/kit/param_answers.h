// Parameter answers as one kind of call: a page takes every answer of a
// camera or a WVR as (code, record bytes), whichever delegate method the
// device object called, and every set result as (code, result).
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/device_codes.h"
#include "device/device_delegates.h"

namespace qvt {

// One answer of any kind. Code tells the sink how to read record: for typed answers size is the
// sizeof of that record type, for a snapshot or digest it is a byte count.
struct ParamAnswer {
  DeviceParamType code = 0;
  const void* record = nullptr;  // valid during the call only
  size_t size = 0;
  int32_t device_id = -1;        // the answers that carry it; -1 otherwise
};

// The single receiver both routers feed; a page implements it once to get camera and WVR answers
// alike.
class ParamAnswerSink {
 public:
  virtual ~ParamAnswerSink() = default;
  // The answer's record points at the caller's data, so anything kept must be copied before
  // returning.
  virtual void TakeAnswer(const ParamAnswer& answer) = 0;
  virtual void TakeSetResult(DeviceParamType code, int32_t result) = 0;
};

// A camera's answers, by the camera's command codes (sdk/camera).
class IpcParamRouter final : public QVTIpcParamDelegate {
 public:
  // Holds the sink by reference; the sink must outlive the router.
  explicit IpcParamRouter(ParamAnswerSink& sink) : sink_(sink) {}

  // The third argument is not forwarded.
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
  // Sent as raw bytes under CGI_SNAPSHOT, not through Pass.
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

 private:
  // R is deduced from the argument, so size always matches the overload's record type; a wrong
  // type here would mislabel the bytes.
  template <class R>
  void Pass(DeviceParamType code, const R& record, int32_t device_id = -1) {
    sink_.TakeAnswer({code, &record, sizeof(R), device_id});
  }
  ParamAnswerSink& sink_;
};

// A WVR's answers, by the WVR client's command codes (sdk/wvr).
class WVRParamRouter final : public QVTWVRParamDelegate {
 public:
  // Holds the sink by reference; the sink must outlive the router.
  explicit WVRParamRouter(ParamAnswerSink& sink) : sink_(sink) {}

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

 private:
  // Unlike the camera's Pass, it takes no device id and always sends -1.
  template <class R>
  void Pass(DeviceParamType code, const R& record) {
    sink_.TakeAnswer({code, &record, sizeof(R), -1});
  }
  ParamAnswerSink& sink_;
};

}  // namespace qvt
