// The sound-wave player end to end: rendered through the WAV-file output or
// a fake speaker, then heard by the device-side decoder.
#include "provisioning/voice_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "platform/audio/fake_backend.h"
#include "provisioning/voice_code.h"
#include "provisioning/voice_output.h"
#include "provisioning/vpp_player.h"
#include "testing/peers/media_fixtures/media_fixtures.h"
#include "testing/peers/voice_decoder/voice_decoder.h"
#include "tests/provisioning/voice_test_support.h"

namespace {

namespace fx = qvt::fixtures;
using voice_test::NetworkCase;
using voice_test::WaitStopped;

// Each code is rendered as one tone of this many samples; 44100 × 0.065 = 2866.5, so the half
// sample is dropped and the expected lengths below count whole samples only.
constexpr int kToneSamples = 2866;  // 65 ms at 44100 Hz

// Built once, before any test runs, and handed to setFreqs together with kVoiceCodeCount, so the
// rendered tones fall in the band ScreenListener listens on.
const VoiceFreqTable kScreenTable = VoiceScreenFreqs();

// Decoder settings for the screens' table; everything else, including the sample rate, keeps the
// defaults of ListenSettings.
voice_rx::ListenSettings ScreenListener() {
  voice_rx::ListenSettings s;
  s.freqs = voice_rx::ScreenTable();
  return s;
}

// Returns every payload the decoder finds, in the order heard; an empty result means the samples
// hold no complete payload.
std::vector<voice_rx::Payload> Hear(const std::vector<int16_t>& samples,
                                    const voice_rx::ListenSettings& settings = ScreenListener()) {
  return voice_rx::Listen(samples.data(), samples.size(), settings);
}

// Reads little-endian 16-bit PCM and drops a trailing odd byte: {0x34, 0x12} gives 0x1234, and
// {0x00, 0xFF} gives 0xFF00, which the cast turns into -256.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return s;
}

// Counts the tones a payload will take by running the same text building and code book the player
// uses; a refused text fails the calling test but still returns the count for whatever text holds.
size_t CodeCount(const std::string& ssid, const std::string& password) {
  std::string text;
  EXPECT_TRUE(VoiceNetworkText(ssid, password, &text));
  return vpp_convertTextToCodes(kVoiceCodeBook, text.data(), text.size()).size();
}

// A player on the screens' table writing into `path`.
void MakeWavPlayer(VoicePlayer& player, const std::string& path) {
  // These are fatal assertions inside a void helper, so a failure returns only from here; the
  // calling test carries on with a player that may not be set up.
  ASSERT_EQ(player.setFreqs(kScreenTable.data(), kVoiceCodeCount), 0);
  // Type 0 selects the WAV-file output, as the output-switching test confirms through
  // vpp_outputType.
  player.setPlayerType(0);
  ASSERT_EQ(player.setWavPlayer(path), 0);
}

// Renders one payload into a WAV file and returns its samples.
std::vector<int16_t> RenderToWav(const std::string& ssid, const std::string& password, int mute_ms,
                                 const TempDir& dir) {
  const std::string path = dir.File("render.wav");
  // Deleting an earlier render in the same folder keeps ReadWav from reporting an old file if this
  // playback writes nothing.
  std::remove(path.c_str());
  VoicePlayer player;
  MakeWavPlayer(player, path);
  EXPECT_EQ(player.playSSIDWiFi(ssid, password, 1, mute_ms), 0);
  // The file is read only after the player reports stopped, so the whole payload and its trailing
  // silence are in it.
  EXPECT_TRUE(WaitStopped(player.player()));
  fx::Wav wav;
  EXPECT_TRUE(fx::ReadWav(path, &wav));
  return wav.samples;
}

