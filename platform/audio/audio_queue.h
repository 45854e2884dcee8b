// Audio output and input queues: the platform's stand-in for buffered PCM
// playback and capture. A queue owns a few buffers; an output queue asks its
// refill function for the next buffer whenever one has been played, an input
// queue hands every captured buffer to its capture function. Both functions
// run on the queue's own thread (or, with the fake back end, on the thread
// that pumps it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace qvt {

struct AudioFormat {
  int sample_rate = 8000;
  int channels = 1;
  int bits_per_sample = 16;

  int BytesPerFrame() const { return channels * bits_per_sample / 8; }
  bool Valid() const {
    return sample_rate > 0 && (channels == 1 || channels == 2) &&
           (bits_per_sample == 8 || bits_per_sample == 16);
  }
};

// Fills `buffer` with up to `capacity` bytes and returns how many it wrote;
// the queue plays silence for the rest.
using AudioRefill = std::function<size_t(uint8_t* buffer, size_t capacity)>;
// Receives one captured buffer; the bytes are valid only during the call.
using AudioCapture = std::function<void(const uint8_t* data, size_t size)>;

class AudioOutputQueue {
 public:
  virtual ~AudioOutputQueue() = default;
  // Primes every buffer through the refill function and starts playing.
  // False when the device refused.
  virtual bool Start() = 0;
  // Stops at once and drops what was queued. Returns when no refill call
  // runs any more. Safe to call when not started.
  virtual void Stop() = 0;
  // 0.0 (silent) to 1.0 (unchanged).
  virtual void SetVolume(float volume) = 0;
};

class AudioInputQueue {
 public:
  virtual ~AudioInputQueue() = default;
  virtual bool Start() = 0;
  // Stops at once; returns when no capture call runs any more.
  virtual void Stop() = 0;
};

// A push-style output with no thread of its own: the caller hands it pieces
// of PCM, each played once and in order, and polls its progress. Suits a
// producer that paces itself by the output, as a tone player does.
class AudioStreamOutput {
 public:
  virtual ~AudioStreamOutput() = default;
  // Queues one piece of 1 to buffer_bytes bytes (whole frames) when a
  // buffer is free, taking back the ones already played first. False when
  // every buffer is still queued, or for a piece of another size.
  virtual bool TryQueue(const uint8_t* data, size_t size) = 0;
  // Plays what is queued; also resumes a stream that ran dry.
  virtual void Play() = 0;
  // Stops at once and drops what is queued.
  virtual void Stop() = 0;
  // True while queued audio is being played.
  virtual bool Playing() = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual const char* Name() const = 0;
  // nullptr when the format, the sizes or the device are refused.
  virtual std::unique_ptr<AudioOutputQueue> CreateOutput(const AudioFormat& format,
                                                         size_t buffer_bytes, int buffer_count,
                                                         AudioRefill refill) = 0;
  virtual std::unique_ptr<AudioInputQueue> CreateInput(const AudioFormat& format,
                                                       size_t buffer_bytes, int buffer_count,
                                                       AudioCapture capture) = 0;
  // nullptr when the format, the sizes or the device are refused, or the
  // back end has no stream outputs.
  virtual std::unique_ptr<AudioStreamOutput> CreateStreamOutput(const AudioFormat& /*format*/,
                                                                size_t /*buffer_bytes*/,
                                                                int /*buffer_count*/) {
    return nullptr;
  }
};

// The back end new players and recorders use: OpenAL Soft unless a test
// installed another one.
AudioBackend& DefaultAudioBackend();
// Installs `backend` as the default (nullptr goes back to OpenAL Soft). The
// caller keeps it alive while it is installed.
void SetDefaultAudioBackend(AudioBackend* backend);

// Puts the shared audio session into play-and-record with output to the
// speaker. Desktop audio has no such session: nothing to do, always true.
bool ActivateAudioSession();

}  // namespace qvt
