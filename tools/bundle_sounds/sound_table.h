// The bundle's sounds as a table of tones (resources/sounds.table), made
// into sound files with libavformat: 16-bit mono PCM in a CAF or WAV
// container, chosen by the file name's extension.
//
// A line: file | sample rate | steps
//   steps: "FREQ:MS" in order, FREQ in Hz or 0 for silence; "F1+F2:MS"
//   sounds two tones at once; a trailing "d" ("659+1318:500d") lets the
//   step die away like a struck bell instead of holding its level. Each
//   step fades in and out over a few milliseconds so nothing clicks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qvt::bundle_sounds {

struct ToneStep {
  std::vector<double> frequencies;  // empty: silence
  int milliseconds = 0;
  bool decays = false;
};

struct SoundSpec {
  std::string file;  // "alarm.caf"
  int sample_rate = 0;
  std::vector<ToneStep> steps;
  int line = 0;

  // The sound's length in samples and seconds, as the file holds it.
  int64_t SampleCount() const;
  double Seconds() const;
};

// The table's rows; faults are listed by line in `errors` (a row with a
// fault is left out).
std::optional<std::vector<SoundSpec>> LoadSoundTable(const std::filesystem::path& table,
                                                     std::vector<std::string>* errors);
std::vector<SoundSpec> ParseSoundTable(const std::string& text, std::vector<std::string>* errors);

// The samples of a sound (signed 16-bit, mono).
std::vector<int16_t> Synthesize(const SoundSpec& spec);

// Writes `samples` as `path` in the container of its extension (.caf or
// .wav). False, with the reason, when it cannot.
bool WriteSoundFile(const std::filesystem::path& path, int sample_rate, const std::vector<int16_t>& samples,
                    std::string* error);

// Every sound of the table into `dir`.
bool WriteBundleSounds(const std::vector<SoundSpec>& specs, const std::filesystem::path& dir, std::string* error);

}  // namespace qvt::bundle_sounds
