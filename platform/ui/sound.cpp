/*
 * Decodes sound files into whole PCM once and plays them through Output objects, which feed an
 * audio output queue from its callback. System sounds are ids mapped, under a mutex, to a file
 * name and its PCM. Playing one starts an Output that a main-loop job keeps alive until the
 * sound's length has passed. AudioPlayer keeps its position as seconds played: a start time on the
 * main loop's clock while playing, a stored count while paused. It starts a fresh Output from that
 * position on each Play. Every sound played is printed to stderr and appended to a process-wide
 * log.
 */
#include "platform/ui/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace qvt::ui {

namespace {

Clock::TimePoint SoundNow() { return MainLoop::Main().clock().Now(); }

struct Log {
  std::mutex mutex;
  std::vector<std::string> lines;
};

Log& TheLog() {
  // Allocated once and never deleted, so the log stays usable even during static destruction.
  static Log* log = new Log;
  return *log;
}

void Note(const std::string& line) {
  std::fprintf(stderr, "sound: %s\n", line.c_str());
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.lines.push_back(line);
}

std::shared_ptr<const Pcm> Decode(const std::filesystem::path& file, std::string* error) {
  auto media = MediaFile::Open(file, error);
  if (!media) return nullptr;
  auto pcm = media->ReadAllAudio();
  // A file that opens but yields no samples is reported as an error too.
  if (!pcm || pcm->samples.empty()) {
    if (error) *error = file.string() + " has no sound";
    return nullptr;
  }
  return std::make_shared<const Pcm>(std::move(*pcm));
}

// One playing of PCM on an output queue of the default back end, fed on
// the queue's thread; a loop count of -1 repeats without end.
struct Output {
  std::mutex mutex;
  std::shared_ptr<const Pcm> pcm;
  size_t at = 0;  // next sample
  int loops_left = 0;
  std::unique_ptr<AudioOutputQueue> queue;

  // Null where no device takes the sound.
  static std::shared_ptr<Output> Start(std::shared_ptr<const Pcm> pcm, size_t at, int loops, float volume) {
    auto out = std::make_shared<Output>();
    out->pcm = std::move(pcm);
    out->at = at;
    out->loops_left = loops;
    // 16-bit samples, matching the int16_t copies in Fill.
    const AudioFormat format{out->pcm->sample_rate, out->pcm->channels, 16};
    // Each buffer holds a twentieth of a second: at 44100 Hz that is 2205 frames, 8820 bytes in
    // stereo. The max keeps rates below 20 from giving zero.
    const size_t frames = static_cast<size_t>(std::max(1, format.sample_rate / 20));
    // The callback holds a raw pointer, so the queue the Output owns does not keep its own Output
    // alive.
    Output* raw = out.get();
    out->queue = DefaultAudioBackend().CreateOutput(format, frames * static_cast<size_t>(format.BytesPerFrame()), 4,
                                                    [raw](uint8_t* buffer, size_t capacity) { return raw->Fill(buffer, capacity); });
    // On failure `out` is dropped here, and its destructor stops whatever queue was made.
    if (!out->queue) return nullptr;
    out->queue->SetVolume(volume);
    if (!out->queue->Start()) return nullptr;
    return out;
  }

  size_t Fill(uint8_t* buffer, size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto& s = pcm->samples;
    size_t written = 0;
    // Only whole samples are written. Once the sound and its loops are done, fewer bytes than
    // capacity come back, possibly zero.
    while (written + sizeof(int16_t) <= capacity) {
      if (at >= s.size()) {
        // Zero loops stops at the end, a positive count is used up one pass at a time, and -1 is
        // never decremented, so it repeats forever. With 2, the PCM plays three times.
        if (loops_left == 0) break;
        if (loops_left > 0) --loops_left;
        at = 0;
      }
      // For example, with capacity 8820, nothing written yet and 1000 samples left, n is 1000 and
      // the loop then wraps or stops.
      const size_t n = std::min(s.size() - at, (capacity - written) / sizeof(int16_t));
      std::memcpy(buffer + written, s.data() + at, n * sizeof(int16_t));
      at += n;
      written += n * sizeof(int16_t);
    }
    return written;
  }

  ~Output() {
    if (queue) queue->Stop();
  }
};

}  // namespace

// ---------------------------------------------------------------- system sounds

namespace {

struct SystemSounds {
  std::mutex mutex;
  // Ids start just above kSystemSoundID_Vibrate and only increase, so none collides with it and
  // none is reused.
  SystemSoundID next = 4096;
  std::map<SystemSoundID, std::pair<std::string, std::shared_ptr<const Pcm>>> sounds;
};

SystemSounds& Sounds() {
  static SystemSounds* s = new SystemSounds;
  return *s;
}

}  // namespace

int AudioServicesCreateSystemSoundID(const std::filesystem::path& file, SystemSoundID* id) {
  std::string error;
  auto pcm = Decode(file, &error);
  // Nothing is registered, and no id is used up, when decoding fails or there is nowhere to put
  // the id.
  if (!pcm || !id) {
    std::fprintf(stderr, "sound: %s\n", error.c_str());
    return -1;
  }
  SystemSounds& s = Sounds();
  std::lock_guard<std::mutex> lock(s.mutex);
  *id = s.next++;
  s.sounds[*id] = {file.filename().string(), std::move(pcm)};
  return 0;
}

