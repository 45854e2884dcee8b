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

#include "sdk/common/util.h"
#include "sdk/wvr/nas_packet.h"

namespace {

// Hands the text fields of a record to a body format as request values
// (CAPPacket::EncodeValue), each kept until the body is formatted. A field
// without a NUL within its width fails the whole body: it would be read
// past its end.
class TextFields {
 public:
  template <size_t N>
  const char* operator()(const char (&field)[N]) {
    if (!memchr(field, '\0', N)) {
      ok_ = false;
      return "";
    }
    values_.push_back(CAPPacket::EncodeValue(field));
    return values_.back().c_str();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = true;
  std::deque<std::string> values_;  // stable addresses while more are added
};

// Formats a body; 0 when a text field was refused or the body would not fit.
// The text arguments are all evaluated (and checked) before this runs.
int FormatBody(const TextFields& texts, char* body, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

int FormatBody(const TextFields& texts, char* body, size_t capacity, const char* format, ...) {
  if (!texts.ok()) {
    DebugPrint("CAPNasPacket: record text field without its end; request refused");
    return 0;
  }
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(body, capacity, format, args);
  va_end(args);
  if (n < 0 || static_cast<size_t>(n) >= capacity) {
    body[0] = '\0';
    DebugPrint("CAPNasPacket: request body does not fit %zu bytes; refused", capacity);
    return 0;
  }
  return 1;
}

int BodySetNetwork(const NasNetworkParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap,
                    "set_network.cgi?ipaddr=%s&mask=%s&gateway=%s&dns1=%s&dns2=%s&port=%d"
                    "&rtspport=%d&dhcp=%d",
                    t(r.ipaddr), t(r.mask), t(r.gateway), t(r.dns1), t(r.dns2), r.port, r.rtspport,
                    r.dhcp);
}

int BodySetUsers(const tag_STRU_NAS_USER_INFO& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap,
                    "set_users.cgi?user1=%s&pwd1=%s&user2=%s&pwd2=%s&user3=%s&pwd3=%s", t(r.user1),
                    t(r.pwd1), t(r.user2), t(r.pwd2), t(r.user3), t(r.pwd3));
}

int BodySetDdns(const NasDdnsParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap,
                    "set_ddns.cgi?ddnsservice=%d&ddnsuser=%s&ddnspwd=%s&hostname=%s&ddnssvr=%s"
                    "&ddnsport=%d",
                    r.ddnsservice, t(r.ddnsuser), t(r.ddnspwd), t(r.hostname), t(r.ddnssvr),
                    r.ddnsport);
}

int BodySetFtp(const NasFtpParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap,
                    "set_ftp.cgi?ftpsvr=%s&port=%d&ftpuser=%s&ftppwd=%s&ftpdir=%s&ftpmode=%d",
                    t(r.ftpsvr), r.port, t(r.ftpuser), t(r.ftppwd), t(r.ftpdir), r.ftpmode);
}

int BodySetMail(const tag_STRU_NAS_MAIL_PARAM& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap,
                    "set_mail.cgi?mail_svr=%s&mail_port=%d&mail_user=%s&mail_pwd=%s&ssl=%d"
                    "&mail_sender=%s&mail_receiver1=%s&mail_receiver2=%s&mail_receiver3=%s"
                    "&mail_receiver4=%s",
                    t(r.server), r.port, t(r.username), t(r.password), r.ssl, t(r.sender),
                    t(r.receiver1), t(r.receiver2), t(r.receiver3), t(r.receiver4));
}

int BodySetWifi(const tag_STRU_NAS_WIFI_PARAM& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap,
                    "set_wifi.cgi?enable=%d&ssid=%s&mode=%d&encrypt=%d&wpa_psk=%s&channel=%d",
                    r.enable, t(r.ssid), r.mode, r.encrypt, t(r.psk), r.channel);
}

