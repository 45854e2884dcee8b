/*
 * Simulates a networked camera for tests. Handle takes a parsed CGI request and checks its
 * credentials against accounts copied from the settings. It then answers from a per-test override,
 * a special handler, a table of get pages rendered from the settings, or a table of set pages that
 * store request arguments into them. All state sits behind one mutex: settings, SD card, log,
 * faults, live events, talk data, push data and the file transfer. Public methods lock it
 * themselves, while special handlers and the *Locked helpers run with it already held. Log changes
 * and stall releases wake waiters on one shared condition variable.
 */
#include "testing/peers/sim_camera/sim_camera.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

#include "testing/peers/sim_camera/p2p_codec.h"

namespace peers::sim_camera {

namespace {

// Uses the same key format as the settings: ("using", 3) gives "using[3]".
std::string Indexed(std::string_view stem, int i) {
  return std::string(stem) + "[" + std::to_string(i) + "]";
}

// Adds a second index: ("alarmcam", 2, 1) gives "alarmcam[2][1]".
std::string Indexed(std::string_view stem, int i, int j) {
  return Indexed(stem, i) + "[" + std::to_string(j) + "]";
}

// Keys that are worked out when answered rather than stored.
constexpr char kNowKey[] = "@now";
// These marker keys and kNowKey are matched by HandleGet before any settings lookup and expanded
// into computed lines there. No default setting key starts with @.
constexpr char kCardStatusKeys[] = "@card";         // sdstatus, sdtotal, sdfree
constexpr char kRecordCardKeys[] = "@record_card";  // sdtotal, sdfree, record_sd_status

// Concatenates the lists in the given order and keeps duplicates.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Keys are in weekday-major order: prefix+"sun_0", "sun_1", "sun_2", "mon_0" and so on, 21 in all,
// matching the keys Reset defines.
std::vector<std::string> ScheduleKeys(const char* prefix) {
  std::vector<std::string> keys;
  for (const char* day : kScheduleDays) {
    for (int n = 0; n < 3; ++n) keys.push_back(std::string(prefix) + day + "_" + std::to_string(n));
  }
  return keys;
}

// What each plain get CGI answers, in the camera's order.
const std::map<std::string, std::vector<std::string>>& GetPages() {
  // The map is built once, on the first call, as a function-local static, which C++ initialises
  // only once even with concurrent callers. It is allocated and never freed, so it stays valid
  // while other statics are destroyed at exit.
  static const auto* pages = [] {
    auto* p = new std::map<std::string, std::vector<std::string>>;
    const std::vector<std::string> network = {"ip", "mask", "gateway", "dns1", "dns2", "dhcpen",
                                              "port"};
    const std::vector<std::string> users = {"user1_name", "user1_pwd", "user2_name",
                                            "user2_pwd",  "user3_name", "user3_pwd"};
    const std::vector<std::string> ddns = {"ddns_service", "ddns_proxy_svr", "ddns_host",
                                           "ddns_user",    "ddns_pwd",       "ddns_proxy_port",
                                           "ddns_mode",    "ddns_status"};
    const std::vector<std::string> ftp = {"ftp_svr",  "ftp_user", "ftp_pwd",            "ftp_dir",
                                          "ftp_port", "ftp_mode", "ftp_upload_interval"};
    const std::vector<std::string> mail = {
        "mail_sender", "mail_receiver1", "mail_receiver2", "mail_receiver3",
        "mail_receiver4", "mail_svr", "mail_user", "mail_pwd", "mail_port", "mailssl",
        "smtpupload"};
    const std::vector<std::string> wifi = {
        "wifi_enable",    "wifi_ssid",      "wifi_channel",   "wifi_mode",      "wifi_authtype",
        "wifi_encrypt",   "wifi_keyformat", "wifi_defkey",    "wifi_key1",      "wifi_key2",
        "wifi_key3",      "wifi_key4",      "wifi_key1_bits", "wifi_key2_bits", "wifi_key3_bits",
        "wifi_key4_bits", "wifi_wpa_psk"};
    const std::vector<std::string> datetime = {kNowKey, "tz", "ntp_enable", "ntp_svr",
                                               "dst_enable", "dst_time"};
    // The alarm list places the 21 schedule keys between the first ten flags and the last five
    // keys.
    const std::vector<std::string> alarm = Join({
        {"alarm_motion_armed", "alarm_motion_sensitivity", "alarm_input_armed", "alarm_ioin_level",
         "alarm_presetsit", "alarm_iolinkage", "alarm_ioout_level", "alarm_mail",
         "alarm_upload_interval", "alarm_schedule_enable"},
        ScheduleKeys("alarm_schedule_"),
        {"alarm_audio", "alarm_temperture", "alarm_record", "pirenable", "alarm_call_sound"},
    });
    (*p)["get_params.cgi"] = Join({network, users, ddns, ftp, mail, wifi, datetime, alarm});
    // misc is built as a local and then copied into the map, because the sixteen keys preset0 to
    // presetf are appended in a loop.
    std::vector<std::string> misc = {"ptz_patrol_rate",      "ptz_patrol_up_rate",
                                     "ptz_patrol_down_rate", "ptz_patrol_left_rate",
                                     "ptz_patrol_right_rate", "ptz_center_onstart",
                                     "ptz_disppreset",       "led_mode",
                                     "preset_onstart",       "ptruntimes"};
    for (const char* d : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c", "d",
                          "e", "f"}) {
      misc.push_back(std::string("preset") + d);
    }
    (*p)["get_misc.cgi"] = misc;
    (*p)["get_record.cgi"] = Join({{"record_cover_enable", "record_timer", "record_time_enable"},
                                   ScheduleKeys("record_schedule_"),
                                   {kRecordCardKeys, "record_audio", "recordstream"}});
    (*p)["get_camera_params.cgi"] = {
        "resolution",       "vbright",          "vcontrast",         "vhue",
        "vsaturation",      "flip",             "mode",              "OSDEnable",
        "enc_framerate",    "sub_enc_framerate", "Cameratype",       "Resolutionsub",
        "Resolutionsubsub", "enc_size",         "enc_keyframe",      "enc_quant",
        "enc_ratemode",     "enc_bitrate",      "enc_main_mode",     "sub_enc_size",
        "sub_enc_keyframe", "sub_enc_quant",    "sub_enc_ratemode",  "sub_enc_bitrate",
        "sub_sub_enc_size", "sub_sub_enc_framerate", "sub_sub_enc_keyframe", "sub_sub_enc_quant",
        "sub_sub_enc_ratemode", "sub_sub_enc_bitrate", "speed",     "ircut",
        "involume",         "outvolume"};
    // The Wi-Fi MAC comes before the wired one in this answer.
    (*p)["get_status.cgi"] = {"alias",       "sys_ver",     "deviceid",    "wifimac",
                              "mac",         "alarm_status", "dns_status", "upnp_status",
                              kCardStatusKeys, "externwifi", "learnstatus", "batcapacity",
                              "batstatus",   "pirtimes",    "pirjpeg",     "pirrecord",
                              "messagerecord", "mcuversion"};
    (*p)["get_apwifi.cgi"] = {"apwifi_encrypt", "apswifi_port",  "apwifi_key",
                              "apwifi_ssid",    "apwifi_ipaddr", "apwifi_mask",
                              "apwifi_startip", "apwifi_endip"};
    (*p)["get_onvif.cgi"] = {"onvifenable"};
    (*p)["get_rtsp.cgi"] = {"rtspenable", "rtspport", "rtspuser", "rtsppwd"};
    (*p)["door_bell_get_language.cgi"] = {"language"};
    (*p)["get_doorbell_user.cgi"] = {"doorbell_user", "doorbell_pwd"};
    (*p)["get_factory_param.cgi"] = {"wakeword"};
    (*p)["ubr_get_wifi_modules_params.cgi"] = {"ubr_wifi_lock", "ubr_wifi_light_status",
                                               "ubr_wifi_socket_status"};
    (*p)["get_ismart_params.cgi"] = {"light_switch",    "light_manul_time", "light_auto_time",
                                     "light_intensity", "adc_value",        "pir_intensity"};
    (*p)["get_wifilist.cgi"] = {"ssid0", "pwd0", "ssid1", "pwd1", "ssid2", "pwd2",
                                "ssid3", "pwd3", "ssid4", "pwd4", "wifi_use_no"};
    (*p)["get_smart_record.cgi"] = {"smart_record"};
    (*p)["get_web_telnet_status.cgi"] = {"WWWSwitch", "TelnetSwitch"};
    (*p)["get_buzzer.cgi"] = {"buzzer"};
    (*p)["get_alarm_switch.cgi"] = {"alarmswitch"};
    (*p)["get_p2p_user.cgi"] = {"p2pused"};
    (*p)["get_bat_doorbell_param.cgi"] = {"messagerecord", "messagerecord_times", "pir_enable",
                                          "pir_alarm_count", "broenable", "bat_low_alert",
                                          "pir_alarm_record"};
    // operator[] creates an empty list for the CGI, and the loop fills it in place through this
    // reference.
    std::vector<std::string>& area = (*p)["get_area_alarm_switch.cgi"];
    for (int n = 0; n < 16; ++n) area.push_back(Indexed("alarmswitch", n));
    std::vector<std::string>& cams = (*p)["get_alarmpnp_cam.cgi"];
    // Per zone, the 4 slots list alarmcam, alarmkey and alarmptz interleaved, then that zone's
    // alarmaudio. 8 zones of 13 keys plus zonestatus gives 105 lines.
    for (int z = 0; z < 8; ++z) {
      for (int s = 0; s < 4; ++s) {
        for (const char* stem : {"alarmcam", "alarmkey", "alarmptz"}) cams.push_back(Indexed(stem, z, s));
      }
      cams.push_back(Indexed("alarmaudio", z));
    }
    cams.push_back("zonestatus");
    std::vector<std::string>& ptz = (*p)["get_alarm_ptz.cgi"];
    // 32 entries times 8 stems gives 256 keys. Here name[i] sits between sit[i] and number[i],
    // which is a different order from Reset's.
    for (int i = 0; i < 32; ++i) {
      for (const char* stem : {"using", "bound", "zone", "sit", "name", "number", "ptzspeed",
                               "scenetype"}) {
        ptz.push_back(Indexed(stem, i));
      }
    }
    std::vector<std::string>& times = (*p)["get_alarm_times.cgi"];
    // 7 days × 4 segments × 4 stems gives 112 keys, in day, segment, stem order.
    for (int d = 0; d < 7; ++d) {
      for (int s = 0; s < 4; ++s) {
        for (const char* stem : {"starthour", "startmin", "endhour", "endmin"}) {
          times.push_back(Indexed(stem, d, s));
        }
      }
    }
    return p;
  }();
  return *pages;
}

// How a set CGI reports its result.
enum SetForm : int {
  kResultZero = 0,  // result=0
  kResultOk = 1,    // result="ok"
  kStatusZero = 2,  // status=0
};

// One set CGI: the form of its reply, and the argument-to-setting pairs that Handle walks in
// order.
struct SetPage {
  SetForm form;
  std::vector<std::pair<std::string, std::string>> map;  // request argument → setting
};

// Pairs each key with itself, for set CGIs whose argument names equal the setting keys.
std::vector<std::pair<std::string, std::string>> Same(std::initializer_list<const char*> keys) {
  std::vector<std::pair<std::string, std::string>> map;
  for (const char* k : keys) map.emplace_back(k, k);
  return map;
}

const std::map<std::string, SetPage>& SetPages() {
  // Built once and never freed, like GetPages.
  static const auto* pages = [] {
    auto* p = new std::map<std::string, SetPage>;
    (*p)["set_network.cgi"] = {kResultZero,
                               {{"ipaddr", "ip"}, {"mask", "mask"}, {"gateway", "gateway"},
                                {"dns1", "dns1"}, {"dns2", "dns2"}, {"dhcp", "dhcpen"},
                                {"port", "port"}}};
    (*p)["set_users.cgi"] = {kResultOk,
                             {{"user1", "user1_name"}, {"user2", "user2_name"},
                              {"user3", "user3_name"}, {"pwd1", "user1_pwd"},
                              {"pwd2", "user2_pwd"}, {"pwd3", "user3_pwd"}}};
    (*p)["set_ddns.cgi"] = {kResultZero,
                            {{"service", "ddns_service"}, {"user", "ddns_user"},
                             {"pwd", "ddns_pwd"}, {"host", "ddns_host"},
                             {"proxy_svr", "ddns_proxy_svr"}, {"proxy_port", "ddns_proxy_port"},
                             {"ddns_mode", "ddns_mode"}}};
    (*p)["set_ftp.cgi"] = {kResultZero,
                           {{"svr", "ftp_svr"}, {"port", "ftp_port"}, {"user", "ftp_user"},
                            {"pwd", "ftp_pwd"}, {"dir", "ftp_dir"}, {"mode", "ftp_mode"},
                            {"upload_interval", "ftp_upload_interval"}}};
    (*p)["set_mail.cgi"] = {kResultZero,
                            {{"sender", "mail_sender"}, {"receiver1", "mail_receiver1"},
                             {"receiver2", "mail_receiver2"}, {"receiver3", "mail_receiver3"},
                             {"receiver4", "mail_receiver4"}, {"ssl", "mailssl"},
                             {"svr", "mail_svr"}, {"smtpport", "mail_port"},
                             {"smtpupload", "smtpupload"}, {"user", "mail_user"},
                             {"pwd", "mail_pwd"}}};
    // set_misc.cgi replies in the status=0 form. Three of its arguments have names that differ
    // from the setting keys; for example, ptz_dispreset is stored into ptz_disppreset.
    SetPage misc{kStatusZero,
                 Same({"ptz_patrol_rate", "ptz_patrol_up_rate", "ptz_patrol_down_rate",
                       "ptz_patrol_left_rate", "ptz_patrol_right_rate", "led_mode"})};
    misc.map.insert(misc.map.end(), {{"ptz_dispreset", "ptz_disppreset"},
                                     {"ptz_preset", "preset_onstart"},
                                     {"ptz_run_times", "ptruntimes"}});
    (*p)["set_misc.cgi"] = misc;
    SetPage wifi{kResultOk, {{"enable", "wifi_enable"}, {"ssid", "wifi_ssid"},
                             {"mode", "wifi_mode"}, {"encrypt", "wifi_encrypt"},
                             {"authtype", "wifi_authtype"}, {"keyformat", "wifi_keyformat"},
                             {"defkey", "wifi_defkey"}, {"wpa_psk", "wifi_wpa_psk"},
                             {"channel", "wifi_channel"}}};
    // key1 to key4 map to wifi_key1 to wifi_key4, and key1_bits to key4_bits map to wifi_key1_bits
    // to wifi_key4_bits.
    for (int i = 1; i <= 4; ++i) {
      const std::string k = "key" + std::to_string(i);
      wifi.map.emplace_back(k, "wifi_" + k);
      wifi.map.emplace_back(k + "_bits", "wifi_" + k + "_bits");
    }
    (*p)["set_wifi.cgi"] = wifi;
    // "now" sets the clock (handled apart).
    (*p)["set_datetime.cgi"] = {kResultZero, Same({"tz", "ntp_enable", "ntp_svr", "dst_time",
                                                   "dst_enable"})};
    SetPage alarm{kResultZero,
                  {{"motion_armed", "alarm_motion_armed"},
                   {"motion_sensitivity", "alarm_motion_sensitivity"},
                   {"input_armed", "alarm_input_armed"}, {"ioin_level", "alarm_ioin_level"},
                   {"preset", "alarm_presetsit"}, {"iolinkage", "alarm_iolinkage"},
                   {"ioout_level", "alarm_ioout_level"}, {"mail", "alarm_mail"},
                   {"upload_interval", "alarm_upload_interval"},
                   {"schedule_enable", "alarm_schedule_enable"}, {"alarm_audio", "alarm_audio"},
                   {"alarm_temp", "alarm_temperture"}, {"record", "alarm_record"},
                   {"pirenable", "pirenable"}, {"alarm_call_sound", "alarm_call_sound"}}};
    SetPage record{kResultZero,
                   {{"record_cover", "record_cover_enable"}, {"record_timer", "record_timer"},
                    {"time_schedule_enable", "record_time_enable"},
                    {"record_audio", "record_audio"}, {"recordstream", "recordstream"}}};
    // One loop fills both pages. schedule_mon_2 is stored into alarm_schedule_mon_2 by
    // set_alarm.cgi and into record_schedule_mon_2 by set_recordsch.cgi.
    for (const std::string& key : ScheduleKeys("schedule_")) {
      alarm.map.emplace_back(key, "alarm_" + key);
      record.map.emplace_back(key, "record_" + key);
    }
    (*p)["set_alarm.cgi"] = alarm;
    (*p)["set_recordsch.cgi"] = record;
    (*p)["set_alias.cgi"] = {kResultOk, Same({"alias"})};
    (*p)["set_apwifi.cgi"] = {kResultZero,
                              Same({"apwifi_encrypt", "apswifi_port", "apwifi_key", "apwifi_ssid",
                                    "apwifi_ipaddr", "apwifi_mask", "apwifi_startip",
                                    "apwifi_endip"})};
    (*p)["set_onvif.cgi"] = {kResultZero, Same({"onvifenable"})};
    (*p)["set_rtsp.cgi"] = {kResultZero, Same({"rtspenable", "rtspport", "rtspuser", "rtsppwd"})};
    (*p)["door_bell_set_language.cgi"] = {kResultZero, Same({"language"})};
    (*p)["door_bell_master_busy.cgi"] = {kResultZero, Same({"busy_flag"})};
    (*p)["set_extra.cgi"] = {kResultZero, Same({"close_ap", "close_mic", "maxfilecnt"})};
    (*p)["set_doorbell_user.cgi"] = {kResultZero, Same({"doorbell_user", "doorbell_pwd"})};
    (*p)["set_ismart_params.cgi"] = {kResultZero,
                                     Same({"light_switch", "light_manul_time", "light_auto_time",
                                           "light_intensity", "adc_value", "pir_intensity"})};
    (*p)["set_wifilist.cgi"] = {kResultZero, Same({"ssid0", "pwd0", "ssid1", "pwd1", "ssid2",
                                                   "pwd2", "ssid3", "pwd3", "ssid4", "pwd4"})};
    (*p)["set_smart_record.cgi"] = {kResultZero, Same({"smart_record"})};
    (*p)["set_web_telnet_status.cgi"] = {kStatusZero, Same({"WWWSwitch", "TelnetSwitch"})};
    (*p)["set_buzzer.cgi"] = {kResultZero, Same({"buzzer"})};
    (*p)["set_alarm_switch.cgi"] = {kResultZero, Same({"alarmswitch"})};
    (*p)["bat_door_control.cgi"] = {kResultZero, Same({"conntrol_type"})};
    (*p)["set_bat_doorbell_param.cgi"] = {
        kResultZero, Same({"messagerecord", "messagerecord_times", "pir_enable", "pir_alarm_count",
                           "broenable", "bat_low_alert", "pir_alarm_record"})};
    // The page is built in place through operator[], so its form must be set explicitly. Argument
    // and setting share the name alarmswitch[n].
    SetPage& area = (*p)["set_area_alarm_switch.cgi"];
    area.form = kResultZero;
    for (int n = 0; n < 16; ++n) area.map.emplace_back(Indexed("alarmswitch", n), Indexed("alarmswitch", n));
    SetPage& times = (*p)["set_alarm_times.cgi"];
    times.form = kResultZero;
    for (int d = 0; d < 7; ++d) {
      for (int s = 0; s < 4; ++s) {
        for (const char* stem : {"starthour", "startmin", "endhour", "endmin"}) {
          // Request arguments have a different shape from the keys: wday[2]time[1]starthour is
          // stored into starthour[2][1].
          times.map.emplace_back("wday[" + std::to_string(d) + "]time[" + std::to_string(s) + "]" +
                                     stem,
                                 Indexed(stem, d, s));
        }
      }
    }
    return p;
  }();
  return *pages;
}

// camera_control.cgi: the setting behind each param number.
const char* ControlSetting(int64_t param) {
  // Only these param numbers map to a setting. Any other number gives nullptr, which
  // camera_control.cgi answers with status=-1. Params 7, 38 and 39 are handled before this lookup.
  switch (param) {
    case 0: return "resolution";
    case 1: return "vbright";
    case 2: return "vcontrast";
    case 3: return "vhue";
    case 4: return "vsaturation";
    case 5: return "flip";
    case 6: return "enc_framerate";
    case 8: return "mode";
    case 12: return "sub_enc_framerate";
    case 13: return "enc_bitrate";
    case 14: return "ircut";
    case 17: return "sub_sub_enc_framerate";
    case 19: return "sub_enc_bitrate";
    case 20: return "sub_sub_enc_bitrate";
    case 21: return "enc_ratemode";
    case 22: return "sub_enc_ratemode";
    case 23: return "sub_sub_enc_ratemode";
    case 24: return "involume";
    case 25: return "outvolume";
    case 37: return "messagerecord";
    default: return nullptr;
  }
}

// 1 March 2020, 00:00:00 UTC: the day the card's recordings were made.
constexpr uint32_t kCardDay = 1583020800;

}  // namespace

