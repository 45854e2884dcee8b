// Playing decoded device audio and capturing the microphone through the
// platform's audio queues (platform/audio), 8000 Hz mono 16-bit.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/audio/audio_queue.h"
#include "sdk/common/ring_buffer.h"
#include "sdk/media/worker.h"

// ---- output ----------------------------------------------------------------

class CAudioPlayer {
 public:
  static constexpr int kPcmQueueBytes = 1048576;

  CAudioPlayer();
  virtual ~CAudioPlayer() = default;
  CAudioPlayer(const CAudioPlayer&) = delete;
  CAudioPlayer& operator=(const CAudioPlayer&) = delete;

  virtual int Start() { return 1; }
  // The base drops the queued PCM.
  virtual int Stop();
  // Queues PCM for playback: bytes queued, or 0 when the queue is full (the
  // samples are dropped).
  virtual int Write(const uint8_t* samples, int bytes) = 0;

 protected:
  CRingBuffer pcm_queue_;
};

// Plays the PCM queue in chunks of 12,000 bytes (750 ms): each time the
// output wants a buffer it gets the next whole chunk when that much is
// queued, and silence otherwise. Two buffers are queued at once, so the
// device never waits while one is being refilled.
class CIOSPCMPlayer final : public CAudioPlayer {
 public:
  static constexpr int kChunkBytes = 12000;
  static constexpr int kBufferCount = 2;

  // `backend` null: the default audio back end. The chunk size may be set
  // smaller for tests; it is rounded down to whole samples.
  explicit CIOSPCMPlayer(qvt::AudioBackend* backend = nullptr, int chunk_bytes = kChunkBytes,
                         int buffer_count = kBufferCount);
  ~CIOSPCMPlayer() override;

  // Starts playing (re-creating the output after a Stop): 1, or 0 when no
  // output could be had; the player then stays silent.
  int Start() override;
  // Stops at once and disposes of the output. 1.
  int Stop() override;
  int Write(const uint8_t* samples, int bytes) override;

  bool has_output();

 private:
  bool CreateOutput();  // under mutex_
  size_t Refill(uint8_t* buffer, size_t capacity);

  qvt::AudioBackend* backend_;
  const size_t chunk_bytes_;
  const int buffer_count_;
  std::mutex mutex_;
  std::unique_ptr<qvt::AudioOutputQueue> output_;
  bool started_ = false;
};

// ---- input -----------------------------------------------------------------

// Captured microphone PCM. Runs on the audio input's thread.
using RecorderDataCallback = void (*)(const uint8_t* samples, int bytes, void* context);

class CAudioRecorder {
 public:
  CAudioRecorder() = default;
  virtual ~CAudioRecorder() = default;
  CAudioRecorder(const CAudioRecorder&) = delete;
  CAudioRecorder& operator=(const CAudioRecorder&) = delete;

  // Sets the data output; a call in progress finishes first.
  void SetCallback(RecorderDataCallback callback, void* context) { output_.Set(callback, context); }
  virtual int Start() = 0;
  virtual int Stop() = 0;

 protected:
  void Deliver(const uint8_t* samples, int bytes) { output_.Call(samples, bytes); }

 private:
  CallbackSlot<const uint8_t*, int> output_;
};

// Captures in three buffers of 2,048 bytes (1,024 samples, 128 ms).
class CIOSPCMRecorder final : public CAudioRecorder {
 public:
  static constexpr int kBufferCount = 3;

  explicit CIOSPCMRecorder(qvt::AudioBackend* backend = nullptr);
  ~CIOSPCMRecorder() override;

  // 1 when capturing; 0 when there is no input or it did not start.
  int Start() override;
  // Stops capturing and disposes of the input. 1.
  int Stop() override;

  static int BufferBytes();
  bool has_input();

 private:
  bool CreateInput();  // under mutex_

  qvt::AudioBackend* backend_;
  std::mutex mutex_;
  std::unique_ptr<qvt::AudioInputQueue> input_;
  bool started_ = false;
};
