// libFuzzer target for the remote-notification payloads as the app reads
// them: the input is the payload's text, parsed as the platform hands
// notifications over (a JSON object, else nothing), then read as a
// camera's alarm and as a battery doorbell's event. What the readers give
// must agree with the payload taken apart here by other means (JSON
// pointers, the numbers' own kinds and ranges), and the doorbell event's
// "msg" object, which the app keeps for the device list, must be the one
// that came and read back with its device.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/push_payload.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

using nlohmann::json;

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "push payload", what); }

// The value at `pointer`, or nothing when the path is not there.
const json* At(const json& payload, const char* pointer) {
  const json::json_pointer p(pointer);
  if (!payload.contains(p)) return nullptr;
  return &payload.at(p);
}

// What a number may be read as: an integer within [low, high], a float's
// whole part when the float lies within [float_low, float_high]; nothing
// for any other value.
std::optional<int64_t> Whole(const json* value, int64_t low, int64_t high, double float_low, double float_high) {
  if (!value || !value->is_number()) return std::nullopt;
  if (value->is_number_float()) {
    const double d = value->get<double>();
    if (!(d >= float_low && d <= float_high)) return std::nullopt;
    return static_cast<int64_t>(std::trunc(d));
  }
  if (value->is_number_unsigned()) {
    const uint64_t u = value->get<uint64_t>();
    if (u > static_cast<uint64_t>(high)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  const int64_t i = value->get<int64_t>();
  if (i < low || i > high) return std::nullopt;
  return i;
}

std::optional<int64_t> Whole32(const json* value) {
  constexpr int32_t kLow = std::numeric_limits<int32_t>::min();
  constexpr int32_t kHigh = std::numeric_limits<int32_t>::max();
  return Whole(value, kLow, kHigh, kLow, kHigh);
}

std::optional<int64_t> Whole64(const json* value) {
  return Whole(value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), -9.2e18, 9.2e18);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const json payload = json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (!payload.is_object()) return 0;

  // A camera's alarm.
  const json* aps = At(payload, "/aps");
  const json* did = aps && aps->is_object() ? At(*aps, "/deviceid") : nullptr;
  const auto time = Whole32(At(payload, "/alarmtime"));
  const auto type = Whole32(At(payload, "/alarmtype"));
  const std::optional<qvt::CameraPush> camera = qvt::ReadCameraPush(payload);
  Check(camera.has_value() == (did && did->is_string() && time && type), "a camera push is read when whole");
  if (camera) {
    Check(camera->did == did->get<std::string>(), "the camera's DID");
    Check(camera->alarmtime == *time && camera->alarmtype == *type, "the alarm's time and type");
  }

  // A battery doorbell's event.
  const json* msg = At(payload, "/msg");
  Check(qvt::HasMsg(payload) == (msg != nullptr), "a doorbell payload is told by its msg");
  const json* terminal = msg && msg->is_object() ? At(*msg, "/terminalNo") : nullptr;
  const auto warn = msg && msg->is_object() ? Whole32(At(*msg, "/warnType")) : std::nullopt;
  const auto sent = msg && msg->is_object() ? Whole64(At(*msg, "/sendtimes")) : std::nullopt;
  const std::optional<qvt::DoorbellPush> doorbell = qvt::ReadDoorbellPush(payload);
  Check(doorbell.has_value() == (terminal && terminal->is_string() && warn && sent),
        "a doorbell push is read when whole");
  if (doorbell) {
    Check(doorbell->did == terminal->get<std::string>(), "the doorbell's DID");
    Check(doorbell->warn_type == *warn && doorbell->send_times == *sent, "the event's type and time");
    Check(doorbell->msg == *msg, "the event's msg as it came");
    // Kept for the device list as text and read back from it.
    const std::string kept = doorbell->msg.dump(2, ' ', false, json::error_handler_t::replace);
    const json back = json::parse(kept, nullptr, false);
    Check(back.is_object() && back.value("terminalNo", json()) == *terminal, "the kept msg reads back");
  }
  return 0;
}
