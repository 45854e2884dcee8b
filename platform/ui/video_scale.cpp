#include "platform/ui/video_scale.h"

#include <libyuv/cpu_id.h>
#include <libyuv/row.h>
#include <libyuv/scale.h>
#include <libyuv/scale_row.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qvt::ui {

// Source pixels a group of output columns reads: sixteen columns' pixels
// lie within 32 bytes from `base` when the picture shrinks by less than
// half, eight columns' when it shrinks by less than a quarter.
struct I420Scaler::ColumnGroup {
  int base = 0;
  // Byte shuffles picking each column's left (a) and right (b) pixel out
  // of the first and the second 16 bytes; 0x80 picks nothing.
  alignas(16) uint8_t a_lo[16];
  alignas(16) uint8_t a_hi[16];
  alignas(16) uint8_t b_lo[16];
  alignas(16) uint8_t b_hi[16];
  // Per column the weights (128 - f, f) of its two pixels; the first
  // eight columns' in w_lo.
  alignas(16) uint8_t w_lo[16];
  alignas(16) uint8_t w_hi[16];
};

struct I420Scaler::Columns {
  int width = 0, dst_width = 0;
  bool usable = false;
  int lanes = 16;  // output columns a group makes: 16 or 8
  std::vector<ColumnGroup> groups;
};

I420Scaler::I420Scaler() : luma_(std::make_unique<Columns>()), chroma_(std::make_unique<Columns>()) {}
I420Scaler::~I420Scaler() = default;

namespace {

#if defined(__x86_64__)

// As libyuv's SSSE3 column filter computes each column:
// (a * (128 - f) + b * f + 64) >> 7 with f the top 7 bits of the
// position's fraction, pixels made signed for the multiply.
template <int kLanes>
__attribute__((target("ssse3"))) void FilterColumns(const std::vector<I420Scaler::ColumnGroup>& groups,
                                                   const uint8_t* row, uint8_t* dst, int dst_width) {
  const __m128i to_signed = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i back = _mm_set1_epi16(0x4040);
  int at = 0;
  for (const I420Scaler::ColumnGroup& g : groups) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.base));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.base + 16));
    __m128i a = _mm_or_si128(_mm_shuffle_epi8(lo, _mm_load_si128(reinterpret_cast<const __m128i*>(g.a_lo))),
                             _mm_shuffle_epi8(hi, _mm_load_si128(reinterpret_cast<const __m128i*>(g.a_hi))));
    __m128i b = _mm_or_si128(_mm_shuffle_epi8(lo, _mm_load_si128(reinterpret_cast<const __m128i*>(g.b_lo))),
                             _mm_shuffle_epi8(hi, _mm_load_si128(reinterpret_cast<const __m128i*>(g.b_hi))));
    a = _mm_xor_si128(a, to_signed);
    b = _mm_xor_si128(b, to_signed);
    __m128i s0 = _mm_maddubs_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(g.w_lo)), _mm_unpacklo_epi8(a, b));
    s0 = _mm_srli_epi16(_mm_add_epi16(s0, back), 7);
    __m128i out;
    if constexpr (kLanes == 16) {
      __m128i s1 =
          _mm_maddubs_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(g.w_hi)), _mm_unpackhi_epi8(a, b));
      s1 = _mm_srli_epi16(_mm_add_epi16(s1, back), 7);
      out = _mm_packus_epi16(s0, s1);
    } else {
      out = _mm_packus_epi16(s0, s0);
    }
    if (at + kLanes <= dst_width) {
      if constexpr (kLanes == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), out);
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + at), out);
      }
    } else {
      alignas(16) uint8_t last[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(last), out);
      std::memcpy(dst + at, last, static_cast<size_t>(dst_width - at));
    }
    at += kLanes;
  }
}

#endif

using RowBlender = void (*)(uint8_t*, const uint8_t*, ptrdiff_t, int, int);

// The row blender libyuv's bilinear scaler picks for this width.
RowBlender LibyuvRowBlender(int width) {
  RowBlender blend = libyuv::InterpolateRow_C;
#if defined(__x86_64__)
  if (libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3)) {
    blend = width % 16 == 0 ? libyuv::InterpolateRow_SSSE3 : libyuv::InterpolateRow_Any_SSSE3;
  }
  if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)) {
    blend = width % 32 == 0 ? libyuv::InterpolateRow_AVX2 : libyuv::InterpolateRow_Any_AVX2;
  }
