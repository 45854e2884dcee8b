#include "device/main_thread_delegates.h"

namespace qvt {

// ---------------------------------------------------------------- status and alarms

void MainThreadNotify::UpdateNotify(int32_t deviceId, bool isStatus) {
  Post([=](QVTDeviceNotify& d) { d.UpdateNotify(deviceId, isStatus); });
}
void MainThreadNotify::AlarmMessage(int32_t deviceId, int32_t alarmType, int32_t channel) {
  Post([=](QVTDeviceNotify& d) { d.AlarmMessage(deviceId, alarmType, channel); });
}
void MainThreadNotify::UpdateAlarmArming(bool armed, int32_t deviceId) {
  Post([=](QVTDeviceNotify& d) { d.UpdateAlarmArming(armed, deviceId); });
}
void MainThreadNotify::ChannelEvent(int32_t channel, int32_t status) {
  Post([=](QVTDeviceNotify& d) { d.ChannelEvent(channel, status); });
}

// ---------------------------------------------------------------- camera answers

using Ipc = QVTIpcParamDelegate;

void MainThreadIpcParam::SetParamReturn(int32_t command, int32_t result, int32_t deviceId) {
  Post([=](Ipc& d) { d.SetParamReturn(command, result, deviceId); });
}
void MainThreadIpcParam::NetworkParam(const tag_STRU_NETWORK_PARAMS& r) { Forward(&Ipc::NetworkParam, r); }
void MainThreadIpcParam::UserInfoParam(const tag_STRU_USER_INFO& r) { Forward(&Ipc::UserInfoParam, r); }
void MainThreadIpcParam::DdnsParam(const tag_STRU_DDNS_PARAMS& r) { Forward(&Ipc::DdnsParam, r); }
void MainThreadIpcParam::FtpParam(const tag_STRU_FTP_PARAMS& r) { Forward(&Ipc::FtpParam, r); }
void MainThreadIpcParam::MailParam(const tag_STRU_MAIL_PARAMS& r) { Forward(&Ipc::MailParam, r); }
void MainThreadIpcParam::IndicatorParam(const tag_STRU_PTZ_PARAMS& r) { Forward(&Ipc::IndicatorParam, r); }
void MainThreadIpcParam::WifiParam(const tag_STRU_WIFI_PARAMS& r) { Forward(&Ipc::WifiParam, r); }
void MainThreadIpcParam::WifiListParam(const tag_STRU_WIFI_SEARCH_RESULT_LIST& r) {
  Forward(&Ipc::WifiListParam, r);
}
void MainThreadIpcParam::DeviceDateParam(const tag_STRU_DATETIME_PARAMS& r) {
  Forward(&Ipc::DeviceDateParam, r);
}
void MainThreadIpcParam::AlarmParam(const tag_STRU_ALARM_PARAMS& r, int32_t deviceId) {
  Forward(&Ipc::AlarmParam, r, deviceId);
}
void MainThreadIpcParam::RecordSchedule(const tag_STRU_RECORDSCH_PARAMS& r) {
  Forward(&Ipc::RecordSchedule, r);
}
void MainThreadIpcParam::CameraParam(const tag_STRU_CAMERA_PARAMS& r) { Forward(&Ipc::CameraParam, r); }
void MainThreadIpcParam::DeviceStatusParam(const tag_STRU_STATUS_PARAMS& r, int32_t deviceId) {
  Forward(&Ipc::DeviceStatusParam, r, deviceId);
}
void MainThreadIpcParam::APWifiParam(const tag_STRU_APWIFI_PARAM& r) { Forward(&Ipc::APWifiParam, r); }
void MainThreadIpcParam::OnvifParam(const tagSTRU_ONVIF_PARAM& r) { Forward(&Ipc::OnvifParam, r); }
void MainThreadIpcParam::RtspParam(const tagSTRU_RTSP_PARAM& r) { Forward(&Ipc::RtspParam, r); }
void MainThreadIpcParam::SnapshotArea(const uint8_t* jpeg, int32_t size) {
  std::vector<uint8_t> bytes;
  if (jpeg && size > 0) bytes.assign(jpeg, jpeg + size);
  Post([bytes = std::move(bytes)](Ipc& d) {
    d.SnapshotArea(bytes.data(), static_cast<int32_t>(bytes.size()));
  });
}
void MainThreadIpcParam::AlarmCamParam(const tagSTRU_ALARM_CAM_LIST& r, int32_t deviceId) {
  Forward(&Ipc::AlarmCamParam, r, deviceId);
}
void MainThreadIpcParam::PushCert(const std::string& md5, int32_t deviceId) {
  Post([md5, deviceId](Ipc& d) { d.PushCert(md5, deviceId); });
}
void MainThreadIpcParam::DBSoundParam(const tagSTRU_DOOR_BELL_VOICE_LANGUAGE& r) {
  Forward(&Ipc::DBSoundParam, r);
}
void MainThreadIpcParam::PasswordParam(const tagSTRU_DOOR_BELL_USER& r) { Forward(&Ipc::PasswordParam, r); }
void MainThreadIpcParam::AKTParam(const CameraWifiModuleStatus& r) { Forward(&Ipc::AKTParam, r); }
void MainThreadIpcParam::FillLightParam(const CameraSmartLightParam& r) { Forward(&Ipc::FillLightParam, r); }
void MainThreadIpcParam::PTZParam(const tagPresetStatusList& r) { Forward(&Ipc::PTZParam, r); }
void MainThreadIpcParam::WTSwitchParam(const tagWebTelnetOnOff& r) { Forward(&Ipc::WTSwitchParam, r); }
void MainThreadIpcParam::BuzzerParam(const tagParamBuzzer& r) { Forward(&Ipc::BuzzerParam, r); }
void MainThreadIpcParam::AlarmTime(const tagAlarmTimes& r) { Forward(&Ipc::AlarmTime, r); }
void MainThreadIpcParam::P2pUserParam(const tagP2PUser& r) { Forward(&Ipc::P2pUserParam, r); }
void MainThreadIpcParam::MessageRecord(const tagBatDoorStatus& r) { Forward(&Ipc::MessageRecord, r); }
void MainThreadIpcParam::areaAlarm(const tagAreaAlarmSwitch& r) { Forward(&Ipc::areaAlarm, r); }

// ---------------------------------------------------------------- recorder answers

using Wvr = QVTWVRParamDelegate;

void MainThreadWVRParam::SetParamResult(int32_t command, int32_t result, int32_t deviceId) {
  Post([=](Wvr& d) { d.SetParamResult(command, result, deviceId); });
}
void MainThreadWVRParam::WVRCameraParam(const tagNasCameraParam& r) { Forward(&Wvr::WVRCameraParam, r); }
void MainThreadWVRParam::WVRUserInfoParam(const tag_STRU_NAS_USER_INFO& r) {
  Forward(&Wvr::WVRUserInfoParam, r);
}
void MainThreadWVRParam::WVRCameraListParam(const tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST& r) {
  Forward(&Wvr::WVRCameraListParam, r);
}
void MainThreadWVRParam::SmartPlugStatus(const tagSmartPlugRelay& r) { Forward(&Wvr::SmartPlugStatus, r); }
void MainThreadWVRParam::SmartPlugKey(const tagSmartPlugKey& r) { Forward(&Wvr::SmartPlugKey, r); }
void MainThreadWVRParam::WVRDeviceStatusParam(const tag_STRU_NAS_STATUS_PARAM& r) {
  Forward(&Wvr::WVRDeviceStatusParam, r);
}
void MainThreadWVRParam::WVRApParam(const tag_STRU_NAS_APWIFI_PARAM& r) { Forward(&Wvr::WVRApParam, r); }
void MainThreadWVRParam::WVRWifiParam(const tag_STRU_NAS_WIFI_PARAM& r) { Forward(&Wvr::WVRWifiParam, r); }
void MainThreadWVRParam::WVRApList(const tag_STRU_NAS_SEARCH_AP_RESULT& r) { Forward(&Wvr::WVRApList, r); }
void MainThreadWVRParam::WVREmailParam(const tag_STRU_NAS_MAIL_PARAM& r) { Forward(&Wvr::WVREmailParam, r); }
void MainThreadWVRParam::WVRRecordScheduleParam(const tag_STRU_NAS_RECORDSCH_PARAM& r) {
  Forward(&Wvr::WVRRecordScheduleParam, r);
}
void MainThreadWVRParam::WVRAlarmParam(const tag_STRU_NAS_ALARM_PARAM& r) { Forward(&Wvr::WVRAlarmParam, r); }
void MainThreadWVRParam::WVRSmartAlarm(const tagSTRU_WVR_ALARM_DEVICE_LIST& r) {
  Forward(&Wvr::WVRSmartAlarm, r);
}
void MainThreadWVRParam::WVRDateParam(const tag_STRU_NAS_DATETIME_PARAM& r) { Forward(&Wvr::WVRDateParam, r); }
void MainThreadWVRParam::WVRDevListParam(const tagSTRU_NAS_ALARM_DEVICE_LIST& r) {
  Forward(&Wvr::WVRDevListParam, r);
}
void MainThreadWVRParam::WVRChannelSceneParam(const tagSTRU_WVR_CHANNEL_SCENE_LIST& r) {
  Forward(&Wvr::WVRChannelSceneParam, r);
}

// ---------------------------------------------------------------- records, progress, search

void MainThreadRemoteFile::RemoteFile(const std::string& name, int32_t total, int32_t number,
                                      const std::string& startDate, const std::string& endDate,
                                      int32_t size, int32_t channel) {
  Post([=](QVTDeviceRemoteFile& d) {
    d.RemoteFile(name, total, number, startDate, endDate, size, channel);
  });
}

void MainThreadRecordPlay::UpdatePlayBackRecvSize(int32_t bytes) {
  Post([bytes](QVTRemoteRecordPlay& d) { d.UpdatePlayBackRecvSize(bytes); });
}

void MainThreadSearch::SearchDevice(int32_t deviceType, const std::string& mac,
                                    const std::string& name, const std::string& addr, int32_t port,
                                    const std::string& deviceId, int32_t smartConnect) {
  Post([=](QVTSearchDeviceDelegate& d) {
    d.SearchDevice(deviceType, mac, name, addr, port, deviceId, smartConnect);
  });
}

// ---------------------------------------------------------------- ScreenDelegates

ScreenDelegates::ScreenDelegates(MainLoop& loop, std::shared_ptr<QVTDevice> device)
    : loop_(loop), lease_(std::move(device)) {}

ScreenDelegates::~ScreenDelegates() { lease_.Return(); }

ScreenDelegates& ScreenDelegates::Notify(QVTDeviceNotify* screen) {
  if (notify_) return *this;  // one receiver per protocol
  notify_ = std::make_unique<MainThreadNotify>(loop_, screen);
  lease_.Add<QVTDeviceNotify>(notify_.get());
  return *this;
}

ScreenDelegates& ScreenDelegates::IpcParam(QVTIpcParamDelegate* screen) {
  if (ipc_param_) return *this;  // one receiver per protocol
  ipc_param_ = std::make_unique<MainThreadIpcParam>(loop_, screen);
  lease_.Add<QVTIpcParamDelegate>(ipc_param_.get());
  return *this;
}

ScreenDelegates& ScreenDelegates::WVRParam(QVTWVRParamDelegate* screen) {
  if (wvr_param_) return *this;  // one receiver per protocol
  wvr_param_ = std::make_unique<MainThreadWVRParam>(loop_, screen);
  lease_.Add<QVTWVRParamDelegate>(wvr_param_.get());
  return *this;
}

ScreenDelegates& ScreenDelegates::RemoteFile(QVTDeviceRemoteFile* screen) {
  if (remote_file_) return *this;  // one receiver per protocol
  remote_file_ = std::make_unique<MainThreadRemoteFile>(loop_, screen);
  lease_.Add<QVTDeviceRemoteFile>(remote_file_.get());
  return *this;
}

ScreenDelegates& ScreenDelegates::RecordPlay(QVTRemoteRecordPlay* screen) {
  if (record_play_) return *this;  // one receiver per protocol
  record_play_ = std::make_unique<MainThreadRecordPlay>(loop_, screen);
  lease_.Add<QVTRemoteRecordPlay>(record_play_.get());
  return *this;
}

}  // namespace qvt
