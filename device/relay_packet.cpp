/*
 * Builds and reads the 256-byte relay datagram and writes its JSON bodies. Encoding writes the
 * header fields big-endian into a zero-filled buffer; decoding checks only the length field
 * against the datagram and returns a view into the caller's bytes. Bodies either splice
 * JSON-quoted texts into fixed compact text or dump ordered objects indented two spaces. Alarm
 * parsing reads terminalNo strictly and the two numeric members loosely.
 */
#include "device/relay_packet.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace qvt {

namespace {

// High byte first; PutU32 below follows the same big-endian order.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A text as a quoted JSON string; bytes that are not UTF-8 become U+FFFD
// rather than an exception.
std::string Quote(std::string_view text) {
  // Compact output (indent -1), with non-ASCII UTF-8 left as is rather than escaped.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ordered_json keeps the members in insertion order, so terminalNo comes first.
std::string PrettyObject(const nlohmann::ordered_json& object) {
  return object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The integer a number or a numeric text stands for, as a loose reader of
// device messages takes it: leading blanks, a sign and digits; anything else
// ends the number. Out-of-range values are clamped.
int64_t IntegerValue(const nlohmann::json& value) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const uint64_t u = value.get<uint64_t>();
      // An unsigned value above int64's maximum is clamped to it.
      return u > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(u);
    }
    return value.get<int64_t>();
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isnan(d)) return 0;
    // The bound lies just below int64's maximum (about 9.223e18), so the cast never overflows;
    // doubles between the two also clamp.
    if (d >= 9.2e18) return kMax;
    if (d <= -9.2e18) return kMin;
    return static_cast<int64_t>(d);
  }
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (!value.is_string()) return 0;
  const std::string& s = value.get_ref<const std::string&>();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  // A sign with no digits after it reads as 0.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t result = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    const int digit = s[i] - '0';
    // result * 10 + digit fits only while result <= (kMax - digit) / 10. For
    // "-9223372036854775808" the last digit fails this test, and kMin is returned.
    if (result > (kMax - digit) / 10) return negative ? kMin : kMax;
    result = result * 10 + digit;
  }
  // Example: "  -12abc" skips the blanks, takes the sign, stops at 'a' and gives -12.
  return negative ? -result : result;
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeRelayPacket(uint32_t command, std::string_view json) {
  // Exactly 240 bytes still fit.
  if (json.size() > kRelayMaxJson) return std::nullopt;
  std::vector<uint8_t> packet(kRelayPacketSize, 0);
  std::memcpy(packet.data(), kRelayMagic, sizeof kRelayMagic);
  PutU16(&packet[4], kRelayVersion);
  // The cast is exact, as the size is at most 240 here; bytes 12 to 15 and the padding stay zero
  // from the buffer's initialization.
  PutU16(&packet[6], static_cast<uint16_t>(json.size()));
  PutU32(&packet[8], command);
  std::memcpy(&packet[kRelayHeaderSize], json.data(), json.size());
  return packet;
}

const char* RelayPacketErrorText(RelayPacketError error) {
  switch (error) {
    case RelayPacketError::kNone: return "ok";
    case RelayPacketError::kTooShort: return "shorter than the header";
    case RelayPacketError::kEmptyBody: return "empty JSON body";
    case RelayPacketError::kBodyTooLong: return "JSON length above 240";
    case RelayPacketError::kTruncated: return "JSON length runs past the datagram";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

RelayPacketError DecodeRelayPacket(std::span<const uint8_t> datagram, RelayPacketView* out) {
  if (datagram.size() < kRelayHeaderSize) return RelayPacketError::kTooShort;
  // Big-endian length from bytes 6 and 7; bytes past it (the zero padding) are ignored.
  const size_t length = static_cast<size_t>(datagram[6]) << 8 | datagram[7];
  if (length == 0) return RelayPacketError::kEmptyBody;
  if (length > kRelayMaxJson) return RelayPacketError::kBodyTooLong;
  // The subtraction cannot wrap, since the size is at least 16 here; a datagram shorter than 256
  // bytes is accepted when its JSON fits.
  if (length > datagram.size() - kRelayHeaderSize) return RelayPacketError::kTruncated;
  out->command = static_cast<uint32_t>(datagram[8]) << 24 | static_cast<uint32_t>(datagram[9]) << 16 |
                 static_cast<uint32_t>(datagram[10]) << 8 | datagram[11];
  // Aliases the caller's bytes: the view is valid only while the datagram lives.
  out->json = std::string_view(reinterpret_cast<const char*>(datagram.data()) + kRelayHeaderSize, length);
  return RelayPacketError::kNone;
}

std::string RelayRegisterBody(std::string_view terminal, std::string_view did) {
  return "{\"terminalNo\":" + Quote(terminal) + ",\"device_id\":" + Quote(did) + "}";
}

std::string RelayServerWakeUpBody(std::string_view terminal, std::string_view did) {
  const std::string id = Quote(did);
  // The DID is quoted once and appears twice, at the top level and inside "data".
  return "{\"terminalNo\":" + Quote(terminal) + ",\"device_id\":" + id + ",\"data\":{\"device_id\":" + id +
         "}}";
}

std::string RelayLanWakeUpBody(std::string_view did) { return "{\"device_id\":" + Quote(did) + "}"; }

std::string RelayHeartbeatBody(std::string_view terminal) {
  return PrettyObject({{"terminalNo", std::string(terminal)}, {"phone_type", 1}});
}

std::string RelayUnregisterBody(std::string_view terminal, std::string_view did) {
  return PrettyObject({{"terminalNo", std::string(terminal)}, {"device_id", std::string(did)}});
}

std::string RelayHangUpBody(std::string_view terminal, std::string_view did) {
  // The same body as an unregistration; only the command and tag that callers pair it with differ.
  return RelayUnregisterBody(terminal, did);
}

std::optional<nlohmann::json> ParseRelayJsonObject(std::string_view text, std::string* why) {
  // Parsing without exceptions marks bad input as discarded instead of throwing.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    if (why) *why = "not JSON";
    return std::nullopt;
  }
  if (!value.is_object()) {
    // For example "a JSON array, not an object".
    if (why) *why = std::string("a JSON ") + value.type_name() + ", not an object";
    return std::nullopt;
  }
  return value;
}

std::optional<RelayAlarm> ParseRelayAlarm(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto terminal = body.find("terminalNo");
  // A numeric terminalNo is refused; only a text is taken.
  if (terminal == body.end() || !terminal->is_string()) return std::nullopt;
  RelayAlarm alarm;
  alarm.terminal_no = terminal->get<std::string>();
  // Members that are missing keep the struct's 0.
  if (const auto w = body.find("warnType"); w != body.end()) alarm.warn_type = IntegerValue(*w);
  if (const auto t = body.find("sendtimes"); t != body.end()) alarm.send_times = IntegerValue(*t);
  return alarm;
}

}  // namespace qvt
