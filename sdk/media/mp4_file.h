// One MP4 recording on libavformat's mp4 muxer: an H.264 track (90 kHz, a
// fixed duration per sample) and an AAC track as the encoder describes it.
//
// The file is fragmented so that a killed or crashed app still leaves a
// playable recording: after a moov without samples, each fragment (a moof
// and its mdat) reaches the file whole as soon as it is cut, and the closed
// file ends with the muxer's random-access index (mfra). A fragment starts
// at each IDR picture; a longer group of pictures is cut every
// kFragmentVideoMs, and audio that comes without video every
// kFragmentAudioMs, so a kill loses at most about that much.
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
  static constexpr int kFragmentVideoMs = 2000;
  // A second more than video's: while video comes, video decides every cut.
  static constexpr int kFragmentAudioMs = 3000;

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
  // one by the fixed sample duration. `key`: an IDR picture, where decoding
  // can start.
  bool WriteVideo(const uint8_t* sample, size_t size, bool key);
  // One encoded audio packet, time stamps in the encoder's time base.
  bool WriteAudio(AVPacket* packet);
  // Writes the last fragment and the index, and closes the file. False when
  // that failed.
  bool Close();

  int64_t video_samples() const { return video_samples_; }

 private:
  void Discard();
  // Writes the samples taken since the last cut as one fragment.
  bool Cut();

  struct Fragment {
    bool video = false;  // holds video, starting at video_start (1 / kVideoTimeScale)
    bool audio = false;  // holds audio, starting at audio_start (1 / audio rate)
    int64_t video_start = 0;
    int64_t audio_start = 0;
  };

  AVFormatContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::string path_;
  int sample_duration_ = 0;  // in 1 / kVideoTimeScale
  int audio_rate_ = 0;
  int64_t video_samples_ = 0;
  Fragment fragment_;
  bool moov_written_ = false;
  // Video times of the fragments that start inside a group of pictures: the
  // index must not offer them as places to start decoding.
  std::vector<int64_t> unkeyed_starts_;
};
