/*
 * Exercises two codecs. The first is a letter codec that writes each byte as two letters from A to
 * P and reads them back by mixing in a seed and a key table. The second is a keyed cipher that
 * adds four check bytes to each body. Round trips run p2p_scramble then p2p_descramble on random
 * data, and p2p_encipher then p2p_decipher for every length up to 300 under a null key, an empty
 * key and a set key. The edge tests fix the capacity rules, and show that decipher refuses short,
 * tampered or wrongly keyed input.
 */
#include "p2p/scramble.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(P2PScramble, DescrambleLengths) {
  std::vector<uint8_t> out(1024 + 1, 0xEE);
  // Empty text decodes to nothing and writes nothing.
  EXPECT_EQ(p2p_descramble("", out.data(), 1024), 0);
  EXPECT_EQ(out[0], 0xEE);

  EXPECT_EQ(p2p_descramble("ABCDE", out.data(), 1024), 0);  // the odd letter is ignored
  EXPECT_EQ(out[2], 0xEE);
  EXPECT_NE(out[1], 0xEE);

  const std::string full(2048, 'C');
  // 1024 decoded bytes into a capacity of 1024 is refused: decoding needs at least one byte of
  // capacity beyond its output, and nothing is written at out[1024].
  EXPECT_EQ(p2p_descramble(full.c_str(), out.data(), 1024), -1);
  EXPECT_EQ(out[1024], 0xEE);

  out.assign(1025, 0xEE);
  const std::string short_by_one(2046, 'C');
  // 1023 bytes do fit, and out[1023] stays unwritten, so no terminator is added after the decoded
  // bytes.
  EXPECT_EQ(p2p_descramble(short_by_one.c_str(), out.data(), 1024), 0);
  EXPECT_NE(out[1022], 0xEE);
  EXPECT_EQ(out[1023], 0xEE);

  EXPECT_EQ(p2p_descramble("ABAB", out.data(), 2), -1);  // ends exactly at the capacity
  EXPECT_EQ(p2p_descramble("AB", out.data(), 0), -1);
  // Null text is treated like empty text.
  EXPECT_EQ(p2p_descramble(nullptr, out.data(), 4), 0);
}

TEST(P2PScramble, FirstByteFollowsTheSeedAndTable) {
  // Letter pair "BC" is 0x12; the first byte meets only the seed and table[0].
  uint8_t out[2] = {};
  // Capacity 2 for two decoded bytes gives -1, yet out[0] and out[1] are read afterwards, so the
  // bytes are written before the refusal.
  ASSERT_EQ(p2p_descramble("BCAA", out, 2), -1);
  EXPECT_EQ(out[0], 0x12 ^ p2p_keys::kDescrambleSeed ^ p2p_keys::kDescrambleTable[0]);
  // Each later byte is also mixed with the byte decoded before it, so every byte after the first
  // depends on all the bytes before it.
  EXPECT_EQ(out[1], 0x00 ^ p2p_keys::kDescrambleSeed ^ out[0] ^ p2p_keys::kDescrambleTable[1]);
}

TEST(P2PScramble, ScrambleRoundTrips) {
  std::mt19937 random(7);
  for (size_t n : {0u, 1u, 53u, 54u, 55u, 200u}) {
    std::vector<uint8_t> in(n);
    for (auto& b : in) b = static_cast<uint8_t>(random());
    // 2n letters plus a terminator need 2n + 1 chars; p2p_scramble returns the 2n letters it
    // wrote.
    std::string text(2 * n + 1, '\0');
    ASSERT_EQ(p2p_scramble(in.data(), n, text.data(), text.size()), static_cast<int>(2 * n));
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOP"), 2 * n);
    std::vector<uint8_t> back(n + 1, 0);
    EXPECT_EQ(p2p_descramble(text.c_str(), back.data(), n + 1), 0);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + n), in);
  }
  char small[4];
  const uint8_t two[2] = {1, 2};
  // Two bytes need 4 letters plus a terminator, 5 chars in all, so 4 chars is refused and the
  // buffer is left as an empty string.
  EXPECT_EQ(p2p_scramble(two, 2, small, sizeof(small)), -1);
  EXPECT_STREQ(small, "");
}

