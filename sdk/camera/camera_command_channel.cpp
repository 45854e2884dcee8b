/*
 * Frames and codes the camera command channel: a header of four little-endian 16-bit fields,
 * request bodies sent plain or AES-ECB encrypted with zero padding, and the lookup from an answer
 * code to the command ids its answer is dispatched to. kAnswerMap is a constant table whose strict
 * order is checked at compile time so it can be binary searched, and kAnswerCodes is its code
 * column. CameraCommandKey builds the AES key from process-wide key settings read under a mutex.
 * The Set and Reset functions change those settings, and only keys built afterwards see the
 * change.
 */
#include "sdk/camera/camera_command_channel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <mutex>

#include "base/little_endian.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/common/did_family.h"

namespace {

using qvt::Le16;
using qvt::PutLe16;

// ids has room for eight command ids, and count says how many are used; only the get_params entry
// fills all eight.
struct AnswerEntry {
  uint16_t code;
  uint8_t count;
  int32_t ids[8];
};

// Answer code → the command ids it feeds, in dispatch order.
constexpr AnswerEntry kAnswerMap[] = {
    {0x6001, 1, {CGI_GET_STATUS}},
    // One get_params.cgi answer feeds eight records.
    {0x6002, 8, {CGI_GET_PARAMS_NETWORK, CGI_GET_PARAMS_WIFI, CGI_GET_PARAMS_USERS, CGI_GET_PARAMS_FTP,
                 CGI_GET_PARAMS_MAIL, CGI_GET_PARAMS_DDNS, CGI_GET_PARAMS_DATETIME, CGI_GET_PARAMS_ALARM}},
    {0x6003, 1, {CGI_GET_CAMERA_PARAMS}},
    {0x6005, 1, {CGI_GET_MISC}},
    {0x6006, 1, {CGI_GET_RECORD}},
    {0x6007, 1, {CGI_GET_RECORD_FILE}},
    {0x6009, 1, {CGI_GET_FACTORY_PARAM}},
    {0x600C, 1, {CGI_SET_ALARM}},
    {0x600E, 1, {CGI_SET_USERS}},
    {0x600F, 1, {CGI_SET_ALIAS}},
    {0x6010, 1, {CGI_SET_MAIL}},
    {0x6011, 1, {CGI_SET_WIFI}},
    {0x6012, 1, {CGI_CAMERA_CONTROL}},
    {0x6013, 1, {CGI_SET_DATETIME}},
    {0x6015, 1, {CGI_SNAPSHOT}},
    {0x6016, 1, {CGI_SET_DDNS}},
    {0x6017, 1, {CGI_SET_MISC}},
    {0x6018, 1, {CGI_FTPTEST}},
    {0x601C, 1, {CGI_MAILTEST}},
    {0x601D, 1, {CGI_TEST_MAIL}},
    {0x601F, 1, {CGI_LOGIN}},
    {0x6021, 1, {CGI_SET_NETWORK}},
    {0x6022, 1, {CGI_TEST_FTP}},
    {0x6025, 1, {CGI_SET_FACTORY_PARAM_WAKEWORD}},
    {0x6027, 1, {CGI_REBOOT}},
    {0x6028, 1, {CGI_SET_FORMATSD}},
    {0x6029, 1, {CGI_SET_RECORDSCH}},
    {0x602A, 1, {CGI_GET_WIFI_SCAN_RESULT}},
    {0x602B, 1, {CGI_RESTORE_FACTORY}},
    {0x602C, 1, {CGI_SET_FTP}},
    {0x602D, 1, {CGI_SET_RTSP}},
    {0x6035, 1, {CGI_GET_APWIFI}},
    {0x6036, 1, {CGI_SET_APWIFI}},
    {0x6067, 1, {CGI_GET_RECORD_FILE_PAGE}},
    {0x60A0, 1, {CGI_CHECK_USER}},
    {0x60A6, 1, {CGI_SET_EXTRA}},
    {0x60AA, 1, {CGI_GET_RTSP}},
    {0x60AB, 1, {CGI_GET_ONVIF}},
    {0x60AC, 1, {CGI_SET_ONVIF}},
    {0x60AD, 1, {CGI_GET_ONLINE_USER}},
    {0x60B8, 1, {CGI_SERIAL_TRANSPARENT}},
    {0x60B9, 1, {CGI_SET_IOS_PUSHSTOP}},
    {0x60BD, 1, {CGI_SET_ALARM_CAM}},
    {0x60BE, 1, {CGI_ALARMCAM_CONTROL}},
    {0x60BF, 1, {CGI_GET_ALARMPNP_CAM}},
    {0x60C0, 1, {CGI_P2P_UPGRADE_FIRMWARE}},
    {0x60C1, 1, {CGI_P2P_TRANSFER_FIRMWARE_START}},
    {0x60C2, 1, {CGI_P2P_TRANSFER_FIRMWARE_DATA}},
    {0x60C3, 1, {CGI_P2P_TRANSFER_FIRMWARE_END}},
    {0x60C4, 1, {CGI_P2P_UPGRADE_CONFIRM}},
    {0x60C5, 1, {CGI_P2P_GET_FILE_MD5}},
    {0x60C6, 1, {CGI_DOOR_BELL_SET_LANGUAGE}},
    {0x60C7, 1, {CGI_DOOR_BELL_GET_LANGUAGE}},
    {0x60C8, 1, {CGI_DOOR_BELL_MASTER_BUSY}},
    {0x60CB, 1, {CGI_SET_ALARM_PTZ}},
    {0x60CC, 1, {CGI_GET_ALARM_PTZ}},
    {0x60CD, 1, {CGI_NEW_PRESET_CONTROL}},
    {0x60CE, 1, {CGI_GET_DOORBELL_USER}},
    {0x60CF, 1, {CGI_SET_DOORBELL_USER}},
    {0x60D0, 1, {CGI_CHECK_DOORBELL_USER}},
    {0x60D1, 1, {CGI_DEVICE_TEXT}},
    {0x60D2, 1, {CGI_SERIAL_INPUT}},
    {0x60D3, 1, {CGI_GETRECORDJPG}},
    {0x60D4, 1, {CGI_SNAPSHOT_LOCAL}},
    {0x60D5, 1, {CGI_DEL_RECORD_FILE}},
    {0x60D7, 1, {CGI_UBR_CONTROL_WIFI_MODULES}},
    {0x60D8, 1, {CGI_UBR_GET_WIFI_MODULES_PARAMS}},
    {0x60D9, 1, {CGI_SET_ISMART_PARAMS}},
    {0x60DA, 1, {CGI_GET_ISMART_PARAMS}},
    {0x60DB, 1, {CGI_SET_WIFILIST}},
    {0x60DC, 1, {CGI_GET_WIFILIST}},
    {0x60DD, 1, {CGI_GET_MCLOG}},
    {0x60DE, 1, {CGI_SET_MCLOG_CLEAR}},
    {0x60DF, 1, {CGI_SET_SMART_RECORD}},
    {0x60E0, 1, {CGI_GET_SMART_RECORD}},
    {0x60E3, 1, {CGI_GET_PRESET_STATUS}},
    {0x60E4, 1, {CGI_SET_XG_PARAMS}},
    {0x60E5, 1, {CGI_GET_XG_PARAMS}},
    {0x60E6, 1, {CGI_SET_WEB_TELNET_STATUS}},
    {0x60E7, 1, {CGI_GET_WEB_TELNET_STATUS}},
    {0x60E8, 1, {CGI_CONTROL_PRESET}},
    {0x60E9, 1, {CGI_GET_BUZZER}},
    {0x60EA, 1, {CGI_SET_BUZZER}},
    {0x60EB, 1, {CGI_SET_ALARM_TIMES}},
    {0x60EC, 1, {CGI_GET_ALARM_TIMES}},
    {0x60ED, 1, {CGI_SET_ALARM_SWITCH}},
    {0x60EE, 1, {CGI_GET_ALARM_SWITCH}},
    {0x60EF, 1, {CGI_GET_P2P_USER}},
    {0x6100, 1, {CGI_SET_BAT_DOORBELL_PARAM}},
    {0x6101, 1, {CGI_GET_BAT_DOORBELL_PARAM}},
    {0x6102, 1, {CGI_BAT_DOOR_CONTROL}},
    {0x6103, 1, {CGI_GET_TF_PICTURE}},
    {0x6104, 1, {CGI_SET_AREA_ALARM_SWITCH}},
    {0x6105, 1, {CGI_GET_AREA_ALARM_SWITCH}},
    {0x6106, 1, {CGI_DELETE_TF_FILE}},
};
constexpr size_t kAnswerCodeCount = std::size(kAnswerMap);

// Requires strictly increasing codes: a duplicate or an out-of-order entry fails the build, since
// lower_bound would otherwise miss entries.
constexpr bool AnswerMapSorted() {
  for (size_t i = 1; i < kAnswerCodeCount; ++i) {
    if (kAnswerMap[i - 1].code >= kAnswerMap[i].code) return false;
  }
  return true;
}
static_assert(AnswerMapSorted(), "the answer map is searched by halves");

// Copies the code column at compile time so CameraAnswerCodes can return it without building
// anything at run time.
constexpr std::array<uint16_t, kAnswerCodeCount> AnswerCodeList() {
  std::array<uint16_t, kAnswerCodeCount> codes{};
  for (size_t i = 0; i < kAnswerCodeCount; ++i) codes[i] = kAnswerMap[i].code;
  return codes;
}
constexpr std::array<uint16_t, kAnswerCodeCount> kAnswerCodes = AnswerCodeList();

// A key word is copied straight into the key, so it can be no longer than the key itself.
constexpr size_t kKeyWordMax = kAesKeySize;
// SetCameraKeyConstant accepts exactly this many characters, each a hex digit.
constexpr size_t kKeyConstantSize = 32;

// The mutex guards both strings, which start at the defaults that ResetCameraKeys restores.
struct KeySettings {
  std::mutex mutex;
  std::string word = kDefaultCameraKeyWord;
  std::string constant = kDefaultCameraKeyConstant;
};

KeySettings& Keys() {
  static KeySettings* keys = new KeySettings;  // used by connection threads until exit
  return *keys;
}

}  // namespace

