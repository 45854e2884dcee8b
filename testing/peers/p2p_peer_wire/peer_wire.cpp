/*
 * Encodes and decodes the peer datagram framing and the fields inside its bodies: endpoints,
 * device IDs, big-endian integers, and channel data and acknowledgement bodies, plus IPv4 endpoint
 * helpers. ParsePeerDatagram checks the frame, and the body then goes to the matching Read
 * function, which checks the length it needs; the Make and Append functions build bodies in the
 * same layout. Integers are big-endian except the endpoint's port and address, which are
 * little-endian.
 */
#include "testing/peers/p2p_peer_wire/peer_wire.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace peers {

bool ParsePeerDatagram(const uint8_t* data, size_t size, PeerDatagram* out) {
  if (size < 4 || data[0] != 0xF1) return false;
  const size_t length = static_cast<size_t>(data[2]) << 8 | data[3];
  // The length field must equal the bytes after the 4-byte header, so a trailing or missing byte
  // rejects the datagram: 10 bytes pass with length 6 and fail with length 5.
  if (length != size - 4) return false;
  out->type = data[1];
  out->body.assign(data + 4, data + size);
  return true;
}

std::vector<uint8_t> MakePeerDatagram(uint8_t type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> d(4 + body.size());
  d[0] = 0xF1;
  d[1] = type;
  d[2] = static_cast<uint8_t>(body.size() >> 8);
  d[3] = static_cast<uint8_t>(body.size());
  if (!body.empty()) memcpy(d.data() + 4, body.data(), body.size());
  return d;
}

void AppendEndpoint(std::vector<uint8_t>* body, const sockaddr_in& endpoint) {
  const uint16_t port = ntohs(endpoint.sin_port);
  const uint32_t ip = ntohl(endpoint.sin_addr.s_addr);
  const uint8_t bytes[16] = {0,
                             0,
                             static_cast<uint8_t>(port & 0xFF),
                             static_cast<uint8_t>(port >> 8),
                             static_cast<uint8_t>(ip & 0xFF),
                             static_cast<uint8_t>(ip >> 8),
                             static_cast<uint8_t>(ip >> 16),
                             static_cast<uint8_t>(ip >> 24)};
  body->insert(body->end(), bytes, bytes + sizeof(bytes));
}

bool ReadEndpoint(const uint8_t* data, size_t size, sockaddr_in* endpoint) {
  if (size < 16) return false;
  *endpoint = sockaddr_in{};
  endpoint->sin_family = AF_INET;
  // Reverses AppendEndpoint; bytes 0-1 and 8-15 are not checked.
  endpoint->sin_port = htons(static_cast<uint16_t>(data[2] | data[3] << 8));
  endpoint->sin_addr.s_addr =
      htonl(static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
            static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24);
  return true;
}

std::string DeviceId::Text() const {
  char text[64];
  // The serial is zero-padded to six digits, but a longer one prints in full, e.g.
  // ABC-1234567-XYZ.
  snprintf(text, sizeof(text), "%s-%06u-%s", prefix.c_str(), static_cast<unsigned>(serial), suffix.c_str());
  return text;
}

bool DeviceId::FromText(const std::string& text, DeviceId* out) {
  const size_t a = text.find('-');
  const size_t b = a == std::string::npos ? a : text.find('-', a + 1);
  // Needs exactly two hyphens with at least one digit between them, and at most 10 digits, so
  // stoull cannot overflow. The serial must be at most 2147483647 and the prefix and suffix at
  // most 7 characters each. "AB-42-C" gives serial 42, while "AB--C" and "AB-1-2-C" fail.
  if (b == std::string::npos || b == a + 1 || text.find('-', b + 1) != std::string::npos) return false;
  const std::string digits = text.substr(a + 1, b - a - 1);
  if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long long serial = std::stoull(digits);
  if (serial > 2147483647ULL || a > 7 || text.size() - b - 1 > 7) return false;
  out->prefix = text.substr(0, a);
  out->serial = static_cast<uint32_t>(serial);
  out->suffix = text.substr(b + 1);
  return true;
}

void AppendDeviceId(std::vector<uint8_t>* body, const DeviceId& id) {
  uint8_t bytes[20] = {};
  // The prefix and suffix are cut to 7 bytes, so bytes 7 and 19 always stay NUL, which lets
  // ReadDeviceId stop after 7 bytes with strnlen.
  memcpy(bytes, id.prefix.data(), id.prefix.size() < 7 ? id.prefix.size() : 7);
  bytes[8] = static_cast<uint8_t>(id.serial >> 24);
  bytes[9] = static_cast<uint8_t>(id.serial >> 16);
  bytes[10] = static_cast<uint8_t>(id.serial >> 8);
  bytes[11] = static_cast<uint8_t>(id.serial);
  memcpy(bytes + 12, id.suffix.data(), id.suffix.size() < 7 ? id.suffix.size() : 7);
  body->insert(body->end(), bytes, bytes + sizeof(bytes));
}

