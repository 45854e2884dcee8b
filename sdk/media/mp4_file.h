// One MP4 recording on libavformat's mp4 muxer: an H.264 track (90 kHz, a
// fixed duration per sample) and an AAC track as the encoder describes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;

class Mp4File {
 public:
  static constexpr int kVideoTimeScale = 90000;

  Mp4File() = default;
  ~Mp4File();
  Mp4File(const Mp4File&) = delete;
  Mp4File& operator=(const Mp4File&) = delete;

  // Creates `path` (created or emptied) with a video track of `width` x
  // `height` described by `avcc` (an AVCDecoderConfigurationRecord) whose
  // samples last 90,000 / `frame_rate` ticks, and an audio track described by
  // the open encoder `audio`. False on failure, logged; no file is left then.
  bool Create(const std::string& path, int width, int height, int frame_rate, const std::vector<uint8_t>& avcc,
              const AVCodecContext* audio);
  bool is_open() const { return context_ != nullptr; }

  // One video sample (NAL units behind 4-byte lengths); it follows the last
  // one by the fixed sample duration.
  bool WriteVideo(const uint8_t* sample, size_t size, bool key);
  // One encoded audio packet, time stamps in the encoder's time base.
  bool WriteAudio(AVPacket* packet);
  // Writes the index and closes the file. False when that failed.
  bool Close();

  int64_t video_samples() const { return video_samples_; }

 private:
  void Discard();

  AVFormatContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::string path_;
  int sample_duration_ = 0;  // in 1 / kVideoTimeScale
  int audio_rate_ = 0;
  int64_t video_samples_ = 0;
};
