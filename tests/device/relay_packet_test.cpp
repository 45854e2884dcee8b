// The relay packet byte for byte, the message bodies, and what a reader of
// server packets and alarm bodies accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/relay_packet.h"

namespace {

using qvt::RelayPacketError;

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kDid = "ABC-123456-DEF";

// Turns a list of small ints into bytes, so the golden headers can be written as numbers.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  return std::vector<uint8_t>(list.begin(), list.end());
}

// Header bytes, then the text, then zeros up to 256.
std::vector<uint8_t> Golden(std::vector<uint8_t> header, const std::string& text) {
  header.insert(header.end(), text.begin(), text.end());
  // Each golden packet is 256 bytes: the 16 header bytes, then the text, padded with zeros.
  header.resize(256, 0);
  return header;
}

TEST(RelayPacket, RegisterAndServerWakeUpGoldenBytes) {
  const std::string register_text =
      "{\"terminalNo\":\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\","
      "\"device_id\":\"ABC-123456-DEF\"}";
  const std::string wake_text =
      "{\"terminalNo\":\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\","
      "\"device_id\":\"ABC-123456-DEF\",\"data\":{\"device_id\":\"ABC-123456-DEF\"}}";
  // The lengths are pinned first because they appear in the header: 110 is 0x6E and 148 is 0x94 in
  // bytes 6 and 7.
  ASSERT_EQ(register_text.size(), 110u);
  ASSERT_EQ(wake_text.size(), 148u);
  EXPECT_EQ(qvt::RelayRegisterBody(kToken, kDid), register_text);
  EXPECT_EQ(qvt::RelayServerWakeUpBody(kToken, kDid), wake_text);

  const auto reg = qvt::EncodeRelayPacket(qvt::kRelayRegister, register_text);
  ASSERT_TRUE(reg);
  // Bytes 8 to 11 carry the command big-endian, in the same places the decode test below writes
  // it.
  EXPECT_EQ(*reg, Golden(Bytes({0xFF, 0xFE, 0xAA, 0x55, 0x00, 0x10, 0x00, 0x6E, 0, 0, 0, 7, 0, 0, 0, 0}),
                         register_text));
  const auto wake = qvt::EncodeRelayPacket(qvt::kRelayWakeUp, wake_text);
  ASSERT_TRUE(wake);
  EXPECT_EQ(*wake, Golden(Bytes({0xFF, 0xFE, 0xAA, 0x55, 0x00, 0x10, 0x00, 0x94, 0, 0, 0, 4, 0, 0, 0, 0}),
                          wake_text));
  const auto notice = qvt::EncodeRelayPacket(qvt::kRelayServerNotice, "{}");
  ASSERT_TRUE(notice);
  // Only the first 12 bytes are compared; the two-byte body gives 0x0002 as its length.
  EXPECT_EQ(std::vector<uint8_t>(notice->begin(), notice->begin() + 12),
            Bytes({0xFF, 0xFE, 0xAA, 0x55, 0x00, 0x10, 0x00, 0x02, 0x00, 0x00, 0x80, 0x04}));
}

TEST(RelayPacket, BodiesOfEveryCommand) {
  EXPECT_EQ(qvt::RelayLanWakeUpBody(kDid), "{\"device_id\":\"ABC-123456-DEF\"}");
  // The heartbeat, unregister and hang-up bodies are pretty-printed with newlines and two-space
  // indents, while the register and wake-up bodies are compact.
  EXPECT_EQ(qvt::RelayHeartbeatBody("abc"), "{\n  \"terminalNo\": \"abc\",\n  \"phone_type\": 1\n}");
  EXPECT_EQ(qvt::RelayUnregisterBody("abc", kDid),
            "{\n  \"terminalNo\": \"abc\",\n  \"device_id\": \"ABC-123456-DEF\"\n}");
  EXPECT_EQ(qvt::RelayHangUpBody("abc", kDid), qvt::RelayUnregisterBody("abc", kDid));
  // A value cannot add members: quotes and backslashes stay inside the text.
  EXPECT_EQ(qvt::RelayRegisterBody("t", "X\",\"device_id\":\"Y\\"),
            "{\"terminalNo\":\"t\",\"device_id\":\"X\\\",\\\"device_id\\\":\\\"Y\\\\\"}");
}