// Seeds a three-network scan list and a certificate file, fills the card, and then copies the
// accounts. TakeAccounts reads the user keys, so it must run after settings_ is built.
SimCamera::SimCamera(SimCameraOptions options)
    : options_(std::move(options)),
      media_(options_.media),
      settings_(options_.identity),
      started_(std::chrono::steady_clock::now()) {
  scan_ = {{"HomeNet", "00:1A:2B:3C:4D:01", 4, -41, 0, 6},
           {"Garden-2G", "00:1A:2B:3C:4D:02", 3, -67, 0, 11},
           {"Open", "00:1A:2B:3C:4D:03", 0, -80, 0, 1}};
  // The certificate is seeded into the device-file map, so MD5 queries and ReceivedFile find it
  // before any transfer.
  files_["/mnt/push/cert.pem"] = "-----BEGIN CERTIFICATE-----\nsimulated\n-----END CERTIFICATE-----\n";
  FillCard();
  TakeAccounts();
}

// Takes a snapshot of the three name/password pairs. Authorized checks against this copy, so
// accounts changed by set_users.cgi take effect only once reboot.cgi or restore_factory.cgi calls
// this again.
void SimCamera::TakeAccounts() {
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    accounts_[i] = {settings_.Text("user" + n + "_name"), settings_.Text("user" + n + "_pwd")};
  }
}

