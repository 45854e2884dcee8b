// Device audio decoded and played through OpenAL Soft, whose wave-file
// back end (set in its config file) writes what would reach the speaker.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/common/media_frame.h"
#include "sdk/media/adpcm.h"
#include "sdk/media/audio_decode.h"
#include "sdk/media/audio_output.h"
#include "testing/peers/media_fixtures/media_fixtures.h"

namespace {

namespace fx = qvt::fixtures;

// What the play instance does with decoded audio: queue it for playback.
struct Forwarder {
  CIOSPCMPlayer* player = nullptr;
  std::mutex mutex;
  std::vector<int16_t> decoded;
  static void Callback(const uint8_t* samples, int bytes, void* context) {
    auto* self = static_cast<Forwarder*>(context);
    self->player->Write(samples, bytes);
    std::lock_guard<std::mutex> lock(self->mutex);
    const auto* s = reinterpret_cast<const int16_t*>(samples);
    self->decoded.insert(self->decoded.end(), s, s + bytes / 2);
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return decoded.size();
  }
};

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(OpenAlPlayback, WaveFileHoldsTheDecodedSamples) {
  char dir[] = "/tmp/qvt-openal-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // 8000 Hz mono 16-bit output with nothing that would change a sample.
  const std::string wav_path = fx::UseOpenAlWaveFile(dir, 8000);

  // Four device frames of a sine, from our own encoder.
  const auto sine = fx::SinePcm(440, 9000, 4 * 1024);
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at < sine.size(); at += 1024) {
    std::vector<uint8_t> payload(512);
    AdpcmEncodeBlock(sine.data() + at, 1024, payload.data());
    frames.push_back(fx::MakeMediaFrame(kFrameAudio, payload));
  }

  std::vector<int16_t> decoded;
  {
    // Chunks of one decoded frame keep the test short; the wave back end
    // plays in real time.
    CIOSPCMPlayer player(nullptr, 2048, 2);
    ASSERT_TRUE(player.has_output());
    Forwarder forward;
    forward.player = &player;
    CAudioDecodeAdpcm decoder;
    ASSERT_EQ(decoder.AllocFrameBuffer(CAudioDecode::kInputQueueBytes), 1);
    decoder.SetPCMCallback(&Forwarder::Callback, &forward);
    decoder.Start();
    for (size_t i = 0; i < frames.size(); ++i) {
      ASSERT_EQ(decoder.InputData(frames[i].data(), static_cast<int>(frames[i].size())), 544);
      for (int wait = 0; wait < 1000 && forward.size() < (i + 1) * 1024; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    decoder.Stop();
    ASSERT_EQ(forward.size(), sine.size());
    ASSERT_EQ(player.Start(), 1);
    // Four chunks of audio and two of silence after them (128 ms each).
    const long want = 44 + 6 * 2048;
    for (int wait = 0; wait < 300 && FileSize(wav_path) < want + 4096; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    player.Stop();
    decoded = forward.decoded;
  }  // the player closes its device, which finishes the file

  fx::Wav wav;
  ASSERT_TRUE(fx::ReadWav(wav_path, &wav));
  EXPECT_EQ(wav.sample_rate, 8000);
  EXPECT_EQ(wav.channels, 1);
  // Silence, then the decoded samples unchanged, then silence.
  size_t lead = 0;
  while (lead < wav.samples.size() && wav.samples[lead] == 0) ++lead;
  size_t first = 0;
  while (first < decoded.size() && decoded[first] == 0) ++first;
  ASSERT_GE(lead, first);
  const size_t start = lead - first;
  ASSERT_GE(wav.samples.size(), start + decoded.size());
  const std::vector<int16_t> played(wav.samples.begin() + static_cast<std::ptrdiff_t>(start),
                                    wav.samples.begin() + static_cast<std::ptrdiff_t>(start + decoded.size()));
  EXPECT_EQ(played, decoded);
  EXPECT_GT(fx::SnrDb(sine.data(), played.data(), sine.size()), 20.0);
  std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