// The fields are stored at offsets 0, 2, 4 and 6 in the same order that ReadCameraCommandHeader
// reads them back, so a header read after writing is unchanged.
void WriteCameraCommandHeader(const CameraCommandHeader& header, uint8_t out[kCameraCommandHeaderSize]) {
  PutLe16(out, header.startcode);
  PutLe16(out + 2, header.code);
  PutLe16(out + 4, header.length);
  PutLe16(out + 6, header.length_ext);
}

CameraCommandHeader ReadCameraCommandHeader(const uint8_t in[kCameraCommandHeaderSize]) {
  CameraCommandHeader h;
  h.startcode = Le16(in);
  h.code = Le16(in + 2);
  h.length = Le16(in + 4);
  h.length_ext = Le16(in + 6);
  return h;
}

// length_ext counts only for the three extended answer codes; every other answer uses length
// alone. For example, length 1000 with length_ext 2 gives 1000 + 2 * 65536 = 132072, and the
// unusable marker gives -1, which callers must treat as failure.
int64_t CameraAnswerBodyLength(const CameraCommandHeader& header) {
  const bool extended =
      header.code == kAnswerRecordList || header.code == kAnswerSnapshot || header.code == kAnswerPageList;
  if (!extended || header.length_ext == kLengthExtensionNone) return header.length;
  if (header.length_ext == kLengthExtensionUnusable) return -1;
  return static_cast<int64_t>(header.length) + static_cast<int64_t>(header.length_ext) * 65536;
}

