/*
 * Wraps OpenSSL's EVP interface for the senders: one-block AES, SHA-1, HMAC-SHA1, one PBKDF2
 * block, the WPA2 PMK built from two such blocks, and AES-128-CCM. Every EVP object is held by a
 * unique_ptr with a matching deleter, so each early return frees what was made. Results go into
 * local buffers first and are copied to the caller's output only after every step succeeded.
 * HmacSha1 serves both the plain HMAC and the PBKDF2 rounds.
 */
#include "provisioning/provisioning_crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/log.h"

namespace {

// Deleters for the unique_ptr aliases below, so each EVP object is freed on every return path.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacFree {
  void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
};
struct MacCtxFree {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Mac = std::unique_ptr<EVP_MAC, MacFree>;
using MacCtx = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;

// An HMAC-SHA1 context keyed once; Compute() re-initialises it with the same
// key, so the 4096 rounds of PBKDF2 do not set the key up 4096 times.
class HmacSha1 {
 public:
  // Any failure here leaves ctx_ empty, so ok() is false and every Compute() returns false.
  HmacSha1(const uint8_t* key, size_t key_len) {
    Mac mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac) return;
    ctx_.reset(EVP_MAC_CTX_new(mac.get()));
    if (!ctx_) return;
    // Not const because OSSL_PARAM_construct_utf8_string takes a char pointer; the size 0 lets
    // OpenSSL take the string's own length.
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    // An empty key still needs a non-null pointer to count as a key.
    static const uint8_t kNoKey = 0;
    if (EVP_MAC_init(ctx_.get(), key_len ? key : &kNoKey, key_len, params) != 1) ctx_.reset();
    keyed_once_ = true;
  }
  bool ok() const { return ctx_ != nullptr; }

  bool Compute(const uint8_t* a, size_t a_len, const uint8_t* b, size_t b_len,
               uint8_t out[kSha1Size]) {
    if (!ctx_) return false;
    // A null key to EVP_MAC_init restarts the MAC with the key set before, so each call after the
    // first begins from a freshly keyed state.
    if (!keyed_once_ && EVP_MAC_init(ctx_.get(), nullptr, 0, nullptr) != 1) return false;
    keyed_once_ = false;
    size_t written = 0;
    // Zero-length parts are skipped rather than passed to update, so a or b may be null; the final
    // must yield exactly 20 bytes.
    return (a_len == 0 || EVP_MAC_update(ctx_.get(), a, a_len) == 1) &&
           (b_len == 0 || EVP_MAC_update(ctx_.get(), b, b_len) == 1) &&
           EVP_MAC_final(ctx_.get(), out, &written, kSha1Size) == 1 && written == kSha1Size;
  }

 private:
  MacCtx ctx_;
  bool keyed_once_ = false;  // the first Compute uses the init of the constructor
};

}  // namespace

int RT_AES_Encrypt(const uint8_t* plain, int plain_len, const uint8_t* key, int key_len,
                   uint8_t* cipher, int cipher_len) {
  if (plain_len != kAesBlockSize) {
    DebugPrint("RT_AES_Encrypt: plain block size is %d bytes, it must be %d bytes(128 bits).",
               plain_len, kAesBlockSize);
    return -1;
  }
  const EVP_CIPHER* type = key_len == 16   ? EVP_aes_128_ecb()
                           : key_len == 24 ? EVP_aes_192_ecb()
                           : key_len == 32 ? EVP_aes_256_ecb()
                                           : nullptr;
  if (!type) {
    DebugPrint(
        "RT_AES_Encrypt: key length is %d bytes, it must be %d, %d, or %d bytes(128, 192, or 256 "
        "bits).",
        key_len, 16, 24, 32);
    return -1;
  }
  if (cipher_len < kAesBlockSize) {
    DebugPrint("RT_AES_Encrypt: cipher block size is %d bytes, it must be %d bytes(128 bits).",
               cipher_len, kAesBlockSize);
    return -1;
  }
  // Null pointers are refused only after the size checks, and without a message.
  if (!plain || !key || !cipher) return -1;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  // The result lands in a local block so `cipher` is written only when every step below has
  // succeeded.
  uint8_t block[kAesBlockSize];
  int n = 0;
  // With padding off, the single update turns exactly one 16-byte input into one 16-byte output.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), type, nullptr, key, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_EncryptUpdate(ctx.get(), block, &n, plain, kAesBlockSize) != 1 || n != kAesBlockSize) {
    DebugPrint("RT_AES_Encrypt: cipher failed");
    return -1;
  }
  memcpy(cipher, block, kAesBlockSize);
  return 0;
}

int RT_SHA1(const uint8_t* data, size_t len, uint8_t digest[kSha1Size]) {
  // A null pointer is allowed only with length 0; EVP_Digest still gets a non-null pointer then.
  if ((!data && len) || !digest) return -1;
  static const uint8_t kEmpty = 0;
  unsigned int n = 0;
  uint8_t out[EVP_MAX_MD_SIZE];
  if (EVP_Digest(len ? data : &kEmpty, len, out, &n, EVP_sha1(), nullptr) != 1 || n != kSha1Size)
    return -1;
  memcpy(digest, out, kSha1Size);
  return 0;
}

