// Ordered packet queues of a P2P channel: a doubly linked list of packets
// kept in order of a 16-bit sequence index that wraps from 65535 to 0, with a
// running count and byte total. No lock of its own: callers serialise access.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kP2PIndexModulus = 65536;

struct P2PPacket {
  uint32_t index = 0;   // a 16-bit sequence value
  uint32_t length = 0;  // bytes at data
  uint8_t* data = nullptr;  // owned; lives in the same allocation as the packet
  P2PPacket* next = nullptr;
  P2PPacket* prev = nullptr;
};

// The queue owns its packets and frees them when it is destroyed.
struct P2PPacketQueue {
  P2PPacket* head = nullptr;  // oldest
  P2PPacket* tail = nullptr;  // newest
  uint32_t count = 0;
  uint32_t bytes = 0;  // sum of the packet lengths
  uint32_t modulus = kP2PIndexModulus;

  P2PPacketQueue() = default;
  explicit P2PPacketQueue(uint32_t m) : modulus(m) {}
  ~P2PPacketQueue();
  P2PPacketQueue(const P2PPacketQueue&) = delete;
  P2PPacketQueue& operator=(const P2PPacketQueue&) = delete;
};

// 1 when a is newer than b, 0 when equal, -1 when older, on 16-bit indices
// with wrap-around; at exactly 32768 apart the numerically larger is newer.
int p2p_seq_compare(uint32_t a, uint32_t b);

// Signed distance of x from the reference r in a ring of m indices: positive
// when x is newer. At exactly m/2 apart the numerically larger counts as newer.
int64_t p2p_seq_distance(uint32_t x, uint32_t r, uint32_t m);

// A packet with a zeroed data area of length bytes, or null when memory runs out.
P2PPacket* p2p_packet_new(uint32_t index, uint32_t length);
// Frees the packet and its data; nothing for null.
void p2p_packet_free(P2PPacket* packet);

// Inserts in index order. 1 inserted; 0 duplicate; -1 outside the window
// (more than m/3 newer than the head or older than the tail, or a place that
// would stretch the queue over half the ring). On 0 and -1 the packet is freed.
int p2p_queue_insert(P2PPacketQueue* queue, P2PPacket* packet);
// The packet with that index and its position (0 = head), or null.
P2PPacket* p2p_queue_find(const P2PPacketQueue* queue, uint32_t index, uint32_t* position);
// Unlinks and returns the packet with that index, or null.
P2PPacket* p2p_queue_remove(P2PPacketQueue* queue, uint32_t index);
// Unlinks and returns the packet at that position (0 = head), or null.
P2PPacket* p2p_queue_take(P2PPacketQueue* queue, uint32_t position);
// Frees every packet; count and bytes drop to 0.
void p2p_queue_clear(P2PPacketQueue* queue);
// Clears the queue and sets its index modulus (a connect uses 65536).
void p2p_queue_reset(P2PPacketQueue* queue, uint32_t modulus);
