// Planar YUV 4:2:0 (I420) pictures: Y (width x height), then U and V of
// ceil(width/2) x ceil(height/2) each, rows without padding.
#pragma once

#include <cstddef>
#include <cstdint>

struct AVFrame;
struct SwsContext;

inline int I420ChromaWidth(int width) { return (width + 1) / 2; }
inline int I420ChromaHeight(int height) { return (height + 1) / 2; }
inline size_t I420Size(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height) +
         2 * static_cast<size_t>(I420ChromaWidth(width)) * static_cast<size_t>(I420ChromaHeight(height));
}

// The start of a decoded picture whose planes already lie as I420 in one
// buffer (PackedI420Buffers makes them so), or null when it must be laid out.
const uint8_t* PackedI420(const AVFrame* frame);

// Lays a decoded picture out as I420, converting the chroma sampling of
// other planar layouts (4:2:2, 4:4:4 and the like, as MJPEG gives them).
// Sample values keep their range: a full-range JPEG stays full range.
class I420Converter {
 public:
  I420Converter() = default;
  ~I420Converter();
  I420Converter(const I420Converter&) = delete;
  I420Converter& operator=(const I420Converter&) = delete;

  // Bytes written, or -1 when the picture does not fit `capacity` or its
  // layout cannot be converted (nothing is written then).
  long Convert(const AVFrame* frame, uint8_t* out, size_t capacity);

 private:
  SwsContext* sws_ = nullptr;
};
