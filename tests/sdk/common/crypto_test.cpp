/*
 * Tests the AES ECB block and buffer functions, which take a 16-byte key, against known-answer
 * vectors, and the MD5 functions against a known-answer suite. Hex text becomes bytes through
 * FromHex. The buffer tests show that each 16-byte block is enciphered on its own and that a
 * partial last block is zero-filled. They also show that the output may be the input buffer, and
 * that a too-small output returns -1 and is left untouched. The MD5 tests cover one-shot hex
 * digests, piecewise updates with a context reused after Md5Final, and concurrent Md5Hex calls.
 */
#include "sdk/common/crypto.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads pairs of hex digits; an odd last digit is dropped, e.g. "0a1" gives {0x0a}. std::stoi
// throws on a pair that is not hex.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

struct AesVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS-197 appendix C.1 and appendix B.
constexpr AesVector kAesVectors[] = {
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
};

TEST(Aes, Fips197BlockVectorsBothWays) {
  for (const auto& v : kAesVectors) {
    const auto key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
    uint8_t out[16];
    AesEcbEncryptBlock(plain.data(), key.data(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), cipher) << v.key;
    AesEcbDecryptBlock(cipher.data(), key.data(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), plain) << v.key;
    // In place.
    memcpy(out, plain.data(), 16);
    // Input and output are the same buffer, which shows the block functions allow aliasing.
    AesEcbEncryptBlock(out, key.data(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), cipher);
  }
}

TEST(Aes, BuffersAreIndependentBlocksWithZeroFilledTail) {
  const auto key = FromHex(kAesVectors[0].key);
  const auto block = FromHex(kAesVectors[0].plain);
  // Two equal blocks encipher to two equal blocks: no chaining.
  std::vector<uint8_t> two(block);
  two.insert(two.end(), block.begin(), block.end());
  std::vector<uint8_t> out(32);
  // 32 input bytes are exactly two blocks, and the return value is the count of bytes written.
  ASSERT_EQ(AesEcbEncrypt(key.data(), two.data(), 32, out.data(), out.size()), 32);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16), FromHex(kAesVectors[0].cipher));
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 16, out.end()), FromHex(kAesVectors[0].cipher));

  // 20 bytes make two whole blocks out; only the 20 given bytes are read.
  std::vector<uint8_t> text(20, 'k');
  std::vector<uint8_t> sealed(32, 0xEE);
  // 20 bytes round up to 2 blocks: 20 / 16 gives 1 whole block and a remainder, so 32 bytes are
  // written.
  ASSERT_EQ(AesEcbEncrypt(key.data(), text.data(), text.size(), sealed.data(), sealed.size()), 32);
  std::vector<uint8_t> opened(32);
  ASSERT_EQ(AesEcbDecrypt(key.data(), sealed.data(), 32, opened.data(), opened.size()), 32);
  std::vector<uint8_t> expected(text);
  // The 20 bytes followed by 12 zero bytes: decryption returns the zero-filled tail.
  expected.resize(32, 0);
  EXPECT_EQ(opened, expected);

  // In place round trip over the same buffer.
  std::vector<uint8_t> in_place(expected);
  ASSERT_EQ(AesEcbEncrypt(key.data(), in_place.data(), 32, in_place.data(), in_place.size()), 32);
  // Enciphering the padded plaintext reproduces sealed, which confirms that the tail was filled
  // with zeros.
  EXPECT_EQ(in_place, sealed);
  ASSERT_EQ(AesEcbDecrypt(key.data(), in_place.data(), 32, in_place.data(), in_place.size()), 32);
  EXPECT_EQ(in_place, expected);
}

TEST(Aes, EmptyInputAndShortOutputWriteNothing) {
  const auto key = FromHex(kAesVectors[0].key);
  std::vector<uint8_t> text(20, 'k'), out(31, 0xEE);
  // A length of 0 writes nothing and returns 0.
  EXPECT_EQ(AesEcbEncrypt(key.data(), text.data(), 0, out.data(), out.size()), 0);
  // 20 bytes need 32 output bytes but only 31 are given, so both directions return -1 and the 0xEE
  // fill stays.
  EXPECT_EQ(AesEcbEncrypt(key.data(), text.data(), 20, out.data(), out.size()), -1);
  EXPECT_EQ(AesEcbDecrypt(key.data(), text.data(), 20, out.data(), out.size()), -1);
  EXPECT_EQ(out, std::vector<uint8_t>(31, 0xEE));
}

// RFC 1321 appendix A.5.
TEST(Md5, Rfc1321SuiteInLowercaseHex) {
  const std::pair<const char*, const char*> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : suite) EXPECT_EQ(Md5Hex(text), digest) << '"' << text << '"';
  // A null pointer is hashed as the empty text.
  EXPECT_EQ(Md5Hex(nullptr), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, PiecewiseUpdatesMatchAndFinalStartsAnew) {
  const std::string text = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  Md5Context context;
  Md5Init(&context);
  // Steps of 7 cross the 64-byte block boundary in mid-piece; the last piece is min(7, 80 - 77) =
  // 3 bytes.
  for (size_t i = 0; i < text.size(); i += 7) Md5Update(&context, text.data() + i, std::min<size_t>(7, text.size() - i));
  uint8_t digest[16];
  Md5Final(digest, &context);
  EXPECT_EQ(std::vector<uint8_t>(digest, digest + 16), FromHex("57edf4a22be3c955ac49da2e2107b67a"));
  // The context is ready for the next message.
  Md5Update(&context, "abc", 3);
  Md5Final(digest, &context);
  EXPECT_EQ(std::vector<uint8_t>(digest, digest + 16), FromHex("900150983cd24fb0d6963f7d28e17f72"));
}

// Connections derive keys at the same time: no result may leak into another.
TEST(Md5, HexIsSafeFromManyThreadsAtOnce) {
  const std::array<std::pair<const char*, const char*>, 3> work = {{
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
  }};
  std::vector<std::thread> threads;
  // Each thread counts mismatches only in its own slot, so the counters need no lock. With t % 3,
  // two threads hash each text.
  std::array<int, 6> wrong{};
  for (size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      const auto& [text, digest] = work[t % work.size()];
      for (int i = 0; i < 300; ++i) {
        if (Md5Hex(text) != digest) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