int RT_HMAC_SHA1(const uint8_t* key, size_t key_len, const uint8_t* data, size_t len,
                 uint8_t mac[kSha1Size]) {
  if ((!key && key_len) || (!data && len) || !mac) return -1;
  // Keys a fresh context for each call; `data` is the only part of the message.
  HmacSha1 hmac(key, key_len);
  uint8_t out[kSha1Size];
  if (!hmac.Compute(data, len, nullptr, 0, out)) return -1;
  memcpy(mac, out, kSha1Size);
  return 0;
}

int vezudPbkdf2Block(const uint8_t* password, size_t password_len, const uint8_t* salt,
                     size_t salt_len, uint32_t iterations, uint32_t block_index,
                     uint8_t out[kSha1Size]) {
  // Zero iterations and block index 0 are refused, because PBKDF2 counts blocks from 1.
  if ((!password && password_len) || (!salt && salt_len) || !out || iterations == 0 ||
      block_index == 0)
    return -1;
  HmacSha1 hmac(password, password_len);
  // The index follows the salt as four bytes, most significant first: index 2 becomes 00 00 00 02.
  const uint8_t index[4] = {static_cast<uint8_t>(block_index >> 24),
                            static_cast<uint8_t>(block_index >> 16),
                            static_cast<uint8_t>(block_index >> 8),
                            static_cast<uint8_t>(block_index)};
  uint8_t u[kSha1Size];
  uint8_t t[kSha1Size];
  // U1 = HMAC(password, salt || index) and T starts as U1; each later round takes U(i-1) alone and
  // XORs the new U into T, so 1 iteration gives T = U1 and 4096 run 4095 more rounds.
  if (!hmac.Compute(salt, salt_len, index, sizeof(index), u)) return -1;
  memcpy(t, u, kSha1Size);
  for (uint32_t i = 1; i < iterations; ++i) {
    if (!hmac.Compute(u, kSha1Size, nullptr, 0, u)) return -1;
    for (int k = 0; k < kSha1Size; ++k) t[k] ^= u[k];
  }
  memcpy(out, t, kSha1Size);
  return 0;
}

int vezudPmk(const uint8_t* password, size_t password_len, const uint8_t* ssid, size_t ssid_len,
             uint8_t pmk[kPmkSize]) {
  uint8_t first[kSha1Size];
  uint8_t second[kSha1Size];
  if (!pmk ||
      vezudPbkdf2Block(password, password_len, ssid, ssid_len, kPmkIterations, 1, first) != 0 ||
      vezudPbkdf2Block(password, password_len, ssid, ssid_len, kPmkIterations, 2, second) != 0)
    return -1;
  // Block 1 fills bytes 0 to 19 and the first 12 bytes of block 2 fill 20 to 31; each block runs
  // its own 4096 rounds.
  memcpy(pmk, first, kSha1Size);
  memcpy(pmk + kSha1Size, second, kPmkSize - kSha1Size);
  return 0;
}

int vuzur_ccm_encrypt(const uint8_t* key, int key_len, const uint8_t* nonce, int nonce_len,
                      const uint8_t* aad, int aad_len, const uint8_t* plain, int plain_len,
                      uint8_t* out) {
  // CCM nonces are 7 to 13 bytes; the rest of the 15 bytes is the length field.
  if (!key || key_len != 16 || !nonce || nonce_len < 7 || nonce_len > 13 || aad_len < 0 ||
      (aad_len && !aad) || plain_len < 0 || (plain_len && !plain) || !out)
    return -1;
  // L = 15 - nonce length bytes hold the plaintext length, which must stay under 2^(8L): a 13-byte
  // nonce gives L = 2 and at most 65535 bytes, 12 gives 16777215. From L = 4 on any non-negative
  // int fits, so no check is needed.
  const int length_field = 15 - nonce_len;
  if (length_field < 4 && static_cast<int64_t>(plain_len) >= (int64_t{1} << (8 * length_field)))
    return -1;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  // OpenSSL's CCM order: choose the cipher, set nonce and tag lengths, and only then pass key and
  // nonce.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ccm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_CCM_SET_IVLEN, nonce_len, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_CCM_SET_TAG, kVuzurTagSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, nonce) != 1) {
    DebugPrint("vuzur_ccm_encrypt: cipher set-up failed");
    return -1;
  }
  int n = 0;
  // CCM needs the total plaintext length before the additional data.
  if (EVP_EncryptUpdate(ctx.get(), nullptr, &n, nullptr, plain_len) != 1 ||
      (aad_len && EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad, aad_len) != 1)) {
    DebugPrint("vuzur_ccm_encrypt: additional data refused");
    return -1;
  }
  static const uint8_t kEmpty = 0;
  // Ciphertext and tag are built here and copied out last, so `out` must hold plain_len + 8 bytes
  // and stays untouched on failure.
  std::vector<uint8_t> sealed(static_cast<size_t>(plain_len) + kVuzurTagSize);
  int written = 0;
  // An empty plaintext still gets a non-null input pointer; the final adds no bytes, and the tag
  // is then read into the 8 bytes after the ciphertext.
  if (EVP_EncryptUpdate(ctx.get(), sealed.data(), &written, plain_len ? plain : &kEmpty,
                        plain_len) != 1 ||
      written != plain_len || EVP_EncryptFinal_ex(ctx.get(), sealed.data() + plain_len, &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_CCM_GET_TAG, kVuzurTagSize,
                          sealed.data() + plain_len) != 1) {
    DebugPrint("vuzur_ccm_encrypt: encryption failed");
    return -1;
  }
  memcpy(out, sealed.data(), sealed.size());
  return 0;
}
