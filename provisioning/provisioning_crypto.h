// Cipher and hash helpers of the two multicast senders, on OpenSSL's
// libcrypto. Each returns 0 on success and -1 on failure; on failure the
// output is left untouched.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kAesBlockSize = 16;
inline constexpr int kSha1Size = 20;
inline constexpr int kPmkSize = 32;
inline constexpr int kPmkIterations = 4096;

// AES (128, 192 or 256 by the key length) of exactly one 16-byte block.
// Refuses a plain block other than 16 bytes, another key length and an
// output room under 16 bytes.
int RT_AES_Encrypt(const uint8_t* plain, int plain_len, const uint8_t* key, int key_len,
                   uint8_t* cipher, int cipher_len);

int RT_SHA1(const uint8_t* data, size_t len, uint8_t digest[kSha1Size]);
int RT_HMAC_SHA1(const uint8_t* key, size_t key_len, const uint8_t* data, size_t len,
                 uint8_t mac[kSha1Size]);

// Block `block_index` (1-based) of PBKDF2 with HMAC-SHA1.
int vezudPbkdf2Block(const uint8_t* password, size_t password_len, const uint8_t* salt,
                     size_t salt_len, uint32_t iterations, uint32_t block_index,
                     uint8_t out[kSha1Size]);

// The WPA2 pairwise master key: PBKDF2-HMAC-SHA1(password, ssid, 4096, 32),
// block 1 followed by the first 12 bytes of block 2.
int vezudPmk(const uint8_t* password, size_t password_len, const uint8_t* ssid, size_t ssid_len,
             uint8_t pmk[kPmkSize]);

// AES-CCM (RFC 3610) with a 16-byte key and an 8-byte tag. Writes the
// ciphertext (plain_len bytes) followed by the tag to `out`. The nonce length
// sets the length field (13 bytes: L = 2, so at most 65535 plaintext bytes).
inline constexpr int kVuzurTagSize = 8;
int vuzur_ccm_encrypt(const uint8_t* key, int key_len, const uint8_t* nonce, int nonce_len,
                      const uint8_t* aad, int aad_len, const uint8_t* plain, int plain_len,
                      uint8_t* out);
