// Records shared by the recorder client's request and answer tests.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

#include "sdk/wvr/nas_records.h"

template <typename R>
std::vector<uint8_t> Bytes(const R& r) {
  std::vector<uint8_t> v(sizeof(R));
  memcpy(v.data(), &r, sizeof(R));
  return v;
}

// A record of numbers only, word i holding i + 1.
template <typename R>
R Counting() {
  static_assert(sizeof(R) % 4 == 0);
  std::vector<int32_t> words(sizeof(R) / 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<int32_t>(i + 1);
  R r;
  memcpy(&r, words.data(), sizeof(R));
  return r;
}

// Four channel cameras: texts "a<i>", "d<i>", "m<i>", "u<i>", "p<i>", "h<i>",
// port 80 + i, dhcp i % 2, stream 10 + i.
inline tagNasCameraParam Cameras() {
  tagNasCameraParam r{};
  for (int i = 0; i < 4; ++i) {
    __NasCamera& c = r.cameras[i];
    snprintf(c.alias, sizeof(c.alias), "a%d", i);
    snprintf(c.deviceid, sizeof(c.deviceid), "d%d", i);
    snprintf(c.MacAddr, sizeof(c.MacAddr), "m%d", i);
    snprintf(c.username, sizeof(c.username), "u%d", i);
    snprintf(c.password, sizeof(c.password), "p%d", i);
    snprintf(c.host, sizeof(c.host), "h%d", i);
    c.port = 80 + i;
    c.dhcp_enable = i % 2;
    c.streamid = 10 + i;
  }
  return r;
}
