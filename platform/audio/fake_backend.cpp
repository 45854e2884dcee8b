/*
 * Implements the test back end's three queue kinds as objects that register in their owner's sets
 * and do nothing until the test pumps them. PlayBuffers moves queued bytes into one shared played
 * log, Capture slices the test's bytes into buffer-sized pieces for running inputs, and counters
 * and last-used sizes are kept for assertions. Every queue and backend method takes the owner's
 * single mutex, so refill and capture functions run with it held and must not call back into the
 * backend. The backend must outlive its queues, since each queue's destructor unregisters itself
 * through the owner pointer.
 */
#include "platform/audio/fake_backend.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace qvt {

class FakeAudioBackend::Output final : public AudioOutputQueue {
 public:
  Output(FakeAudioBackend* owner, const AudioFormat& format, size_t buffer_bytes, int buffer_count,
         AudioRefill refill)
      : owner_(owner), format_(format), buffer_bytes_(buffer_bytes), buffer_count_(buffer_count),
        refill_(std::move(refill)) {}
  // Unregisters under the lock so a concurrent PlayBuffers never reaches a destroyed queue.
  ~Output() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    owner_->outputs_.erase(this);
  }

  // Refills every buffer up front on the calling thread, as the real queue primes before playing.
  // A second Start while running keeps the queue as it is and calls no refill.
  bool Start() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    if (running_) return true;
    // Drops anything left from an earlier run so exactly buffer_count_ buffers are queued.
    queued_.clear();
    for (int i = 0; i < buffer_count_; ++i) queued_.push_back(Fill());
    running_ = true;
    return true;
  }
  // Unlike Start it needs no running check: clearing an idle queue changes nothing.
  void Stop() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    running_ = false;
    queued_.clear();
  }
  void SetVolume(float volume) override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    // The volume lives on the owner, so the last call on any output wins.
    owner_->volume_ = volume;
  }

  // Under the owner's lock.
  size_t PlayOne() {
    // A stopped queue plays nothing and contributes 0 bytes to PlayBuffers.
    if (!running_ || queued_.empty()) return 0;
    std::vector<uint8_t> buffer = std::move(queued_.front());
    queued_.pop_front();
    owner_->played_.insert(owner_->played_.end(), buffer.begin(), buffer.end());
    // Refilling right after playing keeps the queue at buffer_count_ buffers, as the real queue
    // refills each processed buffer.
    queued_.push_back(Fill());
    return buffer.size();
  }
  bool running() const { return running_; }

 private:
  // The buffer starts as silence, 0x80 for 8-bit and 0 for 16-bit, so any bytes the refill leaves
  // unwritten play silent; the refill's return value is not needed for that and is ignored.
  std::vector<uint8_t> Fill() {
    std::vector<uint8_t> buffer(buffer_bytes_, format_.bits_per_sample == 8 ? 0x80 : 0);
    if (refill_) refill_(buffer.data(), buffer.size());
    return buffer;
  }

  FakeAudioBackend* owner_;
  AudioFormat format_;
  size_t buffer_bytes_;
  int buffer_count_;
  AudioRefill refill_;
  std::deque<std::vector<uint8_t>> queued_;
  bool running_ = false;
};

class FakeAudioBackend::Input final : public AudioInputQueue {
 public:
  Input(FakeAudioBackend* owner, size_t buffer_bytes, AudioCapture capture)
      : owner_(owner), buffer_bytes_(buffer_bytes), capture_(std::move(capture)) {}
  ~Input() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    owner_->inputs_.erase(this);
  }
  // Capture only reaches an input while running_ is set; Start always succeeds here.
  bool Start() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    running_ = true;
    return true;
  }
  void Stop() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    running_ = false;
    // A partial tail held from before the stop is dropped, so a restart begins on a buffer
    // boundary.
    pending_.clear();
  }

  // Under the owner's lock.
  void Feed(const uint8_t* data, size_t size) {
    if (!running_) return;
    pending_.insert(pending_.end(), data, data + size);
    size_t offset = 0;
    // Hands out whole buffers only. With buffer_bytes_ 160, 100 bytes pending and 250 fed, pending
    // holds 350: pieces at 0 and 160 are captured, offset ends at 320 and 30 bytes wait for the
    // next call. buffer_bytes_ is never 0, as CreateInput refuses that.
    for (; pending_.size() - offset >= buffer_bytes_; offset += buffer_bytes_) {
      if (capture_) capture_(pending_.data() + offset, buffer_bytes_);
    }
    // Erasing once after the loop keeps the captured pointers valid while capture_ runs.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  bool running() const { return running_; }

 private:
  FakeAudioBackend* owner_;
  size_t buffer_bytes_;
  AudioCapture capture_;
  std::vector<uint8_t> pending_;
  bool running_ = false;
};

