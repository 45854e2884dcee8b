// AAC-LC encoding of the device's audio for recordings, on libavcodec's
// native AAC encoder. It takes float planar samples: the 16-bit PCM handed in
// is converted on the way.
#pragma once

#include <cstdint>
#include <functional>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CAacEncoder {
 public:
  static constexpr int kBitRate = 24000;  // plenty for 8 kHz speech and room sound

  CAacEncoder() = default;
  ~CAacEncoder();
  CAacEncoder(const CAacEncoder&) = delete;
  CAacEncoder& operator=(const CAacEncoder&) = delete;

  // One packet with its time stamps in the encoder's time base (1 / rate).
  using PacketSink = std::function<void(AVPacket* packet)>;

  // Opens the encoder for 16-bit PCM at `sample_rate` with `channels`
  // (interleaved). 1 opened, 0 failed. An open encoder is closed first.
  int OpenEncoder(int sample_rate, int channels, int bits);
  void Close();
  bool is_open() const { return context_ != nullptr; }
  // Samples per channel that each Encode call takes (1,024 for AAC-LC).
  int input_samples() const;
  // The open encoder: its parameters and decoder configuration (extradata)
  // describe the MP4 audio track.
  const AVCodecContext* context() const { return context_; }

  // Encodes one block of input_samples() samples per channel. Packets come
  // out through `sink` (none at first, while the encoder fills its look-
  // ahead). Returns the AAC bytes produced, or -1 on error.
  int Encode(const int16_t* pcm, const PacketSink& sink);
  // Ends the stream: the packets still held come out. Returns the bytes.
  int Flush(const PacketSink& sink);

 private:
  int Drain(const PacketSink& sink);

  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int64_t next_pts_ = 0;
};
