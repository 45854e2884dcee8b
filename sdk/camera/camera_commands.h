// The camera command set: every command code with its kind, CGI name, the
// record it sends, how its request is framed, which request operation
// carries it and what the dispatcher does with its answer. This one table
// drives the request builders and the answer routing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sdk/common/request_fields.h"

// Command codes; the device model uses the same numbers as its parameter
// types for cameras.
enum CameraCommandId : int32_t {
  CGI_SET_NETWORK = 8192,
  CGI_GET_PARAMS_NETWORK = 8193,
  CGI_SET_USERS = 8194,
  CGI_GET_PARAMS_USERS = 8195,
  CGI_SET_DDNS = 8196,
  CGI_GET_PARAMS_DDNS = 8197,
  CGI_SET_FTP = 8198,
  CGI_GET_PARAMS_FTP = 8199,
  CGI_SET_MAIL = 8200,
  CGI_GET_PARAMS_MAIL = 8201,
  CGI_SET_MISC = 8208,
  CGI_GET_MISC = 8209,
  CGI_SET_WIFI = 8210,
  CGI_GET_PARAMS_WIFI = 8211,
  CGI_WIFI_SCAN = 8212,
  CGI_SET_DATETIME = 8213,
  CGI_GET_PARAMS_DATETIME = 8214,
  CGI_SET_ALARM = 8215,
  CGI_GET_PARAMS_ALARM = 8216,
  CGI_GET_RECORD = 8225,
  CGI_SET_RECORDSCH = 8226,
  CGI_SET_FORMATSD = 8228,
  CGI_GET_CAMERA_PARAMS = 8229,
  CGI_CAMERA_CONTROL = 8230,
  CGI_SET_FACTORY_PARAM = 8231,
  CGI_REBOOT = 9984,
  CGI_GET_STATUS = 9985,
  CGI_SET_ALIAS = 9986,
  CGI_GET_APWIFI = 9987,
  CGI_SET_APWIFI = 9988,
  CGI_LOGIN = 9989,
  CGI_GET_RECORD_FILE = 9990,
  CGI_GET_WIFI_SCAN_RESULT = 9991,
  CGI_CHECK_USER = 9992,
  CGI_GET_ONVIF = 9993,
  CGI_SET_ONVIF = 9994,
  CGI_GET_RTSP = 9995,
  CGI_SET_RTSP = 9996,
  CGI_GET_ONLINE_USER = 9997,
  CGI_SNAPSHOT = 9998,
  CGI_RESTORE_FACTORY = 10000,
  CGI_SET_IOS_PUSHPARAM = 10001,
  CGI_SET_IOS_PUSHSTOP = 10002,
  CGI_GET_ALARMPNP_CAM = 10003,
  CGI_ALARMCAM_CONTROL = 10004,
  CGI_SET_ALARM_CAM = 10005,
  CGI_SERIAL_TRANSPARENT = 10006,
  CGI_P2P_UPGRADE_FIRMWARE = 10007,
  CGI_P2P_UPGRADE_CONFIRM = 10009,
  CGI_P2P_GET_FILE_MD5 = 10010,
  CGI_DOOR_BELL_SET_LANGUAGE = 10011,
  CGI_DOOR_BELL_GET_LANGUAGE = 10012,
  CGI_DOOR_BELL_MASTER_BUSY = 10013,
  CGI_SET_EXTRA = 10014,
  CGI_GET_ALARM_PTZ = 10015,
  CGI_SET_ALARM_PTZ = 10016,
  CGI_NEW_PRESET_CONTROL = 10017,
  CGI_GET_DOORBELL_USER = 10018,
  CGI_SET_DOORBELL_USER = 10019,
  CGI_CHECK_DOORBELL_USER = 10020,
  CGI_SERIAL_INPUT = 10021,
  CGI_DEVICE_TEXT = 10022,
  CGI_GETRECORDJPG = 10023,
  CGI_SNAPSHOT_LOCAL = 10024,
  CGI_DEL_RECORD_FILE = 10025,
  CGI_SET_FACTORY_PARAM_WAKEWORD = 10026,
  CGI_GET_FACTORY_PARAM = 10027,
  CGI_UBR_CONTROL_WIFI_MODULES = 10028,
  CGI_UBR_GET_WIFI_MODULES_PARAMS = 10029,
  CGI_SET_ISMART_PARAMS = 10030,
  CGI_GET_ISMART_PARAMS = 10031,
  CGI_GET_WIFILIST = 10032,
  CGI_SET_WIFILIST = 10033,
  CGI_MAILTEST = 10034,
  CGI_TEST_MAIL = 10035,
  CGI_GET_MCLOG = 10036,
  CGI_SET_MCLOG_CLEAR = 10037,
  CGI_SET_SMART_RECORD = 10038,
  CGI_GET_SMART_RECORD = 10039,
  CGI_SET_XG_PARAMS = 10040,
  CGI_GET_XG_PARAMS = 10041,
  CGI_GET_PRESET_STATUS = 10042,
  CGI_GET_WEB_TELNET_STATUS = 10043,
  CGI_SET_WEB_TELNET_STATUS = 10044,
  CGI_CONTROL_PRESET = 10045,
  CGI_GET_BUZZER = 10046,
  CGI_SET_BUZZER = 10047,
  CGI_SET_ALARM_TIMES = 10048,
  CGI_GET_ALARM_TIMES = 10049,
  CGI_FTPTEST = 10050,
  CGI_TEST_FTP = 10051,
  CGI_SET_ALARM_SWITCH = 10052,
  CGI_GET_ALARM_SWITCH = 10053,
  CGI_GET_P2P_USER = 10054,
  CGI_BAT_DOOR_CONTROL = 10055,
  CGI_SET_BAT_DOORBELL_PARAM = 10056,
  CGI_GET_BAT_DOORBELL_PARAM = 10057,
  CGI_TRANS_CMD_STRING_PUSH_PLAN = 10058,
  CGI_TRANS_CMD_STRING_RECORD_PLAN = 10059,
  CGI_TRANS_CMD_STRING_TYPE = 10060,
  CGI_GET_RECORD_FILE_PAGE = 10086,
  CGI_P2P_TRANSFER_FIRMWARE_START = 20481,
  CGI_P2P_TRANSFER_FIRMWARE_DATA = 20482,
  CGI_P2P_TRANSFER_FIRMWARE_END = 20483,
  CGI_LIVESTREAM_RECORD = 20484,
  CGI_SET_AREA_ALARM_SWITCH = 24836,
  CGI_GET_AREA_ALARM_SWITCH = 24837,
  CGI_DELETE_TF_FILE = 24838,
  CGI_GET_TF_PICTURE = 24839,
};