int CodeCameraRequestBody(int start_code, const uint8_t key[kAesKeySize], const char* text, int length,
                          uint8_t* out, size_t capacity) {
  if (!text || length < 0 || !out) return -1;
  // The body never exceeds kCameraMaxCommandLen, even when the buffer is larger.
  const size_t limit = std::min<size_t>(capacity, kCameraMaxCommandLen);
  const size_t n = static_cast<size_t>(length);
  // A plain body is copied unchanged, with no padding, and its length is returned.
  if (start_code == kCommandStartPlain) {
    if (n > limit) return -1;
    memcpy(out, text, n);
    return length;
  }
  const size_t padded = CameraPaddedTextSize(n);
  // Only start codes other than plain and encrypted get the check-user prefix. The prefix stays
  // clear text in front of the encrypted part, and the result counts prefix plus padded text.
  const size_t prefix = start_code == kCommandStartEncrypted ? 0 : kCheckUserPrefixSize;
  if (prefix + padded > limit) return -1;
  memcpy(out, kCheckUserPrefix, prefix);
  uint8_t* body = out + prefix;
  memcpy(body, text, n);
  // The padding bytes are zero, so the device sees the text followed by zeros up to the padded
  // size.
  memset(body + n, 0, padded - n);
  // Encrypts in place; any count other than the padded size gives -1 and leaves out partly
  // written.
  if (AesEcbEncrypt(key, body, padded, body, padded) != static_cast<int>(padded)) return -1;
  return static_cast<int>(prefix + padded);
}

