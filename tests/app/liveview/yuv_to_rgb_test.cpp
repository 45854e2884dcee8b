#include "app/liveview/yuv_to_rgb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app/liveview/yuv_picture.h"
#include "tests/app/liveview/rgb_reference.h"
#include "tests/app/liveview/test_pictures.h"

namespace {

using qvt::I420Layout;
using qvt::QVTYUV2RGB;

std::vector<uint8_t> RandomPicture(int w, int h, uint32_t seed) {
  std::vector<uint8_t> out(I420Layout::For(w, h)->total);
  std::mt19937 random(seed);
  for (auto& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// Y, U, V in; the R, G, B bytes out through RGB565, exactly by the two
// 8-bit steps, and within one 5/6/5 step in the image (libyuv rounds where
// the equations floor: black from Y 0, U 0, V 0 gets green 136, not 132).
TEST(YUVToRGB, KnownColours) {
  struct Case {
    uint8_t y, u, v;
    uint8_t r, g, b;
  } cases[] = {
      {0, 128, 128, 0, 0, 0},        // black
      {255, 128, 128, 248, 252, 248},  // white, low bits dropped by 5/6/5
      {0, 0, 0, 0, 132, 0},          // G = (88 x 128 + 183 x 128) >> 8 = 135
      {255, 255, 255, 248, 120, 248},
      {76, 85, 255, 248, 0, 0},      // full-range red
      {128, 128, 0, 0, 216, 128},    // R = 128 - 180 clamps; G = 128 + 91 = 219
      {16, 200, 100, 0, 8, 136},     // R = 16 + (359 x -28 >> 8) = -24
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.y) << "," << int(c.u) << "," << int(c.v));
    const auto picture = qvt::testing::FlatPicture(2, 2, c.y, c.u, c.v);
    uint16_t rgb565[4] = {};
    uint8_t exact[12] = {};
    qvt::YUV420ToRGB565(2, 2, picture.data(), rgb565);
    qvt::RGB565ToRGB888(rgb565, exact, 2, 2);
    const auto image = QVTYUV2RGB::YUV420ToImage(picture, 2, 2);
    ASSERT_TRUE(image);
    const uint8_t want[3] = {c.r, c.g, c.b};
    const int step[3] = {8, 4, 8};
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(exact[i], want[i % 3]) << "byte " << i;
      EXPECT_LE(std::abs(image->pixels[i] - want[i % 3]), step[i % 3]) << "byte " << i;
      EXPECT_EQ(image->pixels[i] % step[i % 3], 0) << "byte " << i;
    }
  }
}

// The fixed-point equations stay within one step of BT.601 full range
// (R = Y + 1.402 V', G = Y - 0.344136 U' - 0.714136 V', B = Y + 1.772 U')
// for every input.
TEST(YUVToRGB, WithinOneStepOfTheRealEquations) {
  int worst = 0;
  for (int y = 0; y < 256; ++y) {
    for (int u = 0; u < 256; ++u) {
      for (int v = 0; v < 256; ++v) {
        const double up = u - 128, vp = v - 128;
        auto ref = [](double c) { return static_cast<int>(std::clamp(std::floor(c), 0.0, 255.0)); };
        const qvt::Rgb c = qvt::YUVToRGB(static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(v));
        worst = std::max({worst, std::abs(c.r - ref(y + 1.402 * vp)),
                          std::abs(c.g - ref(y - 0.344136 * up - 0.714136 * vp)),
                          std::abs(c.b - ref(y + 1.772 * up))});
      }
    }
  }
  EXPECT_LE(worst, 1);
}

