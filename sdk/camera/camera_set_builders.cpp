/*
 * Builds the query bodies of the camera commands that carry data, each as the CGI name, "?" and
 * key=value pairs written into the caller's body area. A builder first copies the caller's record
 * into a local struct of the command's type. Field-list commands pick a table, sometimes by a
 * value in the record, and hand it to WriteFieldBody. The other commands format their keys through
 * a RequestWriter bound to the body and its capacity, and Finish turns that writer's state into 1
 * or 0. Calendar times are turned into seconds by LocalStandardSeconds before they are written.
 */
#include "sdk/camera/camera_set_builders.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "base/log.h"
#include "sdk/common/request_fields.h"

namespace {

// memcpy reads byte by byte, so the record and the offset need no int32 alignment; the record must
// hold at least offset + 4 bytes.
int32_t ReadI32(const void* record, size_t offset) {
  int32_t value;
  memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(value));
  return value;
}

// Copies the first sizeof(T) bytes of the record into an aligned local, so the caller's buffer may
// be unaligned but must be at least that long.
template <typename T>
T ReadRecord(const void* record) {
  T value;
  memcpy(&value, record, sizeof(T));
  return value;
}

// Refuses the whole request with 0 once any write has failed to fit, and logs the refusal under
// the CGI name.
int Finish(const RequestWriter& out, const CameraCommandInfo& command) {
  if (!out.ok()) DebugPrint("%s: request body does not fit; refused", command.cgi);
  return out.ok() ? 1 : 0;
}

// "<cgi>?" and a field list.
int BuildWithFields(const CameraCommandInfo& command, std::span<const CameraField> fields,
                    const void* record, char* body, size_t capacity) {
  return WriteFieldBody(command.cgi, fields, record, body, capacity);
}

// Texts inside console lines stay within their fields too.
int FieldLength(const char* field, size_t size) { return static_cast<int>(strnlen(field, size)); }

// With "now" set, the body carries the clock value and no daylight-saving keys.
constexpr CameraField kDatetimeNowFields[] = {
    QVT_I32(tag_STRU_DATETIME_PARAMS, now, "now"),
    QVT_I32(tag_STRU_DATETIME_PARAMS, tz, "tz"),
    QVT_I32(tag_STRU_DATETIME_PARAMS, ntp_enable, "ntp_enable"),
    QVT_TEXT(tag_STRU_DATETIME_PARAMS, ntp_svr, "ntp_svr"),
};
// The daylight-saving form leaves out "now" and adds dst_time and dst_enable.
constexpr CameraField kDatetimeDstFields[] = {
    QVT_I32(tag_STRU_DATETIME_PARAMS, tz, "tz"),
    QVT_I32(tag_STRU_DATETIME_PARAMS, ntp_enable, "ntp_enable"),
    QVT_TEXT(tag_STRU_DATETIME_PARAMS, ntp_svr, "ntp_svr"),
    QVT_I32(tag_STRU_DATETIME_PARAMS, dst_time, "dst_time"),
    QVT_I32(tag_STRU_DATETIME_PARAMS, dst_enable, "dst_enable"),
};

// All three control tables send the same "param" key; only the second pair differs.
constexpr CameraField kControlSsidFields[] = {
    QVT_I32(CameraControlParam, param, "param"),
    QVT_TEXT(CameraControlParam, text, "ssid"),
};
constexpr CameraField kControlPasswordFields[] = {
    QVT_I32(CameraControlParam, param, "param"),
    QVT_TEXT(CameraControlParam, text, "passwd"),
};
constexpr CameraField kControlValueFields[] = {
    QVT_I32(CameraControlParam, param, "param"),
    QVT_I32(CameraControlParam, value, "value"),
};

}  // namespace

// The year is widened to 64 bits so that subtracting 1900 cannot overflow, and the range checks
// make sure the int casts below keep the value. For example, year 2024 and month 3 give tm_year
// 124 and tm_mon 2.
int32_t LocalStandardSeconds(const tagDateTime& time) {
  const int64_t year = static_cast<int64_t>(time.year) - 1900;
  const int64_t month = static_cast<int64_t>(time.month) - 1;
  if (year < INT_MIN || year > INT_MAX || month < INT_MIN) return -1;
  struct tm calendar = {};
  calendar.tm_sec = time.second;
  calendar.tm_min = time.minute;
  calendar.tm_hour = time.hour;
  calendar.tm_mday = time.day;
  calendar.tm_mon = static_cast<int>(month);
  calendar.tm_year = static_cast<int>(year);
  // A daylight-saving flag of 0 makes mktime read the fields as standard time. A mktime failure
  // (-1) stays -1 through both casts.
  calendar.tm_isdst = 0;
  // Written with %d as the camera expects: past 2038 the seconds wrap.
  return static_cast<int32_t>(static_cast<uint32_t>(mktime(&calendar)));
}

// The length argument is ignored; the command's own field list and the record decide the body.
int BuildFieldBody(const CameraCommandInfo& command, const void* record, int, char* body,
                   size_t capacity) {
  return BuildWithFields(command, command.fields, record, body, capacity);
}

int BuildSetNetworkBody(const CameraCommandInfo& command, const void* record, int length,
                        char* body, size_t capacity) {
  // The copy is used only for the console line; the body is built from the caller's record.
  const auto r = ReadRecord<tag_STRU_NETWORK_PARAMS>(record);
  DebugPrint("ip:%.*s,mask:%.*s,gateway:%.*s,dns1:%.*s,dns2:%.*s,dhcp:%d,port:%d",
             FieldLength(r.ipaddr, sizeof(r.ipaddr)), r.ipaddr,
             FieldLength(r.netmask, sizeof(r.netmask)), r.netmask,
             FieldLength(r.gatway, sizeof(r.gatway)), r.gatway,
             FieldLength(r.dns1, sizeof(r.dns1)), r.dns1, FieldLength(r.dns2, sizeof(r.dns2)),
             r.dns2, r.dhcp, r.port);
  return BuildFieldBody(command, record, length, body, capacity);
}

