// The sound-wave player through OpenAL Soft, whose wave-file back end (set
// in its config file) writes what would reach the speaker, in real time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "provisioning/voice_code.h"
#include "provisioning/voice_player.h"
#include "testing/peers/media_fixtures/media_fixtures.h"
#include "testing/peers/voice_decoder/voice_decoder.h"
#include "tests/provisioning/voice_test_support.h"

namespace {

namespace fx = qvt::fixtures;
using voice_test::NetworkCase;

std::string UseWaveFileSpeaker(const TempDir& dir) { return fx::UseOpenAlWaveFile(dir.path(), 44100, 512); }

std::vector<voice_rx::Payload> Hear(const fx::Wav& wav) {
  voice_rx::ListenSettings listener;
  listener.freqs = voice_rx::ScreenTable();
  listener.sample_rate = wav.sample_rate;
  return voice_rx::Listen(wav.samples.data(), wav.samples.size(), listener);
}

class VoiceSpeakerRoundTrip : public testing::TestWithParam<NetworkCase> {};

TEST_P(VoiceSpeakerRoundTrip, TheDeviceHearsTheNameAndPassword) {
  const NetworkCase& c = GetParam();
  TempDir dir;
  const std::string wav_path = UseWaveFileSpeaker(dir);
  {
    VoicePlayer player;  // OpenAL Soft, as the screens have it
    const VoiceFreqTable table = VoiceScreenFreqs();
    ASSERT_EQ(player.setFreqs(table.data(), kVoiceCodeCount), 0);
    ASSERT_EQ(player.playSSIDWiFi(c.ssid, c.password, 1, 50), 0);
    ASSERT_TRUE(voice_test::WaitStopped(player.player()));
  }  // the device was closed at the end of the playback, which ends the file
  fx::Wav wav;
  ASSERT_TRUE(fx::ReadWav(wav_path, &wav));
  EXPECT_EQ(wav.sample_rate, 44100);
  EXPECT_EQ(wav.channels, 1);
  const auto heard = Hear(wav);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].name, c.ssid);
  EXPECT_EQ(heard[0].password, c.password);
}

INSTANTIATE_TEST_SUITE_P(Networks, VoiceSpeakerRoundTrip, testing::ValuesIn(voice_test::kNetworkCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(VoiceSpeaker, StopMidSignalReportsStoppedAndCutsTheSignalShort) {
  TempDir dir;
  const std::string wav_path = UseWaveFileSpeaker(dir);
  const std::string ssid = "abcdefghijklmnopqrstuvwxyzabcdef";  // about 4 s of tones
  std::string text;
  ASSERT_TRUE(VoiceNetworkText(ssid, "", &text));
  const size_t full_samples = vpp_convertTextToCodes(kVoiceCodeBook, text.data(), text.size()).size() * 2866;

  VoicePlayer player;
  const VoiceFreqTable table = VoiceScreenFreqs();
  ASSERT_EQ(player.setFreqs(table.data(), kVoiceCodeCount), 0);
  ASSERT_EQ(player.playSSIDWiFi(ssid, "", 1, 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_FALSE(player.isStopped());
  vpp_stop(player.player());
  EXPECT_TRUE(player.isStopped());

  fx::Wav wav;
  ASSERT_TRUE(fx::ReadWav(wav_path, &wav));
  size_t first = 0, last = 0;
  for (size_t i = 0; i < wav.samples.size(); ++i) {
    if (wav.samples[i] == 0) continue;
    if (first == 0) first = i;
    last = i;
  }
  // About 0.8 s was heard before the stop; the stop only drains the output.
  EXPECT_LT(last - first, full_samples / 2);
  EXPECT_TRUE(Hear(wav).empty());
}

}  // namespace
