// The two small transformations of the P2P protocol: the descrambler that
// turns an init string (pairs of letters) into the rendezvous server list, and
// the packet cipher with a four-byte running state used for 0x13 bodies.
// Pure functions, no state.
#pragma once

#include <cstddef>
#include <cstdint>

// The constants of both transformations, this deployment's own and defined in
// this one place. Init strings, and every peer that enciphers 0x13 bodies, are
// made with these values; changing any of them invalidates every init string.
namespace p2p_keys {
inline constexpr uint8_t kDescrambleSeed = 0x5C;
inline constexpr size_t kDescrambleTableSize = 54;
inline constexpr uint8_t kDescrambleTable[kDescrambleTableSize] = {
    0xA9, 0x69, 0xC3, 0xD3, 0xC4, 0xA5, 0x2C, 0x46, 0x3F, 0x76, 0xA4, 0x60, 0xA1, 0x67,
    0xA6, 0x33, 0x4C, 0xA0, 0x8D, 0x95, 0xBE, 0x86, 0x72, 0x1A, 0x7E, 0x34, 0x22, 0x7D,
    0x48, 0x42, 0xA7, 0x96, 0x9A, 0x85, 0xB3, 0xE6, 0x70, 0x69, 0x63, 0x46, 0x52, 0xFA,
    0x06, 0xCC, 0xD2, 0xFF, 0xA8, 0xFB, 0xA5, 0xBD, 0xB6, 0xDA, 0xEC, 0x3D};
inline constexpr uint8_t kCipherStartState[4] = {0xF0, 0x91, 0x8D, 0x97};
inline constexpr uint8_t kCipherTable[8][8] = {
    {0xDD, 0xB8, 0xF3, 0x0A, 0x21, 0x4A, 0x60, 0x7B},
    {0xA3, 0xF0, 0x02, 0x64, 0xFE, 0x9A, 0xA9, 0x3B},
    {0xEF, 0x19, 0xCF, 0x59, 0x92, 0x9B, 0x1D, 0x32},
    {0x67, 0xC1, 0x8F, 0x2F, 0x99, 0xA9, 0x22, 0x3B},
    {0x09, 0xCF, 0x94, 0x71, 0x76, 0x8B, 0xBD, 0x1B},
    {0xB1, 0x72, 0x6B, 0x40, 0x84, 0x30, 0x11, 0x68},
    {0x6F, 0x6D, 0x19, 0x73, 0x40, 0x4F, 0x4E, 0x07},
    {0xAA, 0x38, 0x11, 0x71, 0x72, 0xEA, 0x65, 0x39},
};
inline constexpr uint8_t kCipherCheckByte = 0x9D;
}  // namespace p2p_keys

// Descrambles an init string (letters read in pairs, 'A'..'P' = 0..15, high
// half first; an odd last letter is ignored) into at most capacity bytes.
// Writes no terminator. 0 when the text was used up, -1 when capacity bytes
// were written (also when the text ended exactly there).
int p2p_descramble(const char* text, uint8_t* out, size_t capacity);

// The inverse: writes 2 x length letters and a NUL into out. The letter count,
// or -1 (out emptied when size > 0) when they and the NUL do not fit.
int p2p_scramble(const uint8_t* in, size_t length, char* out, size_t size);

struct P2PCipherState {
  uint8_t s1, s2, s3, s4;
};

// The state after one byte.
P2PCipherState p2p_cipher_step(uint8_t b, P2PCipherState s);

// Enciphers length bytes and appends the four enciphered check bytes.
// Returns length + 4, or -1 when that exceeds capacity. key may be null or
// empty (the protocol never uses one). in and out may be the same buffer.
int p2p_encipher(const uint8_t* in, size_t length, uint8_t* out, size_t capacity, const char* key);

// Deciphers a body made by p2p_encipher with the same key. Returns length - 4,
// or -1 when the body is shorter than 4 bytes, length - 4 exceeds capacity, or
// the check bytes do not match; out is left untouched on -1.
int p2p_decipher(const uint8_t* in, size_t length, uint8_t* out, size_t capacity, const char* key);
