// Audio queues on OpenAL Soft: one device and context per output queue (a
// streaming source fed from a small ring of buffers) and a capture device
// per input queue. Each queue runs one thread that refills or drains it.
// Stream outputs also get a device and context each, but no thread: the
// caller queues pieces on one source and polls it.
#pragma once

#include "platform/audio/audio_queue.h"

namespace qvt {

class OpenAlBackend final : public AudioBackend {
 public:
  const char* Name() const override { return "openal"; }
  std::unique_ptr<AudioOutputQueue> CreateOutput(const AudioFormat& format, size_t buffer_bytes,
                                                 int buffer_count, AudioRefill refill) override;
  std::unique_ptr<AudioInputQueue> CreateInput(const AudioFormat& format, size_t buffer_bytes,
                                               int buffer_count, AudioCapture capture) override;
  std::unique_ptr<AudioStreamOutput> CreateStreamOutput(const AudioFormat& format,
                                                        size_t buffer_bytes,
                                                        int buffer_count) override;
};

}  // namespace qvt
