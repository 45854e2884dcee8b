// The camera client's parameter answers: which code, record and length
// reach which method of QVTIpcParamDelegate. The camera object checks every
// answer here before anyone hears of it (camera.cpp adds what it takes from
// some answers itself).
#include "device/device_delegates.h"
#include "sdk/camera/camera_commands.h"

namespace qvt {

namespace {

using D = QVTIpcParamDelegate;

constexpr AnswerRow<D> kCameraAnswerRows[] = {
    Answer<&D::NetworkParam>(CGI_GET_PARAMS_NETWORK),
    Answer<&D::UserInfoParam>(CGI_GET_PARAMS_USERS),
    Answer<&D::DdnsParam>(CGI_GET_PARAMS_DDNS),
    Answer<&D::FtpParam>(CGI_GET_PARAMS_FTP),
    Answer<&D::MailParam>(CGI_GET_PARAMS_MAIL),
    Answer<&D::IndicatorParam>(CGI_GET_MISC),
    Answer<&D::WifiParam>(CGI_GET_PARAMS_WIFI),
    Answer<&D::WifiListParam>(CGI_WIFI_SCAN),
    // The record may come longer than its 84 bytes.
    Answer<&D::DeviceDateParam>(CGI_GET_PARAMS_DATETIME, AnswerSize::kAtLeast),
    Answer<&D::AlarmParam>(CGI_GET_PARAMS_ALARM),
    Answer<&D::RecordSchedule>(CGI_GET_RECORD),
    Answer<&D::CameraParam>(CGI_GET_CAMERA_PARAMS),
    Answer<&D::DeviceStatusParam>(CGI_GET_STATUS),
    Answer<&D::APWifiParam>(CGI_GET_APWIFI),
    Answer<&D::OnvifParam>(CGI_GET_ONVIF),
    Answer<&D::RtspParam>(CGI_GET_RTSP),
    Answer<&D::SnapshotArea>(CGI_SNAPSHOT),  // any length, 0 included
    Answer<&D::AlarmCamParam>(CGI_GET_ALARMPNP_CAM).MinusOneForId(),
    Answer<&D::PushCert>(CGI_P2P_GET_FILE_MD5),  // a text filling the answer
    Answer<&D::DBSoundParam>(CGI_DOOR_BELL_GET_LANGUAGE),
    Answer<&D::PasswordParam>(CGI_GET_DOORBELL_USER),
    UntypedAnswer<D>(CGI_DEVICE_TEXT, AnswerSize::kAny),  // only logged
    Answer<&D::AKTParam>(CGI_UBR_GET_WIFI_MODULES_PARAMS),
    Answer<&D::FillLightParam>(CGI_GET_ISMART_PARAMS),
    Answer<&D::PTZParam>(CGI_GET_PRESET_STATUS),
    Answer<&D::WTSwitchParam>(CGI_GET_WEB_TELNET_STATUS),
    Answer<&D::BuzzerParam>(CGI_GET_BUZZER),
    Answer<&D::AlarmTime>(CGI_GET_ALARM_TIMES),
    UntypedAnswer<D, int32_t>(CGI_GET_ALARM_SWITCH),  // the camera's armed state
    Answer<&D::P2pUserParam>(CGI_GET_P2P_USER),
    Answer<&D::MessageRecord>(CGI_GET_BAT_DOORBELL_PARAM),
    Answer<&D::areaAlarm>(CGI_GET_AREA_ALARM_SWITCH),
};
static_assert(AnswerCatalog<D>::Distinct(kCameraAnswerRows));

constexpr AnswerCatalog<D> kCameraAnswers{kCameraAnswerRows, &D::SetParamReturn};

}  // namespace

const AnswerCatalog<QVTIpcParamDelegate>& QVTIpcParamDelegate::Catalog() { return kCameraAnswers; }

}  // namespace qvt