// Not a request: the file-transfer progress reported through the set callback.
constexpr int32_t kCameraTransferProgressId = 10008;

enum class CameraCommandKind : uint8_t {
  kGet,         // no record; the answer is parsed into a record
  kSet,         // sends a record; the answer is reduced to a set result
  kAction,      // no record; a set result or a follow-up
  kQuery,       // sends a record or a text; the answer goes to a get-type callback
  kAnswerOnly,  // no request: the camera sends the code by itself
};

// How the body is wrapped into the request line.
enum class CameraRequestFrame : uint8_t {
  kLong,   // "GET <body>&loginuse=..&loginpas=..&user=..&pwd=..& "
  kShort,  // "GET <body>&loginuse=..&loginpas=..& " (the body carries its own user= and pwd=)
  kNone,   // not built by code
};

// Which request operation of a connection carries the code.
enum class CameraRequestOp : uint8_t {
  kQueryOrWrite,      // no record: GetParam, or SetParam with the record ignored
  kWrite,             // SetParam with the record (or text) and its length
  kSearchRecordFile,  // SearchRecordFile with a _Search_File_t
  kSearchDeviceLog,   // SearchDeviceLog with a _Search_File_t
  kPlayRecord,        // PlayRecord with a tagRecordFilePlay
  kGetFileMD5,        // GetFileMD5 with the path and its length
  kTransmitFile,      // the file transfer's first step (through SetParam)
  kSearchRecordPage,  // SearchRecordPage, through BuildRecordPageCommand
  kNone,              // never requested
};

// What the dispatcher does with an answer to the code.
enum class CameraAnswerRule : uint8_t {
  kDropped,          // nothing reported
  kSetResult,        // IsSetOk → set callback under report_as; follow_up on 1
  kFollowUpOnly,     // IsSetOk: on 1 request follow_up; nothing reported
  kRecord,           // parsed into answer_size bytes → get callback under report_as
  kRawBytes,         // the body as received → get callback
  kFileMd5,          // the "filemd5= " text, in an answer_size buffer
  kDeviceText,       // the whole text, in an answer_size buffer
  kLoginCheck,       // IsCheckUserOk → the login check
  kTransferStep,     // GetResultValue → the file transfer
  kUpgradeConfirm,   // GetResultValue → set callback
  kRecordFileList,   // one record-file entry per callback
  kDeviceLog,        // one device-log entry per callback
};

// Record size of a command whose argument is a NUL-ended text of any length.
constexpr int32_t kCameraTextArgument = -1;

// One key=value of a plain set command: the field at `offset` goes out under
// `key`, as a text when `text_size` is not 0 (up to its NUL or the end of
// the field), else as a signed 32-bit number.
using CameraField = RequestField;

struct CameraCommandInfo;

// Writes a command's body (CGI name, "?" and its arguments) into `body`.
// 1 when written; 0 when the record is refused or the body does not fit
// `capacity`. Only called with a present record of the command's size.
using CameraBodyBuilder = int (*)(const CameraCommandInfo& command, const void* record, int length,
                                  char* body, size_t capacity);
// Fills a cleared record from an answer text; 1 when the record counts.
using CameraAnswerParser = int (*)(const char* answer, void* record);

struct CameraCommandInfo {
  int32_t code;
  const char* name;  // the code's constant name
  CameraCommandKind kind;
  const char* cgi;      // CGI name; null for answer-only codes
  int32_t record_size;  // bytes required; 0 none; kCameraTextArgument
  CameraRequestFrame frame;
  CameraRequestOp op;
  CameraAnswerRule answer;
  int32_t answer_size;  // record or buffer bytes of the answer, 0 when none
  int32_t report_as;    // code under which the answer is reported
  int32_t follow_up;    // code requested after a positive answer, or 0
  std::span<const CameraField> fields;  // a plain key=value body
  CameraBodyBuilder builder;            // a body with special rules, else null
  CameraAnswerParser parser;            // null where the answer has no record parser here
};

// Every command, in ascending code order.
std::span<const CameraCommandInfo> CameraCommands();
// The entry of a code, or null when the code is not in the table.
const CameraCommandInfo* FindCameraCommand(int32_t code);

// The largest answer record (the Wi-Fi scan list) or answer text buffer.
constexpr int32_t kCameraAnswerRecordMax = 6532;

// Body area of one request; the longest bodies (28 alarm-time groups, ten
// 255-character file names, a serial text) must fit it.
constexpr size_t kCameraBodyCapacity = 8192;
