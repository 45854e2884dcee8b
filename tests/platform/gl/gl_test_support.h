// Helpers of the GL tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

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

// A picture source whose pictures a test writes: NewPicture() lays out a
// width x height picture's planes, rows packed, for the test to fill, and
// from then on it is the latest picture, fresh until taken.
class TestPictureSource : public gl::DirectPictureSource {
 public:
  struct Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int chroma_width, chroma_height;
  };
  Planes NewPicture(int width, int height) {
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const size_t y_size = static_cast<size_t>(width) * height, c_size = static_cast<size_t>(cw) * ch;
    bytes_.resize(y_size + 2 * c_size);
    uint8_t* y = bytes_.data();
    frame_ = {y, y + y_size, y + y_size + c_size, width, height, width, cw};
    ++serial_;
    fresh_ = true;
    return {y, y + y_size, y + y_size + c_size, cw, ch};
  }
  // All three planes, one after the other.
  std::vector<uint8_t>& bytes() { return bytes_; }

  void SetShownDirectly(bool) override {}
  uint64_t picture_serial() const override { return serial_; }
  const gl::I420Frame* TakeLatestPicture(bool* fresh) override {
    if (fresh) *fresh = fresh_;
    fresh_ = false;
    return serial_ ? &frame_ : nullptr;
  }
  uint64_t pictures_skipped() const override { return 0; }

 private:
  std::vector<uint8_t> bytes_;
  gl::I420Frame frame_;
  uint64_t serial_ = 0;
  bool fresh_ = false;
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
