/*
 * Checks the 32-byte media frame header codec. A talk header written from a few set fields must
 * equal a fixed byte image, and a device header read from bytes must give the expected fields and
 * write back byte for byte.
 */
#include "sdk/common/media_frame.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(MediaFrameHeader, TalkFrameGoldenBytes) {
  MediaFrameHeader h;
  h.type = kFrameTalk;
  h.talk_marker = 1;
  h.len = kTalkFramePayload;
  std::array<uint8_t, 32> bytes{};
  WriteMediaFrameHeader(h, bytes.data());
  const std::array<uint8_t, 32> want = {0, 0, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bytes, want);
}

TEST(MediaFrameHeader, DeviceFrameRoundTripsLittleEndian) {
  const std::array<uint8_t, 32> wire = {0x55, 0xAA, 0x15, 0xA8, 0x00, 0x00, 0xE7, 0x03,
                                        0x78, 0x56, 0x34, 0x12, 0x02, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0x08, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const MediaFrameHeader h = ReadMediaFrameHeader(wire.data());
  EXPECT_EQ(h.magic, kMediaFrameMagic);
  EXPECT_EQ(h.type, kFrameH264I);
  EXPECT_EQ(h.milliseconds, 999);
  EXPECT_EQ(h.seconds, 0x12345678u);
  EXPECT_EQ(h.frame_number, 2u);
  EXPECT_EQ(h.len, kMaxFramePayload);
  // A payload of exactly kMaxFramePayload is accepted; one byte more is not.
  EXPECT_TRUE(IsValidFramePayload(h.len));
  EXPECT_FALSE(IsValidFramePayload(h.len + 1));
  // FrameTimeMs joins the two time fields as seconds times 1000 plus milliseconds, here 0x12345678
  // * 1000 + 999.
  EXPECT_EQ(FrameTimeMs(h), 0x12345678ull * 1000 + 999);

  std::array<uint8_t, 32> again{};
  WriteMediaFrameHeader(h, again.data());
  EXPECT_EQ(again, wire);
}

}  // namespace
