/*
 * Exercises CRingBuffer both as a byte ring and as a frame queue. Create sets a capacity, and
 * Write and Read each move a whole request or nothing. ReadFrame takes one header-plus-payload
 * frame at a time and drops frames it cannot hand over. One producer and one consumer can share a
 * ring across threads.
 */
#include "sdk/common/ring_buffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace {

// Bytes first, first+1 and so on, wrapping past 255, so any misplaced or reordered byte shows in a
// comparison.
std::vector<uint8_t> Sequence(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// A whole frame of kMediaFrameHeaderSize plus payload bytes. Every byte is `fill` except the
// header, which carries only magic, type and length; with the 32-byte header used below, a payload
// of 512 gives 544.
std::vector<uint8_t> Frame(uint32_t payload, uint8_t type, uint8_t fill) {
  std::vector<uint8_t> f(kMediaFrameHeaderSize + payload, fill);
  MediaFrameHeader h;
  h.magic = kMediaFrameMagic;
  h.type = type;
  h.len = payload;
  WriteMediaFrameHeader(h, f.data());
  return f;
}

TEST(CRingBuffer, WrapsWritesAndReadsInOrder) {
  CRingBuffer ring;
  ASSERT_EQ(ring.Create(100), 1);
  const auto first = Sequence(60, 0);
  EXPECT_EQ(ring.Write(first.data(), 60), 60);
  EXPECT_EQ(ring.Write(first.data(), 60), 0);  // all-or-nothing
  // The refused second write left nothing behind: 60 bytes held, not 100.
  EXPECT_EQ(ring.Used(), 60);

  uint8_t out[100];
  ASSERT_EQ(ring.Read(out, 30), 30);
  EXPECT_TRUE(std::equal(out, out + 30, first.begin()));

  const auto second = Sequence(60, 100);  // 40 bytes at the end, 20 at the start
  EXPECT_EQ(ring.Write(second.data(), 60), 60);
  EXPECT_EQ(ring.Read(out, 91), 0);  // too few held: nothing taken
  ASSERT_EQ(ring.Read(out, 90), 90);
  EXPECT_TRUE(std::equal(out, out + 30, first.begin() + 30));
  EXPECT_TRUE(std::equal(out + 30, out + 90, second.begin()));
  EXPECT_EQ(ring.Used(), 0);
}

TEST(CRingBuffer, FullRingReadsBackWhole) {
  CRingBuffer ring;
  ASSERT_EQ(ring.Create(64), 1);
  uint8_t skip[10];
  const auto pad = Sequence(10, 0);
  ring.Write(pad.data(), 10);
  ring.Read(skip, 10);  // move the indices off zero so the fill wraps
  const auto data = Sequence(64, 7);
  // 64 bytes into a 64-byte ring: a completely full ring is accepted and reported as 64 used, not
  // taken for empty.
  ASSERT_EQ(ring.Write(data.data(), 64), 64);
  EXPECT_EQ(ring.Used(), 64);
  uint8_t out[64];
  ASSERT_EQ(ring.Read(out, 64), 64);
  EXPECT_TRUE(std::equal(out, out + 64, data.begin()));
}

TEST(CRingBuffer, RefusesEmptyAndBadRequests) {
  CRingBuffer ring;
  uint8_t byte = 1;
  EXPECT_EQ(ring.Write(&byte, 1), 0);  // no storage yet
  EXPECT_EQ(ring.Create(0), 0);
  EXPECT_EQ(ring.Create(-5), 0);
  ASSERT_EQ(ring.Create(16), 1);
  ring.Write(&byte, 1);
  EXPECT_EQ(ring.Create(-1), 0);
  EXPECT_EQ(ring.Used(), 1);  // a refused create leaves the ring as it was
  EXPECT_EQ(ring.Write(&byte, 0), 0);
  EXPECT_EQ(ring.Read(&byte, 0), 0);
  // Reset drops the held byte but keeps the storage, so the capacity stays 16.
  ring.Reset();
  EXPECT_EQ(ring.Used(), 0);
  EXPECT_EQ(ring.Capacity(), 16);
}

TEST(CRingBuffer, ReadFrameTakesWholeFramesInOrder) {
  CRingBuffer ring;
  ASSERT_EQ(ring.Create(4096), 1);
  const auto audio = Frame(512, kFrameAudio, 0xAB);
  const auto video = Frame(100, kFrameH264P, 0xCD);
  ASSERT_GT(ring.Write(audio.data(), static_cast<int>(audio.size())), 0);
  ASSERT_GT(ring.Write(video.data(), static_cast<int>(video.size())), 0);

  std::vector<uint8_t> buf(kMaxFrameSize);
  // Each call returns the full frame length, header included: 32 + 512 = 544, then 32 + 100 = 132,
  // then 0 once nothing is held.
  ASSERT_EQ(ring.ReadFrame(buf.data()), 544);
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), buf.begin()));
  ASSERT_EQ(ring.ReadFrame(buf.data()), 132);
  EXPECT_TRUE(std::equal(video.begin(), video.end(), buf.begin()));
  EXPECT_EQ(ring.ReadFrame(buf.data()), 0);

  const auto empty = Frame(0, kFrameH264I, 0);
  ring.Write(empty.data(), static_cast<int>(empty.size()));
  // A frame with no payload returns 0 just as an empty ring does, yet its header is consumed.
  EXPECT_EQ(ring.ReadFrame(buf.data()), 0);
  EXPECT_EQ(ring.Used(), 0);  // the empty frame's header was taken
}

