/*
 * Checks the I420 plane arithmetic and the single-picture slot that passes pictures from a writer
 * thread to a reader. I420Layout::For turns a width and height into chroma sizes, plane offsets
 * and a total, or nothing when the size is out of range. YUVPictureSlot::Write checks a buffer
 * against that total before taking it. Take gives the reader only the newest accepted picture,
 * reporting none, new or unchanged. Clear drops the held picture, Close makes later writes fail,
 * and the slot counts refused and accepted writes.
 */
#include "app/kit/yuv_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/app/kit/test_pictures.h"

namespace {

using qvt::I420Layout;
using qvt::YUVPicture;
using qvt::YUVPictureSlot;
using Write = YUVPictureSlot::WriteResult;
using Take = YUVPictureSlot::TakeResult;

// Chroma sides round up, so 35 x 23 gives 18 x 12 chroma: U starts after the 805 luma bytes, V 216
// bytes later at 1021, and the total is 1237. 8192 x 8192 is accepted while a width of 8193 is
// not.
TEST(I420Layout, PlanesOfEvenAndOddSizes) {
  struct Case {
    int w, h;
    int cw, ch;
    size_t u, v, total;
  } cases[] = {
      {1280, 720, 640, 360, 921600, 1152000, 1382400},
      {36, 24, 18, 12, 864, 1080, 1296},
      {35, 23, 18, 12, 805, 1021, 1237},
      {1, 1, 1, 1, 1, 2, 3},
      {8192, 8192, 4096, 4096, 67108864, 83886080, 100663296},
  };
  for (const auto& c : cases) {
    const auto l = I420Layout::For(c.w, c.h);
    ASSERT_TRUE(l) << c.w << "x" << c.h;
    EXPECT_EQ(l->chroma_width, c.cw);
    EXPECT_EQ(l->chroma_height, c.ch);
    EXPECT_EQ(l->u_offset, c.u);
    EXPECT_EQ(l->v_offset, c.v);
    EXPECT_EQ(l->total, c.total);
  }
  // Each of these has a side that is zero, negative or above 8192, and For returns nothing for it.
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-2, 4}, {8193, 2}, {2, 1 << 30}}) {
    EXPECT_FALSE(I420Layout::For(w, h)) << w << "x" << h;
  }
}

// A length that is not the picture's I420 size is refused with nothing
// read; under ASan a short buffer read to its claimed end would show.
TEST(YUVPictureSlot, RefusesLengthsThatDoNotMatchTheSize) {
  YUVPictureSlot slot;
  const auto good = qvt::testing::FlatPicture(36, 24, 10, 20, 30);
  const int32_t n = static_cast<int32_t>(good.size());
  // For 36 x 24 the right length n is 1296. Refused here: lengths off by one, negative or zero;
  // sizes whose planes need other lengths (24 x 37 needs 1344, 72 x 13 needs 1440); and 35 x 23 at
  // w*h*3/2 = 1207 bytes, which leaves out the rounded-up chroma of the real 1237.
  struct Case {
    int32_t len, w, h;
  } bad[] = {{n - 1, 36, 24}, {n + 1, 36, 24}, {-n, 36, 24}, {0, 36, 24}, {n, 24, 36 + 1},
             {n, 0, 24},      {n, 36, -24},    {n, 72, 12 + 1}, {35 * 23 * 3 / 2, 35, 23}};
  for (const auto& c : bad) {
    // Exactly `len` bytes when positive, so any over-read trips ASan.
    std::vector<uint8_t> buffer(good.begin(), good.begin() + std::clamp(c.len, 0, n));
    EXPECT_EQ(slot.Write(buffer.data(), c.len, c.w, c.h), Write::kBadSize) << c.len << " " << c.w << "x" << c.h;
  }
  EXPECT_EQ(slot.Write(nullptr, n, 36, 24), Write::kBadSize);
  YUVPicture current;
  EXPECT_EQ(slot.Take(current), Take::kNone);
  // Nine bad cases plus the null buffer are counted, and none of them left a picture for Take.
  EXPECT_EQ(slot.refused(), std::size(bad) + 1);

  EXPECT_EQ(slot.Write(good.data(), n, 36, 24), Write::kAccepted);
  const auto odd = qvt::testing::FlatPicture(35, 23, 1, 2, 3);
  EXPECT_EQ(slot.Write(odd.data(), static_cast<int32_t>(odd.size()), 35, 23), Write::kAccepted);
  EXPECT_EQ(slot.accepted(), 2u);
}

