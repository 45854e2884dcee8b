// The P2P datagram format as the servers and devices write and read it.
// Kept apart from the client's builders and parsers on purpose: the test
// peers check the client against an independent reading of the format.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace peers {

// Message types this side sends or reads.
namespace p2pmsg {
constexpr uint8_t kHello = 0x00;
constexpr uint8_t kHelloAnswer = 0x01;
constexpr uint8_t kDeviceLogin = 0x10;     // device to server: DID, LAN address
constexpr uint8_t kLoginAnswer = 0x11;     // server to device: status byte
constexpr uint8_t kConnectRequest = 0x20;  // client to server: DID, LAN address
constexpr uint8_t kConnectStatus = 0x21;   // server to client: status byte
constexpr uint8_t kLanSearch = 0x30;
constexpr uint8_t kPunchInstruction = 0x40;  // server to both ends: the other end's address
constexpr uint8_t kPunch = 0x41;
constexpr uint8_t kPunchReady = 0x42;
constexpr uint8_t kRelayListRequest = 0x67;
constexpr uint8_t kRelayList = 0x69;
constexpr uint8_t kRelayHello = 0x70;
constexpr uint8_t kRelayHelloAnswer = 0x71;
constexpr uint8_t kRelayPortRequest = 0x72;
constexpr uint8_t kRelayPort = 0x73;
constexpr uint8_t kRelayRequest = 0x80;
constexpr uint8_t kRelayAccepted = 0x81;
constexpr uint8_t kRelayAnnounceRequest = 0x82;
constexpr uint8_t kRelayAnnounce = 0x83;
constexpr uint8_t kRelayReady = 0x84;
constexpr uint8_t kData = 0xD0;
constexpr uint8_t kAck = 0xD1;
constexpr uint8_t kUnackedData = 0xD8;
constexpr uint8_t kKeepAlive = 0xE0;
constexpr uint8_t kKeepAliveAnswer = 0xE1;
constexpr uint8_t kClose = 0xF0;
}  // namespace p2pmsg

// Values of the connect status byte.
constexpr uint8_t kStatusOnline = 0;
constexpr uint8_t kStatusPrefixRefused = 253;
constexpr uint8_t kStatusOffline = 254;
constexpr uint8_t kStatusDidRefused = 255;
// Role byte of a relay announce.
constexpr uint8_t kRoleClient = 0;
constexpr uint8_t kRoleDevice = 1;

constexpr uint16_t kRendezvousPort = 32100;
constexpr uint16_t kDevicePort = 32108;

// One datagram: F1, type, body length (big-endian u16), body.
struct PeerDatagram {
  uint8_t type = 0;
  std::vector<uint8_t> body;
};

// False unless the bytes are exactly one well-formed datagram.
bool ParsePeerDatagram(const uint8_t* data, size_t size, PeerDatagram* out);
std::vector<uint8_t> MakePeerDatagram(uint8_t type, const std::vector<uint8_t>& body = {});

// An endpoint inside a body: 16 bytes, family 0, port and address
// little-endian (the address's last octet first), then 8 zero bytes.
void AppendEndpoint(std::vector<uint8_t>* body, const sockaddr_in& endpoint);
bool ReadEndpoint(const uint8_t* data, size_t size, sockaddr_in* endpoint);

// A device ID: 8 bytes prefix (at most 7 letters, NUL-padded), serial as
// big-endian u32, 8 bytes suffix.
struct DeviceId {
  std::string prefix;
  uint32_t serial = 0;
  std::string suffix;
  // "PREFIX-000042-SUFFIX".
  std::string Text() const;
  // Reads "PREFIX-digits-SUFFIX"; false for anything else.
  static bool FromText(const std::string& text, DeviceId* out);
};
void AppendDeviceId(std::vector<uint8_t>* body, const DeviceId& id);
bool ReadDeviceId(const uint8_t* data, size_t size, DeviceId* id);

// Big-endian integers.
void AppendU16(std::vector<uint8_t>* body, uint16_t value);
void AppendU32(std::vector<uint8_t>* body, uint32_t value);
uint32_t ReadU32(const uint8_t* data);

// Channel messages between the two ends of a session. Their bodies begin
// with marker 0xD1, the channel (0-7) and a big-endian u16: the packet index
// of data (0xD0, 0xD8, then the payload) or the number of big-endian u16
// indices that follow in an acknowledgement (0xD1).
constexpr uint8_t kChannelMarker = 0xD1;
std::vector<uint8_t> MakeDataBody(uint8_t channel, uint16_t index, const std::vector<uint8_t>& payload);
// announced: the count field; -1 for the number of indices given.
std::vector<uint8_t> MakeAckBody(uint8_t channel, const std::vector<uint16_t>& indices, int announced = -1);
struct ChannelMessage {
  uint8_t channel = 0;
  uint16_t value = 0;  // index, or count
  std::vector<uint16_t> indices;
  std::vector<uint8_t> payload;
};
// False for a body under 4 bytes or another marker.
bool ReadDataBody(const std::vector<uint8_t>& body, ChannelMessage* out);
// False also when fewer indices follow than the count says.
bool ReadAckBody(const std::vector<uint8_t>& body, ChannelMessage* out);

// One message a peer received, as recorded for tests.
struct ReceivedMessage {
  uint8_t type = 0;
  sockaddr_in from{};
  std::vector<uint8_t> body;
};

// IPv4 endpoints.
bool MakeEndpoint(const std::string& ip, uint16_t port, sockaddr_in* out);
std::string EndpointText(const sockaddr_in& endpoint);
bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b);
// 127.0.0.1, 127.0.0.2 and 127.0.0.3 on port 32100: the servers of the
// client's default init string.
std::vector<sockaddr_in> DefaultServers();
bool IsLoopbackAddress(const std::string& ip);
// True when every non-empty address is a loopback address; else false with
// "<who>: not a loopback address: <ip>" in *error. Peers bind nothing else.
bool AllLoopback(std::initializer_list<std::string> ips, const char* who, std::string* error);

}  // namespace peers