void SimCamera::FillCard() {
  // Format empties both files and events first, so calling FillCard again produces the same card
  // contents.
  card_.Format();
  // Three recordings at 08:00, 12:30 and 20:15 on the card day; only the 12:30 one is marked as an
  // alarm. Add keeps files sorted by time, so the 08:30 picture ends up between the first two.
  card_.Add(MakeRecording("20200301080000_0.h264", kCardDay + 8 * 3600, 0));
  card_.Add(MakeRecording("20200301123000_1.h264", kCardDay + 12 * 3600 + 1800, 1));
  card_.Add(MakeRecording("20200301201500_0.h264", kCardDay + 20 * 3600 + 900, 0));
  CardFile picture;
  picture.name = "20200301083000.jpg";
  picture.time = kCardDay + 8 * 3600 + 1800;
  picture.picture = true;
  // The picture file holds a single frame, which is the whole JPEG.
  picture.frames.push_back(media_.Picture(7));
  card_.Add(std::move(picture));
  // Three log events at 08:01, 12:30 and 20:15 on the card day. The last two share their times
  // with recordings.
  card_.Events() = {{kCardDay + 8 * 3600 + 60, 32}, {kCardDay + 12 * 3600 + 1800, 1},
                    {kCardDay + 20 * 3600 + 900, 38}};
}

// Turns the media library's clip into a recording. Each frame is stamped in milliseconds counted
// from the file's start time.
CardFile SimCamera::MakeRecording(const std::string& name, uint32_t time, int alarm) {
  CardFile file;
  file.name = name;
  file.time = time;
  file.alarm = alarm;
  const auto& clip = media_.RecordClip();
  const uint64_t start_ms = static_cast<uint64_t>(time) * 1000;
  uint64_t sample = 0;
  for (size_t i = 0; i < clip.size(); ++i) {
    // Frame i is stamped start_ms + 40·i. For a start time t, frame 3 is stamped t·1000 + 120.
    const uint64_t at = start_ms + i * 40;  // 25 frames per second
    file.frames.push_back(CameraFrame(clip[i].key ? kVideoKeyFrame : kVideoFrame, clip[i].payload,
                                      static_cast<uint32_t>(i), at));
    // After every third video frame (i = 2, 5, 8, …) an audio frame follows with the same index
    // and timestamp. sample advances by kAudioBlockBytes * 2 per audio frame, so successive audio
    // frames take successive blocks.
    if (i % 3 == 2) {
      file.frames.push_back(CameraFrame(kAudioFrame, MediaLibrary::AudioBlock(sample),
                                        static_cast<uint32_t>(i), at));
      sample += kAudioBlockBytes * 2;
    }
  }
  return file;
}

