// The 32-byte little-endian header in front of every media frame that
// devices send and the clients hand to the media engine.
#pragma once

#include <cstddef>
#include <cstdint>

enum MediaFrameType : uint8_t {
  kFrameH264I = 0,
  kFrameH264P = 1,
  kFrameMjpeg = 3,
  kFrameAudio = 6,        // 512 bytes of IMA ADPCM: 1024 samples, 8000 Hz mono
  kFrameTalk = 8,         // 256 bytes of IMA ADPCM: 512 samples
  kFrameRecordData = 16,  // raw bytes of a downloaded record file
  kFrameAlarmFirst = 32,  // 32-35: alarm events on a LAN live connection
  kFrameAlarmLast = 35,
  kFrameStatusFirst = 200,  // 200-204: status events on a LAN live connection
  kFrameStatusLast = 204,
};

constexpr uint32_t kMediaFrameMagic = 0xA815AA55;
constexpr size_t kMediaFrameHeaderSize = 32;
constexpr uint32_t kMaxFramePayload = 524288;  // receivers close a link that announces more
constexpr size_t kMaxFrameSize = kMediaFrameHeaderSize + kMaxFramePayload;
constexpr uint32_t kAudioFramePayload = 512;
constexpr uint32_t kTalkFramePayload = 256;

struct MediaFrameHeader {
  uint32_t magic = 0;
  uint8_t type = 0;
  uint8_t talk_marker = 0;  // 1 in talk frames sent over P2P; never read
  uint16_t milliseconds = 0;
  uint32_t seconds = 0;
  uint32_t frame_number = 0;
  uint32_t len = 0;  // payload bytes after the header
  uint8_t reserved[12] = {};
};
static_assert(sizeof(MediaFrameHeader) == kMediaFrameHeaderSize);

// Reads a header from at least 32 bytes. Does not judge the values.
MediaFrameHeader ReadMediaFrameHeader(const uint8_t* bytes);
// Writes the header's 32 bytes.
void WriteMediaFrameHeader(const MediaFrameHeader& header, uint8_t* bytes);
// Whether a payload length may be accepted off the wire.
inline bool IsValidFramePayload(uint32_t len) { return len <= kMaxFramePayload; }
// Milliseconds of the frame's time stamp, for differences between frames.
inline uint64_t FrameTimeMs(const MediaFrameHeader& h) {
  return static_cast<uint64_t>(h.seconds) * 1000u + h.milliseconds;
}
