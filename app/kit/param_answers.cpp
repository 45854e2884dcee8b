/*
 * Forwards every parameter callback of a camera's and a WVR's delegate to one ParamAnswerSink.
 * Each typed record becomes a ParamAnswer holding its command code, its address and the size of
 * its type; each set result goes on as (code, result). The routers keep no state beyond the sink
 * reference and call it synchronously. The sink therefore sees a record only while the delegate
 * call lasts, and must copy whatever it keeps.
 */
#include "app/kit/param_answers.h"

#include <string>

#include "device/params.h"

namespace qvt {

// ---------------------------------------------------------------- camera

void IpcParamRouter::SetParamReturn(int32_t command, int32_t result, int32_t) {
  // The device id argument is dropped, so the sink cannot tell which device a set result came
  // from.
  sink_.TakeSetResult(command, result);
}
void IpcParamRouter::NetworkParam(const tag_STRU_NETWORK_PARAMS& r) { Pass(CGI_GET_PARAMS_NETWORK, r); }
void IpcParamRouter::UserInfoParam(const tag_STRU_USER_INFO& r) { Pass(CGI_GET_PARAMS_USERS, r); }
void IpcParamRouter::DdnsParam(const tag_STRU_DDNS_PARAMS& r) { Pass(CGI_GET_PARAMS_DDNS, r); }
void IpcParamRouter::FtpParam(const tag_STRU_FTP_PARAMS& r) { Pass(CGI_GET_PARAMS_FTP, r); }
void IpcParamRouter::MailParam(const tag_STRU_MAIL_PARAMS& r) { Pass(CGI_GET_PARAMS_MAIL, r); }
// The record here is the PTZ parameters, filed under CGI_GET_MISC; a sink decoding by code must
// read that code's bytes as this type.
void IpcParamRouter::IndicatorParam(const tag_STRU_PTZ_PARAMS& r) { Pass(CGI_GET_MISC, r); }
void IpcParamRouter::WifiParam(const tag_STRU_WIFI_PARAMS& r) { Pass(CGI_GET_PARAMS_WIFI, r); }
void IpcParamRouter::WifiListParam(const tag_STRU_WIFI_SEARCH_RESULT_LIST& r) { Pass(CGI_WIFI_SCAN, r); }
void IpcParamRouter::DeviceDateParam(const tag_STRU_DATETIME_PARAMS& r) { Pass(CGI_GET_PARAMS_DATETIME, r); }
// One of the three camera answers that carry a device id; the others leave it at -1.
void IpcParamRouter::AlarmParam(const tag_STRU_ALARM_PARAMS& r, int32_t id) { Pass(CGI_GET_PARAMS_ALARM, r, id); }
void IpcParamRouter::RecordSchedule(const tag_STRU_RECORDSCH_PARAMS& r) { Pass(CGI_GET_RECORD, r); }
void IpcParamRouter::CameraParam(const tag_STRU_CAMERA_PARAMS& r) { Pass(CGI_GET_CAMERA_PARAMS, r); }
void IpcParamRouter::DeviceStatusParam(const tag_STRU_STATUS_PARAMS& r, int32_t id) { Pass(CGI_GET_STATUS, r, id); }
void IpcParamRouter::APWifiParam(const tag_STRU_APWIFI_PARAM& r) { Pass(CGI_GET_APWIFI, r); }
void IpcParamRouter::OnvifParam(const tagSTRU_ONVIF_PARAM& r) { Pass(CGI_GET_ONVIF, r); }
void IpcParamRouter::RtspParam(const tagSTRU_RTSP_PARAM& r) { Pass(CGI_GET_RTSP, r); }
// The pointer is raw JPEG bytes, not a record, so size is the byte count; a negative size becomes
// 0.
void IpcParamRouter::SnapshotArea(const uint8_t* jpeg, int32_t size) {
  sink_.TakeAnswer({CGI_SNAPSHOT, jpeg, size > 0 ? static_cast<size_t>(size) : 0, -1});
}
void IpcParamRouter::AlarmCamParam(const tagSTRU_ALARM_CAM_LIST& r, int32_t id) { Pass(CGI_GET_ALARMPNP_CAM, r, id); }
void IpcParamRouter::PushCert(const std::string& md5, int32_t id) {
  // Passes the digest string's bytes without a terminator; they live only as long as the caller's
  // string.
  sink_.TakeAnswer({CGI_P2P_GET_FILE_MD5, md5.data(), md5.size(), id});
}
void IpcParamRouter::DBSoundParam(const tagSTRU_DOOR_BELL_VOICE_LANGUAGE& r) { Pass(CGI_DOOR_BELL_GET_LANGUAGE, r); }
void IpcParamRouter::PasswordParam(const tagSTRU_DOOR_BELL_USER& r) { Pass(CGI_GET_DOORBELL_USER, r); }
void IpcParamRouter::AKTParam(const CameraWifiModuleStatus& r) { Pass(CGI_UBR_GET_WIFI_MODULES_PARAMS, r); }
void IpcParamRouter::FillLightParam(const CameraSmartLightParam& r) { Pass(CGI_GET_ISMART_PARAMS, r); }
void IpcParamRouter::PTZParam(const tagPresetStatusList& r) { Pass(CGI_GET_PRESET_STATUS, r); }
void IpcParamRouter::WTSwitchParam(const tagWebTelnetOnOff& r) { Pass(CGI_GET_WEB_TELNET_STATUS, r); }
void IpcParamRouter::BuzzerParam(const tagParamBuzzer& r) { Pass(CGI_GET_BUZZER, r); }
void IpcParamRouter::AlarmTime(const tagAlarmTimes& r) { Pass(CGI_GET_ALARM_TIMES, r); }
void IpcParamRouter::P2pUserParam(const tagP2PUser& r) { Pass(CGI_GET_P2P_USER, r); }
void IpcParamRouter::MessageRecord(const tagBatDoorStatus& r) { Pass(CGI_GET_BAT_DOORBELL_PARAM, r); }
void IpcParamRouter::areaAlarm(const tagAreaAlarmSwitch& r) { Pass(CGI_GET_AREA_ALARM_SWITCH, r); }

// ---------------------------------------------------------------- WVR

void WVRParamRouter::SetParamResult(int32_t command, int32_t result, int32_t) {
  // As on the camera side, the device id is dropped before the result reaches the sink.
  sink_.TakeSetResult(command, result);
}
// No WVR answer carries a device id; every one reaches the sink with -1.
void WVRParamRouter::WVRCameraParam(const tagNasCameraParam& r) { Pass(kNasGetCamera, r); }
void WVRParamRouter::WVRUserInfoParam(const tag_STRU_NAS_USER_INFO& r) { Pass(kNasGetUsers, r); }
void WVRParamRouter::WVRCameraListParam(const tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST& r) {
  Pass(kNasSearchCamera, r);
}
void WVRParamRouter::SmartPlugStatus(const tagSmartPlugRelay& r) { Pass(kNasGetSmartPlugRelay, r); }
void WVRParamRouter::SmartPlugKey(const tagSmartPlugKey& r) { Pass(kNasGetSmartPlugKey, r); }
void WVRParamRouter::WVRDeviceStatusParam(const tag_STRU_NAS_STATUS_PARAM& r) { Pass(kNasGetStatus, r); }
void WVRParamRouter::WVRApParam(const tag_STRU_NAS_APWIFI_PARAM& r) { Pass(kNasGetApWifi, r); }
void WVRParamRouter::WVRWifiParam(const tag_STRU_NAS_WIFI_PARAM& r) { Pass(kNasGetWifi, r); }
void WVRParamRouter::WVRApList(const tag_STRU_NAS_SEARCH_AP_RESULT& r) { Pass(kNasWifiScan, r); }
void WVRParamRouter::WVREmailParam(const tag_STRU_NAS_MAIL_PARAM& r) { Pass(kNasGetMail, r); }
void WVRParamRouter::WVRRecordScheduleParam(const tag_STRU_NAS_RECORDSCH_PARAM& r) { Pass(kNasGetRecordSchedule, r); }
void WVRParamRouter::WVRAlarmParam(const tag_STRU_NAS_ALARM_PARAM& r) { Pass(kNasGetAlarm, r); }
void WVRParamRouter::WVRSmartAlarm(const tagSTRU_WVR_ALARM_DEVICE_LIST& r) { Pass(kNasGetAlarmPnpCam, r); }
void WVRParamRouter::WVRDateParam(const tag_STRU_NAS_DATETIME_PARAM& r) { Pass(kNasGetDatetime, r); }
void WVRParamRouter::WVRDevListParam(const tagSTRU_NAS_ALARM_DEVICE_LIST& r) { Pass(kNasGetAlarmList, r); }
void WVRParamRouter::WVRChannelSceneParam(const tagSTRU_WVR_CHANNEL_SCENE_LIST& r) { Pass(kNasGetChannelScene, r); }

}  // namespace qvt