// Log.

void SimCamera::Log(const std::string& line) {
  // Locks and then delegates. Code that already holds mutex_ must call LogLocked instead, since
  // std::mutex is not recursive.
  std::lock_guard<std::mutex> lock(mutex_);
  LogLocked(line);
}

void SimCamera::LogLocked(const std::string& line) {
  log_.push_back(line);
  // Wakes AwaitLog waiters, which recount the matching lines each time they wake.
  changed_.notify_all();
  if (options_.echo_log) {
    printf("sim_camera: %s\n", line.c_str());
    fflush(stdout);
  }
}

std::vector<std::string> SimCamera::LogLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

size_t SimCamera::CountLog(std::string_view text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts lines that contain text anywhere; a line that contains it twice still counts once.
  return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [&](const std::string& l) {
    return l.find(text) != std::string::npos;
  }));
}

bool SimCamera::AwaitLog(std::string_view text, size_t count,
                         std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // wait_for with a predicate checks it immediately, so a count that is already reached returns
  // true without waiting. It returns false only when the limit passes with the count still short.
  return changed_.wait_for(lock, limit, [&] {
    return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [&](const std::string& l) {
             return l.find(text) != std::string::npos;
           })) >= count;
  });
}

// Knobs.

void SimCamera::SetFaults(const Faults& faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_ = faults;
}

Faults SimCamera::GetFaults() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_;
}

bool SimCamera::TakeAnswerTurn() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A negative answers_before_silence means no limit. With 2, the first two calls return true and
  // every later call returns false.
  if (faults_.answers_before_silence >= 0 && answers_given_ >= faults_.answers_before_silence) return false;
  ++answers_given_;
  return true;
}

void SimCamera::ReleaseStalls() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Bumping the generation lets WaitStallRelease tell a release apart from other notifications
    // on the shared condition variable. Clearing the stall faults stops new requests from stalling
    // again.
    ++stall_generation_;
    faults_.stall_answers = false;
    faults_.stall_streams_after = -1;
    faults_.stall_talk = false;
  }
  // Notified after the lock is released, so woken waiters can take the lock straight away.
  changed_.notify_all();
}

bool SimCamera::WaitStallRelease(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The generation is captured under the lock, so only a ReleaseStalls made after this point ends
  // the wait; an earlier one does not count.
  const uint64_t generation = stall_generation_;
  return changed_.wait_for(lock, limit, [&] { return stall_generation_ != generation; });
}

void SimCamera::SetAnswerOverride(const std::string& cgi, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty body removes the override, so an override cannot be used to set an empty answer.
  if (body.empty()) {
    overrides_.erase(cgi);
    return;
  }
  overrides_[cgi] = body;
}

void SimCamera::SetSnapshotMinBytes(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  snapshot_min_bytes_ = bytes;
}

void SimCamera::SetScanList(std::vector<AccessPoint> list) {
  std::lock_guard<std::mutex> lock(mutex_);
  scan_ = std::move(list);
}

void SimCamera::SetServerTestsPass(bool pass) {
  std::lock_guard<std::mutex> lock(mutex_);
  server_tests_pass_ = pass;
}

int64_t SimCamera::SettingNumber(std::string_view key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_.Number(key);
}

void SimCamera::SetSettingNumber(std::string_view key, int64_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_.SetNumber(key, value);
}

// Returns a copy taken under the lock.
std::vector<std::string> SimCamera::PushTokens() {
  std::lock_guard<std::mutex> lock(mutex_);
  return push_tokens_;
}

void SimCamera::AddPushToken(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  push_tokens_.push_back(token);
}

std::string SimCamera::SettingText(std::string_view key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_.Text(key);
}

// Counts reboot.cgi requests since construction.
int SimCamera::Reboots() {
  std::lock_guard<std::mutex> lock(mutex_);
  return reboots_;
}

uint64_t SimCamera::NowMs() const {
  // Milliseconds since construction on the monotonic clock. Wall-clock changes and the settable
  // clock offset do not affect it.
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started_)
                                   .count());
}

void SimCamera::SetCardState(int state) {
  std::lock_guard<std::mutex> lock(mutex_);
  card_.SetState(state);
}

int SimCamera::CardState() {
  std::lock_guard<std::mutex> lock(mutex_);
  return card_.State();
}

// Wall-clock seconds plus the offset that set_datetime.cgi stores and restore_factory.cgi clears.
int64_t SimCamera::ClockSeconds() const { return static_cast<int64_t>(time(nullptr)) + clock_offset_; }

// Streams.

bool SimCamera::AddLiveViewer() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Refuses once max_live_viewers are counted. The count goes back down only through
  // RemoveLiveViewer.
  if (live_viewers_ >= options_.max_live_viewers) return false;
  ++live_viewers_;
  return true;
}

void SimCamera::RemoveLiveViewer() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The guard stops an extra remove from taking the count below zero.
  if (live_viewers_ > 0) --live_viewers_;
}

void SimCamera::PushLiveEvent(std::vector<uint8_t> frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Sequence numbers start at 1 and only grow. The deque keeps the latest 256 events, so a reader
  // that falls further behind loses the oldest ones.
  live_events_.emplace_back(++live_event_seq_, std::move(frame));
  while (live_events_.size() > 256) live_events_.pop_front();
}

std::vector<std::vector<uint8_t>> SimCamera::LiveEventsAfter(uint64_t* seq) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::vector<uint8_t>> frames;
  for (const auto& [n, frame] : live_events_) {
    // Returns the events numbered above *seq and advances *seq to the newest number. Starting from
    // 0 yields every event still kept, and a second call straight after yields none.
    if (n > *seq) frames.push_back(frame);
  }
  *seq = live_event_seq_;
  return frames;
}

uint64_t SimCamera::LiveEventSeq() {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_event_seq_;
}

void SimCamera::TakeTalk(const uint8_t* payload, size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    talk_sizes_.push_back(size);
    // The size of every frame is recorded, but payload bytes stop being appended once 1 MiB has
    // been gathered. The frame that crosses the mark is still appended whole.
    if (talk_payload_.size() < (1u << 20)) talk_payload_.insert(talk_payload_.end(), payload, payload + size);
  }
  // Logged after the lock is released, since Log takes mutex_ itself.
  Log("talk frame: " + std::to_string(size) + " bytes");
}

std::vector<size_t> SimCamera::TalkBlockSizes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return talk_sizes_;
}

std::vector<uint8_t> SimCamera::TalkPayload() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return talk_payload_;
}

std::optional<CardFile> SimCamera::CardFileCopy(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  const CardFile* file = card_.Find(name);
  if (!file) return std::nullopt;
  // Returns a copy, so the caller holds no pointer into the card once the lock is dropped.
  return *file;
}

void SimCamera::AddCardFile(CardFile file) {
  std::lock_guard<std::mutex> lock(mutex_);
  card_.Add(std::move(file));
}

// Requests.

bool SimCamera::Authorized(const CgiRequest& request) {
  // Two credential forms are accepted: loginuse/loginpas when loginuse is present, otherwise
  // user/pwd. An empty user is refused before any comparison, so the empty default accounts 1 and
  // 2 never match.
  const bool login_form = request.Has("loginuse");
  const std::string user = request.Text(login_form ? "loginuse" : "user");
  const std::string password = request.Text(login_form ? "loginpas" : "pwd");
  if (user.empty()) return false;
  // The lock is held only around the account check, because Handle calls this before taking mutex_
  // itself.
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [name, pwd] : accounts_) {
    if (name == user && pwd == password) return true;
  }
  return false;
}

CgiReply SimCamera::HandleTarget(std::string_view target) {
  // The target is logged through RedactTarget, and the log entry is written before the request is
  // parsed and handled.
  Log("GET " + RedactTarget(target));
  return Handle(ParseCgiTarget(target));
}

// Maps a reply form to its success or failure line. Every form other than kResultOk and
// kStatusZero uses result=0 and result=-1.
std::string SimCamera::SetResult(int form, bool ok) const {
  switch (form) {
    case kResultOk: return ok ? "var result=\"ok\";\r\n" : "var result=\"error\";\r\n";
    case kStatusZero: return ok ? "var status=0;\r\n" : "var status=-1;\r\n";
    default: return ok ? "var result=0;\r\n" : "var result=-1;\r\n";
  }
}

