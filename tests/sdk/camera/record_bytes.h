// Records as the bytes a connection sends and reports them in, and back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace camera_test {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes Record(const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  return Bytes(p, p + sizeof(T));
}

// A reported record read as a T; a size other than T's fails the test.
template <typename T>
T As(const Bytes& bytes) {
  T value{};
  EXPECT_EQ(bytes.size(), sizeof(T));
  memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof(T)));
  return value;
}

}  // namespace camera_test