TEST(CRingBuffer, ReadFrameNeverCopiesAnOversizeFrame) {
  struct Case {
    const char* what;
    uint32_t announced;
    uint32_t written_payload;
    size_t reader_capacity;
  } cases[] = {
      {"beyond the largest payload", kMaxFramePayload + 1, 64, kMaxFrameSize},
      {"beyond the reader's buffer", 200, 200, 32 + 100},
      {"more than the ring holds", 1000, 10, kMaxFrameSize},
  };
  // Each case announces a length that cannot be delivered. The second case is a 232-byte frame for
  // a 132-byte reader; the third announces 1000 bytes while only 42 are held. ReadFrame must
  // return 0, write nothing and drop the frame, so the ring ends empty.
  for (const auto& c : cases) {
    CRingBuffer ring;
    ASSERT_EQ(ring.Create(8192), 1);
    auto frame = Frame(c.written_payload, kFrameH264I, 0x11);
    MediaFrameHeader h = ReadMediaFrameHeader(frame.data());
    h.len = c.announced;
    WriteMediaFrameHeader(h, frame.data());
    ring.Write(frame.data(), static_cast<int>(frame.size()));

    // Sixteen guard bytes of 0xEE after reader_capacity show any write past the given size.
    std::vector<uint8_t> buf(c.reader_capacity + 16, 0xEE);
    EXPECT_EQ(ring.ReadFrame(buf.data(), c.reader_capacity), 0) << c.what;
    EXPECT_EQ(buf[c.reader_capacity], 0xEE) << c.what;  // nothing written past the buffer
    EXPECT_EQ(ring.Used(), 0) << c.what;

    // The ring is usable again afterwards.
    const auto next = Frame(8, kFrameAudio, 0x22);
    ring.Write(next.data(), static_cast<int>(next.size()));
    // 8 payload bytes plus the 32-byte header make 40.
    EXPECT_EQ(ring.ReadFrame(buf.data(), c.reader_capacity), 40) << c.what;
  }
}

TEST(CRingBuffer, GrowsToWhatItHoldsKeepingOrderAndCapacity) {
  // Bytes wrapped around the first storage move whole into the grown one;
  // the capacity still bounds what is held.
  CRingBuffer ring;
  const int capacity = 1 << 20;
  ASSERT_EQ(ring.Create(capacity), 1);
  const auto lead = Sequence(30000, 0);
  ASSERT_EQ(ring.Write(lead.data(), 30000), 30000);
  std::vector<uint8_t> out(capacity);
  ASSERT_EQ(ring.Read(out.data(), 29000), 29000);  // the next write wraps
  std::vector<uint8_t> expected(lead.begin() + 29000, lead.end());
  uint8_t first = 1;
  // With 1000 bytes left from the lead, fourteen blocks of 70000 fit (1000 + 14 × 70000 = 981000);
  // a fifteenth would reach 1051000, above 1048576.
  while (static_cast<int>(expected.size()) + 70000 <= capacity) {
    const auto block = Sequence(70000, first++);
    ASSERT_EQ(ring.Write(block.data(), 70000), 70000);
    expected.insert(expected.end(), block.begin(), block.end());
  }
  // The size is capacity - 981000 + 1 = 67577 bytes, so what is held plus this write goes over the
  // capacity by exactly one.
  const auto more = Sequence(capacity - static_cast<int>(expected.size()) + 1, 9);
  EXPECT_EQ(ring.Write(more.data(), static_cast<int>(more.size())), 0);  // one byte too many
  EXPECT_EQ(ring.Capacity(), capacity);
  ASSERT_EQ(ring.Used(), static_cast<int>(expected.size()));
  ASSERT_EQ(ring.Read(out.data(), ring.Used()), static_cast<int>(expected.size()));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
}

