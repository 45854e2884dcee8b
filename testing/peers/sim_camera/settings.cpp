/*
 * Holds the camera's settings in an ordered map from key to a value that is either a number or a
 * text, and fills it with factory defaults through Reset. The constructor stores the identity
 * before running Reset, so the account, RTSP and device-id defaults can copy from it. Store parses
 * request text according to the kind a key already has and refuses unknown keys. SetNumber and
 * SetText overwrite the kind, or create the key if it is missing. Readers return 0 or empty text
 * for unknown keys, and Render writes nothing for them.
 */
#include "testing/peers/sim_camera/settings.h"

#include <charconv>

namespace peers::sim_camera {

namespace {

// Leading blanks and one plus sign are skipped first, because from_chars accepts neither. If the
// text is not a number, or is out of range, from_chars leaves value untouched and the result is 0.
// Parsing stops at the first non-digit, so "12abc" gives 12 and "-5" gives -5.
int64_t ParseNumber(std::string_view text) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  while (begin < end && *begin == ' ') ++begin;
  if (begin < end && *begin == '+') ++begin;
  int64_t value = 0;
  std::from_chars(begin, end, value);
  return value;
}

// Formats a key with one index: the stem "using" with 3 gives "using[3]".
std::string Indexed(std::string_view stem, int i) {
  return std::string(stem) + "[" + std::to_string(i) + "]";
}

// Appends a second index: ("alarmcam", 2, 1) gives "alarmcam[2][1]".
std::string Indexed(std::string_view stem, int i, int j) {
  return Indexed(stem, i) + "[" + std::to_string(j) + "]";
}

}  // namespace

// identity_ is set in the initializer list before Reset runs in the body, because the defaults
// copy the administrator account and the device id from it.
CameraSettings::CameraSettings(CameraIdentity identity) : identity_(std::move(identity)) { Reset(); }

void CameraSettings::Define(std::string key, int64_t number) {
  // Assigning replaces any earlier entry under the same key, so the last definition wins. The text
  // part of a number stays empty.
  values_[std::move(key)] = Value{Kind::kNumber, number, {}};
}

void CameraSettings::DefineText(std::string key, std::string text) {
  // Text values carry a number part of 0, which is what Number returns for them.
  values_[std::move(key)] = Value{Kind::kText, 0, std::move(text)};
}