#endif
  return blend;
}

// Whether libyuv scales a plane of this size with its general bilinear
// down-scaler (and not a special one for 3/4, 1/2, 3/8, a height kept or
// cut by three, or a width kept), by less than a quarter across, so that
// a group of eight columns fits in 32 source bytes.
bool TableFits(int width, int height, int dst_width, int dst_height) {
#if defined(__x86_64__)
  if (!libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3)) return false;
  if (width < 2 || height < 2 || width >= 32768 || dst_width < 1 || dst_height < 1) return false;
  if (dst_width >= width || dst_height >= height) return false;
  if (dst_width * 4 <= width) return false;
  if (dst_height * 3 == height) return false;
  if (4 * dst_width == 3 * width && 4 * dst_height == 3 * height) return false;
  if (2 * dst_width == width && 2 * dst_height == height) return false;
  if (8 * dst_width == 3 * width && 8 * dst_height == 3 * height) return false;
  return true;
#else
  (void)width, (void)height, (void)dst_width, (void)dst_height;
  return false;
#endif
}

}  // namespace

bool I420Scaler::Prepare(int width, int height, int dst_width, int dst_height, Columns& columns) {
#if defined(__x86_64__)
  if (!TableFits(width, height, dst_width, dst_height)) return false;
  if (columns.width == width && columns.dst_width == dst_width) return columns.usable;
  int x = 0, y = 0, dx = 0, dy = 0;
  libyuv::ScaleSlope(width, height, dst_width, dst_height, libyuv::kFilterBilinear, &x, &y, &dx, &dy);
  columns.width = width;
  columns.dst_width = dst_width;
  // Sixteen columns a group where their pixels fit, else eight.
  for (const int lanes : {16, 8}) {
    if (FillColumns(x, dx, width, dst_width, lanes, columns)) return true;
  }
  return false;
#else
  (void)width, (void)height, (void)dst_width, (void)dst_height, (void)columns;
  return false;
#endif
}

bool I420Scaler::FillColumns(int x, int dx, int width, int dst_width, int lanes, Columns& columns) {
  columns.lanes = lanes;
  columns.usable = true;
  columns.groups.assign(static_cast<size_t>((dst_width + lanes - 1) / lanes), ColumnGroup{});
  for (int j = 0; j < dst_width && columns.usable; ++j) {
    ColumnGroup& g = columns.groups[static_cast<size_t>(j / lanes)];
    const int lane = j % lanes;
    const int xj = x + j * dx;
    const int xi = xj >> 16;
    if (lane == 0) g.base = xi;
    const int off = xi - g.base;
    if (off < 0 || off + 1 > 31 || xi + 1 >= width) columns.usable = false;
    const auto pick = [lane](uint8_t* lo, uint8_t* hi, int at) {
      lo[lane] = at < 16 ? static_cast<uint8_t>(at) : 0x80;
      hi[lane] = at >= 16 ? static_cast<uint8_t>(at - 16) : 0x80;
    };
    pick(g.a_lo, g.a_hi, off);
    pick(g.b_lo, g.b_hi, off + 1);
    const int f = (xj & 0xffff) >> 9;
    uint8_t* w = lane < 8 ? g.w_lo : g.w_hi;
    w[2 * (lane % 8)] = static_cast<uint8_t>(128 - f);
    w[2 * (lane % 8) + 1] = static_cast<uint8_t>(f);
  }
  // Unused lanes of the last group pick nothing.
  for (int j = dst_width; j < static_cast<int>(columns.groups.size()) * lanes; ++j) {
    ColumnGroup& g = columns.groups.back();
    const int lane = j % lanes;
    g.a_lo[lane] = g.a_hi[lane] = g.b_lo[lane] = g.b_hi[lane] = 0x80;
    uint8_t* w = lane < 8 ? g.w_lo : g.w_hi;
    w[2 * (lane % 8)] = w[2 * (lane % 8) + 1] = 0;
  }
  return columns.usable;
}

