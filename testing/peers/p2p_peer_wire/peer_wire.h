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
constexpr uint8_t kLanSearch = 0x30;
constexpr uint8_t kPunch = 0x41;
constexpr uint8_t kPunchReady = 0x42;
}  // namespace p2pmsg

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

// IPv4 endpoints.
bool MakeEndpoint(const std::string& ip, uint16_t port, sockaddr_in* out);
std::string EndpointText(const sockaddr_in& endpoint);
bool IsLoopbackAddress(const std::string& ip);
// True when every non-empty address is a loopback address; else false with
// "<who>: not a loopback address: <ip>" in *error. Peers bind nothing else.
bool AllLoopback(std::initializer_list<std::string> ips, const char* who, std::string* error);

}  // namespace peers
