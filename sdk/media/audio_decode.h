// Device audio for one play instance: a decode thread turns queued ADPCM
// frames into PCM for the PCM output, and a talk thread turns microphone
// PCM into ADPCM blocks for the talk output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/common/ring_buffer.h"
#include "sdk/media/worker.h"

// Decoded device audio: 8000 Hz mono signed 16-bit. Runs on the decode thread.
using PcmCallback = void (*)(const uint8_t* samples, int bytes, void* context);
// Encoded talk audio (ADPCM). Runs on the talk thread.
using TalkDataCallback = void (*)(const uint8_t* data, int bytes, void* context);

class CAudioDecode {
 public:
  static constexpr int kInputQueueBytes = 1024;  // what play instances ask for: one frame
  static constexpr int kTalkQueueBytes = 16384;
  static constexpr int kTalkBlockBytes = 1024;   // PCM taken per talk block
  static constexpr int kPcmBufferBytes = 2048;   // PCM of one 512-byte frame

  CAudioDecode();
  virtual ~CAudioDecode();
  CAudioDecode(const CAudioDecode&) = delete;
  CAudioDecode& operator=(const CAudioDecode&) = delete;

  // Makes the input queue; the result of CRingBuffer::Create.
  int AllocFrameBuffer(int queue_bytes);
  // Queues one frame (header and payload, `length` bytes): bytes queued, or
  // 0 when refused (bad length, payload the coder does not take, full queue).
  virtual int InputData(const uint8_t* frame, int length);
  // Starts the decode thread when none runs. 1.
  virtual int Start();
  // Ends and joins the decode thread. 1.
  virtual int Stop();
  // Empties the input queue. 1.
  virtual int Reset();
  // Sets the PCM output; a call in progress finishes first. 1.
  int SetPCMCallback(PcmCallback callback, void* context);

  // Starts the talk thread when none runs: 1, or 0 when it cannot start.
  int StartEncode();
  // Ends and joins the talk thread. 1.
  int StopEncode();
  // Sets the talk output; a call in progress finishes first. 1.
  int SetEncodeCallback(TalkDataCallback callback, void* context);
  // Writes microphone PCM into the talk queue; when it is full, the old
  // audio is dropped and the new written. Bytes written (0 when more than
  // the queue holds).
  int InputPCM(const uint8_t* samples, int bytes);

 protected:
  // Payload size the coder takes (0: any).
  virtual uint32_t FramePayloadBytes() const { return 0; }
  // Thread bodies; they run until their run flag is cleared.
  virtual void ProcessDecode() = 0;
  virtual void ProcessEncode() = 0;
  // Owners of the bodies stop both threads before they go away.
  void StopThreads();

  // Block until there is work or the thread is stopped; false on stop.
  bool WaitForFrames() { return decode_worker_.WaitForWork(); }
  bool WaitForTalk() { return talk_worker_.WaitForWork(); }
  bool decoding() const { return decode_worker_.running(); }
  bool talking() const { return talk_worker_.running(); }
  void DeliverPcm(const uint8_t* samples, int bytes) { pcm_output_.Call(samples, bytes); }
  void DeliverTalk(const uint8_t* data, int bytes) { talk_output_.Call(data, bytes); }

  CRingBuffer input_queue_;
  CRingBuffer talk_queue_;
  std::vector<uint8_t> frame_buffer_;  // grown to the largest frame taken

 private:
  static void DecodeMain(void* self);
  static void EncodeMain(void* self);

  WakeableWorker decode_worker_;
  WakeableWorker talk_worker_;
  CallbackSlot<const uint8_t*, int> pcm_output_;
  CallbackSlot<const uint8_t*, int> talk_output_;
};

// IMA ADPCM: 512-byte device frames become 1,024 samples (2,048 bytes);
// 1,024 bytes of microphone PCM become 256-byte talk blocks.
class CAudioDecodeAdpcm final : public CAudioDecode {
 public:
  static constexpr uint32_t kFramePayload = 512;
  static constexpr int kTalkFrameBytes = 256;

  CAudioDecodeAdpcm();
  ~CAudioDecodeAdpcm() override;

 protected:
  uint32_t FramePayloadBytes() const override { return kFramePayload; }
  void ProcessDecode() override;
  void ProcessEncode() override;
};