// A speaker that plays one queued piece about every millisecond once
// started, on its own thread.
class FakeSpeaker {
 public:
  // Passing false lets a test queue playbacks before anything is consumed; Start must then be
  // called once.
  explicit FakeSpeaker(bool start = true) {
    if (start) Start();
  }
  ~FakeSpeaker() {
    // The flag must be set before the join, or the pump loop never ends and the join blocks
    // forever.
    stop_.store(true);
    if (pump_.joinable()) pump_.join();
  }
  // Call at most once, and not after constructing with start true: assigning to a std::thread that
  // is still joinable terminates the program.
  void Start() {
    pump_ = std::thread([this] {
      while (!stop_.load()) {
        // One piece per loop, about a millisecond apart, sets how fast the fake speaker drains the
        // player's output.
        backend.PlayBuffers(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  std::vector<int16_t> Played() const { return Samples(backend.Played()); }

  qvt::FakeAudioBackend backend;

 private:
  std::atomic<bool> stop_{false};
  std::thread pump_;
};

// The clock stays null unless a test supplies a manual one to step the player thread by hand.
VppOptions On(qvt::AudioBackend& backend, qvt::Clock* clock = nullptr) {
  VppOptions options;
  options.audio = &backend;
  options.clock = clock;
  return options;
}

// ---- round trips through the WAV file --------------------------------------------

class VoiceWavRoundTrip : public testing::TestWithParam<NetworkCase> {};

TEST_P(VoiceWavRoundTrip, TheDeviceHearsTheNameAndPassword) {
  const NetworkCase& c = GetParam();
  TempDir dir;
  const auto samples = RenderToWav(c.ssid, c.password, 100, dir);
  const size_t codes = CodeCount(c.ssid, c.password);
  // Mute time adds 44.1 samples per millisecond, so 100 ms gives 4410; for "home" with no
  // password, 18 codes give 18 × 2866 + 4410 = 55998 samples.
  EXPECT_EQ(samples.size(), codes * kToneSamples + 4410);
  const auto heard = Hear(samples);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, voice_rx::Payload::kNetwork);
  EXPECT_EQ(heard[0].name, c.ssid);
  EXPECT_EQ(heard[0].password, c.password);
}

INSTANTIATE_TEST_SUITE_P(Networks, VoiceWavRoundTrip, testing::ValuesIn(voice_test::kNetworkCases),
                         [](const auto& info) { return std::string(info.param.label); });
// The second list runs only here, through the WAV file, since the speaker test plays only payloads
// short enough for real time.
INSTANTIATE_TEST_SUITE_P(MoreNetworks, VoiceWavRoundTrip, testing::ValuesIn(voice_test::kMoreNetworkCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(VoicePlayer, EighteenTonesThenOneSecondOfSilenceInACanonicalWavFile) {
  TempDir dir;
  const std::string path = dir.File("home.wav");
  {
    VoicePlayer player;
    MakeWavPlayer(player, path);
    ASSERT_EQ(player.playSSIDWiFi("home", "", 1, 1000), 0);
    ASSERT_TRUE(WaitStopped(player.player()));
  }
  const std::vector<uint8_t> file = fx::ReadFileBytes(path);
  // 18 tones of 2866 two-byte samples make 103176 bytes, and 1000 ms of silence is 44100 samples
  // or 88200 bytes, so data is 191376.
  const uint32_t data = 18 * kToneSamples * 2 + 88200;
  ASSERT_EQ(file.size(), 44 + data);
  // A canonical 44-byte header: RIFF size data + 36, a 16-byte fmt chunk for PCM format 1, one
  // channel, 0xAC44 = 44100 Hz, 0x015888 = 88200 bytes per second, block align 2 and 16 bits; each
  // size's top byte is written as 0, which holds while the size stays under 16 MiB.
  const uint8_t header[44] = {'R', 'I', 'F', 'F', static_cast<uint8_t>(data + 36), static_cast<uint8_t>((data + 36) >> 8),
                              static_cast<uint8_t>((data + 36) >> 16), 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                              16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0, 2, 0, 16, 0,
                              'd', 'a', 't', 'a', static_cast<uint8_t>(data), static_cast<uint8_t>(data >> 8),
                              static_cast<uint8_t>(data >> 16), 0};
  EXPECT_TRUE(std::equal(header, header + 44, file.begin()));

  const auto samples = Samples(std::vector<uint8_t>(file.begin() + 44, file.end()));
  int peak = 0;
  for (int t = 0; t < 18; ++t) {
    // Every tone starts at phase zero, so the first sample of each 2866-sample slot is exactly 0.
    EXPECT_EQ(samples[static_cast<size_t>(t * kToneSamples)], 0) << "tone " << t << " starts at zero";
    for (int i = 0; i < kToneSamples; ++i) peak = std::max(peak, std::abs(int{samples[static_cast<size_t>(t * kToneSamples + i)]}));
  }
  // Near full scale at the default volume, in contrast with the half-volume peak checked in the
  // default-table test.
  EXPECT_GT(peak, 32000);
  // The mute time after the last tone is written as exact zeros.
  for (size_t i = 18 * kToneSamples; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << i;
}

// ---- queue, repeats, stop ------------------------------------------------------------

TEST(VoicePlayer, PlaysQueuedItemsInOrderWithinOnePlayback) {
  // Not started, so nothing drains the output until both payloads are queued; the second call must
  // add to the playback instead of replacing it.
  FakeSpeaker speaker(/*start=*/false);
  {
    VoicePlayer player(On(speaker.backend));
    ASSERT_EQ(player.setFreqs(kScreenTable.data(), kVoiceCodeCount), 0);
    EXPECT_TRUE(player.isStopped());
    ASSERT_EQ(player.playSSIDWiFi("office", "", 1, 100), 0);
    EXPECT_FALSE(player.isStopped());  // started within the call
    ASSERT_EQ(player.playSSIDWiFi("Home_Net", "pa_ss-WORD", 2, 50), 0);
    speaker.Start();
    ASSERT_TRUE(WaitStopped(player.player()));
  }
  // Both items, and the repeat, went through a single output stream.
  EXPECT_EQ(speaker.backend.counts().streams_created, 1);
  const auto played = speaker.Played();
  // office once with 100 ms of silence (4410 samples), then Home_Net twice, each copy followed by
  // its 50 ms (2205 samples).
  EXPECT_EQ(played.size(), CodeCount("office", "") * kToneSamples + 4410 +
                               2 * (CodeCount("Home_Net", "pa_ss-WORD") * kToneSamples + 2205));
  const auto heard = Hear(played);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].name, "office");
  EXPECT_EQ(heard[1].name, "Home_Net");
  EXPECT_EQ(heard[2].password, "pa_ss-WORD");
}

TEST(VoicePlayer, StopEndsTheToneAtOnceAndDrainsOnlyWhatWasWritten) {
  const std::string ssid = "abcdefghijklmnopqrstuvwxyzabcdef";
  TempDir dir;
  // The full, uninterrupted render is the reference that the cut-short playback must be a prefix
  // of.
  const auto full = RenderToWav(ssid, "", 0, dir);

  qvt::ManualClock clock;
  qvt::FakeAudioBackend speaker;
  // The C interface is used so a manual clock can be passed in; the player must then be freed with
  // vp_destroy at the end.
  VppPlayer* player = vp_createWithOptions(On(speaker, &clock));
  ASSERT_EQ(vp_setFreqs(player, kScreenTable.data(), kVoiceCodeCount), 0);
  ASSERT_EQ(vp_playSSIDWiFi(player, reinterpret_cast<const uint8_t*>(ssid.data()), static_cast<int>(ssid.size()),
                            nullptr, 0, 1, 0),
            0);

  // The output holds three pieces and the player thread polls for room on
  // the clock: play one piece, let 5 ms pass, again.
  const auto wait_for_full_output = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The player thread is known to be waiting only once the output holds three pieces and exactly
    // one thread is blocked on the manual clock; only then are playing one piece and advancing the
    // clock deterministic.
    while (!(speaker.stream_pending() == 3 && clock.Blocked() == 1)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  };
  for (int piece = 0; piece < 41; ++piece) {  // about 20 tones in
    ASSERT_TRUE(wait_for_full_output()) << piece;
    speaker.PlayBuffers(1);
    clock.Advance(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(wait_for_full_output());
  EXPECT_FALSE(vp_isStopped(player));

  std::atomic<bool> stopped{false};
  // vpp_stop waits for the output to drain, which happens only while this thread plays pieces and
  // advances the clock, so calling it on the test thread would hang.
  std::thread stopper([&] {
    vpp_stop(player);
    stopped.store(true);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits until the stop has begun or already returned before feeding the output again.
  while (vpp_state(player) != VPP_STATE_STOPPING && !stopped.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  int pieces_after_stop = 0;
  while (!stopped.load() && std::chrono::steady_clock::now() < deadline) {
    // Feeds the output only while the player thread is blocked on the clock, counting only pieces
    // that actually played.
    if (clock.Blocked() >= 1) {
      pieces_after_stop += speaker.PlayBuffers(1) > 0 ? 1 : 0;
      clock.Advance(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stopper.join();
  ASSERT_TRUE(stopped.load());
  EXPECT_TRUE(vp_isStopped(player));
  EXPECT_EQ(vpp_state(player), VPP_STATE_STOPPED);
  // What the output held and the piece being written, no more.
  EXPECT_LE(pieces_after_stop, OpenAlPcmOutput::kBuffers + 1);

  const auto played = Samples(speaker.Played());
  // Stopping about 20 tones in leaves well under half of the full signal, yet more than 20 × 2866
  // / 2 = 28660 samples.
  ASSERT_LT(played.size(), full.size() / 2);
  EXPECT_GT(played.size(), 20u * kToneSamples / 2);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), full.begin())) << "a prefix of the signal";
  EXPECT_TRUE(Hear(played).empty());
  // The stream is closed once the stop has finished.
  EXPECT_EQ(speaker.counts().streams_open, 0);

  vp_destroy(player);
}

TEST(VoicePlayer, ReleasedWhilePlayingPlaysOutAndFreesItself) {
  const int live_before = vpp_livePlayers();
  FakeSpeaker speaker(/*start=*/false);
  {
    VoicePlayer player(On(speaker.backend));
    ASSERT_EQ(player.setFreqs(kScreenTable.data(), kVoiceCodeCount), 0);
    ASSERT_EQ(player.playSSIDWiFi("CafeNet-2", "Secret_42", 1, 50), 0);
  }
  // Destroying the wrapper while its playback cannot progress leaves the underlying player alive.
  EXPECT_EQ(vpp_livePlayers(), live_before + 1);
  speaker.Start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Once the speaker drains the payload, the player frees itself; this polls for up to 20 s.
  while (vpp_livePlayers() != live_before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(vpp_livePlayers(), live_before);
  const auto heard = Hear(speaker.Played());
  // Release did not cut the playback: the whole payload was heard.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].name, "CafeNet-2");
  EXPECT_EQ(heard[0].password, "Secret_42");
}

// ---- outputs -------------------------------------------------------------------------

TEST(VoicePlayer, OutputSwitchesBetweenSpeakerAndWavFileAndStopsAPlayback) {
  TempDir dir;
  FakeSpeaker speaker;
  VoicePlayer player(On(speaker.backend));
  ASSERT_EQ(player.setFreqs(kScreenTable.data(), kVoiceCodeCount), 0);
  ASSERT_EQ(player.playSSIDWiFi("home", "", 1, 10), 0);
  ASSERT_TRUE(WaitStopped(player.player()));
  EXPECT_EQ(speaker.backend.counts().streams_created, 1);

  // A change of output while playing stops the playback first.
  ASSERT_EQ(player.playSSIDWiFi("abcdefghijklmnopqrstuvwxyzabcdef", "", 1, 10), 0);
  // Switching output while the long name plays stops that playback before the call returns.
  player.setPlayerType(0);
  EXPECT_TRUE(player.isStopped());
  EXPECT_EQ(vpp_outputType(player.player()), VPP_OUTPUT_WAV_FILE);

  const std::string path = dir.File("out.wav");
  ASSERT_EQ(player.setWavPlayer(path), 0);
  ASSERT_EQ(player.playSSIDWiFi("office", "", 1, 10), 0);
  ASSERT_TRUE(WaitStopped(player.player()));
  EXPECT_EQ(speaker.backend.counts().streams_created, 2);
  fx::Wav wav;
  ASSERT_TRUE(fx::ReadWav(path, &wav));
  ASSERT_EQ(Hear(wav.samples).size(), 1u);
  EXPECT_EQ(Hear(wav.samples)[0].name, "office");

  player.setPlayerType(1);
  EXPECT_EQ(vpp_outputType(player.player()), VPP_OUTPUT_OPENAL);
  ASSERT_EQ(player.playSSIDWiFi("home", "", 1, 10), 0);
  ASSERT_TRUE(WaitStopped(player.player()));
  EXPECT_EQ(speaker.backend.counts().streams_created, 3);
  // Type 2 is refused.
  EXPECT_EQ(vp_setPlayerType(player.player(), 2), -1);
  // A 64-character file name is refused.
  EXPECT_EQ(player.setWavPlayer(std::string(64, 'x')), -1);
}

TEST(VoicePlayer, WavCaptureStartsOverWhenThreeMegabytesAreFull) {
  TempDir dir;
  WavFilePcmOutput output;
  ASSERT_TRUE(output.SetFileName(dir.File("wrap.wav")));
  output.Open(PcmFormat{});
  std::vector<uint8_t> chunk(kVoiceBufferBytes);
  // The number of whole buffers that fit in the capture; writing two more forces a wrap.
  const size_t fit = WavFilePcmOutput::kCaptureBytes / kVoiceBufferBytes;
  for (size_t k = 0; k < fit + 2; ++k) {
    // Each chunk is filled with its own index, truncated to a byte, so the file shows which chunks
    // survived.
    std::fill(chunk.begin(), chunk.end(), static_cast<uint8_t>(k));
    // Each write reports the full length taken, even the ones that wrap.
    ASSERT_EQ(output.Write(chunk.data(), chunk.size()), chunk.size());
  }
  output.Close();
  const auto file = fx::ReadFileBytes(dir.File("wrap.wav"));
  // After the wrap, only the two chunks written once the capture was full remain, behind a fresh
  // header; chunks 0 to fit − 1 are gone.
  ASSERT_EQ(file.size(), 44 + 2 * kVoiceBufferBytes);
  EXPECT_EQ(file[44], static_cast<uint8_t>(fit));
  EXPECT_EQ(file.back(), static_cast<uint8_t>(fit + 1));
}

TEST(VoicePlayer, BackgroundWavIsMixedUnderTheTones) {
  TempDir dir;
  const auto plain = RenderToWav("home", "", 10, dir);

  // A background of silence halves every byte, each taken as a signed 8-bit value.
  const std::string silence = dir.File("silence.wav");
  {
    // A valid header for 1000 data bytes, followed by 1000 zero bytes.
    std::vector<uint8_t> file = VoiceWavHeader(PcmFormat{}, 1000);
    file.resize(file.size() + 1000, 0);
    std::ofstream(silence, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                   static_cast<std::streamsize>(file.size()));
  }
  const std::string not_wav = dir.File("not.wav");
  std::ofstream(not_wav) << "RIFF....AVI LIST";

  const std::string path = dir.File("mixed.wav");
  VoicePlayer player;
  MakeWavPlayer(player, path);
  // A file that is not WAV and one that does not exist are both refused with -1 before the valid
  // background is accepted.
  EXPECT_EQ(player.mixWav(not_wav, 0), -1);
  EXPECT_EQ(player.mixWav(dir.File("missing.wav"), 0), -1);
  ASSERT_EQ(player.mixWav(silence, 0), 0);
  ASSERT_EQ(player.playSSIDWiFi("home", "", 1, 10), 0);
  ASSERT_TRUE(WaitStopped(player.player()));
  const auto mixed = fx::ReadFileBytes(path);
  // Mixing keeps the length of the plain render, which used the same 10 ms mute time.
  ASSERT_EQ(mixed.size(), 44 + plain.size() * 2);
  size_t wrong = 0;
  for (size_t i = 0; i < plain.size() * 2; ++i) {
    // A plain sample of 0x0305 gives bytes 5 and 3, expected as 2 and 1; a byte of 0xFF is -1, and
    // -1 / 2 truncates to 0.
    const int8_t b = static_cast<int8_t>(i % 2 == 0 ? plain[i / 2] & 0xFF : (plain[i / 2] >> 8) & 0xFF);
    if (static_cast<int8_t>(mixed[44 + i]) != b / 2) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
}

// ---- table, volume, refusals ---------------------------------------------------------

TEST(VoicePlayer, DefaultTableVolumeAndRefusedTexts) {
  TempDir dir;
  const std::string path = dir.File("default.wav");
  VoicePlayer player;
  player.setPlayerType(0);
  ASSERT_EQ(player.setWavPlayer(path), 0);
  // A short count and a null table are both refused, and the default table stays in place, as the
  // decoding below shows.
  EXPECT_EQ(player.setFreqs(kScreenTable.data(), 18), -1);
  EXPECT_EQ(player.setFreqs(nullptr, 19), -1);

  // Refused payloads start nothing and leave no file.
  EXPECT_EQ(player.play("12A4", 1, 10), -1);
  // An empty name and a 33-byte password are refused, while a 32-byte password is accepted in the
  // WAV round trips.
  EXPECT_EQ(player.playSSIDWiFi("", "password", 1, 10), -1);
  EXPECT_EQ(player.playSSIDWiFi("home", std::string(33, 'p'), 1, 10), -1);
  EXPECT_EQ(player.playWiFi(nullptr, 0, "", 1, 10), -1);
  EXPECT_TRUE(player.isStopped());
  // Nothing was written, so the file is empty or absent.
  EXPECT_TRUE(fx::ReadFileBytes(path).empty());

  // The table a new player starts with, at half volume.
  voice_rx::ListenSettings listener;
  listener.freqs = voice_rx::DefaultTable();
  fx::Wav wav;
  // Each playback rewrites the same file, so every read returns only the latest payload.
  const auto hear_file = [&] {
    EXPECT_TRUE(WaitStopped(player.player()));
    EXPECT_TRUE(fx::ReadWav(path, &wav));
    return Hear(wav.samples, listener);
  };
  // At half volume the peak must land just under half of full scale, between 16000 and 16384.
  player.setVolume(0.5);
  ASSERT_EQ(player.playPhone("HOMENET", "12345678", 1, 10), 0);
  const auto heard = hear_file();
  int peak = 0;
  for (int16_t s : wav.samples) peak = std::max(peak, std::abs(int{s}));
  EXPECT_LE(peak, 16384);
  EXPECT_GT(peak, 16000);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].name, "HOMENET");
  EXPECT_EQ(heard[0].password, "12345678");
  // Decoding with the screens' table finds nothing, so the default table uses other frequencies.
  EXPECT_TRUE(Hear(wav.samples).empty());  // nothing in the screens' band

  // The other payloads.
  const uint8_t id[] = "QVT-000123-ABCDE";
  // A 16-byte id with a password is heard as a device-id payload.
  ASSERT_EQ(player.playWiFi(id, 16, "pw", 1, 10), 0);
  const auto ids = hear_file();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0].kind, voice_rx::Payload::kDeviceId);
  EXPECT_EQ(ids[0].name, "QVT-000123-ABCDE");
  EXPECT_EQ(ids[0].password, "pw");
  ASSERT_EQ(player.playString("hello world", 1, 10), 0);
  const auto strings = hear_file();
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_EQ(strings[0].kind, voice_rx::Payload::kString);
  EXPECT_EQ(strings[0].name, "hello world");
}

}  // namespace
