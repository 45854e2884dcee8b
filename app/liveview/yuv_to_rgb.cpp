#include "app/liveview/yuv_to_rgb.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "app/liveview/yuv_picture.h"

namespace qvt {

namespace {

// Y x 256 is a multiple of 256, so floor((Y x 256 + t) / 256) = Y + (t >> 8):
// the chroma terms are worked out once per chroma sample, and the pixel
// loops are an add, a clamp and a mask on 16-bit lanes, which the compiler
// vectorises.
class ChromaTerms {
 public:
  explicit ChromaTerms(const I420Layout& l) : l_(l), terms_(3 * static_cast<size_t>(2 * l.chroma_width)) {}

  // Expands chroma row `cy` to one term per pixel column (odd widths use
  // one column fewer than filled).
  void Load(const uint8_t* yuv, int cy) {
    const int cw = l_.chroma_width;
    const uint8_t* u = yuv + l_.u_offset + static_cast<size_t>(cy) * cw;
    const uint8_t* v = yuv + l_.v_offset + static_cast<size_t>(cy) * cw;
    int16_t* dr = r();
    int16_t* dg = g();
    int16_t* db = b();
    for (int cx = 0; cx < cw; ++cx) {
      const int up = u[cx] - 128, vp = v[cx] - 128;
      dr[2 * cx] = dr[2 * cx + 1] = static_cast<int16_t>((359 * vp) >> 8);
      dg[2 * cx] = dg[2 * cx + 1] = static_cast<int16_t>((-88 * up - 183 * vp) >> 8);
      db[2 * cx] = db[2 * cx + 1] = static_cast<int16_t>((454 * up) >> 8);
    }
  }
  int16_t* r() { return terms_.data(); }
  int16_t* g() { return terms_.data() + 2 * l_.chroma_width; }
  int16_t* b() { return terms_.data() + 4 * l_.chroma_width; }

 private:
  const I420Layout& l_;
  std::vector<int16_t> terms_;
};

inline int16_t Clamp255(int16_t v) { return std::clamp<int16_t>(v, 0, 255); }

// Calls row(y_row, terms, row_index) for every picture row.
template <typename Row>
void ForEachRow(const I420Layout& l, const uint8_t* yuv, Row row) {
  ChromaTerms terms(l);
  for (int cy = 0; cy < l.chroma_height; ++cy) {
    terms.Load(yuv, cy);
    const int last_row = std::min(2 * cy + 2, l.height);
    for (int y = 2 * cy; y < last_row; ++y) row(yuv + static_cast<size_t>(y) * l.width, terms, y);
  }
}

}  // namespace

void YUV420ToRGB565(int width, int height, const uint8_t* yuv, uint16_t* rgb565) {
  const auto layout = I420Layout::For(width, height);
  if (!layout || !yuv || !rgb565) return;
  ForEachRow(*layout, yuv, [&](const uint8_t* __restrict ys, ChromaTerms& t, int y) {
    const int16_t* dr = t.r();
    const int16_t* dg = t.g();
    const int16_t* db = t.b();
    uint16_t* __restrict out = rgb565 + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const int16_t yv = ys[x];
      const int16_t r = Clamp255(static_cast<int16_t>(yv + dr[x]));
      const int16_t g = Clamp255(static_cast<int16_t>(yv + dg[x]));
      const int16_t b = Clamp255(static_cast<int16_t>(yv + db[x]));
      out[x] = static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
    }
  });
}

void YUV420ToRGB888(int width, int height, const uint8_t* yuv, uint8_t* rgb888) {
  const auto layout = I420Layout::For(width, height);
  if (!layout || !yuv || !rgb888) return;
  // Three-byte pixels defeat the vectoriser, so each row is made as 32-bit
  // R | G << 8 | B << 16 words first (vectorised), then stored 4 bytes at a
  // time, 3 bytes apart, each store's spare byte overwritten by the next.
  std::vector<uint32_t> words(static_cast<size_t>(width));
  ForEachRow(*layout, yuv, [&](const uint8_t* __restrict ys, ChromaTerms& t, int y) {
    const int16_t* dr = t.r();
    const int16_t* dg = t.g();
    const int16_t* db = t.b();
    uint32_t* __restrict packed = words.data();
    for (int x = 0; x < width; ++x) {
      const int16_t yv = ys[x];
      const uint32_t r = static_cast<uint32_t>(Clamp255(static_cast<int16_t>(yv + dr[x])) & 0xF8);
      const uint32_t g = static_cast<uint32_t>(Clamp255(static_cast<int16_t>(yv + dg[x])) & 0xFC);
      const uint32_t b = static_cast<uint32_t>(Clamp255(static_cast<int16_t>(yv + db[x])) & 0xF8);
      packed[x] = r | g << 8 | b << 16;
    }
    uint8_t* out = rgb888 + static_cast<size_t>(y) * width * 3;
    if constexpr (std::endian::native == std::endian::little) {
      for (int x = 0; x + 1 < width; ++x) std::memcpy(out + 3 * static_cast<size_t>(x), &packed[x], 4);
    } else {
      for (int x = 0; x + 1 < width; ++x) {
        out[3 * x] = static_cast<uint8_t>(packed[x]);
        out[3 * x + 1] = static_cast<uint8_t>(packed[x] >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(packed[x] >> 16);
      }
    }
    const uint32_t last = packed[width - 1];  // no spare byte after it
    uint8_t* end = out + 3 * static_cast<size_t>(width - 1);
    end[0] = static_cast<uint8_t>(last);
    end[1] = static_cast<uint8_t>(last >> 8);
    end[2] = static_cast<uint8_t>(last >> 16);
  });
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
  Image image;
  image.width = width;
  image.height = height;
  image.format = PixelFormat::kRgb;
  image.pixels.resize(layout->y_size * 3);
  YUV420ToRGB888(width, height, picture.data(), image.pixels.data());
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
