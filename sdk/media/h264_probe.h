// Picture size of an H.264 key frame, found by decoding it. The MP4
// recorder uses it to size the video track at the first I-frame.
#pragma once

#include <cstdint>

// Decodes `payload` (Annex B: parameter sets and the slices of one picture)
// on a decoder of its own. True with the picture's size when a picture came
// out; false otherwise.
bool ProbeH264PictureSize(const uint8_t* payload, int size, int* width, int* height);