CgiReply SimCamera::Handle(const CgiRequest& request) {
  if (!Authorized(request)) {
    Log("refused " + request.cgi + ": wrong user or password");
    // A refusal still answers with HTTP status 200, carrying result=-1, rather than an HTTP error.
    return {200, "text/plain", "var result=-1;\r\n"};
  }
  // The lock is held for the rest of the request, so every handler below runs under it and must
  // log through LogLocked, not Log.
  std::lock_guard<std::mutex> lock(mutex_);
  // Lookup order: overrides first, so a test can replace even special and get pages; then special
  // pages, then the get table, then the set table. Anything else answers 404.
  if (const auto it = overrides_.find(request.cgi); it != overrides_.end()) {
    return {200, "text/plain", it->second};
  }
  if (const auto it = SpecialPages().find(request.cgi); it != SpecialPages().end()) {
    return it->second(*this, request);
  }
  // Counting happens before the page is rendered, so the read that finishes learning already shows
  // the slot's state as 2.
  if (request.cgi == "get_alarmpnp_cam.cgi") CountLearningRead();
  if (const auto it = GetPages().find(request.cgi); it != GetPages().end()) {
    return HandleGet(request, it->second);
  }
  if (const auto it = SetPages().find(request.cgi); it != SetPages().end()) {
    // Only arguments present in the request are stored, in table order. Store skips keys it does
    // not know and parses number keys, so omitted arguments keep their values.
    for (const auto& [arg, key] : it->second.map) {
      if (const std::string* value = request.Find(arg)) settings_.Store(key, *value);
    }
    // A nonzero now sets the simulated clock by storing its difference from the host clock. For
    // example, now=1000 while the host reads 900 makes ClockSeconds run 100 s ahead.
    if (request.cgi == "set_datetime.cgi" && request.Number("now", 0) != 0) {
      clock_offset_ = request.Number("now", 0) - static_cast<int64_t>(time(nullptr));
    }
    // wifi_use_no is derived after the stores as the count of nonempty ssid0 to ssid4; two named
    // networks give 2.
    if (request.cgi == "set_wifilist.cgi") {
      int used = 0;
      for (int i = 0; i < 5; ++i) used += settings_.Text("ssid" + std::to_string(i)).empty() ? 0 : 1;
      settings_.SetNumber("wifi_use_no", used);
    }
    // Set pages always report success, even when no argument matched.
    return {200, "text/plain", SetResult(it->second.form, true)};
  }
  return {404, "text/plain", ""};
}

// Walks the page's keys in order. Marker keys expand into computed lines, other keys render from
// the settings, and unknown keys produce nothing.
CgiReply SimCamera::HandleGet(const CgiRequest&, const std::vector<std::string>& keys) {
  AnswerText answer;
  for (const std::string& key : keys) {
    if (key == kNowKey) {
      answer.Number("now", ClockSeconds());
    } else if (key == kCardStatusKeys) {
      // With no card (state 0), total and free read 0, while sdstatus still reports the state.
      answer.Number("sdstatus", card_.State())
          .Number("sdtotal", card_.Present() ? SdCard::kTotalMb : 0)
          .Number("sdfree", card_.Present() ? card_.FreeMb() : 0);
    } else if (key == kRecordCardKeys) {
      answer.Number("sdtotal", card_.Present() ? SdCard::kTotalMb : 0)
          .Number("sdfree", card_.Present() ? card_.FreeMb() : 0)
          .Number("record_sd_status", card_.State());
    } else {
      settings_.Render(answer, key);
    }
  }
  return {200, "text/plain", answer.str()};
}

namespace {

// Every text answer from the special pages goes out as 200 text/plain.
CgiReply Text(std::string body) { return {200, "text/plain", std::move(body)}; }
// The JPEG bytes go into the body string byte for byte and are sent as image/jpeg.
CgiReply Picture(const std::vector<uint8_t>& jpeg) {
  return {200, "image/jpeg", std::string(jpeg.begin(), jpeg.end())};
}
CgiReply NotFound() { return {404, "text/plain", ""}; }
// The file transfer's steps answer with a blank after the "=".
CgiReply StepResult(int value) { return Text("var result= " + std::to_string(value) + ";\r\n"); }

}  // namespace

// Acts only while a learning with a nonnegative reads_left is in progress. Each
// get_alarmpnp_cam.cgi read counts down, and reaching 0 completes the learning: with reads_left 2,
// the second read finishes it. A starting value of 0 finishes on the first read, and a negative
// one waits for CompleteLearning.
void SimCamera::CountLearningRead() {
  if (!learning_ || learning_->reads_left < 0) return;
  if (learning_->reads_left > 0) --learning_->reads_left;
  if (learning_->reads_left == 0) FinishLearning();
}

// Marks the learned slot as having sent its code (state 2) and ends the learning. It does nothing
// when no learning is in progress.
void SimCamera::FinishLearning() {
  if (!learning_) return;
  settings_.SetNumber(Indexed("alarmcam", learning_->zone, learning_->sit), 2);
  learning_.reset();
}

// Applies only to learnings started later, because set_alarm_cam.cgi copies this value into each
// new Learning.
void SimCamera::SetLearnAfterReads(int reads) {
  std::lock_guard<std::mutex> lock(mutex_);
  learn_after_reads_ = reads;
}

void SimCamera::CompleteLearning() {
  std::lock_guard<std::mutex> lock(mutex_);
  FinishLearning();
}

// Shared by index-addressed sets. With -1 as the fallback, a missing index or one outside 0 to
// count-1 changes nothing and answers result=-1.
CgiReply SimCamera::SetEntry(const CgiRequest& request, const char* index_arg, int count, const char* stem,
                             int64_t value) {
  const int64_t n = request.Number(index_arg, -1);
  const bool ok = n >= 0 && n < count;
  if (ok) settings_.SetNumber(Indexed(stem, static_cast<int>(n)), value);
  return Text(SetResult(kResultZero, ok));
}

