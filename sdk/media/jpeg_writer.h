// JPEG snapshots of planar YUV 4:2:0 pictures, compressed by libjpeg-turbo
// straight from the planes (raw-data input, no colour conversion).
#pragma once

#include <cstdint>

// Writes the I420 picture `yuv` (width x height) as a baseline JPEG at
// `quality` (1-100) to `path`, created or emptied.
//   0  written
//  -1  the file cannot be opened
//  -2  compressing or writing failed (a full disk, say); a partly written
//      regular file is removed
//  -3  bad arguments
// libjpeg errors come back as results: they never end the process.
int WriteYUV2JPG(const char* path, const uint8_t* yuv, int quality, int width, int height);