TEST(YUVPictureSlot, ReaderGetsOnlyTheNewestPicture) {
  YUVPictureSlot slot;
  YUVPicture current;
  EXPECT_EQ(slot.Take(current), Take::kNone);
  const auto a = qvt::testing::FlatPicture(4, 2, 1, 1, 1);
  const auto b = qvt::testing::FlatPicture(6, 4, 2, 2, 2);
  ASSERT_EQ(slot.Write(a.data(), static_cast<int32_t>(a.size()), 4, 2), Write::kAccepted);
  ASSERT_EQ(slot.Write(b.data(), static_cast<int32_t>(b.size()), 6, 4), Write::kAccepted);
  // a was replaced by b before any Take, so the reader only ever gets b.
  ASSERT_EQ(slot.Take(current), Take::kNew);
  EXPECT_EQ(current.layout.width, 6);
  EXPECT_EQ(std::vector<uint8_t>(current.y(), current.y() + current.layout.total), b);
  EXPECT_EQ(slot.Take(current), Take::kUnchanged);  // kept, drawn again

  ASSERT_EQ(slot.Write(a.data(), static_cast<int32_t>(a.size()), 4, 2), Write::kAccepted);
  ASSERT_EQ(slot.Take(current), Take::kNew);
  EXPECT_EQ(current.layout.width, 4);
  EXPECT_EQ(current.y()[0], 1);

  // Clear also empties the reader's picture on its next Take, and a second Take stays at none.
  slot.Clear();
  EXPECT_EQ(slot.Take(current), Take::kNone);
  EXPECT_TRUE(current.empty());
  EXPECT_EQ(slot.Take(current), Take::kNone);

  slot.Close();
  EXPECT_EQ(slot.Write(a.data(), static_cast<int32_t>(a.size()), 4, 2), Write::kClosed);
  EXPECT_EQ(slot.Take(current), Take::kNone);
}

// A writer and a reader hammer the slot; every picture the reader sees is
// whole (all bytes of one write). Bounded in count; TSan checks the locking.
TEST(YUVPictureSlot, WriterAndReaderNeverSeeHalfAPicture) {
  YUVPictureSlot slot;
  constexpr int kWrites = 2000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::vector<uint8_t> picture;
    for (int i = 0; i < kWrites; ++i) {
      // Widths cycle through 8 to 16 and the fill byte is i % 250; since 250 is a multiple of 5,
      // byte % 5 equals i % 5, so the reader can rebuild the width from any byte. For example, i =
      // 253 gives byte 3 and width 14.
      const int w = 8 + 2 * (i % 5);
      picture.assign(I420Layout::For(w, 6)->total, static_cast<uint8_t>(i % 250));
      slot.Write(picture.data(), static_cast<int32_t>(picture.size()), w, 6);
    }
    done = true;
  });
  YUVPicture current;
  int taken = 0;
  for (;;) {
    // Read before Take: once the writer is done, the last Take runs after every write, so the
    // final picture is seen as new unless it was already taken, and taken ends at least 1.
    const bool finished = done;
    if (slot.Take(current) == Take::kNew) {
      ++taken;
      ASSERT_EQ(current.layout.total, I420Layout::For(current.layout.width, 6)->total);
      for (size_t i = 0; i < current.layout.total; ++i) ASSERT_EQ(current.bytes[i], current.bytes[0]);
      ASSERT_EQ(current.layout.width, 8 + 2 * (current.bytes[0] % 5)) << "size and bytes from different writes";
    }
    if (finished) break;
  }
  writer.join();
  EXPECT_GE(taken, 1);
  EXPECT_EQ(slot.accepted(), static_cast<uint64_t>(kWrites));
}

}  // namespace
