/*
 * Tests the packet queue, a doubly linked list of packets kept in 16-bit ring order across the
 * wrap from 65535 to 0, which also tracks its packet count and total bytes. Insert returns 1 when
 * a packet is placed, 0 for a duplicate index and -1 for an index too far from either end. Find,
 * remove and take look packets up by index or by position from the head. The last test checks a
 * long sliding-window run against an ordered map.
 */
#include "p2p/packet_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

// Walks the queue forward and backward, so every test also checks both sets of links and the
// count.
std::vector<uint32_t> Indices(const P2PPacketQueue& q) {
  std::vector<uint32_t> out;
  for (const P2PPacket* p = q.head; p; p = p->next) out.push_back(p->index);
  // The backward links must agree with the forward ones.
  std::vector<uint32_t> back;
  for (const P2PPacket* p = q.tail; p; p = p->prev) back.push_back(p->index);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(out, back);
  EXPECT_EQ(out.size(), q.count);
  return out;
}

int Insert(P2PPacketQueue& q, uint32_t index, uint32_t length = 10) {
  return p2p_queue_insert(&q, p2p_packet_new(index, length));
}

TEST(P2PPacketQueue, SeqCompareWrapsAtHalfTheRing) {
  // At a distance of exactly 32768 the numerically larger index counts as newer (32768 over 0,
  // 32769 over 1), so the two directions never agree.
  EXPECT_EQ(p2p_seq_compare(0, 65535), 1);
  EXPECT_EQ(p2p_seq_compare(65535, 0), -1);
  EXPECT_EQ(p2p_seq_compare(32768, 0), 1);
  EXPECT_EQ(p2p_seq_compare(0, 32768), -1);
  EXPECT_EQ(p2p_seq_compare(32769, 1), 1);
  EXPECT_EQ(p2p_seq_compare(1, 32769), -1);
  EXPECT_EQ(p2p_seq_compare(1, 32768), -1);
  EXPECT_EQ(p2p_seq_compare(32767, 0), 1);
  EXPECT_EQ(p2p_seq_compare(7, 7), 0);
  EXPECT_EQ(p2p_seq_compare(5, 4), 1);
}

