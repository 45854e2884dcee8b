// The video view's scaler gives libyuv's bilinear bytes exactly, for the
// sizes it scales by its column table and for those it leaves to libyuv.
#include "platform/ui/video_scale.h"

#include <libyuv/scale.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct ScaleCase {
  int width, height, dst_width, dst_height;
  bool by_table;  // every plane by the column table
};

// A picture with both smooth ramps and noise, so a wrong column or weight
// shows.
std::vector<uint8_t> NoisyPlane(int w, int h, int stride, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(static_cast<size_t>(stride) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int ramp = (x * 255 / std::max(1, w - 1) + y * 3) & 0xff;
      p[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>((x + y) % 7 == 0 ? rng() & 0xff : ramp);
    }
  }
  return p;
}

TEST(I420ScalerTest, GivesLibyuvsBilinearBytes) {
  const ScaleCase cases[] = {
      {1280, 720, 1136, 640, true},   // a 720p picture in the desktop window at 2x
      {1920, 1080, 1136, 640, true},  // 1080p there
      {640, 360, 568, 320, true},     // a tile's picture
      {1280, 720, 1001, 563, true},   // odd sizes: the last group half used
      {1279, 719, 1000, 562, true},
      {1920, 1080, 1280, 720, true},  // two thirds
      {1280, 720, 660, 400, true},    // just over half
      {1280, 720, 568, 320, true},    // a 720p picture in a grid's tile: eight columns a group
      {1280, 720, 640, 320, true},    // half across only
      {1280, 720, 321, 181, true},    // just over a quarter, odd sides
      {1279, 719, 455, 255, true},
      {1280, 720, 960, 540, false},   // 3/4: libyuv's own
      {1280, 720, 640, 360, false},   // half: libyuv's own
      {1280, 720, 480, 270, false},   // 3/8: libyuv's own
      {1280, 720, 320, 180, false},   // a quarter: libyuv's own
      {640, 360, 1136, 640, false},   // larger: libyuv's own
      {1280, 720, 1280, 600, false},  // width kept
      {1280, 720, 1100, 240, false},  // height cut by three
      {1280, 720, 17, 9, false},      // far smaller
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.dst_width << "x" << c.dst_height);
    const int cw = (c.width + 1) / 2, ch = (c.height + 1) / 2;
    // Strides wider than the rows, as decoders leave them.
    const int ys = c.width + 24, cs = cw + 8;
    const auto y = NoisyPlane(c.width, c.height, ys, 1);
    const auto u = NoisyPlane(cw, ch, cs, 2);
    const auto v = NoisyPlane(cw, ch, cs, 3);
    const int dcw = (c.dst_width + 1) / 2, dch = (c.dst_height + 1) / 2;
    const int dys = c.dst_width + 8, dcs = dcw + 4;
    std::vector<uint8_t> ours_y(static_cast<size_t>(dys) * c.dst_height, 0xAA), want_y = ours_y;
    std::vector<uint8_t> ours_u(static_cast<size_t>(dcs) * dch, 0xAA), want_u = ours_u;
    std::vector<uint8_t> ours_v = ours_u, want_v = ours_u;
    libyuv::I420Scale(y.data(), ys, u.data(), cs, v.data(), cs, c.width, c.height, want_y.data(), dys, want_u.data(),
                      dcs, want_v.data(), dcs, c.dst_width, c.dst_height, libyuv::kFilterBilinear);
    qvt::ui::I420Scaler scaler;
    // Twice: the second time from the tables the first one made.
    for (int round = 0; round < 2; ++round) {
      scaler.Scale(y.data(), ys, u.data(), cs, v.data(), cs, c.width, c.height, ours_y.data(), dys, ours_u.data(), dcs,
                   ours_v.data(), dcs, c.dst_width, c.dst_height);
      EXPECT_EQ(ours_y, want_y);
      EXPECT_EQ(ours_u, want_u);
      EXPECT_EQ(ours_v, want_v);
    }
    // In bands of rows, as the video view scales a picture it turns.
    ASSERT_EQ(scaler.CanScaleRows(c.width, c.height, c.dst_width, c.dst_height), c.by_table);
    if (c.by_table) {
      std::fill(ours_y.begin(), ours_y.end(), 0xAA);
      std::fill(ours_u.begin(), ours_u.end(), 0xAA);
      std::fill(ours_v.begin(), ours_v.end(), 0xAA);
      constexpr int kBand = 32;
      for (int top = 0; top < c.dst_height; top += kBand) {
        const size_t c_at = static_cast<size_t>(top / 2) * dcs;
        scaler.ScaleRows(y.data(), ys, u.data(), cs, v.data(), cs, c.width, c.height,
                         ours_y.data() + static_cast<size_t>(top) * dys, dys, ours_u.data() + c_at, dcs,
                         ours_v.data() + c_at, dcs, c.dst_width, c.dst_height, top,
                         std::min(c.dst_height, top + kBand));
      }
      EXPECT_EQ(ours_y, want_y);
      EXPECT_EQ(ours_u, want_u);
      EXPECT_EQ(ours_v, want_v);
    }
    if (c.by_table) {
      EXPECT_EQ(scaler.planes_by_table(), 6u);
    } else {
      EXPECT_EQ(scaler.planes_by_table() + scaler.planes_by_libyuv(), 6u);
      EXPECT_GT(scaler.planes_by_libyuv(), 0u);
    }
  }
}

}  // namespace
