#include "app/liveview/yuv_to_rgb.h"

#include <algorithm>

#include "app/liveview/yuv_picture.h"

namespace qvt {

// Y x 256 is a multiple of 256, so floor((Y x 256 + t) / 256) = Y + (t >> 8):
// the chroma term is worked out once per chroma sample and the pixel loop
// is an add, a clamp and a pack on 16-bit lanes, which the compiler
// vectorises.
void YUV420ToRGB565(int width, int height, const uint8_t* yuv, uint16_t* rgb565) {
  const auto layout = I420Layout::For(width, height);
  if (!layout || !yuv || !rgb565) return;
  const uint8_t* y_plane = yuv;
  const uint8_t* u_plane = yuv + layout->u_offset;
  const uint8_t* v_plane = yuv + layout->v_offset;
  const int cw = layout->chroma_width;
  // Chroma terms of one chroma row, one per pixel column (+1 for odd widths).
  std::vector<int16_t> terms(3 * static_cast<size_t>(2 * cw));
  int16_t* dr = terms.data();
  int16_t* dg = dr + 2 * cw;
  int16_t* db = dg + 2 * cw;

  for (int cy = 0; cy < layout->chroma_height; ++cy) {
    const uint8_t* u = u_plane + static_cast<size_t>(cy) * cw;
    const uint8_t* v = v_plane + static_cast<size_t>(cy) * cw;
    for (int cx = 0; cx < cw; ++cx) {
      const int up = u[cx] - 128, vp = v[cx] - 128;
      const auto r = static_cast<int16_t>((359 * vp) >> 8);
      const auto g = static_cast<int16_t>((-88 * up - 183 * vp) >> 8);
      const auto b = static_cast<int16_t>((454 * up) >> 8);
      dr[2 * cx] = dr[2 * cx + 1] = r;
      dg[2 * cx] = dg[2 * cx + 1] = g;
      db[2 * cx] = db[2 * cx + 1] = b;
    }
    const int last_row = std::min(2 * cy + 2, height);
    for (int row = 2 * cy; row < last_row; ++row) {
      const uint8_t* __restrict ys = y_plane + static_cast<size_t>(row) * width;
      uint16_t* __restrict out = rgb565 + static_cast<size_t>(row) * width;
      for (int x = 0; x < width; ++x) {
        const int16_t yv = ys[x];
        const int16_t r = std::clamp<int16_t>(static_cast<int16_t>(yv + dr[x]), 0, 255);
        const int16_t g = std::clamp<int16_t>(static_cast<int16_t>(yv + dg[x]), 0, 255);
        const int16_t b = std::clamp<int16_t>(static_cast<int16_t>(yv + db[x]), 0, 255);
        out[x] = static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
      }
    }
  }
}

void RGB565ToRGB888(const uint16_t* rgb565, uint8_t* rgb888, int width, int height) {
  if (width <= 0 || height <= 0 || !rgb565 || !rgb888) return;
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) {
    const uint16_t p = rgb565[i];
    rgb888[3 * i] = static_cast<uint8_t>((p >> 8) & 0xF8);
    rgb888[3 * i + 1] = static_cast<uint8_t>((p >> 3) & 0xFC);
    rgb888[3 * i + 2] = static_cast<uint8_t>((p << 3) & 0xF8);
  }
}

std::optional<Image> QVTYUV2RGB::YUV420ToImage(std::span<const uint8_t> picture, int width, int height) {
  const auto layout = I420Layout::For(width, height);
  if (!layout || picture.size() < layout->total) return std::nullopt;
  std::vector<uint16_t> rgb565(layout->y_size);
  YUV420ToRGB565(width, height, picture.data(), rgb565.data());
  Image image;
  image.width = width;
  image.height = height;
  image.format = PixelFormat::kRgb;
  image.pixels.resize(layout->y_size * 3);
  RGB565ToRGB888(rgb565.data(), image.pixels.data(), width, height);
  return image;
}

Image QVTYUV2RGB::RGB888toImage(const uint8_t* rgb, int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.format = PixelFormat::kRgb;
  if (rgb && width > 0 && height > 0) image.pixels.assign(rgb, rgb + image.stride() * height);
  return image;
}

std::optional<std::vector<uint8_t>> YUV420ToJpeg(std::span<const uint8_t> picture, int width, int height,
                                                 double quality) {
  const auto image = QVTYUV2RGB::YUV420ToImage(picture, width, height);
  if (!image) return std::nullopt;
  return EncodeJpeg(*image, quality);
}

}  // namespace qvt
