/*
 * Builds the static table of camera commands: for each code, its printable name, kind, CGI path,
 * record size, request framing, transport op, answer rule and size, and the ordered key list a
 * plain set request sends. Rows come from four shape makers (Get, Set, Action, Query) and are
 * refined by chained Row setters, each of which returns a changed copy, all inside constant
 * expressions. Compile-time checks keep the table in strictly ascending code order, keep each
 * field inside a record of positive size and keep each answer within the dispatcher's buffer.
 * CameraCommands exposes the whole table, and FindCameraCommand looks one code up by binary
 * search, which depends on that ordering.
 */
#include "sdk/camera/camera_commands.h"

#include <algorithm>

#include "sdk/camera/camera_answer_parsers.h"
#include "sdk/camera/camera_records.h"
#include "sdk/camera/camera_set_builders.h"

namespace {

using Kind = CameraCommandKind;
using Frame = CameraRequestFrame;
using Op = CameraRequestOp;
using Rule = CameraAnswerRule;

// Key=value lists of the plain set commands, in the order they are sent
// (often not the order of the record's fields).

constexpr CameraField kNetworkFields[] = {
    QVT_TEXT(tag_STRU_NETWORK_PARAMS, ipaddr, "ipaddr"),
    QVT_TEXT(tag_STRU_NETWORK_PARAMS, netmask, "mask"),
    QVT_TEXT(tag_STRU_NETWORK_PARAMS, gatway, "gateway"),
    QVT_TEXT(tag_STRU_NETWORK_PARAMS, dns1, "dns1"),
    QVT_TEXT(tag_STRU_NETWORK_PARAMS, dns2, "dns2"),
    QVT_I32(tag_STRU_NETWORK_PARAMS, dhcp, "dhcp"),
    QVT_I32(tag_STRU_NETWORK_PARAMS, port, "port"),
};

// All three user names go out before all three passwords, so the keys are grouped rather than
// paired user1, pwd1.
constexpr CameraField kUsersFields[] = {
    QVT_TEXT(tag_STRU_USER_INFO, user1, "user1"), QVT_TEXT(tag_STRU_USER_INFO, user2, "user2"),
    QVT_TEXT(tag_STRU_USER_INFO, user3, "user3"), QVT_TEXT(tag_STRU_USER_INFO, pwd1, "pwd1"),
    QVT_TEXT(tag_STRU_USER_INFO, pwd2, "pwd2"),   QVT_TEXT(tag_STRU_USER_INFO, pwd3, "pwd3"),
};

// The two integer members come first and last around the text members; the listed order is the
// order the keys appear in the request.
constexpr CameraField kDdnsFields[] = {
    QVT_I32(tag_STRU_DDNS_PARAMS, service, "service"),
    QVT_TEXT(tag_STRU_DDNS_PARAMS, user, "user"),
    QVT_TEXT(tag_STRU_DDNS_PARAMS, pwd, "pwd"),
    QVT_TEXT(tag_STRU_DDNS_PARAMS, host, "host"),
    QVT_TEXT(tag_STRU_DDNS_PARAMS, proxy_svr, "proxy_svr"),
    QVT_I32(tag_STRU_DDNS_PARAMS, proxy_port, "proxy_port"),
    QVT_I32(tag_STRU_DDNS_PARAMS, ddns_mode, "ddns_mode"),
};

// The server member svr_ftp is sent under the shorter key "svr", so a search for the member name
// will not find the wire key.
constexpr CameraField kFtpFields[] = {
    QVT_TEXT(tag_STRU_FTP_PARAMS, svr_ftp, "svr"),
    QVT_I32(tag_STRU_FTP_PARAMS, port, "port"),
    QVT_TEXT(tag_STRU_FTP_PARAMS, user, "user"),
    QVT_TEXT(tag_STRU_FTP_PARAMS, pwd, "pwd"),
    QVT_TEXT(tag_STRU_FTP_PARAMS, dir, "dir"),
    QVT_I32(tag_STRU_FTP_PARAMS, mode, "mode"),
    QVT_I32(tag_STRU_FTP_PARAMS, upload_interval, "upload_interval"),
};

// The record's port member is sent as "smtpport"; the quoted string, not the member name, is what
// the request carries.
constexpr CameraField kMailFields[] = {
    QVT_TEXT(tag_STRU_MAIL_PARAMS, sender, "sender"),
    QVT_TEXT(tag_STRU_MAIL_PARAMS, receiver1, "receiver1"),
    QVT_TEXT(tag_STRU_MAIL_PARAMS, receiver2, "receiver2"),
    QVT_TEXT(tag_STRU_MAIL_PARAMS, receiver3, "receiver3"),
    QVT_TEXT(tag_STRU_MAIL_PARAMS, receiver4, "receiver4"),
    QVT_I32(tag_STRU_MAIL_PARAMS, ssl, "ssl"),
    QVT_TEXT(tag_STRU_MAIL_PARAMS, svr, "svr"),
    QVT_I32(tag_STRU_MAIL_PARAMS, port, "smtpport"),
    QVT_I32(tag_STRU_MAIL_PARAMS, smtpupload, "smtpupload"),
    QVT_TEXT(tag_STRU_MAIL_PARAMS, user, "user"),
    QVT_TEXT(tag_STRU_MAIL_PARAMS, pwd, "pwd"),
};

// The set_misc key list reads from the PTZ record, and disable_preset goes out as "ptz_dispreset".
constexpr CameraField kMiscFields[] = {
    QVT_I32(tag_STRU_PTZ_PARAMS, ptz_patrol_rate, "ptz_patrol_rate"),
    QVT_I32(tag_STRU_PTZ_PARAMS, ptz_patrol_up_rate, "ptz_patrol_up_rate"),
    QVT_I32(tag_STRU_PTZ_PARAMS, ptz_patrol_down_rate, "ptz_patrol_down_rate"),
    QVT_I32(tag_STRU_PTZ_PARAMS, ptz_patrol_left_rate, "ptz_patrol_left_rate"),
    QVT_I32(tag_STRU_PTZ_PARAMS, ptz_patrol_right_rate, "ptz_patrol_right_rate"),
    QVT_I32(tag_STRU_PTZ_PARAMS, disable_preset, "ptz_dispreset"),
    QVT_I32(tag_STRU_PTZ_PARAMS, ptz_preset, "ptz_preset"),
    QVT_I32(tag_STRU_PTZ_PARAMS, led_mode, "led_mode"),
    QVT_I32(tag_STRU_PTZ_PARAMS, ptz_run_times, "ptz_run_times"),
};

// wpa_psk is the one entry here declared with QVT_ENCODED_TEXT; every other text member uses
// QVT_TEXT.
constexpr CameraField kWifiFields[] = {
    QVT_I32(tag_STRU_WIFI_PARAMS, enable, "enable"),
    QVT_TEXT(tag_STRU_WIFI_PARAMS, ssid, "ssid"),
    QVT_I32(tag_STRU_WIFI_PARAMS, mode, "mode"),
    QVT_I32(tag_STRU_WIFI_PARAMS, encrypt, "encrypt"),
    QVT_I32(tag_STRU_WIFI_PARAMS, authtype, "authtype"),
    QVT_I32(tag_STRU_WIFI_PARAMS, keyformat, "keyformat"),
    QVT_I32(tag_STRU_WIFI_PARAMS, defkey, "defkey"),
    QVT_TEXT(tag_STRU_WIFI_PARAMS, key1, "key1"),
    QVT_TEXT(tag_STRU_WIFI_PARAMS, key2, "key2"),
    QVT_TEXT(tag_STRU_WIFI_PARAMS, key3, "key3"),
    QVT_TEXT(tag_STRU_WIFI_PARAMS, key4, "key4"),
    QVT_I32(tag_STRU_WIFI_PARAMS, key1_bits, "key1_bits"),
    QVT_I32(tag_STRU_WIFI_PARAMS, key2_bits, "key2_bits"),
    QVT_I32(tag_STRU_WIFI_PARAMS, key3_bits, "key3_bits"),
    QVT_I32(tag_STRU_WIFI_PARAMS, key4_bits, "key4_bits"),
    QVT_ENCODED_TEXT(tag_STRU_WIFI_PARAMS, wpa_psk, "wpa_psk"),
    QVT_I32(tag_STRU_WIFI_PARAMS, channel, "channel"),
};

// Expands to three i32 fields for one day; string literal concatenation builds the keys, so
// QVT_SCHEDULE_DAY(T, mon) gives "schedule_mon_0", "schedule_mon_1" and "schedule_mon_2" reading
// members schedule_mon_0 to schedule_mon_2 of T.
#define QVT_SCHEDULE_DAY(T, d)                                  \
  QVT_I32(T, schedule_##d##_0, "schedule_" #d "_0"),            \
      QVT_I32(T, schedule_##d##_1, "schedule_" #d "_1"),        \
      QVT_I32(T, schedule_##d##_2, "schedule_" #d "_2")
// Seven days from Sunday to Saturday, three fields each, so one use inserts 21 consecutive fields;
// the record type must have all 21 schedule members.
#define QVT_SCHEDULE_WEEK(T)                                                               \
  QVT_SCHEDULE_DAY(T, sun), QVT_SCHEDULE_DAY(T, mon), QVT_SCHEDULE_DAY(T, tue),            \
      QVT_SCHEDULE_DAY(T, wed), QVT_SCHEDULE_DAY(T, thu), QVT_SCHEDULE_DAY(T, fri),        \
      QVT_SCHEDULE_DAY(T, sat)

// The 21 schedule fields sit between schedule_enable and alarm_audio, and several members go out
// under other keys (alarmpresetsit as "preset", iolinkage_level as "ioout_level", call_sound as
// "alarm_call_sound").
constexpr CameraField kAlarmFields[] = {
    QVT_I32(tag_STRU_ALARM_PARAMS, motion_armed, "motion_armed"),
    QVT_I32(tag_STRU_ALARM_PARAMS, motion_sensitivity, "motion_sensitivity"),
    QVT_I32(tag_STRU_ALARM_PARAMS, input_armed, "input_armed"),
    QVT_I32(tag_STRU_ALARM_PARAMS, ioin_level, "ioin_level"),
    QVT_I32(tag_STRU_ALARM_PARAMS, alarmpresetsit, "preset"),
    QVT_I32(tag_STRU_ALARM_PARAMS, iolinkage, "iolinkage"),
    QVT_I32(tag_STRU_ALARM_PARAMS, iolinkage_level, "ioout_level"),
    QVT_I32(tag_STRU_ALARM_PARAMS, mail, "mail"),
    QVT_I32(tag_STRU_ALARM_PARAMS, upload_interval, "upload_interval"),
    QVT_I32(tag_STRU_ALARM_PARAMS, schedule_enable, "schedule_enable"),
    QVT_SCHEDULE_WEEK(tag_STRU_ALARM_PARAMS),
    QVT_I32(tag_STRU_ALARM_PARAMS, alarm_audio, "alarm_audio"),
    QVT_I32(tag_STRU_ALARM_PARAMS, alarm_temp, "alarm_temp"),
    QVT_I32(tag_STRU_ALARM_PARAMS, record, "record"),
    QVT_I32(tag_STRU_ALARM_PARAMS, pirenable, "pirenable"),
    QVT_I32(tag_STRU_ALARM_PARAMS, call_sound, "alarm_call_sound"),
};

// record_time is sent as "record_timer" and record_stream as "recordstream"; the week's schedule
// follows time_schedule_enable.
constexpr CameraField kRecordScheduleFields[] = {
    QVT_I32(tag_STRU_RECORDSCH_PARAMS, record_cover, "record_cover"),
    QVT_I32(tag_STRU_RECORDSCH_PARAMS, record_time, "record_timer"),
    QVT_I32(tag_STRU_RECORDSCH_PARAMS, time_schedule_enable, "time_schedule_enable"),
    QVT_SCHEDULE_WEEK(tag_STRU_RECORDSCH_PARAMS),
    QVT_I32(tag_STRU_RECORDSCH_PARAMS, record_audio, "record_audio"),
    QVT_I32(tag_STRU_RECORDSCH_PARAMS, record_stream, "recordstream"),
};

#undef QVT_SCHEDULE_WEEK
#undef QVT_SCHEDULE_DAY

// The factory key list is used by a row whose answer rule is kDropped, so the set result of this
// request is not reported through the table's set-result rule.
constexpr CameraField kFactoryFields[] = {
    QVT_TEXT(CameraFactoryParam, deviceid, "deviceid"),
    QVT_TEXT(CameraFactoryParam, mac, "mac"),
    QVT_TEXT(CameraFactoryParam, wifimac, "wifimac"),
    QVT_TEXT(CameraFactoryParam, server, "server"),
    QVT_I32(CameraFactoryParam, port, "port"),
    QVT_TEXT(CameraFactoryParam, username, "username"),
    QVT_TEXT(CameraFactoryParam, userpwd, "userpwd"),
    QVT_I32(CameraFactoryParam, heartbeat, "heartbeat"),
    QVT_I32(CameraFactoryParam, serviceindex, "serviceindex"),
    QVT_I32(CameraFactoryParam, mode, "mode"),
    QVT_TEXT(CameraFactoryParam, pnpserver, "pnpserver"),
    QVT_I32(CameraFactoryParam, pnpport, "pnpport"),
};

// One text key; the record is the alias alone.
constexpr CameraField kAliasFields[] = {QVT_TEXT(CameraAliasParam, alias, "alias")};

// The port member is spelled apswifi_port in both the member and the key, unlike its apwifi_
// neighbours.
constexpr CameraField kApWifiFields[] = {
    QVT_I32(tag_STRU_APWIFI_PARAM, apwifi_encrypt, "apwifi_encrypt"),
    QVT_I32(tag_STRU_APWIFI_PARAM, apswifi_port, "apswifi_port"),
    QVT_TEXT(tag_STRU_APWIFI_PARAM, apwifi_key, "apwifi_key"),
    QVT_TEXT(tag_STRU_APWIFI_PARAM, apwifi_ssid, "apwifi_ssid"),
    QVT_TEXT(tag_STRU_APWIFI_PARAM, apwifi_ipaddr, "apwifi_ipaddr"),
    QVT_TEXT(tag_STRU_APWIFI_PARAM, apwifi_mask, "apwifi_mask"),
    QVT_TEXT(tag_STRU_APWIFI_PARAM, apwifi_startip, "apwifi_startip"),
    QVT_TEXT(tag_STRU_APWIFI_PARAM, apwifi_endip, "apwifi_endip"),
};

// The member enable goes out as "onvifenable".
constexpr CameraField kOnvifFields[] = {QVT_I32(tagSTRU_ONVIF_PARAM, enable, "onvifenable")};

// Each RTSP member gets an "rtsp" prefix on the wire ("rtspenable", "rtspport", "rtspuser",
// "rtsppwd").
constexpr CameraField kRtspFields[] = {
    QVT_I32(tagSTRU_RTSP_PARAM, enable, "rtspenable"),
    QVT_I32(tagSTRU_RTSP_PARAM, port, "rtspport"),
    QVT_TEXT(tagSTRU_RTSP_PARAM, user, "rtspuser"),
    QVT_TEXT(tagSTRU_RTSP_PARAM, pwd, "rtsppwd"),
};

// Shared by the push-parameter and push-stop rows, which therefore send the same single "token"
// key.
constexpr CameraField kPushTokenFields[] = {QVT_TEXT(CameraPushTokenParam, token, "token")};

// audio_enable is sent under the generic key "value".
constexpr CameraField kAlarmCamControlFields[] = {
    QVT_I32(tagSTRU_ALARM_PTZ_CONTROL, command, "command"),
    QVT_I32(tagSTRU_ALARM_PTZ_CONTROL, audio_enable, "value"),
};

// clearAll goes out in lowercase as "clearall".
constexpr CameraField kAlarmCamFields[] = {
    QVT_I32(tagSTRU_ALARM_CAM_CODE, zone, "zone"),
    QVT_I32(tagSTRU_ALARM_CAM_CODE, sit, "sit"),
    QVT_I32(tagSTRU_ALARM_CAM_CODE, clearAll, "clearall"),
};

// The upgrade request's key list; its row sends it through Op::kTransmitFile and expects a
// transfer-step answer.
constexpr CameraField kUpgradeFields[] = {
    QVT_TEXT(tagSTRU_TRANSMIT_FILE, filename, "filename"),
    QVT_I32(tagSTRU_TRANSMIT_FILE, filetype, "filetype"),
    QVT_TEXT(tagSTRU_TRANSMIT_FILE, filever, "filever"),
    QVT_I32(tagSTRU_TRANSMIT_FILE, filesize, "filesize"),
    QVT_TEXT(tagSTRU_TRANSMIT_FILE, filemd5, "filemd5"),
    QVT_I32(tagSTRU_TRANSMIT_FILE, forceflag, "forceflag"),
};

// Records of one or two numbers: the first i32 goes out.
constexpr CameraField kConfirmFields[] = {{"confirm", 0, 0}};
// Offset 0 with text size 0 means a 4-byte number at the record's start, so this sends the first
// i32 of the record as "busy_flag".
constexpr CameraField kBusyFields[] = {{"busy_flag", 0, 0}};
// Used with a two-number record; only the first number (offset 0) goes out as "number".
constexpr CameraField kPresetNumberFields[] = {{"number", 0, 0}};
// The first i32 of a one-number record, sent as "smart_record".
constexpr CameraField kSmartRecordFields[] = {{"smart_record", 0, 0}};
// The first i32 of a one-number record, sent as "alarmswitch".
constexpr CameraField kAlarmSwitchFields[] = {{"alarmswitch", 0, 0}};
// The key is sent exactly as spelled here; the camera sees "conntrol_type".
constexpr CameraField kBatDoorControlFields[] = {{"conntrol_type", 0, 0}};

// One i32 key read from the language record.
constexpr CameraField kLanguageFields[] = {
    QVT_I32(tagSTRU_DOOR_BELL_VOICE_LANGUAGE, language, "language")};

// Three i32 keys; the record may hold more, but only these are sent.
constexpr CameraField kExtraFields[] = {
    QVT_I32(CameraExtraParam, close_ap, "close_ap"),
    QVT_I32(CameraExtraParam, close_mic, "close_mic"),
    QVT_I32(CameraExtraParam, maxfilecnt, "maxfilecnt"),
};

// The set row sends one CameraAlarmPtzItem, while the matching get parses a CameraAlarmPtzList.
constexpr CameraField kAlarmPtzFields[] = {
    QVT_I32(CameraAlarmPtzItem, clear, "clear"),
    QVT_I32(CameraAlarmPtzItem, sit, "sit"),
    QVT_I32(CameraAlarmPtzItem, zone, "zone"),
    QVT_I32(CameraAlarmPtzItem, bound, "bound"),
    QVT_I32(CameraAlarmPtzItem, ptzspeed, "ptzspeed"),
    QVT_I32(CameraAlarmPtzItem, scenetype, "scenetype"),
    QVT_I32(CameraAlarmPtzItem, number, "number"),
    QVT_TEXT(CameraAlarmPtzItem, name, "name"),
};

// Both the set and the check doorbell-user rows send these two keys, with username as
// "doorbell_user" and password as "doorbell_pwd".
constexpr CameraField kDoorbellUserFields[] = {
    QVT_TEXT(tagSTRU_DOOR_BELL_USER, username, "doorbell_user"),
    QVT_TEXT(tagSTRU_DOOR_BELL_USER, password, "doorbell_pwd"),
};

// The single key of the text-argument commands.
constexpr CameraField kFileNameKey[] = {{"filename", 0, 0}};
// Offset 0 and text size 0, like kFileNameKey; the text-argument rows pair it with
// BuildTextArgumentBody.
constexpr CameraField kTfFileNameKey[] = {{"tf_filename", 0, 0}};

// One text key read from the wake-word record.
constexpr CameraField kWakeWordFields[] = {QVT_TEXT(CameraWakeWordParam, wakeword, "wakeword")};

// The command and its value, as two i32 keys.
constexpr CameraField kWifiModuleFields[] = {
    QVT_I32(CameraWifiModuleControl, cmd, "cmd"),
    QVT_I32(CameraWifiModuleControl, value, "value"),
};

// Six i32 keys, listed in the order the request sends them.
constexpr CameraField kSmartLightFields[] = {
    QVT_I32(CameraSmartLightParam, light_switch, "light_switch"),
    QVT_I32(CameraSmartLightParam, light_manul_time, "light_manul_time"),
    QVT_I32(CameraSmartLightParam, light_auto_time, "light_auto_time"),
    QVT_I32(CameraSmartLightParam, light_intensity, "light_intensity"),
    QVT_I32(CameraSmartLightParam, adc_value, "adc_value"),
    QVT_I32(CameraSmartLightParam, pir_intensity, "pir_intensity"),
};

// Five networks as interleaved pairs, each ssidN followed by its pwdN.
constexpr CameraField kWifiListFields[] = {
    QVT_TEXT(CameraWifiListParam, ssid0, "ssid0"), QVT_TEXT(CameraWifiListParam, pwd0, "pwd0"),
    QVT_TEXT(CameraWifiListParam, ssid1, "ssid1"), QVT_TEXT(CameraWifiListParam, pwd1, "pwd1"),
    QVT_TEXT(CameraWifiListParam, ssid2, "ssid2"), QVT_TEXT(CameraWifiListParam, pwd2, "pwd2"),
    QVT_TEXT(CameraWifiListParam, ssid3, "ssid3"), QVT_TEXT(CameraWifiListParam, pwd3, "pwd3"),
    QVT_TEXT(CameraWifiListParam, ssid4, "ssid4"), QVT_TEXT(CameraWifiListParam, pwd4, "pwd4"),
};

// The set row sends one item of these keys, while the get row parses a CameraPushServiceList.
constexpr CameraField kPushServiceFields[] = {
    QVT_TEXT(CameraPushServiceItem, access_id, "access_id"),
    QVT_TEXT(CameraPushServiceItem, device_token, "device_token"),
    QVT_TEXT(CameraPushServiceItem, secret_key, "secret_key"),
    QVT_TEXT(CameraPushServiceItem, phone_id, "phone_id"),
    QVT_I32(CameraPushServiceItem, environment, "environment"),
    QVT_I32(CameraPushServiceItem, appdevicetype, "appdevicetype"),
    QVT_I32(CameraPushServiceItem, used, "used"),
};

// The keys keep the members' mixed-case spelling.
constexpr CameraField kWebTelnetFields[] = {
    QVT_I32(tagWebTelnetOnOff, WWWSwitch, "WWWSwitch"),
    QVT_I32(tagWebTelnetOnOff, TelnetSwitch, "TelnetSwitch"),
};

// Preset number then status, both as i32.
constexpr CameraField kPresetControlFields[] = {
    QVT_I32(CameraPresetControlParam, presetnum, "presetnum"),
    QVT_I32(CameraPresetControlParam, presetstatus, "presetstatus"),
};

// One i32 key read from the buzzer record.
constexpr CameraField kBuzzerFields[] = {QVT_I32(tagParamBuzzer, buzzer, "buzzer")};

// Seven i32 keys read from the battery doorbell record.
constexpr CameraField kBatDoorbellFields[] = {
    QVT_I32(tagBatDoorStatus, messagerecord, "messagerecord"),
    QVT_I32(tagBatDoorStatus, messagerecord_times, "messagerecord_times"),
    QVT_I32(tagBatDoorStatus, pir_enable, "pir_enable"),
    QVT_I32(tagBatDoorStatus, pir_alarm_count, "pir_alarm_count"),
    QVT_I32(tagBatDoorStatus, broenable, "broenable"),
    QVT_I32(tagBatDoorStatus, bat_low_alert, "bat_low_alert"),
    QVT_I32(tagBatDoorStatus, pir_alarm_record, "pir_alarm_record"),
};

// Pastes the slot number into both member and key, so QVT_PUSH_PLAN(7) reads motion_push_plan7 and
// sends "motion_push_plan7".
#define QVT_PUSH_PLAN(n) QVT_I32(CameraPushPlanParam, motion_push_plan##n, "motion_push_plan" #n)
// Three header numbers, 21 plan slots and the enable flag: 25 keys in this order; the record type
// must declare motion_push_plan1 to motion_push_plan21.
constexpr CameraField kPushPlanFields[] = {
    QVT_I32(CameraPushPlanParam, cmd, "cmd"),
    QVT_I32(CameraPushPlanParam, command, "command"),
    QVT_I32(CameraPushPlanParam, mark, "mark"),
    QVT_PUSH_PLAN(1),  QVT_PUSH_PLAN(2),  QVT_PUSH_PLAN(3),  QVT_PUSH_PLAN(4),  QVT_PUSH_PLAN(5),
    QVT_PUSH_PLAN(6),  QVT_PUSH_PLAN(7),  QVT_PUSH_PLAN(8),  QVT_PUSH_PLAN(9),  QVT_PUSH_PLAN(10),
    QVT_PUSH_PLAN(11), QVT_PUSH_PLAN(12), QVT_PUSH_PLAN(13), QVT_PUSH_PLAN(14), QVT_PUSH_PLAN(15),
    QVT_PUSH_PLAN(16), QVT_PUSH_PLAN(17), QVT_PUSH_PLAN(18), QVT_PUSH_PLAN(19), QVT_PUSH_PLAN(20),
    QVT_PUSH_PLAN(21),
    QVT_I32(CameraPushPlanParam, motion_push_plan_enable, "motion_push_plan_enable"),
};
#undef QVT_PUSH_PLAN

// Same cmd, command, mark header as the push plan, then a single plan slot and its enable flag.
constexpr CameraField kRecordPlanFields[] = {
    QVT_I32(CameraRecordPlanParam, cmd, "cmd"),
    QVT_I32(CameraRecordPlanParam, command, "command"),
    QVT_I32(CameraRecordPlanParam, mark, "mark"),
    QVT_I32(CameraRecordPlanParam, record_plan1, "record_plan1"),
    QVT_I32(CameraRecordPlanParam, record_plan_enable, "record_plan_enable"),
};

// The third trans_cmd_string layout: the shared header plus a type number.
constexpr CameraField kTransTypeFields[] = {
    QVT_I32(CameraTransCmdParam, cmd, "cmd"),
    QVT_I32(CameraTransCmdParam, command, "command"),
    QVT_I32(CameraTransCmdParam, mark, "mark"),
    QVT_I32(CameraTransCmdParam, type, "type"),
};

// The szFilename member goes out as "filename"; the row sends this list through Op::kPlayRecord.
constexpr CameraField kPlayRecordFields[] = {
    QVT_I32(tagRecordFilePlay, streamid, "streamid"),
    QVT_TEXT(tagRecordFilePlay, szFilename, "filename"),
    QVT_I32(tagRecordFilePlay, offset, "offset"),
};

// Ten fixed 256-byte text slots laid end to end, so file_3 spans bytes 768 to 1023 and the last
// slot ends at 2560.
constexpr CameraField kTfFileFields[] = {
    {"file_0", 0 * 256, 256}, {"file_1", 1 * 256, 256}, {"file_2", 2 * 256, 256},
    {"file_3", 3 * 256, 256}, {"file_4", 4 * 256, 256}, {"file_5", 5 * 256, 256},
    {"file_6", 6 * 256, 256}, {"file_7", 7 * 256, 256}, {"file_8", 8 * 256, 256},
    {"file_9", 9 * 256, 256},
};
// Pins the record layout the hand-written offsets above assume: the file array starts at offset 0
// and each slot is 256 bytes; any change to CameraTfFileList fails the build here instead of
// sending the wrong bytes.
static_assert(offsetof(CameraTfFileList, file) == 0 && sizeof(CameraTfFileList::file[0]) == 256);

// Row makers: the common shape of each kind, refined by the chained setters.
struct Row {
  // The row under construction; every setter edits a copy of it, so one base row can be refined in
  // several ways without the results sharing state.
  CameraCommandInfo c;

  // Implicit conversion lets the table be declared as CameraCommandInfo while its initializers are
  // chained Row expressions.
  constexpr operator CameraCommandInfo() const { return c; }
  // Replaces the frame Make chose from the CGI path; the DDNS, FTP, mail and record-page rows use
  // it.
  constexpr Row Short() const {
    Row r = *this;
    r.c.frame = Frame::kShort;
    return r;
  }
  // Sets rule and size together; size defaults to 0, so calling it without a size on a row that
  // already had an answer size zeroes that size.
  constexpr Row Answer(Rule rule, int32_t size = 0) const {
    Row r = *this;
    r.c.answer = rule;
    r.c.answer_size = size;
    return r;
  }
  // Overrides the code the answer is reported under, which Make sets to the row's own code;
  // CGI_GET_WIFI_SCAN_RESULT reports as CGI_WIFI_SCAN this way.
  constexpr Row ReportAs(int32_t code) const {
    Row r = *this;
    r.c.report_as = code;
    return r;
  }
  // Names a second command paired with this one in the table; 0 from Make means none. The
  // set-users, set-wifi, set-ONVIF and restore rows pair with CGI_REBOOT.
  constexpr Row FollowUp(int32_t code) const {
    Row r = *this;
    r.c.follow_up = code;
    return r;
  }
  // Replaces the op the shape maker chose, as for the firmware upload (kTransmitFile) and record
  // playback (kPlayRecord).
  constexpr Row Carried(Op op) const {
    Row r = *this;
    r.c.op = op;
    return r;
  }
  // Attaches a body builder; the rows that take one pass an empty key list, except the
  // text-argument rows, which keep their single key.
  constexpr Row Body(CameraBodyBuilder builder) const {
    Row r = *this;
    r.c.builder = builder;
    return r;
  }
  // Attaches the parser for the answer record; Get rows without one leave it null.
  constexpr Row Parse(CameraAnswerParser parser) const {
    Row r = *this;
    r.c.parser = parser;
    return r;
  }
};

// Common constructor behind all four shapes; the code fills both its own slot and a later slot
// that ReportAs can override, and the trailing slots start as 0 and null until the setters fill
// them.
constexpr Row Make(int32_t code, const char* name, Kind kind, const char* cgi, int32_t record_size,
                   Op op, Rule rule, int32_t answer_size, std::span<const CameraField> fields) {
  // A CGI path means the long frame; CGI_DEVICE_TEXT is the one row without a path, so it alone
  // gets Frame::kNone.
  const Frame frame = cgi ? Frame::kLong : Frame::kNone;
  return Row{{code, name, kind, cgi, record_size, frame, op, rule, answer_size, code, 0, fields,
              nullptr, nullptr}};
}

// No record; the answer is parsed into a record of `answer_size` bytes.
constexpr Row Get(int32_t code, const char* name, const char* cgi, int32_t answer_size) {
  // Record size 0: nothing is sent but the query, and answer_size is the size of the record the
  // parser fills.
  return Make(code, name, Kind::kGet, cgi, 0, Op::kQueryOrWrite, Rule::kRecord, answer_size, {});
}
// Sends a record of `size` bytes; the answer is a set result.
constexpr Row Set(int32_t code, const char* name, const char* cgi, int32_t size,
                  std::span<const CameraField> fields) {
  // Answer size 0, since a set result is not a record; record size and keys describe what is sent.
  return Make(code, name, Kind::kSet, cgi, size, Op::kWrite, Rule::kSetResult, 0, fields);
}
// No record; the answer is a set result unless refined.
constexpr Row Action(int32_t code, const char* name, const char* cgi) {
  // Nothing sent but the CGI call, and no answer record unless a setter changes the rule and size.
  return Make(code, name, Kind::kAction, cgi, 0, Op::kQueryOrWrite, Rule::kSetResult, 0, {});
}
// Sends a record or a text; the answer goes to a get-type callback.
constexpr Row Query(int32_t code, const char* name, const char* cgi, int32_t size, Op op,
                    std::span<const CameraField> fields = {}) {
  // The caller picks the op; the answer defaults to raw bytes, which several Query rows then
  // refine.
  return Make(code, name, Kind::kQuery, cgi, size, op, Rule::kRawBytes, 0, fields);
}

// Gives each row its code and a name spelled exactly like the constant, from one token.
#define CMD(id) id, #id

// Size of one record-file entry, used as the answer size of both record list queries.
constexpr int32_t kRecordFileSize = sizeof(tag_STRU_SDCARD_RECORD_FILE);
// Record size of the rows whose argument is a text rather than a record.
constexpr int32_t kText = kCameraTextArgument;

// Rows must stay in strictly ascending code order (checked below); insert a new command at its
// code's place. Three rows share "get_params.cgi" for gets and three share "trans_cmd_string.cgi",
// so a path does not identify a row. The paired rows are CGI_WIFI_SCAN and
// CGI_GET_WIFI_SCAN_RESULT, CGI_MAILTEST and CGI_TEST_MAIL, CGI_FTPTEST and CGI_TEST_FTP: the
// first answers kFollowUpOnly and names the second, which reports back under the first's code.
constexpr CameraCommandInfo kCommands[] = {
    Set(CMD(CGI_SET_NETWORK), "set_network.cgi", sizeof(tag_STRU_NETWORK_PARAMS), kNetworkFields).Body(BuildSetNetworkBody),
    Get(CMD(CGI_GET_PARAMS_NETWORK), "get_params.cgi", sizeof(tag_STRU_NETWORK_PARAMS))
        .Parse(ParseNetworkAnswer),
    Set(CMD(CGI_SET_USERS), "set_users.cgi", sizeof(tag_STRU_USER_INFO), kUsersFields).FollowUp(CGI_REBOOT),
    Get(CMD(CGI_GET_PARAMS_USERS), "get_params.cgi", sizeof(tag_STRU_USER_INFO))
        .Parse(ParseUsersAnswer),
    Set(CMD(CGI_SET_DDNS), "set_ddns.cgi", sizeof(tag_STRU_DDNS_PARAMS), kDdnsFields).Short(),
    Get(CMD(CGI_GET_PARAMS_DDNS), "get_params.cgi", sizeof(tag_STRU_DDNS_PARAMS))
        .Parse(ParseDdnsAnswer),
    Set(CMD(CGI_SET_FTP), "set_ftp.cgi", sizeof(tag_STRU_FTP_PARAMS), kFtpFields).Short(),
    Get(CMD(CGI_GET_PARAMS_FTP), "get_params.cgi", sizeof(tag_STRU_FTP_PARAMS))
        .Parse(ParseFtpAnswer),
    Set(CMD(CGI_SET_MAIL), "set_mail.cgi", sizeof(tag_STRU_MAIL_PARAMS), kMailFields).Short(),
    Get(CMD(CGI_GET_PARAMS_MAIL), "get_params.cgi", sizeof(tag_STRU_MAIL_PARAMS))
        .Parse(ParseMailAnswer),
    Set(CMD(CGI_SET_MISC), "set_misc.cgi", sizeof(tag_STRU_PTZ_PARAMS), kMiscFields),
    Get(CMD(CGI_GET_MISC), "get_misc.cgi", sizeof(tag_STRU_PTZ_PARAMS))
        .Parse(ParsePtzAnswer),
    Set(CMD(CGI_SET_WIFI), "set_wifi.cgi", sizeof(tag_STRU_WIFI_PARAMS), kWifiFields).FollowUp(CGI_REBOOT),
    Get(CMD(CGI_GET_PARAMS_WIFI), "get_params.cgi", sizeof(tag_STRU_WIFI_PARAMS))
        .Parse(ParseWifiAnswer),
    Action(CMD(CGI_WIFI_SCAN), "wifi_scan.cgi")
        .Answer(Rule::kFollowUpOnly)
        .FollowUp(CGI_GET_WIFI_SCAN_RESULT),
    Set(CMD(CGI_SET_DATETIME), "set_datetime.cgi", sizeof(tag_STRU_DATETIME_PARAMS), {}).Body(BuildSetDatetimeBody),
    Get(CMD(CGI_GET_PARAMS_DATETIME), "get_params.cgi", sizeof(tag_STRU_DATETIME_PARAMS))
        .Parse(ParseDatetimeAnswer),
    Set(CMD(CGI_SET_ALARM), "set_alarm.cgi", sizeof(tag_STRU_ALARM_PARAMS), kAlarmFields),
    Get(CMD(CGI_GET_PARAMS_ALARM), "get_params.cgi", sizeof(tag_STRU_ALARM_PARAMS))
        .Parse(ParseAlarmAnswer),
    Get(CMD(CGI_GET_RECORD), "get_record.cgi", sizeof(tag_STRU_RECORDSCH_PARAMS))
        .Parse(ParseRecordScheduleAnswer),
    Set(CMD(CGI_SET_RECORDSCH), "set_recordsch.cgi", sizeof(tag_STRU_RECORDSCH_PARAMS), kRecordScheduleFields),
    Action(CMD(CGI_SET_FORMATSD), "set_formatsd.cgi"),
    Get(CMD(CGI_GET_CAMERA_PARAMS), "get_camera_params.cgi", sizeof(tag_STRU_CAMERA_PARAMS))
        .Parse(ParseCameraParamsAnswer),
    Set(CMD(CGI_CAMERA_CONTROL), "camera_control.cgi", sizeof(CameraControlParam), {}).Body(BuildCameraControlBody),
    Set(CMD(CGI_SET_FACTORY_PARAM), "set_factory_param.cgi", sizeof(CameraFactoryParam), kFactoryFields)
        .Answer(Rule::kDropped),
    Action(CMD(CGI_REBOOT), "reboot.cgi"),
    Get(CMD(CGI_GET_STATUS), "get_status.cgi", sizeof(tag_STRU_STATUS_PARAMS))
        .Parse(ParseStatusAnswer),
    Set(CMD(CGI_SET_ALIAS), "set_alias.cgi", sizeof(CameraAliasParam), kAliasFields),
    Get(CMD(CGI_GET_APWIFI), "get_apwifi.cgi", sizeof(tag_STRU_APWIFI_PARAM))
        .Parse(ParseApWifiAnswer),
    Set(CMD(CGI_SET_APWIFI), "set_apwifi.cgi", sizeof(tag_STRU_APWIFI_PARAM), kApWifiFields),
    Get(CMD(CGI_LOGIN), "login.cgi", sizeof(CameraLoginParam))
        .Parse(ParseLoginAnswer),
    Query(CMD(CGI_GET_RECORD_FILE), "get_record_file.cgi", sizeof(_Search_File_t), Op::kSearchRecordFile)
        .Body(BuildRecordSearchBody)
        .Answer(Rule::kRecordFileList, kRecordFileSize),
    Get(CMD(CGI_GET_WIFI_SCAN_RESULT), "get_wifi_scan_result.cgi",
        sizeof(tag_STRU_WIFI_SEARCH_RESULT_LIST))
        .ReportAs(CGI_WIFI_SCAN)
        .Parse(ParseWifiScanAnswer),
    Action(CMD(CGI_CHECK_USER), "check_user.cgi").Answer(Rule::kLoginCheck),
    Get(CMD(CGI_GET_ONVIF), "get_onvif.cgi", sizeof(tagSTRU_ONVIF_PARAM))
        .Parse(ParseOnvifAnswer),
    Set(CMD(CGI_SET_ONVIF), "set_onvif.cgi", sizeof(tagSTRU_ONVIF_PARAM), kOnvifFields).FollowUp(CGI_REBOOT),
    Get(CMD(CGI_GET_RTSP), "get_rtsp.cgi", sizeof(tagSTRU_RTSP_PARAM))
        .Parse(ParseRtspAnswer),
    Set(CMD(CGI_SET_RTSP), "set_rtsp.cgi", sizeof(tagSTRU_RTSP_PARAM), kRtspFields),
    Get(CMD(CGI_GET_ONLINE_USER), "get_online_user.cgi", kCameraOneNumberSize)
        .Parse(ParseOnlineUserAnswer),
    Get(CMD(CGI_SNAPSHOT), "snapshot.cgi", 0).Answer(Rule::kRawBytes),
    Action(CMD(CGI_RESTORE_FACTORY), "restore_factory.cgi").FollowUp(CGI_REBOOT),
    Set(CMD(CGI_SET_IOS_PUSHPARAM), "set_ios_pushparam.cgi", sizeof(CameraPushTokenParam), kPushTokenFields),
    Set(CMD(CGI_SET_IOS_PUSHSTOP), "set_ios_pushstop.cgi", sizeof(CameraPushTokenParam), kPushTokenFields),
    Get(CMD(CGI_GET_ALARMPNP_CAM), "get_alarmpnp_cam.cgi", sizeof(tagSTRU_ALARM_CAM_LIST))
        .Parse(ParseAlarmCamListAnswer),
    Set(CMD(CGI_ALARMCAM_CONTROL), "alarmcam_control.cgi", sizeof(tagSTRU_ALARM_PTZ_CONTROL), kAlarmCamControlFields),
    Set(CMD(CGI_SET_ALARM_CAM), "set_alarm_cam.cgi", sizeof(tagSTRU_ALARM_CAM_CODE), kAlarmCamFields),
    Set(CMD(CGI_SERIAL_TRANSPARENT), "serial_transparent.cgi", kCameraOneNumberSize, {})
        .Body(BuildSerialTransparentBody),
    Set(CMD(CGI_P2P_UPGRADE_FIRMWARE), "p2p_upgrade_firmware.cgi", sizeof(tagSTRU_TRANSMIT_FILE), kUpgradeFields)
        .Carried(Op::kTransmitFile)
        .Answer(Rule::kTransferStep),
    Set(CMD(CGI_P2P_UPGRADE_CONFIRM), "p2p_upgrade_confirm.cgi", kCameraNumberAndPadSize,
        kConfirmFields)
        .Answer(Rule::kUpgradeConfirm),
    Query(CMD(CGI_P2P_GET_FILE_MD5), "p2p_get_file_md5.cgi", kText, Op::kGetFileMD5, kFileNameKey)
        .Body(BuildTextArgumentBody)
        .Answer(Rule::kFileMd5, 64),
    Set(CMD(CGI_DOOR_BELL_SET_LANGUAGE), "door_bell_set_language.cgi", sizeof(tagSTRU_DOOR_BELL_VOICE_LANGUAGE), kLanguageFields),
    Get(CMD(CGI_DOOR_BELL_GET_LANGUAGE), "door_bell_get_language.cgi",
        sizeof(tagSTRU_DOOR_BELL_VOICE_LANGUAGE))
        .Parse(ParseLanguageAnswer),
    Set(CMD(CGI_DOOR_BELL_MASTER_BUSY), "door_bell_master_busy.cgi", kCameraNumberAndPadSize,
        kBusyFields),
    Set(CMD(CGI_SET_EXTRA), "set_extra.cgi", sizeof(CameraExtraParam), kExtraFields),
    Get(CMD(CGI_GET_ALARM_PTZ), "get_alarm_ptz.cgi", sizeof(CameraAlarmPtzList))
        .Parse(ParseAlarmPtzListAnswer),
    Set(CMD(CGI_SET_ALARM_PTZ), "set_alarm_ptz.cgi", sizeof(CameraAlarmPtzItem), kAlarmPtzFields),
    Set(CMD(CGI_NEW_PRESET_CONTROL), "new_preset_control.cgi", kCameraTwoNumbersSize,
        kPresetNumberFields),
    Get(CMD(CGI_GET_DOORBELL_USER), "get_doorbell_user.cgi", sizeof(tagSTRU_DOOR_BELL_USER))
        .Parse(ParseDoorbellUserAnswer),
    Set(CMD(CGI_SET_DOORBELL_USER), "set_doorbell_user.cgi", sizeof(tagSTRU_DOOR_BELL_USER), kDoorbellUserFields),
    Set(CMD(CGI_CHECK_DOORBELL_USER), "check_doorbell_user.cgi", sizeof(tagSTRU_DOOR_BELL_USER), kDoorbellUserFields),
    Set(CMD(CGI_SERIAL_INPUT), "serial_input.cgi", kText, {}).Body(BuildSerialInputBody),
    Make(CMD(CGI_DEVICE_TEXT), Kind::kAnswerOnly, nullptr, 0, Op::kNone, Rule::kDeviceText, 1024,
         {}),
    Query(CMD(CGI_GETRECORDJPG), "getrecordjpg.cgi", kText, Op::kWrite, kFileNameKey)
        .Body(BuildTextArgumentBody),
    Action(CMD(CGI_SNAPSHOT_LOCAL), "snapshot_local.cgi"),
    Set(CMD(CGI_DEL_RECORD_FILE), "del_record_file.cgi", kText, kFileNameKey)
        .Body(BuildTextArgumentBody),
    Set(CMD(CGI_SET_FACTORY_PARAM_WAKEWORD), "set_factory_param.cgi", sizeof(CameraWakeWordParam), kWakeWordFields),
    Get(CMD(CGI_GET_FACTORY_PARAM), "get_factory_param.cgi", sizeof(CameraWakeWordParam))
        .Parse(ParseWakeWordAnswer),
    Set(CMD(CGI_UBR_CONTROL_WIFI_MODULES), "ubr_control_wifi_modules.cgi", sizeof(CameraWifiModuleControl), kWifiModuleFields),
    Get(CMD(CGI_UBR_GET_WIFI_MODULES_PARAMS), "ubr_get_wifi_modules_params.cgi",
        sizeof(CameraWifiModuleStatus))
        .Parse(ParseWifiModuleAnswer),
    Set(CMD(CGI_SET_ISMART_PARAMS), "set_ismart_params.cgi", sizeof(CameraSmartLightParam), kSmartLightFields),
    Get(CMD(CGI_GET_ISMART_PARAMS), "get_ismart_params.cgi", sizeof(CameraSmartLightParam))
        .Parse(ParseSmartLightAnswer),
    Get(CMD(CGI_GET_WIFILIST), "get_wifilist.cgi", sizeof(CameraWifiListParam))
        .Parse(ParseWifiListAnswer),
    Set(CMD(CGI_SET_WIFILIST), "set_wifilist.cgi", sizeof(CameraWifiListParam), kWifiListFields),
    Action(CMD(CGI_MAILTEST), "mailtest.cgi").Answer(Rule::kFollowUpOnly).FollowUp(CGI_TEST_MAIL),
    Action(CMD(CGI_TEST_MAIL), "test_mail.cgi").ReportAs(CGI_MAILTEST),
    Query(CMD(CGI_GET_MCLOG), "get_mclog.cgi", sizeof(_Search_File_t), Op::kSearchDeviceLog)
        .Body(BuildDeviceLogBody)
        .Answer(Rule::kDeviceLog),
    Action(CMD(CGI_SET_MCLOG_CLEAR), "set_mclog_clear.cgi"),
    Set(CMD(CGI_SET_SMART_RECORD), "set_smart_record.cgi", kCameraOneNumberSize,
        kSmartRecordFields),
    Get(CMD(CGI_GET_SMART_RECORD), "get_smart_record.cgi", kCameraOneNumberSize)
        .Parse(ParseSmartRecordAnswer),
    Set(CMD(CGI_SET_XG_PARAMS), "set_xg_params.cgi", sizeof(CameraPushServiceItem), kPushServiceFields),
    Get(CMD(CGI_GET_XG_PARAMS), "get_xg_params.cgi", sizeof(CameraPushServiceList))
        .Parse(ParsePushServiceListAnswer),
    Get(CMD(CGI_GET_PRESET_STATUS), "get_preset_status.cgi", sizeof(tagPresetStatusList))
        .Parse(ParsePresetStatusAnswer),
    Get(CMD(CGI_GET_WEB_TELNET_STATUS), "get_web_telnet_status.cgi", sizeof(tagWebTelnetOnOff))
        .Parse(ParseWebTelnetAnswer),
    Set(CMD(CGI_SET_WEB_TELNET_STATUS), "set_web_telnet_status.cgi", sizeof(tagWebTelnetOnOff), kWebTelnetFields),
    Set(CMD(CGI_CONTROL_PRESET), "control_preset.cgi", sizeof(CameraPresetControlParam), kPresetControlFields),
    Get(CMD(CGI_GET_BUZZER), "get_buzzer.cgi", sizeof(tagParamBuzzer))
        .Parse(ParseBuzzerAnswer),
    Set(CMD(CGI_SET_BUZZER), "set_buzzer.cgi", sizeof(tagParamBuzzer), kBuzzerFields),
    Set(CMD(CGI_SET_ALARM_TIMES), "set_alarm_times.cgi", sizeof(tagAlarmTimes), {}).Body(BuildAlarmTimesBody),
    Get(CMD(CGI_GET_ALARM_TIMES), "get_alarm_times.cgi", sizeof(tagAlarmTimes))
        .Parse(ParseAlarmTimesAnswer),
    Action(CMD(CGI_FTPTEST), "ftptest.cgi").Answer(Rule::kFollowUpOnly).FollowUp(CGI_TEST_FTP),
    Action(CMD(CGI_TEST_FTP), "test_ftp.cgi").ReportAs(CGI_FTPTEST),
    Set(CMD(CGI_SET_ALARM_SWITCH), "set_alarm_switch.cgi", kCameraOneNumberSize,
        kAlarmSwitchFields),
    Get(CMD(CGI_GET_ALARM_SWITCH), "get_alarm_switch.cgi", kCameraOneNumberSize)
        .Parse(ParseAlarmSwitchAnswer),
    Get(CMD(CGI_GET_P2P_USER), "get_p2p_user.cgi", sizeof(tagP2PUser))
        .Parse(ParseP2pUserAnswer),
    Set(CMD(CGI_BAT_DOOR_CONTROL), "bat_door_control.cgi", kCameraOneNumberSize,
        kBatDoorControlFields),
    Set(CMD(CGI_SET_BAT_DOORBELL_PARAM), "set_bat_doorbell_param.cgi", sizeof(tagBatDoorStatus), kBatDoorbellFields),
    Get(CMD(CGI_GET_BAT_DOORBELL_PARAM), "get_bat_doorbell_param.cgi", sizeof(tagBatDoorStatus))
        .Parse(ParseBatDoorbellAnswer),
    Set(CMD(CGI_TRANS_CMD_STRING_PUSH_PLAN), "trans_cmd_string.cgi", sizeof(CameraPushPlanParam), kPushPlanFields)
        .Answer(Rule::kDropped),
    Set(CMD(CGI_TRANS_CMD_STRING_RECORD_PLAN), "trans_cmd_string.cgi", sizeof(CameraRecordPlanParam), kRecordPlanFields),
    Set(CMD(CGI_TRANS_CMD_STRING_TYPE), "trans_cmd_string.cgi", sizeof(CameraTransCmdParam), kTransTypeFields)
        .Answer(Rule::kDropped),
    Query(CMD(CGI_GET_RECORD_FILE_PAGE), "get_record_file.cgi", sizeof(CameraRecordPageRequest), Op::kSearchRecordPage)
        .Short()
        .Answer(Rule::kRecordFileList, kRecordFileSize),
    Action(CMD(CGI_P2P_TRANSFER_FIRMWARE_START), "p2p_transfer_firmware_start.cgi")
        .Answer(Rule::kTransferStep),
    Action(CMD(CGI_P2P_TRANSFER_FIRMWARE_DATA), "p2p_transfer_firmware_data.cgi")
        .Answer(Rule::kTransferStep),
    Action(CMD(CGI_P2P_TRANSFER_FIRMWARE_END), "p2p_transfer_firmware_end.cgi")
        .Answer(Rule::kTransferStep),
    Set(CMD(CGI_LIVESTREAM_RECORD), "livestream.cgi", sizeof(tagRecordFilePlay), kPlayRecordFields)
        .Carried(Op::kPlayRecord)
        .Answer(Rule::kDropped),
    Set(CMD(CGI_SET_AREA_ALARM_SWITCH), "set_area_alarm_switch.cgi", sizeof(tagAreaAlarmSwitch), {})
        .Body(BuildAreaAlarmSwitchBody),
    Get(CMD(CGI_GET_AREA_ALARM_SWITCH), "get_area_alarm_switch.cgi", sizeof(tagAreaAlarmSwitch))
        .Parse(ParseAreaAlarmSwitchAnswer),
    Set(CMD(CGI_DELETE_TF_FILE), "delete_tf_file.cgi", sizeof(CameraTfFileList), kTfFileFields),
    Query(CMD(CGI_GET_TF_PICTURE), "get_tf_picture.cgi", kText, Op::kWrite, kTfFileNameKey)
        .Body(BuildTextArgumentBody),
};

#undef CMD

// Rejects equal neighbours as well as descending ones, so a duplicate code also fails the build.
constexpr bool SortedAndUnique() {
  // Starts at 1 so each step compares an entry with the one before it; a table of one or zero
  // entries passes.
  for (size_t i = 1; i < std::size(kCommands); ++i) {
    if (kCommands[i - 1].code >= kCommands[i].code) return false;
  }
  return true;
}
// FindCameraCommand relies on this order for std::lower_bound; without it lookups could miss
// present codes silently.
static_assert(SortedAndUnique(), "the command table must be in ascending code order");

// Every sized record argument fits the record of its code's table entry.
constexpr bool FieldsInsideRecords() {
  // Walks the key list of each row.
  for (const CameraCommandInfo& c : kCommands) {
    for (const CameraField& f : c.fields) {
      // A text field spans text_size bytes and a zero text size means a 4-byte i32, so {"confirm",
      // 0, 0} ends at 4 and file_9 ends at 2304 + 256 = 2560.
      const int32_t end = f.offset + (f.text_size ? f.text_size : 4);
      // Rows whose record size is 0 or below skip the check, so keys of such rows are not bounded
      // here.
      if (c.record_size > 0 && end > c.record_size) return false;
    }
  }
  return true;
}
static_assert(FieldsInsideRecords(), "a field lies outside its command's record");

// Every answer record or text fits the dispatcher's answer buffer.
constexpr bool AnswersFitTheBuffer() {
  // Covers each row's answer_size, including the 1024 of the device text and the 64 of the file
  // MD5.
  for (const CameraCommandInfo& c : kCommands) {
    if (c.answer_size > kCameraAnswerRecordMax) return false;
  }
  return true;
}
// Breaks the build if any answer record or text outgrows kCameraAnswerRecordMax.
static_assert(AnswersFitTheBuffer(), "an answer record outgrows the dispatcher's buffer");

}  // namespace

// The whole table in code order, for callers that iterate.
std::span<const CameraCommandInfo> CameraCommands() { return kCommands; }

// Null for any code without a row.
const CameraCommandInfo* FindCameraCommand(int32_t code) {
  // Finds the first row whose code is not below the requested one.
  const auto it = std::lower_bound(
      std::begin(kCommands), std::end(kCommands), code,
      [](const CameraCommandInfo& c, int32_t value) { return c.code < value; });
  // lower_bound returns the next larger row or the end for a missing code, so the equality check
  // turns both cases into nullptr; with rows 5 and 9, a lookup of 7 lands on 9 and returns null.
  return it != std::end(kCommands) && it->code == code ? &*it : nullptr;
}
