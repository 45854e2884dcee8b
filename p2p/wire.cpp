/*
 * Encodes and decodes P2P datagrams. Each builder writes its header and body through Begin into a
 * zeroed P2PDatagram, and returns size 0 when it refuses its arguments. p2p_check_datagram vets a
 * received datagram and copies its body out; the body parsers then read fields from that copy and
 * report failure with false or -1. Multi-byte fields use the big-endian helpers, except the
 * address record, which p2p_convert_address converts in both directions. Nothing here keeps state,
 * and the packet cipher is used only for the 0x13 status message.
 */
#include "p2p/wire.h"

#include <arpa/inet.h>

#include <cstring>

#include "p2p/scramble.h"

namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}
void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Starts a datagram: zeroes header and body, writes the header, returns the body.
uint8_t* Begin(P2PDatagram* d, uint8_t type, size_t body_length) {
  // Zeroing exactly size bytes fills every reserved field that builders never write, such as the
  // three bytes after the relay-list count and the tail of each address record. Callers keep
  // body_length within kP2PMaxBody, so the datagram fits in bytes and the length fits in 16 bits.
  d->size = kP2PHeaderSize + body_length;
  memset(d->bytes, 0, d->size);
  p2p_write_header(d->bytes, type, static_cast<uint16_t>(body_length));
  return d->bytes + kP2PHeaderSize;
}

// Writes all 16 bytes. The converted record leaves the family bytes and bytes 8 to 15 at zero.
void PutAddress(uint8_t* p, const sockaddr_in& a) {
  const P2PWireAddress w = p2p_convert_address(a);
  memcpy(p, w.bytes, sizeof(w.bytes));
}

sockaddr_in GetAddress(const uint8_t* p) {
  P2PWireAddress w;
  memcpy(w.bytes, p, sizeof(w.bytes));
  return p2p_convert_address(w);
}

// Only these types are accepted by p2p_build_empty; any other type gets an empty datagram of size
// 0.
bool IsEmptyType(P2PMessageType type) {
  switch (type) {
    case kP2PServerHello:
    case kP2PLanSearch:
    case kP2PRelayHello:
    case kP2PRelayHelloAnswer:
    case kP2PRelayPortRequest:
    case kP2PRelayAccepted:
    case kP2PRelayForwardStart:
    case kP2PKeepAlive:
    case kP2PKeepAliveAnswer:
    case kP2PClose:
      return true;
    default:
      return false;
  }
}

}  // namespace

void p2p_write_header(uint8_t* buffer, uint8_t type, uint16_t body_length) {
  buffer[0] = kP2PMagic;
  buffer[1] = type;
  PutBe16(buffer + 2, body_length);
}

P2PHeader p2p_read_header(const uint8_t* buffer) {
  return P2PHeader{buffer[0], buffer[1], Be16(buffer + 2)};
}

P2PWireAddress p2p_convert_address(const sockaddr_in& address) {
  P2PWireAddress w;
  const uint16_t port = ntohs(address.sin_port);
  const uint32_t ip = ntohl(address.sin_addr.s_addr);
  w.bytes[2] = static_cast<uint8_t>(port);
  w.bytes[3] = static_cast<uint8_t>(port >> 8);
  for (int i = 0; i < 4; ++i) w.bytes[4 + i] = static_cast<uint8_t>(ip >> (8 * i));
  return w;
}

// The family bytes of the record are not read; AF_INET is set instead.
sockaddr_in p2p_convert_address(const P2PWireAddress& wire) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  const uint16_t port = static_cast<uint16_t>(wire.bytes[2] | wire.bytes[3] << 8);
  uint32_t ip = 0;
  for (int i = 0; i < 4; ++i) ip |= static_cast<uint32_t>(wire.bytes[4 + i]) << (8 * i);
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(ip);
  return a;
}

