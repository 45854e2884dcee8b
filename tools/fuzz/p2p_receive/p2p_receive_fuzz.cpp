// libFuzzer target for the P2P receive path: one input is one datagram as it
// comes off the socket. It goes through the receive checks with both rooms the
// receivers use and, when accepted, through the parser its handler calls; data
// and acknowledgement indices drive a packet queue whose order is verified;
// and it reaches, twice, a session protocol with packets of its own in flight,
// whose queues and counters must stay consistent.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "p2p/did.h"
#include "p2p/init_string.h"
#include "p2p/packet_queue.h"
#include "p2p/session_protocol.h"
#include "p2p/wire.h"

namespace {

void Require(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "p2p fuzz: invariant broken: %s\n", what);
    abort();
  }
}

void VerifyQueue(const P2PPacketQueue& q) {
  uint32_t count = 0;
  uint32_t bytes = 0;
  for (const P2PPacket* p = q.head; p; p = p->next) {
    ++count;
    bytes += p->length;
    Require(p->next || p == q.tail, "tail is the last packet");
    if (p->next) {
      Require(p->next->prev == p, "links agree");
      Require(p2p_seq_distance(p->next->index, p->index, q.modulus) > 0, "indices ascend");
    }
  }
  Require(count == q.count && bytes == q.bytes, "count and bytes");
}

// Inserts every index, checks the order, then removes each again.
void DriveQueue(const uint16_t* indices, size_t n) {
  P2PPacketQueue q;
  for (size_t i = 0; i < n; ++i) {
    P2PPacket* p = p2p_packet_new(indices[i], static_cast<uint32_t>(i % 5));
    if (p) p2p_queue_insert(&q, p);
  }
  VerifyQueue(q);
  for (size_t i = 0; i < n; i += 2) p2p_packet_free(p2p_queue_remove(&q, indices[i]));
  VerifyQueue(q);
  for (size_t i = 1; i < n; i += 2) {
    uint32_t position = 0;
    if (p2p_queue_find(&q, indices[i], &position)) p2p_packet_free(p2p_queue_take(&q, position));
  }
  VerifyQueue(q);
}

// Any DID a parser accepts fits the text form; bytes off the wire need not be
// letters, so only a text that parses must read back the same.
void FormatDid(const P2PWireDID& did) {
  char text[kP2PDidTextSize];
  Require(p2p_format_did(did, text, sizeof(text)) > 0, "a parsed DID formats");
  P2PWireDID again;
  if (p2p_parse_did_text(text, &again) == 0) Require(p2p_did_equal(again, did), "a DID text reads back");
}

void Handle(uint8_t type, const uint8_t* body, size_t length) {
  P2PWireDID did;
  sockaddr_in address{};
  uint32_t id = 0;
  uint16_t port = 0;
  uint8_t byte = 0;
  switch (type) {
    case kP2PHelloAnswer:
    case kP2PPunchInstruction:
      Require(p2p_parse_address_body(body, length, &address), "address body");
      break;
    case kP2PStatusNote:
    case kP2PConnectStatus:
      Require(p2p_parse_status_body(body, length, &byte), "status body");
      break;
    case kP2PStatusNoteEnciphered:
      p2p_parse_status_enciphered(body, length, &byte);
      break;
    case kP2PConnectRequest:
      if (p2p_parse_connect_request(body, length, &did, &address)) FormatDid(did);
      break;
    case kP2PPunch:
    case kP2PPunchReady:
    case kP2PRelayListRequest:
    case kP2PRelayReady:
      if (p2p_parse_did_body(body, length, &did)) FormatDid(did);
      break;
    case kP2PRelayList: {
      sockaddr_in relays[127];
      const int n = p2p_parse_relay_list(body, length, relays, 127);
      Require(n >= 0 && 4 + static_cast<size_t>(n) * kP2PWireAddressSize <= length, "relay list clamp");
      break;
    }
    case kP2PRelayPort:
      Require(p2p_parse_relay_port(body, length, &id, &port), "relay port body");
      break;
    case kP2PRelayRequest:
      if (p2p_parse_relay_request(body, length, &did, &address, &id)) FormatDid(did);
      break;
    case kP2PRelayAnnounceRequest:
      Require(p2p_parse_relay_announce_request(body, length, &address, &id), "announce request body");
      break;
    case kP2PRelayAnnounce:
      if (p2p_parse_relay_announce(body, length, &id, &did, &byte)) FormatDid(did);
      break;
    case kP2PData:
    case kP2PUnackedData: {
      P2PDataView data;
      if (p2p_parse_data(body, length, &data) != 0) break;
      Require(data.length >= 1 && data.length <= kP2PMaxPayload, "payload limit");
      // The payload read as indices gives the queue an arbitrary arrival order.
      uint16_t indices[kP2PMaxPayload / 2 + 1];
      size_t n = 0;
      indices[n++] = data.index;
      for (size_t i = 0; i + 1 < data.length; i += 2) {
        indices[n++] = static_cast<uint16_t>(data.payload[i] << 8 | data.payload[i + 1]);
      }
      DriveQueue(indices, n);
      break;
    }
    case kP2PAck: {
      P2PAckView ack;
      if (p2p_parse_ack(body, length, &ack) != 0) break;
      Require(kP2PChannelHeaderSize + 2u * ack.count <= length && ack.count <= ack.announced, "ack clamp");
      uint16_t indices[kP2PMaxBody / 2];
      for (size_t i = 0; i < ack.count; ++i) indices[i] = p2p_ack_index(ack, i);
      DriveQueue(indices, ack.count);
      break;
    }
    default:
      break;
  }
}

