/*
 * Implements the desktop audio back end on OpenAL. Each output owns a device, its own context and
 * one source with a ring of buffers; a PollThread per queue wakes a quarter-buffer apart to refill
 * played buffers or drain captured frames. Every AL call is wrapped in a ContextScope, which makes
 * the queue's context current for the calling thread only, so Open refuses when that extension is
 * missing. The stream output has no thread: it reclaims played buffers whenever it is called. Each
 * factory checks sizes, builds the queue and returns it only after Open succeeds.
 */
#include "platform/audio/openal_backend.h"

#include "base/thread.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qvt {
namespace {

// Expects a valid format: any channel count other than 1 is treated as stereo and any sample size
// other than 8 bits as 16.
ALenum AlFormat(const AudioFormat& f) {
  if (f.channels == 1) return f.bits_per_sample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return f.bits_per_sample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// Silence is 0 for signed 16-bit and 128 for unsigned 8-bit samples.
void FillSilence(const AudioFormat& f, uint8_t* data, size_t n) {
  memset(data, f.bits_per_sample == 8 ? 0x80 : 0, n);
}

// How often a queue thread looks at its device: a quarter of a buffer,
// within 2..50 ms.
std::chrono::milliseconds PollInterval(const AudioFormat& f, size_t buffer_bytes) {
  // Buffer length in ms over four. For 8000 Hz mono 16-bit (2 bytes a frame), 1600 bytes are 800
  // frames, 100 ms, so 25 ms; 320 bytes give 5 ms. Long buffers clamp to 50 ms so a thread never
  // sleeps past much of a buffer.
  const auto ms = static_cast<long long>(buffer_bytes) * 1000 /
                  (static_cast<long long>(f.sample_rate) * f.BytesPerFrame()) / 4;
  return std::chrono::milliseconds(std::clamp<long long>(ms, 2, 50));
}

using SetThreadContextFn = ALCboolean(ALC_APIENTRY*)(ALCcontext*);

SetThreadContextFn ThreadContextSetter() {
  // Looked up once; the static's initialisation is thread-safe. It is a null function pointer when
  // the extension is missing, and ContextScope calls it unchecked, so a scope may only be made
  // after AlSource::Open succeeded.
  static SetThreadContextFn fn = [] {
    if (!alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) return SetThreadContextFn{};
    return reinterpret_cast<SetThreadContextFn>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
  }();
  return fn;
}

// Makes a context current for this thread only, so queues on different
// threads never fight over the process-wide current context.
class ContextScope {
 public:
  explicit ContextScope(ALCcontext* context) { ThreadContextSetter()(context); }
  ~ContextScope() { ThreadContextSetter()(nullptr); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
};

// Reports a failed AL call with the call's name, the error code and its
// text. Returns whether it failed.
bool ReportAlError(const char* call) {
  // alGetError also clears the error, which is why callers clear stale errors before the call they
  // check.
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) return false;
  const ALchar* text = alGetString(error);
  fprintf(stderr, "%s error %d:%s\n", call, error, text ? text : "?");
  return true;
}

// What every output owns: a device with a context of its own, one source
// playing straight to the listener, and its buffers.
struct AlSource {
  explicit AlSource(int buffer_count) : buffers(static_cast<size_t>(buffer_count)) {}
  AlSource(const AlSource&) = delete;
  AlSource& operator=(const AlSource&) = delete;

  // Tears down in reverse order of Open, handling each member a failed Open may have left unset.
  ~AlSource() {
    if (context) {
      {
        // The inner block ends the scope, releasing the context from this thread, before the
        // context is destroyed.
        ContextScope scope(context);
        if (source) {
          alSourceStop(source);
          // Detaching the buffers lets alDeleteBuffers delete them; queued buffers cannot be
          // deleted.
          alSourcei(source, AL_BUFFER, 0);
          alDeleteSources(1, &source);
        }
        // buffers[0] tells whether alGenBuffers succeeded, as a failure zeroes the whole vector;
        // the vector is never empty, since SizesValid requires at least one buffer.
        if (buffers[0]) alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
      }
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }

  bool Open() {
    if (!ThreadContextSetter()) {
      fprintf(stderr, "openal: no thread-local contexts\n");
      return false;
    }
    // The default output device. Each queue opens its own device and context, so on failure the
    // destructor frees what was made so far.
    device = alcOpenDevice(nullptr);
    if (!device) {
      fprintf(stderr, "openal: no output device\n");
      return false;
    }
    context = alcCreateContext(device, nullptr);
    if (!context) {
      fprintf(stderr, "openal: no context (error 0x%x)\n", alcGetError(device));
      return false;
    }
    ContextScope scope(context);
    // Clears errors left from earlier calls so the checks below see only their own.
    alGetError();
    alGenBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    if (ReportAlError("alGenBuffers")) {
      buffers.assign(buffers.size(), 0);
      return false;
    }
    alGenSources(1, &source);
    if (ReportAlError("alGenSources")) {
      source = 0;
      return false;
    }
    // The stream is already in the listener's frame: play it unpanned.
    if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    return true;
  }

  std::vector<ALuint> buffers;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ALuint source = 0;
};

// The thread of one queue: runs `step` every `interval` until stopped.
// Stop() returns when no step runs any more.
class PollThread {
 public:
  ~PollThread() { Stop(); }
  // A joinable thread means Start ran and Stop has not yet joined it.
  bool running() const { return thread_.joinable(); }
  // Callers check running() first: assigning over a joinable std::thread calls std::terminate.
  void Start(std::chrono::milliseconds interval, std::function<void()> step) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = false;
    }
    thread_ = std::thread([this, interval, step = std::move(step)] {
      NameThisThread("openal-pump");
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stop_) {
        // The step runs with the mutex released so Stop can set stop_ meanwhile; the loop then
        // sees it before waiting.
        lock.unlock();
        step();
        lock.lock();
        // The predicate ends the wait early on a stop and guards against spurious wake-ups.
        wake_.wait_for(lock, interval, [this] { return stop_; });
      }
    });
  }
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    // Joining is what guarantees no step runs once Stop returns.
    thread_.join();
  }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
};