// The serial is checked before the memset, so out is untouched on false. Layout: prefix in bytes 0
// to 7, serial big-endian in bytes 8 to 11, suffix in bytes 12 to 19. strnlen caps each copy even
// when a part lacks its NUL, and the zero fill terminates shorter parts.
bool p2p_write_wire_did(uint8_t* out, const P2PWireDID& did) {
  if (did.serial > kP2PDidMaxSerial) return false;
  memset(out, 0, kP2PWireDIDSize);
  memcpy(out, did.prefix, strnlen(did.prefix, kP2PDidPartMaxChars));
  PutBe32(out + 8, did.serial);
  memcpy(out + 12, did.suffix, strnlen(did.suffix, kP2PDidPartMaxChars));
  return true;
}

// The record is cleared before the serial check, so on false it holds an empty DID. strnlen bounds
// each read even when the wire field has no NUL.
bool p2p_read_wire_did(const uint8_t* in, P2PWireDID* did) {
  *did = P2PWireDID{};
  const uint32_t serial = Be32(in + 8);
  if (serial > kP2PDidMaxSerial) return false;
  const char* prefix = reinterpret_cast<const char*>(in);
  const char* suffix = reinterpret_cast<const char*>(in + 12);
  memcpy(did->prefix, prefix, strnlen(prefix, kP2PDidPartMaxChars));
  memcpy(did->suffix, suffix, strnlen(suffix, kP2PDidPartMaxChars));
  did->serial = serial;
  return true;
}

int p2p_parse_channel_header(const uint8_t* body, size_t length, P2PChannelHeader* header) {
  // header is written only on success.
  if (length < kP2PChannelHeaderSize || body[0] != kP2PChannelMarker) return -1;
  header->marker = body[0];
  header->channel = body[1];
  header->value = Be16(body + 2);
  return 0;
}

// --- Builders ----------------------------------------------------------------

P2PDatagram p2p_build_empty(P2PMessageType type) {
  P2PDatagram d;
  if (IsEmptyType(type)) Begin(&d, type, 0);
  return d;
}

P2PDatagram p2p_build_address_message(P2PMessageType type, const sockaddr_in& address) {
  P2PDatagram d;
  if (type != kP2PHelloAnswer && type != kP2PPunchInstruction) return d;
  PutAddress(Begin(&d, type, kP2PWireAddressSize), address);
  return d;
}

P2PDatagram p2p_build_status(P2PMessageType type, uint8_t status) {
  P2PDatagram d;
  if (type != kP2PStatusNote && type != kP2PConnectStatus) return d;
  Begin(&d, type, 1)[0] = status;
  return d;
}

P2PDatagram p2p_build_status_enciphered(uint8_t status) {
  P2PDatagram d;
  // One plain byte is enciphered with no key into the 5-byte body. Any refusal by p2p_encipher is
  // not checked here.
  p2p_encipher(&status, 1, Begin(&d, kP2PStatusNoteEnciphered, 5), 5, nullptr);
  return d;
}

namespace {

P2PDatagram DidAndAddress(P2PMessageType type, const P2PWireDID& did, const sockaddr_in& address) {
  P2PDatagram d;
  uint8_t* body = Begin(&d, type, kP2PWireDIDSize + kP2PWireAddressSize);
  // Begin has already set size, so a refused DID returns a fresh datagram of size 0 instead.
  if (!p2p_write_wire_did(body, did)) return P2PDatagram{};
  PutAddress(body + kP2PWireDIDSize, address);
  return d;
}

}  // namespace

P2PDatagram p2p_build_connect_request(const P2PWireDID& did, const sockaddr_in& lan_address) {
  return DidAndAddress(kP2PConnectRequest, did, lan_address);
}

P2PDatagram p2p_build_device_login(const P2PWireDID& did, const sockaddr_in& lan_address) {
  return DidAndAddress(kP2PDeviceLogin, did, lan_address);
}

P2PDatagram p2p_build_did_message(P2PMessageType type, const P2PWireDID& did) {
  P2PDatagram d;
  if (type != kP2PPunch && type != kP2PPunchReady && type != kP2PRelayListRequest && type != kP2PRelayReady) {
    return d;
  }
  if (!p2p_write_wire_did(Begin(&d, type, kP2PWireDIDSize), did)) return P2PDatagram{};
  return d;
}

