// The snapshot converter's 24-bit results as our own 8-bit loops made them
// before libyuv did the work: the per-pixel equations (YUVToRGB, floored),
// packed to 5/6/5 and widened to bytes with the low bits zero. The tests
// hold the libyuv paths against these, picture by picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/liveview/yuv_picture.h"
#include "app/liveview/yuv_to_rgb.h"

namespace qvt::testing {

// Each 5/6/5 value to three bytes R, G, B with the low bits zero.
inline void ReferenceRGB565ToRGB888(const uint16_t* rgb565, uint8_t* rgb888, int width, int height) {
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) {
    const uint16_t p = rgb565[i];
    rgb888[3 * i] = static_cast<uint8_t>((p >> 8) & 0xF8);
    rgb888[3 * i + 1] = static_cast<uint8_t>((p >> 3) & 0xFC);
    rgb888[3 * i + 2] = static_cast<uint8_t>((p << 3) & 0xF8);
  }
}

// The R, G, B bytes of an I420 picture: pixel (x, y) with chroma sample
// (x/2, y/2), through RGB565.
inline std::vector<uint8_t> ReferenceRGB888(const std::vector<uint8_t>& yuv, int width, int height) {
  const I420Layout l = *I420Layout::For(width, height);
  std::vector<uint16_t> rgb565(l.y_size);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * width + x;
      const size_t c = static_cast<size_t>(y / 2) * l.chroma_width + x / 2;
      rgb565[at] = PackRGB565(YUVToRGB(yuv[at], yuv[l.u_offset + c], yuv[l.v_offset + c]));
    }
  }
  std::vector<uint8_t> rgb888(3 * l.y_size);
  ReferenceRGB565ToRGB888(rgb565.data(), rgb888.data(), width, height);
  return rgb888;
}

}  // namespace qvt::testing
