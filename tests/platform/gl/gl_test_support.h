// Helpers of the GL tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>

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

}  // namespace qvt::testing
