/*
 * Turns the camera's key=value answer text into fixed binary records. Each answer has a constexpr
 * table of AnswerItem entries, and each entry ties a key to a field offset, a kind, a byte size,
 * an index mode and a required flag. AnswerReader matches a table against the answer and writes
 * into the caller's record. Plain answers take one Read call. List answers first read a count key,
 * cap it to the record's array, then read entry by entry with the entry number put into keys such
 * as "name[i]=". Grid answers are read row by row. The CAPCameraPacket members at the end test
 * result and status keys, copy bounded text, and pass record-file and device-log lists to
 * callbacks one entry at a time.
 */
#include "sdk/camera/camera_answer_parsers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "sdk/camera/camera_packet.h"
#include "sdk/camera/camera_records.h"
#include "sdk/common/answer_table.h"

namespace {

// One plain key and the record field it fills.
#define QVT_ANS_NUM(T, f, key, req) \
  AnswerItem { key "=", AnswerKind::kInt, offsetof(T, f), sizeof(int32_t), AnswerIndex::kNone, 1, req }
// Text entries pass sizeof(T::f), so the reader is given the whole field array as its bound;
// number entries always pass the size of an int32_t.
#define QVT_ANS_TEXT(T, f, key, req) \
  AnswerItem { key "=", AnswerKind::kText, offsetof(T, f), sizeof(T::f), AnswerIndex::kNone, 1, req }
// The REQ_ forms set the last AnswerItem member to true (required) and the OPT_ forms set it to
// false; the kind, offset and size come from the two macros above.
#define REQ_NUM(T, f, key) QVT_ANS_NUM(T, f, key, true)
#define REQ_TEXT(T, f, key) QVT_ANS_TEXT(T, f, key, true)
#define OPT_NUM(T, f, key) QVT_ANS_NUM(T, f, key, false)
#define OPT_TEXT(T, f, key) QVT_ANS_TEXT(T, f, key, false)

// Required keys come first, in the order they are looked up.

constexpr AnswerItem kNetworkKeys[] = {
    REQ_TEXT(tag_STRU_NETWORK_PARAMS, ipaddr, "ip"),
    REQ_TEXT(tag_STRU_NETWORK_PARAMS, netmask, "mask"),
    REQ_TEXT(tag_STRU_NETWORK_PARAMS, gatway, "gateway"),
    REQ_TEXT(tag_STRU_NETWORK_PARAMS, dns1, "dns1"),
    REQ_TEXT(tag_STRU_NETWORK_PARAMS, dns2, "dns2"),
    REQ_NUM(tag_STRU_NETWORK_PARAMS, dhcp, "dhcpen"),
    REQ_NUM(tag_STRU_NETWORK_PARAMS, port, "port"),
};

// All six entries are required, and each user's name key is followed by its password key.
constexpr AnswerItem kUsersKeys[] = {
    REQ_TEXT(tag_STRU_USER_INFO, user1, "user1_name"), REQ_TEXT(tag_STRU_USER_INFO, pwd1, "user1_pwd"),
    REQ_TEXT(tag_STRU_USER_INFO, user2, "user2_name"), REQ_TEXT(tag_STRU_USER_INFO, pwd2, "user2_pwd"),
    REQ_TEXT(tag_STRU_USER_INFO, user3, "user3_name"), REQ_TEXT(tag_STRU_USER_INFO, pwd3, "user3_pwd"),
};

// Every key here is required. The text fields come between the service number and the port, mode
// and status numbers.
constexpr AnswerItem kDdnsKeys[] = {
    REQ_NUM(tag_STRU_DDNS_PARAMS, service, "ddns_service"),
    REQ_TEXT(tag_STRU_DDNS_PARAMS, proxy_svr, "ddns_proxy_svr"),
    REQ_TEXT(tag_STRU_DDNS_PARAMS, host, "ddns_host"),
    REQ_TEXT(tag_STRU_DDNS_PARAMS, user, "ddns_user"),
    REQ_TEXT(tag_STRU_DDNS_PARAMS, pwd, "ddns_pwd"),
    REQ_NUM(tag_STRU_DDNS_PARAMS, proxy_port, "ddns_proxy_port"),
    REQ_NUM(tag_STRU_DDNS_PARAMS, ddns_mode, "ddns_mode"),
    REQ_NUM(tag_STRU_DDNS_PARAMS, ddns_status, "ddns_status"),
};

// All seven FTP keys are required: four text fields, then three numbers.
constexpr AnswerItem kFtpKeys[] = {
    REQ_TEXT(tag_STRU_FTP_PARAMS, svr_ftp, "ftp_svr"),
    REQ_TEXT(tag_STRU_FTP_PARAMS, user, "ftp_user"),
    REQ_TEXT(tag_STRU_FTP_PARAMS, pwd, "ftp_pwd"),
    REQ_TEXT(tag_STRU_FTP_PARAMS, dir, "ftp_dir"),
    REQ_NUM(tag_STRU_FTP_PARAMS, port, "ftp_port"),
    REQ_NUM(tag_STRU_FTP_PARAMS, mode, "ftp_mode"),
    REQ_NUM(tag_STRU_FTP_PARAMS, upload_interval, "ftp_upload_interval"),
};

// smtpupload is the only optional key, so an answer without it can still fill every other field.
constexpr AnswerItem kMailKeys[] = {
    REQ_TEXT(tag_STRU_MAIL_PARAMS, sender, "mail_sender"),
    REQ_TEXT(tag_STRU_MAIL_PARAMS, receiver1, "mail_receiver1"),
    REQ_TEXT(tag_STRU_MAIL_PARAMS, receiver2, "mail_receiver2"),
    REQ_TEXT(tag_STRU_MAIL_PARAMS, receiver3, "mail_receiver3"),
    REQ_TEXT(tag_STRU_MAIL_PARAMS, receiver4, "mail_receiver4"),
    REQ_TEXT(tag_STRU_MAIL_PARAMS, svr, "mail_svr"),
    REQ_TEXT(tag_STRU_MAIL_PARAMS, user, "mail_user"),
    REQ_TEXT(tag_STRU_MAIL_PARAMS, pwd, "mail_pwd"),
    REQ_NUM(tag_STRU_MAIL_PARAMS, port, "mail_port"),
    REQ_NUM(tag_STRU_MAIL_PARAMS, ssl, "mailssl"),
    OPT_NUM(tag_STRU_MAIL_PARAMS, smtpupload, "smtpupload"),
};

// Ten required numbers. Several keys do not match their field names (ptz_disppreset fills
// disable_preset, preset_onstart fills ptz_preset, ptruntimes fills ptz_run_times), so renaming a
// field leaves the key on the wire unchanged. The sixteen preset flags are read separately by
// ParsePtzAnswer.
constexpr AnswerItem kPtzKeys[] = {
    REQ_NUM(tag_STRU_PTZ_PARAMS, ptz_patrol_rate, "ptz_patrol_rate"),
    REQ_NUM(tag_STRU_PTZ_PARAMS, ptz_patrol_up_rate, "ptz_patrol_up_rate"),
    REQ_NUM(tag_STRU_PTZ_PARAMS, ptz_patrol_down_rate, "ptz_patrol_down_rate"),
    REQ_NUM(tag_STRU_PTZ_PARAMS, ptz_patrol_left_rate, "ptz_patrol_left_rate"),
    REQ_NUM(tag_STRU_PTZ_PARAMS, ptz_patrol_right_rate, "ptz_patrol_right_rate"),
    REQ_NUM(tag_STRU_PTZ_PARAMS, ptz_center_onstart, "ptz_center_onstart"),
    REQ_NUM(tag_STRU_PTZ_PARAMS, disable_preset, "ptz_disppreset"),
    REQ_NUM(tag_STRU_PTZ_PARAMS, led_mode, "led_mode"),
    REQ_NUM(tag_STRU_PTZ_PARAMS, ptz_preset, "preset_onstart"),
    REQ_NUM(tag_STRU_PTZ_PARAMS, ptz_run_times, "ptruntimes"),
};

// Only wifi_enable is required; the SSID, channel, security settings and keys may all be absent.
constexpr AnswerItem kWifiKeys[] = {
    REQ_NUM(tag_STRU_WIFI_PARAMS, enable, "wifi_enable"),
    OPT_TEXT(tag_STRU_WIFI_PARAMS, ssid, "wifi_ssid"),
    OPT_NUM(tag_STRU_WIFI_PARAMS, channel, "wifi_channel"),
    OPT_NUM(tag_STRU_WIFI_PARAMS, mode, "wifi_mode"),
    OPT_NUM(tag_STRU_WIFI_PARAMS, authtype, "wifi_authtype"),
    OPT_NUM(tag_STRU_WIFI_PARAMS, encrypt, "wifi_encrypt"),
    OPT_NUM(tag_STRU_WIFI_PARAMS, keyformat, "wifi_keyformat"),
    OPT_NUM(tag_STRU_WIFI_PARAMS, defkey, "wifi_defkey"),
    OPT_TEXT(tag_STRU_WIFI_PARAMS, key1, "wifi_key1"),
    OPT_TEXT(tag_STRU_WIFI_PARAMS, key2, "wifi_key2"),
    OPT_TEXT(tag_STRU_WIFI_PARAMS, key3, "wifi_key3"),
    OPT_TEXT(tag_STRU_WIFI_PARAMS, key4, "wifi_key4"),
    OPT_NUM(tag_STRU_WIFI_PARAMS, key1_bits, "wifi_key1_bits"),
    OPT_NUM(tag_STRU_WIFI_PARAMS, key2_bits, "wifi_key2_bits"),
    OPT_NUM(tag_STRU_WIFI_PARAMS, key3_bits, "wifi_key3_bits"),
    OPT_NUM(tag_STRU_WIFI_PARAMS, key4_bits, "wifi_key4_bits"),
    OPT_TEXT(tag_STRU_WIFI_PARAMS, wpa_psk, "wifi_wpa_psk"),
};

// now, tz, ntp_enable and ntp_svr are required; the two daylight-saving keys are optional.
constexpr AnswerItem kDatetimeKeys[] = {
    REQ_NUM(tag_STRU_DATETIME_PARAMS, now, "now"),
    REQ_NUM(tag_STRU_DATETIME_PARAMS, tz, "tz"),
    REQ_NUM(tag_STRU_DATETIME_PARAMS, ntp_enable, "ntp_enable"),
    REQ_TEXT(tag_STRU_DATETIME_PARAMS, ntp_svr, "ntp_svr"),
    OPT_NUM(tag_STRU_DATETIME_PARAMS, dst_enable, "dst_enable"),
    OPT_NUM(tag_STRU_DATETIME_PARAMS, dst_time, "dst_time"),
};

// The 21 schedule words, three per day from Sunday, under `prefix`.
#define QVT_SCHEDULE_DAY(T, prefix, d)                   \
  REQ_NUM(T, schedule_##d##_0, prefix #d "_0"),          \
      REQ_NUM(T, schedule_##d##_1, prefix #d "_1"),      \
      REQ_NUM(T, schedule_##d##_2, prefix #d "_2")
// Expands to 21 required number entries, Sunday through Saturday. For example, prefix
// "alarm_schedule_" and day mon give the entry for key "alarm_schedule_mon_1=" that fills field
// schedule_mon_1.
#define QVT_SCHEDULE_WEEK(T, prefix)                                                       \
  QVT_SCHEDULE_DAY(T, prefix, sun), QVT_SCHEDULE_DAY(T, prefix, mon),                      \
      QVT_SCHEDULE_DAY(T, prefix, tue), QVT_SCHEDULE_DAY(T, prefix, wed),                  \
      QVT_SCHEDULE_DAY(T, prefix, thu), QVT_SCHEDULE_DAY(T, prefix, fri),                  \
      QVT_SCHEDULE_DAY(T, prefix, sat)

// Ten required alarm keys come first, then the 21 required schedule words, then five optional
// keys.
constexpr AnswerItem kAlarmKeys[] = {
    REQ_NUM(tag_STRU_ALARM_PARAMS, motion_armed, "alarm_motion_armed"),
    REQ_NUM(tag_STRU_ALARM_PARAMS, motion_sensitivity, "alarm_motion_sensitivity"),
    REQ_NUM(tag_STRU_ALARM_PARAMS, input_armed, "alarm_input_armed"),
    REQ_NUM(tag_STRU_ALARM_PARAMS, ioin_level, "alarm_ioin_level"),
    REQ_NUM(tag_STRU_ALARM_PARAMS, alarmpresetsit, "alarm_presetsit"),
    REQ_NUM(tag_STRU_ALARM_PARAMS, iolinkage, "alarm_iolinkage"),
    REQ_NUM(tag_STRU_ALARM_PARAMS, iolinkage_level, "alarm_ioout_level"),
    REQ_NUM(tag_STRU_ALARM_PARAMS, mail, "alarm_mail"),
    REQ_NUM(tag_STRU_ALARM_PARAMS, upload_interval, "alarm_upload_interval"),
    REQ_NUM(tag_STRU_ALARM_PARAMS, schedule_enable, "alarm_schedule_enable"),
    QVT_SCHEDULE_WEEK(tag_STRU_ALARM_PARAMS, "alarm_schedule_"),
    OPT_NUM(tag_STRU_ALARM_PARAMS, alarm_audio, "alarm_audio"),
    OPT_NUM(tag_STRU_ALARM_PARAMS, alarm_temp, "alarm_temperture"),
    OPT_NUM(tag_STRU_ALARM_PARAMS, record, "alarm_record"),
    OPT_NUM(tag_STRU_ALARM_PARAMS, pirenable, "pirenable"),
    OPT_NUM(tag_STRU_ALARM_PARAMS, call_sound, "alarm_call_sound"),
};

// The SD card size, free space and status keys are required, just as the schedule words are; only
// record_audio and recordstream are optional.
constexpr AnswerItem kRecordScheduleKeys[] = {
    REQ_NUM(tag_STRU_RECORDSCH_PARAMS, record_cover, "record_cover_enable"),
    REQ_NUM(tag_STRU_RECORDSCH_PARAMS, record_time, "record_timer"),
    REQ_NUM(tag_STRU_RECORDSCH_PARAMS, time_schedule_enable, "record_time_enable"),
    QVT_SCHEDULE_WEEK(tag_STRU_RECORDSCH_PARAMS, "record_schedule_"),
    REQ_NUM(tag_STRU_RECORDSCH_PARAMS, sdcard_totalsize, "sdtotal"),
    REQ_NUM(tag_STRU_RECORDSCH_PARAMS, sdcard_remainsize, "sdfree"),
    REQ_NUM(tag_STRU_RECORDSCH_PARAMS, sdcard_status, "record_sd_status"),
    OPT_NUM(tag_STRU_RECORDSCH_PARAMS, record_audio, "record_audio"),
    OPT_NUM(tag_STRU_RECORDSCH_PARAMS, record_stream, "recordstream"),
};

#undef QVT_SCHEDULE_WEEK
#undef QVT_SCHEDULE_DAY

// Each field of the camera record is filled from the key of its own name.
#define QVT_CAM(f, req) QVT_ANS_NUM(tag_STRU_CAMERA_PARAMS, f, #f, req)
// The key text is the field name itself through #f, so renaming a field here also changes the key
// that is looked up. Only the first seven fields, resolution through mode, are required.
constexpr AnswerItem kCameraParamsKeys[] = {
    QVT_CAM(resolution, true),          QVT_CAM(vbright, true),
    QVT_CAM(vcontrast, true),           QVT_CAM(vhue, true),
    QVT_CAM(vsaturation, true),         QVT_CAM(flip, true),
    QVT_CAM(mode, true),                QVT_CAM(OSDEnable, false),
    QVT_CAM(enc_framerate, false),      QVT_CAM(sub_enc_framerate, false),
    QVT_CAM(Cameratype, false),         QVT_CAM(Resolutionsub, false),
    QVT_CAM(Resolutionsubsub, false),   QVT_CAM(enc_size, false),
    QVT_CAM(enc_keyframe, false),       QVT_CAM(enc_quant, false),
    QVT_CAM(enc_ratemode, false),       QVT_CAM(enc_bitrate, false),
    QVT_CAM(enc_main_mode, false),      QVT_CAM(sub_enc_size, false),
    QVT_CAM(sub_enc_keyframe, false),   QVT_CAM(sub_enc_quant, false),
    QVT_CAM(sub_enc_ratemode, false),   QVT_CAM(sub_enc_bitrate, false),
    QVT_CAM(sub_sub_enc_size, false),   QVT_CAM(sub_sub_enc_framerate, false),
    QVT_CAM(sub_sub_enc_keyframe, false), QVT_CAM(sub_sub_enc_quant, false),
    QVT_CAM(sub_sub_enc_ratemode, false), QVT_CAM(sub_sub_enc_bitrate, false),
    QVT_CAM(speed, false),              QVT_CAM(ircut, false),
    QVT_CAM(involume, false),           QVT_CAM(outvolume, false),
};
#undef QVT_CAM

// Every key here is optional. sdtotal and sdfree are the same keys the record-schedule table
// reads, but they fill this record's own fields.
constexpr AnswerItem kStatusKeys[] = {
    OPT_NUM(tag_STRU_STATUS_PARAMS, sdcardtotalsize, "sdtotal"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, sdcardremainsize, "sdfree"),
    OPT_TEXT(tag_STRU_STATUS_PARAMS, alias, "alias"),
    OPT_TEXT(tag_STRU_STATUS_PARAMS, sys_ver, "sys_ver"),
    OPT_TEXT(tag_STRU_STATUS_PARAMS, deviceid, "deviceid"),
    OPT_TEXT(tag_STRU_STATUS_PARAMS, mac, "mac"),
    OPT_TEXT(tag_STRU_STATUS_PARAMS, wifimac, "wifimac"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, alarm_status, "alarm_status"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, dns_status, "dns_status"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, upnp_status, "upnp_status"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, sdcardstatus, "sdstatus"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, wifi_status, "externwifi"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, learstatus, "learnstatus"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, batcapacity, "batcapacity"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, batstatus, "batstatus"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, pirtimes, "pirtimes"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, pirjpeg, "pirjpeg"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, pirrecord, "pirrecord"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, messagerecord, "messagerecord"),
    OPT_NUM(tag_STRU_STATUS_PARAMS, mcuversion, "mcuversion"),
};

// All eight access-point keys are required: the two numbers first, then six text fields.
constexpr AnswerItem kApWifiKeys[] = {
    REQ_NUM(tag_STRU_APWIFI_PARAM, apwifi_encrypt, "apwifi_encrypt"),
    REQ_NUM(tag_STRU_APWIFI_PARAM, apswifi_port, "apswifi_port"),
    REQ_TEXT(tag_STRU_APWIFI_PARAM, apwifi_key, "apwifi_key"),
    REQ_TEXT(tag_STRU_APWIFI_PARAM, apwifi_ssid, "apwifi_ssid"),
    REQ_TEXT(tag_STRU_APWIFI_PARAM, apwifi_ipaddr, "apwifi_ipaddr"),
    REQ_TEXT(tag_STRU_APWIFI_PARAM, apwifi_mask, "apwifi_mask"),
    REQ_TEXT(tag_STRU_APWIFI_PARAM, apwifi_startip, "apwifi_startip"),
    REQ_TEXT(tag_STRU_APWIFI_PARAM, apwifi_endip, "apwifi_endip"),
};

// All three login keys are required, and pri is read as a number.
constexpr AnswerItem kLoginKeys[] = {
    REQ_TEXT(CameraLoginParam, loginuser, "loginuser"),
    REQ_TEXT(CameraLoginParam, loginpass, "loginpass"),
    REQ_NUM(CameraLoginParam, pri, "pri"),
};

// A single required key that fills the enable field.
constexpr AnswerItem kOnvifKeys[] = {REQ_NUM(tagSTRU_ONVIF_PARAM, enable, "onvifenable")};

// All four RTSP keys are required: enable and port as numbers, user and password as text.
constexpr AnswerItem kRtspKeys[] = {
    REQ_NUM(tagSTRU_RTSP_PARAM, enable, "rtspenable"),
    REQ_NUM(tagSTRU_RTSP_PARAM, port, "rtspport"),
    REQ_TEXT(tagSTRU_RTSP_PARAM, user, "rtspuser"),
    REQ_TEXT(tagSTRU_RTSP_PARAM, pwd, "rtsppwd"),
};

// Answers whose record is one number.
constexpr AnswerItem kOnlineUserKeys[] = {{"p2pcount=", AnswerKind::kInt, 0, sizeof(int32_t)}};
// Offset 0 with an int32 size means the record is read as one int32 at its start. The AnswerItem
// members after the size are not listed, so they take their default initializers, as with p2pcount
// above.
constexpr AnswerItem kSmartRecordKeys[] = {{"smart_record=", AnswerKind::kInt, 0, sizeof(int32_t)}};
constexpr AnswerItem kAlarmSwitchKeys[] = {{"alarmswitch=", AnswerKind::kInt, 0, sizeof(int32_t)}};

// One required number key that fills the language field.
constexpr AnswerItem kLanguageKeys[] = {
    REQ_NUM(tagSTRU_DOOR_BELL_VOICE_LANGUAGE, language, "language")};

// Both doorbell keys are required text fields.
constexpr AnswerItem kDoorbellUserKeys[] = {
    REQ_TEXT(tagSTRU_DOOR_BELL_USER, username, "doorbell_user"),
    REQ_TEXT(tagSTRU_DOOR_BELL_USER, password, "doorbell_pwd"),
};

// One required text key whose bound is the full wakeword array.
constexpr AnswerItem kWakeWordKeys[] = {REQ_TEXT(CameraWakeWordParam, wakeword, "wakeword")};

// All three ubr_wifi_ keys are required numbers.
constexpr AnswerItem kWifiModuleKeys[] = {
    REQ_NUM(CameraWifiModuleStatus, lock, "ubr_wifi_lock"),
    REQ_NUM(CameraWifiModuleStatus, light_status, "ubr_wifi_light_status"),
    REQ_NUM(CameraWifiModuleStatus, socket_status, "ubr_wifi_socket_status"),
};

// All six smart-light keys are required numbers.
constexpr AnswerItem kSmartLightKeys[] = {
    REQ_NUM(CameraSmartLightParam, light_switch, "light_switch"),
    REQ_NUM(CameraSmartLightParam, light_manul_time, "light_manul_time"),
    REQ_NUM(CameraSmartLightParam, light_auto_time, "light_auto_time"),
    REQ_NUM(CameraSmartLightParam, light_intensity, "light_intensity"),
    REQ_NUM(CameraSmartLightParam, adc_value, "adc_value"),
    REQ_NUM(CameraSmartLightParam, pir_intensity, "pir_intensity"),
};

// Five required SSID and password pairs, numbered 0 to 4, then the required wifi_use_no number.
constexpr AnswerItem kWifiListKeys[] = {
    REQ_TEXT(CameraWifiListParam, ssid0, "ssid0"), REQ_TEXT(CameraWifiListParam, pwd0, "pwd0"),
    REQ_TEXT(CameraWifiListParam, ssid1, "ssid1"), REQ_TEXT(CameraWifiListParam, pwd1, "pwd1"),
    REQ_TEXT(CameraWifiListParam, ssid2, "ssid2"), REQ_TEXT(CameraWifiListParam, pwd2, "pwd2"),
    REQ_TEXT(CameraWifiListParam, ssid3, "ssid3"), REQ_TEXT(CameraWifiListParam, pwd3, "pwd3"),
    REQ_TEXT(CameraWifiListParam, ssid4, "ssid4"), REQ_TEXT(CameraWifiListParam, pwd4, "pwd4"),
    REQ_NUM(CameraWifiListParam, wifi_use_no, "wifi_use_no"),
};

// Both switch keys are required, and each key matches its field name.
constexpr AnswerItem kWebTelnetKeys[] = {
    REQ_NUM(tagWebTelnetOnOff, WWWSwitch, "WWWSwitch"),
    REQ_NUM(tagWebTelnetOnOff, TelnetSwitch, "TelnetSwitch"),
};

// One required number key.
constexpr AnswerItem kBuzzerKeys[] = {REQ_NUM(tagParamBuzzer, buzzer, "buzzer")};

// One required number key.
constexpr AnswerItem kP2pUserKeys[] = {REQ_NUM(tagP2PUser, p2pused, "p2pused")};

// All seven battery-doorbell keys are required numbers.
constexpr AnswerItem kBatDoorbellKeys[] = {
    REQ_NUM(tagBatDoorStatus, messagerecord, "messagerecord"),
    REQ_NUM(tagBatDoorStatus, messagerecord_times, "messagerecord_times"),
    REQ_NUM(tagBatDoorStatus, pir_enable, "pir_enable"),
    REQ_NUM(tagBatDoorStatus, pir_alarm_count, "pir_alarm_count"),
    REQ_NUM(tagBatDoorStatus, broenable, "broenable"),
    REQ_NUM(tagBatDoorStatus, bat_low_alert, "bat_low_alert"),
    REQ_NUM(tagBatDoorStatus, pir_alarm_record, "pir_alarm_record"),
};

#undef REQ_NUM
#undef REQ_TEXT
#undef OPT_NUM
#undef OPT_TEXT

// Keys of list entries, "stem[i]=": field `f` of the entry type E, read
// entry by entry (AnswerReader::Read's entry number is the index).
#define QVT_ENTRY(kind, E, f, key, size) \
  AnswerItem { key, AnswerKind::kind, offsetof(E, f), size, AnswerIndex::kEntry, 1, false }
// At entry 2, for example, stem "ap_mode" gives the key "ap_mode[2]=". Entry items are never
// required, so a missing key only leaves its field as it was.
#define QVT_ENTRY_NUM(E, f, stem) QVT_ENTRY(kInt, E, f, stem "[%d]=", sizeof(int32_t))
// Text entry fields get their own array size as the bound, just as plain text keys do.
#define QVT_ENTRY_TEXT(E, f, stem) QVT_ENTRY(kText, E, f, stem "[%d]=", sizeof(E::f))
// Keys of a grid row, "stem[i][j]=": field `f` of entry j of row i.
#define QVT_GRID_ROW(kind, E, f, stem, size, n)                                                  \
  AnswerItem {                                                                                    \
    stem "[%d][%d]=", AnswerKind::kind, offsetof(E, f), size, AnswerIndex::kGrid, n, false, sizeof(E) \
  }

using ScanEntry = tag_STRU_WIFI_SEARCH_RESULT;
// The ssid entry is written out in full because its key text differs from the QVT_ENTRY_TEXT form.
// mac and both dbm values are text, while security, mode and channel are numbers.
constexpr AnswerItem kWifiScanKeys[] = {
    // The device writes a blank before the "=" of the name.
    QVT_ENTRY(kText, ScanEntry, ssid, "ap_ssid[%d] =", sizeof(ScanEntry::ssid)),
    QVT_ENTRY_TEXT(ScanEntry, mac, "ap_mac"),
    QVT_ENTRY_NUM(ScanEntry, security, "ap_security"),
    QVT_ENTRY_TEXT(ScanEntry, dbm0, "ap_dbm0"),
    QVT_ENTRY_TEXT(ScanEntry, dbm1, "ap_dbm1"),
    QVT_ENTRY_NUM(ScanEntry, mode, "ap_mode"),
    QVT_ENTRY_NUM(ScanEntry, channel, "ap_channel"),
};

using PushList = CameraPushServiceList;
using PushItem = CameraPushServiceItem;
// The capacity is derived from the items array itself, so resizing that array in the record type
// changes the cap on num= with no edit here.
constexpr int kPushMax = sizeof(PushList::items) / sizeof(PushItem);
// Seven keys per entry; entry 1, for example, reads "access_id[1]=" through "used[1]=".
constexpr AnswerItem kPushServiceKeys[] = {
    QVT_ENTRY_TEXT(PushItem, access_id, "access_id"),
    QVT_ENTRY_TEXT(PushItem, device_token, "device_token"),
    QVT_ENTRY_TEXT(PushItem, secret_key, "secret_key"),
    QVT_ENTRY_TEXT(PushItem, phone_id, "phone_id"),
    QVT_ENTRY_NUM(PushItem, environment, "environment"),
    QVT_ENTRY_NUM(PushItem, appdevicetype, "appdevicetype"),
    QVT_ENTRY_NUM(PushItem, used, "used"),
};

// The preset capacity is derived from the presets array, in the same way as kPushMax.
constexpr int kPresetMax = sizeof(tagPresetStatusList::presets) / sizeof(_PresetStatus);
// Each preset entry reads "presetnum[i]=" and "presetused[i]=".
constexpr AnswerItem kPresetKeys[] = {
    QVT_ENTRY_NUM(_PresetStatus, presetnum, "presetnum"),
    QVT_ENTRY_NUM(_PresetStatus, presetused, "presetused"),
};

using CamList = tagSTRU_ALARM_CAM_LIST;
using CamCode = tagSTRU_ALARM_CAM_CODE_STATUS;
// The number of rows ParseAlarmCamListAnswer reads, and also the element count of the alarmaudio
// keys.
constexpr int kAlarmCamZones = 8;
// Entries per row. Key "alarmcam[2][3]=" fills the alarmCam field of entry 3 in row 2.
constexpr int kAlarmCamPlaces = 4;
// Each item spans kAlarmCamPlaces entries that are sizeof(CamCode) apart, which is the stride
// passed last. The row index comes from the zone loop in ParseAlarmCamListAnswer, so
// "alarmkey[1][2]=" is read while zone 1's row is filled.
constexpr AnswerItem kAlarmCamRowKeys[] = {
    QVT_GRID_ROW(kInt, CamCode, alarmCam, "alarmcam", sizeof(int32_t), kAlarmCamPlaces),
    QVT_GRID_ROW(kText, CamCode, alarmKey, "alarmkey", sizeof(CamCode::alarmKey), kAlarmCamPlaces),
    QVT_GRID_ROW(kInt, CamCode, alarmPtz, "alarmptz", sizeof(int32_t), kAlarmCamPlaces),
};
// Indexed by element with a count of kAlarmCamZones, against the alarm_audio field; it is read
// once for the whole record, not inside the zone loop.
constexpr AnswerItem kAlarmCamKeys[] = {
    {"alarmaudio[%d]=", AnswerKind::kInt, offsetof(CamList, alarm_audio), sizeof(int32_t), AnswerIndex::kElement,
     kAlarmCamZones, false},
};

using PtzList = CameraAlarmPtzList;
using PtzItem = CameraAlarmPtzItem;
// ParseAlarmPtzListAnswer reads every one of these entries, since no count key limits it.
constexpr int kAlarmPtzMax = sizeof(PtzList::items) / sizeof(PtzItem);
// Eight keys per entry; the field using_ is filled from key "using[i]=".
constexpr AnswerItem kAlarmPtzKeys[] = {
    QVT_ENTRY_NUM(PtzItem, using_, "using"),   QVT_ENTRY_NUM(PtzItem, bound, "bound"),
    QVT_ENTRY_NUM(PtzItem, zone, "zone"),      QVT_ENTRY_NUM(PtzItem, sit, "sit"),
    QVT_ENTRY_TEXT(PtzItem, name, "name"),     QVT_ENTRY_NUM(PtzItem, number, "number"),
    QVT_ENTRY_NUM(PtzItem, ptzspeed, "ptzspeed"), QVT_ENTRY_NUM(PtzItem, scenetype, "scenetype"),
};

// One grid row per day. ParseAlarmTimesAnswer passes the day as the row index.
constexpr int kAlarmTimesDays = 7;
// Key "starthour[3][1]=" fills starthour of segment 1 on day 3.
constexpr int kAlarmTimesSegments = 4;
// The four time fields of each segment; all are optional grid keys.
constexpr AnswerItem kAlarmTimesRowKeys[] = {
    QVT_GRID_ROW(kInt, _timesegment, starthour, "starthour", sizeof(int32_t), kAlarmTimesSegments),
    QVT_GRID_ROW(kInt, _timesegment, startmin, "startmin", sizeof(int32_t), kAlarmTimesSegments),
    QVT_GRID_ROW(kInt, _timesegment, endhour, "endhour", sizeof(int32_t), kAlarmTimesSegments),
    QVT_GRID_ROW(kInt, _timesegment, endmin, "endmin", sizeof(int32_t), kAlarmTimesSegments),
};

// Offset 0 with a count of 16, so the indexed alarmswitch values are matched against the start of
// the record.
constexpr AnswerItem kAreaAlarmSwitchKeys[] = {
    {"alarmswitch[%d]=", AnswerKind::kInt, 0, sizeof(int32_t), AnswerIndex::kElement, 16, false},
};

using RecordFile = tag_STRU_SDCARD_RECORD_FILE;
// The stems carry a literal 0, so entry 4 reads "record_name0[4]=", "record_size0[4]=" and so on.
// No key touches the total and number fields that ParseRecordFileList sets.
constexpr AnswerItem kRecordFileKeys[] = {
    QVT_ENTRY_TEXT(RecordFile, name, "record_name0"),
    QVT_ENTRY_NUM(RecordFile, size, "record_size0"),
    QVT_ENTRY_NUM(RecordFile, time, "record_time0"),
    QVT_ENTRY_NUM(RecordFile, alarm, "record_alarm0"),
};

// One device-log entry while the answer is read.
struct LogEntry {
  // Starts at 0 in ParseDeviceLog, so an entry without a time key reports 0.
  int32_t time;
  // Starts at -1 in ParseDeviceLog, so an entry without a type key reports -1 and not 0.
  int32_t type;
};
// Per-entry keys "type[i]=" and "time[i]=" that fill the local LogEntry.
constexpr AnswerItem kDeviceLogKeys[] = {
    QVT_ENTRY_NUM(LogEntry, type, "type"),
    QVT_ENTRY_NUM(LogEntry, time, "time"),
};

#undef QVT_GRID_ROW
#undef QVT_ENTRY_TEXT
#undef QVT_ENTRY_NUM
#undef QVT_ENTRY

// Reads `count` entries of `size` bytes from `first` on.
void ReadEntries(const AnswerReader& text, void* first, size_t size, int count, std::span<const AnswerItem> keys) {
  // Byte arithmetic puts entry i at first + i * size; with a size of 40, for example, entry 3
  // starts 120 bytes in.
  auto* entry = static_cast<uint8_t*>(first);
  // Passing i as the entry number fills the "[%d]" in each key. The result of Read is ignored, so
  // an entry with no matching keys keeps whatever it held.
  for (int i = 0; i < count; ++i) text.Read(keys, entry + static_cast<size_t>(i) * size, AnswerRead::kReadAll, i);
}

// The count of a list answer, capped at the list's capacity. 0 when the key
// is missing, empty, zero or negative: such a list is not reported (a
// negative count would only reach the caller as a count that indexes
// nothing).
int ReadListCount(const AnswerReader& text, const char* key, int capacity) {
  // Starts at 0, so the check below yields 0 unless the reader stores a value.
  int32_t count = 0;
  text.GetIntValue(key, &count);
  // A missing, zero or negative count ends the list here; the caller then leaves the record
  // untouched.
  if (count <= 0) return 0;
  // For example, a count of 50 against a capacity of 20 returns 20.
  return std::min<int32_t>(count, capacity);
}

// Reads a count key, stores it in the record's leading count field and
// fills that many entries of `size` bytes from `first` on.
int ParseCountedList(const char* answer, void* record, const char* count_key, int capacity, void* first,
                     size_t size, std::span<const AnswerItem> keys) {
  const AnswerReader text(answer);
  const int32_t count = ReadListCount(text, count_key, capacity);
  // Returning 0 before any write leaves the cleared record as it was, and the answer is dropped.
  if (count == 0) return 0;
  // The capped count goes into the record's first four bytes, so every record passed here must
  // begin with an int32 count field.
  memcpy(record, &count, sizeof(count));
  // Entries past the capped count are never read, even when the answer lists more.
  ReadEntries(text, first, size, count, keys);
  return 1;
}

// ASCII digits only; a sign or a blank counts as not a digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a value is the number 0: "0" not followed by another digit.
bool IsZeroAt(const char* value) { return value && value[0] == '0' && !IsDigit(value[1]); }

}  // namespace

// Parsers that read a plain key list.
#define QVT_KEY_LIST_PARSER(name, keys) \
  int name(const char* answer, void* record) { return AnswerReader(answer).Read(keys, record) ? 1 : 0; }
// Each line defines a parser that returns 1 exactly when Read reports success over its table. Read
// is called with no read mode or entry number, unlike the list readers, which pass
// AnswerRead::kReadAll.
QVT_KEY_LIST_PARSER(ParseNetworkAnswer, kNetworkKeys)
QVT_KEY_LIST_PARSER(ParseUsersAnswer, kUsersKeys)
QVT_KEY_LIST_PARSER(ParseDdnsAnswer, kDdnsKeys)
QVT_KEY_LIST_PARSER(ParseFtpAnswer, kFtpKeys)
QVT_KEY_LIST_PARSER(ParseMailAnswer, kMailKeys)
QVT_KEY_LIST_PARSER(ParseWifiAnswer, kWifiKeys)
QVT_KEY_LIST_PARSER(ParseDatetimeAnswer, kDatetimeKeys)
QVT_KEY_LIST_PARSER(ParseAlarmAnswer, kAlarmKeys)
QVT_KEY_LIST_PARSER(ParseRecordScheduleAnswer, kRecordScheduleKeys)
QVT_KEY_LIST_PARSER(ParseCameraParamsAnswer, kCameraParamsKeys)
QVT_KEY_LIST_PARSER(ParseStatusAnswer, kStatusKeys)
QVT_KEY_LIST_PARSER(ParseApWifiAnswer, kApWifiKeys)
QVT_KEY_LIST_PARSER(ParseLoginAnswer, kLoginKeys)
QVT_KEY_LIST_PARSER(ParseOnvifAnswer, kOnvifKeys)
QVT_KEY_LIST_PARSER(ParseRtspAnswer, kRtspKeys)
QVT_KEY_LIST_PARSER(ParseOnlineUserAnswer, kOnlineUserKeys)
QVT_KEY_LIST_PARSER(ParseLanguageAnswer, kLanguageKeys)
QVT_KEY_LIST_PARSER(ParseDoorbellUserAnswer, kDoorbellUserKeys)
QVT_KEY_LIST_PARSER(ParseWakeWordAnswer, kWakeWordKeys)
QVT_KEY_LIST_PARSER(ParseWifiModuleAnswer, kWifiModuleKeys)
QVT_KEY_LIST_PARSER(ParseSmartLightAnswer, kSmartLightKeys)
QVT_KEY_LIST_PARSER(ParseWifiListAnswer, kWifiListKeys)
QVT_KEY_LIST_PARSER(ParseSmartRecordAnswer, kSmartRecordKeys)
QVT_KEY_LIST_PARSER(ParseWebTelnetAnswer, kWebTelnetKeys)
QVT_KEY_LIST_PARSER(ParseBuzzerAnswer, kBuzzerKeys)
QVT_KEY_LIST_PARSER(ParseAlarmSwitchAnswer, kAlarmSwitchKeys)
QVT_KEY_LIST_PARSER(ParseP2pUserAnswer, kP2pUserKeys)
QVT_KEY_LIST_PARSER(ParseBatDoorbellAnswer, kBatDoorbellKeys)
#undef QVT_KEY_LIST_PARSER

int ParsePtzAnswer(const char* answer, void* record) {
  // One reader serves both the key table and the sixteen preset lookups below.
  const AnswerReader text(answer);
  // A failed table read returns 0 before the preset flags are touched.
  if (!text.Read(kPtzKeys, record)) return 0;
  // The suffixes run 0 to 9, then a to f, one key per preset slot.
  static constexpr const char* kPresetKeys[16] = {
      "preset0=", "preset1=", "preset2=", "preset3=", "preset4=", "preset5=",
      "preset6=", "preset7=", "preset8=", "preset9=", "preseta=", "presetb=",
      "presetc=", "presetd=", "presete=", "presetf="};
  // Zeroed, so all sixteen flags stay 0 when preset0 is absent.
  uint8_t on_off[16] = {};
  int32_t value = 0;
  // Only the presence of preset0 decides whether the other fifteen keys are looked up.
  if (text.GetIntValue(kPresetKeys[0], &value)) {
    on_off[0] = static_cast<uint8_t>(value);
    for (int i = 1; i < 16; ++i) {
      // Reset on each pass so that a missing key gives 0 and not the previous preset's value.
      value = 0;
      text.GetIntValue(kPresetKeys[i], &value);
      on_off[i] = static_cast<uint8_t>(value);  // the low byte only
    }
  }
  // The copy runs even when preset0 was absent, so ptz_preset_on_off always ends up as the sixteen
  // values gathered here.
  memcpy(static_cast<uint8_t*>(record) + offsetof(tag_STRU_PTZ_PARAMS, ptz_preset_on_off), on_off,
         sizeof(on_off));
  // Succeeds whenever the required PTZ keys were read, whatever the preset keys held.
  return 1;
}

int ParseWifiScanAnswer(const char* answer, void* record) {
  auto* list = static_cast<tag_STRU_WIFI_SEARCH_RESULT_LIST*>(record);
  // The ap_number count is capped at kWifiSearchResultMax and stored as the list's leading count;
  // a missing, zero or negative count returns 0.
  if (!ParseCountedList(answer, record, "ap_number=", kWifiSearchResultMax, list->wifi, sizeof(ScanEntry),
                        kWifiScanKeys)) {
    return 0;
  }
  // The loop bound is the count just stored, so it never goes past the capped number of entries
  // read.
  for (int i = 0; i < list->wifiCount; ++i) DebugPrint("index:%d ssid:%s", i, list->wifi[i].ssid);
  return 1;
}

int ParsePushServiceListAnswer(const char* answer, void* record) {
  // num= is capped at kPushMax; a missing or non-positive count returns 0 and the list is not
  // reported.
  return ParseCountedList(answer, record, "num=", kPushMax, static_cast<PushList*>(record)->items,
                          sizeof(PushItem), kPushServiceKeys);
}

// The count is capped at kPresetMax, and the entries read "presetnum[i]=" and "presetused[i]=".
int ParsePresetStatusAnswer(const char* answer, void* record) {
  // The count key carries the blank in front of it.
  return ParseCountedList(answer, record, " num=", kPresetMax, static_cast<tagPresetStatusList*>(record)->presets,
                          sizeof(_PresetStatus), kPresetKeys);
}

int ParseAlarmCamListAnswer(const char* answer, void* record) {
  const AnswerReader text(answer);
  auto* list = static_cast<CamList*>(record);
  // Each zone passes its index as the grid row, so zone 3 reads "alarmcam[3][j]=" into
  // list->list[3].
  for (int zone = 0; zone < kAlarmCamZones; ++zone) {
    text.Read(kAlarmCamRowKeys, list->list[zone], AnswerRead::kReadAll, zone);
  }
  // The audio values are read once against the whole record, with no entry number.
  text.Read(kAlarmCamKeys, record, AnswerRead::kReadAll);
  int32_t arming = 0;
  // zone_arming is written only when zonestatus= is found; otherwise it keeps its cleared value.
  if (text.GetIntValue("zonestatus=", &arming)) {
    memcpy(static_cast<uint8_t*>(record) + offsetof(CamList, zone_arming), &arming, sizeof(arming));
  }
  // Always succeeds, so the record is reported even when no key matched.
  return 1;
}

int ParseAlarmPtzListAnswer(const char* answer, void* record) {
  // Reads all kAlarmPtzMax entries without a count key. Entries the answer lacks keep their
  // cleared contents, and the parser always returns 1.
  ReadEntries(AnswerReader(answer), static_cast<PtzList*>(record)->items, sizeof(PtzItem), kAlarmPtzMax, kAlarmPtzKeys);
  return 1;
}

int ParseAlarmTimesAnswer(const char* answer, void* record) {
  const AnswerReader text(answer);
  auto* times = static_cast<tagAlarmTimes*>(record);
  // Each day is one grid row of four segments in times->segments[day].
  for (int day = 0; day < kAlarmTimesDays; ++day) {
    text.Read(kAlarmTimesRowKeys, times->segments[day], AnswerRead::kReadAll, day);
  }
  // Always succeeds, even when no time key was found.
  return 1;
}

int ParseAreaAlarmSwitchAnswer(const char* answer, void* record) {
  // The result of Read is ignored, so this parser always returns 1.
  AnswerReader(answer).Read(kAreaAlarmSwitchKeys, record, AnswerRead::kReadAll);
  return 1;
}

// Answer checks and list readers of the request builder.

int CAPCameraPacket::IsSetOk(const char* answer) {
  // Only the text right after "result=" is examined; for example, "result=0" and "result=\"ok\""
  // pass, while "result=01" or "result=-1" fall through to the status check.
  if (const char* result = FindKey(answer, "result=")) {
    if (strncmp(result, "\"ok\"", 4) == 0 || IsZeroAt(result)) return 1;
  }
  // FindKey returns null when status= is missing, and IsZeroAt treats null as not zero, so the
  // answer then counts as failed.
  return IsZeroAt(FindKey(answer, "status=")) ? 1 : 0;
}

int CAPCameraPacket::IsCheckUserOk(const char* answer) {
  // Without a result= key the user check fails outright; status= is not consulted here.
  const char* result = FindKey(answer, "result=");
  if (!result) return 0;
  if (*result == ' ') ++result;  // "result= 0" as well as "result=0"
  return IsZeroAt(result) ? 1 : 0;
}

int CAPCameraPacket::GetResultValue(const char* answer) {
  int32_t value = 0;
  // The key includes a trailing blank. kCameraNoResult comes back whenever GetIntValue reports no
  // value.
  return GetIntValue(answer, "result= ", &value) ? value : kCameraNoResult;
}

int CAPCameraPacket::ParseFileMd5(const char* answer, char* out, size_t capacity) {
  // A null buffer or zero capacity returns 0 before any lookup.
  if (!out || capacity == 0) return 0;
  // The key includes the blank after "=", and the value is bounded by capacity.
  return GetValue(answer, "filemd5= ", out, capacity);
}

int CAPCameraPacket::CopyAnswerText(const char* answer, char* out, size_t capacity) {
  if (!answer || !out || capacity == 0) return 0;
  // strnlen stops at capacity, so an answer with no terminator within capacity is never scanned
  // past it.
  const size_t length = strnlen(answer, capacity);
  // A length equal to capacity leaves no room for the terminator; with capacity 8, "abcdefg" (7)
  // is copied but "abcdefgh" (8) is rejected.
  if (length > capacity - 1) return 0;
  // length + 1 copies the terminator as well.
  memcpy(out, answer, length + 1);
  return 1;
}

void CAPCameraPacket::ParseRecordFileList(const char* answer, CameraSearchRecordCallback callback,
                                          void* context) {
  // A null context is rejected along with a null answer or callback, so nothing is reported in any
  // of these cases.
  if (!answer || !callback || !context) return;
  const AnswerReader text(answer);
  int32_t count = 0;
  // count stays 0 unless the reader stores a value, so a missing key also leads to the single
  // empty record below.
  text.GetIntValue("record_num0=", &count);
  if (count == 0) {  // the search found nothing: one empty record says so
    tag_STRU_SDCARD_RECORD_FILE none{};
    callback(&none, context);
    return;
  }
  // A negative count reports nothing at all, not even the empty record.
  if (count < 0) return;
  // Caps the number of files read and reported at kCameraRecordSearchMax.
  count = std::min<int32_t>(count, kCameraRecordSearchMax);
  std::vector<tag_STRU_SDCARD_RECORD_FILE> files(static_cast<size_t>(count));
  // total and number are set before the entries are read, and no record-file key overwrites them;
  // a count of 3 gives numbers 1, 2 and 3, each with total 3.
  for (int32_t i = 0; i < count; ++i) {
    files[static_cast<size_t>(i)].total = count;
    files[static_cast<size_t>(i)].number = i + 1;
  }
  ReadEntries(text, files.data(), sizeof(RecordFile), count, kRecordFileKeys);
  // The vector belongs to this function, so each pointer passed to the callback is valid only
  // during that call.
  for (const tag_STRU_SDCARD_RECORD_FILE& file : files) callback(&file, context);
}

void CAPCameraPacket::ParseDeviceLog(const char* answer, CameraDeviceLogCallback callback,
                                     void* context) {
  if (!answer || !callback || !context) return;
  const AnswerReader text(answer);
  int32_t count = 0;
  // count stays 0 unless the reader stores a value.
  text.GetIntValue("logcnt=", &count);
  // Unlike the record-file list, a missing, zero or negative count reports nothing.
  if (count <= 0) return;
  // Caps the number of entries read and reported at kCameraDeviceLogMax.
  count = std::min<int32_t>(count, kCameraDeviceLogMax);
  // Each entry starts as time 0 and type -1, which shows through when its keys are absent.
  std::vector<LogEntry> entries(static_cast<size_t>(count), LogEntry{0, -1});
  ReadEntries(text, entries.data(), sizeof(LogEntry), count, kDeviceLogKeys);
  for (int32_t i = 0; i < count; ++i) {
    const LogEntry& e = entries[static_cast<size_t>(i)];
    // The callback gets the capped count, the 0-based index, then time and type, once per entry in
    // order.
    callback(count, i, e.time, e.type, context);
  }
}
