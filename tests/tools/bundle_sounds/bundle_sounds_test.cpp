// The bundle's sounds: the table in resources/, the tones the tool makes of
// it, and the files the build wrote, read back through the interface
// layer's players.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

#include "platform/core/bundle.h"
#include "platform/ui/media_file.h"
#include "platform/ui/sound.h"
#include "tools/bundle_sounds/sound_table.h"

namespace {

using namespace qvt::bundle_sounds;
namespace fs = std::filesystem;

// Loads resources/sounds.table from the source tree. A failed load is noted without aborting, and
// the function then returns an empty vector.
std::vector<SoundSpec> Table() {
  std::vector<std::string> errors;
  auto specs = LoadSoundTable(fs::path(QVT_SOURCE_DIR) / "resources" / "sounds.table", &errors);
  EXPECT_TRUE(specs);
  EXPECT_THAT(errors, ::testing::IsEmpty());
  return specs ? *specs : std::vector<SoundSpec>{};
}

// The pitch of a stretch of samples, by counting upward zero crossings.
double Pitch(const std::vector<int16_t>& samples, size_t from, size_t count, int rate) {
  int crossings = 0;
  for (size_t i = from + 1; i < from + count && i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
  }
  return crossings * static_cast<double>(rate) / static_cast<double>(count);
}

// Returns the first n bytes of the file. If the file is shorter, the remaining bytes stay '\0', so
// a header comparison simply fails.
std::string Head(const fs::path& file, size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::string head(n, '\0');
  in.read(head.data(), static_cast<std::streamsize>(n));
  return head;
}

TEST(BundleSoundsTest, TheAppsSoundsAreInTheTable) {
  std::vector<std::string> files;
  // The table must list exactly these five files, in any order.
  for (const SoundSpec& s : Table()) files.push_back(s.file);
  EXPECT_THAT(files, ::testing::UnorderedElementsAre("alarm.caf", "photoShutter.caf", "sms-received3.caf",
                                                      "doorbell.wav", "wvr_alarm_sound.wav"));
}

TEST(BundleSoundsTest, EachSoundDecodesWithTheLengthAndSamplesTheToolGaveIt) {
  qvt::Bundle bundle(fs::path(QVT_BINARY_DIR) / "resources");
  for (const SoundSpec& spec : Table()) {
    SCOPED_TRACE(spec.file);
    // The sound is looked up by its name without the extension. The file found must then carry the
    // table's full name, extension included.
    const std::string base = spec.file.substr(0, spec.file.rfind('.'));
    const auto path = bundle.SoundNamed(base);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), spec.file);
    // The container its name says.
    if (spec.file.ends_with(".caf")) {
      // A CAF file begins with "caff". A WAV file has "RIFF" at byte 0 and "WAVE" at byte 8; bytes
      // 4 to 7 between them hold a length.
      EXPECT_EQ(Head(*path, 4), "caff");
    } else {
      const std::string head = Head(*path, 12);
      EXPECT_EQ(head.substr(0, 4), "RIFF");
      EXPECT_EQ(head.substr(8, 4), "WAVE");
    }
    std::string error;
    auto player = qvt::ui::AudioPlayer::Create(*path, &error);
    ASSERT_TRUE(player) << error;
    // The player's duration must match the table's length to within 1e-9 seconds.
    EXPECT_NEAR(player->duration(), spec.Seconds(), 1e-9);
    EXPECT_GT(spec.Seconds(), 0.1);
    EXPECT_LT(spec.Seconds(), 2.5);  // short
    auto file = qvt::ui::MediaFile::Open(*path, &error);
    ASSERT_TRUE(file) << error;
    auto pcm = file->ReadAllAudio();
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->sample_rate, spec.sample_rate);
    EXPECT_EQ(pcm->channels, 1);
    // The decoded samples must equal what Synthesize makes from the row, sample for sample, with
    // no loss.
    EXPECT_EQ(pcm->samples, Synthesize(spec));  // PCM: what was made is what plays
  }
}