class FakeAudioBackend::Stream final : public AudioStreamOutput {
 public:
  Stream(FakeAudioBackend* owner, size_t buffer_bytes, int buffer_count, int frame_bytes)
      : owner_(owner), buffer_bytes_(buffer_bytes), buffer_count_(static_cast<size_t>(buffer_count)),
        frame_bytes_(static_cast<size_t>(frame_bytes)) {}
  ~Stream() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    owner_->streams_.erase(this);
  }

  bool TryQueue(const uint8_t* data, size_t size) override {
    // Checked before taking the lock as it uses only fields fixed at construction. frame_bytes_
    // comes from a valid format, so it is 1, 2 or 4 and never 0.
    if (size == 0 || size > buffer_bytes_ || size % frame_bytes_ != 0) return false;
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    // A slot frees up only when PlayOne pops a piece; unlike the OpenAL stream there is nothing to
    // reclaim here.
    if (queued_.size() >= buffer_count_) return false;
    queued_.emplace_back(data, data + size);
    return true;
  }
  void Play() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    // Play with nothing queued leaves the stream not playing, so Playing reports false at once.
    playing_ = !queued_.empty();
  }
  void Stop() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    playing_ = false;
    queued_.clear();
  }
  bool Playing() override {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    return playing_;
  }

  // Under the owner's lock. A stream that runs dry stops, as OpenAL does.
  size_t PlayOne() {
    if (!playing_ || queued_.empty()) return 0;
    std::vector<uint8_t> piece = std::move(queued_.front());
    queued_.pop_front();
    owner_->played_.insert(owner_->played_.end(), piece.begin(), piece.end());
    // Mirrors a source that stops when its last buffer ends; a later TryQueue needs Play again to
    // be heard.
    if (queued_.empty()) playing_ = false;
    return piece.size();
  }
  size_t pending() const { return queued_.size(); }

 private:
  FakeAudioBackend* owner_;
  size_t buffer_bytes_;
  size_t buffer_count_;
  size_t frame_bytes_;
  std::deque<std::vector<uint8_t>> queued_;
  bool playing_ = false;
};

// Only forgets the raw pointers; the queues themselves are owned by callers and are not destroyed
// here.
FakeAudioBackend::~FakeAudioBackend() {
  std::lock_guard<std::mutex> lock(mutex_);
  outputs_.clear();
  inputs_.clear();
  streams_.clear();
}

std::unique_ptr<AudioStreamOutput> FakeAudioBackend::CreateStreamOutput(const AudioFormat& format,
                                                                        size_t buffer_bytes,
                                                                        int buffer_count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // FailCreation makes every kind of creation fail until it is turned off, whatever the arguments.
  if (fail_ || !format.Valid() || buffer_bytes == 0 || buffer_count < 1) return nullptr;
  auto stream = std::make_unique<Stream>(this, buffer_bytes, buffer_count, format.BytesPerFrame());
  streams_.insert(stream.get());
  ++streams_created_;
  // A stream records its sizes in the same fields as an output queue, so output_buffer_bytes
  // reports whichever was made last.
  output_buffer_bytes_ = buffer_bytes;
  output_buffer_count_ = buffer_count;
  return stream;
}

std::unique_ptr<AudioOutputQueue> FakeAudioBackend::CreateOutput(const AudioFormat& format,
                                                                 size_t buffer_bytes, int buffer_count,
                                                                 AudioRefill refill) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fail_ || !format.Valid() || buffer_bytes == 0 || buffer_count < 1) return nullptr;
  auto queue = std::make_unique<Output>(this, format, buffer_bytes, buffer_count, std::move(refill));
  outputs_.insert(queue.get());
  ++outputs_created_;
  output_buffer_bytes_ = buffer_bytes;
  output_buffer_count_ = buffer_count;
  return queue;
}

std::unique_ptr<AudioInputQueue> FakeAudioBackend::CreateInput(const AudioFormat& format,
                                                               size_t buffer_bytes, int buffer_count,
                                                               AudioCapture capture) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fail_ || !format.Valid() || buffer_bytes == 0 || buffer_count < 1) return nullptr;
  auto queue = std::make_unique<Input>(this, buffer_bytes, std::move(capture));
  inputs_.insert(queue.get());
  ++inputs_created_;
  input_buffer_bytes_ = buffer_bytes;
  return queue;
}

size_t FakeAudioBackend::PlayBuffers(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t played = 0;
  for (int i = 0; i < count; ++i) {
    // Within one round outputs play before streams, each set in its pointer order, so with several
    // queues the played log interleaves one buffer from each per round.
    for (Output* output : outputs_) played += output->PlayOne();
    for (Stream* stream : streams_) played += stream->PlayOne();
  }
  return played;
}

// Returns a copy so the caller can inspect it after the lock is released.
std::vector<uint8_t> FakeAudioBackend::Played() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return played_;
}

void FakeAudioBackend::ClearPlayed() {
  std::lock_guard<std::mutex> lock(mutex_);
  played_.clear();
}

void FakeAudioBackend::Capture(const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Every registered input gets the same bytes; Feed itself skips those not running.
  for (Input* input : inputs_) input->Feed(data, size);
}

void FakeAudioBackend::FailCreation(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_ = fail;
}

// Counts are taken under one lock, so all fields describe the same moment.
FakeAudioBackend::Counts FakeAudioBackend::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Counts c;
  c.outputs_created = outputs_created_;
  c.outputs_open = static_cast<int>(outputs_.size());
  c.outputs_running = static_cast<int>(std::count_if(outputs_.begin(), outputs_.end(), [](Output* o) { return o->running(); }));
  c.inputs_created = inputs_created_;
  c.inputs_open = static_cast<int>(inputs_.size());
  c.inputs_running = static_cast<int>(std::count_if(inputs_.begin(), inputs_.end(), [](Input* i) { return i->running(); }));
  c.streams_created = streams_created_;
  c.streams_open = static_cast<int>(streams_.size());
  return c;
}

// Counts pieces, not bytes.
size_t FakeAudioBackend::stream_pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t pending = 0;
  for (const Stream* stream : streams_) pending += stream->pending();
  return pending;
}

size_t FakeAudioBackend::output_buffer_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_buffer_bytes_;
}
int FakeAudioBackend::output_buffer_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_buffer_count_;
}
size_t FakeAudioBackend::input_buffer_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return input_buffer_bytes_;
}
float FakeAudioBackend::volume() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return volume_;
}

}  // namespace qvt
