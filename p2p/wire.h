// The P2P datagram format: a 4-byte header (0xF1, message type, big-endian
// body length) and one body per message type. Builders make whole datagrams
// into a P2PDatagram; parsers read bodies that p2p_check_datagram has passed.
// Pure: no sockets, no threads, no clock.
//
// Byte order is big-endian everywhere except inside a P2PWireAddress, whose
// port and IPv4 address are little-endian.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "p2p/did.h"

constexpr uint8_t kP2PMagic = 0xF1;
constexpr size_t kP2PHeaderSize = 4;
constexpr size_t kP2PMaxDatagram = 1440;  // receivers read into a buffer of this size
constexpr size_t kP2PMaxBody = kP2PMaxDatagram - kP2PHeaderSize;
constexpr size_t kP2PMaxPayload = 1024;  // data bytes in one 0xD0 or 0xD8
constexpr int kP2PChannelCount = 8;
constexpr uint8_t kP2PChannelMarker = 0xD1;
constexpr size_t kP2PChannelHeaderSize = 4;
constexpr size_t kP2PWireAddressSize = 16;
constexpr size_t kP2PWireDIDSize = 20;
// Receivers treat an acknowledgement of this many indices or more as a broken
// session, so no sender puts more in one.
constexpr size_t kP2PAckLimit = 82;
constexpr uint16_t kP2PServerPort = 32100;     // rendezvous servers
constexpr uint16_t kP2PLanSearchPort = 32108;  // devices answer LAN search and DID queries
constexpr uint8_t kP2PRoleClient = 0;
// The role byte a device sends in its own relay announce, so that a relay
// tells the two ends of a relayed session apart.
constexpr uint8_t kP2PRoleDevice = 1;

enum P2PMessageType : uint8_t {
  kP2PServerHello = 0x00,             // client to server, empty
  kP2PHelloAnswer = 0x01,             // the client's public address
  kP2PDeviceLogin = 0x10,             // device to server: DID, device's LAN address
  kP2PStatusNote = 0x11,              // status byte: no effect on a client; a device's login answer
  kP2PStatusNoteEnciphered = 0x13,    // status byte + 4 check bytes, packet cipher
  kP2PConnectRequest = 0x20,          // DID, client's LAN address
  kP2PConnectStatus = 0x21,           // P2PServerStatus byte
  kP2PLanSearch = 0x30,               // broadcast to port 32108, empty
  kP2PPunchInstruction = 0x40,        // the device's address
  kP2PPunch = 0x41,                   // DID
  kP2PPunchReady = 0x42,              // DID
  kP2PRelayListRequest = 0x67,        // DID
  kP2PRelayList = 0x69,               // count, 3 unread bytes, addresses
  kP2PRelayHello = 0x70,              // empty
  kP2PRelayHelloAnswer = 0x71,        // not read
  kP2PRelayPortRequest = 0x72,        // empty
  kP2PRelayPort = 0x73,               // relay id, port, 2 zero bytes
  kP2PRelayRequest = 0x80,            // DID, relay address, relay id
  kP2PRelayAccepted = 0x81,           // not read
  kP2PRelayAnnounceRequest = 0x82,    // address, relay id
  kP2PRelayAnnounce = 0x83,           // relay id, DID, role, 3 zero bytes
  kP2PRelayReady = 0x84,              // DID
  kP2PRelayForwardStart = 0x90,       // not read
  kP2PData = 0xD0,                    // channel header, payload
  kP2PAck = 0xD1,                     // channel header with count, indices
  kP2PUnackedData = 0xD8,             // as 0xD0, never acknowledged
  kP2PKeepAlive = 0xE0,
  kP2PKeepAliveAnswer = 0xE1,
  kP2PClose = 0xF0,
};

// Values of the 0x21 status byte.
enum P2PServerStatus : uint8_t {
  kP2PServerOnline = 0,
  kP2PServerNoAnswer = 1,  // the session's value until a 0x21 arrives
  kP2PServerPrefixRefused = 253,
  kP2PServerOffline = 254,
  kP2PServerDidRefused = 255,
};

struct P2PHeader {
  uint8_t magic = 0;
  uint8_t type = 0;
  uint16_t body_length = 0;
};