void CameraSettings::Reset() {
  // Clearing first also drops keys that SetNumber or SetText created later, so a reset leaves only
  // the defaults defined below.
  values_.clear();
  // Network.
  DefineText("ip", "127.0.0.1");
  DefineText("mask", "255.0.0.0");
  DefineText("gateway", "127.0.0.1");
  DefineText("dns1", "127.0.0.53");
  DefineText("dns2", "127.0.0.1");
  // The port and flag values are plain numbers, so a request can change them through Store only as
  // decimal text.
  Define("dhcpen", 1);
  Define("port", 81);
  // Accounts: the third is the administrator.
  for (int i = 1; i <= 3; ++i) {
    // Accounts 1 and 2 start with an empty name and password. Only account 3 takes the identity's
    // credentials.
    DefineText("user" + std::to_string(i) + "_name", i == 3 ? identity_.admin_user : "");
    DefineText("user" + std::to_string(i) + "_pwd", i == 3 ? identity_.admin_password : "");
  }
  // DDNS.
  Define("ddns_service", 0);
  DefineText("ddns_proxy_svr", "");
  DefineText("ddns_host", "");
  DefineText("ddns_user", "");
  DefineText("ddns_pwd", "");
  Define("ddns_proxy_port", 0);
  Define("ddns_mode", 0);
  Define("ddns_status", 0);
  // FTP.
  DefineText("ftp_svr", "");
  DefineText("ftp_user", "");
  DefineText("ftp_pwd", "");
  DefineText("ftp_dir", "/");
  Define("ftp_port", 21);
  Define("ftp_mode", 0);
  Define("ftp_upload_interval", 0);
  // Mail.
  DefineText("mail_sender", "");
  for (int i = 1; i <= 4; ++i) DefineText("mail_receiver" + std::to_string(i), "");
  DefineText("mail_svr", "");
  DefineText("mail_user", "");
  DefineText("mail_pwd", "");
  Define("mail_port", 25);
  Define("mailssl", 0);
  Define("smtpupload", 0);
  // Wi-Fi client.
  Define("wifi_enable", 0);
  DefineText("wifi_ssid", "");
  Define("wifi_channel", 6);
  Define("wifi_mode", 0);
  Define("wifi_authtype", 0);
  Define("wifi_encrypt", 0);
  Define("wifi_keyformat", 0);
  Define("wifi_defkey", 0);
  // Four WEP-style key slots, each a text key and a numeric _bits key: wifi_key1 and
  // wifi_key1_bits through wifi_key4 and wifi_key4_bits.
  for (int i = 1; i <= 4; ++i) {
    DefineText("wifi_key" + std::to_string(i), "");
    Define("wifi_key" + std::to_string(i) + "_bits", 0);
  }
  DefineText("wifi_wpa_psk", "");
  // Clock (the time itself is the camera's clock).
  Define("tz", 0);
  Define("ntp_enable", 1);
  DefineText("ntp_svr", "ntp.local");
  Define("dst_enable", 0);
  Define("dst_time", 0);
  // Alarm.
  Define("alarm_motion_armed", 0);
  Define("alarm_motion_sensitivity", 5);
  Define("alarm_input_armed", 0);
  Define("alarm_ioin_level", 1);
  Define("alarm_presetsit", 0);
  Define("alarm_iolinkage", 0);
  Define("alarm_ioout_level", 1);
  Define("alarm_mail", 0);
  Define("alarm_upload_interval", 0);
  Define("alarm_schedule_enable", 0);
  // Three slots per weekday, from alarm_schedule_sun_0 to alarm_schedule_sat_2. That gives 21
  // alarm keys defaulting to -1 and 21 record keys defaulting to 0.
  for (const char* day : kScheduleDays) {
    for (int n = 0; n < 3; ++n) {
      Define(std::string("alarm_schedule_") + day + "_" + std::to_string(n), -1);
      Define(std::string("record_schedule_") + day + "_" + std::to_string(n), 0);
    }
  }
  Define("alarm_audio", 0);
  Define("alarm_temperture", 0);
  Define("alarm_record", 0);
  Define("pirenable", 0);
  Define("alarm_call_sound", 0);
  // Pan and tilt, indicator light.
  for (const char* key : {"ptz_patrol_rate", "ptz_patrol_up_rate", "ptz_patrol_down_rate",
                          "ptz_patrol_left_rate", "ptz_patrol_right_rate"}) {
    Define(key, 10);
  }
  Define("ptz_center_onstart", 0);
  Define("ptz_disppreset", 0);
  Define("led_mode", 1);
  Define("preset_onstart", 0);
  Define("ptruntimes", 1);
  // Sixteen preset keys, preset0 to presetf, each named by one hexadecimal digit.
  for (const char* digit : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c", "d",
                            "e", "f"}) {
    Define(std::string("preset") + digit, 0);
  }
  // SD-card recording.
  Define("record_cover_enable", 1);
  Define("record_timer", 15);
  Define("record_time_enable", 0);
  Define("record_audio", 1);
  Define("recordstream", 1);
  // Picture and encoders.
  const std::pair<const char*, int> camera[] = {
      {"resolution", 0},        {"vbright", 128},         {"vcontrast", 128},
      {"vhue", 128},            {"vsaturation", 128},     {"flip", 0},
      {"mode", 0},              {"OSDEnable", 1},         {"enc_framerate", 25},
      {"sub_enc_framerate", 15}, {"Cameratype", 0},       {"Resolutionsub", 1},
      {"Resolutionsubsub", 2},  {"enc_size", 0},          {"enc_keyframe", 50},
      {"enc_quant", 3},         {"enc_ratemode", 0},      {"enc_bitrate", 2048},
      {"enc_main_mode", 0},     {"sub_enc_size", 1},      {"sub_enc_keyframe", 30},
      {"sub_enc_quant", 3},     {"sub_enc_ratemode", 0},  {"sub_enc_bitrate", 512},
      {"sub_sub_enc_size", 2},  {"sub_sub_enc_framerate", 10}, {"sub_sub_enc_keyframe", 20},
      {"sub_sub_enc_quant", 3}, {"sub_sub_enc_ratemode", 0}, {"sub_sub_enc_bitrate", 256},
      {"speed", 5},             {"ircut", 0},             {"involume", 50},
      {"outvolume", 50},
  };
  // The table is applied in order, and every entry in it is a number.
  for (const auto& [key, value] : camera) Define(key, value);
  // Identity and state.
  DefineText("alias", "sim camera");
  DefineText("sys_ver", "48.53.64.1");
  DefineText("deviceid", identity_.device_id);
  DefineText("mac", "00:11:22:33:44:55");
  DefineText("wifimac", "00:11:22:33:44:56");
  // Status keys that the camera reports but that start at 0. Tests can change them through
  // SetNumber.
  for (const char* key : {"alarm_status", "dns_status", "upnp_status", "externwifi", "learnstatus",
                          "batstatus", "pirtimes", "pirjpeg", "pirrecord", "messagerecord"}) {
    Define(key, 0);
  }
  Define("batcapacity", 100);
  Define("mcuversion", 1);
  // Own access point.
  Define("apwifi_encrypt", 1);
  Define("apswifi_port", 8080);
  DefineText("apwifi_key", "12345678");
  DefineText("apwifi_ssid", "SIMCAM-AP");
  DefineText("apwifi_ipaddr", "127.0.9.1");
  DefineText("apwifi_mask", "255.255.255.0");
  DefineText("apwifi_startip", "127.0.9.100");
  DefineText("apwifi_endip", "127.0.9.200");
  // ONVIF, RTSP.
  Define("onvifenable", 1);
  Define("rtspenable", 1);
  Define("rtspport", 554);
  DefineText("rtspuser", identity_.admin_user);
  DefineText("rtsppwd", identity_.admin_password);
  // Doorbell.
  Define("language", 0);
  DefineText("doorbell_user", "doorbell");
  DefineText("doorbell_pwd", "bell");
  Define("busy_flag", 0);
  Define("conntrol_type", 0);
  Define("messagerecord_times", 3);
  Define("pir_enable", 0);
  Define("pir_alarm_count", 1);
  Define("broenable", 0);
  Define("bat_low_alert", 20);
  Define("pir_alarm_record", 0);
  // Factory texts, Wi-Fi modules, smart light.
  DefineText("wakeword", "hello camera");
  Define("ubr_wifi_lock", 0);
  Define("ubr_wifi_light_status", 0);
  Define("ubr_wifi_socket_status", 0);
  Define("light_switch", 0);
  Define("light_manul_time", 60);
  Define("light_auto_time", 30);
  Define("light_intensity", 50);
  Define("adc_value", 0);
  Define("pir_intensity", 3);
  // Stored networks.
  for (int i = 0; i < 5; ++i) {
    DefineText("ssid" + std::to_string(i), "");
    DefineText("pwd" + std::to_string(i), "");
  }
  Define("wifi_use_no", 0);
  // Switches.
  Define("smart_record", 0);
  Define("WWWSwitch", 1);
  Define("TelnetSwitch", 0);
  Define("buzzer", 1);
  Define("alarmswitch", 1);
  Define("p2pused", 0);
  Define("close_ap", 0);
  Define("close_mic", 0);
  Define("maxfilecnt", 0);
  // Adds alarmswitch[0] to alarmswitch[15], all switched on, next to the plain alarmswitch key
  // defined above.
  for (int n = 0; n < 16; ++n) Define(Indexed("alarmswitch", n), 1);
  // Wireless accessories: eight zones of four codes.
  for (int z = 0; z < 8; ++z) {
    for (int s = 0; s < 4; ++s) {
      // Each of the 8 zones has 4 slots, each with a state, a code text and a preset. The last
      // slot is alarmcam[7][3], and alarmaudio has one entry per zone.
      Define(Indexed("alarmcam", z, s), 0);
      DefineText(Indexed("alarmkey", z, s), "");
      Define(Indexed("alarmptz", z, s), 0);
    }
    Define(Indexed("alarmaudio", z), 1);
  }
  Define("zonestatus", 0);
  // Alarm-to-preset list.
  for (int i = 0; i < 32; ++i) {
    // 32 entries times 7 numeric stems gives 224 keys. name[i] is defined separately because it is
    // the only text field.
    for (const char* stem : {"using", "bound", "zone", "sit", "number", "ptzspeed", "scenetype"}) {
      Define(Indexed(stem, i), 0);
    }
    DefineText(Indexed("name", i), "");
  }
  // Alarm times: seven days of four segments.
  for (int d = 0; d < 7; ++d) {
    for (int s = 0; s < 4; ++s) {
      for (const char* stem : {"starthour", "startmin", "endhour", "endmin"}) {
        // 7 days by 4 segments by 4 stems gives 112 keys, from starthour[0][0] to endmin[6][3].
        Define(Indexed(stem, d, s), 0);
      }
    }
  }
  // Presets in use.
  for (int i = 0; i < 16; ++i) Define(Indexed("presetused", i), 0);
}

