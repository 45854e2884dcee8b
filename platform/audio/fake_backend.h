// A deterministic audio back end for tests: nothing plays or records by
// itself. The test pumps output queues buffer by buffer and feeds input
// queues with bytes of its choosing, on its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "platform/audio/audio_queue.h"

namespace qvt {

class FakeAudioBackend final : public AudioBackend {
 public:
  FakeAudioBackend() = default;
  FakeAudioBackend(const FakeAudioBackend&) = delete;
  FakeAudioBackend& operator=(const FakeAudioBackend&) = delete;
  ~FakeAudioBackend() override;

  const char* Name() const override { return "fake"; }
  std::unique_ptr<AudioOutputQueue> CreateOutput(const AudioFormat& format, size_t buffer_bytes,
                                                 int buffer_count, AudioRefill refill) override;
  std::unique_ptr<AudioInputQueue> CreateInput(const AudioFormat& format, size_t buffer_bytes,
                                               int buffer_count, AudioCapture capture) override;
  std::unique_ptr<AudioStreamOutput> CreateStreamOutput(const AudioFormat& format,
                                                        size_t buffer_bytes,
                                                        int buffer_count) override;

  // Every running output queue plays its oldest queued buffer (appended to
  // Played()), refills it and queues it again, and every playing stream
  // output plays its oldest queued piece; `count` times. Returns the bytes
  // played.
  size_t PlayBuffers(int count);
  // Everything played so far, in order.
  std::vector<uint8_t> Played() const;
  void ClearPlayed();

  // Hands the bytes to every running input queue in buffer-sized pieces; a
  // tail shorter than a buffer waits for the next call.
  void Capture(const uint8_t* data, size_t size);

  // Makes the next creations fail, as a missing device would.
  void FailCreation(bool fail);

  struct Counts {
    int outputs_created = 0, outputs_open = 0, outputs_running = 0;
    int inputs_created = 0, inputs_open = 0, inputs_running = 0;
    int streams_created = 0, streams_open = 0;
  };
  Counts counts() const;
  size_t output_buffer_bytes() const;  // of the last output queue made
  int output_buffer_count() const;
  size_t input_buffer_bytes() const;  // of the last input queue made
  float volume() const;               // last volume set on any output
  // Pieces queued and not yet played, over every stream output.
  size_t stream_pending() const;

  class Output;
  class Input;
  class Stream;

 private:
  friend class Output;
  friend class Input;
  friend class Stream;

  mutable std::mutex mutex_;
  std::set<Output*> outputs_;
  std::set<Input*> inputs_;
  std::set<Stream*> streams_;
  std::vector<uint8_t> played_;
  bool fail_ = false;
  int outputs_created_ = 0;
  int inputs_created_ = 0;
  int streams_created_ = 0;
  size_t output_buffer_bytes_ = 0;
  int output_buffer_count_ = 0;
  size_t input_buffer_bytes_ = 0;
  float volume_ = 1.0f;
};

// Installs a backend as the default for the scope of a test.
class ScopedAudioBackend {
 public:
  explicit ScopedAudioBackend(AudioBackend* backend) { SetDefaultAudioBackend(backend); }
  ~ScopedAudioBackend() { SetDefaultAudioBackend(nullptr); }
  ScopedAudioBackend(const ScopedAudioBackend&) = delete;
  ScopedAudioBackend& operator=(const ScopedAudioBackend&) = delete;
};

}  // namespace qvt
