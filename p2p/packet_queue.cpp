/*
 * Keeps packets in a doubly linked list ordered from oldest to newest, so the order holds across
 * the wrap of the index. Each packet is allocated in one block with its data. Insert, find and
 * remove first measure the target index by signed ring distance from the head and the tail, then
 * walk from whichever end is nearer. Unlink is the one place where count and bytes drop, while
 * insert adds to them. A queue modulus of 0 falls back to the 65536 ring.
 */
#include "p2p/packet_queue.h"

#include <cstdlib>
#include <new>

namespace {

// A queue reset with modulus 0 uses the default ring, the same fallback that p2p_seq_distance
// applies.
uint32_t Modulus(const P2PPacketQueue* q) { return q->modulus == 0 ? kP2PIndexModulus : q->modulus; }

void LinkFront(P2PPacketQueue* q, P2PPacket* p) {
  p->prev = nullptr;
  p->next = q->head;
  if (q->head) q->head->prev = p;
  q->head = p;
  if (!q->tail) q->tail = p;
}

void LinkBack(P2PPacketQueue* q, P2PPacket* p) {
  p->next = nullptr;
  p->prev = q->tail;
  if (q->tail) q->tail->next = p;
  q->tail = p;
  if (!q->head) q->head = p;
}

void LinkAfter(P2PPacketQueue* q, P2PPacket* at, P2PPacket* p) {
  if (at == q->tail) return LinkBack(q, p);
  p->prev = at;
  p->next = at->next;
  at->next->prev = p;
  at->next = p;
}

void LinkBefore(P2PPacketQueue* q, P2PPacket* at, P2PPacket* p) {
  if (at == q->head) return LinkFront(q, p);
  p->next = at;
  p->prev = at->prev;
  at->prev->next = p;
  at->prev = p;
}

// Does not check membership, so p must already be in q. Because count and bytes are adjusted here,
// remove and take need not touch them.
P2PPacket* Unlink(P2PPacketQueue* q, P2PPacket* p) {
  if (p->prev) {
    p->prev->next = p->next;
  } else {
    q->head = p->next;
  }
  if (p->next) {
    p->next->prev = p->prev;
  } else {
    q->tail = p->prev;
  }
  p->next = p->prev = nullptr;
  --q->count;
  q->bytes -= p->length;
  return p;
}

// Insert owns the packet on every path, so a refused packet is freed here.
int Reject(P2PPacket* p, int result) {
  p2p_packet_free(p);
  return result;
}

}  // namespace

P2PPacketQueue::~P2PPacketQueue() { p2p_queue_clear(this); }

int p2p_seq_compare(uint32_t a, uint32_t b) {
  a &= 0xFFFF;
  b &= 0xFFFF;
  // d is a minus b around the 16-bit ring. For a=2 and b=65534, d is 4, so a is newer.
  const uint32_t d = (a - b) & 0xFFFF;
  if (d == 0) return 0;
  if (d < 32768 || (d == 32768 && a > b)) return 1;
  return -1;
}

int64_t p2p_seq_distance(uint32_t x, uint32_t r, uint32_t m) {
  if (m == 0) m = kP2PIndexModulus;
  const int64_t mx = x % m;
  const int64_t mr = r % m;
  const int64_t half = m / 2;
  // When x is numerically at or below r, a gap over half the ring means x wrapped past r and is
  // newer. For x=5 and r=65530, the result is 5+65536-65530 = 11.
  if (mx <= mr) return mr - mx > half ? mx + m - mr : mx - mr;
  // When x is above r and within half the ring, it is newer. Otherwise r has wrapped and x is
  // older by the complement. At exactly half, this branch counts x as newer and the one above
  // counts x as older, so the larger number always wins.
  return mx - mr <= half ? mx - mr : -(m - mx + mr);
}

P2PPacket* p2p_packet_new(uint32_t index, uint32_t length) {
  // One allocation holds the packet and its data.
  void* block = calloc(1, sizeof(P2PPacket) + length);
  if (!block) return nullptr;
  // Placement new builds the packet at the front of the block, and data points just past it.
  // p2p_packet_free runs the destructor and frees the whole block.
  auto* p = new (block) P2PPacket;
  p->index = index;
  p->length = length;
  p->data = reinterpret_cast<uint8_t*>(p + 1);
  return p;
}

void p2p_packet_free(P2PPacket* packet) {
  if (!packet) return;
  packet->~P2PPacket();
  free(packet);
}