class OpenAlOutputQueue final : public AudioOutputQueue {
 public:
  OpenAlOutputQueue(const AudioFormat& format, size_t buffer_bytes, int buffer_count,
                    AudioRefill refill)
      : format_(format),
        buffer_bytes_(buffer_bytes),
        refill_(std::move(refill)),
        chunk_(buffer_bytes),
        al_(buffer_count) {}

  // Stopping before the members are destroyed keeps the feeder thread from touching al_ after it
  // is gone.
  ~OpenAlOutputQueue() override { Stop(); }

  bool Open() { return al_.Open(); }

  bool Start() override {
    // Start and Stop may come from different threads; the lock keeps a Start from priming while a
    // Stop is unqueueing.
    std::lock_guard<std::mutex> start_lock(start_mutex_);
    if (feeder_.running()) return true;
    {
      ContextScope scope(al_.context);
      alGetError();
      // Priming runs the refill function on the caller's thread; only later refills run on the
      // feeder thread.
      for (ALuint buffer : al_.buffers) FillAndQueue(buffer);
      alSourcePlay(al_.source);
      if (alGetError() != AL_NO_ERROR) {
        alSourceStop(al_.source);
        // Unqueueing the primed buffers lets a later Start queue all of them again.
        alSourcei(al_.source, AL_BUFFER, 0);
        fprintf(stderr, "openal: output did not start\n");
        return false;
      }
    }
    feeder_.Start(PollInterval(format_, buffer_bytes_), [this] { Feed(); });
    return true;
  }

  void Stop() override {
    std::lock_guard<std::mutex> start_lock(start_mutex_);
    if (!feeder_.running()) return;
    // The feeder is joined first so no Feed touches the source while it is stopped and emptied.
    feeder_.Stop();
    ContextScope scope(al_.context);
    alSourceStop(al_.source);
    alSourcei(al_.source, AL_BUFFER, 0);  // unqueues every buffer
  }

  void SetVolume(float volume) override {
    // No lock needed: the context scope is per thread and the gain call touches only the source.
    ContextScope scope(al_.context);
    alSourcef(al_.source, AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
  }

 private:
  void FillAndQueue(ALuint buffer) {
    size_t n = refill_ ? refill_(chunk_.data(), chunk_.size()) : 0;
    // A refill that reports more than the capacity is capped, so the silence fill below never runs
    // past the chunk.
    n = std::min(n, chunk_.size());
    FillSilence(format_, chunk_.data() + n, chunk_.size() - n);
    // Each buffer always carries exactly buffer_bytes_, the unwritten tail as silence, so the
    // source's timing does not depend on the refill.
    alBufferData(buffer, AlFormat(format_), chunk_.data(), static_cast<ALsizei>(chunk_.size()),
                 format_.sample_rate);
    alSourceQueueBuffers(al_.source, 1, &buffer);
  }

  // Refills every buffer the source has played and keeps it playing.
  void Feed() {
    ContextScope scope(al_.context);
    ALint processed = 0;
    // Only buffers the source has finished are unqueued; the rest are still playing or waiting.
    alGetSourcei(al_.source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(al_.source, 1, &buffer);
      FillAndQueue(buffer);
    }
    ALint state = AL_STOPPED;
    alGetSourcei(al_.source, AL_SOURCE_STATE, &state);
    // A source that ran out of buffers between polls has stopped; restarting it plays the freshly
    // queued ones.
    if (state != AL_PLAYING) alSourcePlay(al_.source);  // ran dry: go on
  }

  const AudioFormat format_;
  const size_t buffer_bytes_;
  AudioRefill refill_;
  std::vector<uint8_t> chunk_;
  AlSource al_;

  // Feed does not take it; it only keeps Start and Stop from overlapping.
  std::mutex start_mutex_;  // orders Start and Stop
  PollThread feeder_;
};

class OpenAlInputQueue final : public AudioInputQueue {
 public:
  OpenAlInputQueue(const AudioFormat& format, size_t buffer_bytes, AudioCapture capture)
      : format_(format), buffer_bytes_(buffer_bytes), capture_(std::move(capture)), chunk_(buffer_bytes) {}

