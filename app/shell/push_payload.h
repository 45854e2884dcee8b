// The two remote-notification payloads as the app reads them: a camera's
// alarm ("aps.deviceid", "alarmtime", "alarmtype"; a payload without
// "msg") and a battery doorbell's event ("msg" with "terminalNo",
// "warnType", "sendtimes"). A field of the wrong kind or out of its type's
// range counts as missing, and a payload missing any field is not one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qvt {

// A field of an object, or null when the object is none or lacks it.
const nlohmann::json& FieldOf(const nlohmann::json& object, std::string_view key);
// A number read as a 32-bit or 64-bit integer (a fraction is cut); anything
// else (text, out of range) counts as missing.
std::optional<int32_t> Int32Of(const nlohmann::json& value);
std::optional<int64_t> Int64Of(const nlohmann::json& value);

// A camera's alarm push, every field of its type.
struct CameraPush {
  std::string did;
  int32_t alarmtime = 0;
  int32_t alarmtype = 0;
};
std::optional<CameraPush> ReadCameraPush(const nlohmann::json& payload);

// A battery doorbell's event, every field of its type.
struct DoorbellPush {
  nlohmann::json msg;
  std::string did;
  int32_t warn_type = 0;
  int64_t send_times = 0;
};
std::optional<DoorbellPush> ReadDoorbellPush(const nlohmann::json& payload);

// Whether the payload is a doorbell's (it carries "msg", of any kind).
bool HasMsg(const nlohmann::json& payload);

}  // namespace qvt
