/*
 * CAudioPlayer keeps a 1 MiB PCM ring queue that Write fills. CIOSPCMPlayer empties it into a
 * platform output queue through the Refill callback, one whole chunk at a time. CIOSPCMRecorder
 * builds a platform input queue whose capture callback passes each buffer to the recorder's
 * callback slot. Both build their queue in the constructor, and again in Start after a Stop. Stop
 * takes the queue out under mutex_ and stops it after the lock is released.
 */
#include "sdk/media/audio_output.h"

#include <algorithm>

#include "base/log.h"

namespace {

// The stream both queues carry: 8000 Hz, mono, signed 16-bit, packed.
constexpr qvt::AudioFormat kStreamFormat{8000, 1, 16};

// A null backend means the default audio back end.
qvt::AudioBackend* Resolve(qvt::AudioBackend* backend) {
  return backend ? backend : &qvt::DefaultAudioBackend();
}

}  // namespace

// ---- CAudioPlayer ----------------------------------------------------------

CAudioPlayer::CAudioPlayer() { pcm_queue_.Create(kPcmQueueBytes); }

int CAudioPlayer::Stop() {
  pcm_queue_.Reset();
  return 1;
}

// ---- CIOSPCMPlayer ---------------------------------------------------------

CIOSPCMPlayer::CIOSPCMPlayer(qvt::AudioBackend* backend, int chunk_bytes, int buffer_count)
    : backend_(Resolve(backend)),
      chunk_bytes_(static_cast<size_t>(std::max(chunk_bytes, 2)) / 2 * 2),
      buffer_count_(std::max(buffer_count, 2)) {
  // The chunk is rounded down to an even byte count, at least 2: 12001 gives 12000, 1 gives 2. The
  // buffer count is at least 2. When CreateOutput fails, output_ stays null and Start tries again.
  std::lock_guard<std::mutex> lock(mutex_);
  CreateOutput();
  qvt::ActivateAudioSession();
}

CIOSPCMPlayer::~CIOSPCMPlayer() {
  std::unique_ptr<qvt::AudioOutputQueue> output;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    output = std::move(output_);
    started_ = false;
  }
  if (output) output->Stop();  // no refill runs after this
}

bool CIOSPCMPlayer::CreateOutput() {
  // The refill lambda holds `this`, so the output must be stopped before the player goes away; the
  // destructor does this.
  output_ = backend_->CreateOutput(kStreamFormat, chunk_bytes_, buffer_count_,
                                   [this](uint8_t* buffer, size_t capacity) { return Refill(buffer, capacity); });
  if (!output_) {
    DebugPrint("PCM player: no audio output (%s)", backend_->Name());
    return false;
  }
  output_->SetVolume(1.0f);
  return true;
}

int CIOSPCMPlayer::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return 1;
  // After a Stop, output_ is null, so Start builds a new one.
  if (!output_ && !CreateOutput()) return 0;
  if (!output_->Start()) {
    DebugPrint("PCM player: audio output did not start");
    return 0;
  }
  started_ = true;
  return 1;
}

int CIOSPCMPlayer::Stop() {
  std::unique_ptr<qvt::AudioOutputQueue> output;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A player that was never started keeps the output built by its constructor, ready for Start.
    if (!started_) return 1;
    output = std::move(output_);
    started_ = false;
  }
  // Outside the lock: Stop waits for a refill in progress.
  output->Stop();
  return 1;
}

int CIOSPCMPlayer::Write(const uint8_t* samples, int bytes) {
  if (!samples || bytes <= 0) return 0;
  return pcm_queue_.Write(samples, bytes);
}

bool CIOSPCMPlayer::has_output() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_ != nullptr;
}

size_t CIOSPCMPlayer::Refill(uint8_t* buffer, size_t capacity) {
  // A whole chunk or nothing: the queue plays silence for what is not given.
  const size_t chunk = std::min(capacity, chunk_bytes_);
  // Example: with a 12,000-byte chunk and 8,000 bytes queued, Refill returns 0 (silence) and the
  // bytes wait for a later refill.
  if (static_cast<size_t>(pcm_queue_.Used()) < chunk) return 0;
  return pcm_queue_.Read(buffer, static_cast<int>(chunk)) > 0 ? chunk : 0;
}

// ---- CIOSPCMRecorder -------------------------------------------------------

int CIOSPCMRecorder::BufferBytes() {
  // Half a second of audio, but no more than 2,048 bytes.
  const int half_second = kStreamFormat.sample_rate * kStreamFormat.BytesPerFrame() / 2;
  // With 2 bytes per frame, half a second is 8000 * 2 / 2 = 8000 bytes, so the 2,048 cap applies.
  return std::min(half_second, 2048);
}

CIOSPCMRecorder::CIOSPCMRecorder(qvt::AudioBackend* backend) : backend_(Resolve(backend)) {
  std::lock_guard<std::mutex> lock(mutex_);
  CreateInput();
  qvt::ActivateAudioSession();
}

CIOSPCMRecorder::~CIOSPCMRecorder() { Stop(); }

bool CIOSPCMRecorder::CreateInput() {
  // Each captured buffer goes to Deliver, which calls the user callback on the input's thread.
  input_ = backend_->CreateInput(kStreamFormat, static_cast<size_t>(BufferBytes()), kBufferCount,
                                 [this](const uint8_t* data, size_t size) { Deliver(data, static_cast<int>(size)); });
  if (!input_) DebugPrint("can't establish new queue\n");
  return input_ != nullptr;
}

int CIOSPCMRecorder::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return 1;
  if (!input_ && !CreateInput()) return 0;
  if (!input_->Start()) {
    DebugPrint("Could not start Audio Queue status: %ld\n", -1L);
    return 0;
  }
  started_ = true;
  return 1;
}

int CIOSPCMRecorder::Stop() {
  std::unique_ptr<qvt::AudioInputQueue> input;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unlike the player's Stop, this runs even when capture was never started, so it also disposes
    // of an input that the constructor built; the destructor relies on that.
    input = std::move(input_);
    started_ = false;
  }
  if (input) input->Stop();  // no capture call runs after this
  return 1;
}

bool CIOSPCMRecorder::has_input() {
  std::lock_guard<std::mutex> lock(mutex_);
  return input_ != nullptr;
}