P2PDatagram p2p_build_relay_list(const sockaddr_in* relays, size_t count) {
  P2PDatagram d;
  // At most (1436 - 4) / 16 = 89 entries. That count fits the single count byte and stays below
  // 128, the point where the parser's signed read would turn negative.
  if (count > (kP2PMaxBody - 4) / kP2PWireAddressSize) return d;
  uint8_t* body = Begin(&d, kP2PRelayList, 4 + count * kP2PWireAddressSize);
  body[0] = static_cast<uint8_t>(count);
  for (size_t i = 0; i < count; ++i) PutAddress(body + 4 + i * kP2PWireAddressSize, relays[i]);
  return d;
}

P2PDatagram p2p_build_relay_port(uint32_t relay_id, uint16_t port) {
  P2PDatagram d;
  // The body is 8 bytes: relay id, port, then 2 zero bytes. The parser needs only the first 6.
  uint8_t* body = Begin(&d, kP2PRelayPort, 8);
  PutBe32(body, relay_id);
  PutBe16(body + 4, port);
  return d;
}

P2PDatagram p2p_build_relay_request(const P2PWireDID& did, const sockaddr_in& relay, uint32_t relay_id) {
  P2PDatagram d;
  // The body is 40 bytes: DID in 0 to 19, relay address in 20 to 35, relay id in 36 to 39.
  uint8_t* body = Begin(&d, kP2PRelayRequest, 40);
  if (!p2p_write_wire_did(body, did)) return P2PDatagram{};
  PutAddress(body + 20, relay);
  PutBe32(body + 36, relay_id);
  return d;
}

P2PDatagram p2p_build_relay_announce_request(const sockaddr_in& target, uint32_t relay_id) {
  P2PDatagram d;
  // The body is 20 bytes: the target address in 0 to 15 and the relay id in 16 to 19.
  uint8_t* body = Begin(&d, kP2PRelayAnnounceRequest, 20);
  PutAddress(body, target);
  PutBe32(body + 16, relay_id);
  return d;
}

P2PDatagram p2p_build_relay_announce(uint32_t relay_id, const P2PWireDID& did, uint8_t role) {
  P2PDatagram d;
  // The body is 28 bytes: relay id, DID in 4 to 23, role at 24, then three zero bytes. The parser
  // needs 25.
  uint8_t* body = Begin(&d, kP2PRelayAnnounce, 28);
  PutBe32(body, relay_id);
  if (!p2p_write_wire_did(body + 4, did)) return P2PDatagram{};
  body[24] = role;
  return d;
}

P2PDatagram p2p_build_data(P2PMessageType type, uint8_t channel, uint16_t index, const uint8_t* payload,
                           size_t length) {
  P2PDatagram d;
  // The index is not range-checked; any 16-bit value is written.
  if ((type != kP2PData && type != kP2PUnackedData) || channel >= kP2PChannelCount || length == 0 ||
      length > kP2PMaxPayload || !payload) {
    return d;
  }
  // The largest body is 4 + 1024 = 1028 bytes, well inside kP2PMaxBody.
  uint8_t* body = Begin(&d, type, kP2PChannelHeaderSize + length);
  body[0] = kP2PChannelMarker;
  body[1] = channel;
  PutBe16(body + 2, index);
  memcpy(body + kP2PChannelHeaderSize, payload, length);
  return d;
}

P2PDatagram p2p_build_ack(uint8_t channel, const uint16_t* indices, size_t count) {
  P2PDatagram d;
  // count may be at most 81, giving a body of 4 + 2 * 81 = 166 bytes. In this message the header's
  // value field carries the count, not an index.
  if (channel >= kP2PChannelCount || count == 0 || count >= kP2PAckLimit || !indices) return d;
  uint8_t* body = Begin(&d, kP2PAck, kP2PChannelHeaderSize + 2 * count);
  body[0] = kP2PChannelMarker;
  body[1] = channel;
  PutBe16(body + 2, static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) PutBe16(body + kP2PChannelHeaderSize + 2 * i, indices[i]);
  return d;
}

// --- Parsers -----------------------------------------------------------------

bool p2p_parse_address_body(const uint8_t* body, size_t length, sockaddr_in* address) {
  // Reads only the first 16 bytes and ignores the rest.
  if (length < kP2PWireAddressSize) return false;
  *address = GetAddress(body);
  return true;
}