int BuildSetDatetimeBody(const CameraCommandInfo& command, const void* record, int,
                         char* body, size_t capacity) {
  const auto r = ReadRecord<tag_STRU_DATETIME_PARAMS>(record);
  // Chosen by the record: now = 0 gives tz, ntp_enable, ntp_svr, dst_time and dst_enable, while
  // any other value gives now, tz, ntp_enable and ntp_svr.
  std::span<const CameraField> fields = kDatetimeDstFields;
  if (r.now != 0) fields = kDatetimeNowFields;
  return BuildWithFields(command, fields, record, body, capacity);
}

int BuildCameraControlBody(const CameraCommandInfo& command, const void* record, int,
                           char* body, size_t capacity) {
  const auto r = ReadRecord<CameraControlParam>(record);
  // "value" is the default; the SSID and password params replace it with a text key.
  std::span<const CameraField> fields = kControlValueFields;
  if (r.param == kCameraControlWifiSsid) fields = kControlSsidFields;
  if (r.param == kCameraControlWifiPassword) fields = kControlPasswordFields;
  return BuildWithFields(command, fields, record, body, capacity);
}

int BuildRecordSearchBody(const CameraCommandInfo& command, const void* record, int, char* body,
                          size_t capacity) {
  const auto r = ReadRecord<_Search_File_t>(record);
  RequestWriter out(body, capacity);
  // A time that cannot be converted is written as -1. The page index is always 0, and the page
  // size is kCameraRecordSearchMax.
  out.Printf("%s?start_date=%d&end_date=%d&file_mode=%d&file_index=%d&PageIndex=0&PageSize=%d",
             command.cgi, LocalStandardSeconds(r.start), LocalStandardSeconds(r.end), r.file_mode,
             r.file_index, kCameraRecordSearchMax);
  // The console line is printed only when the whole body fit.
  if (out.ok()) DebugPrint("**%s*", out.text());
  return Finish(out, command);
}

int BuildDeviceLogBody(const CameraCommandInfo& command, const void* record, int, char* body,
                       size_t capacity) {
  const auto r = ReadRecord<_Search_File_t>(record);
  RequestWriter out(body, capacity);
  out.Printf("%s?zt410_start_time=%d&zt410_end_time=%d", command.cgi,
             LocalStandardSeconds(r.start), LocalStandardSeconds(r.end));
  return Finish(out, command);
}

int BuildSerialTransparentBody(const CameraCommandInfo& command, const void* record, int,
                               char* body, size_t capacity) {
  RequestWriter out(body, capacity);
  // The hex texts of "LOCK0" (lock) and "LOCK1" (unlock).
  out.Printf("%s?cfgmode=1&cmdhex=%s", command.cgi,
             ReadI32(record, 0) != 0 ? "4C4F434B30" : "4C4F434B31");
  return Finish(out, command);
}

int BuildTextArgumentBody(const CameraCommandInfo& command, const void* record, int, char* body,
                          size_t capacity) {
  // With no key to write under, the command is refused before anything is written.
  if (command.fields.empty()) return 0;
  const char* text = static_cast<const char*>(record);
  RequestWriter out(body, capacity);
  out.Printf("%s?%s=", command.cgi, command.fields[0].key);
  // A text longer than the body area cannot fit; it need not be read further.
  out.Value(text, strnlen(text, capacity));
  return Finish(out, command);
}

int BuildSerialInputBody(const CameraCommandInfo& command, const void* record, int length,
                         char* body, size_t capacity) {
  const char* text = static_cast<const char*>(record);
  RequestWriter out(body, capacity);
  out.Printf("%s?serialbuf=", command.cgi);
  // The text is bounded by the capacity, but the length sent afterwards is the caller's value, not
  // the measured one.
  out.Value(text, strnlen(text, capacity));
  out.Printf("&length=%d", length);
  return Finish(out, command);
}

int BuildAlarmTimesBody(const CameraCommandInfo& command, const void* record, int, char* body,
                        size_t capacity) {
  const auto r = ReadRecord<tagAlarmTimes>(record);
  RequestWriter out(body, capacity);
  out.Printf("%s?", command.cgi);
  // 7 days times 4 segments gives 28 groups, so the body ends in "&". For example, day 1, segment
  // 2 begins "wday[1]time[2]starthour=".
  for (int day = 0; day < 7; ++day) {
    for (int segment = 0; segment < 4; ++segment) {
      const _timesegment& s = r.segments[day][segment];
      out.Printf(
          "wday[%d]time[%d]starthour=%d&wday[%d]time[%d]startmin=%d&"
          "wday[%d]time[%d]endhour=%d&wday[%d]time[%d]endmin=%d&",
          day, segment, s.starthour, day, segment, s.startmin, day, segment, s.endhour, day,
          segment, s.endmin);
    }
  }
  return Finish(out, command);
}

int BuildAreaAlarmSwitchBody(const CameraCommandInfo& command, const void* record, int,
                             char* body, size_t capacity) {
  const auto r = ReadRecord<tagAreaAlarmSwitch>(record);
  RequestWriter out(body, capacity);
  out.Printf("%s?", command.cgi);
  // The 16 area switches are written in index order, and the last one also ends in "&".
  for (int area = 0; area < 16; ++area) out.Printf("alarmswitch[%d]=%d&", area, r.alarmswitch[area]);
  return Finish(out, command);
}
