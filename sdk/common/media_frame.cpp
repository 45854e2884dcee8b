#include "sdk/common/media_frame.h"

#include <cstring>

namespace {
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

MediaFrameHeader ReadMediaFrameHeader(const uint8_t* b) {
  MediaFrameHeader h;
  h.magic = Le32(b);
  h.type = b[4];
  h.talk_marker = b[5];
  h.milliseconds = Le16(b + 6);
  h.seconds = Le32(b + 8);
  h.frame_number = Le32(b + 12);
  h.len = Le32(b + 16);
  memcpy(h.reserved, b + 20, sizeof(h.reserved));
  return h;
}

void WriteMediaFrameHeader(const MediaFrameHeader& h, uint8_t* b) {
  PutLe32(b, h.magic);
  b[4] = h.type;
  b[5] = h.talk_marker;
  PutLe16(b + 6, h.milliseconds);
  PutLe32(b + 8, h.seconds);
  PutLe32(b + 12, h.frame_number);
  PutLe32(b + 16, h.len);
  memcpy(b + 20, h.reserved, sizeof(h.reserved));
}