bool p2p_parse_status_body(const uint8_t* body, size_t length, uint8_t* status) {
  if (length < 1) return false;
  *status = body[0];
  return true;
}

bool p2p_parse_status_enciphered(const uint8_t* body, size_t length, uint8_t* status) {
  uint8_t plain = 0;
  // The body length must be exactly 5 and must decipher to exactly one byte. On any failure
  // *status is left unchanged.
  if (length != 5 || p2p_decipher(body, length, &plain, 1, nullptr) != 1) return false;
  *status = plain;
  return true;
}

bool p2p_parse_did_body(const uint8_t* body, size_t length, P2PWireDID* did) {
  // The length test short-circuits, so no bytes are read from a body under 20.
  return length >= kP2PWireDIDSize && p2p_read_wire_did(body, did);
}

bool p2p_parse_connect_request(const uint8_t* body, size_t length, P2PWireDID* did, sockaddr_in* lan_address) {
  if (length < kP2PWireDIDSize + kP2PWireAddressSize || !p2p_read_wire_did(body, did)) return false;
  *lan_address = GetAddress(body + kP2PWireDIDSize);
  return true;
}

int p2p_parse_relay_list(const uint8_t* body, size_t length, sockaddr_in* relays, size_t capacity) {
  if (length < 4) return -1;
  // The count byte is read as signed, so 0x80 to 0xFF counts as 0. Example: a 36-byte body with
  // count 3 holds (36 - 4) / 16 = 2 entries, so the result is 2. The length check above keeps
  // length - 4 from underflowing.
  const int announced = static_cast<int8_t>(body[0]);
  size_t n = announced > 0 ? static_cast<size_t>(announced) : 0;
  const size_t present = (length - 4) / kP2PWireAddressSize;
  if (n > present) n = present;
  if (n > capacity) n = capacity;
  for (size_t i = 0; i < n; ++i) relays[i] = GetAddress(body + 4 + i * kP2PWireAddressSize);
  return static_cast<int>(n);
}

bool p2p_parse_relay_port(const uint8_t* body, size_t length, uint32_t* relay_id, uint16_t* port) {
  // Fields are written only after the length test passes.
  if (length < 6) return false;
  *relay_id = Be32(body);
  *port = Be16(body + 4);
  return true;
}

bool p2p_parse_relay_request(const uint8_t* body, size_t length, P2PWireDID* did, sockaddr_in* relay,
                             uint32_t* relay_id) {
  if (length < 40 || !p2p_read_wire_did(body, did)) return false;
  *relay = GetAddress(body + 20);
  *relay_id = Be32(body + 36);
  return true;
}

bool p2p_parse_relay_announce_request(const uint8_t* body, size_t length, sockaddr_in* target,
                                      uint32_t* relay_id) {
  if (length < 20) return false;
  *target = GetAddress(body);
  *relay_id = Be32(body + 16);
  return true;
}

bool p2p_parse_relay_announce(const uint8_t* body, size_t length, uint32_t* relay_id, P2PWireDID* did,
                              uint8_t* role) {
  // A length of 25 covers the role byte at offset 24. The DID is read before relay_id is set, so a
  // bad serial leaves relay_id and role unwritten.
  if (length < 25 || !p2p_read_wire_did(body + 4, did)) return false;
  *relay_id = Be32(body);
  *role = body[24];
  return true;
}

int p2p_parse_data(const uint8_t* body, size_t length, P2PDataView* view) {
  P2PChannelHeader h;
  // A passed channel-header check guarantees at least 4 bytes, so the subtraction cannot
  // underflow.
  if (p2p_parse_channel_header(body, length, &h) != 0) return -1;
  const size_t payload = length - kP2PChannelHeaderSize;
  if (payload == 0 || payload > kP2PMaxPayload) return -1;
  view->channel = h.channel;
  view->index = h.value;
  view->payload = body + kP2PChannelHeaderSize;
  view->length = payload;
  return 0;
}

