/*
 * The base class owns two ring queues and two workers. InputData checks device frames, queues them
 * and wakes the decode worker; InputPCM queues microphone PCM and wakes the talk worker. Each
 * worker runs the subclass's ProcessDecode or ProcessEncode, which loops until stopped, reads its
 * queue and hands results to a callback slot. The ADPCM subclass turns 512-byte payloads into
 * 2,048 bytes of PCM, and 1,024 bytes of PCM into 256-byte blocks.
 */
#include "sdk/media/audio_decode.h"

#include <cstring>

#include "base/log.h"
#include "sdk/common/media_frame.h"
#include "sdk/media/adpcm.h"
#include "sdk/media/frame_input.h"

// ---- CAudioDecode ----------------------------------------------------------

CAudioDecode::CAudioDecode() { talk_queue_.Create(kTalkQueueBytes); }

CAudioDecode::~CAudioDecode() { StopThreads(); }

void CAudioDecode::StopThreads() {
  Stop();
  StopEncode();
}

int CAudioDecode::AllocFrameBuffer(int queue_bytes) { return input_queue_.Create(queue_bytes); }

int CAudioDecode::InputData(const uint8_t* frame, int length) {
  MediaFrameHeader header;
  // Refuses frames whose header cannot be read or whose payload is empty. When the coder names a
  // payload size (512 for ADPCM), the payload must match it exactly. Only header plus payload are
  // queued, so any bytes past them in `length` are dropped.
  if (!ReadWholeFrameHeader(frame, length, &header) || header.len == 0) return 0;
  const uint32_t wanted = FramePayloadBytes();
  if (wanted != 0 && header.len != wanted) return 0;
  const int written = input_queue_.Write(frame, static_cast<int>(kMediaFrameHeaderSize + header.len));
  if (written > 0) decode_worker_.Wake();
  return written;
}

int CAudioDecode::Start() {
  // Returns 1 even when the thread did not start; that case is only logged.
  if (!decode_worker_.Start(&CAudioDecode::DecodeMain, this, "audio-decode")) DebugPrint("audio decode thread did not start");
  return 1;
}

int CAudioDecode::Stop() {
  decode_worker_.Stop();
  return 1;
}

int CAudioDecode::Reset() {
  input_queue_.Reset();
  return 1;
}

int CAudioDecode::SetPCMCallback(PcmCallback callback, void* context) {
  pcm_output_.Set(callback, context);
  return 1;
}

int CAudioDecode::StartEncode() { return talk_worker_.Start(&CAudioDecode::EncodeMain, this, "talk-encode") ? 1 : 0; }

int CAudioDecode::StopEncode() {
  talk_worker_.Stop();
  return 1;
}

int CAudioDecode::SetEncodeCallback(TalkDataCallback callback, void* context) {
  talk_output_.Set(callback, context);
  return 1;
}

int CAudioDecode::InputPCM(const uint8_t* samples, int bytes) {
  // A write larger than the talk queue is refused outright, since even an empty queue could not
  // hold it. That check is what lets the reset-and-retry below succeed.
  if (!samples || bytes <= 0 || bytes > talk_queue_.Capacity()) return 0;
  int written = talk_queue_.Write(samples, bytes);
  if (written == 0) {
    // Talk must not lag: old microphone audio goes, the new stays.
    talk_queue_.Reset();
    written = talk_queue_.Write(samples, bytes);
  }
  if (written > 0) talk_worker_.Wake();
  return written;
}

void CAudioDecode::DecodeMain(void* self) { static_cast<CAudioDecode*>(self)->ProcessDecode(); }
void CAudioDecode::EncodeMain(void* self) { static_cast<CAudioDecode*>(self)->ProcessEncode(); }

// ---- CAudioDecodeAdpcm -----------------------------------------------------

CAudioDecodeAdpcm::CAudioDecodeAdpcm() = default;

// Stops the threads while this class's ProcessDecode and ProcessEncode still exist; the base
// destructor runs only after this part is gone.
CAudioDecodeAdpcm::~CAudioDecodeAdpcm() { StopThreads(); }

void CAudioDecodeAdpcm::ProcessDecode() {
  int16_t pcm[kPcmBufferBytes / 2];
  while (WaitForFrames()) {
    // Drains the queue until it is empty or the worker stops. A failed read while bytes remain
    // queued is tried again.
    while (decoding()) {
      const int length = input_queue_.ReadFrame(&frame_buffer_);
      const uint8_t* frame = frame_buffer_.data();
      if (length <= 0) {
        if (input_queue_.Used() > 0) continue;
        break;
      }
      const uint32_t len = ReadMediaFrameHeader(frame).len;
      if (len != kFramePayload) continue;  // only whole device frames are queued
      AdpcmDecodeBlock(frame + kMediaFrameHeaderSize, len, pcm);
      // Each payload byte gives two 16-bit samples: 512 bytes give 1,024 samples, or 2,048 bytes,
      // which fills pcm exactly.
      DeliverPcm(reinterpret_cast<const uint8_t*>(pcm), static_cast<int>(len * 4));
    }
  }
}

void CAudioDecodeAdpcm::ProcessEncode() {
  int16_t pcm[kTalkBlockBytes / 2];
  uint8_t adpcm[kTalkFrameBytes];
  while (WaitForTalk()) {
    // Only a full 1,024-byte read is encoded: 512 samples into 256 bytes. A shorter read ends the
    // inner loop until the next wake.
    while (talking() && talk_queue_.Read(pcm, kTalkBlockBytes) == kTalkBlockBytes) {
      AdpcmEncodeBlock(pcm, kTalkBlockBytes / 2, adpcm);
      DeliverTalk(adpcm, kTalkFrameBytes);
    }
  }
}