int p2p_queue_insert(P2PPacketQueue* q, P2PPacket* p) {
  const uint32_t m = Modulus(q);
  const uint32_t x = p->index;
  if (!q->head) {
    p->next = p->prev = nullptr;
    q->head = q->tail = p;
    q->count = 1;
    q->bytes = p->length;
    return 1;
  }
  const int64_t dh = p2p_seq_distance(x, q->head->index, m);
  const int64_t dt = p2p_seq_distance(x, q->tail->index, m);
  const int64_t third = m / 3;
  // Window check: the index is more than m/3 newer than the head, or more than m/3 older than the
  // tail. With m=65536, m/3 is 21845.
  if (dh > third || dt < -third) return Reject(p, -1);
  // An index equal to either end is a duplicate, reported as 0 rather than as an error.
  if (dh == 0 || dt == 0) return Reject(p, 0);
  // Older than the head and newer than the tail at once: the queue would
  // span half the ring and its order would no longer be defined.
  if (dh < 0 && dt > 0) return Reject(p, -1);
  if (dh < 0) {
    LinkFront(q, p);
  } else if (dt > 0) {
    LinkBack(q, p);
  } else if (dh + dt > 0) {
    // Nearer the tail: walk back to the first older packet.
    P2PPacket* at = q->tail;
    while (at) {
      const int64_t d = p2p_seq_distance(at->index, x, m);
      if (d == 0) return Reject(p, 0);
      if (d < 0) break;
      at = at->prev;
    }
    if (at) {
      LinkAfter(q, at, p);
    } else {
      LinkFront(q, p);
    }
  } else {
    P2PPacket* at = q->head;
    while (at) {
      const int64_t d = p2p_seq_distance(at->index, x, m);
      if (d == 0) return Reject(p, 0);
      if (d > 0) break;
      at = at->next;
    }
    if (at) {
      LinkBefore(q, at, p);
    } else {
      LinkBack(q, p);
    }
  }
  // The empty-queue branch set count and bytes itself; every other successful insert counts here.
  ++q->count;
  q->bytes += p->length;
  return 1;
}

P2PPacket* p2p_queue_find(const P2PPacketQueue* q, uint32_t index, uint32_t* position) {
  if (!q->head) return nullptr;
  const uint32_t m = Modulus(q);
  const int64_t dh = p2p_seq_distance(index, q->head->index, m);
  const int64_t dt = p2p_seq_distance(index, q->tail->index, m);
  if (dh < 0 || dt > 0) return nullptr;
  P2PPacket* found = nullptr;
  uint32_t pos = 0;
  if (dt == 0) {
    found = q->tail;
    pos = q->count - 1;
  } else if (dh == 0) {
    found = q->head;
  } else if (dh + dt < 1) {
    for (P2PPacket* p = q->head; p; p = p->next, ++pos) {
      const int64_t d = p2p_seq_distance(p->index, index, m);
      if (d == 0) found = p;
      // The list is ordered, so the first packet not older than the index ends the walk, whether
      // or not it matched.
      if (d >= 0) break;
    }
  } else {
    // A walk from the tail starts position at count-1 and counts down with each step back.
    pos = q->count - 1;
    for (P2PPacket* p = q->tail; p; p = p->prev, --pos) {
      const int64_t d = p2p_seq_distance(p->index, index, m);
      if (d == 0) found = p;
      if (d <= 0) break;
    }
  }
  if (found && position) *position = pos;
  return found;
}

P2PPacket* p2p_queue_remove(P2PPacketQueue* q, uint32_t index) {
  P2PPacket* p = p2p_queue_find(q, index, nullptr);
  return p ? Unlink(q, p) : nullptr;
}

P2PPacket* p2p_queue_take(P2PPacketQueue* q, uint32_t position) {
  if (position >= q->count) return nullptr;
  P2PPacket* p = q->head;
  for (uint32_t i = 0; i < position; ++i) p = p->next;
  return Unlink(q, p);
}

void p2p_queue_clear(P2PPacketQueue* q) {
  P2PPacket* p = q->head;
  while (p) {
    P2PPacket* next = p->next;
    p2p_packet_free(p);
    p = next;
  }
  q->head = q->tail = nullptr;
  q->count = 0;
  q->bytes = 0;
}

void p2p_queue_reset(P2PPacketQueue* q, uint32_t modulus) {
  p2p_queue_clear(q);
  // The modulus changes only after the queue is empty, so no queued packet is ever compared under
  // the new ring.
  q->modulus = modulus;
}
