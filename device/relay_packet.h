// The battery-device relay protocol: the 256-byte packet exchanged with the
// relay servers and sent to sleeping devices on the LAN, its commands, their
// JSON bodies, and the counts and pauses of each repeated message.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvt {

// Layout: magic FF FE AA 55, the constant 00 10, the JSON length (big
// endian, 2 bytes), the command (big endian, 4 bytes), 4 zero bytes, then the
// JSON text without a NUL, zero-padded to the end.
inline constexpr size_t kRelayPacketSize = 256;
inline constexpr size_t kRelayHeaderSize = 16;
inline constexpr size_t kRelayMaxJson = kRelayPacketSize - kRelayHeaderSize;  // 240
inline constexpr uint8_t kRelayMagic[4] = {0xFF, 0xFE, 0xAA, 0x55};
inline constexpr uint16_t kRelayVersion = 0x0010;

enum RelayCommand : uint32_t {
  kRelayWakeUp = 4,           // phone to server, and phone to device on the LAN
  kRelayHeartbeat = 5,        // phone to server
  kRelayAlarm = 6,            // server to phone
  kRelayRegister = 7,         // phone to server
  kRelayUnregister = 8,       // phone to server
  kRelayHangUp = 9,           // phone to server; defined, never sent by the app
  kRelayServerNotice = 0x8004,  // server to phone; read and ignored
};

// The warnType of a battery device's alarm.
enum DoorbellWarnType : int32_t {
  kDoorbellWarnCall = 0,
  kDoorbellWarnPir = 1,
  kDoorbellWarnLowBattery = 3,
  kDoorbellWarnTamper = 4,
};

// Default ports; every address and port the client uses is a setting.
inline constexpr uint16_t kRelayServerPort = 20000;
inline constexpr uint16_t kRelayPhoneLanPort = 50101;   // devices' bare JSON alarms
inline constexpr uint16_t kRelayDeviceWakePort = 9100;  // wake-up packets to a device

// Send tags, as the socket reports them back.
namespace RelayTag {
inline constexpr long kHeartbeat = 110;
inline constexpr long kRegister = 111;
inline constexpr long kUnregister = 112;
inline constexpr long kServerWakeUp = 113;
inline constexpr long kHangUp = 114;
inline constexpr long kLanUnicast = 10010;
inline constexpr long kLanBroadcast = 10086;
}  // namespace RelayTag

// Timing of the repeated messages.
inline constexpr std::chrono::seconds kRelayHeartbeatInterval{30};
inline constexpr std::chrono::seconds kRelayStartupRegistrationDelay{3};
inline constexpr std::chrono::seconds kRelayKeepAwakeInterval{10};
// Server wake-up: passes of one copy per connected server, each followed by
// a pause.
inline constexpr int kRelayServerWakePasses = 10;
inline constexpr std::chrono::milliseconds kRelayServerWakePause{350};
// LAN wake-up to the device's last known address: packets, each followed by
// a pause (about 3 s).
inline constexpr int kRelayLanUnicastCount = 10;
inline constexpr std::chrono::milliseconds kRelayLanUnicastPause{300};
// LAN wake-up by broadcast: packets 0..50, a pause after each even-numbered
// one (26 pauses, about 5.2 s).
inline constexpr int kRelayLanBroadcastCount = 51;
inline constexpr std::chrono::milliseconds kRelayLanBroadcastPause{200};
constexpr bool RelayBroadcastPausesAfter(int i) { return i % 2 == 0; }

// The whole 256-byte datagram, or nothing when the JSON text is longer than
// 240 bytes (it cannot be cut without breaking it).
std::optional<std::vector<uint8_t>> EncodeRelayPacket(uint32_t command, std::string_view json);

enum class RelayPacketError {
  kNone,
  kTooShort,     // shorter than the 16-byte header
  kEmptyBody,    // JSON length 0
  kBodyTooLong,  // JSON length above 240
  kTruncated,    // JSON length runs past the end of the datagram
};
const char* RelayPacketErrorText(RelayPacketError error);

struct RelayPacketView {
  uint32_t command = 0;
  std::string_view json;  // points into the datagram
};

// Reads a server's datagram. The magic and the field at offset 4 are not
// tested: servers are known by their connected socket, not by these bytes.
RelayPacketError DecodeRelayPacket(std::span<const uint8_t> datagram, RelayPacketView* out);

// ---- bodies. Texts are inserted as JSON strings, so a value holding a quote
// or a backslash cannot change the message's members; plain IDs and tokens
// come out byte for byte as the formats give them.

// {"terminalNo":"<terminal>","device_id":"<did>"}
std::string RelayRegisterBody(std::string_view terminal, std::string_view did);
// {"terminalNo":"<terminal>","device_id":"<did>","data":{"device_id":"<did>"}}
std::string RelayServerWakeUpBody(std::string_view terminal, std::string_view did);
// {"device_id":"<did>"}
std::string RelayLanWakeUpBody(std::string_view did);
// Pretty-printed objects: {terminalNo, phone_type 1}, {terminalNo, device_id}.
std::string RelayHeartbeatBody(std::string_view terminal);
std::string RelayUnregisterBody(std::string_view terminal, std::string_view did);
std::string RelayHangUpBody(std::string_view terminal, std::string_view did);

// An alarm of a battery device: a server's command 6 body, or the bare JSON
// datagram a device sends on the LAN.
struct RelayAlarm {
  std::string terminal_no;  // the device's DID
  int64_t warn_type = 0;    // a DoorbellWarnType
  int64_t send_times = 0;   // the alarm's time stamp
};

// A JSON object parsed from `text`; nothing for invalid JSON or another kind
// of value. `why` gets the reason.
std::optional<nlohmann::json> ParseRelayJsonObject(std::string_view text, std::string* why = nullptr);
// Nothing unless `body` is an object with a text terminalNo. warnType and
// sendtimes read as integers whether numbers or numeric texts; missing or
// unreadable ones read as 0.
std::optional<RelayAlarm> ParseRelayAlarm(const nlohmann::json& body);

}  // namespace qvt
