/*
 * Turns command-channel bodies into request text and answers into messages. A request body arrives
 * in one of three forms, recognised by DecodeRequestBody, and must decode to a "GET " line.
 * AnswerCode picks the answer code from the CGI name, and EncodeAnswer wraps the body,
 * AES-encrypted or plain, behind a head of four little-endian 16-bit fields: start, code, length
 * and extension. MakeCommandKey supplies the AES-128 ECB key, either from a given word or from the
 * MD5 hex of did plus constant, and AesBlocks does all encryption and decryption in whole 16-byte
 * blocks without padding.
 */
#include "testing/peers/sim_camera/p2p_codec.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace peers::sim_camera {

namespace {

// The 14-character CGI name and two blanks fill exactly kPrefixBytes; the terminating NUL is never
// compared.
constexpr char kPrefix[] = "check_user.cgi  ";
constexpr size_t kPrefixBytes = 16;
constexpr size_t kBlock = 16;
constexpr uint16_t kAnswerRecordList = 0x6007;
constexpr uint16_t kAnswerRecordPage = 0x6067;
// This works out to 0xFFFFFF: 16 bits in the length field and at most 8 in the extension.
constexpr size_t kLargestExtended = (size_t{0xFF} << 16) | 0xFFFF;  // 0x0100 means "no extension"

// CGI → answer code, as the camera's firmware numbers its answers.
const std::map<std::string, uint16_t, std::less<>>& AnswerCodes() {
  // The map is created once and never deleted, so it stays usable from any static destructor.
  static const auto* codes = new std::map<std::string, uint16_t, std::less<>>{
      {"get_status.cgi", 0x6001}, {"get_params.cgi", 0x6002}, {"get_camera_params.cgi", 0x6003},
      {"get_misc.cgi", 0x6005}, {"get_record.cgi", 0x6006}, {"get_factory_param.cgi", 0x6009},
      {"set_alarm.cgi", 0x600C}, {"set_users.cgi", 0x600E}, {"set_alias.cgi", 0x600F},
      {"set_mail.cgi", 0x6010}, {"set_wifi.cgi", 0x6011}, {"camera_control.cgi", 0x6012},
      {"set_datetime.cgi", 0x6013}, {"wifi_scan.cgi", 0x6014}, {"snapshot.cgi", kAnswerPicture},
      {"set_ddns.cgi", 0x6016}, {"set_misc.cgi", 0x6017}, {"ftptest.cgi", 0x6018},
      {"mailtest.cgi", 0x601C}, {"test_mail.cgi", 0x601D}, {"login.cgi", 0x601F},
      {"set_network.cgi", 0x6021}, {"test_ftp.cgi", 0x6022}, {"set_factory_param.cgi", 0x6025},
      {"reboot.cgi", 0x6027}, {"set_formatsd.cgi", 0x6028}, {"set_recordsch.cgi", 0x6029},
      {"get_wifi_scan_result.cgi", 0x602A}, {"restore_factory.cgi", 0x602B}, {"set_ftp.cgi", 0x602C},
      {"set_rtsp.cgi", 0x602D}, {"get_apwifi.cgi", 0x6035}, {"set_apwifi.cgi", 0x6036},
      {"check_user.cgi", 0x60A0}, {"set_extra.cgi", 0x60A6}, {"get_rtsp.cgi", 0x60AA},
      {"get_onvif.cgi", 0x60AB}, {"set_onvif.cgi", 0x60AC}, {"get_online_user.cgi", 0x60AD},
      {"serial_transparent.cgi", 0x60B8}, {"set_ios_pushstop.cgi", 0x60B9}, {"set_alarm_cam.cgi", 0x60BD},
      {"alarmcam_control.cgi", 0x60BE}, {"get_alarmpnp_cam.cgi", 0x60BF},
      {"p2p_upgrade_firmware.cgi", 0x60C0}, {"p2p_transfer_firmware_start.cgi", 0x60C1},
      {"p2p_transfer_firmware_data.cgi", kAnswerFileData}, {"p2p_transfer_firmware_end.cgi", 0x60C3},
      {"p2p_upgrade_confirm.cgi", 0x60C4}, {"p2p_get_file_md5.cgi", 0x60C5},
      {"door_bell_set_language.cgi", 0x60C6}, {"door_bell_get_language.cgi", 0x60C7},
      {"door_bell_master_busy.cgi", 0x60C8}, {"set_alarm_ptz.cgi", 0x60CB}, {"get_alarm_ptz.cgi", 0x60CC},
      {"new_preset_control.cgi", 0x60CD}, {"get_doorbell_user.cgi", 0x60CE},
      {"set_doorbell_user.cgi", 0x60CF}, {"check_doorbell_user.cgi", 0x60D0}, {"serial_input.cgi", 0x60D2},
      {"getrecordjpg.cgi", kAnswerRecordPicture}, {"snapshot_local.cgi", 0x60D4}, {"del_record_file.cgi", 0x60D5},
      {"ubr_control_wifi_modules.cgi", 0x60D7}, {"ubr_get_wifi_modules_params.cgi", 0x60D8},
      {"set_ismart_params.cgi", 0x60D9}, {"get_ismart_params.cgi", 0x60DA}, {"set_wifilist.cgi", 0x60DB},
      {"get_wifilist.cgi", 0x60DC}, {"get_mclog.cgi", 0x60DD}, {"set_mclog_clear.cgi", 0x60DE},
      {"set_smart_record.cgi", 0x60DF}, {"get_smart_record.cgi", 0x60E0}, {"get_preset_status.cgi", 0x60E3},
      {"set_xg_params.cgi", 0x60E4}, {"get_xg_params.cgi", 0x60E5}, {"set_web_telnet_status.cgi", 0x60E6},
      {"get_web_telnet_status.cgi", 0x60E7}, {"control_preset.cgi", 0x60E8}, {"get_buzzer.cgi", 0x60E9},
      {"set_buzzer.cgi", 0x60EA}, {"set_alarm_times.cgi", 0x60EB}, {"get_alarm_times.cgi", 0x60EC},
      {"set_alarm_switch.cgi", 0x60ED}, {"get_alarm_switch.cgi", 0x60EE}, {"get_p2p_user.cgi", 0x60EF},
      {"set_bat_doorbell_param.cgi", 0x6100}, {"get_bat_doorbell_param.cgi", 0x6101},
      {"bat_door_control.cgi", 0x6102}, {"get_tf_picture.cgi", kAnswerCardPicture},
      {"set_area_alarm_switch.cgi", 0x6104}, {"get_area_alarm_switch.cgi", 0x6105},
      {"delete_tf_file.cgi", 0x6106},
  };
  return *codes;
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool IsRequestLine(const std::string& text) { return text.rfind("GET ", 0) == 0; }

std::optional<std::string> Decrypt(const uint8_t* data, size_t size, const CommandKey& key) {
  // Only a non-empty run of whole blocks is decrypted. The text stops at the first NUL, which
  // drops the zero padding: 32 bytes holding 20 characters and NULs yield those 20 characters.
  if (size == 0 || size % kBlock != 0) return std::nullopt;
  std::vector<uint8_t> plain(size);
  if (!AesBlocks(false, key, data, size, plain.data())) return std::nullopt;
  const auto* chars = reinterpret_cast<const char*>(plain.data());
  return std::string(chars, strnlen(chars, size));
}

}  // namespace

MessageHead ReadHead(const uint8_t* bytes) {
  return {Get16(bytes), Get16(bytes + 2), Get16(bytes + 4), Get16(bytes + 6)};
}

void WriteHead(const MessageHead& head, uint8_t* out) {
  Put16(out, head.start);
  Put16(out + 2, head.code);
  Put16(out + 4, head.length);
  Put16(out + 6, head.extension);
}

const char* RequestFormName(RequestForm form) {
  switch (form) {
    case RequestForm::kPrefixed: return "check-user prefix and AES";
    case RequestForm::kEncrypted: return "AES";
    case RequestForm::kPlain: return "plain";
  }
  return "?";
}

std::optional<DecodedRequest> DecodeRequestBody(const uint8_t* body, size_t size, const CommandKey& key) {
  DecodedRequest request;
  std::optional<std::string> text;
  // The prefix is tested before plain text, and the size must exceed the prefix so something
  // follows it. A body that is neither prefixed nor starts with "GET " is taken as encrypted.
  if (size > kPrefixBytes && memcmp(body, kPrefix, kPrefixBytes) == 0) {
    request.form = RequestForm::kPrefixed;
    text = Decrypt(body + kPrefixBytes, size - kPrefixBytes, key);
  } else if (size >= 4 && memcmp(body, "GET ", 4) == 0) {
    request.form = RequestForm::kPlain;
    const auto* chars = reinterpret_cast<const char*>(body);
    text = std::string(chars, strnlen(chars, size));
  } else {
    request.form = RequestForm::kEncrypted;
    text = Decrypt(body, size, key);
  }
  // Whatever the form, the text must begin with "GET ", so text from a wrong key or a garbled body
  // is rejected unless it happens to start that way.
  if (!text || !IsRequestLine(*text)) return std::nullopt;
  request.text = std::move(*text);
  return request;
}

std::string RequestTarget(std::string_view text) {
  // "GET get_status.cgi?x=1 \r\n" becomes "get_status.cgi?x=1".
  if (text.rfind("GET ", 0) == 0) text.remove_prefix(4);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

uint16_t AnswerCode(const CgiRequest& request) {
  // One CGI serves both record searches: the paged one has no dates.
  if (request.cgi == "get_record_file.cgi") {
    return request.Has("start_date") ? kAnswerRecordList : kAnswerRecordPage;
  }
  const auto& codes = AnswerCodes();
  const auto it = codes.find(request.cgi);
  // CGIs missing from the table answer with kAnswerUnlisted.
  return it == codes.end() ? kAnswerUnlisted : it->second;
}

std::vector<uint8_t> EncodeAnswer(uint16_t code, std::string_view body, bool encrypt, const CommandKey& key) {
  // Record and card pictures always go out plain. A snapshot (kAnswerPicture) keeps its payload
  // plain too, but its start field still follows the caller's encrypt flag.
  if (code == kAnswerRecordPicture || code == kAnswerCardPicture) encrypt = false;
  std::vector<uint8_t> payload;
  if (encrypt && code != kAnswerPicture) {
    // The text and its NUL, zero-padded to whole blocks.
    std::vector<uint8_t> plain((body.size() + kBlock) / kBlock * kBlock, 0);
    // The rounding adds a whole block when the text fills its blocks exactly: 20 bytes become 32,
    // 16 become 32, and 0 become 16.
    memcpy(plain.data(), body.data(), body.size());
    payload.resize(plain.size());
    // If AES fails, the answer goes out with an empty payload.
    if (!AesBlocks(true, key, plain.data(), plain.size(), payload.data())) payload.clear();
  } else {
    payload.assign(body.begin(), body.end());
  }
  const bool extended = code == kAnswerRecordList || code == kAnswerPicture;
  // Payloads over the limit are cut: 0xFFFF bytes for most codes, 0xFFFFFF for the extended record
  // list and snapshot.
  payload.resize(std::min(payload.size(), extended ? kLargestExtended : size_t{0xFFFF}));
  MessageHead head;
  head.start = encrypt ? kStartEncrypted : kStartPlain;
  head.code = code;
  head.length = static_cast<uint16_t>(payload.size() & 0xFFFF);
  // The extension carries the bits above 16: a 70000-byte snapshot (0x11170) gets length 0x1170
  // and extension 1.
  head.extension = extended ? static_cast<uint16_t>(payload.size() >> 16) : 0;
  std::vector<uint8_t> message(kMessageHeadBytes + payload.size());
  WriteHead(head, message.data());
  std::copy(payload.begin(), payload.end(), message.begin() + kMessageHeadBytes);
  return message;
}

std::vector<uint8_t> EncodeAlarm(uint16_t code, int32_t type) {
  std::vector<uint8_t> message(kMessageHeadBytes + 4);
  // Alarms are always plain, with the 32-bit type stored little-endian as the 4-byte payload.
  WriteHead({kStartPlain, code, 4, 0}, message.data());
  const auto t = static_cast<uint32_t>(type);
  for (int i = 0; i < 4; ++i) message[kMessageHeadBytes + i] = static_cast<uint8_t>(t >> (8 * i));
  return message;
}

CommandKey MakeCommandKey(const std::string& word, const std::string& constant, const std::string& did,
                          bool derived) {
  CommandKey key{};
  // MD5 hex is 32 characters, and the key takes its first key.size() characters as bytes. A word
  // shorter than the key leaves the remaining key bytes zero.
  const std::string source = derived ? Md5Hex(did + constant) : word;
  memcpy(key.data(), source.data(), std::min(source.size(), key.size()));
  return key;
}

bool AesBlocks(bool encrypt, const CommandKey& key, const uint8_t* in, size_t size, uint8_t* out) {
  if (size % kBlock != 0) return false;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // ECB mode takes no IV.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt) != 1) {
    return false;
  }
  // With padding off, the input must be whole blocks (checked above), and one update then writes
  // all size bytes, so no final call is needed; empty input succeeds without touching out.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int n = 0;
  return size == 0 || EVP_CipherUpdate(ctx.get(), out, &n, in, static_cast<int>(size)) == 1;
}

std::string Md5Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
  std::string hex;
  char two[3];
  // Lower-case hex, two digits per digest byte, gives 32 characters for MD5.
  for (unsigned int i = 0; i < size; ++i) {
    snprintf(two, sizeof(two), "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

}  // namespace peers::sim_camera
