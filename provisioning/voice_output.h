// The output side of the sound-wave player: where rendered PCM goes (the
// speaker through the platform's audio layer, or a WAV file written when the
// playback ends), the optional background WAV mixed under the tones, and the
// PCM player loop that moves full buffers from the pool to the output.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "platform/audio/audio_queue.h"
#include "provisioning/voice_tone.h"

struct PcmFormat {
  int sample_rate = kVoiceSampleRate;
  int channels = 1;
  int bits = 16;
  size_t write_size = kVoiceBufferBytes;
};

// The six output operations; one playback runs Open, Start, Write...,
// Wait, Stop, Close on the player thread.
class PcmOutput {
 public:
  virtual ~PcmOutput() = default;
  virtual void Open(const PcmFormat& format) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // Returns the bytes taken (at most the write size).
  virtual size_t Write(const uint8_t* data, size_t length) = 0;
  // Returns when everything written has been played.
  virtual void Wait() = 0;
  virtual void Close() = 0;
};

// Plays through a stream output of the audio back end: three buffers in
// flight; a write waits, polling every 5 ms on the clock, until one has been
// played. Without a device the samples are dropped and the playback goes on.
class OpenAlPcmOutput final : public PcmOutput {
 public:
  static constexpr int kBuffers = 3;

  // `backend` nullptr: the default back end at each Open.
  OpenAlPcmOutput(qvt::AudioBackend* backend, qvt::Clock& clock) : backend_(backend), clock_(clock) {}

  void Open(const PcmFormat& format) override;
  void Start() override;
  void Stop() override;
  size_t Write(const uint8_t* data, size_t length) override;
  void Wait() override;
  void Close() override;

 private:
  qvt::AudioBackend* backend_;
  qvt::Clock& clock_;
  PcmFormat format_;
  std::unique_ptr<qvt::AudioStreamOutput> stream_;
};

// Captures what is written into a 3 MB area (a write that no longer fits
// starts the capture over) and writes it as a WAV file on Close.
class WavFilePcmOutput final : public PcmOutput {
 public:
  static constexpr size_t kCaptureBytes = 0x300000;
  static constexpr size_t kMaxFileName = 63;

  // False (the name unchanged) for an empty name or one over 63 bytes.
  bool SetFileName(std::string_view name);
  std::string file_name() const;

  void Open(const PcmFormat& format) override;
  void Start() override {}
  void Stop() override {}
  size_t Write(const uint8_t* data, size_t length) override;
  void Wait() override {}
  void Close() override;

 private:
  mutable std::mutex name_mutex_;
  std::string file_name_ = "player.wav";
  PcmFormat format_;
  std::vector<uint8_t> capture_;
  size_t position_ = 0;
};

// The 44-byte header of a 16-bit PCM WAV file with `data_bytes` of samples.
std::vector<uint8_t> VoiceWavHeader(const PcmFormat& format, uint32_t data_bytes);

// A WAV file mixed under the output, repeated after a gap of silence.
class BackgroundWav {
 public:
  // Reads the file's canonical 44-byte header and its data. False (nothing
  // mixed) when it is not a RIFF/WAVE file.
  bool Load(const char* path, int gap_ms);
  void Clear();
  bool loaded() const { return !data_.empty(); }
  // Mixes into every byte of `buffer`, each taken as a signed 8-bit value.
  void Mix(uint8_t* buffer, size_t length);

 private:
  int channels_ = 0, bits_ = 0, sample_rate_ = 0, byte_rate_ = 0;
  std::vector<uint8_t> data_;
  int gap_ms_ = 0;
  size_t position_ = 0;
  size_t gap_left_ = 0;
};

// Moves full buffers from the pool to the output until the end marker, or
// until stopped, then lets the output drain and closes it.
class PcmPlayer {
 public:
  explicit PcmPlayer(PcmBufferPool& pool) : pool_(pool) {}

  // Takes effect at the next playback.
  void SetOutput(PcmOutput* output);
  // Marks the player playing; called before the player thread starts, so a
  // stop that comes before the loop runs is not lost.
  void Arm() { playing_.store(true); }
  // The output loop; runs on the player thread.
  void Run();
  // Ends the loop after the buffer being written.
  void StopAfterCurrent() { playing_.store(false); }
  bool playing() const { return playing_.load(); }

  int SetMixWav(const char* path, int gap_ms);

 private:
  PcmBufferPool& pool_;
  std::atomic<bool> playing_{false};
  std::mutex mutex_;  // guards the output choice and the background WAV
  PcmOutput* output_ = nullptr;
  BackgroundWav background_;
};