  // Stopping first ensures the drainer no longer reads the device before it is closed.
  ~OpenAlInputQueue() override {
    Stop();
    if (device_) alcCaptureCloseDevice(device_);
  }

  bool Open(int buffer_count) {
    // The device's capture ring holds all buffers' worth of frames: 1600 bytes, 4 buffers and 2
    // bytes a frame give 3200 frames.
    const auto frames = static_cast<ALCsizei>(buffer_bytes_ * static_cast<size_t>(buffer_count) /
                                              static_cast<size_t>(format_.BytesPerFrame()));
    device_ = alcCaptureOpenDevice(nullptr, static_cast<ALCuint>(format_.sample_rate), AlFormat(format_), frames);
    if (!device_) fprintf(stderr, "openal: no capture device\n");
    return device_ != nullptr;
  }

  bool Start() override {
    std::lock_guard<std::mutex> start_lock(start_mutex_);
    if (drainer_.running()) return true;
    // Clears a stale device error so the check below sees only alcCaptureStart's.
    alcGetError(device_);
    alcCaptureStart(device_);
    if (alcGetError(device_) != ALC_NO_ERROR) {
      fprintf(stderr, "openal: capture did not start\n");
      return false;
    }
    drainer_.Start(PollInterval(format_, buffer_bytes_), [this] { Drain(); });
    return true;
  }

  void Stop() override {
    std::lock_guard<std::mutex> start_lock(start_mutex_);
    if (!drainer_.running()) return;
    // The drainer is joined before capture stops, so no Drain call is left to read the stopped
    // device.
    drainer_.Stop();
    alcCaptureStop(device_);
  }

 private:
  // Hands every whole buffer the device has captured to the capture function.
  void Drain() {
    // SizesValid made buffer_bytes_ a whole number of frames, so one buffer's frames fill chunk_
    // exactly.
    const ALCint frames_per_buffer = static_cast<ALCint>(buffer_bytes_ / static_cast<size_t>(format_.BytesPerFrame()));
    ALCint available = 0;
    alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &available);
    // Frames short of a whole buffer stay in the device until a later poll.
    for (; available >= frames_per_buffer; available -= frames_per_buffer) {
      alcCaptureSamples(device_, chunk_.data(), frames_per_buffer);
      if (capture_) capture_(chunk_.data(), chunk_.size());
    }
  }

  const AudioFormat format_;
  const size_t buffer_bytes_;
  AudioCapture capture_;
  std::vector<uint8_t> chunk_;
  ALCdevice* device_ = nullptr;

  std::mutex start_mutex_;  // orders Start and Stop
  PollThread drainer_;
};

class OpenAlStreamOutput final : public AudioStreamOutput {
 public:
  OpenAlStreamOutput(const AudioFormat& format, size_t buffer_bytes, int buffer_count)
      : format_(format), buffer_bytes_(buffer_bytes), al_(buffer_count) {}

  bool Open() {
    if (!al_.Open()) return false;
    // Every buffer starts free; free_ is used as a stack, taking from its back.
    free_ = al_.buffers;
    return true;
  }

  bool TryQueue(const uint8_t* data, size_t size) override {
    // Checked before the lock as it reads only fixed fields; the same rules as the header's
    // contract.
    if (size == 0 || size > buffer_bytes_ || size % static_cast<size_t>(format_.BytesPerFrame()) != 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    ContextScope scope(al_.context);
    alGetError();
    // Reclaiming first is what lets a piece be queued once any earlier one has finished.
    const ALint state = ReclaimPlayed();
    if (free_.empty()) return false;
    const ALuint buffer = free_.back();
    alBufferData(buffer, AlFormat(format_), data, static_cast<ALsizei>(size), format_.sample_rate);
    if (ReportAlError("alBufferData")) return true;  // the piece is lost, the buffer stays free
    alSourceQueueBuffers(al_.source, 1, &buffer);
    if (ReportAlError("alSourceQueueBuffers")) return true;
    free_.pop_back();
    // A piece queued while the source is stopped or initial has not been heard; counting it keeps
    // ReclaimPlayed from freeing it as processed.
    if (state != AL_PLAYING && state != AL_PAUSED) ++unplayed_;
    return true;
  }

  void Play() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ContextScope scope(al_.context);
    // A source that ran dry would start again from its first buffer.
    ReclaimPlayed();
    alSourcePlay(al_.source);
    // Once playing, every queued buffer will be heard, so none counts as unplayed.
    unplayed_ = 0;
  }

