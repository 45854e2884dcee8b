#include "p2p/channel.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t ReadBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Moves a packet into another queue; false when the queue refused it (it is
// then freed).
bool Move(P2PPacketQueue* to, P2PPacket* packet) { return p2p_queue_insert(to, packet) == 1; }

void Send(const P2POutput& out, const P2PDatagram& d) {
  if (d.size > 0 && out) out(d.bytes, d.size);
}

// A new packet holding a copy of the bytes, or null when memory runs out.
P2PPacket* CopyPacket(uint32_t index, const uint8_t* data, size_t length) {
  P2PPacket* p = p2p_packet_new(index, static_cast<uint32_t>(length));
  if (p) memcpy(p->data, data, length);
  return p;
}

}  // namespace

void P2PChannel::Reset() {
  writeFill = 0;
  nextWriteIndex = 0;
  window = 0;
  ackCount = 0;
  nextReadIndex = 0;
  readPos = readLength = 0;
  nextDatagramIndex = 0;
  for (P2PPacketQueue* q : {&writeQueue, &sendQueue, &unackedQueue, &receiveQueue, &datagramQueue}) {
    p2p_queue_reset(q, kP2PIndexModulus);
  }
}

// --- Writer -------------------------------------------------------------------------

int P2PChannel::EnqueueWrite(const uint8_t* data, size_t length) {
  P2PPacket* p = CopyPacket(nextWriteIndex, data, length);
  if (!p) return -1;
  if (p2p_queue_insert(&writeQueue, p) != 1) return -1;
  ++nextWriteIndex;
  return static_cast<int>(length);
}

int P2PChannel::Write(const uint8_t* data, size_t size) {
  const size_t room = kP2PMaxPayload - writeFill;
  if (size <= room) {
    memcpy(writeBuffer + writeFill, data, size);
    writeFill = static_cast<uint16_t>(writeFill + size);
    return static_cast<int>(size);
  }
  const size_t packets = 1 + (size - room) / kP2PMaxPayload;
  if (writeQueue.count + packets > kP2PWriteBacklogLimit) return -2;
  memcpy(writeBuffer + writeFill, data, room);
  if (EnqueueWrite(writeBuffer, kP2PMaxPayload) < 0) return -1;
  size_t at = room;
  for (; size - at >= kP2PMaxPayload; at += kP2PMaxPayload) {
    if (EnqueueWrite(data + at, kP2PMaxPayload) < 0) return -1;
  }
  writeFill = static_cast<uint16_t>(size - at);
  memcpy(writeBuffer, data + at, writeFill);
  return static_cast<int>(size);
}

bool P2PChannel::SendTick(const P2POutput& out) {
  if (writeFill > 0) {
    const int r = EnqueueWrite(writeBuffer, writeFill);
    writeFill = 0;
    if (r < 0) return false;
  }
  while (sendQueue.count + unackedQueue.count < kP2PAdmitLimit && writeQueue.head) {
    if (!Move(&sendQueue, p2p_queue_take(&writeQueue, 0))) return false;
  }
  Burst(out);
  SendAcks(out);
  return true;
}

void P2PChannel::Burst(const P2POutput& out) {
  // Only a run of consecutive indices leaves in one burst, and it stops once
  // more than window + 10 packets are unacknowledged; the first packet of
  // sendQueue always leaves.
  bool have_last = false;
  uint32_t last = 0;
  while (sendQueue.head) {
    const uint32_t h = sendQueue.head->index;
    const bool follows = have_last && h == last + 1;  // no wrap: a burst ends at 65535
    if (unackedQueue.head && have_last && !follows) {
      const uint32_t u = unackedQueue.head->index;
      const uint32_t distance = h > u ? h - u : h + kP2PIndexModulus - u;
      if (p2p_seq_compare(h, u) > 0 && distance > static_cast<uint32_t>(window) + kP2PWindowSlack) {
        window = static_cast<uint16_t>(window * 4 / 5);
        return;
      }
    }
    if (have_last && !follows) return;
    last = h;
    have_last = true;
    P2PPacket* p = p2p_queue_take(&sendQueue, 0);
    const P2PDatagram d = p2p_build_data(kP2PData, number_, static_cast<uint16_t>(h), p->data, p->length);
    // Both queues hold at most 256 packets of one channel, far inside the
    // insert window, and no index is in both.
    Move(&unackedQueue, p);
    Send(out, d);
    if (unackedQueue.count > static_cast<uint32_t>(window) + kP2PWindowSlack) return;
  }
}

void P2PChannel::SendAcks(const P2POutput& out) {
  if (ackCount == 0) return;
  Send(out, p2p_build_ack(number_, ackList, ackCount));
  ackCount = 0;
}

