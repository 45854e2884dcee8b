// Software conversion of I420 pictures to RGB: full-range ITU-R BT.601 (the
// JPEG equations), with 5/6/5 bits of colour as a 16-bit RGB565 picture has.
// Used for full-resolution snapshots. The 16-bit picture is made by our own
// loops (faster than libyuv's and exact); the 24-bit ones by libyuv, within
// one 5/6/5 step per channel of the 8-bit equations.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/image.h"

namespace qvt {

struct Rgb {
  uint8_t r, g, b;
};

// One pixel, before the reduction to 5/6/5 bits. R = Y + 1.402 V',
// G = Y - 0.344 U' - 0.714 V', B = Y + 1.772 U' with U' = U - 128 and
// V' = V - 128, the coefficients in 8 fractional bits (359, 88, 183, 454)
// and the result floored, then clamped to 0...255.
inline Rgb YUVToRGB(uint8_t y, uint8_t u, uint8_t v) {
  const int up = u - 128, vp = v - 128;
  auto clamp = [](int c) { return static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c); };
  return {clamp((y * 256 + 359 * vp) >> 8), clamp((y * 256 - 88 * up - 183 * vp) >> 8),
          clamp((y * 256 + 454 * up) >> 8)};
}

inline uint16_t PackRGB565(Rgb c) {
  return static_cast<uint16_t>(((c.r << 8) & 0xF800) | ((c.g << 3) & 0x07E0) | (c.b >> 3));
}

// The whole picture as YUVToRGB gives it, packed to RGB565, row after row.
// `yuv` holds an I420 picture of width x height (I420Layout::For: odd sizes
// have their chroma planes rounded up); `rgb565` has room for width x height
// values. Does nothing for a size I420Layout refuses.
void YUV420ToRGB565(int width, int height, const uint8_t* yuv, uint16_t* rgb565);

// Each 5/6/5 value to three bytes R, G, B with the low bits zero.
void RGB565ToRGB888(const uint16_t* rgb565, uint8_t* rgb888, int width, int height);

// Both steps without the 16-bit picture in between: R, G, B bytes with the
// low bits zero, each within one 5/6/5 step of what RGB565ToRGB888 makes of
// YUV420ToRGB565's picture (libyuv rounds where YUVToRGB floors). `rgb888`
// has room for width x height x 3 bytes.
void YUV420ToRGB888(int width, int height, const uint8_t* yuv, uint8_t* rgb888);

class QVTYUV2RGB {
 public:
  // An RGB image of the picture with 5/6/5 bits of colour (YUV420ToRGB888).
  // Nothing when the size is not a picture size or `picture` is shorter
  // than its I420 layout.
  static std::optional<qvt::Image> YUV420ToImage(std::span<const uint8_t> picture, int width, int height);
  // An image that keeps its own copy of width x height R, G, B bytes.
  static qvt::Image RGB888toImage(const uint8_t* rgb, int width, int height);
};

// A snapshot as JPEG; `quality` from 0 to 1 (1 is the best).
std::optional<std::vector<uint8_t>> YUV420ToJpeg(std::span<const uint8_t> picture, int width, int height,
                                                 double quality = 1.0);

}  // namespace qvt
