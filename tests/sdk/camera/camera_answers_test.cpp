/*
 * Checks the camera answer parsers against hand-built answers written as var key=value; lines.
 * Helpers build those answers from key/value pairs, hide one key by renaming it, and run a
 * command's parser found through the SDK command table by code. GetCases holds one answer per get
 * code that yields a record, with a check on the parsed record and a required key. The first test
 * runs each case twice: once whole, and once with that key hidden or with unrelated keys only.
 * Later tests cover empty and unquoted values, list caps, the record-file and device-log
 * callbacks, the result checks, and a randomized comparison of the one-pass list reader with
 * key-by-key extraction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_packet.h"
#include "sdk/camera/camera_records.h"
#include "sdk/common/answer_table.h"

namespace {

// An answer in the camera's notation: numbers as key=value;, texts quoted.
struct Pair {
  // Key name without the var prefix or the equals sign; Answer adds both, so an indexed key such
  // as alarmcam[0][0] is written here in full.
  std::string key;
  // Numbers go in bare, so an empty value string yields key=; with no digits at all.
  std::string value;  // a text value carries its quotes
};
// Joins the pairs in the given order, each as var key=value; ending in CRLF, so tests control
// which key comes first. For example, {{"port","81"}} gives var port=81; plus CRLF, and an empty
// vector gives an empty string.
std::string Answer(const std::vector<Pair>& pairs) {
  std::string out;
  for (const Pair& p : pairs) out += "var " + p.key + "=" + p.value + ";\r\n";
  return out;
}
// Q("") gives two bare quote marks, which the tests treat as a present but empty text rather than
// a missing key.
std::string Q(const std::string& text) { return "\"" + text + "\""; }

// Hides a key from the parser: a key character in front breaks its boundary.
std::string WithoutKey(std::string text, const std::string& key) {
  // Only the first var key= is rewritten, so a key given twice would keep its second copy; every
  // case here gives each key once.
  const std::string from = "var " + key + "=";
  const size_t at = text.find(from);
  // Adding zz_ keeps the value and the line itself, so only the key lookup fails. For example, var
  // dhcpen=1; becomes var zz_dhcpen=1;, and text without the key comes back unchanged.
  if (at != std::string::npos) text.replace(at, from.size(), "var zz_" + key + "=");
  return text;
}

template <typename T>
int Parse(int code, const std::string& text, T* record) {
  // Going through FindCameraCommand makes a missing code or a code without a parser fail here too;
  // -1 keeps that case apart from the parser's own 0 and 1.
  const CameraCommandInfo* command = FindCameraCommand(code);
  if (!command || !command->parser) return -1;
  // A record type whose size differs from the table's answer_size would have the parser filling a
  // buffer of another size, so the mismatch is reported together with the code.
  EXPECT_EQ(command->answer_size, static_cast<int32_t>(sizeof(T))) << code;
  // Zeroing first means any field the parser leaves alone reads as 0 or as an empty string in the
  // checks that follow.
  memset(record, 0, sizeof(T));
  // The tests read 1 as the record was accepted and 0 as the answer was dropped.
  return command->parser(text.c_str(), record);
}

// Builds the 21 schedule keys, seven days from sun by slots 0 to 2, valued 1 to 21 in that order.
// For example, prefix sun_0 is 1, mon_1 is 5 and sat_2 is 21, which are the values the alarm and
// record checks expect.
std::vector<Pair> Schedule(const std::string& prefix) {
  std::vector<Pair> out;
  int n = 0;
  for (const char* day : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}) {
    for (int w = 0; w < 3; ++w) out.push_back({prefix + day + "_" + std::to_string(w), std::to_string(++n)});
  }
  return out;
}
// Lets a case put fixed keys, a schedule block and more fixed keys into one answer in order; a is
// taken by value, extended and returned.
std::vector<Pair> operator+(std::vector<Pair> a, const std::vector<Pair>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One answer per get code: the record it gives, and a required key whose
// absence drops it (empty where every key is optional).
struct GetCase {
  // Command code passed to FindCameraCommand; SCOPED_TRACE prints it for each case.
  int code;
  // Full answer text given to the parser, in the order the checks depend on.
  std::string answer;
  // The test hides this key with WithoutKey and expects 0. When it is empty, the test instead
  // expects an answer of unrelated keys to return 1 and leave the record all zero.
  std::string required;
  // Gets the raw record buffer; As turns a typed check into this form.
  std::function<void(const void* record)> check;
};

template <typename T>
std::function<void(const void*)> As(std::function<void(const T&)> check) {
  return [check](const void* r) { check(*static_cast<const T*>(r)); };
}

// The first test expects this list to match the number of record parsers in the command table, so
// a new record code added to the table without a case here fails it.
std::vector<GetCase> GetCases() {
  std::vector<GetCase> cases;
  // ddns_proxy_port comes before port on purpose, and dns1 is given but only dns2 is checked.
  cases.push_back({CGI_GET_PARAMS_NETWORK,
                   Answer({{"ip", Q("10.0.0.9")}, {"mask", Q("255.255.255.0")}, {"gateway", Q("10.0.0.1")},
                           {"dns1", Q("10.0.0.2")}, {"dns2", Q("10.0.0.3")}, {"ddns_proxy_port", "8080"},
                           {"dhcpen", "1"}, {"port", "81"}}),
                   "dhcpen", As<tag_STRU_NETWORK_PARAMS>([](const auto& r) {
                     EXPECT_STREQ(r.ipaddr, "10.0.0.9");
                     EXPECT_STREQ(r.netmask, "255.255.255.0");
                     EXPECT_STREQ(r.gatway, "10.0.0.1");
                     EXPECT_STREQ(r.dns2, "10.0.0.3");
                     EXPECT_EQ(r.dhcp, 1);
                     EXPECT_EQ(r.port, 81);  // not the proxy port that comes first
                     // No rtspport key is given, so the zeroed buffer's 0 is expected.
                     EXPECT_EQ(r.rtspport, 0);
                   })});
  // Three name/password pairs land in user1..3 and pwd1..3; the required key is user2_pwd, in the
  // middle of the answer.
  cases.push_back({CGI_GET_PARAMS_USERS,
                   Answer({{"user1_name", Q("a1")}, {"user1_pwd", Q("p1")}, {"user2_name", Q("a2")},
                           {"user2_pwd", Q("p2")}, {"user3_name", Q("admin")}, {"user3_pwd", Q("p3")}}),
                   "user2_pwd", As<tag_STRU_USER_INFO>([](const auto& r) {
                     EXPECT_STREQ(r.user1, "a1");
                     EXPECT_STREQ(r.pwd2, "p2");
                     EXPECT_STREQ(r.user3, "admin");
                     EXPECT_STREQ(r.pwd3, "p3");
                   })});
  // Service, proxy port, mode and status are bare numbers, and server, host, user and password are
  // quoted; ddns_status, the last key, is required.
  cases.push_back({CGI_GET_PARAMS_DDNS,
                   Answer({{"ddns_service", "2"}, {"ddns_proxy_svr", Q("proxy")}, {"ddns_host", Q("cam.lan")},
                           {"ddns_user", Q("du")}, {"ddns_pwd", Q("dp")}, {"ddns_proxy_port", "8080"},
                           {"ddns_mode", "1"}, {"ddns_status", "3"}}),
                   "ddns_status", As<tag_STRU_DDNS_PARAMS>([](const auto& r) {
                     EXPECT_EQ(r.service, 2);
                     EXPECT_STREQ(r.proxy_svr, "proxy");
                     EXPECT_STREQ(r.host, "cam.lan");
                     EXPECT_STREQ(r.pwd, "dp");
                     EXPECT_EQ(r.proxy_port, 8080);
                     EXPECT_EQ(r.ddns_mode, 1);
                     EXPECT_EQ(r.ddns_status, 3);
                   })});
  // ftp_user, ftp_pwd and ftp_mode are given but not checked; ftp_mode is the required key, so
  // hiding it must still drop the answer.
  cases.push_back({CGI_GET_PARAMS_FTP,
                   Answer({{"ftp_svr", Q("ftp.lan")}, {"ftp_user", Q("fu")}, {"ftp_pwd", Q("fp")},
                           {"ftp_dir", Q("/up")}, {"ftp_port", "21"}, {"ftp_mode", "1"},
                           {"ftp_upload_interval", "30"}}),
                   "ftp_mode", As<tag_STRU_FTP_PARAMS>([](const auto& r) {
                     EXPECT_STREQ(r.svr_ftp, "ftp.lan");
                     EXPECT_STREQ(r.dir, "/up");
                     EXPECT_EQ(r.port, 21);
                     EXPECT_EQ(r.upload_interval, 30);
                   })});
  // Four receiver keys that differ only in their last digit each fill their own field; mailssl
  // fills ssl and is the required key.
  cases.push_back({CGI_GET_PARAMS_MAIL,
                   Answer({{"mail_sender", Q("s@lan")}, {"mail_receiver1", Q("r1")}, {"mail_receiver2", Q("r2")},
                           {"mail_receiver3", Q("r3")}, {"mail_receiver4", Q("r4")}, {"mail_svr", Q("smtp")},
                           {"mail_user", Q("mu")}, {"mail_pwd", Q("mp")}, {"mail_port", "25"},
                           {"mailssl", "1"}, {"smtpupload", "1"}}),
                   "mailssl", As<tag_STRU_MAIL_PARAMS>([](const auto& r) {
                     EXPECT_STREQ(r.sender, "s@lan");
                     EXPECT_STREQ(r.receiver4, "r4");
                     EXPECT_STREQ(r.svr, "smtp");
                     EXPECT_EQ(r.port, 25);
                     EXPECT_EQ(r.ssl, 1);
                     EXPECT_EQ(r.smtpupload, 1);
                   })});
  // Several keys fill fields with other names: ptz_disppreset goes to disable_preset,
  // preset_onstart to ptz_preset and ptruntimes to ptz_run_times. The preset keys fill the 16-byte
  // on/off array checked below.
  cases.push_back({CGI_GET_MISC,
                   Answer({{"ptz_patrol_rate", "1"}, {"ptz_patrol_up_rate", "2"}, {"ptz_patrol_down_rate", "3"},
                           {"ptz_patrol_left_rate", "4"}, {"ptz_patrol_right_rate", "5"},
                           {"ptz_center_onstart", "6"}, {"ptz_disppreset", "7"}, {"led_mode", "8"},
                           {"preset_onstart", "9"}, {"ptruntimes", "10"}, {"preset0", "1"},
                           {"preset3", "257"}, {"presetf", "2"}}),
                   "ptruntimes", As<tag_STRU_PTZ_PARAMS>([](const auto& r) {
                     EXPECT_EQ(r.ptz_patrol_rate, 1);
                     EXPECT_EQ(r.ptz_patrol_right_rate, 5);
                     EXPECT_EQ(r.ptz_center_onstart, 6);
                     EXPECT_EQ(r.disable_preset, 7);
                     EXPECT_EQ(r.led_mode, 8);
                     EXPECT_EQ(r.ptz_preset, 9);
                     EXPECT_EQ(r.ptz_run_times, 10);
                     // preset0 gives byte 0, preset3 gives byte 3 (1 is the low byte of 257), and
                     // presetf gives the last byte; bytes with no key stay 0.
                     const uint8_t on_off[16] = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
                     EXPECT_EQ(memcmp(r.ptz_preset_on_off, on_off, 16), 0);
                   })});
  // wifi_key2_bits is given while wifi_key2 is not, so the check below shows the longer key does
  // not fill key2. wifi_mode and wifi_keyformat are given but not checked.
  cases.push_back({CGI_GET_PARAMS_WIFI,
                   Answer({{"wifi_enable", "1"}, {"wifi_ssid", Q("home")}, {"wifi_channel", "6"},
                           {"wifi_mode", "0"}, {"wifi_authtype", "3"}, {"wifi_encrypt", "4"},
                           {"wifi_keyformat", "1"}, {"wifi_defkey", "2"}, {"wifi_key1", Q("k1")},
                           {"wifi_key4", Q("k4")}, {"wifi_key2_bits", "128"}, {"wifi_wpa_psk", Q("secret")}}),
                   "wifi_enable", As<tag_STRU_WIFI_PARAMS>([](const auto& r) {
                     EXPECT_EQ(r.enable, 1);
                     EXPECT_STREQ(r.ssid, "home");
                     EXPECT_EQ(r.channel, 6);
                     EXPECT_EQ(r.authtype, 3);
                     EXPECT_EQ(r.encrypt, 4);
                     EXPECT_EQ(r.defkey, 2);
                     EXPECT_STREQ(r.key1, "k1");
                     EXPECT_STREQ(r.key2, "");  // optional and absent
                     EXPECT_STREQ(r.key4, "k4");
                     EXPECT_EQ(r.key2_bits, 128);
                     EXPECT_STREQ(r.wpa_psk, "secret");
                   })});
  // tz is negative, so the number reader must take a minus sign; dst_enable is absent yet the
  // parse returns 1, so that key is optional while ntp_svr is required.
  cases.push_back({CGI_GET_PARAMS_DATETIME,
                   Answer({{"now", "1700000000"}, {"tz", "-3600"}, {"ntp_enable", "1"},
                           {"ntp_svr", Q("time.lan")}, {"dst_time", "60"}}),
                   "ntp_svr", As<tag_STRU_DATETIME_PARAMS>([](const auto& r) {
                     EXPECT_EQ(r.now, 1700000000);
                     EXPECT_EQ(r.tz, -3600);
                     EXPECT_STREQ(r.ntp_svr, "time.lan");
                     EXPECT_EQ(r.dst_enable, 0);
                     EXPECT_EQ(r.dst_time, 60);
                   })});
  // The required key, alarm_schedule_wed_1, sits inside the 21-key schedule block that operator+
  // places between the two fixed lists.
  cases.push_back({CGI_GET_PARAMS_ALARM,
                   Answer(std::vector<Pair>{{"alarm_motion_armed", "1"}, {"alarm_motion_sensitivity", "5"},
                                            {"alarm_input_armed", "1"}, {"alarm_ioin_level", "0"},
                                            {"alarm_presetsit", "3"}, {"alarm_iolinkage", "1"},
                                            {"alarm_ioout_level", "1"}, {"alarm_mail", "1"},
                                            {"alarm_upload_interval", "10"}, {"alarm_schedule_enable", "1"}} +
                          Schedule("alarm_schedule_") +
                          std::vector<Pair>{{"alarm_temperture", "40"}, {"alarm_record", "1"},
                                            {"alarm_call_sound", "2"}}),
                   "alarm_schedule_wed_1", As<tag_STRU_ALARM_PARAMS>([](const auto& r) {
                     EXPECT_EQ(r.motion_sensitivity, 5);
                     EXPECT_EQ(r.alarmpresetsit, 3);
                     EXPECT_EQ(r.iolinkage_level, 1);
                     EXPECT_EQ(r.schedule_sun_0, 1);
                     EXPECT_EQ(r.schedule_sat_2, 21);
                     // snapshot and alarm_audio have no key in the answer, so they keep the zeroed
                     // value.
                     EXPECT_EQ(r.snapshot, 0);
                     EXPECT_EQ(r.alarm_audio, 0);
                     EXPECT_EQ(r.alarm_temp, 40);
                     EXPECT_EQ(r.record, 1);
                     EXPECT_EQ(r.call_sound, 2);
                   })});
  // sdtotal and sdfree fill the sdcard size fields; record_size has no key and stays 0.
  cases.push_back({CGI_GET_RECORD,
                   Answer(std::vector<Pair>{{"record_cover_enable", "1"}, {"record_timer", "15"},
                                            {"record_time_enable", "1"}} +
                          Schedule("record_schedule_") +
                          std::vector<Pair>{{"sdtotal", "30000"}, {"sdfree", "1200"},
                                            {"record_sd_status", "1"}, {"recordstream", "2"}}),
                   "record_sd_status", As<tag_STRU_RECORDSCH_PARAMS>([](const auto& r) {
                     EXPECT_EQ(r.record_cover, 1);
                     EXPECT_EQ(r.record_time, 15);
                     EXPECT_EQ(r.record_size, 0);
                     EXPECT_EQ(r.schedule_mon_1, 5);
                     EXPECT_EQ(r.sdcard_status, 1);
                     EXPECT_EQ(r.sdcard_totalsize, 30000);
                     EXPECT_EQ(r.sdcard_remainsize, 1200);
                     EXPECT_EQ(r.record_stream, 2);
                   })});
  // enc_size=, sub_enc_size= and sub_sub_enc_size= each sit inside the next longer key, and the
  // checks expect enc_size 4, sub_enc_size 0 and sub_sub_enc_size 5. A key must therefore match
  // only at its own boundary.
  cases.push_back({CGI_GET_CAMERA_PARAMS,
                   Answer({{"resolution", "1"}, {"vbright", "50"}, {"vcontrast", "60"}, {"vhue", "2"},
                           {"vsaturation", "70"}, {"flip", "3"}, {"mode", "2"}, {"enc_size", "4"},
                           {"sub_sub_enc_size", "5"}, {"outvolume", "7"}}),
                   "flip", As<tag_STRU_CAMERA_PARAMS>([](const auto& r) {
                     EXPECT_EQ(r.vbright, 50);
                     EXPECT_EQ(r.flip, 3);
                     EXPECT_EQ(r.mode, 2);
                     EXPECT_EQ(r.enc_size, 4);
                     EXPECT_EQ(r.sub_enc_size, 0);
                     EXPECT_EQ(r.sub_sub_enc_size, 5);
                     EXPECT_EQ(r.outvolume, 7);
                   })});
  // No key is required here, so the second pass uses an unrelated answer instead. externwifi fills
  // wifi_status, learnstatus fills learstatus, and wdr is absent.
  cases.push_back({CGI_GET_STATUS,
                   Answer({{"sys_ver", Q("1.2.3")}, {"alias", Q("door")}, {"deviceid", Q("TSTA-000001-ABCDE")},
                           {"wifimac", Q("00:22")}, {"mac", Q("00:11")}, {"sdtotal", "1000"},
                           {"sdstatus", "2"}, {"externwifi", "1"}, {"learnstatus", "4"}, {"mcuversion", "9"}}),
                   "", As<tag_STRU_STATUS_PARAMS>([](const auto& r) {
                     EXPECT_STREQ(r.sys_ver, "1.2.3");
                     EXPECT_STREQ(r.deviceid, "TSTA-000001-ABCDE");
                     EXPECT_STREQ(r.mac, "00:11");  // not the Wi-Fi MAC that comes first
                     EXPECT_STREQ(r.wifimac, "00:22");
                     EXPECT_EQ(r.sdcardtotalsize, 1000);
                     EXPECT_EQ(r.sdcardstatus, 2);
                     EXPECT_EQ(r.wifi_status, 1);
                     EXPECT_EQ(r.learstatus, 4);
                     EXPECT_EQ(r.wdr, 0);
                     EXPECT_EQ(r.mcuversion, 9);
                   })});
  // The port key is spelled apswifi_port in both the answer and the record; the required key is
  // apwifi_mask, in the middle.
  cases.push_back({CGI_GET_APWIFI,
                   Answer({{"apwifi_encrypt", "1"}, {"apswifi_port", "80"}, {"apwifi_key", Q("k")},
                           {"apwifi_ssid", Q("cam-ap")}, {"apwifi_ipaddr", Q("10.1.1.1")},
                           {"apwifi_mask", Q("255.0.0.0")}, {"apwifi_startip", Q("10.1.1.2")},
                           {"apwifi_endip", Q("10.1.1.9")}}),
                   "apwifi_mask", As<tag_STRU_APWIFI_PARAM>([](const auto& r) {
                     EXPECT_EQ(r.apswifi_port, 80);
                     EXPECT_STREQ(r.apwifi_ssid, "cam-ap");
                     EXPECT_STREQ(r.apwifi_endip, "10.1.1.9");
                   })});
  // loginpass is given but not checked; pri is the required key and 255 must come through whole.
  cases.push_back({CGI_LOGIN, Answer({{"loginuser", Q("admin")}, {"loginpass", Q("x")}, {"pri", "255"}}),
                   "pri", As<CameraLoginParam>([](const auto& r) {
                     EXPECT_STREQ(r.loginuser, "admin");
                     EXPECT_EQ(r.pri, 255);
                   })});
  // Written by hand because the ssid keys need a blank before the equals sign: ap_ssid[0] has one
  // and ap_ssid[1] does not. ap_dbm0 and ap_dbm1 take quoted texts.
  cases.push_back({CGI_GET_WIFI_SCAN_RESULT,
                   "var ap_number=2;\r\nvar ap_ssid[0] =\"net0\";\r\nvar ap_mac[0]=\"aa:bb\";\r\n"
                   "var ap_security[0]=3;\r\nvar ap_dbm0[0]=\"-40\";\r\nvar ap_dbm1[0]=\"x\";\r\n"
                   "var ap_mode[0]=1;\r\nvar ap_channel[0]=6;\r\nvar ap_ssid[1]=\"no blank\";\r\n"
                   "var ap_channel[1]=11;\r\n",
                   "ap_number", As<tag_STRU_WIFI_SEARCH_RESULT_LIST>([](const auto& r) {
                     // The count comes from ap_number, not from the number of entries that got a
                     // name.
                     EXPECT_EQ(r.wifiCount, 2);
                     EXPECT_STREQ(r.wifi[0].ssid, "net0");
                     EXPECT_STREQ(r.wifi[0].mac, "aa:bb");
                     EXPECT_EQ(r.wifi[0].security, 3);
                     EXPECT_STREQ(r.wifi[0].dbm0, "-40");
                     EXPECT_EQ(r.wifi[0].mode, 1);
                     EXPECT_EQ(r.wifi[0].channel, 6);
                     EXPECT_STREQ(r.wifi[1].ssid, "");  // the name needs its blank
                     EXPECT_EQ(r.wifi[1].channel, 11);
                   })});
  // A one-key answer whose only key is also the required one.
  cases.push_back({CGI_GET_ONVIF, Answer({{"onvifenable", "1"}}), "onvifenable",
                   As<tagSTRU_ONVIF_PARAM>([](const auto& r) { EXPECT_EQ(r.enable, 1); })});
  // rtspenable and rtspuser are given but not checked; rtspport is required.
  cases.push_back({CGI_GET_RTSP,
                   Answer({{"rtspenable", "1"}, {"rtspport", "554"}, {"rtspuser", Q("ru")}, {"rtsppwd", Q("rp")}}),
                   "rtspport", As<tagSTRU_RTSP_PARAM>([](const auto& r) {
                     EXPECT_EQ(r.port, 554);
                     EXPECT_STREQ(r.pwd, "rp");
                   })});
  // The record is a bare int32_t, so the check gets the number itself.
  cases.push_back({CGI_GET_ONLINE_USER, Answer({{"p2pcount", "3"}}), "p2pcount",
                   As<int32_t>([](const auto& r) { EXPECT_EQ(r, 3); })});
  // Two-index keys fill a nested list; the checks use first indexes 0 and 7 only, and the extra
  // alarmcam[8][0] line must not stop the parse from returning 1.
  cases.push_back({CGI_GET_ALARMPNP_CAM,
                   Answer({{"alarmcam[0][0]", "1"}, {"alarmkey[0][0]", Q("k00")}, {"alarmptz[7][3]", "5"},
                           {"alarmkey[7][3]", Q("k73")}, {"alarmaudio[7]", "1"}, {"zonestatus", "255"},
                           {"alarmcam[8][0]", "9"}}),
                   "", As<tagSTRU_ALARM_CAM_LIST>([](const auto& r) {
                     // [0][0] and [7][3] are the two ends of the indexes the answer fills and this
                     // check reads.
                     EXPECT_EQ(r.list[0][0].alarmCam, 1);
                     EXPECT_STREQ(r.list[0][0].alarmKey, "k00");
                     EXPECT_EQ(r.list[7][3].alarmPtz, 5);
                     EXPECT_STREQ(r.list[7][3].alarmKey, "k73");
                     EXPECT_EQ(r.alarm_audio[7], 1);
                     EXPECT_EQ(r.zone_arming, 255);
                   })});
  cases.push_back({CGI_DOOR_BELL_GET_LANGUAGE, Answer({{"language", "2"}}), "language",
                   As<tagSTRU_DOOR_BELL_VOICE_LANGUAGE>([](const auto& r) { EXPECT_EQ(r.language, 2); })});
  // Every key carries index 31, and name[32] is added past it; zone and ptzspeed are given but not
  // checked.
  cases.push_back({CGI_GET_ALARM_PTZ,
                   Answer({{"using[31]", "1"}, {"bound[31]", "2"}, {"zone[31]", "3"}, {"sit[31]", "4"},
                           {"name[31]", Q("gate")}, {"number[31]", "5"}, {"ptzspeed[31]", "6"},
                           {"scenetype[31]", "7"}, {"name[32]", Q("none")}}),
                   "", As<CameraAlarmPtzList>([](const auto& r) {
                     const CameraAlarmPtzItem& i = r.items[31];
                     EXPECT_EQ(i.using_, 1);
                     EXPECT_EQ(i.bound, 2);
                     EXPECT_EQ(i.sit, 4);
                     EXPECT_STREQ(i.name, "gate");
                     EXPECT_EQ(i.number, 5);
                     EXPECT_EQ(i.scenetype, 7);
                     // Entry 0 has no keys in the answer, so it keeps the zeroed value.
                     EXPECT_EQ(r.items[0].using_, 0);
                   })});
  // Both keys are quoted texts; doorbell_pwd is required.
  cases.push_back({CGI_GET_DOORBELL_USER, Answer({{"doorbell_user", Q("u")}, {"doorbell_pwd", Q("p")}}),
                   "doorbell_pwd", As<tagSTRU_DOOR_BELL_USER>([](const auto& r) {
                     EXPECT_STREQ(r.username, "u");
                     EXPECT_STREQ(r.password, "p");
                   })});
  // A single quoted text value is also the required key.
  cases.push_back({CGI_GET_FACTORY_PARAM, Answer({{"wakeword", Q("hello")}}), "wakeword",
                   As<CameraWakeWordParam>([](const auto& r) { EXPECT_STREQ(r.wakeword, "hello"); })});
  // ubr_wifi_light_status is required, though only lock and socket_status are checked.
  cases.push_back({CGI_UBR_GET_WIFI_MODULES_PARAMS,
                   Answer({{"ubr_wifi_lock", "1"}, {"ubr_wifi_light_status", "2"}, {"ubr_wifi_socket_status", "3"}}),
                   "ubr_wifi_light_status", As<CameraWifiModuleStatus>([](const auto& r) {
                     EXPECT_EQ(r.lock, 1);
                     EXPECT_EQ(r.socket_status, 3);
                   })});
  // Six numeric keys, with adc_value, in the middle, as the required key.
  cases.push_back({CGI_GET_ISMART_PARAMS,
                   Answer({{"light_switch", "1"}, {"light_manul_time", "2"}, {"light_auto_time", "3"},
                           {"light_intensity", "4"}, {"adc_value", "5"}, {"pir_intensity", "6"}}),
                   "adc_value", As<CameraSmartLightParam>([](const auto& r) {
                     EXPECT_EQ(r.light_switch, 1);
                     EXPECT_EQ(r.pir_intensity, 6);
                   })});
  // ssid1 to pwd3 are given as empty quoted texts, which count as present; pwd4 near the end is
  // the required key.
  cases.push_back({CGI_GET_WIFILIST,
                   Answer({{"ssid0", Q("a")}, {"pwd0", Q("b")}, {"ssid1", Q("")}, {"pwd1", Q("")},
                           {"ssid2", Q("")}, {"pwd2", Q("")}, {"ssid3", Q("")}, {"pwd3", Q("")},
                           {"ssid4", Q("z")}, {"pwd4", Q("y")}, {"wifi_use_no", "2"}}),
                   "pwd4", As<CameraWifiListParam>([](const auto& r) {
                     EXPECT_STREQ(r.ssid0, "a");
                     EXPECT_STREQ(r.ssid1, "");
                     EXPECT_STREQ(r.pwd4, "y");
                     EXPECT_EQ(r.wifi_use_no, 2);
                   })});
  cases.push_back({CGI_GET_SMART_RECORD, Answer({{"smart_record", "1"}}), "smart_record",
                   As<int32_t>([](const auto& r) { EXPECT_EQ(r, 1); })});
  // num=2 sets the count; entry 0 gets its tokens, entry 1 the secret, phone, environment, type
  // and used fields, and access_id[2] lies past the count.
  cases.push_back({CGI_GET_XG_PARAMS,
                   Answer({{"num", "2"}, {"access_id[0]", Q("a0")}, {"device_token[0]", Q("t0")},
                           {"secret_key[1]", Q("s1")}, {"phone_id[1]", Q("p1")}, {"environment[1]", "1"},
                           {"appdevicetype[1]", "2"}, {"used[1]", "1"}, {"access_id[2]", Q("beyond")}}),
                   "num", As<CameraPushServiceList>([](const auto& r) {
                     EXPECT_EQ(r.num, 2);
                     EXPECT_STREQ(r.items[0].access_id, "a0");
                     EXPECT_STREQ(r.items[0].device_token, "t0");
                     EXPECT_STREQ(r.items[1].secret_key, "s1");
                     EXPECT_EQ(r.items[1].appdevicetype, 2);
                     EXPECT_EQ(r.items[1].used, 1);
                     EXPECT_STREQ(r.items[2].access_id, "");  // beyond the count
                   })});
  // num is required; the entries use bracketed indexes after it.
  cases.push_back({CGI_GET_PRESET_STATUS,
                   Answer({{"num", "2"}, {"presetnum[0]", "1"}, {"presetused[0]", "1"}, {"presetnum[1]", "5"}}),
                   "num", As<tagPresetStatusList>([](const auto& r) {
                     EXPECT_EQ(r.num, 2);
                     EXPECT_EQ(r.presets[0].presetused, 1);
                     EXPECT_EQ(r.presets[1].presetnum, 5);
                   })});
  // Both switch keys are numbers, and a value of 0 must still count as present.
  cases.push_back({CGI_GET_WEB_TELNET_STATUS, Answer({{"WWWSwitch", "1"}, {"TelnetSwitch", "0"}}),
                   "TelnetSwitch", As<tagWebTelnetOnOff>([](const auto& r) {
                     EXPECT_EQ(r.WWWSwitch, 1);
                     EXPECT_EQ(r.TelnetSwitch, 0);
                   })});
  // A one-key answer whose only key is also the required one.
  cases.push_back({CGI_GET_BUZZER, Answer({{"buzzer", "1"}}), "buzzer",
                   As<tagParamBuzzer>([](const auto& r) { EXPECT_EQ(r.buzzer, 1); })});
  // Keys take a [day][segment] index; starthour[7][0] is extra and not checked, and no key is
  // required.
  cases.push_back({CGI_GET_ALARM_TIMES,
                   Answer({{"starthour[6][3]", "23"}, {"startmin[6][3]", "30"}, {"endhour[0][0]", "1"},
                           {"endmin[0][0]", "59"}, {"starthour[7][0]", "9"}}),
                   "", As<tagAlarmTimes>([](const auto& r) {
                     EXPECT_EQ(r.segments[6][3].starthour, 23);
                     EXPECT_EQ(r.segments[6][3].startmin, 30);
                     EXPECT_EQ(r.segments[0][0].endhour, 1);
                     EXPECT_EQ(r.segments[0][0].endmin, 59);
                   })});
  // Like the other single-number records, the parsed result is a bare int32_t.
  cases.push_back({CGI_GET_ALARM_SWITCH, Answer({{"alarmswitch", "1"}}), "alarmswitch",
                   As<int32_t>([](const auto& r) { EXPECT_EQ(r, 1); })});
  // Only p2pused is given and checked.
  cases.push_back({CGI_GET_P2P_USER, Answer({{"p2pused", "2"}}), "p2pused",
                   As<tagP2PUser>([](const auto& r) { EXPECT_EQ(r.p2pused, 2); })});
  // broenable is the required key; the checks read the second and last fields.
  cases.push_back({CGI_GET_BAT_DOORBELL_PARAM,
                   Answer({{"messagerecord", "1"}, {"messagerecord_times", "2"}, {"pir_enable", "3"},
                           {"pir_alarm_count", "4"}, {"broenable", "5"}, {"bat_low_alert", "6"},
                           {"pir_alarm_record", "7"}}),
                   "broenable", As<tagBatDoorStatus>([](const auto& r) {
                     EXPECT_EQ(r.messagerecord_times, 2);
                     EXPECT_EQ(r.pir_alarm_record, 7);
                   })});
  // alarmswitch[16] is given beyond the highest index checked; index 1 has no key and stays 0.
  cases.push_back({CGI_GET_AREA_ALARM_SWITCH,
                   Answer({{"alarmswitch[0]", "1"}, {"alarmswitch[15]", "1"}, {"alarmswitch[16]", "1"}}),
                   "", As<tagAreaAlarmSwitch>([](const auto& r) {
                     EXPECT_EQ(r.alarmswitch[0], 1);
                     EXPECT_EQ(r.alarmswitch[1], 0);
                     EXPECT_EQ(r.alarmswitch[15], 1);
                   })});
  // Returned by value for the single test that walks every case.
  return cases;
}

// Counts the table's record parsers and then, for each case, fills a buffer from the full answer
// and runs its check. The buffer is then zeroed and parsed again with the required key hidden, or,
// with no required key, from an unrelated answer.
TEST(CameraAnswers, EveryGetCodeParsesItsRecord) {
  const std::vector<GetCase> cases = GetCases();
  // Every code whose answer is a record has a case here.
  size_t parsed_codes = 0;
  for (const CameraCommandInfo& c : CameraCommands()) {
    // Only entries that answer with kRecord and carry a parser are counted, which is the set
    // GetCases covers.
    if (c.answer == CameraAnswerRule::kRecord && c.parser) ++parsed_codes;
  }
  EXPECT_EQ(cases.size(), parsed_codes);
  EXPECT_EQ(parsed_codes, 36u);  // 35 get codes and the scan list

  for (const GetCase& c : cases) {
    // The code is added to every failure in this iteration, including those raised inside the
    // check callback.
    SCOPED_TRACE(c.code);
    const CameraCommandInfo* command = FindCameraCommand(c.code);
    ASSERT_NE(command, nullptr);
    ASSERT_NE(command->parser, nullptr);
    // Sized from answer_size rather than from a type, so the parser writes into exactly the size
    // the table states for this code.
    std::vector<uint8_t> record(static_cast<size_t>(command->answer_size), 0);
    // An ASSERT here ends this case, so the check never reads a record the parser rejected.
    ASSERT_EQ(command->parser(c.answer.c_str(), record.data()), 1);
    c.check(record.data());

    // Zeroed again so the second parse starts from the same state and the all-zero check sees only
    // what it writes.
    memset(record.data(), 0, record.size());
    if (c.required.empty()) {
      EXPECT_EQ(command->parser("var nothing=1;", record.data()), 1);  // always counts
      // No byte may change, so an answer with no known key fills nothing.
      EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0; }));
    } else {
      // Hiding one required key must drop the answer with 0 even though every other key is still
      // present.
      EXPECT_EQ(command->parser(WithoutKey(c.answer, c.required).c_str(), record.data()), 0)
          << "without " << c.required;
    }
  }
}

TEST(CameraAnswers, EmptyRequiredNumberDropsAndEmptyTextCounts) {
  // Reused by all three parses below, each of which Parse zeroes first.
  tag_STRU_NETWORK_PARAMS net;
  // mask is an empty quoted text, and the dhcpen line is added separately by each parse below.
  const std::string base = Answer({{"ip", Q("10.0.0.9")}, {"mask", Q("")}, {"gateway", Q("g")},
                                   {"dns1", Q("d")}, {"dns2", Q("d")}, {"port", "81"}});
  // dhcpen= with nothing after the equals sign counts as missing for a required number, so the
  // answer is dropped.
  EXPECT_EQ(Parse(CGI_GET_PARAMS_NETWORK, base + "var dhcpen=;\r\n", &net), 0);
  // The same base with dhcpen=0 is accepted: zero is a present value, and the empty mask text is
  // allowed.
  EXPECT_EQ(Parse(CGI_GET_PARAMS_NETWORK, base + "var dhcpen=0;\r\n", &net), 1);
  EXPECT_STREQ(net.netmask, "");
  // A text without its quotes counts as found but fills nothing.
  EXPECT_EQ(Parse(CGI_GET_PARAMS_NETWORK,
                  "ip=10.0.0.9;mask=\"m\";gateway=\"g\";dns1=\"d\";dns2=\"d\";dhcpen=1;port=81;", &net),
            1);
  // The keys carry no var prefix or CRLF and are still found, but ip's value has no quotes, so
  // ipaddr keeps the zero that Parse wrote.
  EXPECT_STREQ(net.ipaddr, "");
  // A value longer than its field is cut to it.
  tag_STRU_DATETIME_PARAMS dt;
  // 200 characters, so the quoted ntp_svr value is far longer than the field.
  const std::string long_server(200, 's');
  ASSERT_EQ(Parse(CGI_GET_PARAMS_DATETIME,
                  Answer({{"now", "0"}, {"tz", "0"}, {"ntp_enable", "0"}, {"ntp_svr", Q(long_server)}}), &dt),
            1);
  // Exactly the first 63 characters are expected, read back as a terminated string.
  EXPECT_EQ(std::string(dt.ntp_svr), long_server.substr(0, 63));
}

// The lists stop at their capacity; a count of zero, none or a negative one
// drops the answer.
TEST(CameraAnswers, CountedListsStopAtTheirCaps) {
  // Forty ssid lines follow a count of 40, each with the blank before the equals sign that this
  // key needs.
  std::string scan = "var ap_number=40;\r\n";
  for (int i = 0; i < 40; ++i) scan += "var ap_ssid[" + std::to_string(i) + "] =\"n" + std::to_string(i) + "\";\r\n";
  tag_STRU_WIFI_SEARCH_RESULT_LIST list;
  ASSERT_EQ(Parse(CGI_GET_WIFI_SCAN_RESULT, scan, &list), 1);
  // The count of 40 is cut to 32, and entry 31, the last one kept, still gets its name.
  EXPECT_EQ(list.wifiCount, 32);
  EXPECT_STREQ(list.wifi[31].ssid, "n31");

  CameraPushServiceList push;
  // num=99 is cut to 16; none of these keys has the var prefix, yet used[15] is still read into
  // the last entry.
  ASSERT_EQ(Parse(CGI_GET_XG_PARAMS, "num=99;used[15]=1;", &push), 1);
  EXPECT_EQ(push.num, 16);
  EXPECT_EQ(push.items[15].used, 1);

  tagPresetStatusList presets;
  // 17 is cut to 16 the same way; here the count is written as var num= while presetnum[15] has no
  // prefix.
  ASSERT_EQ(Parse(CGI_GET_PRESET_STATUS, "var num=17;presetnum[15]=4;", &presets), 1);
  EXPECT_EQ(presets.num, 16);
  EXPECT_EQ(presets.presets[15].presetnum, 4);

  // A zero count, an empty count, a negative count and no count at all must each give 0.
  for (const char* count : {"ap_number=0;", "ap_number=;", "ap_number=-3;", "other=1;"}) {
    EXPECT_EQ(Parse(CGI_GET_WIFI_SCAN_RESULT, count, &list), 0) << count;
  }
  // The preset count key must have its blank in front.
  EXPECT_EQ(Parse(CGI_GET_PRESET_STATUS, "x;num=3;presetnum[0]=1;", &presets), 0);
}

// Collects the entries the record-file parser reports; Add is static so it fits a plain function
// pointer, and the collector comes back as the void* context.
struct RecordFiles {
  std::vector<tag_STRU_SDCARD_RECORD_FILE> files;
  static void Add(const tag_STRU_SDCARD_RECORD_FILE* file, void* self) {
    // The entry is copied by value, so the test does not rely on the pointed-to record after the
    // callback returns.
    static_cast<RecordFiles*>(self)->files.push_back(*file);
  }
};

TEST(CameraAnswers, RecordFileList) {
  RecordFiles none;
  // Neither answer lists a file, yet each is expected to produce one callback, so these two calls
  // give the two entries checked below.
  CAPCameraPacket::ParseRecordFileList("var record_num0=0;", &RecordFiles::Add, &none);
  CAPCameraPacket::ParseRecordFileList("var other=1;", &RecordFiles::Add, &none);
  ASSERT_EQ(none.files.size(), 2u);  // each: one empty entry
  EXPECT_EQ(none.files[1].total, 0);
  EXPECT_EQ(none.files[1].number, 0);

  RecordFiles two;
  // One-based number against zero-based key index: record_name0[0] is reported as number 1 and [1]
  // as number 2, and total repeats the count in each entry.
  CAPCameraPacket::ParseRecordFileList(
      "var record_num0=2;\r\nvar record_name0[0]=\"a.h264\";\r\nvar record_size0[0]=100;\r\n"
      "var record_time0[0]=1700000000;\r\nvar record_alarm0[0]=1;\r\n"
      "var record_name0[1]=\"b.h264\";\r\nvar record_size0[1]=200;\r\n",
      &RecordFiles::Add, &two);
  ASSERT_EQ(two.files.size(), 2u);
  EXPECT_EQ(two.files[0].total, 2);
  EXPECT_EQ(two.files[0].number, 1);
  EXPECT_STREQ(two.files[0].name, "a.h264");
  EXPECT_EQ(two.files[0].size, 100);
  EXPECT_EQ(two.files[0].time, 1700000000u);
  EXPECT_EQ(two.files[0].alarm, 1);
  EXPECT_EQ(two.files[1].number, 2);
  EXPECT_STREQ(two.files[1].name, "b.h264");
  // record_time0[1] is absent, so the second entry's time is 0.
  EXPECT_EQ(two.files[1].time, 0u);

  RecordFiles negative;
  // A negative count produces no callback, unlike the zero count above.
  CAPCameraPacket::ParseRecordFileList("record_num0=-2;", &RecordFiles::Add, &negative);
  EXPECT_TRUE(negative.files.empty());
  // If Add were called with a null self it would be dereferenced, so these three calls passing
  // with an empty vector show no callback is made when the callback, context or answer is null.
  CAPCameraPacket::ParseRecordFileList("record_num0=1;", nullptr, &negative);
  CAPCameraPacket::ParseRecordFileList("record_num0=1;", &RecordFiles::Add, nullptr);
  CAPCameraPacket::ParseRecordFileList(nullptr, &RecordFiles::Add, &negative);
  EXPECT_TRUE(negative.files.empty());

  // A count beyond what one search asks for reads no further.
  std::string big = "record_num0=100000;";
  // Ten more size keys than kCameraRecordSearchMax follow a count of 100000.
  for (int i = 0; i < kCameraRecordSearchMax + 10; ++i) {
    big += "record_size0[" + std::to_string(i) + "]=" + std::to_string(i) + ";";
  }
  RecordFiles capped;
  CAPCameraPacket::ParseRecordFileList(big.c_str(), &RecordFiles::Add, &capped);
  ASSERT_EQ(capped.files.size(), static_cast<size_t>(kCameraRecordSearchMax));
  // Both the reported total and the last number are cut to the cap, and the last size is its
  // zero-based index, one below the cap.
  EXPECT_EQ(capped.files.back().total, kCameraRecordSearchMax);
  EXPECT_EQ(capped.files.back().number, kCameraRecordSearchMax);
  EXPECT_EQ(capped.files.back().size, kCameraRecordSearchMax - 1);
}

// Collects device-log callbacks as four ints each, through the same static-function and void*
// context pattern as RecordFiles.
struct LogEntries {
  std::vector<std::array<int, 4>> entries;  // count, index, time, type
  static void Add(int count, int index, int time, int type, void* self) {
    static_cast<LogEntries*>(self)->entries.push_back({count, index, time, type});
  }
};

TEST(CameraAnswers, DeviceLog) {
  LogEntries log;
  // Count 3 with gaps: index 0 has both keys, index 1 lacks a type and index 2 lacks a time.
  CAPCameraPacket::ParseDeviceLog("logcnt=3;type[0]=2;time[0]=100;time[1]=200;type[2]=5;",
                                  &LogEntries::Add, &log);
  // One callback per index below the count, in order; a missing time and a missing type fall back
  // to different defaults, 0 and -1.
  ASSERT_EQ(log.entries.size(), 3u);
  EXPECT_EQ(log.entries[0], (std::array<int, 4>{3, 0, 100, 2}));
  EXPECT_EQ(log.entries[1], (std::array<int, 4>{3, 1, 200, -1}));  // no type
  EXPECT_EQ(log.entries[2], (std::array<int, 4>{3, 2, 0, 5}));     // no time

  LogEntries empty;
  // Zero and negative counts give no callback here, while the record-file list still gives one for
  // a zero count.
  CAPCameraPacket::ParseDeviceLog("logcnt=0;", &LogEntries::Add, &empty);
  CAPCameraPacket::ParseDeviceLog("logcnt=-4;", &LogEntries::Add, &empty);
  EXPECT_TRUE(empty.entries.empty());

  LogEntries capped;
  // The largest int32 count is cut to kCameraDeviceLogMax callbacks, and the count each callback
  // reports is cut to match.
  CAPCameraPacket::ParseDeviceLog("logcnt=2147483647;", &LogEntries::Add, &capped);
  ASSERT_EQ(capped.entries.size(), static_cast<size_t>(kCameraDeviceLogMax));
  EXPECT_EQ(capped.entries.back()[0], kCameraDeviceLogMax);
}

TEST(CameraAnswers, ResultChecks) {
  // One answer text and the IsSetOk result it must give.
  struct SetCase {
    const char* answer;
    int ok;
  };
  // result as the quoted text ok, a bare 0, or status=0 passes, and one passing key is enough even
  // beside a failing one. -1, okay, 01, keys that merely end in status, and an empty answer all
  // give 0.
  for (const SetCase& c : std::vector<SetCase>{{"var result=\"ok\";", 1},
                                               {"var result=0;", 1},
                                               {"var status=0;", 1},
                                               {"var result=\"fail\";\r\nvar status=0;", 1},
                                               {"var result=-1;", 0},
                                               {"var result=\"okay\";", 0},
                                               {"var result=01;", 0},
                                               {"var sdstatus=0;\r\nvar upnp_status=0;", 0},
                                               {"", 0}}) {
    EXPECT_EQ(CAPCameraPacket::IsSetOk(c.answer), c.ok) << c.answer;
  }
  // A null answer gives 0 rather than being read.
  EXPECT_EQ(CAPCameraPacket::IsSetOk(nullptr), 0);

  // IsCheckUserOk accepts result with or without a blank after the equals sign, but unlike IsSetOk
  // it does not take status=0.
  EXPECT_EQ(CAPCameraPacket::IsCheckUserOk("var result= 0;"), 1);
  EXPECT_EQ(CAPCameraPacket::IsCheckUserOk("var result=0;"), 1);
  EXPECT_EQ(CAPCameraPacket::IsCheckUserOk("var result=-1;"), 0);
  EXPECT_EQ(CAPCameraPacket::IsCheckUserOk("var status=0;"), 0);

  // GetResultValue needs the blank after result=: without it, or with no digits after it,
  // kCameraNoResult comes back; negative values are read.
  EXPECT_EQ(CAPCameraPacket::GetResultValue("var result= 2;"), 2);
  EXPECT_EQ(CAPCameraPacket::GetResultValue("var result= -5;"), -5);
  EXPECT_EQ(CAPCameraPacket::GetResultValue("var result=2;"), kCameraNoResult);
  EXPECT_EQ(CAPCameraPacket::GetResultValue("var result= ;"), kCameraNoResult);
  EXPECT_EQ(CAPCameraPacket::GetResultValue(nullptr), kCameraNoResult);

  // The buffer starts non-empty so the copy is visible; like GetResultValue, ParseFileMd5 needs
  // the blank after the equals sign, as the 0123 case without it returns 0.
  char md5[64] = "untouched";
  EXPECT_EQ(CAPCameraPacket::ParseFileMd5("var filemd5= 0123abcd;\r\n", md5, sizeof(md5)), 1);
  EXPECT_STREQ(md5, "0123abcd");
  EXPECT_EQ(CAPCameraPacket::ParseFileMd5("var filemd5=0123;", md5, sizeof(md5)), 0);
  // A null output buffer gives 0 even with a well-formed answer.
  EXPECT_EQ(CAPCameraPacket::ParseFileMd5("var filemd5= 0123;", nullptr, 64), 0);

  char text[1024];
  const std::string fits(1023, 't');
  const std::string too_long(1024, 't');
  // 1023 characters fit a 1024-byte buffer with the terminator and give 1, while 1024 give 0; the
  // buffer's contents after a failed copy are not checked.
  EXPECT_EQ(CAPCameraPacket::CopyAnswerText(fits.c_str(), text, sizeof(text)), 1);
  EXPECT_EQ(std::string(text), fits);
  EXPECT_EQ(CAPCameraPacket::CopyAnswerText(too_long.c_str(), text, sizeof(text)), 0);
}

// The one-pass list reader gives what reading each indexed key with the
// extractors would, on answers full of traps: repeated keys, keys inside
// longer keys and inside values, indexes with leading zeros or out of
// range, empty and unterminated values.
TEST(CameraAnswers, ListScanMatchesKeyByKeyReading) {
  // A local two-field record, so the list reader is tested apart from any camera record.
  struct Entry {
    char name[16];
    int32_t size;
  };
  // Four entries, indexes 0 to 3, so the tokens with index 4 or more fall outside.
  constexpr int kEntries = 4;
  // Each item names a key pattern with %d for the entry index, its kind, and the offset and size
  // of the Entry field it fills.
  const AnswerItem keys[] = {
      {"nm[%d]=", AnswerKind::kText, offsetof(Entry, name), sizeof(Entry::name), AnswerIndex::kEntry, 1, false},
      {"sz[%d]=", AnswerKind::kInt, offsetof(Entry, size), sizeof(int32_t), AnswerIndex::kEntry, 1, false},
  };
  // Tokens are joined with no separator, so one token's tail can run into the next. They cover
  // repeated keys, keys inside longer keys and inside quoted values, a zero-padded index, indexes
  // of 4 and past 32 bits, an unterminated quote and a number past int32.
  const std::vector<std::string> tokens = {
      "nm[0]=\"a\";", "nm[1]=\"bb\";", "nm[1]=\"later\";", "xnm[2]=\"hidden\";", "nm[02]=\"zero\";",
      "nm[3]=;",      "nm[3]=\"c\";",  "sz[0]=5;",          "sz[1]=;",           "sz[1]=7;",
      "sz[2]=-9;",    "\"sz[3]=4;\"",  "nm[4]=\"out\";",    "sz[ 1]=3;",         "_sz[0]=8;",
      " ",            ";",             "nm[2]=\"unterminated", "sz[3]=12345678901234;", "nm[1] =\"sp\";",
      "sz[4294967296]=1;", "nm[2]=\"a very long name beyond the field\";"};
  // A fixed seed gives the same 400 answers on every run, so a failure can be repeated from the
  // printed answer.
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::string answer;
    // Each answer holds 1 to 12 tokens, drawn with repeats.
    const int n = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) answer += tokens[random() % tokens.size()];

    // Both arrays start zeroed, so bytes neither side writes compare equal under memcmp.
    Entry scanned[kEntries] = {};
    const AnswerReader text(answer.c_str());
    // The same reader is asked for each entry index in turn, with kReadAll and the index passed
    // last.
    for (int i = 0; i < kEntries; ++i) text.Read(keys, &scanned[i], AnswerRead::kReadAll, i);
    Entry expected[kEntries] = {};
    for (int i = 0; i < kEntries; ++i) {
      // Builds the literal key for each index, such as nm[2]=, for the single-key extractors.
      const std::string index = "[" + std::to_string(i) + "]=";
      CAPPacket::GetQuotedValue(answer.c_str(), ("nm" + index).c_str(), expected[i].name);
      CAPPacket::GetIntValue(answer.c_str(), ("sz" + index).c_str(), &expected[i].size);
    }
    // Compares raw bytes, so any difference in a name's trailing bytes or in a size counts, and
    // the failing answer is printed.
    ASSERT_EQ(memcmp(scanned, expected, sizeof(scanned)), 0) << answer;
  }
}

}  // namespace