void I420Scaler::ScalePlane(const uint8_t* src, int src_stride, int width, int height, uint8_t* dst, int dst_stride,
                            int dst_width, int dst_height, const Columns& columns, int row_begin, int row_end) {
#if defined(__x86_64__)
  int x = 0, y = 0, dx = 0, dy = 0;
  libyuv::ScaleSlope(width, height, dst_width, dst_height, libyuv::kFilterBilinear, &x, &y, &dx, &dy);
  // A blended row, with room for the last group's 32-byte read.
  if (row_.size() < static_cast<size_t>(width) + 64) row_.resize(static_cast<size_t>(width) + 64);
  const RowBlender blend = LibyuvRowBlender(width);
  // Row j reads at y + j * dy, held at the last row: as libyuv steps.
  const int max_y = (height - 1) << 16;
  for (int j = row_begin; j < row_end; ++j) {
    const int at = std::min(y + j * dy, max_y);
    const uint8_t* line = src + static_cast<ptrdiff_t>(at >> 16) * src_stride;
    blend(row_.data(), line, src_stride, width, (at >> 8) & 255);
    uint8_t* out = dst + static_cast<ptrdiff_t>(j - row_begin) * dst_stride;
    if (columns.lanes == 16) {
      FilterColumns<16>(columns.groups, row_.data(), out, dst_width);
    } else {
      FilterColumns<8>(columns.groups, row_.data(), out, dst_width);
    }
  }
#else
  (void)src, (void)src_stride, (void)width, (void)height, (void)dst, (void)dst_stride, (void)dst_width,
      (void)dst_height, (void)columns, (void)row_begin, (void)row_end;
#endif
}

bool I420Scaler::CanScaleRows(int width, int height, int dst_width, int dst_height) {
  return Prepare(width, height, dst_width, dst_height, *luma_) &&
         Prepare((width + 1) / 2, (height + 1) / 2, (dst_width + 1) / 2, (dst_height + 1) / 2, *chroma_);
}

void I420Scaler::ScaleRows(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride, const uint8_t* v,
                           int v_stride, int width, int height, uint8_t* dst_y, int dst_y_stride, uint8_t* dst_u,
                           int dst_u_stride, uint8_t* dst_v, int dst_v_stride, int dst_width, int dst_height,
                           int row_begin, int row_end) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  const int dcw = (dst_width + 1) / 2, dch = (dst_height + 1) / 2;
  ScalePlane(y, y_stride, width, height, dst_y, dst_y_stride, dst_width, dst_height, *luma_, row_begin, row_end);
  const int c_begin = row_begin / 2, c_end = std::min(dch, (row_end + 1) / 2);
  ScalePlane(u, u_stride, cw, ch, dst_u, dst_u_stride, dcw, dch, *chroma_, c_begin, c_end);
  ScalePlane(v, v_stride, cw, ch, dst_v, dst_v_stride, dcw, dch, *chroma_, c_begin, c_end);
}

void I420Scaler::Scale(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride, const uint8_t* v, int v_stride,
                       int width, int height, uint8_t* dst_y, int dst_y_stride, uint8_t* dst_u, int dst_u_stride,
                       uint8_t* dst_v, int dst_v_stride, int dst_width, int dst_height) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  const int dcw = (dst_width + 1) / 2, dch = (dst_height + 1) / 2;
  const struct {
    const uint8_t* src;
    int src_stride, w, h;
    uint8_t* dst;
    int dst_stride, dw, dh;
    Columns* columns;
  } planes[3] = {{y, y_stride, width, height, dst_y, dst_y_stride, dst_width, dst_height, luma_.get()},
                 {u, u_stride, cw, ch, dst_u, dst_u_stride, dcw, dch, chroma_.get()},
                 {v, v_stride, cw, ch, dst_v, dst_v_stride, dcw, dch, chroma_.get()}};
  for (const auto& p : planes) {
    if (Prepare(p.w, p.h, p.dw, p.dh, *p.columns)) {
      ScalePlane(p.src, p.src_stride, p.w, p.h, p.dst, p.dst_stride, p.dw, p.dh, *p.columns, 0, p.dh);
      ++by_table_;
    } else {
      libyuv::ScalePlane(p.src, p.src_stride, p.w, p.h, p.dst, p.dst_stride, p.dw, p.dh, libyuv::kFilterBilinear);
      ++by_libyuv_;
    }
  }
}

}  // namespace qvt::ui
