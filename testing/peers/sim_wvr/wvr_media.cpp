/*
 * Builds the recorder's byte streams from the recorder's side. WriteFrame lays out a 32-byte
 * little-endian header followed by the payload. ToneBlock encodes a sine tone one audio block at a
 * time. MakeRecordFile cycles through a video clip, interleaves tone blocks with its frames and
 * records where each frame begins, so a reader can cut the file's bytes back into frames.
 */
#include "testing/peers/sim_wvr/wvr_media.h"

#include <cmath>
#include <cstring>

#include "testing/peers/media_fixtures/media_fixtures.h"

namespace peers::wvr {

namespace {

// Stores v least significant byte first.
void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> WriteFrame(uint8_t type, const uint8_t* payload, size_t size,
                                const Stamp& stamp) {
  // Header bytes 5 and 20 to 31 are never written and stay zero.
  std::vector<uint8_t> frame(kHeaderBytes + size, 0);
  Put32(&frame[0], kFrameMagic);
  frame[4] = type;
  frame[6] = static_cast<uint8_t>(stamp.milliseconds);
  frame[7] = static_cast<uint8_t>(stamp.milliseconds >> 8);
  Put32(&frame[8], stamp.seconds);
  Put32(&frame[12], stamp.number);
  Put32(&frame[16], static_cast<uint32_t>(size));
  // With size zero the payload pointer may be null, since the copy is skipped.
  if (size) memcpy(&frame[kHeaderBytes], payload, size);
  return frame;
}

std::vector<uint8_t> WriteEmptyFrame(uint8_t type) { return WriteFrame(type, nullptr, 0, {}); }

std::vector<uint8_t> ToneBlock(int channel, uint32_t index) {
  // Twice the block's byte count, 1024 samples, as the header gives for one 512-byte block.
  constexpr size_t kSamples = kAudioBlockBytes * 2;
  const double frequency = 400.0 + 100.0 * channel;
  int16_t pcm[kSamples];
  for (size_t i = 0; i < kSamples; ++i) {
    // Time runs on across blocks: block 3 starts at sample 3072, that is t = 0.384 s.
    const double t = static_cast<double>(index * kSamples + i) / 8000.0;
    pcm[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * frequency * t));
  }
  return qvt::fixtures::AdpcmEncodeBlock(pcm, kSamples);
}

RecordFile MakeRecordFile(const std::string& name, int channel, int alarm_type, uint32_t start,
                          int video_frames, bool with_audio, const std::vector<VideoFrame>& clip) {
  RecordFile file;
  file.name = name;
  file.channel = channel;
  file.alarm_type = alarm_type;
  file.start = start;
  // The end second is rounded up at 10 frames a second: 25 frames from start give start + 3.
  file.end = start + static_cast<uint32_t>((video_frames + 9) / 10);
  file.with_audio = with_audio;
  uint32_t number = 0;
  uint32_t audio_blocks = 0;
  auto add = [&file](const std::vector<uint8_t>& frame) {
    file.frame_offsets.push_back(file.bytes.size());
    file.bytes.insert(file.bytes.end(), frame.begin(), frame.end());
  };
  // An empty clip gives a file with no frames, and the clip is repeated when video_frames exceeds
  // its size.
  for (int i = 0; i < video_frames && !clip.empty(); ++i) {
    const VideoFrame& v = clip[static_cast<size_t>(i) % clip.size()];
    // Frame 23 gets seconds start + 2, milliseconds 300 and the next number in the file's running
    // count.
    const Stamp stamp{start + static_cast<uint32_t>(i / 10), static_cast<uint16_t>(i % 10 * 100),
                      ++number};
    add(WriteFrame(v.key ? kVideoKey : kVideoDelta, v.payload.data(), v.payload.size(), stamp));
    // Audio follows frames 3, 7, 11 and so on, with the same time as that video frame and the next
    // number.
    if (with_audio && i % 4 == 3) {
      const std::vector<uint8_t> block = ToneBlock(channel, audio_blocks++);
      add(WriteFrame(kAudio, block.data(), block.size(),
                     {stamp.seconds, stamp.milliseconds, ++number}));
    }
  }
  return file;
}

}  // namespace peers::wvr
