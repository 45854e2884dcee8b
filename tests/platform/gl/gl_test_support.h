// Helpers of the GL tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/core/image.h"
#include "platform/gl/context.h"
#include "platform/gl/view.h"

// Skips a GL test, saying why, when this machine has no EGL display at all.

#define QVT_REQUIRE_EGL()                                                               \
  do {                                                                                  \
    if (!::qvt::gl::Display::Default().ok()) {                                          \
      GTEST_SKIP() << "no EGL display here (surfaceless, device and default all failed): " \
                   << ::qvt::gl::Display::Default().Description();                      \
    }                                                                                   \
  } while (0)

namespace qvt::testing {

// A view delegate that draws with a function.
class DrawWith : public gl::GLViewDelegate {
 public:
  explicit DrawWith(std::function<void(gl::GLView&, const gl::Rect&)> draw) : draw_(std::move(draw)) {}
  void DrawInRect(gl::GLView& view, const gl::Rect& rect) override { draw_(view, rect); }

 private:
  std::function<void(gl::GLView&, const gl::Rect&)> draw_;
};

// `picture` (RGBA) turned clockwise by `quarters` quarter turns, as a view
// turned so shows it.
inline Image Turned(const Image& picture, int quarters) {
  Image out = picture;
  const int w = picture.width, h = picture.height;
  if (quarters % 2) std::swap(out.width, out.height);
  out.pixels.assign(out.stride() * out.height, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int tx = x, ty = y;
      if (quarters == 1) tx = h - 1 - y, ty = x;
      if (quarters == 2) tx = w - 1 - x, ty = h - 1 - y;
      if (quarters == 3) tx = y, ty = w - 1 - x;
      std::copy_n(&picture.pixels[y * picture.stride() + 4 * static_cast<size_t>(x)], 4,
                  &out.pixels[ty * out.stride() + 4 * static_cast<size_t>(tx)]);
    }
  }
  return out;
}

}  // namespace qvt::testing
