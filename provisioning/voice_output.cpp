/*
 * Implements the two PCM sinks, the WAV header writer, the background WAV mixer and the player
 * loop that joins them. PcmPlayer::Run reads the chosen output once under its mutex and opens it
 * with the default PcmFormat. It then takes full buffers from the pool, mixes the background WAV
 * into each under the same mutex, writes each buffer out in pieces and hands it back, stopping at
 * the end marker or on a stop request. The speaker output queues on an audio stream and polls the
 * clock while its buffers are full. The file output captures into memory and writes the header and
 * the samples at Close.
 */
#include "provisioning/voice_output.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/log.h"

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);

// Little-endian, as WAV fields require.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void PutTag(std::vector<uint8_t>* out, const char* tag) { out->insert(out->end(), tag, tag + 4); }

uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// ---- speaker -----------------------------------------------------------------

void OpenAlPcmOutput::Open(const PcmFormat& format) {
  // A null stream_ (no device) makes every later call a no-op, and Write then drops samples.
  format_ = format;
  qvt::AudioBackend& backend = backend_ ? *backend_ : qvt::DefaultAudioBackend();
  stream_ = backend.CreateStreamOutput({format.sample_rate, format.channels, format.bits},
                                       format.write_size, kBuffers);
  if (!stream_) DebugPrint("voice: no audio output, the tones are not heard");
}

void OpenAlPcmOutput::Start() {
  if (stream_ && !stream_->Playing()) stream_->Play();
}

void OpenAlPcmOutput::Stop() {
  if (stream_) stream_->Stop();
}

size_t OpenAlPcmOutput::Write(const uint8_t* data, size_t length) {
  // Example: mono 16-bit gives a 2-byte frame, so a request of 1001 bytes within the write size
  // queues 1000 bytes; only whole frames go out.
  const size_t frame = static_cast<size_t>(format_.channels * format_.bits / 8);
  size_t n = std::min(length, format_.write_size);
  n -= n % frame;
  // Run stops writing a buffer when Write returns 0, so a dropped write reports the whole length
  // and the buffer is passed over. When TryQueue fails, all three buffers are in flight, and the
  // loop sleeps 5 ms per try until one has played.
  if (!stream_ || n == 0) return length;  // dropped
  while (!stream_->TryQueue(data, n)) clock_.SleepFor(kPollInterval);
  // Also restarts a source that ran dry.
  if (!stream_->Playing()) stream_->Play();
  return n;
}

// With no stream this returns at once; otherwise it polls until the source stops playing.
void OpenAlPcmOutput::Wait() {
  while (stream_ && stream_->Playing()) clock_.SleepFor(kPollInterval);
}

// Frees the stream; the next Open creates a new one.
void OpenAlPcmOutput::Close() { stream_.reset(); }

// ---- WAV file ----------------------------------------------------------------

bool WavFilePcmOutput::SetFileName(std::string_view name) {
  // The name reaches fopen through c_str, so an embedded zero byte is refused. The mutex lets
  // another thread set the name while Close reads it.
  if (name.empty() || name.size() > kMaxFileName || name.find('\0') != std::string_view::npos) return false;
  std::lock_guard<std::mutex> lock(name_mutex_);
  file_name_.assign(name);
  return true;
}

std::string WavFilePcmOutput::file_name() const {
  std::lock_guard<std::mutex> lock(name_mutex_);
  return file_name_;
}

void WavFilePcmOutput::Open(const PcmFormat& format) {
  format_ = format;
  // The 3 MB capture exists only between Open and Close.
  capture_.resize(kCaptureBytes);
  position_ = 0;
}

size_t WavFilePcmOutput::Write(const uint8_t* data, size_t length) {
  length = std::min(length, kCaptureBytes);
  // Example: at position kCaptureBytes - 100, a 200-byte write restarts at 0 and leaves position
  // at 200; the earlier samples are lost.
  if (length > kCaptureBytes - position_) position_ = 0;  // start the capture over
  memcpy(capture_.data() + position_, data, length);
  position_ += length;
  return length;
}

void WavFilePcmOutput::Close() {
  // The name is read at Close, so a name set during playback still applies. The header's data size
  // is the captured byte count, and fclose runs even after a failed fwrite.
  const std::string name = file_name();
  std::vector<uint8_t> header = VoiceWavHeader(format_, static_cast<uint32_t>(position_));
  FILE* file = fopen(name.c_str(), "wb");
  bool ok = file != nullptr;
  if (ok) {
    ok = fwrite(header.data(), 1, header.size(), file) == header.size() &&
         (position_ == 0 || fwrite(capture_.data(), 1, position_, file) == position_);
    ok = fclose(file) == 0 && ok;
  }
  if (ok) {
    DebugPrint("%s %d bytes saved", name.c_str(), static_cast<int>(position_));
  } else {
    DebugPrint("voice: cannot write %s", name.c_str());
  }
  // The capture memory is released after every Close, whether or not the file was saved.
  capture_.clear();
  capture_.shrink_to_fit();
  position_ = 0;
}

