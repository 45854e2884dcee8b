/*
 * Moves a fixed set of PCM buffers between an empty queue and a full queue under one mutex and
 * condition variable, and renders sine tones into them. Generate takes empty buffers and writes
 * two bytes per sample. It passes each buffer to the full queue when it fills, and once more at
 * the end. A consumer hands buffers back with PutEmpty, and Reset recovers whatever is left in the
 * full queue between playbacks.
 */
#include "provisioning/voice_tone.h"

#include <algorithm>
#include <cmath>

// Every buffer is owned by buffers_ and starts in the empty queue at its full byte size. The full
// queue allows count + 1 entries, so the end marker always fits alongside all real buffers.
PcmBufferPool::PcmBufferPool(int count, size_t bytes)
    : empty_capacity_(static_cast<size_t>(count)), full_capacity_(static_cast<size_t>(count) + 1) {
  for (int i = 0; i < count; ++i) {
    auto buffer = std::make_unique<PcmBuffer>();
    buffer->data.assign(bytes, 0);
    buffer->size = bytes;
    empty_.push_back(buffer.get());
    buffers_.push_back(std::move(buffer));
  }
}

void PcmBufferPool::Put(std::deque<PcmBuffer*>& queue, size_t capacity, PcmBuffer* buffer) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Both queues share one condition variable, so every change wakes all waiters and each waiter
  // rechecks its own queue.
  changed_.wait(lock, [&] { return queue.size() < capacity; });
  queue.push_back(buffer);
  changed_.notify_all();
}

PcmBuffer* PcmBufferPool::Get(std::deque<PcmBuffer*>& queue) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !queue.empty(); });
  PcmBuffer* buffer = queue.front();
  queue.pop_front();
  changed_.notify_all();
  return buffer;
}

PcmBuffer* PcmBufferPool::GetEmpty() { return Get(empty_); }
PcmBuffer* PcmBufferPool::GetFull() { return Get(full_); }
void PcmBufferPool::PutEmpty(PcmBuffer* buffer) { Put(empty_, empty_capacity_, buffer); }
void PcmBufferPool::PutFull(PcmBuffer* buffer) { Put(full_, full_capacity_, buffer); }

void PcmBufferPool::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (PcmBuffer* buffer : full_) {
    // Skipping the end marker means GetEmpty never hands it to the generator.
    if (buffer != &end_marker_) empty_.push_back(buffer);
  }
  full_.clear();
  changed_.notify_all();
}

void SignalGenerator::Generate(const VoiceTone* tones, int count, int ms) {
  if (!running() || count < 1 || ms < 1) return;
  count = std::min(count, MAX_GEN_COUNT);
  // Example: 65 ms gives scaled 2866500, so 2866 samples with the window centred at sample 1433.
  const int64_t scaled = int64_t{kVoiceSampleRate} * ms;
  if (scaled < 1000) return;
  const int64_t samples = scaled / 1000;
  const int64_t half = scaled / 2000;

  int amplitude[MAX_GEN_COUNT];
  float step[MAX_GEN_COUNT];
  float phase[MAX_GEN_COUNT];
  const double volume = volume_.load();
  for (int k = 0; k < count; ++k) {
    // The volume is not range-checked: samples wrap. Only the int cast is
    // kept defined for absurd volumes.
    const double a = kVoiceAmplitude * volume * tones[k].volume;
    amplitude[k] = std::isfinite(a) ? static_cast<int>(std::clamp(a, -16777216.0, 16777216.0)) : 0;
    // Phase step in radians per sample: a 15000 Hz tone advances about 2.137 per sample at 44100
    // Hz.
    step[k] = static_cast<float>(tones[k].frequency) / static_cast<float>(kVoiceSampleRate) * 2.0f * 3.1415927f;
    phase[k] = 0.0f;
  }

  PcmBuffer* buffer = pool_.GetEmpty();
  buffer->fill = 0;
  const double h = static_cast<double>(half);
  // A Stop call ends this loop at the next sample; the buffer in hand still goes to the full queue
  // below.
  for (int64_t i = 0; i < samples && running(); ++i) {
    const double d = static_cast<double>(i - half);
    // Half-circle window: 0 at the first sample, 1 at sample `half`, falling back toward 0 at the
    // end.
    const double window = std::sqrt(1.0 - d * d / (h * h));
    int sample = 0;
    for (int k = 0; k < count; ++k) {
      const int scaled_amplitude = static_cast<int>(amplitude[k] * window);
      sample += static_cast<int>(std::sin(static_cast<double>(phase[k])) * scaled_amplitude);
      phase[k] += step[k];
    }
    // Flushes once two more bytes would not fit. With 4096-byte buffers that happens after 2048
    // samples, so a 2866-sample tone fills one buffer and sends the remaining 1636 bytes as a
    // partly filled buffer.
    if (buffer->fill >= buffer->size - 1) {
      buffer->sequence = sequence_++;
      pool_.PutFull(buffer);
      buffer = pool_.GetEmpty();
      buffer->fill = 0;
    }
    // 16-bit little-endian; the value wraps to 16 bits.
    buffer->data[buffer->fill++] = static_cast<uint8_t>(sample & 0xFF);
    buffer->data[buffer->fill++] = static_cast<uint8_t>((sample >> 8) & 0xFF);
  }
  buffer->sequence = sequence_++;
  pool_.PutFull(buffer);
}
