/*
 * Reads the two push payload kinds from parsed JSON without throwing. FieldOf turns any missing
 * step into one shared null, so nested lookups chain safely. Int32Of and Int64Of accept only
 * numbers that fit their type. As a result, each Read function needs a single check once all its
 * fields are gathered.
 */
#include "app/shell/push_payload.h"

#include <limits>

namespace qvt {

const nlohmann::json& FieldOf(const nlohmann::json& object, std::string_view key) {
  // A static null lives for the whole program, so the reference returned never dangles.
  static const nlohmann::json kNone;
  if (!object.is_object()) return kNone;
  const auto it = object.find(key);
  return it == object.end() ? kNone : *it;
}

std::optional<int32_t> Int32Of(const nlohmann::json& value) {
  double number = 0;
  if (value.is_number_integer()) {
    // Unsigned values are checked apart from signed ones. For example, 3000000000 exceeds the
    // int32 maximum and gives nothing.
    if (value.is_number_unsigned()) {
      const uint64_t u = value.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
      return static_cast<int32_t>(u);
    }
    const int64_t i = value.get<int64_t>();
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(i);
  }
  if (!value.is_number_float()) return std::nullopt;
  number = value.get<double>();
  // The negated test also rejects NaN. Casting cuts toward zero, so 1.9 gives 1 and -1.9 gives -1,
  // while 3e9 gives nothing.
  if (!(number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<int32_t>(number);
}

std::optional<int64_t> Int64Of(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return value.get<int64_t>();
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The bounds sit just inside the int64 range of about ±9.22e18, so the cast stays defined.
    if (d >= -9.2e18 && d <= 9.2e18) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<CameraPush> ReadCameraPush(const nlohmann::json& payload) {
  const nlohmann::json& did = FieldOf(FieldOf(payload, "aps"), "deviceid");
  const std::optional<int32_t> time = Int32Of(FieldOf(payload, "alarmtime"));
  const std::optional<int32_t> type = Int32Of(FieldOf(payload, "alarmtype"));
  if (!did.is_string() || !time || !type) return std::nullopt;
  return CameraPush{did.get<std::string>(), *time, *type};
}

std::optional<DoorbellPush> ReadDoorbellPush(const nlohmann::json& payload) {
  const nlohmann::json& msg = FieldOf(payload, "msg");
  const nlohmann::json& did = FieldOf(msg, "terminalNo");
  const std::optional<int32_t> warn = Int32Of(FieldOf(msg, "warnType"));
  const std::optional<int64_t> sent = Int64Of(FieldOf(msg, "sendtimes"));
  if (!did.is_string() || !warn || !sent) return std::nullopt;
  // The whole "msg" object is kept beside the fields read from it.
  return DoorbellPush{msg, did.get<std::string>(), *warn, *sent};
}

// "msg": null still counts as present.
bool HasMsg(const nlohmann::json& payload) { return payload.is_object() && payload.contains("msg"); }

}  // namespace qvt