// CGIs whose answer is worked out rather than read from the settings, sets
// with more to do than storing values, the SD card and pictures, and the
// file transfer. Each runs with the camera's lock held.
const std::map<std::string, SimCamera::SpecialPage>& SimCamera::SpecialPages() {
  using R = const CgiRequest&;
  // The lambdas take the camera as a parameter instead of capturing it, so one static table serves
  // every instance.
  static const std::map<std::string, SpecialPage> pages = {
      {"check_user.cgi", [](SimCamera&, R) { return Text("var result= 0;\r\n"); }},
      {"login.cgi",
       [](SimCamera& c, R request) {
         const std::string user = request.Text(request.Has("loginuse") ? "loginuse" : "user");
         const std::string password = request.Text(request.Has("loginuse") ? "loginpas" : "pwd");
         AnswerText a;
         a.Text("loginuser", user).Text("loginpass", password);
         // pri is 255 when the user name equals account 3's stored name, and 1 otherwise. The
         // password was already checked by Authorized in Handle, and both credentials are echoed
         // back.
         a.Number("pri", c.settings_.Text("user3_name") == user ? 255 : 1);
         return Text(a.str());
       }},
      {"get_online_user.cgi",
       [](SimCamera& c, R) {
         AnswerText a;
         // Reports the viewer count kept by AddLiveViewer and RemoveLiveViewer.
         a.Number("p2pcount", c.live_viewers_);
         return Text(a.str());
       }},
      {"wifi_scan.cgi", [](SimCamera& c, R) { return Text(c.SetResult(kResultZero, true)); }},
      {"get_wifi_scan_result.cgi",
       [](SimCamera& c, R) {
         AnswerText a;
         a.Number("ap_number", static_cast<int64_t>(c.scan_.size()));
         for (size_t i = 0; i < c.scan_.size(); ++i) {
           const AccessPoint& ap = c.scan_[i];
           // Each access point's keys carry its index; for example, the second one's MAC is
           // ap_mac[1].
           const std::string n = "[" + std::to_string(i) + "]";
           // The camera writes a blank before the "=" of the name.
           a.Raw("var ap_ssid" + n + " =\"" + ap.ssid + "\";");
           a.Text("ap_mac" + n, ap.mac).Number("ap_security" + n, ap.security);
           // Two signal lines, both written as text: ap_dbm0 is the stored level and ap_dbm1 is
           // three lower, so -41 gives -41 and -44.
           a.Text("ap_dbm0" + n, std::to_string(ap.dbm)).Text("ap_dbm1" + n, std::to_string(ap.dbm - 3));
           a.Number("ap_mode" + n, ap.mode).Number("ap_channel" + n, ap.channel);
         }
         return Text(a.str());
       }},
      {"get_preset_status.cgi",
       [](SimCamera& c, R) {
         AnswerText a;
         // Always lists 16 presets, numbered 0 to 15, each with its presetused flag.
         a.Number("num", 16);
         for (int i = 0; i < 16; ++i) {
           a.Number(Indexed("presetnum", i), i)
               .Number(Indexed("presetused", i), c.settings_.Number(Indexed("presetused", i)));
         }
         return Text(a.str());
       }},
      {"new_preset_control.cgi",
       [](SimCamera& c, R request) { return c.SetEntry(request, "number", 16, "presetused", 1); }},
      {"control_preset.cgi",
       [](SimCamera& c, R request) {
         // presetstatus becomes the presetused flag of the preset named by presetnum.
         return c.SetEntry(request, "presetnum", 16, "presetused", request.Number("presetstatus"));
       }},
      {"get_xg_params.cgi",
       [](SimCamera& c, R) {
         AnswerText a;
         // Entries are string maps keyed by field name. Missing fields answer as empty text or 0.
         a.Number("num", static_cast<int64_t>(c.push_services_.size()));
         for (size_t i = 0; i < c.push_services_.size(); ++i) {
           const auto& entry = c.push_services_[i];
           const int n = static_cast<int>(i);
           for (const char* key : {"access_id", "device_token", "secret_key", "phone_id"}) {
             a.Text(Indexed(key, n), entry.count(key) ? entry.at(key) : "");
           }
           for (const char* key : {"environment", "appdevicetype", "used"}) {
             // Numeric fields are stored as the request's text and converted here; text that is
             // not a number reads as 0 through atoll.
             a.Number(Indexed(key, n), entry.count(key) ? std::atoll(entry.at(key).c_str()) : 0);
           }
         }
         return Text(a.str());
       }},
      {"set_xg_params.cgi",
       [](SimCamera& c, R request) {
         const std::string phone = request.Text("phone_id");
         // Entries are matched by phone_id. A new phone appends an entry, up to 16, after which
         // the answer is result=-1.
         auto it = std::find_if(c.push_services_.begin(), c.push_services_.end(),
                                [&](const auto& e) { return e.count("phone_id") && e.at("phone_id") == phone; });
         if (it == c.push_services_.end()) {
           if (c.push_services_.size() >= 16) return Text(c.SetResult(kResultZero, false));
           c.push_services_.emplace_back();
           it = std::prev(c.push_services_.end());
         }
         // Every field is overwritten from the request, not only the fields that were sent.
         for (const char* key : {"access_id", "device_token", "secret_key", "phone_id", "environment",
                                 "appdevicetype", "used"}) {
           (*it)[key] = request.Text(key);
         }
         return Text(c.SetResult(kResultZero, true));
       }},
      {"set_ios_pushparam.cgi", [](SimCamera& c, R request) { return c.PushToken(request, true); }},
      {"set_ios_pushstop.cgi", [](SimCamera& c, R request) { return c.PushToken(request, false); }},
      {"camera_control.cgi",
       [](SimCamera& c, R request) {
         const int64_t param = request.Number("param", -1);
         // param 7 restores brightness, contrast, hue and saturation to 128 and flip to 0, the
         // same values Reset uses.
         if (param == 7) {  // defaults of the picture
           for (const char* key : {"vbright", "vcontrast", "vhue", "vsaturation"}) c.settings_.SetNumber(key, 128);
           c.settings_.SetNumber("flip", 0);
           return Text(c.SetResult(kStatusZero, true));
         }
         // Params 38 and 39 carry text in ssid or passwd instead of a number in value, and store
         // it into wifi_ssid or wifi_wpa_psk.
         if (param == 38 || param == 39) {
           const char* arg = param == 38 ? "ssid" : "passwd";
           if (!request.Has(arg)) return Text(c.SetResult(kStatusZero, false));
           c.settings_.SetText(param == 38 ? "wifi_ssid" : "wifi_wpa_psk", request.Text(arg));
           return Text(c.SetResult(kStatusZero, true));
         }
         const char* key = ControlSetting(param);
         // An unmapped param or a missing value answers status=-1 and changes nothing.
         if (!key || !request.Has("value")) return Text(c.SetResult(kStatusZero, false));
         c.settings_.SetNumber(key, request.Number("value"));
         return Text(c.SetResult(kStatusZero, true));
       }},
      {"decoder_control.cgi",
       [](SimCamera& c, R request) {
         // Only the last command number is kept, in a key created on first use. A missing command
         // stores -1.
         c.settings_.SetNumber("ptz_last_command", request.Number("command", -1));
         return Text(c.SetResult(kStatusZero, true));
       }},
      {"set_alarm_cam.cgi",
       [](SimCamera& c, R request) {
         const int64_t zone = request.Number("zone", -1);
         const int64_t sit = request.Number("sit", -1);
         // zone is checked before clearall, so even a clear-all request needs a valid zone from 0
         // to 7.
         if (zone < 0 || zone >= 8) return Text(c.SetResult(kResultZero, false));
         const int z = static_cast<int>(zone);
         if (request.Number("clearall", 0) != 0) {
           // Every code of every zone goes.
           for (int cz = 0; cz < 8; ++cz) {
             for (int s = 0; s < 4; ++s) {
               c.settings_.SetNumber(Indexed("alarmcam", cz, s), 0);
               c.settings_.SetText(Indexed("alarmkey", cz, s), "");
             }
           }
           // Any learning in progress is cancelled, so a later read cannot mark a cleared slot as
           // learned.
           c.learning_.reset();
           return Text(c.SetResult(kResultZero, true));
         }
         if (sit < 0 || sit >= 4) return Text(c.SetResult(kResultZero, false));
         // Learning: the camera waits for the accessory (state 1) until it
         // sends its code (state 2, see CountLearningRead).
         const int s = static_cast<int>(sit);
         char code[16];
         // The code text is built from zone and slot, so zone 3 slot 1 gives A0301F3. Both numbers
         // are single digits, so the code fits the buffer.
         snprintf(code, sizeof(code), "A%02d%02dF3", z, s);
         c.settings_.SetNumber(Indexed("alarmcam", z, s), 1);
         c.settings_.SetText(Indexed("alarmkey", z, s), code);
         // Starting a new learning replaces any earlier one, which leaves that earlier slot at
         // state 1.
         c.learning_ = Learning{z, s, c.learn_after_reads_};
         return Text(c.SetResult(kResultZero, true));
       }},
      {"alarmcam_control.cgi",
       [](SimCamera& c, R request) {
         // Command 10 arms the camera, 11 disarms it; 0 to 7 switch a zone's
         // siren by the value.
         const int64_t command = request.Number("command", -1);
         // zonestatus becomes 1 after command 10 and 0 after command 11.
         if (command == 10 || command == 11) {
           c.settings_.SetNumber("zonestatus", command == 10 ? 1 : 0);
           return Text(c.SetResult(kResultZero, true));
         }
         // 20 to 27 switch the alarm sound of zones 0 to 7 as well.
         if (command >= 20 && command < 28) {
           c.settings_.SetNumber(Indexed("alarmaudio", static_cast<int>(command - 20)), request.Number("value"));
           return Text(c.SetResult(kResultZero, true));
         }
         // Every other command goes to SetEntry with command as the zone index. Commands 0 to 7
         // set alarmaudio[command]; any other number, or a missing command, answers result=-1.
         return c.SetEntry(request, "command", 8, "alarmaudio", request.Number("value"));
       }},
      {"set_alarm_ptz.cgi",
       [](SimCamera& c, R request) {
         const int64_t number = request.Number("number", -1);
         if (number < 0 || number >= 32) return Text(c.SetResult(kResultZero, false));
         const int i = static_cast<int>(number);
         // clear zeroes the entry's fields and its name. Otherwise each numeric field comes from
         // the request, and number[i] records the entry's own index.
         const bool clear = request.Number("clear", 0) != 0;
         c.settings_.SetNumber(Indexed("using", i), clear ? 0 : 1);
         for (const char* key : {"bound", "zone", "sit", "ptzspeed", "scenetype"}) {
           c.settings_.SetNumber(Indexed(key, i), clear ? 0 : request.Number(key));
         }
         c.settings_.SetNumber(Indexed("number", i), clear ? 0 : number);
         c.settings_.SetText(Indexed("name", i), clear ? "" : request.Text("name"));
         return Text(c.SetResult(kResultZero, true));
       }},
      {"ubr_control_wifi_modules.cgi",
       [](SimCamera& c, R request) {
         static const char* kModules[] = {"ubr_wifi_lock", "ubr_wifi_light_status", "ubr_wifi_socket_status"};
         const int64_t module = request.Number("cmd", -1);
         // cmd 0, 1 and 2 select the lock, light and socket keys in table order. Anything else
         // answers result=-1.
         if (module < 0 || module >= 3) return Text(c.SetResult(kResultZero, false));
         c.settings_.SetNumber(kModules[module], request.Number("value"));
         return Text(c.SetResult(kResultZero, true));
       }},
      {"check_doorbell_user.cgi",
       [](SimCamera& c, R request) {
         // Both name and password must equal the stored doorbell account; a mismatch in either
         // answers result=-1.
         const bool match = request.Text("doorbell_user") == c.settings_.Text("doorbell_user") &&
                            request.Text("doorbell_pwd") == c.settings_.Text("doorbell_pwd");
         return Text(c.SetResult(kResultZero, match));
       }},
      {"set_factory_param.cgi",
       [](SimCamera& c, R request) {
         // A request with a wakeword stores only the wakeword and returns, ignoring identity and
         // server fields in the same request.
         if (request.Has("wakeword")) {
           c.settings_.SetText("wakeword", request.Text("wakeword"));
           return Text(c.SetResult(kResultZero, true));
         }
         for (const char* key : {"deviceid", "mac", "wifimac"}) {
           if (request.Has(key)) c.settings_.SetText(key, request.Text(key));
         }
         for (const char* key : {"server", "port", "username", "userpwd", "heartbeat", "serviceindex", "mode",
                                 "pnpserver", "pnpport"}) {
           // Server fields go into keys prefixed with factory_, created on first use. None of the
           // defaults starts with that prefix.
           if (request.Has(key)) c.settings_.SetText(std::string("factory_") + key, request.Text(key));
         }
         return Text(c.SetResult(kResultZero, true));
       }},
      {"serial_transparent.cgi",
       [](SimCamera& c, R request) {
         const std::string hex = request.Text("cmdhex");
         // Only these two command strings are accepted: the first sets door_locked to 1, the
         // second sets it to 0, and anything else answers result=-1.
         if (hex != "4C4F434B30" && hex != "4C4F434B31") return Text(c.SetResult(kResultZero, false));
         c.settings_.SetNumber("door_locked", hex == "4C4F434B30" ? 1 : 0);
         return Text(c.SetResult(kResultZero, true));
       }},
      {"serial_input.cgi",
       [](SimCamera& c, R request) {
         c.settings_.SetText("serial_last", request.Text("serialbuf"));
         return Text(c.SetResult(kResultZero, true));
       }},
      {"trans_cmd_string.cgi",
       [](SimCamera& c, R request) {
         // Every argument except the credentials is kept under trans_ plus its name, so a=5
         // becomes trans_a.
         for (const auto& [key, value] : request.args) {
           if (key != "loginuse" && key != "loginpas" && key != "user" && key != "pwd") {
             c.settings_.SetText("trans_" + key, value);
           }
         }
         return Text(c.SetResult(kResultZero, true));
       }},
      {"reboot.cgi",
       [](SimCamera& c, R) {
         // The accounts a users write stored log in from this restart on.
         ++c.reboots_;
         c.TakeAccounts();
         return Text(c.SetResult(kResultZero, true));
       }},
      {"restore_factory.cgi",
       [](SimCamera& c, R) {
         // Reset restores every setting, including the administrator account from identity_. The
         // SD card, device files, push data and reboot count are left as they are.
         c.settings_.Reset();
         c.TakeAccounts();  // the factory accounts, at the restart a reset is
         c.clock_offset_ = 0;
         return Text(c.SetResult(kResultZero, true));
       }},
      {"mailtest.cgi", [](SimCamera& c, R) { return Text(c.SetResult(kResultZero, true)); }},
      {"ftptest.cgi", [](SimCamera& c, R) { return Text(c.SetResult(kResultZero, true)); }},
      {"test_mail.cgi",
       [](SimCamera& c, R) {
         // Succeeds only while server_tests_pass_ is set and a mail server is configured.
         // test_ftp.cgi does the same with ftp_svr.
         return Text(c.SetResult(kResultZero, c.server_tests_pass_ && !c.settings_.Text("mail_svr").empty()));
       }},
      {"test_ftp.cgi",
       [](SimCamera& c, R) {
         return Text(c.SetResult(kResultZero, c.server_tests_pass_ && !c.settings_.Text("ftp_svr").empty()));
       }},
      // SD card and pictures.
      {"snapshot.cgi",
       [](SimCamera& c, R) { return Picture(c.media_.Picture(c.pictures_taken_++, c.snapshot_min_bytes_)); }},
      {"snapshot_local.cgi",
       [](SimCamera& c, R) {
         // Each snapshot takes the next picture index, shared with snapshot.cgi, so successive
         // pictures and file names differ. The file is added even with no card present, but the
         // answer then reports failure.
         CardFile file;
         file.name = "snapshot_" + std::to_string(c.pictures_taken_) + ".jpg";
         file.time = static_cast<uint32_t>(c.ClockSeconds());
         file.picture = true;
         file.frames.push_back(c.media_.Picture(c.pictures_taken_++));
         c.card_.Add(std::move(file));
         return Text(c.SetResult(kResultZero, c.card_.Present()));
       }},
      {"getrecordjpg.cgi",
       [](SimCamera& c, R request) {
         const CardFile* file = c.card_.Find(request.Text("filename"));
         if (!file || file->picture) return NotFound();
         // A recording's thumbnail is chosen by its start time mod 97, so the same file always
         // returns the same picture. Picture files are refused here.
         return Picture(c.media_.Picture(static_cast<int>(file->time % 97)));
       }},
      {"get_tf_picture.cgi",
       [](SimCamera& c, R request) {
         const CardFile* file = c.card_.Find(request.Text("tf_filename"));
         // Only picture files are served, as their stored JPEG bytes.
         if (!file || !file->picture || file->frames.empty()) return NotFound();
         return Picture(file->frames.front());
       }},
      {"get_record_file.cgi",
       [](SimCamera& c, R request) {
         // Without start_date every recording matches; with it, end_date bounds the range and both
         // ends are inclusive.
         const bool by_date = request.Has("start_date");
         const int64_t start = by_date ? request.Number("start_date") : 0;
         const int64_t end = by_date ? request.Number("end_date") : std::numeric_limits<int64_t>::max();
         const bool alarm_only = request.Number("file_mode", 0) == 1;
         // A negative page index becomes 0, and PageSize is clamped to the range 0 to 2048.
         const int64_t page = std::max<int64_t>(0, request.Number("PageIndex", 0));
         const int64_t size = std::clamp<int64_t>(request.Number("PageSize", 2048), 0, 2048);
         const auto found = c.card_.Search(start, end, alarm_only);
         // first is capped at the number of matches, so a page past the end gives count 0. For
         // example, 5 matches with size 2 at page 2 give first 4 and count 1.
         const size_t first =
             static_cast<size_t>(std::min<int64_t>(page * size, static_cast<int64_t>(found.size())));
         const size_t count = std::min(found.size() - first, static_cast<size_t>(size));
         AnswerText a;
         // Keys end in 0 before the index, as in record_name0[1], and the index restarts at 0 on
         // every page.
         a.Number("record_num0", static_cast<int64_t>(count));
         for (size_t i = 0; i < count; ++i) {
           const CardFile& f = *found[first + i];
           const int n = static_cast<int>(i);
           a.Text(Indexed("record_name0", n), f.name)
               .Number(Indexed("record_size0", n), static_cast<int64_t>(f.Size()))
               .Number(Indexed("record_time0", n), f.time)
               .Number(Indexed("record_alarm0", n), f.alarm);
         }
         return Text(a.str());
       }},
      {"del_record_file.cgi",
       [](SimCamera& c, R request) {
         return Text(c.SetResult(kResultZero, c.card_.Remove(request.Text("filename"))));
       }},
      {"delete_tf_file.cgi",
       [](SimCamera& c, R request) {
         // Reads file_0 to file_9 and skips empty names. The result stays 0 only if every named
         // file existed, and a request with no names succeeds. Remove is evaluated first in the
         // expression, so later files are still deleted after one fails.
         bool all = true;
         for (int i = 0; i < 10; ++i) {
           const std::string name = request.Text("file_" + std::to_string(i));
           if (!name.empty()) all = c.card_.Remove(name) && all;
         }
         return Text(c.SetResult(kResultZero, all));
       }},
      {"set_formatsd.cgi",
       [](SimCamera& c, R) {
         // A card that is there comes out of a format empty and ready.
         if (!c.card_.Present()) return Text(c.SetResult(kResultZero, false));
         c.card_.Format();
         c.card_.SetState(1);
         return Text(c.SetResult(kResultZero, true));
       }},
      {"get_mclog.cgi",
       [](SimCamera& c, R request) {
         // Events with times inside the inclusive range are listed in stored order. Both bounds
         // default to the whole range.
         const int64_t start = request.Number("zt410_start_time", 0);
         const int64_t end = request.Number("zt410_end_time", std::numeric_limits<int64_t>::max());
         std::vector<LogEvent> events;
         for (const LogEvent& e : c.card_.Events()) {
           if (e.time >= start && e.time <= end) events.push_back(e);
         }
         AnswerText a;
         a.Number("logcnt", static_cast<int64_t>(events.size()));
         for (size_t i = 0; i < events.size(); ++i) {
           a.Number(Indexed("type", static_cast<int>(i)), events[i].type)
               .Number(Indexed("time", static_cast<int>(i)), events[i].time);
         }
         return Text(a.str());
       }},
      {"set_mclog_clear.cgi",
       [](SimCamera& c, R) {
         c.card_.Events().clear();
         return Text(c.SetResult(kResultZero, true));
       }},
      // Files on the device and their transfer: the camera checks each
      // step's order, takes the chunks up to the announced size and compares
      // the MD5 of what arrived with the announced one.
      {"p2p_get_file_md5.cgi",
       [](SimCamera& c, R request) {
         // Answers -1 for a name that is not among the device files; otherwise it answers the hex
         // MD5 of the stored bytes.
         const auto it = c.files_.find(request.Text("filename"));
         if (it == c.files_.end()) return Text("var result= -1;\r\n");
         return Text("var filemd5= " + Md5Hex(it->second) + ";\r\n");
       }},
      {"p2p_upgrade_firmware.cgi",
       [](SimCamera& c, R request) {
         FileTransfer& t = c.transfer_;
         // Every announcement restarts the transfer and discards any half-finished one. A failed
         // announcement leaves the transfer idle, so a following start answers -8.
         t = FileTransfer();
         const std::string md5 = request.Text("filemd5");
         const int64_t size = request.Number("filesize", -1);
         // The MD5 must be exactly 32 hexadecimal digits, in either case, and the size must be
         // between 0 and kMaxUploadBytes.
         const bool hex =
             md5.size() == 32 && md5.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
         if (request.Text("filename").empty() || size < 0 || size > kMaxUploadBytes || !hex) {
           c.LogLocked("file transfer: announcement without name, size or md5");
           return StepResult(-1);
         }
         t.phase = FileTransfer::kAnnounced;
         t.name = request.Text("filename");
         t.version = request.Text("filever");
         t.type = static_cast<int>(request.Number("filetype", 0));
         t.md5 = md5;
         t.size = size;
         c.LogLocked("file transfer: " + t.name + " of " + std::to_string(size) + " bytes announced");
         return StepResult(0);
       }},
      {"p2p_transfer_firmware_start.cgi",
       [](SimCamera& c, R) {
         FileTransfer& t = c.transfer_;
         if (t.phase != FileTransfer::kAnnounced) return StepResult(-8);  // nothing to start: cancelled
         t.phase = FileTransfer::kStarted;
         return StepResult(0);
       }},
      {"p2p_transfer_firmware_data.cgi",
       [](SimCamera& c, R) {
         FileTransfer& t = c.transfer_;
         // Data may begin only right after start; in any other phase the answer is -2.
         if (t.phase != FileTransfer::kStarted) return StepResult(-2);
         t.phase = FileTransfer::kData;
         // Entering the data phase empties the buffer, and chunks then arrive through
         // TakeFileData.
         t.bytes.clear();
         return StepResult(0);
       }},
      {"p2p_transfer_firmware_end.cgi",
       [](SimCamera& c, R) {
         FileTransfer& t = c.transfer_;
         if (t.phase != FileTransfer::kData) return StepResult(-2);
         // Success needs the received length to equal the announced size and the MD5 to match,
         // compared without regard to case. For example, 10 bytes of an announced 12 fail whatever
         // their hash.
         const bool whole = static_cast<int64_t>(t.bytes.size()) == t.size;
         const std::string md5 = Md5Hex(t.bytes);
         const bool match = whole && strncasecmp(md5.c_str(), t.md5.c_str(), 32) == 0;
         c.LogLocked("file transfer: " + t.name + " " + std::to_string(t.bytes.size()) + " bytes in " +
                     std::to_string(t.chunks) + " chunks, md5 " + (match ? "matches" : "does not match"));
         if (match) {
           // A matching file is stored under its name and becomes the one that confirm acts on. A
           // failed end keeps any earlier confirmable file.
           c.files_[t.name] = t.bytes;
           c.confirmable_ = t.name;
           c.confirmable_type_ = t.type;
         }
         // The transfer is reset either way, so a second end answers -2.
         t = FileTransfer();
         return StepResult(match ? 2 : -5);
       }},
      {"p2p_upgrade_confirm.cgi",
       [](SimCamera& c, R) {
         // Answers -1 when there is nothing to confirm, including a second confirm of the same
         // file.
         if (c.confirmable_.empty()) return StepResult(-1);
         c.LogLocked("file transfer: " + c.confirmable_ + " confirmed");
         // A confirmed file of the push-certificate type is also copied to the certificate path.
         if (c.confirmable_type_ == kPushCertFileType) c.files_[kPushCertPath] = c.files_[c.confirmable_];
         c.confirmable_.clear();
         return StepResult(kConfirmAccepted);
       }},
  };
  return pages;
}

