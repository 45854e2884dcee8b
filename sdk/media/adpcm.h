// IMA ADPCM blocks as the devices speak them: 4-bit codes, high nibble
// first, and a coder state that starts from zero for every block.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes `size` bytes into 2 * size samples.
void AdpcmDecodeBlock(const uint8_t* in, size_t size, int16_t* out);
// Encodes `count` samples into (count + 1) / 2 bytes.
void AdpcmEncodeBlock(const int16_t* in, size_t count, uint8_t* out);
