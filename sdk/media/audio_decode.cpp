#include "sdk/media/audio_decode.h"

#include <cstring>

#include "sdk/common/media_frame.h"
#include "sdk/common/util.h"
#include "sdk/media/adpcm.h"

// ---- CAudioDecode ----------------------------------------------------------

CAudioDecode::CAudioDecode() : frame_buffer_(new uint8_t[kMaxFrameSize]) { talk_queue_.Create(kTalkQueueBytes); }

CAudioDecode::~CAudioDecode() { StopThreads(); }

void CAudioDecode::StopThreads() {
  Stop();
  StopEncode();
}

int CAudioDecode::AllocFrameBuffer(int queue_bytes) { return input_queue_.Create(queue_bytes); }

int CAudioDecode::InputData(const uint8_t* frame, int length) {
  if (!frame || length < static_cast<int>(kMediaFrameHeaderSize)) return 0;
  const MediaFrameHeader header = ReadMediaFrameHeader(frame);
  if (header.len == 0 || !IsValidFramePayload(header.len) ||
      header.len > static_cast<uint32_t>(length) - kMediaFrameHeaderSize) {
    return 0;
  }
  const uint32_t wanted = FramePayloadBytes();
  if (wanted != 0 && header.len != wanted) return 0;
  const int written = input_queue_.Write(frame, static_cast<int>(kMediaFrameHeaderSize + header.len));
  if (written > 0) frame_available_.Signal();
  return written;
}

int CAudioDecode::Start() {
  CAutoLock lock(decode_start_stop_);
  if (!decode_thread_.HasThread()) {
    decode_run_ = true;
    if (decode_thread_.Start(&CAudioDecode::DecodeMain, this) != 1) {
      decode_run_ = false;
      DebugPrint("audio decode thread did not start");
    }
  }
  return 1;
}

int CAudioDecode::Stop() {
  CAutoLock lock(decode_start_stop_);
  decode_run_ = false;
  frame_available_.Signal();
  decode_thread_.Join();
  return 1;
}

int CAudioDecode::Reset() {
  input_queue_.Reset();
  return 1;
}

int CAudioDecode::SetPCMCallback(PcmCallback callback, void* context) {
  std::lock_guard<std::mutex> lock(pcm_mutex_);
  pcm_callback_ = callback;
  pcm_context_ = context;
  return 1;
}

int CAudioDecode::StartEncode() {
  CAutoLock lock(talk_start_stop_);
  if (talk_thread_.HasThread()) return 1;
  talk_run_ = true;
  if (talk_thread_.Start(&CAudioDecode::EncodeMain, this) != 1) {
    talk_run_ = false;
    return 0;
  }
  return 1;
}

int CAudioDecode::StopEncode() {
  CAutoLock lock(talk_start_stop_);
  talk_run_ = false;
  talk_available_.Signal();
  talk_thread_.Join();
  return 1;
}

int CAudioDecode::SetEncodeCallback(TalkDataCallback callback, void* context) {
  std::lock_guard<std::mutex> lock(talk_mutex_);
  talk_callback_ = callback;
  talk_context_ = context;
  return 1;
}

int CAudioDecode::InputPCM(const uint8_t* samples, int bytes) {
  if (!samples || bytes <= 0 || bytes > talk_queue_.Capacity()) return 0;
  int written = talk_queue_.Write(samples, bytes);
  if (written == 0) {
    // Talk must not lag: old microphone audio goes, the new stays.
    talk_queue_.Reset();
    written = talk_queue_.Write(samples, bytes);
  }
  if (written > 0) talk_available_.Signal();
  return written;
}

bool CAudioDecode::WaitForFrames() {
  if (!decode_run_) return false;
  frame_available_.Wait();
  return decode_run_.load();
}

bool CAudioDecode::WaitForTalk() {
  if (!talk_run_) return false;
  talk_available_.Wait();
  return talk_run_.load();
}

void CAudioDecode::DeliverPcm(const uint8_t* samples, int bytes) {
  std::lock_guard<std::mutex> lock(pcm_mutex_);
  if (pcm_callback_) pcm_callback_(samples, bytes, pcm_context_);
}

void CAudioDecode::DeliverTalk(const uint8_t* data, int bytes) {
  std::lock_guard<std::mutex> lock(talk_mutex_);
  if (talk_callback_) talk_callback_(data, bytes, talk_context_);
}

void CAudioDecode::DecodeMain(void* self) { static_cast<CAudioDecode*>(self)->ProcessDecode(); }
void CAudioDecode::EncodeMain(void* self) { static_cast<CAudioDecode*>(self)->ProcessEncode(); }

// ---- CAudioDecodeAdpcm -----------------------------------------------------

CAudioDecodeAdpcm::CAudioDecodeAdpcm() = default;

CAudioDecodeAdpcm::~CAudioDecodeAdpcm() { StopThreads(); }

void CAudioDecodeAdpcm::DecodeBlock(const uint8_t* in, size_t size, int16_t* out) { AdpcmDecodeBlock(in, size, out); }

void CAudioDecodeAdpcm::EncodeBlock(const int16_t* in, size_t count, uint8_t* out) { AdpcmEncodeBlock(in, count, out); }

void CAudioDecodeAdpcm::ProcessDecode() {
  int16_t pcm[kPcmBufferBytes / 2];
  uint8_t* frame = frame_buffer_.get();
  while (WaitForFrames()) {
    while (decoding()) {
      const int length = input_queue_.ReadFrame(frame, kMaxFrameSize);
      if (length <= 0) {
        if (input_queue_.Used() > 0) continue;
        break;
      }
      const uint32_t len = ReadMediaFrameHeader(frame).len;
      if (len != kFramePayload) continue;  // only whole device frames are queued
      AdpcmDecodeBlock(frame + kMediaFrameHeaderSize, len, pcm);
      DeliverPcm(reinterpret_cast<const uint8_t*>(pcm), static_cast<int>(len * 4));
    }
  }
}

void CAudioDecodeAdpcm::ProcessEncode() {
  int16_t pcm[kTalkBlockBytes / 2];
  uint8_t adpcm[kTalkFrameBytes];
  while (WaitForTalk()) {
    while (talking() && talk_queue_.Read(pcm, kTalkBlockBytes) == kTalkBlockBytes) {
      AdpcmEncodeBlock(pcm, kTalkBlockBytes / 2, adpcm);
      DeliverTalk(adpcm, kTalkFrameBytes);
    }
  }
}
