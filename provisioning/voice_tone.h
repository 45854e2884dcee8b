// The tone side of the sound-wave player: a small pool of PCM buffers that
// the encoder thread fills and the player thread empties, and the signal
// generator that renders windowed sine tones into it (44100 Hz, mono,
// 16-bit little-endian).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

inline constexpr int kVoiceSampleRate = 44100;
inline constexpr int kVoiceAmplitude = 32768;  // also selects 16-bit samples
inline constexpr size_t kVoiceBufferBytes = 4096;
inline constexpr int kVoicePoolBuffers = 4;
inline constexpr int kVoiceToneMs = 65;
inline constexpr int MAX_GEN_COUNT = 4;

struct PcmBuffer {
  std::vector<uint8_t> data;
  size_t fill = 0;
  size_t size = 0;
  uint32_t sequence = 0;
};

// Buffers move empty -> encoder -> full -> player -> empty. The full queue
// has one place more than there are buffers, for the end marker.
class PcmBufferPool {
 public:
  PcmBufferPool(int count, size_t bytes);
  PcmBufferPool(const PcmBufferPool&) = delete;
  PcmBufferPool& operator=(const PcmBufferPool&) = delete;

  // Block until a buffer is there.
  PcmBuffer* GetEmpty();
  PcmBuffer* GetFull();
  // Block while the target queue is full.
  void PutEmpty(PcmBuffer* buffer);
  void PutFull(PcmBuffer* buffer);

  // The buffer with no data that ends a playback.
  PcmBuffer* end_marker() { return &end_marker_; }
  // Puts every buffer left in the full queue back into the empty queue and
  // drops the end marker. Only while neither thread uses the pool.
  void Reset();

 private:
  void Put(std::deque<PcmBuffer*>& queue, size_t capacity, PcmBuffer* buffer);
  PcmBuffer* Get(std::deque<PcmBuffer*>& queue);

  std::vector<std::unique_ptr<PcmBuffer>> buffers_;
  PcmBuffer end_marker_;
  const size_t empty_capacity_;
  const size_t full_capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<PcmBuffer*> empty_;
  std::deque<PcmBuffer*> full_;
};

struct VoiceTone {
  double frequency = 0;  // Hz
  double volume = 1.0;   // times the generator's volume
};

class SignalGenerator {
 public:
  explicit SignalGenerator(PcmBufferPool& pool) : pool_(pool) {}

  void Start() { running_.store(true); }
  // Ends the tone being rendered at its next sample.
  void Stop() { running_.store(false); }
  bool running() const { return running_.load(); }

  // Scales the amplitude of the tones that follow; not range-checked.
  void SetVolume(double volume) { volume_.store(volume); }
  double volume() const { return volume_.load(); }

  // Renders `count` (at most MAX_GEN_COUNT) summed tones for `ms`
  // milliseconds into pool buffers, under a half-circle window that starts
  // at zero; the last, partly filled buffer goes to the full queue too.
  // Does nothing while the generator is stopped.
  void Generate(const VoiceTone* tones, int count, int ms);

 private:
  PcmBufferPool& pool_;
  std::atomic<bool> running_{false};
  std::atomic<double> volume_{1.0};
  uint32_t sequence_ = 0;
};