TEST(CRingBuffer, ReadFrameIntoAVectorGrowsItToTheFrame) {
  CRingBuffer ring;
  ASSERT_EQ(ring.Create(1 << 20), 1);
  const auto small = Frame(100, kFrameH264P, 0x01);
  const auto large = Frame(300000, kFrameH264I, 0x02);
  const auto bad = Frame(kMaxFramePayload + 1, kFrameH264I, 0x03);  // header only is written below
  ring.Write(small.data(), static_cast<int>(small.size()));
  ring.Write(large.data(), static_cast<int>(large.size()));
  std::vector<uint8_t> buffer;
  // The vector is resized to the frame plus the 64 extra bytes asked for: 132 + 64.
  ASSERT_EQ(ring.ReadFrame(&buffer, 64), 132);
  EXPECT_EQ(buffer.size(), 132u + 64);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), buffer.begin()));
  ASSERT_EQ(ring.ReadFrame(&buffer, 64), static_cast<int>(large.size()));
  EXPECT_EQ(buffer.size(), large.size() + 64);
  EXPECT_TRUE(std::equal(large.begin(), large.end(), buffer.begin()));
  ASSERT_EQ(ring.ReadFrame(&buffer, 64), 0);  // empty
  // A header announcing more than a frame may carry is refused, not grown to.
  ring.Write(bad.data(), 64);
  // Only the 32-byte header and 32 payload bytes were written. Refusing the frame leaves the
  // vector at its earlier size and still empties the ring.
  EXPECT_EQ(ring.ReadFrame(&buffer, 64), 0);
  EXPECT_EQ(buffer.size(), large.size() + 64);
  EXPECT_EQ(ring.Used(), 0);
}

// One producer writes frames of random sizes, one consumer takes them; every
// frame must come out whole and in order. Meant for the TSan build too.
TEST(CRingBuffer, ProducerConsumerStress) {
  CRingBuffer ring;
  ASSERT_EQ(ring.Create(64 * 1024), 1);
  constexpr int kFrames = 20'000;
  std::thread producer([&] {
    std::mt19937 rng(42);
    for (int i = 0; i < kFrames; ++i) {
      // Payloads run from 1 to 3000 bytes under a fixed seed. A write refused for lack of room is
      // tried again after a yield, since Write takes all or nothing.
      const uint32_t payload = 1 + rng() % 3000;
      auto f = Frame(payload, kFrameH264P, static_cast<uint8_t>(i));
      MediaFrameHeader h = ReadMediaFrameHeader(f.data());
      // The frame number and the fill byte both carry i, so the consumer can check both order and
      // content.
      h.frame_number = static_cast<uint32_t>(i);
      WriteMediaFrameHeader(h, f.data());
      while (ring.Write(f.data(), static_cast<int>(f.size())) == 0) std::this_thread::yield();
    }
  });
  std::vector<uint8_t> buf(kMaxFrameSize);
  int got = 0;
  bool intact = true;
  while (got < kFrames) {
    const int n = ring.ReadFrame(buf.data());
    if (n == 0) {
      std::this_thread::yield();
      continue;
    }
    const MediaFrameHeader h = ReadMediaFrameHeader(buf.data());
    // A frame counts as intact when its number is the next one expected, its length field plus the
    // 32-byte header equals what ReadFrame returned, and its first and last payload bytes carry
    // the fill.
    intact = intact && h.frame_number == static_cast<uint32_t>(got) &&
             static_cast<int>(h.len + 32) == n && buf[32] == static_cast<uint8_t>(got) &&
             buf[n - 1] == static_cast<uint8_t>(got);
    ++got;
  }
  producer.join();
  EXPECT_TRUE(intact);
  EXPECT_EQ(ring.Used(), 0);
}

}  // namespace
