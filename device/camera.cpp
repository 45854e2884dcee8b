// The camera object's library start, life, connection, parameter commands
// and what it takes from their answers (device/camera_answers.cpp checks
// them).
#include "device/camera.h"

#include <cstring>
#include <optional>
#include <string>

#include "base/log.h"
#include "device/login_info.h"
#include "device/app_keys.h"
#include "platform/core/notification_center.h"
#include "sdk/camera/camera_client.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/media/player_api.h"

namespace qvt {

// ---------------------------------------------------------------- library

void QVTCamera::InitLib() {
  device_net_work_initLib("");
  x_player_initLib();
}

void QVTCamera::CleanupLib() {
  device_net_work_cleanupLib();
  x_player_cleanupLib();
}

void QVTCamera::NetworkDetect() { device_net_work_networkDetect(); }

uint64_t QVTCamera::GetAPIVersion() {
  return static_cast<uint32_t>(device_net_work_getAPIVersion());
}

uint64_t QVTCamera::GetP2PVersion() {
  return static_cast<uint32_t>(device_net_work_getP2PVersion());
}

// ---------------------------------------------------------------- life

QVTCamera::QVTCamera(int32_t id, DeviceServices services) : QVTDevice(id), services_(services.Completed()) {
  services_.notifications->AddObserver(this, std::string(AppNotification::kEnterBackground),
                                       [this](const Notification&) { EnterBackground(); });
}

QVTCamera::~QVTCamera() {
  services_.notifications->RemoveObserver(this);
  timers_.CancelAll();
  Destroy();
}

void QVTCamera::Create(std::string_view deviceId, std::string_view ip, int32_t port,
                       std::string_view userName, std::string_view password, int32_t linkMode) {
  // A connection left in the table would keep this object as its callback
  // context after the object is gone.
  ReleaseConnection();
  login_write_.Forget();
  const std::optional<loginInfo> login = MakeLoginInfo(deviceId, ip, port, userName, password);
  if (!login) {
    // A stored login (or DID) too long for the client, from before such
    // texts were refused: no connection; the list says the login (or the
    // ID) is wrong, and its edit form takes a new one.
    DebugPrint("camera %d: its login does not fit the client; not connected", ID());
    setStatus(LoginFits(userName, password) ? kStatusInvalidId : kStatusWrongPassword);
    return;
  }
  userid_ = device_net_work_createInstance(&*login, linkMode);
  if (DeviceType() == kDeviceBatteryDoorbell) setStatus(kStatusDisconnected);
}

void QVTCamera::ReleaseConnection() {
  ClearCallbacks();
  const int32_t id = userid_.exchange(-1);
  if (id >= 0) device_net_work_destroyInstance(id);
}

void QVTCamera::Destroy() {
  ReleaseConnection();
  FreePlayInstance(playid_);
  FreePlayInstance(playback_playid_);
}

void QVTCamera::RegisterCallbacks() {
  const int id = userid_;
  device_net_work_setEventCallback(id, &OnCameraEvent, this);
  device_net_work_setP2pModeCallback(id, &OnCameraP2pMode, this);
  device_net_work_setAlarmCallback(id, &OnCameraAlarm, this);
  device_net_work_setParamCallback(id, &OnCameraGetParam, &OnCameraSetParam, this);
}

void QVTCamera::ClearCallbacks() {
  const int id = userid_;
  device_net_work_setEventCallback(id, nullptr, nullptr);
  device_net_work_setP2pModeCallback(id, nullptr, nullptr);
  device_net_work_setAlarmCallback(id, nullptr, nullptr);
  device_net_work_setParamCallback(id, nullptr, nullptr, nullptr);
}

bool QVTCamera::Start() {
  DebugPrint("-------Start device-----------------");
  RegisterCallbacks();
  if (IsBatteryDeviceType(DeviceType())) {
    return device_net_work_startEx(userid_, /*reConnect=*/0, /*lanSearch=*/1) > 0;
  }
  return device_net_work_start(userid_) == 1;
}

bool QVTCamera::StartBat() {
  RegisterCallbacks();
  return device_net_work_startBat(userid_) > 0;
}

bool QVTCamera::Stop() {
  StopTalk();
  CloseAudio();
  CloseStream();
  device_net_work_stop(userid_);
  return true;
}

void QVTCamera::EnterBackground() { ClearCallbacks(); }

// ---------------------------------------------------------------- commands

bool QVTCamera::GetParam(DeviceParamType type) {
  return device_net_work_getParam(userid_, type) > 0;
}

bool QVTCamera::SetParam(const void* record, DeviceParamType type, int32_t len) {
  // Held before the write goes out: its answer may come first.
  login_write_.Sending(*this, type, record, len);
  if (device_net_work_setParam(userid_, type, record, len) > 0) return true;
  login_write_.NotSent(type);
  return false;
}

bool QVTCamera::GetFileMD5() {
  // The client reads the path no further than the length it is given.
  const std::string path(kPushCertPath);
  return device_net_work_getFileMD5(userid_, CGI_P2P_GET_FILE_MD5, path.c_str(),
                                    static_cast<int>(path.size())) > 0;
}

bool QVTCamera::SendPushCert(const tagSTRU_TRANSMIT_FILE& file) {
  return device_net_work_transmitFile(userid_, &file) > 0;
}

void QVTCamera::updateListStatus(int32_t status) { ProcessEvent(status); }

void QVTCamera::ProcessP2pMode(int32_t mode) {
  setP2PMode(mode);
  DebugPrint("P2P Mode = %d", mode);
}

void QVTCamera::ProcessSetParam(int32_t code, int32_t result) {
  // Stored before any screen hears of it, and whether or not one does.
  login_write_.Answered(*this, code, result);
  PassAnswer(ipc_param_delegate_, QVTIpcParamDelegate::Catalog().SetResult(ID(), code, result));
}

// ---------------------------------------------------------------- answers

void QVTCamera::ProcessGetParam(int32_t code, const void* data, int32_t len) {
  const std::optional<DeviceAnswer> answer =
      QVTIpcParamDelegate::Catalog().Check(ID(), code, data, len);
  if (!answer) return;
  // The administrator the camera has now is known before a screen can
  // answer the users record with a write.
  if (code == CGI_GET_PARAMS_USERS) login_write_.Read(data, len);
  PassAnswer(ipc_param_delegate_, *answer);
  ApplyAnswer(*answer);
}

void QVTCamera::ApplyAnswer(const DeviceAnswer& answer) {
  switch (answer.code) {
    case CGI_GET_PARAMS_USERS:
      if (const auto users = answer.As<tag_STRU_USER_INFO>()) UpdateAuth(users->user3, users->pwd3);
      break;
    case CGI_SNAPSHOT:
      ProcessSnapshot(answer.Bytes(), answer.Length());
      DebugPrint("snapshot size=%d", answer.Length());
      break;
    case CGI_GET_ALARMPNP_CAM:
      if (const auto cameras = answer.As<tagSTRU_ALARM_CAM_LIST>()) {
        setArmingStatus(cameras->zone_arming == 1);
        const bool armed = ArmingStatus();
        const int32_t id = ID();
        delegate_.Call([&](QVTDeviceNotify& d) { d.UpdateAlarmArming(armed, id); });
      }
      break;
    case CGI_GET_ALARM_SWITCH:
      if (const auto value = answer.As<int32_t>()) setArmingStatus(*value == 0);
      break;
    case CGI_DEVICE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(answer.Bytes());
      const size_t shown = strnlen(text, answer.record.size());
      DebugPrint("szMsg:%.*s len:%d", static_cast<int>(shown), text, answer.Length());
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------- trampolines

void QVTCamera::OnCameraEvent(int status, void* ctx) {
  // While the manager waits to connect with a new login the camera took
  // (isModify), the old connection's statuses (the restart's loss, the old
  // login refused) say nothing about the camera.
  if (static_cast<QVTCamera*>(ctx)->isModify()) return;
  static_cast<QVTCamera*>(ctx)->ProcessEvent(status);
}

void QVTCamera::OnCameraP2pMode(int mode, void* ctx) {
  DebugPrint("P2PMode:%d", mode);
  static_cast<QVTCamera*>(ctx)->ProcessP2pMode(mode);
}

void QVTCamera::OnCameraAlarm(int alarmCode, void* ctx) {
  static_cast<QVTCamera*>(ctx)->ProcessAlarmMessage(alarmCode);
}

void QVTCamera::OnCameraGetParam(int code, void* record, int size, void* ctx) {
  static_cast<QVTCamera*>(ctx)->ProcessGetParam(code, record, size);
}

void QVTCamera::OnCameraSetParam(int code, int result, void* ctx) {
  static_cast<QVTCamera*>(ctx)->ProcessSetParam(code, result);
}

void QVTCamera::OnCameraStreamData(const void* frame, int length, void* ctx) {
  x_player_inputData(static_cast<QVTCamera*>(ctx)->playid_, static_cast<const uint8_t*>(frame),
                     length);
}

void QVTCamera::OnCameraRecordFile(const tag_STRU_SDCARD_RECORD_FILE* record, void* ctx) {
  if (record) static_cast<QVTCamera*>(ctx)->ProcessSearchRecordFile(*record);
}

void QVTCamera::OnCameraPlaybackData(const void* frame, int length, void* ctx) {
  static_cast<QVTCamera*>(ctx)->ProcessPlayBackAVData(static_cast<const uint8_t*>(frame),
                                                      length);
}

void QVTCamera::OnCameraDeviceLog(int count, int index, int time, int type, void* ctx) {
  static_cast<QVTCamera*>(ctx)->ProcessSearchLog(count, index, time, type);
}

void QVTCamera::OnCameraYUV(const uint8_t* picture, int width, int height, void* ctx) {
  static_cast<QVTCamera*>(ctx)->ProcessYUV420Data(picture, width, height);
}

// Decoded device audio is played by the play library itself.
void QVTCamera::OnCameraPcm(const uint8_t*, int, void*) {}

void QVTCamera::OnCameraTalkData(const uint8_t* data, int bytes, void* ctx) {
  static_cast<QVTCamera*>(ctx)->ProcessEncodeAudioData(data, bytes);
}

}  // namespace qvt