// The 16 bytes of an IPv4 endpoint inside a body: family (sent 0, ignored),
// port little-endian, address little-endian (d.c.b.a), 8 zero bytes.
struct P2PWireAddress {
  uint8_t bytes[kP2PWireAddressSize] = {};
};

// The channel header at the start of 0xD0, 0xD1 and 0xD8 bodies. value is the
// packet index (0xD0, 0xD8) or the number of indices that follow (0xD1).
struct P2PChannelHeader {
  uint8_t marker = kP2PChannelMarker;
  uint8_t channel = 0;
  uint16_t value = 0;
};

// A whole datagram. size 0 means the builder refused its arguments.
struct P2PDatagram {
  uint8_t bytes[kP2PMaxDatagram];
  size_t size = 0;
};

// --- Records ---------------------------------------------------------------

void p2p_write_header(uint8_t* buffer, uint8_t type, uint16_t body_length);
P2PHeader p2p_read_header(const uint8_t* buffer);  // reads 4 bytes

// The one conversion between a socket address and the wire record, both ways:
// the port and the address are byte-reversed, the family is written as 0 and
// read as AF_INET.
P2PWireAddress p2p_convert_address(const sockaddr_in& address);
sockaddr_in p2p_convert_address(const P2PWireAddress& wire);

// Writes 20 bytes. False (nothing written) when the serial is above 2^31-1.
bool p2p_write_wire_did(uint8_t* out, const P2PWireDID& did);
// Reads 20 bytes, at most 7 characters of prefix and suffix. False when the
// serial is above 2^31-1.
bool p2p_read_wire_did(const uint8_t* in, P2PWireDID* did);

// -1 when the body is shorter than 4 bytes or the marker is not 0xD1; else 0.
int p2p_parse_channel_header(const uint8_t* body, size_t length, P2PChannelHeader* header);

// --- Builders, one per message -----------------------------------------------

// Empty-bodied messages: 0x00, 0x30, 0x70, 0x71, 0x72, 0x81, 0x90, 0xE0, 0xE1, 0xF0.
P2PDatagram p2p_build_empty(P2PMessageType type);
// 0x01 hello answer and 0x40 punch instruction: one address.
P2PDatagram p2p_build_address_message(P2PMessageType type, const sockaddr_in& address);
// 0x11 status note and 0x21 connect status: one byte.
P2PDatagram p2p_build_status(P2PMessageType type, uint8_t status);
// 0x13: the status byte enciphered with the packet cipher, no key.
P2PDatagram p2p_build_status_enciphered(uint8_t status);
// 0x20: 40 bytes.
P2PDatagram p2p_build_connect_request(const P2PWireDID& did, const sockaddr_in& lan_address);
// 0x10, the device role's registration with a server: laid out as 0x20.
P2PDatagram p2p_build_device_login(const P2PWireDID& did, const sockaddr_in& lan_address);
// 0x41 punch, 0x42 punch ready, 0x67 relay list request, 0x84 relay ready: 24 bytes.
P2PDatagram p2p_build_did_message(P2PMessageType type, const P2PWireDID& did);
// 0x69: at most (1436 - 4) / 16 entries.
P2PDatagram p2p_build_relay_list(const sockaddr_in* relays, size_t count);
// 0x73: relay id and port.
P2PDatagram p2p_build_relay_port(uint32_t relay_id, uint16_t port);
// 0x80: 44 bytes.
P2PDatagram p2p_build_relay_request(const P2PWireDID& did, const sockaddr_in& relay, uint32_t relay_id);
// 0x82: address to announce to and relay id.
P2PDatagram p2p_build_relay_announce_request(const sockaddr_in& target, uint32_t relay_id);
// 0x83: 32 bytes.
P2PDatagram p2p_build_relay_announce(uint32_t relay_id, const P2PWireDID& did, uint8_t role);
// 0xD0 or 0xD8: channel 0-7, payload 1 to 1024 bytes.
P2PDatagram p2p_build_data(P2PMessageType type, uint8_t channel, uint16_t index, const uint8_t* payload,
                           size_t length);
// 0xD1: channel 0-7, 1 to 81 indices.
P2PDatagram p2p_build_ack(uint8_t channel, const uint16_t* indices, size_t count);

