/*
 * Decodes the two vezud smart-connection formats from captured datagrams of one length.
 * CollectBytes gathers the 16-bit data words, keyed by the index byte of each destination. Bytes
 * turns those words into a byte string, and DecodeFirst or DecodeSecond reads the cleartext
 * header, decrypts the AES-128-ECB body and checks it. Decoding is all or nothing: a missing word
 * or a failed check gives std::nullopt, with the reason in `why`. When a password is carried, the
 * PMK that travels with it is compared with one derived here.
 */
#include "testing/peers/provisioning_receiver/vezud_decoder.h"

#include <openssl/evp.h>

#include <cstring>
#include <map>
#include <memory>

namespace peers {
namespace {

// Words with a lower index are start words and carry no data; word 21 holds data bytes 0 and 1.
constexpr int kFirstDataIndex = 21;

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// Padding is turned off, so `length` must be a whole number of 16-byte blocks. On failure the
// result is empty, which callers detect by comparing its size with `length`. A zero length skips
// the update and returns an empty vector.
std::vector<uint8_t> DecryptEcb(const uint8_t key[16], const uint8_t* data, size_t length) {
  std::vector<uint8_t> plain(length);
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(),
                                                                  EVP_CIPHER_CTX_free);
  int n = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      (length && EVP_DecryptUpdate(ctx.get(), plain.data(), &n, data, static_cast<int>(length)) != 1))
    return {};
  return plain;
}

// Derives the PMK the way WPA2 does, with PBKDF2-HMAC-SHA1 over the password, the SSID as salt and
// 4096 rounds. It then compares the 32 bytes with `carried`, which must point at 32 readable
// bytes.
bool PmkOf(const std::string& password, const std::string& ssid, const uint8_t* carried) {
  uint8_t pmk[32];
  return PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                                reinterpret_cast<const uint8_t*>(ssid.data()),
                                static_cast<int>(ssid.size()), 4096, sizeof(pmk), pmk) == 1 &&
         memcmp(pmk, carried, sizeof(pmk)) == 0;
}

// Data bytes by word index, from the datagrams of one length.
bool CollectBytes(const std::vector<Observed>& seen, size_t length, std::map<int, uint16_t>* words,
                  std::string* why) {
  for (const Observed& o : seen) {
    if (o.length != length) continue;
    // The second byte from the top of the destination is the word index; the low two bytes are the
    // word, first byte high.
    const int index = (o.destination >> 16) & 0xFF;
    if (index < kFirstDataIndex) continue;  // start words
    const uint16_t pair = o.destination & 0xFFFF;
    // A repeated word with the same value is accepted, since the stream repeats. A differing value
    // means two streams were mixed, and the decode fails.
    auto [it, fresh] = words->emplace(index, pair);
    if (!fresh && it->second != pair) return Fail(why, "two values for word " + std::to_string(index));
  }
  return true;
}

// The first `count` data bytes, when every word holding them was seen.
bool Bytes(const std::map<int, uint16_t>& words, size_t count, std::vector<uint8_t>* out) {
  out->clear();
  for (size_t i = 0; i < count; ++i) {
    // Byte i lives in word 21 + i/2, in the high half for even i: byte 3 is the low byte of word
    // 22.
    auto it = words.find(kFirstDataIndex + static_cast<int>(i / 2));
    if (it == words.end()) return false;
    out->push_back(i % 2 == 0 ? it->second >> 8 : it->second & 0xFF);
  }
  return true;
}

bool DecodeFirst(const std::map<int, uint16_t>& words, const uint8_t key[16], VezudMessage* m,
                 std::string* why) {
  std::vector<uint8_t> d;
  // Header bytes: 0–5 target, 6 plaintext length, 7 auth, 8 SSID length, 9 password length; the
  // ciphertext starts at byte 10.
  if (!Bytes(words, 10, &d)) return Fail(why, "header words missing");
  const size_t plain_length = d[6];
  const size_t ssid_length = d[8];
  const size_t password_length = d[9];
  // Rounded up to whole AES blocks: a plaintext of 46 bytes gives 48 bytes of ciphertext.
  const size_t cipher_length = (plain_length + 15) / 16 * 16;
  // A password brings a 34-byte PMK element, made of two header bytes and 32 PMK bytes. So an SSID
  // of 4 and a password of 8 need a plain length of 46.
  if (ssid_length + password_length + (password_length ? 34 : 0) != plain_length)
    return Fail(why, "lengths disagree");
  if (!Bytes(words, 10 + cipher_length, &d)) return Fail(why, "data words missing");
  memcpy(m->target.data(), d.data(), 6);
  m->auth = d[7];
  m->auth_present = d[7] != 0;
  const std::vector<uint8_t> plain = DecryptEcb(key, d.data() + 10, cipher_length);
  if (plain.size() != cipher_length) return Fail(why, "decryption failed");
  m->ssid.assign(plain.begin(), plain.begin() + ssid_length);
  m->password.assign(plain.begin() + ssid_length, plain.begin() + ssid_length + password_length);
  if (password_length) {
    const uint8_t* tail = plain.data() + ssid_length + password_length;
    // The PMK element follows the password and must start with type 0x01 and length 0x20. The
    // length check above ensures its 32 bytes lie inside the plaintext.
    if (tail[0] != 0x01 || tail[1] != 0x20) return Fail(why, "no PMK element");
    m->pmk_matches = PmkOf(m->password, m->ssid, tail + 2);
  }
  // Bytes from plain_length up to the block boundary must be zero. ECB gives no other integrity
  // check, so nonzero padding is the sign of a wrong key.
  for (size_t i = plain_length; i < plain.size(); ++i)
    if (plain[i] != 0) return Fail(why, "padding not zero (wrong key?)");
  return true;
}