// --- Receiver -------------------------------------------------------------------------

P2PDataOutcome P2PChannel::OnData(uint16_t index, const uint8_t* payload, size_t length, const P2POutput& out) {
  const bool ahead = p2p_seq_compare(index, nextReadIndex) > 0;
  if (receiveQueue.bytes > kP2PReceiveLimit && ahead) return P2PDataOutcome::kOverLimit;
  if (ackCount >= kP2PAckListSize) return P2PDataOutcome::kAckListFull;
  P2PDataOutcome outcome = P2PDataOutcome::kDuplicate;
  if (p2p_seq_compare(index, nextReadIndex) >= 0) {
    // No sender has a packet this far ahead in flight; kept, it would wedge
    // the queue against the packets the reader needs.
    if (p2p_seq_distance(index, nextReadIndex, kP2PIndexModulus) > kP2PIndexModulus / 3) {
      return P2PDataOutcome::kOutOfWindow;
    }
    P2PPacket* p = CopyPacket(index, payload, length);
    if (!p) return P2PDataOutcome::kMemoryFailure;
    const int r = p2p_queue_insert(&receiveQueue, p);
    // A packet the queue refuses is not acknowledged, so the peer sends it
    // again rather than taking it for delivered.
    if (r < 0) return P2PDataOutcome::kOutOfWindow;
    if (r == 1) outcome = P2PDataOutcome::kDelivered;
  }
  ackList[ackCount++] = index;
  if (ackCount >= kP2PAckFlushAt) SendAcks(out);
  return outcome;
}

void P2PChannel::OnAck(const uint8_t* indices, size_t count) {
  if (count * 10 > (static_cast<size_t>(window) + kP2PWindowSlack) * 7) {
    window = static_cast<uint16_t>(std::min<uint32_t>(window * 6 / 5 + 1, kP2PWindowCeiling));
  }
  for (size_t i = 0; i < count; ++i) {
    const uint16_t k = ReadBe16(indices + 2 * i);
    p2p_packet_free(p2p_queue_remove(&unackedQueue, k));
    p2p_packet_free(p2p_queue_remove(&sendQueue, k));
    // The peer has a later packet: what is still unacknowledged before it
    // was lost on the way and goes out again.
    while (unackedQueue.head && p2p_seq_compare(k, unackedQueue.head->index) >= 0) {
      Move(&sendQueue, p2p_queue_take(&unackedQueue, 0));
    }
  }
}

void P2PChannel::OnUnackedData(uint16_t index, const uint8_t* payload, size_t length) {
  if (datagramQueue.count >= kP2PDatagramKeep || p2p_seq_compare(index, nextDatagramIndex) < 0) return;
  P2PPacket* p = CopyPacket(index, payload, length);
  if (!p) return;
  if (p2p_queue_insert(&datagramQueue, p) == 1) nextDatagramIndex = static_cast<uint16_t>(index + 1);
}

void P2PChannel::OnKeepAlive() {
  int budget = 3;
  while (budget > 0 && unackedQueue.head) {
    P2PPacket* moved = p2p_queue_take(&unackedQueue, 0);
    const uint32_t index = moved->index;
    Move(&sendQueue, moved);
    if (unackedQueue.head && index == unackedQueue.head->index + 1) {
      --budget;
    } else {
      budget /= 2;
    }
  }
}

// --- Reader ---------------------------------------------------------------------------

bool P2PChannel::NextReady() const { return receiveQueue.head && receiveQueue.head->index == nextReadIndex; }

void P2PChannel::TakeNext() {
  P2PPacket* p = p2p_queue_take(&receiveQueue, 0);
  // Payloads over 1024 bytes never pass the datagram checks.
  readLength = static_cast<uint16_t>(std::min<uint32_t>(p->length, kP2PMaxPayload));
  memcpy(readPacket, p->data, readLength);
  readPos = 0;
  p2p_packet_free(p);
  ++nextReadIndex;
}

size_t P2PChannel::ReadBuffered(uint8_t* buffer, size_t wanted) {
  const size_t n = std::min<size_t>(wanted, Buffered());
  memcpy(buffer, readPacket + readPos, n);
  readPos = static_cast<uint16_t>(readPos + n);
  return n;
}

size_t P2PChannel::Read(uint8_t* buffer, size_t wanted) {
  size_t delivered = ReadBuffered(buffer, wanted);
  while (delivered < wanted && NextReady()) {
    TakeNext();
    delivered += ReadBuffered(buffer + delivered, wanted - delivered);
  }
  return delivered;
}