// 240 is the room left in 256 bytes after the 16-byte header. The golden wake-up body is 148
// bytes, with a 64-character token and a 14-character DID that appears twice. A 160-character
// token and a 16-character DID make it 148 + 96 + 4 = 248.
TEST(RelayPacket, BodyLongerThan240BytesIsNotEncoded) {
  EXPECT_TRUE(qvt::EncodeRelayPacket(qvt::kRelayRegister, std::string(240, 'x')));
  EXPECT_FALSE(qvt::EncodeRelayPacket(qvt::kRelayRegister, std::string(241, 'x')));
  // A 160-character token makes the server wake-up body too long.
  EXPECT_FALSE(qvt::EncodeRelayPacket(qvt::kRelayWakeUp,
                                      qvt::RelayServerWakeUpBody(std::string(160, 'a'), "BAT-123456-ABCDE")));
}

TEST(RelayPacket, DecodeChecksEveryLength) {
  // Builds a datagram of size 'x' bytes and, when there is room, writes the body length big-endian
  // into bytes 6 and 7 and the command into bytes 8 to 11.
  auto packet = [](size_t size, int length, uint32_t command = 6) {
    std::vector<uint8_t> p(size, 'x');
    if (size >= 12) {
      p[6] = static_cast<uint8_t>(length >> 8);
      p[7] = static_cast<uint8_t>(length);
      p[8] = static_cast<uint8_t>(command >> 24);
      p[9] = static_cast<uint8_t>(command >> 16);
      p[10] = static_cast<uint8_t>(command >> 8);
      p[11] = static_cast<uint8_t>(command);
    }
    return p;
  };
  // A datagram under 16 bytes is too short whatever its header says. A length of zero or over 240
  // is refused. A length running past the datagram's end is truncated, so 40 bytes hold 16 + 24
  // but not 16 + 25.
  const struct {
    std::vector<uint8_t> datagram;
    RelayPacketError error;
  } cases[] = {
      {{}, RelayPacketError::kTooShort},
      {packet(15, 0), RelayPacketError::kTooShort},
      {packet(256, 0), RelayPacketError::kEmptyBody},
      {packet(256, 241), RelayPacketError::kBodyTooLong},
      {packet(256, 0xFFFF), RelayPacketError::kBodyTooLong},
      {packet(40, 25), RelayPacketError::kTruncated},
      {packet(40, 24), RelayPacketError::kNone},   // a short datagram holding all its text
      {packet(256, 240), RelayPacketError::kNone},
  };
  for (const auto& c : cases) {
    qvt::RelayPacketView view;
    EXPECT_EQ(qvt::DecodeRelayPacket(c.datagram, &view), c.error) << c.datagram.size();
  }
  qvt::RelayPacketView view;
  const auto p = packet(40, 24, 0x8004);
  ASSERT_EQ(qvt::DecodeRelayPacket(p, &view), RelayPacketError::kNone);
  EXPECT_EQ(view.command, 0x8004u);
  // The view's text is exactly the declared 24 bytes after the header.
  EXPECT_EQ(view.json, std::string(24, 'x'));
}

TEST(RelayPacket, AlarmBodies) {
  // Both numbers may come as JSON numbers or strings. A string gives its leading integer after
  // spaces, 4.9 reads as 4, a missing field reads as 0, and an overflowing one clamps to
  // INT64_MAX. A terminalNo that is missing or not a string means no alarm.
  const struct {
    const char* text;
    bool alarm;
    int64_t warn;
    int64_t times;
  } cases[] = {
      {R"({"terminalNo":"BAT-1","warnType":1,"sendtimes":1700000000})", true, 1, 1700000000},
      {R"({"terminalNo":"BAT-1","warnType":"3","sendtimes":" 1700000001x"})", true, 3, 1700000001},
      {R"({"terminalNo":"BAT-1","warnType":4.9,"sendtimes":-5})", true, 4, -5},
      {R"({"terminalNo":"BAT-1"})", true, 0, 0},
      {R"({"terminalNo":"BAT-1","sendtimes":"99999999999999999999999"})", true, 0, INT64_MAX},
      {R"({"terminalNo":7,"warnType":1})", false, 0, 0},
      {R"({"warnType":1,"sendtimes":5})", false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto body = qvt::ParseRelayJsonObject(c.text);
    ASSERT_TRUE(body) << c.text;
    const auto alarm = qvt::ParseRelayAlarm(*body);
    ASSERT_EQ(alarm.has_value(), c.alarm) << c.text;
    if (!alarm) continue;
    EXPECT_EQ(alarm->terminal_no, "BAT-1");
    EXPECT_EQ(alarm->warn_type, c.warn) << c.text;
    EXPECT_EQ(alarm->send_times, c.times) << c.text;
  }
  // Empty text, non-JSON, an array, a bare string and a cut-off object all fail, and each leaves a
  // reason in why.
  for (const char* text : {"", "not json", "[1,2]", "\"BAT-1\"", "{\"terminalNo\":"}) {
    std::string why;
    EXPECT_FALSE(qvt::ParseRelayJsonObject(text, &why)) << text;
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
