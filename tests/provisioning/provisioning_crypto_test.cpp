/*
 * Checks the provisioning crypto primitives against fixed known-answer values: AES single-block
 * encryption with 16-, 24- and 32-byte keys, SHA-1, HMAC-SHA1, one PBKDF2 block, the 32-byte PMK
 * from passphrase and SSID, and CCM with its tag. The refusal tests fill the output with a marker
 * byte first and compare it afterwards. A function that returns -1 must therefore also leave its
 * output buffer unwritten.
 */
#include "provisioning/provisioning_crypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Decodes two hex digits at a time; an odd trailing digit is dropped by the i + 1 < size bound,
// and std::stoi throws on a non-hex pair.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Inclusive byte range counted in int so that last = 0xFF cannot wrap the loop; Range(0x00, 0x0F)
// gives the 16 bytes 00 to 0F.
std::vector<uint8_t> Range(uint8_t first, uint8_t last) {
  std::vector<uint8_t> out;
  for (int b = first; b <= last; ++b) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(ProvisioningCrypto, AesMatchesFips197) {
  const std::vector<uint8_t> plain = Hex("00112233445566778899aabbccddeeff");
  struct Case {
    std::vector<uint8_t> key;
    const char* cipher;
  } cases[] = {
      {Range(0x00, 0x0F), "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {Range(0x00, 0x17), "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {Range(0x00, 0x1F), "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const Case& c : cases) {
    uint8_t out[16];
    // The key length picks the AES variant; plaintext and output are each exactly one 16-byte
    // block.
    ASSERT_EQ(RT_AES_Encrypt(plain.data(), 16, c.key.data(), static_cast<int>(c.key.size()), out,
                             sizeof(out)),
              0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), Hex(c.cipher)) << c.key.size();
  }
}

TEST(ProvisioningCrypto, AesRefusesBadSizesAndLeavesOutputAlone) {
  const std::vector<uint8_t> plain(32, 0x11);
  const std::vector<uint8_t> key(32, 0x22);
  struct Case {
    int plain_len, key_len, cipher_len;
  } cases[] = {{15, 16, 16}, {17, 16, 16}, {16, 15, 16}, {16, 20, 16}, {16, 16, 15}, {0, 16, 16}};
  for (const Case& c : cases) {
    uint8_t out[32];
    memset(out, 0xAB, sizeof(out));
    EXPECT_EQ(RT_AES_Encrypt(plain.data(), c.plain_len, key.data(), c.key_len, out, c.cipher_len),
              -1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 32), std::vector<uint8_t>(32, 0xAB));
  }
}

TEST(ProvisioningCrypto, Sha1AndHmacMatchTheirRfcs) {
  uint8_t digest[kSha1Size];
  const auto abc = Bytes("abc");
  ASSERT_EQ(RT_SHA1(abc.data(), abc.size(), digest), 0);
  EXPECT_EQ(std::vector<uint8_t>(digest, digest + 20), Hex("a9993e364706816aba3e25717850c26c9cd0d89d"));
  // A null pointer with length 0 is accepted and hashes the empty message.
  ASSERT_EQ(RT_SHA1(nullptr, 0, digest), 0);
  EXPECT_EQ(std::vector<uint8_t>(digest, digest + 20), Hex("da39a3ee5e6b4b0d3255bfef95601890afd80709"));

  // RFC 2202 test cases 2 and 6 (a key longer than a block).
  const auto jefe = Bytes("Jefe");
  const auto question = Bytes("what do ya want for nothing?");
  ASSERT_EQ(RT_HMAC_SHA1(jefe.data(), jefe.size(), question.data(), question.size(), digest), 0);
  EXPECT_EQ(std::vector<uint8_t>(digest, digest + 20), Hex("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"));
  // An 80-byte key is longer than SHA-1's 64-byte block, so HMAC must hash the key first; this
  // case covers that path.
  const std::vector<uint8_t> long_key(80, 0xAA);
  const auto text = Bytes("Test Using Larger Than Block-Size Key - Hash Key First");
  ASSERT_EQ(RT_HMAC_SHA1(long_key.data(), long_key.size(), text.data(), text.size(), digest), 0);
  EXPECT_EQ(std::vector<uint8_t>(digest, digest + 20), Hex("aa4ae5e15272d00e95705637ce8a3b55ed402112"));
}

TEST(ProvisioningCrypto, Pbkdf2BlockMatchesRfc6070) {
  const auto password = Bytes("password");
  const auto salt = Bytes("salt");
  struct Case {
    uint32_t iterations;
    const char* block;
  } cases[] = {{1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
               {2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
               {4096, "4b007901b765489abead49d926f721d065a429c1"}};
  for (const Case& c : cases) {
    uint8_t out[kSha1Size];
    // The argument after the iteration count is the block index, counted from 1; one SHA-1 block
    // is 20 bytes.
    ASSERT_EQ(vezudPbkdf2Block(password.data(), password.size(), salt.data(), salt.size(),
                               c.iterations, 1, out),
              0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 20), Hex(c.block)) << c.iterations;
  }
  uint8_t out[kSha1Size];
  // Zero iterations and block index 0 are both refused with -1.
  EXPECT_EQ(vezudPbkdf2Block(password.data(), password.size(), salt.data(), salt.size(), 0, 1, out), -1);
  EXPECT_EQ(vezudPbkdf2Block(password.data(), password.size(), salt.data(), salt.size(), 1, 0, out), -1);
}

TEST(ProvisioningCrypto, PmkMatchesIeee80211iVectors) {
  struct Case {
    const char* passphrase;
    const char* ssid;
    const char* pmk;
  } cases[] = {
      {"password", "IEEE", "f4283b8e6940bc1d97d04814799eeff98ed1b904ac01079fbff2591de6862e91"},
      {"ThisIsAPassword", "ThisIsASSID",
       "0dc0d6eb90555ed6419756b9a15ec3e3209b63df707dd508d14581f8982721af"},
  };
  for (const Case& c : cases) {
    const auto p = Bytes(c.passphrase);
    const auto s = Bytes(c.ssid);
    uint8_t pmk[kPmkSize];
    // The PMK is 32 bytes, longer than one 20-byte SHA-1 block, so it spans two PBKDF2 blocks.
    ASSERT_EQ(vezudPmk(p.data(), p.size(), s.data(), s.size(), pmk), 0);
    EXPECT_EQ(std::vector<uint8_t>(pmk, pmk + 32), Hex(c.pmk)) << c.ssid;
  }
}

TEST(ProvisioningCrypto, CcmMatchesRfc3610PacketVector1) {
  const std::vector<uint8_t> key = Range(0xC0, 0xCF);
  const std::vector<uint8_t> nonce = Hex("00000003020100a0a1a2a3a4a5");
  const std::vector<uint8_t> aad = Range(0x00, 0x07);
  const std::vector<uint8_t> plain = Range(0x08, 0x1E);
  // The output is ciphertext followed by the tag: 23 plaintext bytes here, and the expected 31
  // bytes are 23 of ciphertext plus an 8-byte tag.
  std::vector<uint8_t> out(plain.size() + kVuzurTagSize);
  ASSERT_EQ(vuzur_ccm_encrypt(key.data(), 16, nonce.data(), 13, aad.data(), 8, plain.data(),
                              static_cast<int>(plain.size()), out.data()),
            0);
  EXPECT_EQ(out, Hex("588c979a61c663d2f066d0c2c0f989806d5f6b61dac38417e8d12cfdf926e0"));
}

TEST(ProvisioningCrypto, CcmRefusesBadArgumentsWithoutWriting) {
  const std::vector<uint8_t> key(16, 1), nonce(13, 2), aad(10, 3), plain(20, 4);
  struct Case {
    int key_len, nonce_len, plain_len;
  } cases[] = {{15, 13, 20}, {24, 13, 20}, {16, 6, 20}, {16, 14, 20}, {16, 13, -1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out(64, 0xEE);
    EXPECT_EQ(vuzur_ccm_encrypt(key.data(), c.key_len, nonce.data(), c.nonce_len, aad.data(), 10,
                                plain.data(), c.plain_len, out.data()),
              -1);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
  }
}

}  // namespace