// A clock of 0 is not sent at all: the recorder keeps its own.
int BodySetDatetime(const tag_STRU_NAS_DATETIME_PARAM& r, char* body, size_t cap) {
  TextFields t;
  if (r.now == 0) {
    return FormatBody(t, body, cap,
                      "set_datetime.cgi?tz=%d&ntp_enable=%d&ntp_svr=%s&ntpinterval=%d&ntpsync=%d",
                      r.tz, r.ntp_enable, t(r.ntp_svr), r.ntp_interval, r.ntp_sync);
  }
  return FormatBody(
      t, body, cap,
      "set_datetime.cgi?now=%d&tz=%d&ntp_enable=%d&ntp_svr=%s&ntpinterval=%d&ntpsync=%d", r.now,
      r.tz, r.ntp_enable, t(r.ntp_svr), r.ntp_interval, r.ntp_sync);
}

// Sends gpio before motion, unlike the record.
int BodySetRecordSchedule(const tag_STRU_NAS_RECORDSCH_PARAM& r, char* body, size_t cap) {
  TextFields t;
  const int32_t* s = r.schedule;
  return FormatBody(
      t, body, cap,
      "set_record_schdule.cgi?record_cover_enable=%d&record_time_enable=%d&recorcameragpio=%d"
      "&recorcameramotion=%d&record_audio_enable=%d&time_schedule_enable=%d&record_camera0=%d"
      "&record_camera1=%d&record_camera2=%d&record_camera3=%d"
      "&schedule_sun_0=%d&schedule_sun_1=%d&schedule_sun_2=%d"
      "&schedule_mon_0=%d&schedule_mon_1=%d&schedule_mon_2=%d"
      "&schedule_tue_0=%d&schedule_tue_1=%d&schedule_tue_2=%d"
      "&schedule_wed_0=%d&schedule_wed_1=%d&schedule_wed_2=%d"
      "&schedule_thu_0=%d&schedule_thu_1=%d&schedule_thu_2=%d"
      "&schedule_fri_0=%d&schedule_fri_1=%d&schedule_fri_2=%d"
      "&schedule_sat_0=%d&schedule_sat_1=%d&schedule_sat_2=%d",
      r.cover_enable, r.time_record_enable, r.gpio_record_enable, r.motion_record_enable,
      r.audio_record_enable, r.time_schedule_enable, r.camera_record_enable[0],
      r.camera_record_enable[1], r.camera_record_enable[2], r.camera_record_enable[3], s[0], s[1],
      s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15],
      s[16], s[17], s[18], s[19], s[20]);
}

int BodySetAlias(const NasAliasParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "set_alias.cgi?alias=%s", t(r.alias));
}

// The access point's mode is not sent.
int BodySetApWifi(const tag_STRU_NAS_APWIFI_PARAM& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap,
                    "set_apwifi.cgi?apenable=%d&apencrypt=%d&apssid=%s&appsk=%s&apchannel=%d"
                    "&apipaddr=%s&apmask=%s&apstartip=%s&apendip=%s",
                    r.enable, r.encrypt, t(r.ssid), t(r.psk), r.channel, t(r.ipaddr), t(r.mask),
                    t(r.startip), t(r.endip));
}

// One segment per channel camera; the last one ends without '&'.
int BodySetCamera(const tagNasCameraParam& r, char* body, size_t cap) {
  constexpr char kPrefix[] = "set_camera.cgi?";
  if (cap < sizeof(kPrefix)) return 0;
  memcpy(body, kPrefix, sizeof(kPrefix));
  size_t used = sizeof(kPrefix) - 1;
  for (int i = 0; i < kNasChannelCount; ++i) {
    const __NasCamera& c = r.cameras[i];
    const char* end = i + 1 < kNasChannelCount ? "&" : "";
    char segment[512];
    TextFields t;
    if (!FormatBody(t, segment, sizeof(segment),
                    "cameraalia%d=%s&cameradeviceid%d=%s&cameramac%d=%s&camerauser%d=%s"
                    "&camerapwd%d=%s&camerahost%d=%s&cameraport%d=%d&cameradhcp%d=%d"
                    "&camerastreamid%d=%d%s",
                    i, t(c.alias), i, t(c.deviceid), i, t(c.MacAddr), i, t(c.username), i,
                    t(c.password), i, t(c.host), i, c.port, i, c.dhcp_enable, i, c.streamid, end)) {
      body[0] = '\0';
      return 0;
    }
    const size_t n = strlen(segment);
    if (used + n + 1 > cap) {
      body[0] = '\0';
      return 0;
    }
    memcpy(body + used, segment, n + 1);
    used += n;
  }
  return 1;
}

