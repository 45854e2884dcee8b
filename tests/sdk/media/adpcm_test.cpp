#include "sdk/media/adpcm.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/peers/media_fixtures/media_fixtures.h"

namespace {

namespace fx = qvt::fixtures;

TEST(Adpcm, DecodesTheDeviceVectors) {
  std::vector<int16_t> out(1024);
  // All zero: step 7 gives a delta of 7/8 = 0 and the index stays at 0.
  const std::vector<uint8_t> zeros(512, 0x00);
  AdpcmDecodeBlock(zeros.data(), zeros.size(), out.data());
  EXPECT_EQ(out, std::vector<int16_t>(1024, 0));

  // Codes 7, 15 (-7), 4, 0: the product formula (7*7/4 + 7/8 = 12; the
  // reference coder's shifted sum would give 11).
  const uint8_t codes[] = {0x7F, 0x40};
  AdpcmDecodeBlock(codes, 2, out.data());
  // p: +12 (index 0 -> 8), -(7*16/4 + 2) = -30 (8 -> 16), +(4*34/4 + 4) = +38
  // (16 -> 18), +(0 + 41/8) = +5 (18 -> 17).
  EXPECT_EQ(out[0], 12);
  EXPECT_EQ(out[1], -18);
  EXPECT_EQ(out[2], 20);
  EXPECT_EQ(out[3], 25);

  // No state is carried between blocks.
  std::vector<uint8_t> noise(512);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);
  std::vector<int16_t> first(1024), second(1024);
  AdpcmDecodeBlock(noise.data(), noise.size(), first.data());
  AdpcmDecodeBlock(noise.data(), noise.size(), second.data());
  EXPECT_EQ(first, second);
}

TEST(Adpcm, EncodesTheDeviceVectors) {
  // 1,024 bytes of silence: 256 bytes of zero nibbles.
  const std::vector<int16_t> silence(512, 0);
  std::vector<uint8_t> out(256, 0xEE);
  AdpcmEncodeBlock(silence.data(), silence.size(), out.data());
  EXPECT_EQ(out, std::vector<uint8_t>(256, 0x00));

  // Full-scale constant: nibble 7 while the index climbs by 8 (deltas 12, 30, ...).
  const std::vector<int16_t> loud(8, 32767);
  AdpcmEncodeBlock(loud.data(), loud.size(), out.data());
  EXPECT_EQ(out[0], 0x77);
  EXPECT_EQ(out[1], 0x77);
  std::vector<int16_t> back(8);
  AdpcmDecodeBlock(out.data(), 4, back.data());
  EXPECT_EQ(back[0], 12);
  EXPECT_EQ(back[1], 42);
  for (size_t i = 1; i < back.size(); ++i) EXPECT_GT(back[i], back[i - 1]);
}

// A 440 Hz sine at -12 dBFS through encode and decode keeps at least 17 dB
// SNR in talk blocks (512 samples) and 20 dB in device frames (1,024
// samples); the zero start state of every block costs a short ramp, so the
// shorter blocks lose more.
TEST(Adpcm, SineRoundTripKeepsSnr) {
  const auto sine = fx::SinePcm(440, 8000, 8192);
  const struct {
    size_t block;
    double min_snr;
  } cases[] = {{512, 17.0}, {1024, 20.0}};
  for (const auto& c : cases) {
    const size_t block = c.block;
    std::vector<int16_t> decoded(sine.size());
    std::vector<uint8_t> coded(block / 2);
    for (size_t at = 0; at < sine.size(); at += block) {
      AdpcmEncodeBlock(sine.data() + at, block, coded.data());
      AdpcmDecodeBlock(coded.data(), coded.size(), decoded.data() + at);
    }
    const double snr = fx::SnrDb(sine.data(), decoded.data(), sine.size());
    EXPECT_GE(snr, c.min_snr) << block;
    RecordProperty("snr_db_block_" + std::to_string(block), std::to_string(snr));
    printf("ADPCM round trip, %zu-sample blocks: SNR %.1f dB\n", block, snr);
  }
}

}  // namespace
