// A parameter record as a fake device was handed it (the bytes of a set
// call), checked to be the record's size.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fakes {

template <class R>
R RecordOf(const std::vector<uint8_t>& bytes) {
  R r{};
  EXPECT_EQ(bytes.size(), sizeof(R));
  std::memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof(R)));
  return r;
}

}  // namespace fakes
