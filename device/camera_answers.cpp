// The camera client's parameter answers: which code, record and length
// reach which method of QVTIpcParamDelegate. The camera object checks every
// answer here before anyone hears of it (camera.cpp adds what it takes from
// some answers itself).
#include "device/device_delegates.h"
#include "sdk/camera/camera_commands.h"

namespace qvt {

namespace {

using CameraParams = QVTIpcParamDelegate;

constexpr AnswerRow<CameraParams> kCameraAnswerRows[] = {
    Answer<&CameraParams::NetworkParam>(CGI_GET_PARAMS_NETWORK),
    Answer<&CameraParams::UserInfoParam>(CGI_GET_PARAMS_USERS),
    Answer<&CameraParams::DdnsParam>(CGI_GET_PARAMS_DDNS),
    Answer<&CameraParams::FtpParam>(CGI_GET_PARAMS_FTP),
    Answer<&CameraParams::MailParam>(CGI_GET_PARAMS_MAIL),
    Answer<&CameraParams::IndicatorParam>(CGI_GET_MISC),
    Answer<&CameraParams::WifiParam>(CGI_GET_PARAMS_WIFI),
    Answer<&CameraParams::WifiListParam>(CGI_WIFI_SCAN),
    // The record may come longer than its 84 bytes.
    Answer<&CameraParams::DeviceDateParam>(CGI_GET_PARAMS_DATETIME, AnswerSize::kAtLeast),
    Answer<&CameraParams::AlarmParam>(CGI_GET_PARAMS_ALARM),
    Answer<&CameraParams::RecordSchedule>(CGI_GET_RECORD),
    Answer<&CameraParams::CameraParam>(CGI_GET_CAMERA_PARAMS),
    Answer<&CameraParams::DeviceStatusParam>(CGI_GET_STATUS),
    Answer<&CameraParams::APWifiParam>(CGI_GET_APWIFI),
    Answer<&CameraParams::OnvifParam>(CGI_GET_ONVIF),
    Answer<&CameraParams::RtspParam>(CGI_GET_RTSP),
    Answer<&CameraParams::SnapshotArea>(CGI_SNAPSHOT),  // any length, 0 included
    Answer<&CameraParams::AlarmCamParam>(CGI_GET_ALARMPNP_CAM).MinusOneForId(),
    Answer<&CameraParams::PushCert>(CGI_P2P_GET_FILE_MD5),  // a text filling the answer
    Answer<&CameraParams::DBSoundParam>(CGI_DOOR_BELL_GET_LANGUAGE),
    Answer<&CameraParams::PasswordParam>(CGI_GET_DOORBELL_USER),
    UntypedAnswer<CameraParams>(CGI_DEVICE_TEXT, AnswerSize::kAny),  // only logged
    Answer<&CameraParams::AKTParam>(CGI_UBR_GET_WIFI_MODULES_PARAMS),
    Answer<&CameraParams::FillLightParam>(CGI_GET_ISMART_PARAMS),
    Answer<&CameraParams::PTZParam>(CGI_GET_PRESET_STATUS),
    Answer<&CameraParams::WTSwitchParam>(CGI_GET_WEB_TELNET_STATUS),
    Answer<&CameraParams::BuzzerParam>(CGI_GET_BUZZER),
    Answer<&CameraParams::AlarmTime>(CGI_GET_ALARM_TIMES),
    UntypedAnswer<CameraParams, int32_t>(CGI_GET_ALARM_SWITCH),  // the camera's armed state
    Answer<&CameraParams::P2pUserParam>(CGI_GET_P2P_USER),
    Answer<&CameraParams::MessageRecord>(CGI_GET_BAT_DOORBELL_PARAM),
    Answer<&CameraParams::areaAlarm>(CGI_GET_AREA_ALARM_SWITCH),
};
static_assert(AnswerCatalog<CameraParams>::DistinctCodes(kCameraAnswerRows));

constexpr AnswerCatalog<CameraParams> kCameraAnswers{
    kCameraAnswerRows, &CameraParams::SetParamReturn};

}  // namespace

const AnswerCatalog<QVTIpcParamDelegate>& QVTIpcParamDelegate::Catalog() { return kCameraAnswers; }

}  // namespace qvt
