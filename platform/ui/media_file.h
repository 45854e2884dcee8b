// Local media files read with libavformat and decoded with libavcodec:
// what the movie player, the sound players and the camera stand-in play.
// The interface layer decodes files itself rather than through the media
// engine, whose decoders take the devices' framed live streams.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/image.h"

namespace qvt::ui {

// Signed 16-bit interleaved samples.
struct Pcm {
  int sample_rate = 0;
  int channels = 0;  // 1 or 2
  std::vector<int16_t> samples;

  double seconds() const {
    return sample_rate > 0 && channels > 0 ? static_cast<double>(samples.size()) / channels / sample_rate : 0;
  }
};

// Each of NextPicture and ReadAllAudio reads the file for its own track
// and skips the other's packets: one opening serves one of them.
class MediaFile {
 public:
  // Null, with the reason in `error`, when the file cannot be opened or
  // holds neither video nor audio it can decode.
  static std::unique_ptr<MediaFile> Open(const std::filesystem::path& path, std::string* error = nullptr);
  ~MediaFile();
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;

  // Seconds; 0 when unknown.
  double duration() const { return duration_; }
  bool has_video() const;
  bool has_audio() const;
  int width() const;
  int height() const;

  struct Picture {
    double time = 0;  // seconds from the start
    qvt::Image image;  // RGB
  };
  // The next picture in presentation order; none at the end or on a
  // decoding error (failed() tells them apart).
  std::optional<Picture> NextPicture();
  // Back to the start (pictures and audio).
  bool Rewind();
  // The whole audio track, as 16-bit samples at the file's rate (more than
  // two channels are mixed down to two).
  std::optional<Pcm> ReadAllAudio();

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  struct Impl;
  explicit MediaFile(std::unique_ptr<Impl> impl);
  bool ReadPacket(int stream);

  std::unique_ptr<Impl> impl_;
  double duration_ = 0;
  std::string error_;
};

}  // namespace qvt::ui