bool ReadDeviceId(const uint8_t* data, size_t size, DeviceId* id) {
  if (size < 20) return false;
  id->prefix.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), 7));
  id->serial = static_cast<uint32_t>(data[8]) << 24 | static_cast<uint32_t>(data[9]) << 16 |
               static_cast<uint32_t>(data[10]) << 8 | data[11];
  id->suffix.assign(reinterpret_cast<const char*>(data + 12), strnlen(reinterpret_cast<const char*>(data + 12), 7));
  return true;
}

void AppendU16(std::vector<uint8_t>* body, uint16_t value) {
  body->push_back(static_cast<uint8_t>(value >> 8));
  body->push_back(static_cast<uint8_t>(value));
}

void AppendU32(std::vector<uint8_t>* body, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) body->push_back(static_cast<uint8_t>(value >> shift));
}

// Reads 4 bytes without a size check; the caller must make sure they exist.
uint32_t ReadU32(const uint8_t* data) {
  return static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
         static_cast<uint32_t>(data[2]) << 8 | data[3];
}

namespace {

std::vector<uint8_t> ChannelHeader(uint8_t channel, uint16_t value) {
  return {kChannelMarker, channel, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

bool ReadChannelHeader(const std::vector<uint8_t>& body, ChannelMessage* out) {
  if (body.size() < 4 || body[0] != kChannelMarker) return false;
  out->channel = body[1];
  out->value = static_cast<uint16_t>(body[2] << 8 | body[3]);
  return true;
}

}  // namespace

std::vector<uint8_t> MakeDataBody(uint8_t channel, uint16_t index, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> body = ChannelHeader(channel, index);
  body.insert(body.end(), payload.begin(), payload.end());
  return body;
}

std::vector<uint8_t> MakeAckBody(uint8_t channel, const std::vector<uint16_t>& indices, int announced) {
  std::vector<uint8_t> body =
      ChannelHeader(channel, static_cast<uint16_t>(announced < 0 ? indices.size() : static_cast<size_t>(announced)));
  for (uint16_t index : indices) AppendU16(&body, index);
  return body;
}

bool ReadDataBody(const std::vector<uint8_t>& body, ChannelMessage* out) {
  if (!ReadChannelHeader(body, out)) return false;
  // Everything after the 4-byte header is payload, possibly empty.
  out->payload.assign(body.begin() + 4, body.end());
  return true;
}

bool ReadAckBody(const std::vector<uint8_t>& body, ChannelMessage* out) {
  // A count of 2 needs at least 8 bytes; extra trailing bytes are ignored.
  if (!ReadChannelHeader(body, out) || body.size() < 4 + 2 * static_cast<size_t>(out->value)) return false;
  out->indices.clear();
  for (size_t i = 0; i < out->value; ++i) out->indices.push_back(static_cast<uint16_t>(body[4 + 2 * i] << 8 | body[5 + 2 * i]));
  return true;
}

bool MakeEndpoint(const std::string& ip, uint16_t port, sockaddr_in* out) {
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  return inet_pton(AF_INET, ip.c_str(), &out->sin_addr) == 1;
}

std::string EndpointText(const sockaddr_in& endpoint) {
  char ip[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &endpoint.sin_addr, ip, sizeof(ip));
  // If inet_ntop fails, the text keeps "?" as the address.
  return std::string(ip) + ":" + std::to_string(ntohs(endpoint.sin_port));
}

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::vector<sockaddr_in> DefaultServers() {
  std::vector<sockaddr_in> servers(3);
  for (int k = 0; k < 3; ++k) MakeEndpoint("127.0.0." + std::to_string(k + 1), kRendezvousPort, &servers[k]);
  return servers;
}

bool IsLoopbackAddress(const std::string& ip) {
  in_addr a{};
  return inet_pton(AF_INET, ip.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

bool AllLoopback(std::initializer_list<std::string> ips, const char* who, std::string* error) {
  for (const std::string& ip : ips) {
    // Empty strings are skipped, so optional addresses left blank pass; the first non-loopback
    // address stops the check.
    if (!ip.empty() && !IsLoopbackAddress(ip)) {
      *error = std::string(who) + ": not a loopback address: " + ip;
      return false;
    }
  }
  return true;
}

}  // namespace peers