int p2p_parse_ack(const uint8_t* body, size_t length, P2PAckView* view) {
  P2PChannelHeader h;
  if (p2p_parse_channel_header(body, length, &h) != 0) return -1;
  // Example: a 10-byte body holds (10 - 4) / 2 = 3 indices, so an announced count of 5 yields
  // count 3. Neither the channel nor kP2PAckLimit is checked here; the caller compares announced
  // itself.
  const size_t present = (length - kP2PChannelHeaderSize) / 2;
  view->channel = h.channel;
  view->announced = h.value;
  view->count = static_cast<uint16_t>(h.value < present ? h.value : present);
  view->indices = body + kP2PChannelHeaderSize;
  return 0;
}

// i must be below view.count, since only that many indices lie inside the body.
uint16_t p2p_ack_index(const P2PAckView& view, size_t i) { return Be16(view.indices + 2 * i); }

// --- Receive-side checks -------------------------------------------------------

const char* p2p_receive_result_text(int result) {
  switch (result) {
    case kP2PRecvOk: return "ok";
    case kP2PRecvTimeout: return "no datagram in time";
    case kP2PRecvSocketError: return "socket error";
    case kP2PRecvBadMagic: return "not a P2P datagram";
    case kP2PRecvBadLength: return "length field does not match the datagram";
    case kP2PRecvTruncated: return "body larger than the receive room";
    case kP2PRecvTooShort: return "body too short for its message type";
    case kP2PRecvTooLong: return "payload over 1024 bytes";
    default: return "unknown result";
  }
}

// Each value equals the length test of the matching parser, so a datagram that passes the check
// never fails a parser on length alone. Unknown types yield 0 and therefore pass.
size_t p2p_min_body_length(uint8_t type) {
  switch (type) {
    case kP2PHelloAnswer:
    case kP2PPunchInstruction:
      return kP2PWireAddressSize;
    case kP2PStatusNote:
    case kP2PConnectStatus:
      return 1;
    case kP2PStatusNoteEnciphered:
      return 5;
    case kP2PConnectRequest:
    case kP2PDeviceLogin:
      return kP2PWireDIDSize + kP2PWireAddressSize;
    case kP2PPunch:
    case kP2PPunchReady:
    case kP2PRelayListRequest:
    case kP2PRelayReady:
      return kP2PWireDIDSize;
    case kP2PRelayList:
      return 4;
    case kP2PRelayPort:
      return 6;
    case kP2PRelayRequest:
      return 40;
    case kP2PRelayAnnounceRequest:
      return 20;
    case kP2PRelayAnnounce:
      return 25;
    case kP2PData:
    case kP2PUnackedData:
      return kP2PChannelHeaderSize + 1;
    case kP2PAck:
      return kP2PChannelHeaderSize;
    default:
      return 0;
  }
}

int p2p_check_datagram(const uint8_t* datagram, size_t size, uint8_t* type, uint16_t* length, uint8_t* body,
                       size_t room) {
  // size is tested before byte 0 is read. A lone 0xF1 byte passes this check and fails the next
  // one as BadLength.
  if (size == 0 || datagram[0] != kP2PMagic) return kP2PRecvBadMagic;
  if (size < kP2PHeaderSize) return kP2PRecvBadLength;
  const P2PHeader h = p2p_read_header(datagram);
  *type = h.type;
  *length = h.body_length;
  // A datagram over 1440 bytes is rejected even when its length field matches. For example, size
  // 1500 with length 1496 gives BadLength.
  if (size > kP2PMaxDatagram || h.body_length != size - kP2PHeaderSize) return kP2PRecvBadLength;
  if (h.body_length < p2p_min_body_length(h.type)) return kP2PRecvTooShort;
  // Only data messages have a payload limit, of 4 + 1024 = 1028 body bytes. Acknowledgements are
  // bounded only by the datagram size.
  if ((h.type == kP2PData || h.type == kP2PUnackedData) &&
      h.body_length > kP2PChannelHeaderSize + kP2PMaxPayload) {
    return kP2PRecvTooLong;
  }
  // On truncation, room bytes are still copied so the caller can inspect the start of the body.
  if (h.body_length > room) {
    if (room > 0) memcpy(body, datagram + kP2PHeaderSize, room);
    return kP2PRecvTruncated;
  }
  // An empty body copies nothing, so body is not touched.
  if (h.body_length > 0) memcpy(body, datagram + kP2PHeaderSize, h.body_length);
  return kP2PRecvOk;
}
