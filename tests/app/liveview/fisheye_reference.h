// The fisheye kit's drawing done on the CPU, for comparing read-backs: the
// mapping's texture coordinate sampled as GL_LINEAR does and turned to RGB
// with the shader's equations.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/kit/yuv_picture.h"
#include "app/liveview/fisheye_kit.h"
#include "platform/core/image.h"

namespace qvt::testing {

// Bilinear, clamped to the edge, texel centres at +0.5.
inline double Bilinear(const uint8_t* plane, int w, int h, double s, double t) {
  const double x = std::clamp(s * w - 0.5, 0.0, w - 1.0), y = std::clamp(t * h - 0.5, 0.0, h - 1.0);
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const double fx = x - x0, fy = y - y0;
  auto at = [&](int px, int py) { return static_cast<double>(plane[static_cast<size_t>(py) * w + px]); };
  return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

// What the shader writes for a texture coordinate, 0..255 per channel.
inline std::array<double, 3> ReferenceColour(const std::vector<uint8_t>& yuv, int w, int h, float s, float t) {
  const auto l = *I420Layout::For(w, h);
  const double cs = static_cast<double>(w) / (2.0 * l.chroma_width);
  const double ct = static_cast<double>(h) / (2.0 * l.chroma_height);
  const double y = Bilinear(yuv.data(), w, h, s, t) / 255;
  const double u = Bilinear(yuv.data() + l.u_offset, l.chroma_width, l.chroma_height, s * cs, t * ct) / 255 - 128.0 / 255;
  const double v = Bilinear(yuv.data() + l.v_offset, l.chroma_width, l.chroma_height, s * cs, t * ct) / 255 - 128.0 / 255;
  auto c = [](double x) { return std::clamp(x, 0.0, 1.0) * 255; };
  return {c(y + 1.40234375 * v), c(y - 0.34375 * u - 0.71484375 * v), c(y + 1.7734375 * u)};
}

struct FisheyeComparison {
  int compared = 0;
  int off = 0;         // pixels with a channel more than `tolerance` away
  double mean = 255;   // mean difference per channel
};

// Compares a read-back of the kit's drawing (any size, RGB or RGBA) with
// the CPU mapping of `yuv`, leaving out pixels near the image circle's rim
// and next to a seam or a black area, where a hair's difference in
// coordinates changes everything.
inline FisheyeComparison CompareWithMapping(const Image& drawn, const FisheyeMapping& mapping,
                                            const std::vector<uint8_t>& yuv, int w, int h, double tolerance) {
  FisheyeComparison out;
  const int W = drawn.width, H = drawn.height;
  auto map = [&](int x, int y) {
    return MapToSource(mapping, (static_cast<float>(x) + 0.5f) / static_cast<float>(W),
                       (static_cast<float>(y) + 0.5f) / static_cast<float>(H));
  };
  double sum = 0;
  for (int y = 1; y < H - 1; ++y) {
    for (int x = 1; x < W - 1; ++x) {
      const auto here = map(x, y);
      if (!here) continue;
      const double r = std::hypot(((*here)[0] - 0.5) * w, ((*here)[1] - 0.5) * h) / (std::min(w, h) / 2.0);
      if (r > 0.96) continue;
      bool smooth = true;
      for (int dy = -1; dy <= 1 && smooth; ++dy) {
        for (int dx = -1; dx <= 1 && smooth; ++dx) {
          const auto n = map(x + dx, y + dy);
          smooth = n && std::fabs((*n)[0] - (*here)[0]) < 0.05f && std::fabs((*n)[1] - (*here)[1]) < 0.05f;
        }
      }
      if (!smooth) continue;
      const auto want = ReferenceColour(yuv, w, h, (*here)[0], (*here)[1]);
      const uint8_t* got = drawn.pixels.data() + static_cast<size_t>(y) * drawn.stride() +
                           static_cast<size_t>(x) * drawn.channels();
      double worst = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const double d = std::fabs(got[ch] - want[static_cast<size_t>(ch)]);
        worst = std::max(worst, d);
        sum += d;
      }
      ++out.compared;
      if (worst > tolerance) ++out.off;
    }
  }
  if (out.compared) out.mean = sum / (3.0 * out.compared);
  return out;
}

}  // namespace qvt::testing
