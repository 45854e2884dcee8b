// libFuzzer target for the battery-device relay protocol: the input is one
// datagram, read as the relay client reads it from a server (packet, then
// its JSON body and alarm) and from a device on the LAN (bare JSON). A
// packet that decodes must encode back to the same command and text; the
// bodies the client sends, made from the input's texts, must stay JSON
// objects with exactly their own members whatever those texts hold.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "device/relay_packet.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "relay packet", what); }

void ReadBody(std::string_view text) {
  std::string why;
  const auto body = qvt::ParseRelayJsonObject(text, &why);
  Check(body.has_value() != !why.empty(), "a refused body says why");
  if (!body) return;
  Check(body->is_object(), "a body is an object");
  if (const auto alarm = qvt::ParseRelayAlarm(*body)) {
    Check(body->at("terminalNo").get<std::string>() == alarm->terminal_no, "the alarm's terminal");
  }
}

// A body the client makes must parse back as an object of `members` members.
void CheckSent(const std::string& body, size_t members) {
  const auto parsed = qvt::ParseRelayJsonObject(body);
  Check(parsed.has_value() && parsed->size() == members, "a sent body keeps its members");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto datagram = qvt::fuzz::ExactCopy(data, size);
  const std::span<const uint8_t> bytes(datagram.get(), size);

  qvt::RelayPacketView packet;
  const qvt::RelayPacketError error = qvt::DecodeRelayPacket(bytes, &packet);
  Check(qvt::RelayPacketErrorText(error) != nullptr, "an error text");
  if (error == qvt::RelayPacketError::kNone) {
    const auto* begin = reinterpret_cast<const char*>(datagram.get());
    Check(!packet.json.empty() && packet.json.data() >= begin &&
              packet.json.data() + packet.json.size() <= begin + size,
          "the body lies in the datagram");
    const auto again = qvt::EncodeRelayPacket(packet.command, packet.json);
    Check(again.has_value() && again->size() == qvt::kRelayPacketSize, "a read packet encodes");
    qvt::RelayPacketView back;
    Check(qvt::DecodeRelayPacket(*again, &back) == qvt::RelayPacketError::kNone &&
              back.command == packet.command && back.json == packet.json,
          "an encoded packet reads back");
    ReadBody(packet.json);
  }
  // The same bytes as a device's bare JSON alarm on the LAN.
  const std::string_view text(reinterpret_cast<const char*>(datagram.get()), size);
  ReadBody(text);

  // The input's halves as the terminal number and the DID in every body.
  const std::string_view terminal = text.substr(0, size / 2);
  const std::string_view did = text.substr(size / 2);
  CheckSent(qvt::RelayRegisterBody(terminal, did), 2);
  CheckSent(qvt::RelayServerWakeUpBody(terminal, did), 3);
  CheckSent(qvt::RelayLanWakeUpBody(did), 1);
  CheckSent(qvt::RelayHeartbeatBody(terminal), 2);
  CheckSent(qvt::RelayUnregisterBody(terminal, did), 2);
  CheckSent(qvt::RelayHangUpBody(terminal, did), 2);
  return 0;
}
