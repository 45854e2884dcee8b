/*
 * Codes the devices' ADPCM. Every block starts again from prediction 0 and step index 0, so each
 * block decodes on its own. In each 4-bit code, bit 3 is the sign and the low three bits are the
 * size, scaled by the current step. The step index then moves by kIndexTable and is clamped to
 * 0..88, which keeps it inside kStepTable.
 */
#include "sdk/media/adpcm.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Sizes 0-3 move the index down by one; sizes 4-7 move it up by 2, 4, 6 or 8.
constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The devices' delta: a product, not the reference coder's sum of shifted
// steps; the two differ in the last bits and this one is what they use.
inline int Delta(int code, int step) { return (code & 7) * step / 4 + step / 8; }

inline int ClampSample(int p) { return std::clamp(p, -32768, 32767); }
inline int ClampIndex(int i) { return std::clamp(i, 0, 88); }

}  // namespace

void AdpcmDecodeBlock(const uint8_t* in, size_t size, int16_t* out) {
  int predicted = 0;
  int index = 0;
  // Two samples come from each byte, the high nibble first; out must hold 2 * size samples.
  for (size_t k = 0; k < 2 * size; ++k) {
    const uint8_t byte = in[k / 2];
    const int code = (k % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
    // Example: the first code 0x5 at index 0 has step 7, so delta = 5*7/4 + 7/8 = 8 + 0 = 8. The
    // prediction becomes 8 and the index becomes 4.
    const int delta = Delta(code, kStepTable[index]);
    predicted = ClampSample((code & 8) ? predicted - delta : predicted + delta);
    out[k] = static_cast<int16_t>(predicted);
    index = ClampIndex(index + kIndexTable[code & 7]);
  }
}

void AdpcmEncodeBlock(const int16_t* in, size_t count, uint8_t* out) {
  int predicted = 0;
  int index = 0;
  for (size_t k = 0; k < count; ++k) {
    const int diff = in[k] - predicted;
    const int step = kStepTable[index];
    // Example: diff 100 at step 7 gives 400/7 = 57, capped to 7. Then delta = 7*7/4 = 12, the
    // prediction becomes 12 and the index 8. The encoder uses the same Delta and clamps as the
    // decoder, so its prediction follows the decoder's output.
    const int code = std::min(std::abs(diff) * 4 / step, 7);
    const int delta = Delta(code, step);
    int nibble = code;
    if (diff < 0) {
      predicted -= delta;
      nibble |= 8;
    } else {
      predicted += delta;
    }
    predicted = ClampSample(predicted);
    index = ClampIndex(index + kIndexTable[code]);
    // An even k writes the whole byte, so for an odd count the last byte's low nibble stays zero.
    if (k % 2 == 0) {
      out[k / 2] = static_cast<uint8_t>(nibble << 4);
    } else {
      out[k / 2] = static_cast<uint8_t>(out[k / 2] | nibble);
    }
  }
}