std::vector<uint8_t> VoiceWavHeader(const PcmFormat& format, uint32_t data_bytes) {
  // For mono 16-bit, block_align is 2 and the byte rate is twice the sample rate. The RIFF size
  // counts the data plus the 36 header bytes after its own field.
  const uint16_t block_align = static_cast<uint16_t>(format.channels * format.bits / 8);
  std::vector<uint8_t> h;
  h.reserve(44);
  PutTag(&h, "RIFF");
  PutU32(&h, data_bytes + 36);
  PutTag(&h, "WAVE");
  PutTag(&h, "fmt ");
  PutU32(&h, 16);
  PutU16(&h, 1);  // PCM
  PutU16(&h, static_cast<uint16_t>(format.channels));
  PutU32(&h, static_cast<uint32_t>(format.sample_rate));
  PutU32(&h, static_cast<uint32_t>(format.sample_rate) * block_align);
  PutU16(&h, block_align);
  PutU16(&h, static_cast<uint16_t>(format.bits));
  PutTag(&h, "data");
  PutU32(&h, data_bytes);
  return h;
}

// ---- background WAV ----------------------------------------------------------

bool BackgroundWav::Load(const char* path, int gap_ms) {
  // The old data is cleared first, so a failed load leaves nothing to mix.
  Clear();
  FILE* file = path ? fopen(path, "rb") : nullptr;
  if (!file) {
    DebugPrint("voice: cannot open %s", path ? path : "(null)");
    return false;
  }
  uint8_t header[44];
  const size_t got = fread(header, 1, sizeof header, file);
  if (got < 12 || memcmp(header, "RIFF", 4) != 0) {
    DebugPrint("Error: not a RIFF file");
    fclose(file);
    return false;
  }
  // A file shorter than the 44-byte header also fails here, after passing the RIFF check.
  if (memcmp(header + 8, "WAVE", 4) != 0 || got < sizeof header) {
    DebugPrint("Error: RIFF file but not a wave file");
    fclose(file);
    return false;
  }
  // The fields are read little-endian at the fixed offsets of the canonical layout; no chunk
  // search is done.
  channels_ = GetU16(header + 22);
  sample_rate_ = static_cast<int>(GetU32(header + 24));
  byte_rate_ = static_cast<int>(GetU32(header + 28));
  bits_ = GetU16(header + 34);
  // The header's data size is only a claim: read what the file holds.
  const uint32_t claimed = GetU32(header + 40);
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  // Reading in 64 KiB pieces stops at end of file, so a short file yields less than the header
  // claims.
  while (data.size() < claimed) {
    const size_t want = std::min<size_t>(sizeof chunk, claimed - data.size());
    const size_t n = fread(chunk, 1, want, file);
    if (n == 0) break;
    data.insert(data.end(), chunk, chunk + n);
  }
  fclose(file);
  DebugPrint("%s read pcm size:%d", path, static_cast<int>(data.size()));
  data_ = std::move(data);
  // A negative gap counts as none. The result is true only when some data was read.
  gap_ms_ = std::max(gap_ms, 0);
  position_ = 0;
  gap_left_ = 0;
  return loaded();
}

void BackgroundWav::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  position_ = 0;
  gap_left_ = 0;
}

void BackgroundWav::Mix(uint8_t* buffer, size_t length) {
  if (data_.empty()) return;
  for (size_t i = 0; i < length; ++i) {
    // Each byte counts as signed. Example: a = 40 from the file and b = 20 from the tone give m =
    // 40 x 20 / 128 = 6 and (20 - 6 + 80) x 5 / 10 = 47; a = -40 and b = -20 give -47 through the
    // -127 branch.
    const int b = static_cast<int8_t>(buffer[i]);
    int mixed;
    if (gap_left_ > 0) {
      // During the gap between repeats, the tone is only halved.
      mixed = b * 5 / 10;
      --gap_left_;
    } else {
      const int a = static_cast<int8_t>(data_[position_]);
      const int m = (a < 0 && b < 0) ? a * b / -127 : a * b / 128;
      mixed = (b - m + 2 * a) * 5 / 10;
      if (++position_ >= data_.size()) {
        position_ = 0;
        // Two bytes per sample: a 1000 ms gap spans 2 x kVoiceSampleRate bytes before the file
        // starts again.
        gap_left_ = static_cast<size_t>(int64_t{kVoiceSampleRate} * gap_ms_ * 2 / 1000);
      }
    }
    buffer[i] = static_cast<uint8_t>(mixed);
  }
}

// ---- PCM player ----------------------------------------------------------------

void PcmPlayer::SetOutput(PcmOutput* output) {
  // Run reads this once, at its start.
  std::lock_guard<std::mutex> lock(mutex_);
  output_ = output;
}

int PcmPlayer::SetMixWav(const char* path, int gap_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns 0 when data was loaded and -1 otherwise; the lock keeps a load from overlapping a Mix.
  return background_.Load(path, gap_ms) ? 0 : -1;
}

void PcmPlayer::Run() {
  PcmOutput* output;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    output = output_;
  }
  const PcmFormat format;
  output->Open(format);
  bool started = false;
  for (;;) {
    PcmBuffer* buffer = pool_.GetFull();
    if (buffer == pool_.end_marker()) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      background_.Mix(buffer->data.data(), buffer->fill);
    }
    // Start comes only with the first full buffer. If the end marker comes first, Start is never
    // called, but Wait, Stop and Close still are.
    if (!started) {
      output->Start();
      started = true;
    }
    // A 0 from Write abandons the rest of this buffer.
    for (size_t at = 0; at < buffer->fill;) {
      const size_t n = output->Write(buffer->data.data() + at, buffer->fill - at);
      if (n == 0) break;
      at += n;
    }
    // The buffer goes back to the pool before the stop check, so it is not lost when the loop
    // ends.
    pool_.PutEmpty(buffer);
    if (!playing_.load()) break;
  }
  output->Wait();
  output->Stop();
  // playing_ turns false only after the output has drained and stopped, and before Close.
  playing_.store(false);
  output->Close();
}
