/*
 * Fixes the datagram format that the wire functions build and read. Each datagram is a magic byte,
 * a type byte and a two-byte big-endian body length, followed by the body. Each builder's output
 * is run back through p2p_check_datagram and the matching parser. Golden byte vectors pin the
 * exact layout of some messages. Other tests fix the size each builder sends, the inputs that make
 * a builder return an empty datagram, and the result code each kind of malformed datagram gets.
 * Inside bodies, address records are 16 bytes with little-endian fields, while DID serials, relay
 * ids, indices and ports outside address records are big-endian.
 */
#include "p2p/wire.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the d.size bytes in use; a builder that refuses its input gives size 0 and so an empty
// vector.
Bytes Of(const P2PDatagram& d) { return Bytes(d.bytes, d.bytes + d.size); }

// The port goes in network order through htons; the result of inet_pton is not checked here.
sockaddr_in Ipv4(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

// If p2p_make_did refuses the parts, the test fails but the caller does not; the DID is returned
// either way.
P2PWireDID Did(const char* prefix, uint32_t serial, const char* suffix) {
  P2PWireDID did;
  EXPECT_TRUE(p2p_make_did(prefix, serial, suffix, &did));
  return did;
}

// Checks a datagram as a receiver does and returns its body.
Bytes Received(const P2PDatagram& d, uint8_t want_type) {
  uint8_t type = 0;
  uint16_t length = 0;
  // 1600 bytes of room is more than any body of a 1440-byte datagram can hold, so no builder's
  // output is reported as truncated here.
  uint8_t body[1600];
  EXPECT_EQ(p2p_check_datagram(d.bytes, d.size, &type, &length, body, sizeof(body)), kP2PRecvOk);
  EXPECT_EQ(type, want_type);
  return Bytes(body, body + length);
}

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
  // Only family, port and address are compared, so the zero padding of sockaddr_in does not
  // matter.
  return a.sin_family == b.sin_family && a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

TEST(P2PWire, WireAddressIsLittleEndianBothWays) {
  const P2PWireAddress w = p2p_convert_address(Ipv4("192.168.1.10", 32100));
  const Bytes want = {0x00, 0x00, 0x64, 0x7D, 0x0A, 0x01, 0xA8, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(w.bytes, w.bytes + 16), want);
  EXPECT_TRUE(SameEndpoint(p2p_convert_address(w), Ipv4("192.168.1.10", 32100)));

  // The family field is ignored on receipt.
  P2PWireAddress odd = w;
  odd.bytes[0] = 0x02;
  EXPECT_TRUE(SameEndpoint(p2p_convert_address(odd), Ipv4("192.168.1.10", 32100)));
}

TEST(P2PWire, ConnectRequestGoldenBytes) {
  const P2PDatagram d = p2p_build_connect_request(Did("ABCD", 42, "XYZ"), Ipv4("192.168.1.10", 32100));
  // 8 prefix + 4 serial + 8 suffix + 16 address = 36, which is the 0x24 in the length field.
  const Bytes want = {0xF1, 0x20, 0x00, 0x24,                            // header, body 36
                      'A', 'B', 'C', 'D', 0, 0, 0, 0,                    // prefix
                      0x00, 0x00, 0x00, 0x2A,                            // serial 42
                      'X', 'Y', 'Z', 0, 0, 0, 0, 0,                      // suffix
                      0x00, 0x00, 0x64, 0x7D, 0x0A, 0x01, 0xA8, 0xC0,    // LAN address
                      0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Of(d), want);

  P2PWireDID did;
  sockaddr_in lan{};
  const Bytes body = Received(d, kP2PConnectRequest);
  ASSERT_TRUE(p2p_parse_connect_request(body.data(), body.size(), &did, &lan));
  EXPECT_TRUE(p2p_did_equal(did, Did("ABCD", 42, "XYZ")));
  EXPECT_TRUE(SameEndpoint(lan, Ipv4("192.168.1.10", 32100)));
}

TEST(P2PWire, EmptyMessagesAreFourBytes) {
  // The server hello's type byte is 0x00, so its datagram is a header with every byte after the
  // magic zero.
  EXPECT_EQ(Of(p2p_build_empty(kP2PServerHello)), (Bytes{0xF1, 0x00, 0x00, 0x00}));
  for (P2PMessageType t : {kP2PLanSearch, kP2PRelayHello, kP2PRelayPortRequest, kP2PKeepAlive,
                           kP2PKeepAliveAnswer, kP2PClose}) {
    EXPECT_EQ(Of(p2p_build_empty(t)), (Bytes{0xF1, t, 0x00, 0x00})) << int(t);
  }
  // A type with a body cannot be sent empty.
  EXPECT_EQ(p2p_build_empty(kP2PPunch).size, 0u);
}

TEST(P2PWire, SentLengthsPerType) {
  const P2PWireDID did = Did("ABCDEFG", 2147483647, "HIJKLMN");
  const sockaddr_in relay = Ipv4("127.0.0.9", 40000);
  const uint8_t payload[1024] = {1};
  const uint16_t indices[81] = {};
  // A DID record is 20 bytes, so 24 with the header. A connect request adds the 16-byte address
  // for 40, and a relay request adds a 4-byte id on top of that for 44.
  EXPECT_EQ(p2p_build_did_message(kP2PPunch, did).size, 24u);
  EXPECT_EQ(p2p_build_did_message(kP2PRelayListRequest, did).size, 24u);
  EXPECT_EQ(p2p_build_connect_request(did, relay).size, 40u);
  EXPECT_EQ(p2p_build_relay_request(did, relay, 7).size, 44u);
  // Relay announce: a 4-byte id, the 20-byte DID and 4 role bytes make 28, so 32 with the header.
  EXPECT_EQ(p2p_build_relay_announce(7, did, kP2PRoleClient).size, 32u);
  // Data adds a 4-byte channel header before the payload: 4 + 4 + 1 = 9, and with the 1024-byte
  // maximum payload, 1032.
  EXPECT_EQ(p2p_build_data(kP2PData, 7, 9, payload, 1).size, 9u);
  EXPECT_EQ(p2p_build_data(kP2PData, 0, 9, payload, 1024).size, 1032u);
  // An ack carries 2 bytes per index after the channel header: 1 index gives 10, and the 81-index
  // maximum gives 4 + 4 + 162 = 170.
  EXPECT_EQ(p2p_build_ack(3, indices, 1).size, 10u);
  EXPECT_EQ(p2p_build_ack(3, indices, 81).size, 170u);
}

TEST(P2PWire, BuildersRefuseWhatNoReceiverTakes) {
  P2PWireDID too_big = Did("ABC", 1, "XYZ");
  // 2147483648 is one above the largest signed 32-bit value, and builders refuse it.
  too_big.serial = 2147483648u;
  const uint8_t payload[1025] = {};
  const uint16_t indices[82] = {};
  EXPECT_EQ(p2p_build_did_message(kP2PPunch, too_big).size, 0u);
  EXPECT_EQ(p2p_build_connect_request(too_big, Ipv4("127.0.0.1", 1)).size, 0u);
  // Channel 8 is refused where channel 7 passed above. An empty payload, a 1025-byte payload and a
  // non-data type such as kP2PAck are refused too, and so are acks with 0 or 82 indices or channel
  // 8.
  EXPECT_EQ(p2p_build_data(kP2PData, 8, 0, payload, 10).size, 0u);
  EXPECT_EQ(p2p_build_data(kP2PData, 0, 0, payload, 0).size, 0u);
  EXPECT_EQ(p2p_build_data(kP2PData, 0, 0, payload, 1025).size, 0u);
  EXPECT_EQ(p2p_build_data(kP2PAck, 0, 0, payload, 10).size, 0u);
  EXPECT_EQ(p2p_build_ack(0, indices, 0).size, 0u);
  EXPECT_EQ(p2p_build_ack(0, indices, 82).size, 0u);
  EXPECT_EQ(p2p_build_ack(8, indices, 1).size, 0u);
  // The status and address builders refuse a type whose body has another layout.
  EXPECT_EQ(p2p_build_status(kP2PPunch, 0).size, 0u);
  EXPECT_EQ(p2p_build_address_message(kP2PConnectRequest, Ipv4("127.0.0.1", 1)).size, 0u);
}

TEST(P2PWire, SevenLetterPartsKeepTheirTerminator) {
  // Eight letters are cut to seven; byte 7 and byte 19 of the record stay 0.
  const P2PWireDID did = Did("ABCDEFGH", 5, "STUVWXYZ");
  const Bytes body = Received(p2p_build_did_message(kP2PPunchReady, did), kP2PPunchReady);
  ASSERT_EQ(body.size(), 20u);
  EXPECT_EQ(0, memcmp(body.data(), "ABCDEFG\0", 8));
  EXPECT_EQ(Bytes(body.begin() + 8, body.begin() + 12), (Bytes{0, 0, 0, 5}));
  EXPECT_EQ(0, memcmp(body.data() + 12, "STUVWXY\0", 8));

  // A peer that fills all eight bytes is read as seven characters.
  Bytes full = body;
  full[7] = 'H';
  full[19] = 'Z';
  P2PWireDID read;
  ASSERT_TRUE(p2p_parse_did_body(full.data(), full.size(), &read));
  EXPECT_TRUE(p2p_did_equal(read, did));
}

TEST(P2PWire, DidSerialAboveSignedRangeIsRefused) {
  Bytes body = Received(p2p_build_did_message(kP2PRelayReady, Did("ABC", 2147483647, "X")), kP2PRelayReady);
  P2PWireDID did;
  EXPECT_TRUE(p2p_parse_did_body(body.data(), body.size(), &did));
  EXPECT_EQ(did.serial, 2147483647u);
  // The serial sits at body bytes 8 to 11, big-endian, so 0x80 in byte 8 gives 2147483648, just
  // past the signed range.
  body[8] = 0x80;
  body[9] = body[10] = body[11] = 0;
  EXPECT_FALSE(p2p_parse_did_body(body.data(), body.size(), &did));
}

TEST(P2PWire, ServerAndRelayMessagesRoundTrip) {
  const P2PWireDID did = Did("QVT", 123456, "ABC");
  const sockaddr_in relay = Ipv4("127.0.0.5", 41000);

  uint8_t status = 0;
  Bytes body = Received(p2p_build_status(kP2PConnectStatus, kP2PServerOffline), kP2PConnectStatus);
  ASSERT_TRUE(p2p_parse_status_body(body.data(), body.size(), &status));
  EXPECT_EQ(status, kP2PServerOffline);

  sockaddr_in address{};
  body = Received(p2p_build_address_message(kP2PHelloAnswer, relay), kP2PHelloAnswer);
  ASSERT_TRUE(p2p_parse_address_body(body.data(), body.size(), &address));
  EXPECT_TRUE(SameEndpoint(address, relay));

  uint32_t id = 0;
  uint16_t port = 0;
  const P2PDatagram port_msg = p2p_build_relay_port(0xA1B2C3D4, 41001);
  // The relay id comes first as 4 big-endian bytes, then the port: 41001 is 0xA029, also
  // big-endian. Two zero bytes bring the body to 8.
  EXPECT_EQ(Of(port_msg), (Bytes{0xF1, 0x73, 0, 8, 0xA1, 0xB2, 0xC3, 0xD4, 0xA0, 0x29, 0, 0}));
  body = Received(port_msg, kP2PRelayPort);
  ASSERT_TRUE(p2p_parse_relay_port(body.data(), body.size(), &id, &port));
  EXPECT_EQ(id, 0xA1B2C3D4u);
  EXPECT_EQ(port, 41001);

  P2PWireDID got;
  body = Received(p2p_build_relay_request(did, relay, 77), kP2PRelayRequest);
  ASSERT_TRUE(p2p_parse_relay_request(body.data(), body.size(), &got, &address, &id));
  EXPECT_TRUE(p2p_did_equal(got, did));
  EXPECT_TRUE(SameEndpoint(address, relay));
  EXPECT_EQ(id, 77u);

  body = Received(p2p_build_relay_announce_request(relay, 78), kP2PRelayAnnounceRequest);
  ASSERT_TRUE(p2p_parse_relay_announce_request(body.data(), body.size(), &address, &id));
  EXPECT_TRUE(SameEndpoint(address, relay));
  EXPECT_EQ(id, 78u);

  // role starts at 9, so a parser that left it unwritten would not pass as role 0.
  uint8_t role = 9;
  const P2PDatagram announce = p2p_build_relay_announce(79, did, kP2PRoleClient);
  EXPECT_EQ(Bytes(announce.bytes + 4, announce.bytes + 8), (Bytes{0, 0, 0, 79}));
  // Bytes 28 to 31 hold the client role as zeros, and the parser reads it back as 0.
  EXPECT_EQ(Bytes(announce.bytes + 28, announce.bytes + 32), (Bytes{0, 0, 0, 0}));
  body = Received(announce, kP2PRelayAnnounce);
  ASSERT_TRUE(p2p_parse_relay_announce(body.data(), body.size(), &id, &got, &role));
  EXPECT_EQ(id, 79u);
  EXPECT_TRUE(p2p_did_equal(got, did));
  EXPECT_EQ(role, 0);
}

TEST(P2PWire, EncipheredStatusNote) {
  const P2PDatagram d = p2p_build_status_enciphered(7);
  // 9 bytes is a 5-byte body; the short case below uses 4.
  EXPECT_EQ(d.size, 9u);
  Bytes body = Received(d, kP2PStatusNoteEnciphered);
  uint8_t status = 0;
  ASSERT_TRUE(p2p_parse_status_enciphered(body.data(), body.size(), &status));
  EXPECT_EQ(status, 7);
  // Body byte 4 is checked too: flipping one bit there makes the parse fail.
  body[4] ^= 1;
  EXPECT_FALSE(p2p_parse_status_enciphered(body.data(), body.size(), &status));
}

TEST(P2PWire, RelayListCountIsClampedToTheBody) {
  const sockaddr_in relays[3] = {Ipv4("127.0.0.11", 1), Ipv4("127.0.0.12", 2), Ipv4("127.0.0.13", 3)};
  Bytes body = Received(p2p_build_relay_list(relays, 3), kP2PRelayList);
  // A 4-byte head whose first byte is the count, then one 16-byte record per relay: 4 + 3 × 16 =
  // 52.
  ASSERT_EQ(body.size(), 4u + 48u);
  sockaddr_in out[8];
  ASSERT_EQ(p2p_parse_relay_list(body.data(), body.size(), out, 8), 3);
  EXPECT_TRUE(SameEndpoint(out[2], relays[2]));
  EXPECT_EQ(p2p_parse_relay_list(body.data(), body.size(), out, 2), 2);  // caller's capacity

  body[0] = 100;  // claims more than it holds
  // The count is capped at the records actually present, here 3.
  EXPECT_EQ(p2p_parse_relay_list(body.data(), body.size(), out, 8), 3);
  body[0] = 0x80;  // a signed count: -128 means none
  EXPECT_EQ(p2p_parse_relay_list(body.data(), body.size(), out, 8), 0);
  body[0] = 3;
  // 47 bytes of records are two whole entries plus 15 bytes of a third; only whole entries are
  // returned.
  EXPECT_EQ(p2p_parse_relay_list(body.data(), 4 + 47, out, 8), 2);  // last entry cut short
  // A body shorter than the 4-byte head gives -1.
  EXPECT_EQ(p2p_parse_relay_list(body.data(), 3, out, 8), -1);
}

TEST(P2PWire, DataAndAcknowledgement) {
  const uint8_t payload[3] = {9, 8, 7};
  const P2PDatagram d = p2p_build_data(kP2PData, 5, 0xFFFE, payload, 3);
  // The body is the 0xD1 marker, channel 5, index 0xFFFE big-endian, then the payload; the length
  // field 7 is 4 + 3.
  EXPECT_EQ(Of(d), (Bytes{0xF1, 0xD0, 0, 7, 0xD1, 5, 0xFF, 0xFE, 9, 8, 7}));
  Bytes body = Received(d, kP2PData);
  P2PDataView data;
  ASSERT_EQ(p2p_parse_data(body.data(), body.size(), &data), 0);
  EXPECT_EQ(data.channel, 5);
  EXPECT_EQ(data.index, 0xFFFE);
  EXPECT_EQ(Bytes(data.payload, data.payload + data.length), Bytes(payload, payload + 3));
  // A first byte of 0xD0 in place of 0xD1 is refused.
  body[0] = 0xD0;
  EXPECT_EQ(p2p_parse_data(body.data(), body.size(), &data), -1);

  const uint16_t indices[3] = {65535, 0, 1};
  const P2PDatagram a = p2p_build_ack(2, indices, 3);
  // After the marker and channel 2 comes the count, 3 in body byte 3, then each index as two
  // big-endian bytes, so 65535 shows as 0xFF 0xFF.
  EXPECT_EQ(Of(a), (Bytes{0xF1, 0xD1, 0, 10, 0xD1, 2, 0, 3, 0xFF, 0xFF, 0, 0, 0, 1}));
  body = Received(a, kP2PAck);
  P2PAckView ack;
  ASSERT_EQ(p2p_parse_ack(body.data(), body.size(), &ack), 0);
  EXPECT_EQ(ack.channel, 2);
  ASSERT_EQ(ack.count, 3);
  EXPECT_EQ(p2p_ack_index(ack, 0), 65535);
  EXPECT_EQ(p2p_ack_index(ack, 2), 1);

  // A count larger than the indices present is clamped; the announced count
  // stays visible for the receiver's broken-session rule.
  body[3] = 90;
  ASSERT_EQ(p2p_parse_ack(body.data(), body.size(), &ack), 0);
  EXPECT_EQ(ack.announced, 90);
  EXPECT_EQ(ack.count, 3);
  // A count below the number of indices present is taken as it stands, so only 1 index is read.
  body[3] = 1;
  ASSERT_EQ(p2p_parse_ack(body.data(), body.size(), &ack), 0);
  EXPECT_EQ(ack.count, 1);

  P2PChannelHeader h;
  const uint8_t bad[4] = {0xD0, 1, 0, 0};
  // The channel header needs 0xD1 first and at least 4 bytes; a 0xD0 marker and a 3-byte body both
  // give -1.
  EXPECT_EQ(p2p_parse_channel_header(bad, 4, &h), -1);
  EXPECT_EQ(p2p_parse_channel_header(body.data(), 3, &h), -1);
}

// One malformed datagram: a label for failure messages, its bytes, and the result code it must
// get.
struct Malformed {
  const char* what;
  Bytes datagram;
  int result;
};

// Builds a zero-filled datagram whose length field is body_length plus length_field_delta, so a
// delta of +1 or -1 makes the header disagree with the body. For the three channel types it puts
// the 0xD1 marker at the start of a non-empty body.
Bytes Message(uint8_t type, size_t body_length, int length_field_delta = 0) {
  Bytes d(4 + body_length, 0);
  const size_t field = body_length + length_field_delta;
  d[0] = 0xF1;
  d[1] = type;
  d[2] = static_cast<uint8_t>(field >> 8);
  d[3] = static_cast<uint8_t>(field);
  if (type == kP2PData || type == kP2PUnackedData || type == kP2PAck) {
    if (body_length > 0) d[4] = 0xD1;
  }
  return d;
}

TEST(P2PWire, MalformedDatagramsAreRejectedWithTheirCode) {
  // The short cases sit below each type's body size, for example 35 against the 36-byte connect
  // request and 39 against the 40-byte relay request.
  const std::vector<Malformed> cases = {
      {"empty datagram", {}, kP2PRecvBadMagic},
      {"wrong magic", {0xF2, 0x00, 0x00, 0x00}, kP2PRecvBadMagic},
      {"header cut short", {0xF1, 0x00, 0x00}, kP2PRecvBadLength},
      {"length field one more", Message(kP2PConnectStatus, 1, +1), kP2PRecvBadLength},
      {"length field one less", Message(kP2PConnectStatus, 1, -1), kP2PRecvBadLength},
      {"length field on empty body", Message(kP2PKeepAlive, 0, +1), kP2PRecvBadLength},
      {"longer than 1440 bytes", Message(0x55, 1437), kP2PRecvBadLength},
      {"hello answer short", Message(kP2PHelloAnswer, 15), kP2PRecvTooShort},
      {"status without byte", Message(kP2PConnectStatus, 0), kP2PRecvTooShort},
      {"enciphered status short", Message(kP2PStatusNoteEnciphered, 4), kP2PRecvTooShort},
      {"connect request short", Message(kP2PConnectRequest, 35), kP2PRecvTooShort},
      {"punch instruction short", Message(kP2PPunchInstruction, 15), kP2PRecvTooShort},
      {"punch short", Message(kP2PPunch, 19), kP2PRecvTooShort},
      {"punch ready short", Message(kP2PPunchReady, 19), kP2PRecvTooShort},
      {"relay list request short", Message(kP2PRelayListRequest, 19), kP2PRecvTooShort},
      {"relay list short", Message(kP2PRelayList, 3), kP2PRecvTooShort},
      {"relay port short", Message(kP2PRelayPort, 5), kP2PRecvTooShort},
      {"relay request short", Message(kP2PRelayRequest, 39), kP2PRecvTooShort},
      {"relay announce request short", Message(kP2PRelayAnnounceRequest, 19), kP2PRecvTooShort},
      {"relay announce short", Message(kP2PRelayAnnounce, 24), kP2PRecvTooShort},
      {"relay ready short", Message(kP2PRelayReady, 19), kP2PRecvTooShort},
      {"data without payload", Message(kP2PData, 4), kP2PRecvTooShort},
      {"unacked data without payload", Message(kP2PUnackedData, 4), kP2PRecvTooShort},
      {"ack without channel header", Message(kP2PAck, 3), kP2PRecvTooShort},
      {"data payload 1025 bytes", Message(kP2PData, 4 + 1025), kP2PRecvTooLong},
      {"unacked payload 1025 bytes", Message(kP2PUnackedData, 4 + 1025), kP2PRecvTooLong},
      {"relay list over the room", Message(kP2PRelayList, 1300), kP2PRecvTruncated},
  };
  for (const Malformed& c : cases) {
    uint8_t type = 0xEE;
    uint16_t length = 0xEEEE;
    uint8_t body[1280] = {};
    EXPECT_EQ(p2p_check_datagram(c.datagram.data(), c.datagram.size(), &type, &length, body, sizeof(body)),
              c.result)
        << c.what;
    // When a full header with the right magic is present, type and length are reported from it
    // even for a refused datagram; the 0xEE fills would show it if they were not.
    if (c.datagram.size() >= 4 && c.datagram[0] == kP2PMagic) {
      EXPECT_EQ(type, c.datagram[1]) << c.what;
      EXPECT_EQ(length, c.datagram[2] << 8 | c.datagram[3]) << c.what;
    }
  }

  // The largest valid bodies pass; unknown types are accepted for the handler to ignore.
  const std::vector<Bytes> valid = {Message(kP2PData, 4 + 1024), Message(kP2PRelayList, 4),
                                    Message(kP2PKeepAlive, 0), Message(0x55, 3), Message(0x55, 1436)};
  for (const Bytes& d : valid) {
    uint8_t type = 0;
    uint16_t length = 0;
    // 1436 is the largest body of a 1440-byte datagram, so this room never truncates.
    uint8_t body[1436];
    EXPECT_EQ(p2p_check_datagram(d.data(), d.size(), &type, &length, body, sizeof(body)), kP2PRecvOk)
        << int(d[1]) << " " << d.size();
  }
}

TEST(P2PWire, TruncatedBodyFillsTheRoom) {
  Bytes d = Message(kP2PRelayList, 1300);
  // Each body byte holds its own offset, cut to 8 bits, so the compare would catch a shifted or
  // missing byte.
  for (size_t i = 4; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i);
  Bytes body(1281, 0xAA);
  uint8_t type = 0;
  uint16_t length = 0;
  EXPECT_EQ(p2p_check_datagram(d.data(), d.size(), &type, &length, body.data(), 1280), kP2PRecvTruncated);
  // The header's length, 1300, is reported even though only 1280 bytes are copied.
  EXPECT_EQ(length, 1300);
  EXPECT_EQ(0, memcmp(body.data(), d.data() + 4, 1280));
  EXPECT_EQ(body[1280], 0xAA);  // nothing past the room
}

}  // namespace
