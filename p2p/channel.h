// One reliable channel of a P2P session as a pure state machine: it owns no
// thread, socket, clock or lock. Written bytes become numbered data packets
// (0xD0, at most 1024 payload bytes); the peer acknowledges every packet it
// gets (0xD1, selectively); packets are sent again when an acknowledgement
// skips them or when the peer's keep-alive asks; a small congestion window
// bounds what is in flight. Received packets are delivered in index order,
// the index wrapping at 65536.
//
// Datagrams leave through the output given to each call. The caller
// serialises every call (the session's P2PLock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "p2p/packet_queue.h"
#include "p2p/wire.h"

// One whole datagram for the peer.
using P2POutput = std::function<void(const uint8_t* datagram, size_t size)>;

constexpr size_t kP2PMaxWrite = 2097152;      // largest P2P_Write
constexpr uint32_t kP2PAdmitLimit = 256;      // packets per channel in sendQueue plus unackedQueue
constexpr uint16_t kP2PWindowCeiling = 100;   // congestion window
constexpr uint16_t kP2PWindowSlack = 10;      // unacknowledged packets allowed beyond the window
constexpr int kP2PAckListSize = 82;           // an acknowledgement of this many indices breaks the session
constexpr int kP2PAckFlushAt = 79;            // pending indices that flush an acknowledgement at once
constexpr uint32_t kP2PReceiveLimit = 131072;  // waiting bytes above which packets ahead of the reader are refused
constexpr uint32_t kP2PDatagramKeep = 33;     // 0xD8 packets kept
// Written packets that may wait to be admitted: the queue refuses indices more
// than a third of the ring ahead of its head, and a send tick may add one
// more packet from the gathered bytes.
constexpr uint32_t kP2PWriteBacklogLimit = kP2PIndexModulus / 3 - 1;

// What became of a received data packet.
enum class P2PDataOutcome {
  kDelivered,     // new: waits in receiveQueue for the reader
  kDuplicate,     // had it already (queued or read): acknowledged again
  kOverLimit,     // the reader is behind: not acknowledged, the peer sends it again
  kOutOfWindow,   // too far from what is queued: not acknowledged
  kAckListFull,   // no room to acknowledge it: dropped
  kMemoryFailure  // no packet could be made
};

class P2PChannel {
 public:
  explicit P2PChannel(uint8_t number = 0) : number_(number) {}
  P2PChannel(const P2PChannel&) = delete;
  P2PChannel& operator=(const P2PChannel&) = delete;

  // Back to the state of a new session: empty queues, indices 0, window 0.
  void Reset();
  uint8_t number() const { return number_; }

  // --- Writer -------------------------------------------------------------------------
  // Takes size bytes (1 to 2 MiB, checked by the caller): small writes gather
  // in writeBuffer, whole packets go to writeQueue at once. Returns size; -1
  // when a packet could not be queued (the channel is then broken); -2 when
  // the backlog would pass kP2PWriteBacklogLimit packets (nothing taken).
  int Write(const uint8_t* data, size_t size);
  // Queues length bytes as the packet nextWriteIndex. length, or -1.
  int EnqueueWrite(const uint8_t* data, size_t length);

  // One send tick: the gathered bytes become a packet, packets are admitted
  // from writeQueue, a burst of consecutive packets is sent, and pending
  // acknowledgements go out. False when a packet could not be queued.
  bool SendTick(const P2POutput& out);

  // --- Receiver -------------------------------------------------------------------------
  // A data packet from the peer (payload 1 to 1024 bytes).
  P2PDataOutcome OnData(uint16_t index, const uint8_t* payload, size_t length, const P2POutput& out);
  // An acknowledgement of count (below 82) indices at big-endian pairs.
  void OnAck(const uint8_t* indices, size_t count);
  // An unacknowledged datagram (0xD8): kept, never delivered.
  void OnUnackedData(uint16_t index, const uint8_t* payload, size_t length);
  // The peer's keep-alive: the oldest unacknowledged packets go out again.
  void OnKeepAlive();

  // --- Reader ---------------------------------------------------------------------------
  // Bytes of readPacket not yet delivered.
  uint32_t Buffered() const { return readLength - readPos; }
  // The packet the reader takes next has arrived.
  bool NextReady() const;
  // Nothing can be delivered now: readPacket is used up and the next packet
  // is not there.
  bool Exhausted() const { return Buffered() == 0 && !NextReady(); }
  // Copies up to wanted bytes: from readPacket first, then packet by packet
  // while the next one is there. Returns the bytes copied.
  size_t Read(uint8_t* buffer, size_t wanted);
  // Copies up to wanted bytes from readPacket only.
  size_t ReadBuffered(uint8_t* buffer, size_t wanted);

  // Bytes waiting to leave or to be acknowledged (writeBuffer not counted),
  // and bytes waiting to be read (including packets behind a gap).
  uint32_t PendingWrite() const { return writeQueue.bytes + sendQueue.bytes + unackedQueue.bytes; }
  uint32_t PendingRead() const { return Buffered() + receiveQueue.bytes; }
  // Packets still to leave or to be acknowledged, gathered bytes included.
  bool HasUnsentData() const {
    return writeFill != 0 || writeQueue.count != 0 || sendQueue.count != 0 || unackedQueue.count != 0;
  }

  // The state, by the names the protocol gives it; public for the session's
  // checks and for tests.
  uint8_t writeBuffer[kP2PMaxPayload] = {};  // gathers written bytes into one packet
  uint16_t writeFill = 0;
  uint16_t nextWriteIndex = 0;
  P2PPacketQueue writeQueue;    // written, not yet admitted for sending
  P2PPacketQueue sendQueue;     // due for sending: first sends and retransmissions
  P2PPacketQueue unackedQueue;  // sent, not yet acknowledged
  uint16_t window = 0;          // congestion window, 0 to 100
  uint16_t ackList[kP2PAckListSize] = {};
  uint16_t ackCount = 0;
  P2PPacketQueue receiveQueue;  // received, not yet read; may hold gaps
  uint16_t nextReadIndex = 0;
  uint8_t readPacket[kP2PMaxPayload] = {};
  uint16_t readPos = 0;
  uint16_t readLength = 0;
  P2PPacketQueue datagramQueue;  // 0xD8 packets, kept and never delivered
  uint16_t nextDatagramIndex = 0;

 private:
  void Burst(const P2POutput& out);
  void SendAcks(const P2POutput& out);
  void TakeNext();

  uint8_t number_;
};