int BodySetPppoe(const NasPppoeParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "set_pppoe.cgi?pppoeenable=%d&pppoeuser=%s&pppoepwd=%s",
                    r.pppoeenable, t(r.pppoeuser), t(r.pppoepwd));
}

int BodySetPnpServer(const NasPnpServerParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "set_pnp_server.cgi?Pnpserver=%s&pnpport=%d&pnpuser=%s&pnppwd=%s",
                    t(r.pnpserver), r.pnpport, t(r.pnpuser), t(r.pnppwd));
}

// The first record word goes out as alarm_schedule_enable.
int BodySetAlarm(const tag_STRU_NAS_ALARM_PARAM& r, char* body, size_t cap) {
  TextFields t;
  const int32_t* s = r.schedule;
  return FormatBody(
      t, body, cap,
      "set_alarm.cgi?alarm_schedule_enable=%d&smoke=%d&pir=%d&irc=%d&doorsensor=%d&gas=%d"
      "&alarm_input_armed=%d&alarm_preset_sit=%d&alarm_input_level=%d&alarm_linkage_enable=%d"
      "&alarm_output_level=%d&alarm_mail=%d&upload_interval=%d&cameraenable0=%d"
      "&cameraenable1=%d&cameraenable2=%d&cameraenable3=%d"
      "&alarm_schedule_sun_0=%d&alarm_schedule_sun_1=%d&alarm_schedule_sun_2=%d"
      "&alarm_schedule_mon_0=%d&alarm_schedule_mon_1=%d&alarm_schedule_mon_2=%d"
      "&alarm_schedule_tue_0=%d&alarm_schedule_tue_1=%d&alarm_schedule_tue_2=%d"
      "&alarm_schedule_wed_0=%d&alarm_schedule_wed_1=%d&alarm_schedule_wed_2=%d"
      "&alarm_schedule_thu_0=%d&alarm_schedule_thu_1=%d&alarm_schedule_thu_2=%d"
      "&alarm_schedule_fri_0=%d&alarm_schedule_fri_1=%d&alarm_schedule_fri_2=%d"
      "&alarm_schedule_sat_0=%d&alarm_schedule_sat_1=%d&alarm_schedule_sat_2=%d",
      r.record_cover_enable, r.smoke, r.pir, r.irc, r.doorsensor, r.gas, r.input_armed,
      r.preset_sit, r.input_level, r.linkage_enable, r.output_level, r.mail_enable,
      r.upload_interval, r.cameraenable[0], r.cameraenable[1], r.cameraenable[2], r.cameraenable[3],
      s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14],
      s[15], s[16], s[17], s[18], s[19], s[20]);
}

int BodySetFormatDisk(const NasFormatDiskParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "set_formathd.cgi?initialdisk=%d&partition=%d&createfile=%d",
                    r.initialdisk, r.partition, r.createfile);
}

int BodySetSmartPlugRelay(const tagSmartPlugRelay& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "set_smart_plug_relay.cgi?status=%d", r.status);
}

int BodySetSmartPlugTask(const NasSmartPlugTaskParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap,
                    "set_smart_plug_task_schedule.cgi?enable=%d&number=%d&starttime=%d&endtime=%d"
                    "&mon=%d&tue=%d&wed=%d&thu=%d&fri=%d&sat=%d&sun=%d&used=%d",
                    r.enable, r.number, r.starttime, r.endtime, r.mon, r.tue, r.wed, r.thu, r.fri,
                    r.sat, r.sun, r.used);
}

int BodySetSmartPlugDelay(const NasSmartPlugDelayParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "set_smart_plug_task_delay.cgi?enable=%d&minute=%d", r.enable,
                    r.minute);
}

int BodySetSmartPlugKey(const tagSmartPlugKey& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "set_smart_plug_key.cgi?key=%s", t(r.key));
}

int BodySetAlarmCam(const tagSTRU_WVR_ALARM_DEVICE_CODE& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "set_alarm_cam.cgi?zone=%d&sit=%d&clearall=%d", r.zone, r.sit,
                    r.clearAll);
}

