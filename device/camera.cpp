// The camera object's library start, life, connection and parameter
// commands with their answer table.
#include "device/camera.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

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

QVTCamera::QVTCamera(int32_t id) : QVTDevice(id) {
  NotificationCenter::Default().AddObserver(this, std::string(AppNotification::kEnterBackground),
                                            [this](const Notification&) { EnterBackground(); });
}

QVTCamera::~QVTCamera() {
  NotificationCenter::Default().RemoveObserver(this);
  timers_.CancelAll();
  Destroy();
}

// Releases any earlier connection, then builds a new client instance from the login; when the
// login cannot be made, no instance is created and userid_ keeps the -1 that ReleaseConnection
// left.
void QVTCamera::Create(std::string_view deviceId, std::string_view ip, int32_t port,
                       std::string_view userName, std::string_view password, int32_t linkMode) {
  // A connection left in the table would keep this object as its callback
  // context after the object is gone.
  ReleaseConnection();
  // Clears what login_write_ held, so the new connection starts with nothing held.
  login_write_.Forget();
  const std::optional<loginInfo> login = MakeLoginInfo(deviceId, ip, port, userName, password);
  if (!login) {
    // A stored login (or DID) too long for the client, from before such
    // texts were refused: no connection; the list says the login (or the
    // ID) is wrong, and its edit form takes a new one.
    DebugPrint("camera %d: its login does not fit the client; not connected", ID());
    // When the user name and password fit, the failure lies with the device ID, so the status is
    // kStatusInvalidId; otherwise it is kStatusWrongPassword.
    setStatus(LoginFits(userName, password) ? kStatusInvalidId : kStatusWrongPassword);
    return;
  }
  // A negative ID means no instance; ReleaseConnection only destroys an instance whose ID is 0 or
  // more.
  userid_ = device_net_work_createInstance(&*login, linkMode);
  if (DeviceType() == kDeviceBatteryDoorbell) setStatus(kStatusDisconnected);
}

void QVTCamera::ReleaseConnection() {
  // Must run before the exchange below: ClearCallbacks reads userid_, and after the exchange it
  // would clear the callbacks of -1 instead of the live instance.
  ClearCallbacks();
  // The atomic exchange gives the old ID to one caller only, so a second release (from Destroy
  // after Create, say) sees -1 and destroys nothing.
  const int32_t id = userid_.exchange(-1);
  if (id >= 0) device_net_work_destroyInstance(id);
}

void QVTCamera::Destroy() {
  ReleaseConnection();
  FreePlayInstance(playid_);
  FreePlayInstance(playback_playid_);
}

void QVTCamera::RegisterCallbacks() {
  // Read once, so all four registrations name the same instance even if userid_ changes meanwhile.
  const int id = userid_;
  device_net_work_setEventCallback(id, &OnCameraEvent, this);
  device_net_work_setP2pModeCallback(id, &OnCameraP2pMode, this);
  device_net_work_setAlarmCallback(id, &OnCameraAlarm, this);
  // The get and set answers share one registration and one context; both reach ProcessGetParam or
  // ProcessSetParam through the trampolines below.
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
  // Registered before the start, so the first events after the start already find this object as
  // their context.
  RegisterCallbacks();
  if (IsBatteryDeviceType(DeviceType())) {
    // Battery types start through startEx, where any result above 0 counts as started; other
    // cameras count as started only on a result of exactly 1.
    return device_net_work_startEx(userid_, /*reConnect=*/0, /*lanSearch=*/1) > 0;
  }
  return device_net_work_start(userid_) == 1;
}

bool QVTCamera::StartBat() {
  RegisterCallbacks();
  return device_net_work_startBat(userid_) > 0;
}

bool QVTCamera::Stop() {
  // Talk, audio and the stream are closed before the client stops; the method reports true
  // whatever the client returns.
  StopTalk();
  CloseAudio();
  CloseStream();
  device_net_work_stop(userid_);
  return true;
}

// Only the callbacks go; the instance stays, and the next Start or StartBat registers them again.
void QVTCamera::EnterBackground() { ClearCallbacks(); }

// ---------------------------------------------------------------- commands

bool QVTCamera::GetParam(DeviceParamType type) {
  return device_net_work_getParam(userid_, type) > 0;
}

