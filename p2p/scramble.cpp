/*
 * Holds the protocol's two byte transforms. Scrambling maps each byte to two letters from 'A',
 * XORed with a repeating table and with a running value: the seed XORed with every plaintext byte
 * so far. The cipher keeps a four-byte state that starts from fixed constants, may be advanced by
 * a key, and is stepped by each enciphered byte. Encipher and decipher therefore stay in step as
 * long as both feed in the same ciphertext.
 */
#include "p2p/scramble.h"

#include <climits>
#include <cstring>

namespace {

// x mod 0 is x: the cipher treats a zero state byte as "no reduction".
unsigned Mod(unsigned x, unsigned m) { return m == 0 ? x : x % m; }

// Both indices are reduced to 0..7, so the sums built in p2p_cipher_step may run past 7.
uint8_t Table(unsigned row, unsigned column) { return p2p_keys::kCipherTable[row % 8][column % 8]; }

uint8_t Mix(P2PCipherState s) { return static_cast<uint8_t>(s.s1 ^ s.s2 ^ s.s3 ^ s.s4); }

P2PCipherState StartState(const char* key) {
  P2PCipherState s{p2p_keys::kCipherStartState[0], p2p_keys::kCipherStartState[1],
                   p2p_keys::kCipherStartState[2], p2p_keys::kCipherStartState[3]};
  if (key) {
    for (const char* p = key; *p; ++p) s = p2p_cipher_step(static_cast<uint8_t>(*p), s);
  }
  return s;
}

}  // namespace

int p2p_descramble(const char* text, uint8_t* out, size_t capacity) {
  // Halving the length drops an odd last letter. Null or one-letter text returns 0 with nothing
  // written.
  const size_t pairs = text ? strlen(text) / 2 : 0;
  if (pairs == 0) return 0;
  if (capacity == 0) return -1;
  uint8_t running = p2p_keys::kDescrambleSeed;  // seed XOR every byte written so far
  for (size_t i = 0; i < pairs; ++i) {
    // Any character is taken; the arithmetic is modulo 256 whatever its sign.
    const int high = text[2 * i] - 'A';
    const int low = text[2 * i + 1] - 'A';
    // 'A'..'P' give 0..15, so for example "BC" is 1*16+2 = 18.
    const uint8_t v = static_cast<uint8_t>(high * 16 + low);
    out[i] = static_cast<uint8_t>(v ^ running ^ p2p_keys::kDescrambleTable[i % p2p_keys::kDescrambleTableSize]);
    running ^= out[i];
    if (i + 1 == capacity) return -1;  // full, even when the text ends here too
  }
  return 0;
}

int p2p_scramble(const uint8_t* in, size_t length, char* out, size_t size) {
  if (size == 0) return -1;
  // The length bound keeps 2*length+1 within an int result. For example, length 3 needs size of at
  // least 7.
  if (length > (INT_MAX - 1) / 2 || 2 * length + 1 > size) {
    out[0] = '\0';
    return -1;
  }
  uint8_t running = p2p_keys::kDescrambleSeed;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t v = static_cast<uint8_t>(in[i] ^ running ^
                                           p2p_keys::kDescrambleTable[i % p2p_keys::kDescrambleTableSize]);
    out[2 * i] = static_cast<char>('A' + (v >> 4));
    out[2 * i + 1] = static_cast<char>('A' + (v & 0x0F));
    // running follows the plaintext byte, matching p2p_descramble, which XORs in the byte it has
    // just produced.
    running ^= in[i];
  }
  out[2 * length] = '\0';
  return static_cast<int>(2 * length);
}

P2PCipherState p2p_cipher_step(uint8_t b, P2PCipherState s) {
  return P2PCipherState{
      Table(Mod(b, s.s1) + s.s2, Mod(s.s3, s.s4) + b),
      Table(Mod(b, s.s2) + s.s3, Mod(s.s4, s.s1) + b),
      Table(Mod(b, s.s3) + s.s4, Mod(s.s1, s.s2) + b),
      Table(Mod(b, s.s4) + s.s1, Mod(s.s2, s.s3) + b),
  };
}

int p2p_encipher(const uint8_t* in, size_t length, uint8_t* out, size_t capacity, const char* key) {
  // Room for the body plus four check bytes is required up front, so nothing is written on -1.
  if (length > static_cast<size_t>(INT_MAX) - 4 || length + 4 > capacity) return -1;
  P2PCipherState s = StartState(key);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t y = static_cast<uint8_t>(in[i] ^ Mix(s));
    out[i] = y;
    s = p2p_cipher_step(y, s);  // the enciphered byte drives the state
  }
  for (size_t i = 0; i < 4; ++i) {
    // The check bytes are one constant enciphered under the evolving state, so each of them
    // depends on the whole body.
    const uint8_t z = static_cast<uint8_t>(p2p_keys::kCipherCheckByte ^ Mix(s));
    out[length + i] = z;
    s = p2p_cipher_step(z, s);
  }
  return static_cast<int>(length + 4);
}

int p2p_decipher(const uint8_t* in, size_t length, uint8_t* out, size_t capacity, const char* key) {
  if (length < 4 || length > static_cast<size_t>(INT_MAX) || length - 4 > capacity) return -1;
  const size_t plain = length - 4;
  const P2PCipherState start = StartState(key);
  // First pass checks the trailing check bytes, so a bad body leaves out as it was.
  P2PCipherState s = start;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t p = static_cast<uint8_t>(in[i] ^ Mix(s));
    if (i >= plain && p != p2p_keys::kCipherCheckByte) return -1;
    // The state is stepped by the ciphertext byte, mirroring p2p_encipher, where the output byte
    // drives it.
    s = p2p_cipher_step(in[i], s);
  }
  // The second pass restarts from the saved start state and now writes plaintext. Each in[i] is
  // read before out[i] is written.
  s = start;
  for (size_t i = 0; i < plain; ++i) {
    const uint8_t c = in[i];
    out[i] = static_cast<uint8_t>(c ^ Mix(s));
    s = p2p_cipher_step(c, s);
  }
  return static_cast<int>(plain);
}