// The vectorised picture loops give exactly the per-pixel equations, each
// pixel with chroma sample (x/2, y/2), odd sizes included.
TEST(YUVToRGB, PictureMatchesPerPixelEquations) {
  const std::pair<int, int> sizes[] = {{2, 2}, {1, 1}, {1, 7}, {7, 1}, {36, 24}, {35, 23}, {642, 362}, {1280, 720}};
  uint32_t seed = 1;
  for (auto [w, h] : sizes) {
    const auto picture = RandomPicture(w, h, seed++);
    const I420Layout l = *I420Layout::For(w, h);
    std::vector<uint16_t> out(l.y_size + 1, 0xBEEF);  // one guard value past the end
    qvt::YUV420ToRGB565(w, h, picture.data(), out.data());
    ASSERT_EQ(out.back(), 0xBEEF) << "wrote past the picture";
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t c = static_cast<size_t>(y / 2) * l.chroma_width + x / 2;
        const auto expected = qvt::PackRGB565(qvt::YUVToRGB(picture[static_cast<size_t>(y) * w + x],
                                                            picture[l.u_offset + c], picture[l.v_offset + c]));
        ASSERT_EQ(out[static_cast<size_t>(y) * w + x], expected) << w << "x" << h << " at " << x << "," << y;
      }
    }
    // Its expansion to bytes is the plain one, value by value.
    out.pop_back();
    std::vector<uint8_t> expanded(3 * l.y_size + 1, 0xEE), reference(3 * l.y_size);
    qvt::RGB565ToRGB888(out.data(), expanded.data(), w, h);
    ASSERT_EQ(expanded.back(), 0xEE) << "wrote past the picture";
    expanded.pop_back();
    qvt::testing::ReferenceRGB565ToRGB888(out.data(), reference.data(), w, h);
    ASSERT_EQ(expanded, reference) << w << "x" << h;
  }
}

// The largest difference between two R, G, B pictures in 5/6/5 steps (8 for
// red and blue, 4 for green), and whether `got` kept the low bits zero.
struct StepsApart {
  int worst = 0;
  bool low_bits_zero = true;
};
StepsApart Compare(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  static constexpr int kStep[3] = {8, 4, 8};
  StepsApart a;
  for (size_t i = 0; i < want.size(); ++i) {
    const int step = kStep[i % 3];
    a.worst = std::max(a.worst, std::abs(got[i] - want[i]) / step);
    a.low_bits_zero = a.low_bits_zero && got[i] % step == 0;
  }
  return a;
}

// The 24-bit conversion (libyuv's) stays within one 5/6/5 step per channel
// of the 8-bit equations through RGB565 for every Y, U and V: 64 pictures
// of 512 x 512, each chroma sample its own (U, V) pair, each 2 x 2 block
// four Y values.
TEST(YUVToRGB, RGB24WithinOneStepForEveryInput) {
  const int w = 512, h = 512;
  const I420Layout l = *I420Layout::For(w, h);
  std::vector<uint8_t> picture(l.total);
  for (int cy = 0; cy < l.chroma_height; ++cy) {
    for (int cx = 0; cx < l.chroma_width; ++cx) {
      picture[l.u_offset + static_cast<size_t>(cy) * l.chroma_width + cx] = static_cast<uint8_t>(cx);
      picture[l.v_offset + static_cast<size_t>(cy) * l.chroma_width + cx] = static_cast<uint8_t>(cy);
    }
  }
  std::vector<uint8_t> got(3 * l.y_size);
  for (int base = 0; base < 256; base += 4) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        picture[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(base + 2 * (y & 1) + (x & 1));
      }
    }
    qvt::YUV420ToRGB888(w, h, picture.data(), got.data());
    const StepsApart a = Compare(got, qvt::testing::ReferenceRGB888(picture, w, h));
    ASSERT_LE(a.worst, 1) << "Y from " << base;
    ASSERT_TRUE(a.low_bits_zero) << "Y from " << base;
  }
}

