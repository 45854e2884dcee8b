/*
 * Builds what the camera sends. CameraFrame lays out the 32-byte header that every LAN stream
 * frame carries, FrameSendTimeUs and SendClockUs read and supply the optional send-time stamp, and
 * MediaLibrary makes live clips, the recording clip, ADPCM tone blocks and JPEG snapshots through
 * the media fixtures. Live and recording clips are built on their first request under mutex_ and
 * kept, so later calls return references to the stored vectors.
 */
#include "testing/peers/sim_camera/media.h"

#include <algorithm>
#include <chrono>
#include <cstring>


namespace peers::sim_camera {

namespace {

// Writes v little-endian into four bytes.
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// The header holds bytes 0–3 magic, 4 type, 6–7 milliseconds within the second, 8–11 whole
// seconds, 12–15 frame number and 16–19 payload length, all little-endian; the remaining bytes
// stay zero. time_ms 12345 puts 345 in bytes 6–7 and 12 in bytes 8–11.
std::vector<uint8_t> CameraFrame(uint8_t type, const uint8_t* payload, size_t size,
                                 uint32_t frame_number, uint64_t time_ms, int64_t announced) {
  std::vector<uint8_t> frame(kFrameHeaderBytes + size, 0);
  PutLe32(&frame[0], kFrameMagic);
  frame[4] = type;
  const uint16_t ms = static_cast<uint16_t>(time_ms % 1000);
  frame[6] = static_cast<uint8_t>(ms);
  frame[7] = static_cast<uint8_t>(ms >> 8);
  PutLe32(&frame[8], static_cast<uint32_t>(time_ms / 1000));
  PutLe32(&frame[12], frame_number);
  PutLe32(&frame[16], announced >= 0 ? static_cast<uint32_t>(announced) : static_cast<uint32_t>(size));
  if (size) memcpy(&frame[kFrameHeaderBytes], payload, size);
  return frame;
}

uint64_t FrameSendTimeUs(const uint8_t* frame) {
  uint64_t us = 0;
  // Reads bytes 20–27 from the top byte down, which means the value is little-endian.
  for (int i = 7; i >= 0; --i) us = us << 8 | frame[kSendTimeOffset + i];
  return us;
}

uint64_t SendClockUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

MediaLibrary::MediaLibrary(MediaOptions options) : options_(options) {}

const std::vector<fixtures::EncodedFrame>& MediaLibrary::LiveClip(int64_t substream) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without sizes_by_substream, every sub-stream shares slot 1, so one clip serves them all. With
  // it, sub-streams 0–2 each get their own slot, and any other value, such as 5, falls back to
  // slot 1.
  const size_t slot = options_.sizes_by_substream && substream >= 0 && substream <= 2
                          ? static_cast<size_t>(substream)
                          : 1;
  int width = options_.width, height = options_.height;
  if (options_.sizes_by_substream) {
    width = kSubstreamWidths[slot];
    height = kSubstreamHeights[slot];
  }
  std::vector<fixtures::EncodedFrame>& live = live_[slot];
  // MJPEG clips are JPEG key frames, at least one even when clip_frames is 0. This branch marks
  // the slot made, so the H.264 branch below runs only for the H.264 codec.
  if (!live_made_[slot] && options_.codec == LiveCodec::kMjpeg) {
    for (int i = 0; i < std::max(1, options_.clip_frames); ++i) {
      fixtures::EncodedFrame frame;
      frame.key = true;
      frame.payload = fixtures::EncodeJpeg(options_.fisheye ? fixtures::MakeFisheyePlanes(width, height, i)
                                                            : fixtures::MakeTestPlanes(width, height, i));
      live.push_back(std::move(frame));
    }
    live_made_[slot] = true;
  }
  if (!live_made_[slot]) {
    fixtures::H264ClipOptions clip;
    clip.width = width;
    clip.height = height;
    clip.frames = options_.clip_frames;
    clip.gop = options_.gop;
    clip.fps = options_.fps;
    clip.fisheye = options_.fisheye;
    live = fixtures::EncodeH264Clip(clip);
    // The slot is marked made even when the encoder returns nothing, so an empty clip is kept
    // rather than encoded again. A made slot is never rewritten, so returned references stay
    // valid.
    live_made_[slot] = true;
  }
  return live;
}

const std::vector<fixtures::EncodedFrame>& MediaLibrary::RecordClip() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!record_made_) {
    record_ = fixtures::EncodeH264Clip(160, 96, 10, 5);
    record_made_ = true;
  }
  return record_;
}

std::vector<uint8_t> MediaLibrary::AudioBlock(uint64_t first_sample) {
  constexpr size_t kSamples = kAudioBlockBytes * 2;
  // The tone continues across blocks: take the samples of this block out
  // of a longer run from the block's phase.
  const std::vector<int16_t> run = fixtures::SinePcm(440.0, 8000.0, first_sample % 8000 + kSamples);
  return fixtures::AdpcmEncodeBlock(run.data() + first_sample % 8000, kSamples);
}

std::vector<uint8_t> MediaLibrary::Picture(int index, size_t min_bytes) {
  // A panorama camera's snapshots come from its fisheye lens too.
  std::vector<uint8_t> jpeg = fixtures::EncodeJpeg(options_.fisheye
                                                       ? fixtures::MakeFisheyePlanes(options_.width, options_.height, index)
                                                       : fixtures::MakeTestPlanes(options_.width, options_.height, index));
  // A picture under 2 bytes has no start marker to insert after, so it is returned as it is.
  if (jpeg.size() < 2 || jpeg.size() >= min_bytes) return jpeg;
  // Comment segments right after the start marker: still a valid picture.
  std::vector<uint8_t> padded(jpeg.begin(), jpeg.begin() + 2);
  // Each comment segment takes 4 + body bytes: the marker, two length bytes and the body. The
  // length field counts itself, so it holds body + 2, and body is capped at 65533 to keep that
  // within 16 bits. A shortfall of 10 adds one 10-byte segment; a shortfall of 2 adds an empty
  // 4-byte segment, ending 2 bytes over.
  size_t missing = min_bytes - jpeg.size();
  while (missing > 0) {
    const size_t body = std::min<size_t>(std::max<size_t>(missing, 4) - 4, 65533);
    const size_t length = body + 2;
    padded.insert(padded.end(), {0xFF, 0xFE, static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length)});
    padded.insert(padded.end(), body, 'c');
    missing -= std::min(missing, body + 4);
  }
  padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
  return padded;
}

}  // namespace peers::sim_camera
