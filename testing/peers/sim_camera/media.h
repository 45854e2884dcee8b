// What the camera's sensor and microphone make: an H.264 clip (libx264
// through the media fixtures) that live streams loop, ADPCM blocks of a
// tone, and JPEG pictures. Everything is made on first use and kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "testing/peers/media_fixtures/media_fixtures.h"

namespace peers::sim_camera {

namespace fixtures = qvt::fixtures;

// Frame types the camera writes into its 32-byte frame headers.
enum CameraFrameType : uint8_t {
  kVideoKeyFrame = 0,
  kVideoFrame = 1,
  kMjpegFrame = 3,
  kAudioFrame = 6,
  kTalkFrame = 8,
  kFileDataFrame = 16,
  kAlarmMotion = 32,  // 32-35: alarm events on the live stream
  kStatusWrongUser = 200,  // 200-204: status events on the live stream
  kStatusTooManyUsers = 201,
};

constexpr uint32_t kFrameMagic = 0xA815AA55;
constexpr size_t kFrameHeaderBytes = 32;
constexpr uint32_t kLargestPayload = 524288;  // what receivers accept
constexpr size_t kAudioBlockBytes = 512;      // 1024 samples at 8000 Hz
constexpr int kAudioBlockMs = 128;

enum class LiveCodec { kH264, kMjpeg };

struct MediaOptions {
  // MJPEG: every live frame is a JPEG picture of the test scene.
  LiveCodec codec = LiveCodec::kH264;
  int width = 320;
  int height = 180;
  int fps = 15;          // live video frames per second
  // Each live sub-stream at the size a camera gives it (0 HD 1280x720,
  // 1 SD 640x360, 2 fluent 320x180) instead of width x height for all.
  bool sizes_by_substream = false;
  int clip_frames = 30;  // the live clip loops
  int gop = 15;
  // Live frames carry the moment they are written (steady clock, in
  // microseconds) as a little-endian u64 in the header's reserved bytes
  // (offset kSendTimeOffset), for latency measurements on one host.
  bool stamp_send_time = false;
  // A panorama camera: the live pictures and snapshots are circular fisheye
  // pictures (fixtures::MakeFisheyePlanes).
  bool fisheye = false;
};

constexpr size_t kSendTimeOffset = 20;
// The send time a frame carries (0 when not stamped).
uint64_t FrameSendTimeUs(const uint8_t* frame);
// Now on the clock of the stamps.
uint64_t SendClockUs();

class MediaLibrary {
 public:
  explicit MediaLibrary(MediaOptions options = {});

  const MediaOptions& options() const { return options_; }
  // The live clip, key frame first; empty when the encoder is missing.
  const std::vector<fixtures::EncodedFrame>& LiveClip() { return LiveClip(1); }
  // The clip of a live sub-stream (0 HD, 1 SD, 2 fluent; others as SD):
  // its own size with sizes_by_substream, else the one clip.
  const std::vector<fixtures::EncodedFrame>& LiveClip(int64_t substream);
  // The picture size of a sub-stream's clip.
  static constexpr int kSubstreamWidths[3] = {1280, 640, 320};
  static constexpr int kSubstreamHeights[3] = {720, 360, 180};
  // The header type of a live clip frame.
  uint8_t LiveFrameType(const fixtures::EncodedFrame& frame) const {
    if (options_.codec == LiveCodec::kMjpeg) return kMjpegFrame;
    return frame.key ? kVideoKeyFrame : kVideoFrame;
  }
  // A short clip for card recordings.
  const std::vector<fixtures::EncodedFrame>& RecordClip();
  // One ADPCM block of a 440 Hz tone from sample `first_sample` on.
  static std::vector<uint8_t> AudioBlock(uint64_t first_sample);
  // A JPEG picture of the test scene (through the fisheye lens when the
  // camera has one), padded with comment segments to at least `min_bytes`.
  std::vector<uint8_t> Picture(int index, size_t min_bytes = 0);

 private:
  MediaOptions options_;
  std::mutex mutex_;
  bool live_made_[3] = {false, false, false};
  bool record_made_ = false;
  std::vector<fixtures::EncodedFrame> live_[3];
  std::vector<fixtures::EncodedFrame> record_;
};

// A frame as the camera writes it: header (magic, type, time stamp, frame
// number, payload length) and payload. `announced` replaces the length in
// the header when not negative (a broken or oversize frame).
std::vector<uint8_t> CameraFrame(uint8_t type, const uint8_t* payload, size_t size,
                                 uint32_t frame_number, uint64_t time_ms,
                                 int64_t announced = -1);
inline std::vector<uint8_t> CameraFrame(uint8_t type, const std::vector<uint8_t>& payload,
                                        uint32_t frame_number, uint64_t time_ms) {
  return CameraFrame(type, payload.data(), payload.size(), frame_number, time_ms);
}

}  // namespace peers::sim_camera
