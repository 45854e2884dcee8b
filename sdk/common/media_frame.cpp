/*
 * Converts the 32-byte media frame header between its little-endian wire bytes and the struct,
 * field by field at fixed offsets, so neither host byte order nor struct padding matters.
 */
#include "sdk/common/media_frame.h"

#include <cstring>

#include "base/little_endian.h"

MediaFrameHeader ReadMediaFrameHeader(const uint8_t* b) {
  MediaFrameHeader h;
  h.magic = qvt::Le32(b);
  h.type = b[4];
  h.talk_marker = b[5];
  h.milliseconds = qvt::Le16(b + 6);
  h.seconds = qvt::Le32(b + 8);
  h.frame_number = qvt::Le32(b + 12);
  h.len = qvt::Le32(b + 16);
  // Bytes 20 to 31 are copied unchanged.
  memcpy(h.reserved, b + 20, sizeof(h.reserved));
  return h;
}

void WriteMediaFrameHeader(const MediaFrameHeader& h, uint8_t* b) {
  qvt::PutLe32(b, h.magic);
  b[4] = h.type;
  b[5] = h.talk_marker;
  qvt::PutLe16(b + 6, h.milliseconds);
  qvt::PutLe32(b + 8, h.seconds);
  qvt::PutLe32(b + 12, h.frame_number);
  qvt::PutLe32(b + 16, h.len);
  memcpy(b + 20, h.reserved, sizeof(h.reserved));
}