// Sizes odd and even, pictures noisy, smooth and flat: the 24-bit picture
// and the image made of it stay within one step of the equations, every
// pixel with chroma sample (x/2, y/2), and nothing is written past the end.
TEST(YUVToRGB, RGB24PicturesWithinOneStepAtEverySize) {
  const std::pair<int, int> sizes[] = {{1, 1},   {2, 2},   {1, 7},     {7, 1},     {3, 5},
                                       {35, 23}, {36, 24}, {642, 362}, {641, 361}, {1280, 720}};
  uint32_t seed = 100;
  for (auto [w, h] : sizes) {
    const I420Layout l = *I420Layout::For(w, h);
    std::vector<std::vector<uint8_t>> pictures = {
        RandomPicture(w, h, seed++),
        qvt::testing::BlockPicture(w, h, seed++, 3),
        qvt::testing::FlatPicture(w, h, 255, 255, 255),
        qvt::testing::FlatPicture(w, h, 0, 0, 0),
    };
    std::vector<uint8_t> smooth(l.total);  // a gradient, as cameras see
    for (size_t i = 0; i < l.total; ++i) smooth[i] = static_cast<uint8_t>((i % 1021) / 4 + i / 4096);
    pictures.push_back(smooth);
    for (size_t k = 0; k < pictures.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << w << "x" << h << " picture " << k);
      std::vector<uint8_t> got(3 * l.y_size + 1, 0xEE);
      qvt::YUV420ToRGB888(w, h, pictures[k].data(), got.data());
      ASSERT_EQ(got.back(), 0xEE) << "wrote past the picture";
      got.pop_back();
      const StepsApart a = Compare(got, qvt::testing::ReferenceRGB888(pictures[k], w, h));
      EXPECT_LE(a.worst, 1);
      EXPECT_TRUE(a.low_bits_zero);
      const auto image = QVTYUV2RGB::YUV420ToImage(pictures[k], w, h);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->pixels, got);
    }
  }
}

TEST(YUVToRGB, ExpansionOfEveryValueAtOddSizes) {
  std::vector<uint16_t> all(65536 + 37);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i * 40503u);
  const std::pair<int, int> sizes[] = {{65573, 1}, {1, 65573}, {37, 1772}, {256, 256}};
  for (auto [w, h] : sizes) {
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> got(3 * n + 1, 0xEE), want(3 * n);
    qvt::RGB565ToRGB888(all.data(), got.data(), w, h);
    ASSERT_EQ(got.back(), 0xEE) << w << "x" << h;
    got.pop_back();
    qvt::testing::ReferenceRGB565ToRGB888(all.data(), want.data(), w, h);
    EXPECT_EQ(got, want) << w << "x" << h;
  }
}

TEST(YUVToRGB, ExpansionLeavesLowBitsZero) {
  const uint16_t in[] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0000, 0x8410};
  const uint8_t expected[] = {248, 252, 248, 248, 0, 0, 0, 252, 0, 0, 0, 248, 0, 0, 0, 128, 128, 128};
  uint8_t out[sizeof(expected)] = {};
  qvt::RGB565ToRGB888(in, out, 3, 2);
  EXPECT_EQ(std::vector<uint8_t>(out, out + sizeof(out)), std::vector<uint8_t>(expected, expected + sizeof(expected)));
}

TEST(YUVToRGB, ImageNeedsASizeAndAWholePicture) {
  const auto picture = qvt::testing::FlatPicture(36, 24, 100, 90, 200);
  EXPECT_FALSE(QVTYUV2RGB::YUV420ToImage(picture, 0, 24));
  EXPECT_FALSE(QVTYUV2RGB::YUV420ToImage(picture, 36, 0));
  EXPECT_FALSE(QVTYUV2RGB::YUV420ToImage(std::span(picture).first(picture.size() - 1), 36, 24));
  const auto image = QVTYUV2RGB::YUV420ToImage(picture, 36, 24);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->valid());
  EXPECT_EQ(image->format, qvt::PixelFormat::kRgb);

  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
  const auto wrapped = QVTYUV2RGB::RGB888toImage(rgb, 2, 1);
  EXPECT_TRUE(wrapped.valid());
  EXPECT_EQ(wrapped.pixels, std::vector<uint8_t>(rgb, rgb + 6));
}

TEST(YUVToRGB, SnapshotIsAJpegOfThePicture) {
  const auto picture = qvt::testing::FlatPicture(64, 48, 76, 85, 255);  // red
  const auto jpeg = qvt::YUV420ToJpeg(picture, 64, 48, 1.0);
  ASSERT_TRUE(jpeg);
  const auto decoded = qvt::DecodeJpeg(*jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 64);
  EXPECT_EQ(decoded->height, 48);
  const uint8_t* p = &decoded->pixels[decoded->stride() * 20 + 3 * 30];
  EXPECT_NEAR(p[0], 248, 4);
  EXPECT_NEAR(p[1], 0, 4);
  EXPECT_NEAR(p[2], 0, 4);
  EXPECT_FALSE(qvt::YUV420ToJpeg(std::span(picture).first(10), 64, 48));
}

}  // namespace