TEST(P2PScramble, CipherStepTreatsZeroAsNoReduction) {
  using p2p_keys::kCipherTable;
  // All-zero state: every "x mod 0" is x, so each index is b (mod 8).
  const P2PCipherState z = p2p_cipher_step(13, P2PCipherState{0, 0, 0, 0});
  EXPECT_EQ(z.s1, kCipherTable[5][5]);
  EXPECT_EQ(z.s4, kCipherTable[5][5]);
  // r1 = K[(b mod s1) + s2][(s3 mod s4) + b], indices mod 8.
  const P2PCipherState s = p2p_cipher_step(10, P2PCipherState{3, 4, 5, 6});
  EXPECT_EQ(s.s1, kCipherTable[(10 % 3 + 4) % 8][(5 % 6 + 10) % 8]);
  EXPECT_EQ(s.s2, kCipherTable[(10 % 4 + 5) % 8][(6 % 3 + 10) % 8]);
  EXPECT_EQ(s.s3, kCipherTable[(10 % 5 + 6) % 8][(3 % 4 + 10) % 8]);
  EXPECT_EQ(s.s4, kCipherTable[(10 % 6 + 3) % 8][(4 % 5 + 10) % 8]);
}

TEST(P2PScramble, CipherRoundTripsEveryLength) {
  std::mt19937 random(11);
  for (const char* key : {static_cast<const char*>(nullptr), "", "secret"}) {
    for (size_t n = 0; n <= 300; ++n) {
      std::vector<uint8_t> in(n), sealed(n + 4), back(n + 1, 0xEE);
      for (auto& b : in) b = static_cast<uint8_t>(random());
      ASSERT_EQ(p2p_encipher(in.data(), n, sealed.data(), sealed.size(), key), static_cast<int>(n + 4));
      // Decipher is given exactly n bytes of room and succeeds, so unlike descramble it needs no
      // spare byte.
      ASSERT_EQ(p2p_decipher(sealed.data(), n + 4, back.data(), n, key), static_cast<int>(n));
      EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + n), in) << n;
    }
  }
}

TEST(P2PScramble, DecipherRefusesBadBodies) {
  uint8_t sealed[8] = {};
  uint8_t out[8] = {};
  ASSERT_EQ(p2p_encipher(nullptr, 0, sealed, 4, nullptr), 4);  // the check bytes alone
  EXPECT_EQ(p2p_decipher(sealed, 4, out, 0, nullptr), 0);
  // Fewer than the four check bytes is refused.
  EXPECT_EQ(p2p_decipher(sealed, 3, out, 8, nullptr), -1);
  EXPECT_EQ(p2p_encipher(out, 1, sealed, 4, nullptr), -1);  // no room for the check bytes

  const uint8_t text[4] = {1, 2, 3, 4};
  ASSERT_EQ(p2p_encipher(text, 4, sealed, 8, nullptr), 8);
  EXPECT_EQ(p2p_decipher(sealed, 8, out, 3, nullptr), -1);  // no room
  // A key other than the one used to encipher fails the check.
  EXPECT_EQ(p2p_decipher(sealed, 8, out, 8, "key"), -1);    // other key
  uint8_t untouched[8] = {0xEE, 0xEE, 0xEE, 0xEE};
  sealed[7] ^= 0x01;
  // A single flipped bit fails the check, and the output buffer is left unwritten.
  EXPECT_EQ(p2p_decipher(sealed, 8, untouched, 8, nullptr), -1);
  EXPECT_EQ(untouched[0], 0xEE);

  // In place works both ways.
  uint8_t buffer[8] = {5, 6, 7, 8};
  ASSERT_EQ(p2p_encipher(buffer, 4, buffer, 8, nullptr), 8);
  ASSERT_EQ(p2p_decipher(buffer, 8, buffer, 8, nullptr), 4);
  EXPECT_EQ(buffer[0], 5);
  EXPECT_EQ(buffer[3], 8);
}

}  // namespace
