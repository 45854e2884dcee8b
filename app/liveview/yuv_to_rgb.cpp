#include "app/liveview/yuv_to_rgb.h"

#include <libyuv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>

#include "app/liveview/yuv_picture.h"

namespace qvt {

// libyuv reads and writes RGB565 values as little-endian 16-bit words.
static_assert(std::endian::native == std::endian::little);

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

// Rows converted at a time by the libyuv paths: a band stays in the first
// level cache while its low bits are cleared.
constexpr int kBandRows = 4;

// Clears the bits a 5/6/5 picture does not have in R, G, B bytes: the low
// three of red and blue, the low two of green. 48 bytes (16 pixels) go at a
// time in three 16-byte masks, which the compiler keeps in vector registers.
void KeepRGB565Bits(uint8_t* rgb, size_t bytes) {
  static constexpr uint8_t kPattern[3] = {0xF8, 0xFC, 0xF8};
  static constexpr auto kMasks = [] {
    std::array<std::array<uint8_t, 16>, 3> m{};
    for (size_t i = 0; i < 48; ++i) m[i / 16][i % 16] = kPattern[i % 3];
    return m;
  }();
  size_t i = 0;
  for (; i + 48 <= bytes; i += 48) {
    for (size_t part = 0; part < 3; ++part) {
      uint8_t* block = rgb + i + 16 * part;
      for (size_t k = 0; k < 16; ++k) block[k] &= kMasks[part][k];
    }
  }
  for (; i < bytes; ++i) rgb[i] &= kPattern[i % 3];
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
  const I420Layout& l = *layout;
  // libyuv's full-range BT.601 ("J") conversion rounds where the 8-bit
  // equations floor; once cut to 5/6/5 bits the two never differ by more
  // than one step. Bands start on even rows, so each begins on its own
  // chroma row; odd sizes are libyuv's own (chroma rounded up, as here).
  const size_t row_bytes = 3 * static_cast<size_t>(width);
  for (int y = 0; y < height; y += kBandRows) {
    const int rows = std::min(kBandRows, height - y);
    const size_t chroma_at = static_cast<size_t>(y / 2) * l.chroma_width;
    uint8_t* out = rgb888 + static_cast<size_t>(y) * row_bytes;
    libyuv::J420ToRAW(yuv + static_cast<size_t>(y) * width, width, yuv + l.u_offset + chroma_at, l.chroma_width,
                      yuv + l.v_offset + chroma_at, l.chroma_width, out, static_cast<int>(row_bytes), width, rows);
    KeepRGB565Bits(out, rows * row_bytes);
  }
}

void RGB565ToRGB888(const uint16_t* rgb565, uint8_t* rgb888, int width, int height) {
  if (width <= 0 || height <= 0 || width > INT_MAX / 4 || !rgb565 || !rgb888) return;
  // libyuv widens 5/6/5 to bytes by repeating the high bits in the low
  // ones; clearing them again leaves each value's bits in place.
  const size_t row_bytes = 3 * static_cast<size_t>(width);
  std::vector<uint8_t> argb(4 * static_cast<size_t>(width) * kBandRows);
  for (int y = 0; y < height; y += kBandRows) {
    const int rows = std::min(kBandRows, height - y);
    uint8_t* out = rgb888 + static_cast<size_t>(y) * row_bytes;
    libyuv::RGB565ToARGB(reinterpret_cast<const uint8_t*>(rgb565 + static_cast<size_t>(y) * width), 2 * width,
                         argb.data(), 4 * width, width, rows);
    libyuv::ARGBToRAW(argb.data(), 4 * width, out, static_cast<int>(row_bytes), width, rows);
    KeepRGB565Bits(out, rows * row_bytes);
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
