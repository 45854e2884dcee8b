// The command table and the request bodies of the commands that carry a
// record. Body texts keep the recorder's own key spellings ("cameraalia",
// "recorcameragpio", "Pnpserver", ...): the recorder knows no others.
#include "sdk/wvr/nas_command.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "base/log.h"
#include "sdk/wvr/nas_packet.h"

namespace {

// A field list of set_record_schdule.cgi and set_alarm.cgi: the 21 schedule
// words of `f`, three per day from Sunday, under `prefix`.
#define NAS_SCHEDULE_DAY(T, f, prefix, day, d)                                                       \
  QVT_I32_AT(T, f, 3 * (d), prefix #day "_0"), QVT_I32_AT(T, f, 3 * (d) + 1, prefix #day "_1"),   \
      QVT_I32_AT(T, f, 3 * (d) + 2, prefix #day "_2")
// Expands to the 21 entries of a schedule list, day by day: for mon (d = 1) it yields words 3, 4
// and 5 of `f` under "<prefix>mon_0", "<prefix>mon_1" and "<prefix>mon_2". The key is joined from
// literals at compile time, so `prefix` must be a string literal. With "alarm_schedule_" the first
// key is "alarm_schedule_sun_0".
#define NAS_SCHEDULE(T, f, prefix)                                                                   \
  NAS_SCHEDULE_DAY(T, f, prefix, sun, 0), NAS_SCHEDULE_DAY(T, f, prefix, mon, 1),                   \
      NAS_SCHEDULE_DAY(T, f, prefix, tue, 2), NAS_SCHEDULE_DAY(T, f, prefix, wed, 3),               \
      NAS_SCHEDULE_DAY(T, f, prefix, thu, 4), NAS_SCHEDULE_DAY(T, f, prefix, fri, 5),               \
      NAS_SCHEDULE_DAY(T, f, prefix, sat, 6)

// Table order is body order. This list makes
// "set_network.cgi?ipaddr=..&mask=..&gateway=..&dns1=..&dns2=..&port=..&rtspport=..&dhcp=..", with
// five text fields and three integers.
constexpr RequestField kSetNetworkFields[] = {
    QVT_TEXT(NasNetworkParam, ipaddr, "ipaddr"),   QVT_TEXT(NasNetworkParam, mask, "mask"),
    QVT_TEXT(NasNetworkParam, gateway, "gateway"), QVT_TEXT(NasNetworkParam, dns1, "dns1"),
    QVT_TEXT(NasNetworkParam, dns2, "dns2"),       QVT_I32(NasNetworkParam, port, "port"),
    QVT_I32(NasNetworkParam, rtspport, "rtspport"), QVT_I32(NasNetworkParam, dhcp, "dhcp"),
};

using Users = tag_STRU_NAS_USER_INFO;
// Three user and password pairs, sent as user1, pwd1, user2 and so on. Each pair goes out together
// even when a slot is blank.
constexpr RequestField kSetUsersFields[] = {
    QVT_TEXT(Users, user1, "user1"), QVT_TEXT(Users, pwd1, "pwd1"), QVT_TEXT(Users, user2, "user2"),
    QVT_TEXT(Users, pwd2, "pwd2"),   QVT_TEXT(Users, user3, "user3"), QVT_TEXT(Users, pwd3, "pwd3"),
};

// The service number goes first and the port last, matching the record's order.
constexpr RequestField kSetDdnsFields[] = {
    QVT_I32(NasDdnsParam, ddnsservice, "ddnsservice"), QVT_TEXT(NasDdnsParam, ddnsuser, "ddnsuser"),
    QVT_TEXT(NasDdnsParam, ddnspwd, "ddnspwd"),        QVT_TEXT(NasDdnsParam, hostname, "hostname"),
    QVT_TEXT(NasDdnsParam, ddnssvr, "ddnssvr"),        QVT_I32(NasDdnsParam, ddnsport, "ddnsport"),
};

// The port sits between the server and the account, as in the record.
constexpr RequestField kSetFtpFields[] = {
    QVT_TEXT(NasFtpParam, ftpsvr, "ftpsvr"),   QVT_I32(NasFtpParam, port, "port"),
    QVT_TEXT(NasFtpParam, ftpuser, "ftpuser"), QVT_TEXT(NasFtpParam, ftppwd, "ftppwd"),
    QVT_TEXT(NasFtpParam, ftpdir, "ftpdir"),   QVT_I32(NasFtpParam, ftpmode, "ftpmode"),
};

using Mail = tag_STRU_NAS_MAIL_PARAM;
// Each key gains a "mail_" prefix that the member names lack, except ssl. Renaming a member leaves
// the key text as it is.
constexpr RequestField kSetMailFields[] = {
    QVT_TEXT(Mail, server, "mail_svr"),
    QVT_I32(Mail, port, "mail_port"),
    QVT_TEXT(Mail, username, "mail_user"),
    QVT_TEXT(Mail, password, "mail_pwd"),
    QVT_I32(Mail, ssl, "ssl"),
    QVT_TEXT(Mail, sender, "mail_sender"),
    QVT_TEXT(Mail, receiver1, "mail_receiver1"),
    QVT_TEXT(Mail, receiver2, "mail_receiver2"),
    QVT_TEXT(Mail, receiver3, "mail_receiver3"),
    QVT_TEXT(Mail, receiver4, "mail_receiver4"),
};

using Wifi = tag_STRU_NAS_WIFI_PARAM;
// The pre-shared key goes out as "wpa_psk", not under its member name.
constexpr RequestField kSetWifiFields[] = {
    QVT_I32(Wifi, enable, "enable"),   QVT_TEXT(Wifi, ssid, "ssid"),    QVT_I32(Wifi, mode, "mode"),
    QVT_I32(Wifi, encrypt, "encrypt"), QVT_TEXT(Wifi, psk, "wpa_psk"), QVT_I32(Wifi, channel, "channel"),
};

// A clock of 0 is not sent at all: the recorder keeps its own.
using Datetime = tag_STRU_NAS_DATETIME_PARAM;
// The datetime fields after the clock, shared by both lists so they cannot drift apart.
// ntp_interval and ntp_sync go out without their underscore, as "ntpinterval" and "ntpsync".
#define NAS_DATETIME_REST                                                                  \
  QVT_I32(Datetime, tz, "tz"), QVT_I32(Datetime, ntp_enable, "ntp_enable"),               \
      QVT_TEXT(Datetime, ntp_svr, "ntp_svr"), QVT_I32(Datetime, ntp_interval, "ntpinterval"), \
      QVT_I32(Datetime, ntp_sync, "ntpsync")
// Used by BodySetDatetime when the record's now is nonzero.
constexpr RequestField kSetDatetimeFields[] = {QVT_I32(Datetime, now, "now"), NAS_DATETIME_REST};
// Used when now is 0. It is the same list with only the "now" key dropped.
constexpr RequestField kSetDatetimeKeepClockFields[] = {NAS_DATETIME_REST};
#undef NAS_DATETIME_REST

// Sends gpio before motion, unlike the record.
using Schedule = tag_STRU_NAS_RECORDSCH_PARAM;
// Six switches, four per-camera record switches (record_camera0..3 from
// camera_record_enable[0..3]), then the 21 schedule words under "schedule_".
constexpr RequestField kSetRecordScheduleFields[] = {
    QVT_I32(Schedule, cover_enable, "record_cover_enable"),
    QVT_I32(Schedule, time_record_enable, "record_time_enable"),
    QVT_I32(Schedule, gpio_record_enable, "recorcameragpio"),
    QVT_I32(Schedule, motion_record_enable, "recorcameramotion"),
    QVT_I32(Schedule, audio_record_enable, "record_audio_enable"),
    QVT_I32(Schedule, time_schedule_enable, "time_schedule_enable"),
    QVT_I32_AT(Schedule, camera_record_enable, 0, "record_camera0"),
    QVT_I32_AT(Schedule, camera_record_enable, 1, "record_camera1"),
    QVT_I32_AT(Schedule, camera_record_enable, 2, "record_camera2"),
    QVT_I32_AT(Schedule, camera_record_enable, 3, "record_camera3"),
    NAS_SCHEDULE(Schedule, schedule, "schedule_"),
};

// A single text field. A name that fills its whole width without a NUL makes FieldBody refuse the
// body.
constexpr RequestField kSetAliasFields[] = {QVT_TEXT(NasAliasParam, alias, "alias")};

// The access point's mode is not sent.
using ApWifi = tag_STRU_NAS_APWIFI_PARAM;
// Every key gains an "ap" prefix, and encrypt goes out before ssid.
constexpr RequestField kSetApWifiFields[] = {
    QVT_I32(ApWifi, enable, "apenable"),   QVT_I32(ApWifi, encrypt, "apencrypt"),
    QVT_TEXT(ApWifi, ssid, "apssid"),      QVT_TEXT(ApWifi, psk, "appsk"),
    QVT_I32(ApWifi, channel, "apchannel"), QVT_TEXT(ApWifi, ipaddr, "apipaddr"),
    QVT_TEXT(ApWifi, mask, "apmask"),      QVT_TEXT(ApWifi, startip, "apstartip"),
    QVT_TEXT(ApWifi, endip, "apendip"),
};

// One switch and the account.
constexpr RequestField kSetPppoeFields[] = {
    QVT_I32(NasPppoeParam, pppoeenable, "pppoeenable"),
    QVT_TEXT(NasPppoeParam, pppoeuser, "pppoeuser"),
    QVT_TEXT(NasPppoeParam, pppoepwd, "pppoepwd"),
};

// The server key is spelled with a capital P; the other three keys are lower case.
constexpr RequestField kSetPnpServerFields[] = {
    QVT_TEXT(NasPnpServerParam, pnpserver, "Pnpserver"), QVT_I32(NasPnpServerParam, pnpport, "pnpport"),
    QVT_TEXT(NasPnpServerParam, pnpuser, "pnpuser"),     QVT_TEXT(NasPnpServerParam, pnppwd, "pnppwd"),
};

// The first record word goes out as alarm_schedule_enable.
using Alarm = tag_STRU_NAS_ALARM_PARAM;
// 13 single words, then cameraenable0..3, then the 21 schedule words under "alarm_schedule_". That
// makes 38 fields in all.
constexpr RequestField kSetAlarmFields[] = {
    QVT_I32(Alarm, record_cover_enable, "alarm_schedule_enable"),
    QVT_I32(Alarm, smoke, "smoke"),
    QVT_I32(Alarm, pir, "pir"),
    QVT_I32(Alarm, irc, "irc"),
    QVT_I32(Alarm, doorsensor, "doorsensor"),
    QVT_I32(Alarm, gas, "gas"),
    QVT_I32(Alarm, input_armed, "alarm_input_armed"),
    QVT_I32(Alarm, preset_sit, "alarm_preset_sit"),
    QVT_I32(Alarm, input_level, "alarm_input_level"),
    QVT_I32(Alarm, linkage_enable, "alarm_linkage_enable"),
    QVT_I32(Alarm, output_level, "alarm_output_level"),
    QVT_I32(Alarm, mail_enable, "alarm_mail"),
    QVT_I32(Alarm, upload_interval, "upload_interval"),
    QVT_I32_AT(Alarm, cameraenable, 0, "cameraenable0"),
    QVT_I32_AT(Alarm, cameraenable, 1, "cameraenable1"),
    QVT_I32_AT(Alarm, cameraenable, 2, "cameraenable2"),
    QVT_I32_AT(Alarm, cameraenable, 3, "cameraenable3"),
    NAS_SCHEDULE(Alarm, schedule, "alarm_schedule_"),
};

#undef NAS_SCHEDULE
#undef NAS_SCHEDULE_DAY

// Three integers. The row sends them to set_formathd.cgi.
constexpr RequestField kSetFormatDiskFields[] = {
    QVT_I32(NasFormatDiskParam, initialdisk, "initialdisk"),
    QVT_I32(NasFormatDiskParam, partition, "partition"),
    QVT_I32(NasFormatDiskParam, createfile, "createfile"),
};

// The relay state as one integer, "status".
constexpr RequestField kSetSmartPlugRelayFields[] = {QVT_I32(tagSmartPlugRelay, status, "status")};

using Plug = NasSmartPlugTaskParam;
// Twelve integers. Weekdays go out Monday first, ending with sun and then used.
constexpr RequestField kSetSmartPlugTaskFields[] = {
    QVT_I32(Plug, enable, "enable"), QVT_I32(Plug, number, "number"), QVT_I32(Plug, starttime, "starttime"),
    QVT_I32(Plug, endtime, "endtime"), QVT_I32(Plug, mon, "mon"),     QVT_I32(Plug, tue, "tue"),
    QVT_I32(Plug, wed, "wed"),       QVT_I32(Plug, thu, "thu"),       QVT_I32(Plug, fri, "fri"),
    QVT_I32(Plug, sat, "sat"),       QVT_I32(Plug, sun, "sun"),       QVT_I32(Plug, used, "used"),
};

// The delay switch and its minutes.
constexpr RequestField kSetSmartPlugDelayFields[] = {
    QVT_I32(NasSmartPlugDelayParam, enable, "enable"),
    QVT_I32(NasSmartPlugDelayParam, minute, "minute"),
};

// One text field, refused when it has no NUL within its width.
constexpr RequestField kSetSmartPlugKeyFields[] = {QVT_TEXT(tagSmartPlugKey, key, "key")};

// The clearAll member goes out as lower-case "clearall".
constexpr RequestField kSetAlarmCamFields[] = {
    QVT_I32(tagSTRU_WVR_ALARM_DEVICE_CODE, zone, "zone"),
    QVT_I32(tagSTRU_WVR_ALARM_DEVICE_CODE, sit, "sit"),
    QVT_I32(tagSTRU_WVR_ALARM_DEVICE_CODE, clearAll, "clearall"),
};

// param, value, then channel. This list is used only through FieldBody, with the slash-led path.
constexpr RequestField kCameraControlFields[] = {
    QVT_I32(NasCameraControlParam, param, "param"),
    QVT_I32(NasCameraControlParam, value, "value"),
    QVT_I32(NasCameraControlParam, channel, "channel"),
};

// Two integers, also written through FieldBody with the slash-led path.
constexpr RequestField kAlarmCamControlFields[] = {
    QVT_I32(NasAlarmCamControlParam, command, "command"),
    QVT_I32(NasAlarmCamControlParam, value, "value"),
};

// Shared by two rows: set_ios_pushparam.cgi and set_ios_pushstop.cgi both send only the token.
constexpr RequestField kPushTokenFields[] = {QVT_TEXT(NasPushTokenParam, token, "token")};

// Sends clear, the last record word, first.
constexpr RequestField kSetAlarmValueFields[] = {
    QVT_I32(NasAlarmValueParam, clear, "clear"),
    QVT_I32(NasAlarmValueParam, modulevalue, "modulevalue"),
    QVT_I32(NasAlarmValueParam, zone, "zone"),
    QVT_I32(NasAlarmValueParam, sit, "sit"),
    QVT_TEXT(NasAlarmValueParam, modulealias, "modulealias"),
};

// Sends channel before number, unlike the record.
constexpr RequestField kSetChannelSceneFields[] = {
    QVT_I32(NasChannelSceneParam, clear, "clear"), QVT_I32(NasChannelSceneParam, channel, "channel"),
    QVT_I32(NasChannelSceneParam, number, "number"), QVT_I32(NasChannelSceneParam, bound, "bound"),
    QVT_I32(NasChannelSceneParam, type, "type"),   QVT_I32(NasChannelSceneParam, sit, "sit"),
    QVT_TEXT(NasChannelSceneParam, name, "name"),  QVT_I32(NasChannelSceneParam, scenetype, "scenetype"),
};

// The times are unsigned in the record and go out as signed decimals.
constexpr RequestField kGetRecordFileFields[] = {
    QVT_I32(_Nas_Search_File_t, partition, "partition"), QVT_I32(_Nas_Search_File_t, mode, "mode"),
    QVT_I32(_Nas_Search_File_t, startdate, "startdate"), QVT_I32(_Nas_Search_File_t, enddate, "enddate"),
    QVT_I32(_Nas_Search_File_t, alarmtype, "alarmtype"), QVT_I32(_Nas_Search_File_t, channel, "channel"),
};

// The request record of get_channel_scene.cgi is a lone int32_t (its row's request size is 4),
// sent as "channel" from offset 0.
constexpr RequestField kGetChannelSceneFields[] = {{"channel", 0, 0}};

// The byte position goes out as fileoffset, the mode first.
constexpr RequestField kRecordPlayFields[] = {
    QVT_I32(tagNasRecordFilePlay, mode, "mode"),
    QVT_I32(tagNasRecordFilePlay, partition, "partition"),
    QVT_TEXT(tagNasRecordFilePlay, szFilename, "filename"),
    QVT_I32(tagNasRecordFilePlay, pos, "fileoffset"),
    QVT_I32(tagNasRecordFilePlay, filesize, "filesize"),
};

// The body of a field list. A text field without its NUL within its width
// refuses the whole body.
template <const char* Cgi, const auto& Fields>
int FieldBody(const void* record, char* body, size_t capacity) {
  // Cgi is written in front of the field list in place of the row's own cgi text. kRefuse makes an
  // unended text field fail the whole body.
  return WriteFieldBody(Cgi, Fields, record, body, capacity, RequestWriter::Unended::kRefuse);
}

// Picks the field list from the record's clock. For example, now = 0 sends only tz, ntp_enable,
// ntp_svr, ntpinterval and ntpsync.
int BodySetDatetime(const void* record, char* body, size_t capacity) {
  int32_t now;
  // The word is copied out by offset rather than read through a cast, so the record pointer needs
  // no particular alignment.
  memcpy(&now, static_cast<const uint8_t*>(record) + offsetof(Datetime, now), sizeof(now));
  // Both branches share the same CGI name and refusal rule; they differ only in whether "now"
  // leads the list.
  return WriteFieldBody("set_datetime.cgi", now != 0 ? std::span<const RequestField>(kSetDatetimeFields)
                                                     : std::span<const RequestField>(kSetDatetimeKeepClockFields),
                        record, body, capacity, RequestWriter::Unended::kRefuse);
}

// One segment per channel camera, each key carrying the channel's number.
int BodySetCamera(const void* record, char* body, size_t capacity) {
  // Copies the whole record into an aligned local before reading its nested members. The caller
  // has already checked the record's length.
  tagNasCameraParam r;
  memcpy(&r, record, sizeof(r));
  // One writer holds the body for all channels. Once a write fails, ok() stays false, so the
  // result is checked only after the loop.
  RequestWriter out(body, capacity, RequestWriter::Unended::kRefuse);
  out.Printf("set_camera.cgi?");
  // Every channel's segment is written, used or not, so the body length grows with
  // kNasChannelCount.
  for (int i = 0; i < kNasChannelCount; ++i) {
    const __NasCamera& c = r.cameras[i];
    // Only the first segment lacks the separator: channel 0 gives "cameraalia0=", channel 1 gives
    // "&cameraalia1=".
    const char* first = i == 0 ? "" : "&";
    out.Printf("%scameraalia%d=", first, i);
    // Text is given the member's full width, so an alias without a NUL inside it fails the writer
    // under kRefuse.
    out.Text(c.alias, sizeof(c.alias));
    out.Printf("&cameradeviceid%d=", i);
    out.Text(c.deviceid, sizeof(c.deviceid));
    out.Printf("&cameramac%d=", i);
    out.Text(c.MacAddr, sizeof(c.MacAddr));
    out.Printf("&camerauser%d=", i);
    out.Text(c.username, sizeof(c.username));
    out.Printf("&camerapwd%d=", i);
    out.Text(c.password, sizeof(c.password));
    out.Printf("&camerahost%d=", i);
    out.Text(c.host, sizeof(c.host));
    // The three integers of a channel share one format. Each pairs its key's channel number with
    // its value, e.g. "&cameraport2=80".
    out.Printf("&cameraport%d=%d&cameradhcp%d=%d&camerastreamid%d=%d", i, c.port, i, c.dhcp_enable, i,
               c.streamid);
  }
  // A body too long for the capacity, or with an unended text, is logged and yields 0. In that
  // case no partial body is meant to be used.
  if (!out.ok()) DebugPrint("set_camera.cgi: request body does not fit; refused");
  return out.ok() ? 1 : 0;
}

// Bodies whose CGI name differs from the table's: the two controls go out
// with a leading "/".
constexpr char kCameraControlPath[] = "/camera_control.cgi";
// These have static storage, so they can serve as FieldBody template arguments. The rows keep the
// names without the slash.
constexpr char kAlarmCamControlPath[] = "/alarmcam_control.cgi";

// Parses into a local copy, then copies all sizeof(Record) bytes into the caller's buffer,
// whatever Parse returned. The buffer may be unaligned. Parse's result comes back unchanged and
// decides whether the record is reported.
template <typename Record, int (*Parse)(const char*, Record*)>
int RecordParser(const char* answer, void* record) {
  Record copy;
  const int result = Parse(answer, &copy);
  memcpy(record, &copy, sizeof(copy));
  return result;
}

using Op = NasRequestOp;
using Rule = NasAnswerRule;

// A code that sends a record as its field list and gets a set result (and
// maybe a follow-up).
template <typename Record>
constexpr NasCommandInfo Send(int32_t code, const char* cgi, std::span<const RequestField> fields, Rule answer,
                              int32_t follow_up = 0, Op op = Op::kSetParam) {
  // A set row: the request record must be exactly sizeof(Record) bytes. The answer is reported
  // under the same code and carries no record (report size 0). op defaults to kSetParam, but
  // record searches and playback pass their own.
  return {.code = code,
          .cgi = cgi,
          .request_size = sizeof(Record),
          .op = op,
          .build = nullptr,
          .fields = fields,
          .answer = answer,
          .report_code = code,
          .report_size = 0,
          .parse = nullptr,
          .follow_up = follow_up};
}

// The same with a body builder of its own.
template <typename Record>
constexpr NasCommandInfo SendWith(int32_t code, const char* cgi, NasBodyBuilder build, Rule answer) {
  // Starts from a Send row with an empty field list, so the builder alone writes the body.
  NasCommandInfo info = Send<Record>(code, cgi, {}, answer);
  info.build = build;
  return info;
}

// A parameterless code.
constexpr NasCommandInfo Plain(int32_t code, const char* cgi, Rule answer, int32_t follow_up = 0) {
  // No request record and no body fields: the body is the CGI name and '?'. The answer is handled
  // by `answer` alone, with no parser.
  return {.code = code,
          .cgi = cgi,
          .request_size = 0,
          .op = Op::kNoRecord,
          .build = nullptr,
          .fields = {},
          .answer = answer,
          .report_code = code,
          .report_size = 0,
          .parse = nullptr,
          .follow_up = follow_up};
}

// A parameterless query answered with a record (reported under `report`).
template <typename Record, int (*Parse)(const char*, Record*)>
constexpr NasCommandInfo Get(int32_t code, const char* cgi, int32_t report = 0) {
  // When `report` is nonzero the answer is reported under it instead of `code`.
  // get_wifi_scan_result.cgi, for example, reports under kNasWifiScan, the code the caller asked
  // with.
  return {.code = code,
          .cgi = cgi,
          .request_size = 0,
          .op = Op::kNoRecord,
          .build = nullptr,
          .fields = {},
          .answer = Rule::kGetRecord,
          .report_code = report ? report : code,
          .report_size = sizeof(Record),
          .parse = &RecordParser<Record, Parse>,
          .follow_up = 0};
}

// A query that sends a request record and gets a record back.
template <typename Request, typename Record, int (*Parse)(const char*, Record*)>
constexpr NasCommandInfo Query(int32_t code, const char* cgi, std::span<const RequestField> fields, Op op) {
  // A query with a request record of sizeof(Request) sent through its field list. The parsed
  // record is reported under the query's own code.
  return {.code = code,
          .cgi = cgi,
          .request_size = sizeof(Request),
          .op = op,
          .build = nullptr,
          .fields = fields,
          .answer = Rule::kGetRecord,
          .report_code = code,
          .report_size = sizeof(Record),
          .parse = &RecordParser<Record, Parse>,
          .follow_up = 0};
}

using P = CAPNasPacket;

// Rows must stay in ascending code order with no duplicates, as the static_assert below requires.
// The follow_up on the network, user, Wi-Fi and access point rows queues reboot.cgi after the
// recorder accepts the setting. wifi_scan.cgi and search_camera.cgi queue their result queries the
// same way.
constexpr NasCommandInfo kTable[] = {
    Send<NasNetworkParam>(kNasSetNetwork, "set_network.cgi", kSetNetworkFields, Rule::kSetResult,
                                          kNasReboot),
    Send<tag_STRU_NAS_USER_INFO>(kNasSetUsers, "set_users.cgi", kSetUsersFields, Rule::kSetResult,
                                               kNasReboot),
    Send<NasDdnsParam>(kNasSetDdns, "set_ddns.cgi", kSetDdnsFields, Rule::kSetResult),
    Send<NasFtpParam>(kNasSetFtp, "set_ftp.cgi", kSetFtpFields, Rule::kSetResult),
    Send<tag_STRU_NAS_MAIL_PARAM>(kNasSetMail, "set_mail.cgi", kSetMailFields, Rule::kSetResult),
    Send<tag_STRU_NAS_WIFI_PARAM>(kNasSetWifi, "set_wifi.cgi", kSetWifiFields, Rule::kSetResult,
                                               kNasReboot),
    SendWith<tag_STRU_NAS_DATETIME_PARAM>(kNasSetDatetime, "set_datetime.cgi", &BodySetDatetime, Rule::kSetResult),
    Send<tag_STRU_NAS_RECORDSCH_PARAM>(kNasSetRecordSchedule, "set_record_schdule.cgi", kSetRecordScheduleFields, Rule::kSetResult),
    Send<NasAliasParam>(kNasSetAlias, "set_alias.cgi", kSetAliasFields, Rule::kSetResult),
    Send<tag_STRU_NAS_APWIFI_PARAM>(kNasSetApWifi, "set_apwifi.cgi", kSetApWifiFields, Rule::kSetResult, kNasReboot),
    SendWith<tagNasCameraParam>(kNasSetCamera, "set_camera.cgi", &BodySetCamera, Rule::kSetResult),
    Send<NasPppoeParam>(kNasSetPppoe, "set_pppoe.cgi", kSetPppoeFields, Rule::kSetResult),
    Send<NasPnpServerParam>(kNasSetPnpServer, "set_pnp_server.cgi", kSetPnpServerFields, Rule::kSetResult),
    Send<tag_STRU_NAS_ALARM_PARAM>(kNasSetAlarm, "set_alarm.cgi", kSetAlarmFields, Rule::kSetResult),
    Send<NasFormatDiskParam>(kNasSetFormatDisk, "set_formathd.cgi", kSetFormatDiskFields, Rule::kSetResult),
    Plain(kNasSetDefault, "set_default.cgi", Rule::kSetResult),
    Send<tagSmartPlugRelay>(kNasSetSmartPlugRelay, "set_smart_plug_relay.cgi", kSetSmartPlugRelayFields, Rule::kSetResult),
    Send<NasSmartPlugTaskParam>(kNasSetSmartPlugTaskSchedule, "set_smart_plug_task_schedule.cgi", kSetSmartPlugTaskFields, Rule::kSetResult),
    Send<NasSmartPlugDelayParam>(kNasSetSmartPlugTaskDelay, "set_smart_plug_task_delay.cgi", kSetSmartPlugDelayFields, Rule::kSetResult),
    Send<tagSmartPlugKey>(kNasSetSmartPlugKey, "set_smart_plug_key.cgi", kSetSmartPlugKeyFields, Rule::kSetResult),
    Get<NasDirectSsidParam, P::UnPacketDirectSsid>(kNasSetSmartPlugDirectConnect,
                                                   "set_smart_plug_direct_connect.cgi"),
    Plain(kNasClearAlarmLog, "set_alarmlogclr.cgi", Rule::kDrop),
    Send<tagSTRU_WVR_ALARM_DEVICE_CODE>(kNasSetAlarmCam, "set_alarm_cam.cgi", kSetAlarmCamFields, Rule::kDrop),
    SendWith<NasCameraControlParam>(kNasCameraControl, "camera_control.cgi", &FieldBody<kCameraControlPath, kCameraControlFields>, Rule::kSetResult),
    SendWith<NasAlarmCamControlParam>(kNasAlarmCamControl, "alarmcam_control.cgi", &FieldBody<kAlarmCamControlPath, kAlarmCamControlFields>, Rule::kSetResult),
    Send<NasPushTokenParam>(kNasSetPushParam, "set_ios_pushparam.cgi", kPushTokenFields, Rule::kSetResult),
    Send<NasPushTokenParam>(kNasSetPushStop, "set_ios_pushstop.cgi", kPushTokenFields, Rule::kSetResult),
    Send<NasAlarmValueParam>(kNasSetAlarmValue, "set_alarm_value.cgi", kSetAlarmValueFields, Rule::kSetResult),
    Send<NasChannelSceneParam>(kNasSetChannelScene, "set_channel_scene.cgi", kSetChannelSceneFields, Rule::kSetResult),

    Get<NasLoginParam, P::UnPacketLoginParam>(kNasLogin, "login.cgi"),
    Get<tag_STRU_NAS_STATUS_PARAM, P::UnPacketStatusParam>(kNasGetStatus, "get_status.cgi"),
    Get<tagNasCameraParam, P::UnPacketCameraParam>(kNasGetCamera, "get_camera.cgi"),
    Get<tag_STRU_NAS_DATETIME_PARAM, P::UnPacketDatetimeParam>(kNasGetDatetime, "get_datetime.cgi"),
    Get<NasPppoeParam, P::UnPacketPppoeParam>(kNasGetPppoe, "get_pppoe.cgi"),
    Get<NasDdnsParam, P::UnPacketDdnsParam>(kNasGetDdns, "get_ddns.cgi"),
    Get<tag_STRU_NAS_RECORDSCH_PARAM, P::UnPacketRecordSchedule>(kNasGetRecordSchedule,
                                                                 "get_record_schdule.cgi"),
    Get<tag_STRU_NAS_ALARM_PARAM, P::UnPacketAlarmParam>(kNasGetAlarm, "get_alarm.cgi"),
    Get<tag_STRU_NAS_MAIL_PARAM, P::UnPacketMailParam>(kNasGetMail, "get_mail.cgi"),
    Get<NasFtpParam, P::UnPacketFtpParam>(kNasGetFtp, "get_ftp.cgi"),
    Get<NasNetworkParam, P::UnPacketNetworkParam>(kNasGetNetwork, "get_network.cgi"),
    Get<tag_STRU_NAS_APWIFI_PARAM, P::UnPacketApWifiParam>(kNasGetApWifi, "get_apwifi.cgi"),
    Get<tag_STRU_NAS_WIFI_PARAM, P::UnPacketWifiParam>(kNasGetWifi, "get_wifi.cgi"),
    Plain(kNasWifiScan, "wifi_scan.cgi", Rule::kSetFollowUp, kNasGetWifiScanResult),
    Get<NasFactoryParam, P::UnPacketFactoryParam>(kNasGetFactoryParam, "get_factory_param.cgi"),
    Get<NasPnpServerParam, P::UnPacketPnpServerParam>(kNasGetPnpServer, "get_pnp_server.cgi"),
    Get<tag_STRU_NAS_USER_INFO, P::UnPacketUserInfo>(kNasGetUsers, "get_users.cgi"),
    Plain(kNasSearchCamera, "search_camera.cgi", Rule::kSetFollowUp, kNasGetSearchCameraResult),
    Send<_Nas_Search_File_t>(kNasGetRecordFile, "get_record_file.cgi", kGetRecordFileFields, Rule::kRecordList, 0, Op::kSearchRecordFile),
    Get<tagSmartPlugRelay, P::UnPacketSmartPlugRelay>(kNasGetSmartPlugRelay,
                                                      "get_smart_plug_relay.cgi"),
    Get<NasSmartPlugTaskList, P::UnPacketSmartPlugTaskList>(kNasGetSmartPlugTaskSchedule,
                                                            "get_smart_plug_task_schedule.cgi"),
    Get<NasSmartPlugDelayParam, P::UnPacketSmartPlugDelay>(kNasGetSmartPlugTaskDelay,
                                                           "get_smart_plug_task_delay.cgi"),
    Get<tagSmartPlugKey, P::UnPacketSmartPlugKey>(kNasGetSmartPlugKey, "get_smart_plug_key.cgi"),
    Get<NasAppVersionParam, P::UnPacketAppVersion>(kNasGetAppVersion, "get_appversion.cgi"),
    Get<tagSTRU_WVR_ALARM_DEVICE_LIST, P::UnPacketAlarmDeviceList>(kNasGetAlarmPnpCam,
                                                                   "get_alarmpnp_cam.cgi"),
    Get<NasConfigResultParam, P::UnPacketConfigResult>(kNasGetConfigResult,
                                                       "get_config_result.cgi"),
    Plain(kNasSearchAlarmDevice, "search_alarm_device.cgi", Rule::kSetResult),
    Get<tagSTRU_NAS_ALARM_DEVICE_LIST, P::UnPacketAlarmKeyList>(kNasGetAlarmList,
                                                                "get_alarm_list.cgi"),
    Query<int32_t, tagSTRU_WVR_CHANNEL_SCENE_LIST, P::UnPacketChannelSceneList>(kNasGetChannelScene, "get_channel_scene.cgi", kGetChannelSceneFields, Op::kGetParamEx),

    Plain(kNasReboot, "reboot.cgi", Rule::kDrop),
    Plain(kNasRestoreFactory, "restore_factory.cgi", Rule::kSetResult),
    Plain(kNasCheckUser, "check_user.cgi", Rule::kLoginResult),
    Send<tagNasRecordFilePlay>(kNasRecordPlay, "nas_recordplay.cgi", kRecordPlayFields, Rule::kDrop, 0,
                                               Op::kPlayRecord),
    Plain(kNasApWpsPbcStart, "ap_wps_pbc_start.cgi", Rule::kDrop),
    Plain(kNasStaWpsPbcStart, "sta_wps_pbc_start.cgi", Rule::kDrop),
    Get<tag_STRU_NAS_SEARCH_AP_RESULT, P::UnPacketSearchApResult>(
        kNasGetWifiScanResult, "get_wifi_scan_result.cgi", kNasWifiScan),
    Get<tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST, P::UnPacketCameraSearchResult>(
        kNasGetSearchCameraResult, "get_search_camera_result.cgi", kNasSearchCamera),
};

// Checks strict ascent, which rejects duplicate codes as well as misordered rows. It is evaluated
// during compilation, so a misplaced row stops the build.
constexpr bool InCodeOrder() {
  for (size_t i = 1; i < std::size(kTable); ++i) {
    if (kTable[i - 1].code >= kTable[i].code) return false;
  }
  return true;
}
static_assert(InCodeOrder(), "the lookup needs the rows sorted by code");

// The largest report size of any row. It must equal kNasMaxAnswerRecordSize, so adding a row with
// a bigger answer record fails the build until that constant is raised.
constexpr int32_t LargestReport() {
  int32_t largest = 0;
  for (const NasCommandInfo& row : kTable) largest = std::max(largest, row.report_size);
  return largest;
}
static_assert(LargestReport() == kNasMaxAnswerRecordSize);

}  // namespace

// Binary search over the sorted table. For 0x2103, lower_bound lands on the 0x2104 row, whose code
// differs, so the result is null. A code above 0x220A reaches end and also gives null.
const NasCommandInfo* FindNasCommand(int32_t code) {
  const auto* end = std::end(kTable);
  const auto* row = std::lower_bound(
      std::begin(kTable), end, code,
      [](const NasCommandInfo& info, int32_t wanted) { return info.code < wanted; });
  return row != end && row->code == code ? row : nullptr;
}

// A view of the whole static table, valid for the program's lifetime.
std::span<const NasCommandInfo> NasCommandTable() { return kTable; }
