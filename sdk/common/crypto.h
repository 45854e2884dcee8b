// AES-128 in ECB mode without padding, and MD5, on OpenSSL's EVP interface.
// No key is kept here: callers pass it with every call. Every call works on
// its own cipher and digest state, so all functions may run on many threads
// at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct evp_md_ctx_st;

constexpr size_t kAesBlockBytes = 16;
constexpr size_t kAesKeySize = 16;
constexpr size_t kMd5DigestSize = 16;

// One block each way; input and output may be the same 16 bytes.
void AesEcbEncryptBlock(const uint8_t* input, const uint8_t* key, uint8_t* output);
void AesEcbDecryptBlock(const uint8_t* input, const uint8_t* key, uint8_t* output);

// ceil(length / 16) independent blocks, no chaining and no padding scheme.
// Exactly `length` input bytes are read; a last partial block is taken as
// if filled up with zero bytes (callers pad with zeros anyway). Output gets
// whole blocks. Input and output may be the same buffer. Returns the bytes
// written, or -1 (writing nothing) when `output_capacity` is too small.
int AesEcbEncrypt(const uint8_t* key, const uint8_t* input, size_t length, uint8_t* output,
                  size_t output_capacity);
int AesEcbDecrypt(const uint8_t* key, const uint8_t* input, size_t length, uint8_t* output,
                  size_t output_capacity);

// Bytes of whole blocks that `length` bytes occupy.
constexpr size_t AesEcbPaddedSize(size_t length) {
  return (length + kAesBlockBytes - 1) / kAesBlockBytes * kAesBlockBytes;
}

// An MD5 computation in progress.
class Md5Context {
 public:
  Md5Context();
  ~Md5Context();
  Md5Context(const Md5Context&) = delete;
  Md5Context& operator=(const Md5Context&) = delete;

 private:
  friend void Md5Init(Md5Context*);
  friend void Md5Update(Md5Context*, const void*, size_t);
  friend void Md5Final(uint8_t*, Md5Context*);
  evp_md_ctx_st* ctx_;
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* data, size_t count);
// Writes the 16-byte digest and leaves the context started anew.
void Md5Final(uint8_t* digest, Md5Context* context);

// The digest of a text (up to its terminator; null counts as empty) as 32
// lowercase hexadecimal characters. Returned by value, so callers on
// different connections never share a buffer.
std::string Md5Hex(const char* text);
