// The simulated recorder's media, written from the recorder's side: its own
// frame writer, the peers' IMA ADPCM encoder, the H.264 clip its channel
// cameras deliver (encoded once with the fixture generator) and the record
// files on its disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace peers::wvr {

// Frame types the recorder writes.
enum : uint8_t {
  kVideoKey = 0,
  kVideoDelta = 1,
  kAudio = 6,
  kTalk = 8,
  kStatusWrongUser = 200,
  kStatusTooManyUsers = 201,
  kStatusBadStream = 202,
  kStatusVideoLost = 203,
};
constexpr uint32_t kFrameMagic = 0xA815AA55;
constexpr size_t kHeaderBytes = 32;
constexpr size_t kAudioBlockBytes = 512;    // 1024 samples at 8000 Hz
constexpr uint32_t kAudioBlockMs = 128;

struct Stamp {
  uint32_t seconds = 0;
  uint16_t milliseconds = 0;
  uint32_t number = 0;
};

// The 32-byte header (magic, type, stamp, payload length) and the payload.
std::vector<uint8_t> WriteFrame(uint8_t type, const uint8_t* payload, size_t size,
                                const Stamp& stamp);
// A header-only frame (status frames on the live connection).
std::vector<uint8_t> WriteEmptyFrame(uint8_t type);

// One 512-byte audio block of a channel's tone (400 Hz + 100 Hz per channel),
// continuing where block `index - 1` ended.
std::vector<uint8_t> ToneBlock(int channel, uint32_t index);

struct VideoFrame {
  bool key = false;
  std::vector<uint8_t> payload;  // Annex B
};

// One record file: its list entry and its bytes, a series of frames.
struct RecordFile {
  std::string name;
  int channel = 0;
  int partition = 0;
  int alarm_type = 0;
  uint32_t start = 0;  // seconds since 1970
  uint32_t end = 0;
  bool with_audio = false;
  std::vector<uint8_t> bytes;
  std::vector<size_t> frame_offsets;  // where each frame begins in `bytes`
  size_t frames() const { return frame_offsets.size(); }
};

// Video at 10 frames a second, stamped from `start`, numbered from 1; with
// audio, an audio block follows every fourth video frame.
RecordFile MakeRecordFile(const std::string& name, int channel, int alarm_type, uint32_t start,
                          int video_frames, bool with_audio, const std::vector<VideoFrame>& clip);

}  // namespace peers::wvr
