#include "testing/peers/sim_wvr/wvr_media.h"

#include <cmath>
#include <cstring>

namespace peers::wvr {

namespace {

void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kIndexShift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

std::vector<uint8_t> WriteFrame(uint8_t type, const uint8_t* payload, size_t size,
                                const Stamp& stamp) {
  std::vector<uint8_t> frame(kHeaderBytes + size, 0);
  Put32(&frame[0], kFrameMagic);
  frame[4] = type;
  frame[6] = static_cast<uint8_t>(stamp.milliseconds);
  frame[7] = static_cast<uint8_t>(stamp.milliseconds >> 8);
  Put32(&frame[8], stamp.seconds);
  Put32(&frame[12], stamp.number);
  Put32(&frame[16], static_cast<uint32_t>(size));
  if (size) memcpy(&frame[kHeaderBytes], payload, size);
  return frame;
}

std::vector<uint8_t> WriteEmptyFrame(uint8_t type) { return WriteFrame(type, nullptr, 0, {}); }

std::vector<uint8_t> AdpcmEncode(const int16_t* samples, size_t count) {
  std::vector<uint8_t> out((count + 1) / 2, 0);
  int predicted = 0;
  int index = 0;
  for (size_t i = 0; i < count; ++i) {
    const int step = kStepTable[index];
    int diff = samples[i] - predicted;
    int code = 0;
    if (diff < 0) {
      code = 8;
      diff = -diff;
    }
    int delta = step >> 3;
    if (diff >= step) {
      code |= 4;
      diff -= step;
      delta += step;
    }
    if (diff >= step >> 1) {
      code |= 2;
      diff -= step >> 1;
      delta += step >> 1;
    }
    if (diff >= step >> 2) {
      code |= 1;
      delta += step >> 2;
    }
    predicted += (code & 8) ? -delta : delta;
    if (predicted > 32767) predicted = 32767;
    if (predicted < -32768) predicted = -32768;
    index += kIndexShift[code & 7];
    if (index < 0) index = 0;
    if (index > 88) index = 88;
    if (i % 2 == 0) {
      out[i / 2] = static_cast<uint8_t>(code << 4);
    } else {
      out[i / 2] |= static_cast<uint8_t>(code);
    }
  }
  return out;
}

std::vector<uint8_t> ToneBlock(int channel, uint32_t index) {
  constexpr size_t kSamples = kAudioBlockBytes * 2;
  const double frequency = 400.0 + 100.0 * channel;
  int16_t pcm[kSamples];
  for (size_t i = 0; i < kSamples; ++i) {
    const double t = static_cast<double>(index * kSamples + i) / 8000.0;
    pcm[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * frequency * t));
  }
  return AdpcmEncode(pcm, kSamples);
}

RecordFile MakeRecordFile(const std::string& name, int channel, int alarm_type, uint32_t start,
                          int video_frames, bool with_audio, const std::vector<VideoFrame>& clip) {
  RecordFile file;
  file.name = name;
  file.channel = channel;
  file.alarm_type = alarm_type;
  file.start = start;
  file.end = start + static_cast<uint32_t>((video_frames + 9) / 10);
  file.with_audio = with_audio;
  uint32_t number = 0;
  uint32_t audio_blocks = 0;
  auto add = [&file](const std::vector<uint8_t>& frame) {
    file.frame_offsets.push_back(file.bytes.size());
    file.bytes.insert(file.bytes.end(), frame.begin(), frame.end());
  };
  for (int i = 0; i < video_frames && !clip.empty(); ++i) {
    const VideoFrame& v = clip[static_cast<size_t>(i) % clip.size()];
    const Stamp stamp{start + static_cast<uint32_t>(i / 10), static_cast<uint16_t>(i % 10 * 100),
                      ++number};
    add(WriteFrame(v.key ? kVideoKey : kVideoDelta, v.payload.data(), v.payload.size(), stamp));
    if (with_audio && i % 4 == 3) {
      const std::vector<uint8_t> block = ToneBlock(channel, audio_blocks++);
      add(WriteFrame(kAudio, block.data(), block.size(),
                     {stamp.seconds, stamp.milliseconds, ++number}));
    }
  }
  return file;
}

}  // namespace peers::wvr