int BodyCameraControl(const NasCameraControlParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "/camera_control.cgi?param=%d&value=%d&channel=%d", r.param,
                    r.value, r.channel);
}

int BodyAlarmCamControl(const NasAlarmCamControlParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "/alarmcam_control.cgi?command=%d&value=%d", r.command, r.value);
}

int BodySetPushParam(const NasPushTokenParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "set_ios_pushparam.cgi?token=%s", t(r.token));
}

int BodySetPushStop(const NasPushTokenParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "set_ios_pushstop.cgi?token=%s", t(r.token));
}

// Sends clear, the last record word, first.
int BodySetAlarmValue(const NasAlarmValueParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap,
                    "set_alarm_value.cgi?clear=%d&modulevalue=%d&zone=%d&sit=%d&modulealias=%s",
                    r.clear, r.modulevalue, r.zone, r.sit, t(r.modulealias));
}

// Sends channel before number, unlike the record.
int BodySetChannelScene(const NasChannelSceneParam& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap,
                    "set_channel_scene.cgi?clear=%d&channel=%d&number=%d&bound=%d&type=%d&sit=%d"
                    "&name=%s&scenetype=%d",
                    r.clear, r.channel, r.number, r.bound, r.type, r.sit, t(r.name), r.scenetype);
}

// The times are unsigned in the record and go out as signed decimals.
int BodyGetRecordFile(const _Nas_Search_File_t& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(
      t, body, cap,
      "get_record_file.cgi?partition=%d&mode=%d&startdate=%d&enddate=%d&alarmtype=%d&channel=%d",
      r.partition, r.mode, static_cast<int32_t>(r.startdate), static_cast<int32_t>(r.enddate),
      r.alarmtype, r.channel);
}

int BodyGetChannelScene(const int32_t& channel, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap, "get_channel_scene.cgi?channel=%d", channel);
}

// The byte position goes out as fileoffset, the mode first.
int BodyRecordPlay(const tagNasRecordFilePlay& r, char* body, size_t cap) {
  TextFields t;
  return FormatBody(t, body, cap,
                    "nas_recordplay.cgi?mode=%d&partition=%d&filename=%s&fileoffset=%d&filesize=%d",
                    r.mode, r.partition, t(r.szFilename), r.pos, r.filesize);
}

// Records arrive as bytes of the right length at any address: copy them
// into an aligned record before reading fields.
template <typename Record, int (*Body)(const Record&, char*, size_t)>
int RecordBody(const void* record, char* body, size_t capacity) {
  Record copy;
  memcpy(&copy, record, sizeof(copy));
  return Body(copy, body, capacity);
}

template <typename Record, int (*Parse)(const char*, Record*)>
int RecordParser(const char* answer, void* record) {
  Record copy;
  const int result = Parse(answer, &copy);
  memcpy(record, &copy, sizeof(copy));
  return result;
}

using Op = NasRequestOp;
using Rule = NasAnswerRule;

// A code that sends a record and gets a set result (and maybe a follow-up).
template <typename Record, int (*Body)(const Record&, char*, size_t)>
constexpr NasCommandInfo Send(int32_t code, const char* cgi, Rule answer, int32_t follow_up = 0,
                              Op op = Op::kSetParam) {
  return {.code = code,
          .cgi = cgi,
          .request_size = sizeof(Record),
          .op = op,
          .build = &RecordBody<Record, Body>,
          .answer = answer,
          .report_code = code,
          .report_size = 0,
          .parse = nullptr,
          .follow_up = follow_up};
}

// A parameterless code.
constexpr NasCommandInfo Plain(int32_t code, const char* cgi, Rule answer, int32_t follow_up = 0) {
  return {.code = code,
          .cgi = cgi,
          .request_size = 0,
          .op = Op::kNoRecord,
          .build = nullptr,
          .answer = answer,
          .report_code = code,
          .report_size = 0,
          .parse = nullptr,
          .follow_up = follow_up};
}

