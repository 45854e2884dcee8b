/*
 * Rebuilds the vuzur frame from captured datagrams, authenticates and decrypts it with
 * AES-128-CCM, and parses the record into SSID, password, address and port. Broadcast datagrams
 * carry the frame as pairs of lengths: a position, then a byte. Multicast datagrams with 254 in
 * the second destination byte carry two bytes at the position given by their length. Every frame
 * byte must come from broadcast; multicast bytes, where present, must agree with it. Datagrams
 * with 246 in that byte are empty sync markers and are only counted.
 */
#include "testing/peers/provisioning_receiver/vuzur_decoder.h"

#include <openssl/evp.h>

#include <cstring>
#include <map>
#include <memory>

namespace peers {
namespace {

constexpr uint32_t kLow3 = 0x00FFFFFF;

std::nullopt_t Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return std::nullopt;
}

// Frame layout: 10 bytes of associated data, then the ciphertext, then an 8-byte tag, so a 30-byte
// frame holds a 12-byte record. The caller guarantees at least 18 bytes, so the subtraction cannot
// wrap.
bool OpenCcm(const uint8_t key[16], const std::vector<uint8_t>& frame, std::vector<uint8_t>* record) {
  const size_t length = frame.size() - 18;
  uint8_t nonce[13];
  // The 13-byte nonce is frame bytes 2–9 followed by a fixed five-byte suffix.
  memcpy(nonce, frame.data() + 2, 8);
  memcpy(nonce + 8, "plomv", 5);
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(),
                                                                  EVP_CIPHER_CTX_free);
  std::vector<uint8_t> tag(frame.end() - 8, frame.end());
  record->assign(length, 0);
  int n = 0;
  // CCM needs the nonce length and the expected tag set before the key. Then come the total
  // ciphertext length and the associated data (the first 10 frame bytes), before the ciphertext
  // itself.
  return ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ccm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_CCM_SET_IVLEN, 13, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_CCM_SET_TAG, 8, tag.data()) == 1 &&
         EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key, nonce) == 1 &&
         EVP_DecryptUpdate(ctx.get(), nullptr, &n, nullptr, static_cast<int>(length)) == 1 &&
         EVP_DecryptUpdate(ctx.get(), nullptr, &n, frame.data(), 10) == 1 &&
         // In CCM the tag is checked by this call.
         EVP_DecryptUpdate(ctx.get(), record->data(), &n, frame.data() + 10,
                           static_cast<int>(length)) == 1;
}

}  // namespace

std::optional<VuzurMessage> DecodeVuzur(const std::vector<Observed>& seen, const uint8_t key[16],
                                        std::string* why) {
  VuzurMessage m;
  std::map<size_t, uint8_t> by_broadcast;
  std::map<size_t, uint8_t> by_group;
  // A length of 20–179 announces position length−20. The next length of 180 or more gives that
  // position's byte as length−180, so 22 then 245 puts 65 at position 2. A byte with no announced
  // position is ignored.
  int pending_position = -1;
  for (const Observed& o : seen) {
    const uint32_t low = o.destination & kLow3;
    if (low == kLow3) {
      if (o.length >= 20 && o.length < 180) {
        pending_position = static_cast<int>(o.length) - 20;
      } else if (o.length >= 180 && pending_position >= 0) {
        const uint8_t value = static_cast<uint8_t>(o.length - 180);
        auto [it, fresh] = by_broadcast.emplace(pending_position, value);
        if (!fresh && it->second != value) return Fail(why, "broadcast bytes disagree");
        pending_position = -1;
      }
    } else if ((low >> 16) == 246) {
      if (o.length != 0) return Fail(why, "sync datagram with a payload");
      ++m.sync_datagrams;
    } else if ((low >> 16) == 254) {
      const uint8_t pair[2] = {static_cast<uint8_t>(low >> 8), static_cast<uint8_t>(low)};
      for (int k = 0; k < 2; ++k) {
        // The datagram length is the position of the first of the two bytes carried in the
        // destination.
        auto [it, fresh] = by_group.emplace(o.length + k, pair[k]);
        if (!fresh && it->second != pair[k]) return Fail(why, "group bytes disagree");
      }
    }
  }
  if (by_broadcast.count(0) == 0 || by_broadcast.count(1) == 0) return Fail(why, "no header");
  if ((by_broadcast[0] & 0xF0) != 0x20) return Fail(why, "not a frame");
  // The low nibble of byte 0 and all of byte 1 give a 12-bit frame length: 0x20, 0x1E gives 30.
  const size_t length = (size_t{by_broadcast[0] & 0x0Fu} << 8) | by_broadcast[1];
  // 18 bytes is the smallest frame: 10 header bytes and the 8-byte tag around an empty record.
  if (length < 18) return Fail(why, "frame too short");
  for (size_t i = 0; i < length; ++i) {
    auto b = by_broadcast.find(i);
    if (b == by_broadcast.end()) return Fail(why, "byte " + std::to_string(i) + " missing");
    auto g = by_group.find(i);
    if (g != by_group.end() && g->second != b->second)
      return Fail(why, "group and broadcast differ at " + std::to_string(i));
    m.frame.push_back(b->second);
  }
  std::vector<uint8_t> record;
  if (!OpenCcm(key, m.frame, &record)) return Fail(why, "tag check failed");
  size_t at = 0;
  // Elements are type, length, value; a single trailing byte is ignored. A later element of a type
  // replaces an earlier one.
  while (at + 2 <= record.size()) {
    const uint8_t type = record[at];
    const size_t n = record[at + 1];
    if (at + 2 + n > record.size()) return Fail(why, "element overruns the record");
    const uint8_t* v = record.data() + at + 2;
    if (type == 0x00) {
      m.ssid.assign(v, v + n);
    } else if (type == 0x03) {
      m.password.assign(v, v + n);
    } else if (type == 0x02 && n == 4) {
      // Both numbers are little-endian: bytes 0A 00 00 01 give address 0x0100000A.
      m.address = v[0] | v[1] << 8 | v[2] << 16 | uint32_t{v[3]} << 24;
    } else if (type == 0x04 && n == 2) {
      m.port = static_cast<uint16_t>(v[0] | v[1] << 8);
    } else {
      return Fail(why, "unknown element");
    }
    at += 2 + n;
  }
  return m;
}

}  // namespace peers
