// System sounds and audio players: sound files (caf, wav, mp3 and what
// else libavformat reads) decoded once and played through the default
// audio back end (OpenAL Soft where a device exists). Every sound played
// is also logged (the console and SoundLog()), so tests and machines
// without a device see what would have been heard. Players keep their
// time on the main loop's clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_queue.h"
#include "platform/ui/media_file.h"
#include "platform/ui/object.h"

namespace qvt::ui {

using SystemSoundID = uint32_t;
// Vibration, as the platform's system sound of that id.
inline constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;

// 0, with a new id, when the file decodes; -1 otherwise.
int AudioServicesCreateSystemSoundID(const std::filesystem::path& file, SystemSoundID* id);
// Plays the sound once (or vibrates); an unknown id plays nothing.
void AudioServicesPlaySystemSound(SystemSoundID id);
void AudioServicesDisposeSystemSoundID(SystemSoundID id);

// What was played, oldest first: "system alarm.caf", "vibrate",
// "player alarm.caf loops=-1", "player alarm.caf stopped".
std::vector<std::string> SoundLog();
void ClearSoundLog();

class AudioPlayer;

class AudioPlayerDelegate {
 public:
  virtual ~AudioPlayerDelegate() = default;
  virtual void DidFinishPlaying(AudioPlayer& /*player*/, bool /*successfully*/) {}
};

class AudioPlayer : public Trackable, public TimerHost {
 public:
  // Null, with the reason, when the file cannot be decoded.
  static std::shared_ptr<AudioPlayer> Create(const std::filesystem::path& file, std::string* error = nullptr);
  ~AudioPlayer() override;

  // -1 plays until stopped; n plays n + 1 times.
  int number_of_loops() const { return loops_; }
  void SetNumberOfLoops(int n) { loops_ = n < -1 ? -1 : n; }
  float volume() const { return volume_; }
  void SetVolume(float v);
  void SetDelegate(AudioPlayerDelegate* d) { delegate_ = d; }

  bool PrepareToPlay() { return true; }
  bool Play();
  void Pause();
  // Stops and rewinds; no delegate call.
  void Stop();
  bool playing() const { return playing_; }
  double duration() const { return pcm_->seconds(); }
  // Within the current loop.
  double current_time() const;
  void SetCurrentTime(double seconds);

 private:
  AudioPlayer(std::filesystem::path file, std::shared_ptr<const Pcm> pcm);
  void Finished();

  std::filesystem::path file_;
  std::shared_ptr<const Pcm> pcm_;
  std::shared_ptr<void> output_;  // the sound on its way to the device
  WeakRef<AudioPlayerDelegate> delegate_;
  int loops_ = 0;
  float volume_ = 1;
  bool playing_ = false;
  double played_ = 0;  // seconds since the first loop began, while paused
  Clock::TimePoint started_{};
  Timer end_timer_;
};

}  // namespace qvt::ui