// A parameterless query answered with a record (reported under `report`).
template <typename Record, int (*Parse)(const char*, Record*)>
constexpr NasCommandInfo Get(int32_t code, const char* cgi, int32_t report = 0) {
  return {.code = code,
          .cgi = cgi,
          .request_size = 0,
          .op = Op::kNoRecord,
          .build = nullptr,
          .answer = Rule::kGetRecord,
          .report_code = report ? report : code,
          .report_size = sizeof(Record),
          .parse = &RecordParser<Record, Parse>,
          .follow_up = 0};
}

// A query that sends a request record and gets a record back.
template <typename Request, int (*Body)(const Request&, char*, size_t), typename Record,
          int (*Parse)(const char*, Record*)>
constexpr NasCommandInfo Query(int32_t code, const char* cgi, Op op) {
  return {.code = code,
          .cgi = cgi,
          .request_size = sizeof(Request),
          .op = op,
          .build = &RecordBody<Request, Body>,
          .answer = Rule::kGetRecord,
          .report_code = code,
          .report_size = sizeof(Record),
          .parse = &RecordParser<Record, Parse>,
          .follow_up = 0};
}

using P = CAPNasPacket;

constexpr NasCommandInfo kTable[] = {
    Send<NasNetworkParam, BodySetNetwork>(kNasSetNetwork, "set_network.cgi", Rule::kSetResult,
                                          kNasReboot),
    Send<tag_STRU_NAS_USER_INFO, BodySetUsers>(kNasSetUsers, "set_users.cgi", Rule::kSetResult,
                                               kNasReboot),
    Send<NasDdnsParam, BodySetDdns>(kNasSetDdns, "set_ddns.cgi", Rule::kSetResult),
    Send<NasFtpParam, BodySetFtp>(kNasSetFtp, "set_ftp.cgi", Rule::kSetResult),
    Send<tag_STRU_NAS_MAIL_PARAM, BodySetMail>(kNasSetMail, "set_mail.cgi", Rule::kSetResult),
    Send<tag_STRU_NAS_WIFI_PARAM, BodySetWifi>(kNasSetWifi, "set_wifi.cgi", Rule::kSetResult,
                                               kNasReboot),
    Send<tag_STRU_NAS_DATETIME_PARAM, BodySetDatetime>(kNasSetDatetime, "set_datetime.cgi",
                                                       Rule::kSetResult),
    Send<tag_STRU_NAS_RECORDSCH_PARAM, BodySetRecordSchedule>(
        kNasSetRecordSchedule, "set_record_schdule.cgi", Rule::kSetResult),
    Send<NasAliasParam, BodySetAlias>(kNasSetAlias, "set_alias.cgi", Rule::kSetResult),
    Send<tag_STRU_NAS_APWIFI_PARAM, BodySetApWifi>(kNasSetApWifi, "set_apwifi.cgi",
                                                   Rule::kSetResult, kNasReboot),
    Send<tagNasCameraParam, BodySetCamera>(kNasSetCamera, "set_camera.cgi", Rule::kSetResult),
    Send<NasPppoeParam, BodySetPppoe>(kNasSetPppoe, "set_pppoe.cgi", Rule::kSetResult),
    Send<NasPnpServerParam, BodySetPnpServer>(kNasSetPnpServer, "set_pnp_server.cgi",
                                              Rule::kSetResult),
    Send<tag_STRU_NAS_ALARM_PARAM, BodySetAlarm>(kNasSetAlarm, "set_alarm.cgi", Rule::kSetResult),
    Send<NasFormatDiskParam, BodySetFormatDisk>(kNasSetFormatDisk, "set_formathd.cgi",
                                                Rule::kSetResult),
    Plain(kNasSetDefault, "set_default.cgi", Rule::kSetResult),
    Send<tagSmartPlugRelay, BodySetSmartPlugRelay>(kNasSetSmartPlugRelay,
                                                   "set_smart_plug_relay.cgi", Rule::kSetResult),
    Send<NasSmartPlugTaskParam, BodySetSmartPlugTask>(
        kNasSetSmartPlugTaskSchedule, "set_smart_plug_task_schedule.cgi", Rule::kSetResult),
    Send<NasSmartPlugDelayParam, BodySetSmartPlugDelay>(
        kNasSetSmartPlugTaskDelay, "set_smart_plug_task_delay.cgi", Rule::kSetResult),
    Send<tagSmartPlugKey, BodySetSmartPlugKey>(kNasSetSmartPlugKey, "set_smart_plug_key.cgi",
                                               Rule::kSetResult),
    Get<NasDirectSsidParam, P::UnPacketDirectSsid>(kNasSetSmartPlugDirectConnect,
                                                   "set_smart_plug_direct_connect.cgi"),
    Plain(kNasClearAlarmLog, "set_alarmlogclr.cgi", Rule::kDrop),
    Send<tagSTRU_WVR_ALARM_DEVICE_CODE, BodySetAlarmCam>(kNasSetAlarmCam, "set_alarm_cam.cgi",
                                                         Rule::kDrop),
    Send<NasCameraControlParam, BodyCameraControl>(kNasCameraControl, "camera_control.cgi",
                                                   Rule::kSetResult),
    Send<NasAlarmCamControlParam, BodyAlarmCamControl>(kNasAlarmCamControl, "alarmcam_control.cgi",
                                                       Rule::kSetResult),
    Send<NasPushTokenParam, BodySetPushParam>(kNasSetPushParam, "set_ios_pushparam.cgi",
                                              Rule::kSetResult),
    Send<NasPushTokenParam, BodySetPushStop>(kNasSetPushStop, "set_ios_pushstop.cgi",
                                             Rule::kSetResult),
    Send<NasAlarmValueParam, BodySetAlarmValue>(kNasSetAlarmValue, "set_alarm_value.cgi",
                                                Rule::kSetResult),
    Send<NasChannelSceneParam, BodySetChannelScene>(kNasSetChannelScene, "set_channel_scene.cgi",
                                                    Rule::kSetResult),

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
    Send<_Nas_Search_File_t, BodyGetRecordFile>(kNasGetRecordFile, "get_record_file.cgi",
                                                Rule::kRecordList, 0, Op::kSearchRecordFile),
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
    Query<int32_t, BodyGetChannelScene, tagSTRU_WVR_CHANNEL_SCENE_LIST,
          P::UnPacketChannelSceneList>(kNasGetChannelScene, "get_channel_scene.cgi",
                                       Op::kGetParamEx),

    Plain(kNasReboot, "reboot.cgi", Rule::kDrop),
    Plain(kNasRestoreFactory, "restore_factory.cgi", Rule::kSetResult),
    Plain(kNasCheckUser, "check_user.cgi", Rule::kLoginResult),
    Send<tagNasRecordFilePlay, BodyRecordPlay>(kNasRecordPlay, "nas_recordplay.cgi", Rule::kDrop, 0,
                                               Op::kPlayRecord),
    Plain(kNasApWpsPbcStart, "ap_wps_pbc_start.cgi", Rule::kDrop),
    Plain(kNasStaWpsPbcStart, "sta_wps_pbc_start.cgi", Rule::kDrop),
    Get<tag_STRU_NAS_SEARCH_AP_RESULT, P::UnPacketSearchApResult>(
        kNasGetWifiScanResult, "get_wifi_scan_result.cgi", kNasWifiScan),
    Get<tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST, P::UnPacketCameraSearchResult>(
        kNasGetSearchCameraResult, "get_search_camera_result.cgi", kNasSearchCamera),
};

constexpr bool InCodeOrder() {
  for (size_t i = 1; i < std::size(kTable); ++i) {
    if (kTable[i - 1].code >= kTable[i].code) return false;
  }
  return true;
}
static_assert(InCodeOrder(), "the lookup needs the rows sorted by code");

constexpr int32_t LargestReport() {
  int32_t largest = 0;
  for (const NasCommandInfo& row : kTable) largest = std::max(largest, row.report_size);
  return largest;
}
static_assert(LargestReport() == kNasMaxAnswerRecordSize);

}  // namespace

const NasCommandInfo* FindNasCommand(int32_t code) {
  const auto* end = std::end(kTable);
  const auto* row = std::lower_bound(
      std::begin(kTable), end, code,
      [](const NasCommandInfo& info, int32_t wanted) { return info.code < wanted; });
  return row != end && row->code == code ? row : nullptr;
}

std::span<const NasCommandInfo> NasCommandTable() { return kTable; }