std::span<const int32_t> CameraAnswerCommands(uint16_t answer_code) {
  const auto* end = kAnswerMap + kAnswerCodeCount;
  const auto* it = std::lower_bound(kAnswerMap, end, answer_code,
                                    [](const AnswerEntry& e, uint16_t code) { return e.code < code; });
  // An unknown answer code gives an empty span, so nothing is dispatched for it.
  if (it == end || it->code != answer_code) return {};
  return {it->ids, it->count};
}

std::span<const uint16_t> CameraAnswerCodes() { return kAnswerCodes; }

void CameraCommandKey(int family, const char* did, uint8_t key[kAesKeySize]) {
  // Zeroing first means a word shorter than the key leaves zero bytes after it; a 5-character word
  // gives 5 word bytes and then zeros.
  memset(key, 0, kAesKeySize);
  KeySettings& keys = Keys();
  std::string word, constant;
  {
    std::lock_guard<std::mutex> g(keys.mutex);
    word = keys.word;
    constant = keys.constant;
  }
  if (DidFamilyUsesDerivedKey(family)) {
    // A null device id is hashed as an empty id followed by the constant.
    const std::string digest = Md5Hex((std::string(did ? did : "") + constant).c_str());
    // The key is the first kAesKeySize characters of the hex text itself, not decoded digest
    // bytes.
    memcpy(key, digest.data(), kAesKeySize);
  } else {
    memcpy(key, word.data(), std::min(word.size(), kAesKeySize));
  }
}

bool SetCameraKeyWord(const char* word) {
  if (!word) return false;
  // strnlen stops at one past the maximum, which is enough to tell an overlong word; an empty word
  // is rejected as well.
  const size_t n = strnlen(word, kKeyWordMax + 1);
  if (n == 0 || n > kKeyWordMax) return false;
  KeySettings& keys = Keys();
  std::lock_guard<std::mutex> g(keys.mutex);
  keys.word.assign(word, n);
  return true;
}

bool SetCameraKeyConstant(const char* constant) {
  // The cast to unsigned char keeps isxdigit defined for characters with the high bit set.
  if (!constant || strnlen(constant, kKeyConstantSize + 1) != kKeyConstantSize) return false;
  for (size_t i = 0; i < kKeyConstantSize; ++i) {
    if (!isxdigit(static_cast<unsigned char>(constant[i]))) return false;
  }
  KeySettings& keys = Keys();
  std::lock_guard<std::mutex> g(keys.mutex);
  keys.constant = constant;
  return true;
}

// Both values go back to their defaults together, and only keys made afterwards use them.
void ResetCameraKeys() {
  KeySettings& keys = Keys();
  std::lock_guard<std::mutex> g(keys.mutex);
  keys.word = kDefaultCameraKeyWord;
  keys.constant = kDefaultCameraKeyConstant;
}