TEST(P2PPacketQueue, WrapOrderFromEveryInsertOrder) {
  // next_permutation needs a sorted start; these four are ascending, so all 24 insert orders run.
  std::vector<uint32_t> order = {0, 1, 65534, 65535};
  do {
    P2PPacketQueue q;
    for (uint32_t i : order) ASSERT_EQ(Insert(q, i, i % 7 + 1), 1);
    EXPECT_EQ(Indices(q), (std::vector<uint32_t>{65534, 65535, 0, 1}));
    // Lengths are i % 7 + 1: 65534 % 7 is 0 and 65535 % 7 is 1, so the bytes are 1 + 2 + 1 + 2 =
    // 6.
    EXPECT_EQ(q.bytes, 65534 % 7 + 1 + 65535 % 7 + 1 + 1 + 2u);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(P2PPacketQueue, DuplicateIsFreedAndChangesNothing) {
  P2PPacketQueue q;
  for (uint32_t i : {10, 12, 14, 16}) ASSERT_EQ(Insert(q, i), 1);
  // Each duplicate returns 0, and its length of 99 is never added, so the bytes stay 4 * 10.
  for (uint32_t i : {10, 12, 14, 16}) EXPECT_EQ(Insert(q, i, 99), 0);  // head, middle from both ends, tail
  EXPECT_EQ(Indices(q), (std::vector<uint32_t>{10, 12, 14, 16}));
  EXPECT_EQ(q.bytes, 40u);
}

TEST(P2PPacketQueue, WindowIsAThirdOfTheRing) {
  P2PPacketQueue q;
  ASSERT_EQ(Insert(q, 100), 1);
  // 21845, a third of 65536 rounded down, is the furthest step past the tail that is allowed; one
  // more is refused.
  EXPECT_EQ(Insert(q, 100 + 21846), -1);
  EXPECT_EQ(Insert(q, 100 + 21845), 1);
  EXPECT_EQ(q.tail->index, 100u + 21845);

  P2PPacketQueue r;
  ASSERT_EQ(Insert(r, 30000), 1);
  // The same limit holds for steps back from the head.
  EXPECT_EQ(Insert(r, 30000 - 21846), -1);
  EXPECT_EQ(Insert(r, 30000 - 21845), 1);
  EXPECT_EQ(r.head->index, 30000u - 21845);
  EXPECT_EQ(r.count, 2u);

  // A packet both older than the head and newer than the tail would stretch
  // the queue over half the ring; it is refused instead of misplaced.
  P2PPacketQueue s;
  ASSERT_EQ(Insert(s, 0), 1);
  ASSERT_EQ(Insert(s, 21845), 1);
  // 43691 is 21846 past the tail but only 21845 before the head.
  EXPECT_EQ(Insert(s, 43691), -1);
  EXPECT_EQ(Indices(s), (std::vector<uint32_t>{0, 21845}));
}

TEST(P2PPacketQueue, MiddleInsertsFromEitherEnd) {
  P2PPacketQueue q;
  // This queue already spans the wrap: 65530, 65532, 2, 4, 6.
  for (uint32_t i : {65530, 65532, 2, 4, 6}) ASSERT_EQ(Insert(q, i), 1);
  ASSERT_EQ(Insert(q, 65531), 1);  // nearer the head
  ASSERT_EQ(Insert(q, 5), 1);      // nearer the tail
  ASSERT_EQ(Insert(q, 0), 1);
  EXPECT_EQ(Indices(q), (std::vector<uint32_t>{65530, 65531, 65532, 0, 2, 4, 5, 6}));
}

TEST(P2PPacketQueue, FindRemoveAndTake) {
  P2PPacketQueue q;
  for (uint32_t i : {65533, 65534, 65535, 0, 1, 2, 3}) ASSERT_EQ(Insert(q, i, 1), 1);
  uint32_t position = 99;
  for (uint32_t want = 0; want < 7; ++want) {
    // The wanted index wraps with its position: position 3 gives 65536 % 65536 = 0.
    const uint32_t index = (65533 + want) % 65536;
    const P2PPacket* p = p2p_queue_find(&q, index, &position);
    ASSERT_NE(p, nullptr) << index;
    EXPECT_EQ(p->index, index);
    // The position is counted in packets from the head, starting at 0.
    EXPECT_EQ(position, want);
  }
  EXPECT_EQ(p2p_queue_find(&q, 65532, &position), nullptr);  // before the head
  EXPECT_EQ(p2p_queue_find(&q, 4, &position), nullptr);      // after the tail

  P2PPacket* p = p2p_queue_remove(&q, 0);
  ASSERT_NE(p, nullptr);
  // A removed packet comes back unlinked, and the caller frees it.
  EXPECT_EQ(p->next, nullptr);
  EXPECT_EQ(p->prev, nullptr);
  p2p_packet_free(p);
  EXPECT_EQ(p2p_queue_find(&q, 0, &position), nullptr);  // a gap, nearer the head
  EXPECT_EQ(p2p_queue_remove(&q, 0), nullptr);
  EXPECT_EQ(p2p_queue_find(&q, 1, &position)->index, 1u);
  // Positions count packets, not index steps, so with 0 gone, index 1 moves up to position 3.
  EXPECT_EQ(position, 3u);

  // Take works by position: 5 is the last of the six packets left.
  p = p2p_queue_take(&q, 5);  // the tail
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->index, 3u);
  p2p_packet_free(p);
  // Only five packets remain, so position 5 is past the end.
  EXPECT_EQ(p2p_queue_take(&q, 5), nullptr);
  EXPECT_EQ(Indices(q), (std::vector<uint32_t>{65533, 65534, 65535, 1, 2}));
  // Each packet here has length 1, so five packets leave 5 bytes.
  EXPECT_EQ(q.bytes, 5u);

  p2p_queue_clear(&q);
  EXPECT_EQ(q.head, nullptr);
  EXPECT_EQ(q.tail, nullptr);
  EXPECT_EQ(q.count, 0u);
  EXPECT_EQ(q.bytes, 0u);
}

TEST(P2PPacketQueue, TakingTheOnlyPacketEmptiesTheQueue) {
  P2PPacketQueue q;
  ASSERT_EQ(Insert(q, 7, 33), 1);
  P2PPacket* p = p2p_queue_take(&q, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->length, 33u);
  // A new packet's data area is zero-filled; byte 32 is the last of 33.
  EXPECT_EQ(p->data[32], 0);  // zeroed data area
  p2p_packet_free(p);
  EXPECT_EQ(q.head, nullptr);
  EXPECT_EQ(q.tail, nullptr);
  EXPECT_EQ(q.count, 0u);
  EXPECT_EQ(q.bytes, 0u);
  // Freeing a null packet is accepted.
  p2p_packet_free(nullptr);
}

// A receive window sliding over the wrap many times: random inserts ahead of
// the reader and in-order takes, checked against an ordered model.
TEST(P2PPacketQueue, SlidingWindowMatchesAModel) {
  std::mt19937 random(1234);
  P2PPacketQueue q;
  std::map<uint64_t, uint32_t> model;  // unwrapped index -> length
  // The model's 64-bit indices never wrap, while the queue's wrap 500 steps in, when the index
  // reaches 3 * 65536.
  uint64_t next_read = 65536 * 3 - 500;  // starts just before a wrap
  for (int step = 0; step < 200000; ++step) {
    // Two steps in three insert within 300 of the reader, well inside the window, so an insert
    // never returns -1.
    if (random() % 3 != 0) {
      const uint64_t index = next_read + random() % 300;
      const uint32_t length = random() % 50 + 1;
      const int result = Insert(q, static_cast<uint32_t>(index % 65536), length);
      const bool present = model.count(index) != 0;
      ASSERT_EQ(result, present ? 0 : 1) << step;
      if (!present) model[index] = length;
    } else if (!model.empty() && model.begin()->first == next_read) {
      P2PPacket* p = p2p_queue_take(&q, 0);
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(p->index, next_read % 65536);
      ASSERT_EQ(p->length, model.begin()->second);
      p2p_packet_free(p);
      model.erase(model.begin());
      ++next_read;
    } else {
      // A remove of an index the queue lacks returns null, and erase then returns 0, so the two
      // always agree.
      ++next_read;  // give up on a lost packet, as a remove would
      P2PPacket* p = p2p_queue_remove(&q, static_cast<uint32_t>((next_read - 1) % 65536));
      ASSERT_EQ(p != nullptr, model.erase(next_read - 1) == 1);
      p2p_packet_free(p);
    }
    ASSERT_EQ(q.count, model.size());
  }
  uint32_t bytes = 0;
  for (const auto& [index, length] : model) bytes += length;
  EXPECT_EQ(q.bytes, bytes);
  std::vector<uint32_t> want;
  for (const auto& [index, length] : model) want.push_back(static_cast<uint32_t>(index % 65536));
  EXPECT_EQ(Indices(q), want);
}

}  // namespace
