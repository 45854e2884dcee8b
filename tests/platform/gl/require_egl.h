// Skips a GL test, saying why, when this machine has no EGL display at all.
#pragma once

#include <gtest/gtest.h>

#include "platform/gl/context.h"

#define QVT_REQUIRE_EGL()                                                               \
  do {                                                                                  \
    if (!::qvt::gl::Display::Default().ok()) {                                          \
      GTEST_SKIP() << "no EGL display here (surfaceless, device and default all failed): " \
                   << ::qvt::gl::Display::Default().Description();                      \
    }                                                                                   \
  } while (0)