void AudioServicesPlaySystemSound(SystemSoundID id) {
  if (id == kSystemSoundID_Vibrate) {
    Note("vibrate");
    return;
  }
  SystemSounds& s = Sounds();
  std::string name;
  std::shared_ptr<const Pcm> pcm;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.sounds.find(id);
    if (it == s.sounds.end()) return;
    name = it->second.first;
    pcm = it->second.second;
  }
  Note("system " + name);
  auto output = Output::Start(pcm, 0, 0, 1.0f);
  if (!output) return;
  // The sound stops when this job runs (or is dropped with the loop).
  MainLoop::Main().PerformAfter(Seconds(pcm->seconds() + 0.2), [output = std::move(output)]() mutable { output.reset(); });
}

void AudioServicesDisposeSystemSoundID(SystemSoundID id) {
  SystemSounds& s = Sounds();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.sounds.erase(id);
}

std::vector<std::string> SoundLog() {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.lines;
}

void ClearSoundLog() {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.lines.clear();
}

// ---------------------------------------------------------------- AudioPlayer

std::shared_ptr<AudioPlayer> AudioPlayer::Create(const std::filesystem::path& file, std::string* error) {
  auto pcm = Decode(file, error);
  if (!pcm) return nullptr;
  return std::shared_ptr<AudioPlayer>(new AudioPlayer(file, std::move(pcm)));
}

AudioPlayer::AudioPlayer(std::filesystem::path file, std::shared_ptr<const Pcm> pcm)
    : file_(std::move(file)), pcm_(std::move(pcm)) {}

AudioPlayer::~AudioPlayer() {
  CancelTimers();
  output_.reset();
}

void AudioPlayer::SetVolume(float v) {
  volume_ = std::clamp(v, 0.0f, 1.0f);
  // output_ is type-erased as shared_ptr<void> but always holds an Output.
  if (output_) static_cast<Output*>(output_.get())->queue->SetVolume(volume_);
}

bool AudioPlayer::Play() {
  if (playing_) return true;
  playing_ = true;
  // The start is backdated by what was already played: resuming at time T after 3 s gives started_
  // = T − 3 s.
  started_ = SoundNow() - std::chrono::duration_cast<Duration>(std::chrono::duration<double>(played_));
  Note("player " + file_.filename().string() + " loops=" + std::to_string(loops_));
  const double length = duration();
  // Example: length 2 s, loops_ 3, played_ 5 s gives done_loops 2, loops_left 1 and an offset of 1
  // s. The current pass finishes, then one more plays: four passes in all.
  const int done_loops = length > 0 ? static_cast<int>(played_ / length) : 0;
  const int loops_left = loops_ < 0 ? -1 : std::max(0, loops_ - done_loops);
  // The offset is in interleaved samples, seconds × rate × channels; the 1e-9 floor keeps fmod
  // away from a zero length.
  const auto at = static_cast<size_t>(std::fmod(played_, std::max(length, 1e-9)) * pcm_->sample_rate) *
                  static_cast<size_t>(pcm_->channels);
  // Output may be null when no device takes the sound; the player still keeps time and its end
  // timer.
  output_ = Output::Start(pcm_, std::min(at, pcm_->samples.size()), loops_left, volume_);
  if (loops_ >= 0) {
    const double total = length * (loops_ + 1);
    // With the example above: 2 × 4 − 5 = 3 s until Finished. Endless loops set no timer.
    end_timer_ = PerformAfter(Seconds(std::max(0.0, total - played_)), [this] { Finished(); });
  }
  return true;
}

void AudioPlayer::Pause() {
  if (!playing_) return;
  // The position is saved before the output goes, so a later Play resumes from here.
  played_ = std::chrono::duration<double>(SoundNow() - started_).count();
  playing_ = false;
  end_timer_.Invalidate();
  output_.reset();
}

void AudioPlayer::Stop() {
  if (playing_) Note("player " + file_.filename().string() + " stopped");
  playing_ = false;
  played_ = 0;
  end_timer_.Invalidate();
  output_.reset();
}

double AudioPlayer::current_time() const {
  const double t = playing_ ? std::chrono::duration<double>(SoundNow() - started_).count() : played_;
  const double length = duration();
  // For example, 5 s played of a 2 s sound reports 1 s.
  return length > 0 ? std::fmod(t, length) : 0;
}

void AudioPlayer::SetCurrentTime(double seconds) {
  const bool was = playing_;
  Pause();
  // Clamping to one duration resets the loops already done: seeking to 1 s in the third pass of
  // loops_ 3 leaves three repeats still to come.
  played_ = std::clamp(seconds, 0.0, duration());
  if (was) Play();
}

void AudioPlayer::Finished() {
  playing_ = false;
  played_ = 0;
  output_.reset();
  // The delegate hears of the end only if it is still there; Stop never reaches here.
  if (AudioPlayerDelegate* d = delegate_.get()) d->DidFinishPlaying(*this, true);
}

}  // namespace qvt::ui