  void Stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ContextScope scope(al_.context);
    alSourceStop(al_.source);
    alSourcei(al_.source, AL_BUFFER, 0);  // unqueues every buffer
    // Detaching returned every buffer to the source's free state, so all are free again.
    free_ = al_.buffers;
    unplayed_ = 0;
  }

  bool Playing() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ContextScope scope(al_.context);
    ALint state = AL_STOPPED;
    alGetSourcei(al_.source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }

 private:
  // Frees the buffers the source has played and returns its state. A
  // stopped source counts every queued buffer as processed, even those
  // queued after it ran dry and never heard: those stay queued.
  ALint ReclaimPlayed() {
    ALint state = AL_STOPPED;
    alGetSourcei(al_.source, AL_SOURCE_STATE, &state);
    // While the source plays or is paused, every queued buffer will be heard, so the count of
    // unheard ones resets.
    if (state == AL_PLAYING || state == AL_PAUSED) unplayed_ = 0;
    ALint processed = 0;
    alGetSourcei(al_.source, AL_BUFFERS_PROCESSED, &processed);
    if (state == AL_STOPPED) {
      ALint queued = 0;
      alGetSourcei(al_.source, AL_BUFFERS_QUEUED, &queued);
      // Unheard buffers sit at the queue's end and unqueueing takes from its head. With 3 queued
      // and 1 unplayed, 2 are freed and the unheard one stays queued.
      processed = std::max<ALint>(0, queued - static_cast<ALint>(unplayed_));
    }
    for (; processed > 0; --processed) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(al_.source, 1, &buffer);
      free_.push_back(buffer);
    }
    return state;
  }

  const AudioFormat format_;
  const size_t buffer_bytes_;
  AlSource al_;
  std::vector<ALuint> free_;
  // Buffers queued while the source was not playing, at the queue's end.
  size_t unplayed_ = 0;
  std::mutex mutex_;
};

// Between 1 and 16 buffers, each of 1 byte to 16 MiB and a whole number of frames: with 16-bit
// stereo at 4 bytes a frame, 1600 passes and 1602 is refused.
bool SizesValid(const AudioFormat& format, size_t buffer_bytes, int buffer_count) {
  return format.Valid() && buffer_count >= 1 && buffer_count <= 16 && buffer_bytes > 0 &&
         buffer_bytes <= (1u << 24) && buffer_bytes % static_cast<size_t>(format.BytesPerFrame()) == 0;
}

}  // namespace

std::unique_ptr<AudioStreamOutput> OpenAlBackend::CreateStreamOutput(const AudioFormat& format,
                                                                     size_t buffer_bytes,
                                                                     int buffer_count) {
  if (!SizesValid(format, buffer_bytes, buffer_count)) return nullptr;
  auto stream = std::make_unique<OpenAlStreamOutput>(format, buffer_bytes, buffer_count);
  // A failed Open drops the stream, whose AlSource destructor frees whatever Open did make.
  if (!stream->Open()) return nullptr;
  return stream;
}

std::unique_ptr<AudioOutputQueue> OpenAlBackend::CreateOutput(const AudioFormat& format,
                                                              size_t buffer_bytes, int buffer_count,
                                                              AudioRefill refill) {
  if (!SizesValid(format, buffer_bytes, buffer_count)) return nullptr;
  auto queue = std::make_unique<OpenAlOutputQueue>(format, buffer_bytes, buffer_count, std::move(refill));
  if (!queue->Open()) return nullptr;
  return queue;
}

std::unique_ptr<AudioInputQueue> OpenAlBackend::CreateInput(const AudioFormat& format,
                                                            size_t buffer_bytes, int buffer_count,
                                                            AudioCapture capture) {
  if (!SizesValid(format, buffer_bytes, buffer_count)) return nullptr;
  auto queue = std::make_unique<OpenAlInputQueue>(format, buffer_bytes, std::move(capture));
  // The buffer count sizes only the device's capture ring; Drain hands out one buffer at a time.
  if (!queue->Open(buffer_count)) return nullptr;
  return queue;
}

}  // namespace qvt
