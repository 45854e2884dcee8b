// Synthetic I420 pictures for the converter and renderer tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "app/kit/yuv_picture.h"

namespace qvt::testing {

// Every luma sample random; chroma constant over blocks of `block` x
// `block` chroma samples (random per block), so the renderer's filtered
// chroma equals the converter's away from block edges.
inline std::vector<uint8_t> BlockPicture(int width, int height, uint32_t seed, int block = 4) {
  const I420Layout l = *I420Layout::For(width, height);
  std::vector<uint8_t> out(l.total);
  std::mt19937 random(seed);
  for (size_t i = 0; i < l.y_size; ++i) out[i] = static_cast<uint8_t>(random());
  const int bw = (l.chroma_width + block - 1) / block;
  const int bh = (l.chroma_height + block - 1) / block;
  std::vector<uint8_t> block_u(static_cast<size_t>(bw) * bh), block_v(block_u.size());
  for (auto& b : block_u) b = static_cast<uint8_t>(random());
  for (auto& b : block_v) b = static_cast<uint8_t>(random());
  for (int cy = 0; cy < l.chroma_height; ++cy) {
    for (int cx = 0; cx < l.chroma_width; ++cx) {
      const size_t b = static_cast<size_t>(cy / block) * bw + cx / block;
      const size_t at = static_cast<size_t>(cy) * l.chroma_width + cx;
      out[l.u_offset + at] = block_u[b];
      out[l.v_offset + at] = block_v[b];
    }
  }
  return out;
}

// One flat colour.
inline std::vector<uint8_t> FlatPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
  const I420Layout l = *I420Layout::For(width, height);
  std::vector<uint8_t> out(l.total, y);
  std::fill(out.begin() + static_cast<long>(l.u_offset), out.begin() + static_cast<long>(l.v_offset), u);
  std::fill(out.begin() + static_cast<long>(l.v_offset), out.end(), v);
  return out;
}

}  // namespace qvt::testing