TEST(BundleSoundsTest, EachStepSoundsAtItsPitchAndTheSoundsDiffer) {
  std::map<std::string, double> first_pitch;
  for (const SoundSpec& spec : Table()) {
    SCOPED_TRACE(spec.file);
    const std::vector<int16_t> samples = Synthesize(spec);
    // Synthesize must produce exactly SampleCount samples, so the step walk below stays within the
    // vector.
    ASSERT_EQ(static_cast<int64_t>(samples.size()), spec.SampleCount());
    size_t at = 0;
    for (const ToneStep& step : spec.steps) {
      // Step length in samples is milliseconds × rate / 1000, computed in 64 bits. For example,
      // 100 ms at 8000 Hz gives 800 samples.
      const size_t n = static_cast<size_t>(static_cast<int64_t>(step.milliseconds) * spec.sample_rate / 1000);
      if (step.frequencies.empty()) {
        // A step with no frequencies is silence and must be exactly zero throughout.
        for (size_t i = at; i < at + n; ++i) ASSERT_EQ(samples[i], 0);
      } else if (step.frequencies.size() == 1 && !step.decays) {
        EXPECT_NEAR(Pitch(samples, at, n, spec.sample_rate), step.frequencies[0], step.frequencies[0] * 0.05);
      }
      // Records the first sounding frequency of each file, to compare the files with each other.
      if (!step.frequencies.empty() && !first_pitch.count(spec.file)) first_pitch[spec.file] = step.frequencies[0];
      at += n;
    }
    // Starts and ends quietly: nothing clicks.
    EXPECT_LT(std::abs(samples.front()), 200);
    EXPECT_LT(std::abs(samples.back()), 200);
  }
  std::set<double> distinct;
  for (const auto& [file, pitch] : first_pitch) distinct.insert(pitch);
  // Every file's first pitch must be distinct, so no two sounds begin alike.
  EXPECT_EQ(distinct.size(), first_pitch.size());
}

TEST(BundleSoundsTest, FaultyLinesAreNamedAndLeftOut) {
  const std::string table =
      "# comment\n"
      "\n"
      "good.wav | 8000 | 440:100 0:50 440+880:100d\n"
      "../escape.wav | 8000 | 440:100\n"
      "noext | 8000 | 440:100\n"
      "song.mp3 | 8000 | 440:100\n"
      "rate.wav | 100 | 440:100\n"
      "high.wav | 8000 | 4000:100\n"
      "long.wav | 8000 | 440:20000\n"
      "word.wav | 8000 | 440\n"
      "empty.wav | 8000 |\n"
      "two.wav | 8000\n"
      "good.wav | 8000 | 440:10\n";
  std::vector<std::string> errors;
  const auto specs = ParseSoundTable(table, &errors);
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].file, "good.wav");
  ASSERT_EQ(specs[0].steps.size(), 3u);
  // The 0:50 step is silence, so it has no frequencies.
  EXPECT_TRUE(specs[0].steps[1].frequencies.empty());
  EXPECT_THAT(specs[0].steps[2].frequencies, ::testing::ElementsAre(440, 880));
  EXPECT_TRUE(specs[0].steps[2].decays);
  EXPECT_EQ(specs[0].SampleCount(), 2000);
  EXPECT_DOUBLE_EQ(specs[0].Seconds(), 0.25);
  EXPECT_THAT(errors, ::testing::ElementsAre(::testing::StartsWith("line 4:"), ::testing::StartsWith("line 5:"),
                                             ::testing::StartsWith("line 6:"), ::testing::StartsWith("line 7:"),
                                             ::testing::StartsWith("line 8:"), ::testing::StartsWith("line 9:"),
                                             ::testing::StartsWith("line 10:"), ::testing::StartsWith("line 11:"),
                                             ::testing::StartsWith("line 12:"), ::testing::StartsWith("line 13:")));
}

TEST(BundleSoundsTest, TheToolWritesOnlyCafAndWavAndLeavesNoPartialFile) {
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder.
  char tmpl[] = "/tmp/qvt-sounds-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  std::string error;
  // An .mp3 name is refused, with an error naming the accepted .caf and .wav.
  EXPECT_FALSE(WriteSoundFile(dir / "tone.mp3", 8000, {1, 2, 3}, &error));
  EXPECT_THAT(error, ::testing::HasSubstr(".caf and .wav"));
  // Writing into a folder that does not exist must fail.
  EXPECT_FALSE(WriteSoundFile(dir / "missing" / "tone.wav", 8000, {1, 2, 3}, &error));
  ASSERT_TRUE(WriteSoundFile(dir / "tone.caf", 8000, {0, 1000, -1000, 0}, &error)) << error;
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
  // After two failed writes and one success, only tone.caf may be left in the folder.
  EXPECT_THAT(left, ::testing::ElementsAre(fs::path("tone.caf")));
  // Removes the temporary folder and everything in it.
  fs::remove_all(dir);
}

}  // namespace