// A fresh session with a few packets of its own sent on a channel the input
// picks, then the datagram twice, a tick after each.
void DriveSession(const uint8_t* data, size_t size) {
  P2PSessionProtocol session;
  qvt::Clock::TimePoint now{};
  session.Start(now, [](const uint8_t*, size_t) {});
  static const uint8_t kOwn[3000] = {};
  const int channel = size > 5 ? data[5] % kP2PChannelCount : 0;
  Require(session.Write(channel, kOwn, sizeof(kOwn)) == static_cast<int>(sizeof(kOwn)), "write taken");
  for (int round = 0; round < 3; ++round) {
    now = session.NextUpdate() == qvt::Clock::TimePoint::max() ? now : session.NextUpdate();
    session.Update(now);
    if (round < 2) session.Input(data, size, now);
  }
  for (int n = 0; n < kP2PChannelCount; ++n) {
    P2PChannel& c = session.channel(n);
    for (const P2PPacketQueue* q : {&c.writeQueue, &c.sendQueue, &c.unackedQueue, &c.receiveQueue, &c.datagramQueue}) {
      VerifyQueue(*q);
    }
    Require(c.sendQueue.count + c.unackedQueue.count <= kP2PAdmitLimit, "admission limit");
    Require(c.datagramQueue.count <= kP2PDatagramKeep, "datagrams kept");
    Require(c.window <= kP2PWindowCeiling && c.ackCount < kP2PAckListSize, "window and acknowledgements");
    Require(c.readPos <= c.readLength && c.readLength <= kP2PMaxPayload, "read position");
    uint8_t sink[2048];
    const uint32_t readable = c.PendingRead();
    Require(c.Read(sink, sizeof(sink)) <= readable, "reads only what waits");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t room : {size_t{1280}, size_t{1600}}) {
    uint8_t body[1600];
    uint8_t type = 0;
    uint16_t length = 0;
    const int result = p2p_check_datagram(data, size, &type, &length, body, room);
    if (result == kP2PRecvOk) {
      Require(length <= room && length >= p2p_min_body_length(type), "accepted body fits its rules");
      Handle(type, body, length);
    }
  }

  DriveSession(data, size);

  // The same bytes as typed DID text and as an init string.
  char text[kP2PDidInputMaxChars * 3];
  const size_t n = size < sizeof(text) - 1 ? size : sizeof(text) - 1;
  memcpy(text, data, n);
  text[n] = '\0';
  char normalized[kP2PDidTextSize];
  P2PWireDID did;
  if (p2p_normalize_did(text, normalized, sizeof(normalized)) >= 0 && p2p_check_did(normalized) == 0 &&
      p2p_parse_did_text(normalized, &did) == 0) {
    FormatDid(did);
  }
  P2PServerNames names;
  Require(p2p_init_string_servers(text, &names) <= kP2PServerCount, "server count");
  return 0;
}