// The map's transparent comparator lets string_view keys be looked up without building a
// std::string.
bool CameraSettings::Has(std::string_view key) const { return values_.find(key) != values_.end(); }

CameraSettings::Kind CameraSettings::KindOf(std::string_view key) const {
  const auto it = values_.find(key);
  // An unknown key reports kNumber, the same as a real number setting, so use Has to tell the two
  // apart.
  return it == values_.end() ? Kind::kNumber : it->second.kind;
}

int64_t CameraSettings::Number(std::string_view key) const {
  const auto it = values_.find(key);
  // Text settings also read as 0, since their number part is always 0.
  return it == values_.end() ? 0 : it->second.number;
}

std::string CameraSettings::Text(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return {};
  // A number setting is returned as its decimal text, so Text works for every key. For example,
  // port reads as "81".
  return it->second.kind == Kind::kText ? it->second.text : std::to_string(it->second.number);
}

bool CameraSettings::Store(std::string_view key, std::string_view value) {
  const auto it = values_.find(key);
  // Unknown keys are refused rather than created, so a request cannot add settings through this
  // path.
  if (it == values_.end()) return false;
  if (it->second.kind == Kind::kNumber) {
    // The kind stays as defined: text sent for a number key becomes its parsed value. For example,
    // " +21" gives 21 and "abc" gives 0.
    it->second.number = ParseNumber(value);
  } else {
    it->second.text = std::string(value);
  }
  return true;
}

void CameraSettings::SetNumber(std::string_view key, int64_t value) {
  const auto it = values_.find(key);
  if (it != values_.end()) {
    // The whole value is replaced, so a text key set here becomes a number key from then on.
    it->second = Value{Kind::kNumber, value, {}};
  } else {
    // A missing key is created, unlike in Store.
    Define(std::string(key), value);
  }
}

void CameraSettings::SetText(std::string_view key, std::string_view value) {
  const auto it = values_.find(key);
  if (it != values_.end()) {
    // The whole value is replaced, so a number key set here becomes a text key, and Number then
    // returns 0 for it.
    it->second = Value{Kind::kText, 0, std::string(value)};
  } else {
    DefineText(std::string(key), std::string(value));
  }
}

void CameraSettings::Render(AnswerText& answer, std::string_view key) const {
  const auto it = values_.find(key);
  // An unknown key adds nothing to the answer, so a page that lists one simply leaves its line
  // out.
  if (it == values_.end()) return;
  if (it->second.kind == Kind::kText) {
    // Text and number go through different AnswerText calls, which decide how the value is
    // written.
    answer.Text(key, it->second.text);
  } else {
    answer.Number(key, it->second.number);
  }
}

}  // namespace peers::sim_camera