bool QVTCamera::SetParam(const void* record, DeviceParamType type, int32_t len) {
  // Held before the write goes out: its answer may come first.
  login_write_.Sending(*this, type, record, len);
  if (device_net_work_setParam(userid_, type, record, len) > 0) return true;
  // The write did not go out (a result of 0 or less), so what Sending held for this type is given
  // up.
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

// Takes the same path as the client's event callback, but without the isModify check that
// OnCameraEvent makes.
void QVTCamera::updateListStatus(int32_t status) { ProcessEvent(status); }

void QVTCamera::ProcessP2pMode(int32_t mode) {
  setP2PMode(mode);
  DebugPrint("P2P Mode = %d", mode);
}

void QVTCamera::ProcessSetParam(int32_t code, int32_t result) {
  // Stored before any screen hears of it, and whether or not one does.
  login_write_.Answered(*this, code, result);
  const int32_t id = ID();
  // The set result reaches each delegate's SetParamReturn with this camera's ID.
  ipc_param_delegate_.Call(
      [&](QVTIpcParamDelegate& d) { d.SetParamReturn(code, result, id); });
}

// ---------------------------------------------------------------- answer table

enum class QVTCamera::AnswerLength : uint8_t {
  kExact,    // exactly the record's size
  kAtLeast,  // the record's size or more
  kAny,      // any length, 0 included
  kText,     // a text that fills the answer up to its length
};

// One answer code's length rule and handler. size applies only to kExact and kAtLeast; handle
// never gets a null data pointer, because ProcessGetParam passes "" for an empty answer.
struct QVTCamera::AnswerRow {
  int32_t code;
  AnswerLength length;
  int32_t size;
  void (*handle)(QVTCamera& camera, const void* data, int32_t len);
};

// The answer is copied, so the receiver gets an aligned record; a method
// that takes a device id gets the camera's.
template <class Record, auto Method>
void QVTCamera::PassRecord(QVTCamera& camera, const void* data, int32_t) {
  // Reads sizeof(Record) bytes; ProcessGetParam has already checked that len reaches that size.
  // For a kAtLeast row, such as the date-time one, only the first bytes are copied.
  Record record;
  memcpy(&record, data, sizeof(Record));
  // Chosen at compile time: a method that also takes an int32_t gets the copy and the ID, and any
  // other gets the copy alone.
  if constexpr (std::is_invocable_v<decltype(Method), QVTIpcParamDelegate&, const Record&,
                                    int32_t>) {
    const int32_t id = camera.ID();
    camera.ipc_param_delegate_.Call([&](QVTIpcParamDelegate& d) { (d.*Method)(record, id); });
  } else {
    camera.ipc_param_delegate_.Call([&](QVTIpcParamDelegate& d) { (d.*Method)(record); });
  }
}

// Built once, on the first call, as a function-local static; each call after that returns the same
// rows.
std::span<const QVTCamera::AnswerRow> QVTCamera::AnswerTable() {
  using D = QVTIpcParamDelegate;
  using L = AnswerLength;
  auto exact = [](int32_t code, int32_t size, auto handle) {
    return AnswerRow{code, L::kExact, size, handle};
  };
// A row whose length must be exactly sizeof(Record), with PassRecord as its handler.
#define QVT_PASS(code, Record, Method) \
  exact(code, sizeof(Record), &PassRecord<Record, &D::Method>)
  static const AnswerRow rows[] = {
      QVT_PASS(CGI_GET_PARAMS_NETWORK, tag_STRU_NETWORK_PARAMS, NetworkParam),
      exact(CGI_GET_PARAMS_USERS, sizeof(tag_STRU_USER_INFO),
            [](QVTCamera& c, const void* data, int32_t len) {
              // login_write_ reads the user record before any delegate hears of it; UpdateAuth
              // then takes user3 and pwd3 from the same bytes.
              c.login_write_.Read(data, len);
              PassRecord<tag_STRU_USER_INFO, &D::UserInfoParam>(c, data, len);
              const auto* users = static_cast<const tag_STRU_USER_INFO*>(data);
              c.UpdateAuth(users->user3, users->pwd3);
            }),
      QVT_PASS(CGI_GET_PARAMS_DDNS, tag_STRU_DDNS_PARAMS, DdnsParam),
      QVT_PASS(CGI_GET_PARAMS_FTP, tag_STRU_FTP_PARAMS, FtpParam),
      QVT_PASS(CGI_GET_PARAMS_MAIL, tag_STRU_MAIL_PARAMS, MailParam),
      QVT_PASS(CGI_GET_MISC, tag_STRU_PTZ_PARAMS, IndicatorParam),
      QVT_PASS(CGI_GET_PARAMS_WIFI, tag_STRU_WIFI_PARAMS, WifiParam),
      QVT_PASS(CGI_WIFI_SCAN, tag_STRU_WIFI_SEARCH_RESULT_LIST, WifiListParam),
      AnswerRow{CGI_GET_PARAMS_DATETIME, L::kAtLeast, sizeof(tag_STRU_DATETIME_PARAMS),
                &PassRecord<tag_STRU_DATETIME_PARAMS, &D::DeviceDateParam>},
      QVT_PASS(CGI_GET_PARAMS_ALARM, tag_STRU_ALARM_PARAMS, AlarmParam),
      QVT_PASS(CGI_GET_RECORD, tag_STRU_RECORDSCH_PARAMS, RecordSchedule),
      QVT_PASS(CGI_GET_CAMERA_PARAMS, tag_STRU_CAMERA_PARAMS, CameraParam),
      QVT_PASS(CGI_GET_STATUS, tag_STRU_STATUS_PARAMS, DeviceStatusParam),
      QVT_PASS(CGI_GET_APWIFI, tag_STRU_APWIFI_PARAM, APWifiParam),
      QVT_PASS(CGI_GET_ONVIF, tagSTRU_ONVIF_PARAM, OnvifParam),
      QVT_PASS(CGI_GET_RTSP, tagSTRU_RTSP_PARAM, RtspParam),
      AnswerRow{CGI_SNAPSHOT, L::kAny, 0,
                [](QVTCamera& c, const void* data, int32_t len) {
                  // A kAny row: len may be 0, and data is then "". The delegates get the bytes
                  // first, then ProcessSnapshot.
                  const auto* jpeg = static_cast<const uint8_t*>(data);
                  c.ipc_param_delegate_.Call([&](D& d) { d.SnapshotArea(jpeg, len); });
                  c.ProcessSnapshot(jpeg, len);
                  DebugPrint("snapshot size=%d", len);
                }},
      exact(CGI_GET_ALARMPNP_CAM, sizeof(tagSTRU_ALARM_CAM_LIST),
            [](QVTCamera& c, const void* data, int32_t) {
              tagSTRU_ALARM_CAM_LIST record;
              memcpy(&record, data, sizeof(record));
              // This method gets -1 in place of the camera's ID.
              c.ipc_param_delegate_.Call([&](D& d) { d.AlarmCamParam(record, -1); });
              // A zone_arming of 1 means armed; any other value means disarmed.
              c.setArmingStatus(record.zone_arming == 1);
              // Read back after the set, so the notice carries the status as stored.
              const bool armed = c.ArmingStatus();
              const int32_t id = c.ID();
              c.delegate_.Call([&](QVTDeviceNotify& d) { d.UpdateAlarmArming(armed, id); });
            }),
      AnswerRow{CGI_P2P_GET_FILE_MD5, L::kText, 0,
                [](QVTCamera& c, const void* data, int32_t len) {
                  // The kText rule has ruled out a zero byte inside len, so the string's length
                  // equals len.
                  const std::string md5(static_cast<const char*>(data), static_cast<size_t>(len));
                  const int32_t id = c.ID();
                  c.ipc_param_delegate_.Call([&](D& d) { d.PushCert(md5, id); });
                }},
      QVT_PASS(CGI_DOOR_BELL_GET_LANGUAGE, tagSTRU_DOOR_BELL_VOICE_LANGUAGE, DBSoundParam),
      QVT_PASS(CGI_GET_DOORBELL_USER, tagSTRU_DOOR_BELL_USER, PasswordParam),
      AnswerRow{CGI_DEVICE_TEXT, L::kAny, 0,
                [](QVTCamera&, const void* data, int32_t len) {
                  const char* text = data ? static_cast<const char*>(data) : "";
                  // The text shown stops at the first zero byte or at len: for "ab\0cd" with len
                  // 5, "ab" is printed.
                  const size_t shown = data ? strnlen(text, static_cast<size_t>(len)) : 0;
                  DebugPrint("szMsg:%.*s len:%d", static_cast<int>(shown), text, len);
                }},
      QVT_PASS(CGI_UBR_GET_WIFI_MODULES_PARAMS, CameraWifiModuleStatus, AKTParam),
      QVT_PASS(CGI_GET_ISMART_PARAMS, CameraSmartLightParam, FillLightParam),
      QVT_PASS(CGI_GET_PRESET_STATUS, tagPresetStatusList, PTZParam),
      QVT_PASS(CGI_GET_WEB_TELNET_STATUS, tagWebTelnetOnOff, WTSwitchParam),
      QVT_PASS(CGI_GET_BUZZER, tagParamBuzzer, BuzzerParam),
      QVT_PASS(CGI_GET_ALARM_TIMES, tagAlarmTimes, AlarmTime),
      exact(CGI_GET_ALARM_SWITCH, sizeof(int32_t),
            [](QVTCamera& c, const void* data, int32_t) {
              int32_t value;
              memcpy(&value, data, sizeof(value));
              // A value of 0 sets the camera armed; any other value sets it disarmed.
              c.setArmingStatus(value == 0);
            }),
      QVT_PASS(CGI_GET_P2P_USER, tagP2PUser, P2pUserParam),
      QVT_PASS(CGI_GET_BAT_DOORBELL_PARAM, tagBatDoorStatus, MessageRecord),
      QVT_PASS(CGI_GET_AREA_ALARM_SWITCH, tagAreaAlarmSwitch, areaAlarm),
  };
#undef QVT_PASS
  return rows;
}

void QVTCamera::ProcessGetParam(int32_t code, const void* data, int32_t len) {
  // The search is linear, and the first row with the code wins.
  const std::span<const AnswerRow> table = AnswerTable();
  const auto row = std::find_if(table.begin(), table.end(),
                                [code](const AnswerRow& r) { return r.code == code; });
  // A code without a row, or a negative length, is dropped without a call.
  if (row == table.end() || len < 0) return;
  bool matches = false;
  switch (row->length) {
    // For example, a row of size 8 takes len 8; an answer of len 7 or 9 is dropped.
    case AnswerLength::kExact: matches = data && len == row->size; break;
    case AnswerLength::kAtLeast: matches = data && len >= row->size; break;
    case AnswerLength::kAny: matches = data || len == 0; break;
    case AnswerLength::kText:
      // For example, 3 bytes "ab\0" fail the check, since strnlen gives 2 and not 3; a null
      // pointer passes only with len 0.
      matches = (data && strnlen(static_cast<const char*>(data), static_cast<size_t>(len)) ==
                             static_cast<size_t>(len)) ||
                (!data && len == 0);
      break;
  }
  // A null pointer is passed on as "", so a handler never reads through null.
  if (matches) row->handle(*this, data ? data : "", len);
}

// ---------------------------------------------------------------- trampolines

void QVTCamera::OnCameraEvent(int status, void* ctx) {
  // While the manager waits to connect with a new login the camera took
  // (isModify), the old connection's statuses (the restart's loss, the old
  // login refused) say nothing about the camera.
  if (static_cast<QVTCamera*>(ctx)->isModify()) return;
  // ctx is the camera that RegisterCallbacks passed as the context of every callback.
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
  // Stream frames go straight into the live player named by playid_.
  x_player_inputData(static_cast<QVTCamera*>(ctx)->playid_, static_cast<const uint8_t*>(frame),
                     length);
}

void QVTCamera::OnCameraRecordFile(const tag_STRU_SDCARD_RECORD_FILE* record, void* ctx) {
  // A null record is skipped; each record found reaches ProcessSearchRecordFile.
  if (record) static_cast<QVTCamera*>(ctx)->ProcessSearchRecordFile(*record);
}

void QVTCamera::OnCameraPlaybackData(const void* frame, int length, void* ctx) {
  // Playback frames take their own path, ProcessPlayBackAVData, not the live player's input.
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
  // Encoded talk audio from the client goes to ProcessEncodeAudioData.
  static_cast<QVTCamera*>(ctx)->ProcessEncodeAudioData(data, bytes);
}

}  // namespace qvt