CgiReply SimCamera::PushToken(const CgiRequest& request, bool add) {
  const std::string token = request.Text("token");
  // Every copy of the token is removed first, so adding it twice leaves one entry and a stop
  // removes all copies. An empty token answers result=-1.
  push_tokens_.erase(std::remove(push_tokens_.begin(), push_tokens_.end(), token), push_tokens_.end());
  if (add && !token.empty()) push_tokens_.push_back(token);
  return Text(SetResult(kResultZero, !token.empty()));
}

// Every chunk is counted, even a refused one, so chunk indexes match what the peer sent and
// file_data_fault_at can name any of them.
int SimCamera::TakeFileData(const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  FileTransfer& t = transfer_;
  const int index = t.chunks++;
  LogLocked("file data: chunk " + std::to_string(index) + " of " + std::to_string(size) + " bytes");
  // An injected fault answers its configured result before any other check, and the chunk's bytes
  // are not kept.
  if (faults_.file_data_fault_at == index) {
    LogLocked("fault: file data answered " + std::to_string(faults_.file_data_result));
    return faults_.file_data_result;
  }
  // A chunk outside the data phase, or one that would take the total past the announced size,
  // answers -2 and is dropped. For example, with 100 announced and 90 received, a 20-byte chunk is
  // refused.
  if (t.phase != FileTransfer::kData || static_cast<int64_t>(t.bytes.size() + size) > t.size) {
    LogLocked("file transfer: chunk out of order or past the announced size");
    return -2;
  }
  t.bytes.append(reinterpret_cast<const char*>(data), size);
  return 1;
}

void SimCamera::SetPushCertificate(PushCertificate which) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (which) {
    // kNone removes the file at the certificate path, so ReceivedFile for that path returns
    // nothing.
    case PushCertificate::kNone: files_.erase(kPushCertPath); break;
    case PushCertificate::kOlder: files_[kPushCertPath] = kOlderPushCert; break;
    case PushCertificate::kUnknown: files_[kPushCertPath] = kUnknownPushCert; break;
  }
}

std::optional<std::string> SimCamera::ReceivedFile(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = files_.find(name);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

}  // namespace peers::sim_camera
