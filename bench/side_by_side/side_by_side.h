// What the picture benchmarks share: timing two runs side by side, and a
// camera-like picture to feed them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "app/kit/yuv_picture.h"

namespace bench {

// Milliseconds per run of `a` and of `b`: the best of seven trials, the two
// taking turns so both see the same machine load.
inline std::pair<double, double> MsPerRun(const std::function<void()>& a, const std::function<void()>& b,
                                          double seconds) {
  using Clock = std::chrono::steady_clock;
  auto trial = [&](const std::function<void()>& run) {
    int n = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      run();
      ++n;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds / 14);
    return elapsed * 1000 / n;
  };
  double best_a = 1e100, best_b = 1e100;
  for (int i = 0; i < 7; ++i) {
    best_a = std::min(best_a, trial(a));
    best_b = std::min(best_b, trial(b));
  }
  return {best_a, best_b};
}

// A camera-like I420 picture: smooth gradients with noise, different per
// seed.
inline std::vector<uint8_t> CameraPicture(const qvt::I420Layout& l, uint32_t seed = 42) {
  std::vector<uint8_t> out(l.total);
  std::mt19937 random(seed);
  for (int y = 0; y < l.height; ++y) {
    for (int x = 0; x < l.width; ++x) {
      out[static_cast<size_t>(y) * l.width + x] = static_cast<uint8_t>((x + y + seed) / 8 + random() % 16);
    }
  }
  for (size_t i = 0; i < l.chroma_size; ++i) {
    out[l.u_offset + i] = static_cast<uint8_t>(96 + (i / 7) % 64 + random() % 8);
    out[l.v_offset + i] = static_cast<uint8_t>(160 - (i / 11) % 64 + random() % 8);
  }
  return out;
}

}  // namespace bench