bool DecodeSecond(const std::map<int, uint16_t>& words, const uint8_t key[16], VezudMessage* m,
                  std::string* why) {
  std::vector<uint8_t> d;
  // Header bytes: 0–5 target, 6–8 fixed constants, 9 ciphertext length, 10 checked only through
  // the checksum, 11 zero; the ciphertext starts at byte 12.
  if (!Bytes(words, 12, &d)) return Fail(why, "header words missing");
  if (d[6] != 0x04 || d[7] != 0x00 || d[8] != 0x0C || d[11] != 0x00)
    return Fail(why, "bad header constants");
  const size_t cipher_length = d[9];
  if (cipher_length % 16 != 0) return Fail(why, "ciphertext not whole blocks");
  if (!Bytes(words, 12 + cipher_length, &d)) return Fail(why, "data words missing");
  // Header and ciphertext bytes together must sum to a multiple of 256.
  unsigned sum = 0;
  for (uint8_t b : d) sum += b;
  if (sum % 256 != 0) return Fail(why, "checksum");
  memcpy(m->target.data(), d.data(), 6);
  const std::vector<uint8_t> plain = DecryptEcb(key, d.data() + 12, cipher_length);
  if (plain.size() != cipher_length) return Fail(why, "decryption failed");
  std::vector<uint8_t> pmk;
  size_t at = 0;
  // Type-length-value elements run until a zero type byte or until fewer than two bytes remain. A
  // later element of the same type replaces an earlier one.
  while (at + 2 <= plain.size() && plain[at] != 0) {
    const uint8_t type = plain[at];
    const size_t length = plain[at + 1];
    if (at + 2 + length > plain.size()) return Fail(why, "element overruns the record");
    const uint8_t* value = plain.data() + at + 2;
    switch (type) {
      case 0x01:
        if (length != 1) return Fail(why, "bad authentication element");
        m->auth_present = true;
        m->auth = value[0];
        break;
      case 0x02:
        m->ssid.assign(value, value + length);
        break;
      case 0x03:
        m->password.assign(value, value + length);
        break;
      case 0x05:
        pmk.assign(value, value + length);
        break;
      case 0x7F:
        m->custom.assign(value, value + length);
        break;
      default:
        return Fail(why, "unknown element (wrong key?)");
    }
    at += 2 + length;
  }
  // Everything after the last element, up to the end of the decrypted blocks, must be zero.
  for (; at < plain.size(); ++at)
    if (plain[at] != 0) return Fail(why, "padding not zero");
  // Without a password no PMK is needed, and pmk_matches stays false. With one, a PMK element of
  // exactly 32 bytes must be present.
  if (!m->password.empty()) {
    if (pmk.size() != 32) return Fail(why, "no PMK element");
    m->pmk_matches = PmkOf(m->password, m->ssid, pmk.data());
  }
  return true;
}

}  // namespace

// Format 1 reads 18-byte datagrams with DecodeFirst; any other value reads 19-byte ones with
// DecodeSecond. `why` holds the text of the first failing step.
std::optional<VezudMessage> DecodeVezud(const std::vector<Observed>& seen, int format,
                                        const uint8_t key[16], std::string* why) {
  std::map<int, uint16_t> words;
  if (!CollectBytes(seen, format == 1 ? 18 : 19, &words, why)) return std::nullopt;
  VezudMessage m;
  const bool ok = format == 1 ? DecodeFirst(words, key, &m, why) : DecodeSecond(words, key, &m, why);
  if (!ok) return std::nullopt;
  return m;
}

}  // namespace peers
