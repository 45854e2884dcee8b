// The check every entry of the media engine makes on a frame it is handed.
#pragma once

#include <cstdint>

#include "sdk/common/media_frame.h"

// Reads the header of a frame of `length` bytes: false when the bytes
// cannot hold the header and the whole payload it announces, or that
// payload is longer than any frame's may be.
inline bool ReadWholeFrameHeader(const uint8_t* frame, int length, MediaFrameHeader* header) {
  if (!frame || length < static_cast<int>(kMediaFrameHeaderSize)) return false;
  *header = ReadMediaFrameHeader(frame);
  return IsValidFramePayload(header->len) && header->len <= static_cast<uint32_t>(length) - kMediaFrameHeaderSize;
}
