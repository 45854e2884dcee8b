// Records shared by the recorder client's request and answer tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sdk/wvr/nas_records.h"

// Copies the object bytes of `r`, padding included, into a vector of exactly sizeof(R). The golden
// table uses it to hand each record to the builder as the raw bytes a caller would pass.
template <typename R>
std::vector<uint8_t> Bytes(const R& r) {
  std::vector<uint8_t> v(sizeof(R));
  memcpy(v.data(), &r, sizeof(R));
  return v;
}

// The record in `bytes`, which must be exactly its size; a shorter vector
// leaves the rest zero.
template <typename R>
R FromBytes(const std::vector<uint8_t>& bytes) {
  // Zero-initialized first, so a short vector leaves the tail zero. A size mismatch is recorded as
  // a test failure, but the copy still happens; std::min clamps it so that neither the vector nor
  // `r` is overrun when the vector is longer.
  R r{};
  EXPECT_EQ(bytes.size(), sizeof(R));
  memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof(R)));
  return r;
}

// A record of numbers only, word i holding i + 1.
template <typename R>
R Counting() {
  // The assert makes the int32 words cover the record exactly. With this fill a request text shows
  // which field sits at which word: the format-disk golden reads
  // initialdisk=1&partition=2&createfile=3, so those are its first three words in order.
  static_assert(sizeof(R) % 4 == 0);
  std::vector<int32_t> words(sizeof(R) / 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<int32_t>(i + 1);
  // Left uninitialized because the memcpy below overwrites every byte of it.
  R r;
  memcpy(&r, words.data(), sizeof(R));
  return r;
}

// Four channel cameras: texts "a<i>", "d<i>", "m<i>", "u<i>", "p<i>", "h<i>",
// port 80 + i, dhcp i % 2, stream 10 + i.
inline tagNasCameraParam Cameras() {
  // Zeroed so the bytes after each snprintf text stay NUL. snprintf stops at the field width, so
  // an over-long text would be cut short rather than overrun the field.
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
    // Gives cameradhcp0=0, cameradhcp1=1 and so on, with ports 80 to 83, exactly as the set_camera
    // golden spells them out.
    c.dhcp_enable = i % 2;
    c.streamid = 10 + i;
  }
  return r;
}

// Settings records whose texts the request and answer tests both spell out.
inline NasNetworkParam Network() {
  // Designated initializers must name fields in declaration order, and any field left out is zero.
  // These exact texts recur word for word in the set_network golden.
  return NasNetworkParam{.ipaddr = "127.0.0.5",
                         .mask = "255.0.0.0",
                         .gateway = "127.0.0.1",
                         .port = 81,
                         .rtspport = 554,
                         .dhcp = 1,
                         .dns1 = "127.0.0.53",
                         .dns2 = "127.0.0.54"};
}

inline tag_STRU_NAS_USER_INFO Users() {
  return tag_STRU_NAS_USER_INFO{
      .user1 = "admin", .pwd1 = "a1", .user2 = "op", .pwd2 = "o2", .user3 = "guest", .pwd3 = "g3"};
}

inline NasDdnsParam Ddns() {
  return NasDdnsParam{.ddnsservice = 3,
                      .ddnsuser = "du",
                      .ddnspwd = "dp",
                      .hostname = "rec.example",
                      .ddnssvr = "ddns.example",
                      .ddnsport = 8080};
}

inline NasFtpParam Ftp() {
  return NasFtpParam{.ftpsvr = "ftp.example",
                     .port = 21,
                     .ftpuser = "fu",
                     .ftppwd = "fp",
                     .ftpdir = "/up",
                     .ftpmode = 1};
}

inline tag_STRU_NAS_MAIL_PARAM Mail() {
  return tag_STRU_NAS_MAIL_PARAM{.server = "smtp.example",
                                 .port = 465,
                                 .username = "mu",
                                 .password = "mp",
                                 .ssl = 1,
                                 .sender = "s@x",
                                 .receiver1 = "r1@x",
                                 .receiver2 = "r2@x",
                                 .receiver3 = "r3@x",
                                 .receiver4 = "r4@x"};
}

inline tag_STRU_NAS_WIFI_PARAM Wifi() {
  return tag_STRU_NAS_WIFI_PARAM{
      .enable = 1, .ssid = "home", .channel = 6, .mode = 0, .encrypt = 4, .psk = "secret"};
}

inline tag_STRU_NAS_APWIFI_PARAM ApWifi() {
  return tag_STRU_NAS_APWIFI_PARAM{.enable = 1,
                                   .encrypt = 2,
                                   .ssid = "wvr-ap",
                                   .psk = "appass",
                                   .channel = 11,
                                   .ipaddr = "127.0.0.100",
                                   .mask = "255.255.255.0",
                                   .mode = 7,
                                   .startip = "127.0.0.101",
                                   .endip = "127.0.0.200"};
}

inline NasPppoeParam Pppoe() {
  return NasPppoeParam{.pppoeenable = 1, .pppoeuser = "pu", .pppoepwd = "pp"};
}

inline NasPnpServerParam PnpServer() {
  return NasPnpServerParam{
      .pnpserver = "127.0.0.1", .pnpport = 32100, .pnpuser = "nu", .pnppwd = "np"};
}