// --- Body parsers --------------------------------------------------------------
// Each checks that the body holds the fields it reads; on false (or -1) the
// outputs are not to be used.

// 0x01, 0x40.
bool p2p_parse_address_body(const uint8_t* body, size_t length, sockaddr_in* address);
// 0x11, 0x21.
bool p2p_parse_status_body(const uint8_t* body, size_t length, uint8_t* status);
// 0x13: false when the body does not decipher to exactly one status byte.
bool p2p_parse_status_enciphered(const uint8_t* body, size_t length, uint8_t* status);
// 0x41, 0x42, 0x67, 0x84.
bool p2p_parse_did_body(const uint8_t* body, size_t length, P2PWireDID* did);
// 0x20 and 0x10.
bool p2p_parse_connect_request(const uint8_t* body, size_t length, P2PWireDID* did, sockaddr_in* lan_address);
// 0x69: the entries present, clamped to the signed count byte (negative counts
// as 0), to the entries the body holds and to capacity; -1 for a body under 4.
int p2p_parse_relay_list(const uint8_t* body, size_t length, sockaddr_in* relays, size_t capacity);
// 0x73.
bool p2p_parse_relay_port(const uint8_t* body, size_t length, uint32_t* relay_id, uint16_t* port);
// 0x80.
bool p2p_parse_relay_request(const uint8_t* body, size_t length, P2PWireDID* did, sockaddr_in* relay,
                             uint32_t* relay_id);
// 0x82.
bool p2p_parse_relay_announce_request(const uint8_t* body, size_t length, sockaddr_in* target,
                                      uint32_t* relay_id);
// 0x83.
bool p2p_parse_relay_announce(const uint8_t* body, size_t length, uint32_t* relay_id, P2PWireDID* did,
                              uint8_t* role);

// A 0xD0 or 0xD8 body. The channel is not range-checked here: a channel of 8
// or more is the receiver's sign of a broken session.
struct P2PDataView {
  uint8_t channel = 0;
  uint16_t index = 0;
  const uint8_t* payload = nullptr;
  size_t length = 0;  // 1 to 1024
};
// -1 for a bad channel header, an empty payload or one over 1024 bytes.
int p2p_parse_data(const uint8_t* body, size_t length, P2PDataView* view);

// A 0xD1 body. announced is the count field as sent; count is the number of
// indices the body really holds (announced, clamped to the body).
struct P2PAckView {
  uint8_t channel = 0;
  uint16_t announced = 0;
  uint16_t count = 0;
  const uint8_t* indices = nullptr;  // count big-endian u16 values
};
// -1 for a bad channel header.
int p2p_parse_ack(const uint8_t* body, size_t length, P2PAckView* view);
uint16_t p2p_ack_index(const P2PAckView& view, size_t i);

// --- Receive-side checks ------------------------------------------------------

// Results of checking one received datagram; callers act only on kP2PRecvOk.
enum P2PReceiveResult : int {
  kP2PRecvOk = 0,
  kP2PRecvTimeout = -1,      // no datagram within the time-out
  kP2PRecvSocketError = -2,  // the socket reported an error
  kP2PRecvBadMagic = -3,     // empty datagram or byte 0 is not 0xF1: not our protocol
  kP2PRecvBadLength = -4,    // length field differs from the datagram length minus 4,
                             // or the datagram is longer than 1440 bytes
  kP2PRecvTruncated = -5,    // body longer than the caller's room; the room was filled
  kP2PRecvTooShort = -6,     // body shorter than the fields its message type carries
  kP2PRecvTooLong = -7,      // a data payload over 1024 bytes
};

// Short text for a P2PReceiveResult, for logs.
const char* p2p_receive_result_text(int result);

// Smallest body a message type needs (the bytes up to the last field any
// receiver reads); 0 for empty, unread and unknown types.
size_t p2p_min_body_length(uint8_t type);

// Checks one datagram of size bytes (size may exceed 1440 to report an
// over-long datagram) and copies its body into body (room bytes). Type and
// length are given to the caller whenever the header was read. Returns a
// P2PReceiveResult: checks in the order magic, length field, type's minimum,
// payload limit, room.
int p2p_check_datagram(const uint8_t* datagram, size_t size, uint8_t* type, uint16_t* length, uint8_t* body,
                       size_t room);
