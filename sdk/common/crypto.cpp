/*
 * Runs AES-128 in ECB mode and MD5 through OpenSSL's EVP interface. The cipher and digest
 * algorithms are fetched once into function statics, but each call builds its own short-lived
 * cipher context, and each Md5Context owns its own digest context. The four public AES functions
 * funnel into AesEcb: the block forms zero their output on failure, and the buffer forms report
 * failure as -1. Md5Final restarts its context, so one Md5Context can hash several texts one after
 * another.
 */
#include "sdk/common/crypto.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// Fetched once; OpenSSL's fetched objects are safe to share between threads.
const EVP_CIPHER* Aes128Ecb() {
  // Fetched on the first call; C++ makes that first initialisation happen once even across
  // threads. The result is null when no loaded provider offers the algorithm, which AesEcb checks.
  // It is never freed and lives for the whole process.
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
  return cipher;
}

const EVP_MD* Md5() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Runs whole blocks through one cipher context: `length` input bytes,
// ceil(length / 16) blocks out. The caller has checked the output room.
bool AesEcb(bool encrypt, const uint8_t* key, const uint8_t* input, size_t length,
            uint8_t* output) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !Aes128Ecb()) return false;
  if (EVP_CipherInit_ex(ctx.get(), Aes128Ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1) {
    return false;
  }
  // With padding off, each Update emits exactly its whole blocks and no Final call is needed, so
  // the output is exactly `whole` bytes plus one block for any tail.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  const size_t whole = length / kAesBlockBytes * kAesBlockBytes;
  int n = 0;
  for (size_t done = 0; done < whole;) {
    // EVP counts in int; go in slices well below its limit.
    const size_t slice = std::min<size_t>(whole - done, size_t{1} << 30);
    if (EVP_CipherUpdate(ctx.get(), output + done, &n, input + done, static_cast<int>(slice)) != 1) {
      return false;
    }
    done += slice;
  }
  // Worked example: length 20 gives whole 16; the 4 tail bytes go into a zeroed block, and 32
  // bytes come out.
  if (whole < length) {
    uint8_t block[kAesBlockBytes] = {};
    memcpy(block, input + whole, length - whole);
    if (EVP_CipherUpdate(ctx.get(), output + whole, &n, block, sizeof(block)) != 1) return false;
  }
  return true;
}

int AesEcbBuffer(bool encrypt, const uint8_t* key, const uint8_t* input, size_t length,
                 uint8_t* output, size_t output_capacity) {
  const size_t out = AesEcbPaddedSize(length);
  // The room and int-range checks come before the null checks, so a length of 0 returns 0 without
  // needing any pointer.
  if (out > output_capacity || out > INT_MAX) return -1;
  if (length == 0) return 0;
  if (!key || !input || !output) return -1;
  return AesEcb(encrypt, key, input, length, output) ? static_cast<int>(out) : -1;
}

void AesEcbBlock(bool encrypt, const uint8_t* input, const uint8_t* key, uint8_t* output) {
  // On failure, zeros replace the output rather than leaving it half written, or holding the input
  // when both point to the same bytes.
  if (!AesEcb(encrypt, key, input, kAesBlockBytes, output)) memset(output, 0, kAesBlockBytes);
}

}  // namespace

void AesEcbEncryptBlock(const uint8_t* input, const uint8_t* key, uint8_t* output) {
  AesEcbBlock(true, input, key, output);
}

void AesEcbDecryptBlock(const uint8_t* input, const uint8_t* key, uint8_t* output) {
  AesEcbBlock(false, input, key, output);
}

int AesEcbEncrypt(const uint8_t* key, const uint8_t* input, size_t length, uint8_t* output,
                  size_t output_capacity) {
  return AesEcbBuffer(true, key, input, length, output, output_capacity);
}

int AesEcbDecrypt(const uint8_t* key, const uint8_t* input, size_t length, uint8_t* output,
                  size_t output_capacity) {
  return AesEcbBuffer(false, key, input, length, output, output_capacity);
}

Md5Context::Md5Context() : ctx_(EVP_MD_CTX_new()) { Md5Init(this); }

Md5Context::~Md5Context() { EVP_MD_CTX_free(ctx_); }

void Md5Init(Md5Context* context) {
  // A null context, from a failed allocation, turns every MD5 call into a no-op, and Md5Final then
  // yields 16 zero bytes.
  if (context->ctx_) EVP_DigestInit_ex(context->ctx_, Md5(), nullptr);
}

void Md5Update(Md5Context* context, const void* data, size_t count) {
  if (context->ctx_ && count > 0) EVP_DigestUpdate(context->ctx_, data, count);
}

void Md5Final(uint8_t* digest, Md5Context* context) {
  unsigned int size = 0;
  if (!context->ctx_ || EVP_DigestFinal_ex(context->ctx_, digest, &size) != 1) {
    memset(digest, 0, kMd5DigestSize);
  }
  Md5Init(context);
}

std::string Md5Hex(const char* text) {
  Md5Context context;
  if (text) Md5Update(&context, text, strlen(text));
  uint8_t digest[kMd5DigestSize];
  Md5Final(digest, &context);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(2 * kMd5DigestSize, '0');
  for (size_t i = 0; i < kMd5DigestSize; ++i) {
    // High nibble first: a digest byte 0x3c becomes "3c".
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0f];
  }
  return hex;
}
