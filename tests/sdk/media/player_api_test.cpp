#include "sdk/media/player_api.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/fake_backend.h"
#include "sdk/common/media_frame.h"
#include "sdk/media/adpcm.h"
#include "tests/platform/core/temp_dir.h"
#include "tests/sdk/media/block_sink.h"
#include "tests/sdk/media/picture_sink.h"
#include "testing/peers/media_fixtures/media_fixtures.h"

namespace {

using namespace std::chrono_literals;
namespace fx = qvt::fixtures;

int Feed(int id, const std::vector<uint8_t>& frame) {
  return x_player_inputData(id, frame.data(), static_cast<int>(frame.size()));
}

// Every test starts from a library that is not started.
class PlayerApiTest : public ::testing::Test {
 protected:
  void SetUp() override { x_player_cleanupLib(); }
  void TearDown() override {
    x_player_cleanupLib();
    x_player_setClock(nullptr);
  }
};

TEST_F(PlayerApiTest, TableHandsOutTheLowestFreeIdAndChecksIds) {
  EXPECT_EQ(x_player_createPlayInstance(0, 0), -1);  // not started
  ASSERT_EQ(x_player_initLib(), 1);
  EXPECT_EQ(x_player_initLib(), 1);
  // Codecs without decoders keep 128 instances light.
  for (int i = 0; i < kMaxPlayInstances; ++i) ASSERT_EQ(x_player_createPlayInstance(1, 1), i);
  EXPECT_EQ(x_player_createPlayInstance(1, 1), -2);
  EXPECT_EQ(x_player_freePlayInstance(17), 1);
  EXPECT_EQ(x_player_freePlayInstance(5), 1);
  EXPECT_EQ(x_player_freePlayInstance(5), -3);
  EXPECT_EQ(x_player_createPlayInstance(1, 1), 5);
  EXPECT_EQ(x_player_createPlayInstance(1, 1), 17);
  ASSERT_EQ(x_player_freePlayInstance(9), 1);

  const uint8_t frame[32] = {};
  const std::vector<std::pair<const char*, std::function<int64_t(int)>>> calls = {
      {"free", [](int id) { return x_player_freePlayInstance(id); }},
      {"startVideo", [](int id) { return x_player_startVideo(id); }},
      {"startAudio", [](int id) { return x_player_startAudio(id); }},
      {"stopAudio", [](int id) { return x_player_stopAudio(id); }},
      {"inputData", [&](int id) { return x_player_inputData(id, frame, 32); }},
      {"setYUVCallback", [](int id) { return x_player_setYUVCallback(id, nullptr, nullptr); }},
      {"setPCMCallback", [](int id) { return x_player_setPCMCallback(id, nullptr, nullptr); }},
      {"startTalk", [](int id) { return x_player_startTalk(id, nullptr, nullptr); }},
      {"stopTalk", [](int id) { return x_player_stopTalk(id); }},
      {"startRecord", [](int id) { return x_player_startRecord(id, "/tmp/x.mp4", 1, 1, 1); }},
      {"stopRecord", [](int id) { return x_player_stopRecord(id); }},
      {"capturePicture", [](int id) { return x_player_capturePicture(id, "/tmp/x.jpg"); }},
      {"startDownload", [](int id) { return x_player_startDownload(id, "/tmp/x.bin"); }},
      {"stopDownload", [](int id) { return x_player_stopDownload(id); }},
      {"getDownloadedBytes", [](int id) { return x_player_getDownloadedBytes(id); }},
  };
  for (const auto& [name, call] : calls) {
    for (int id : {-1, 128, 9}) EXPECT_EQ(call(id), -3) << name << " " << id;
  }

  // Without decoders: nothing to start, nothing to talk with.
  EXPECT_EQ(x_player_startVideo(0), 0);
  EXPECT_EQ(x_player_startAudio(0), 0);
  EXPECT_EQ(x_player_startTalk(0, nullptr, nullptr), 0);
  EXPECT_EQ(x_player_cleanupLib(), 1);
  EXPECT_EQ(x_player_startVideo(0), -3);
  EXPECT_EQ(x_player_createPlayInstance(0, 0), -1);
}

TEST_F(PlayerApiTest, NothingIsDecodedOrRecordedBeforeStart) {
  TempDir dir;
  const auto clip = fx::EncodeH264Clip(160, 96, 2);
  ASSERT_EQ(clip.size(), 2u);
  const auto key = fx::MakeMediaFrame(kFrameH264I, clip[0].payload);
  const std::string path = (dir.path() / "early.mp4").string();

  ASSERT_EQ(x_player_initLib(), 1);
  const int id = x_player_createPlayInstance(0, 0);
  ASSERT_EQ(id, 0);
  PictureSink sink;
  EXPECT_EQ(x_player_setYUVCallback(id, &PictureSink::Callback, &sink), 1);
  EXPECT_EQ(x_player_startRecord(id, path.c_str(), 0, 96, 15), 0);  // width 0
  EXPECT_EQ(x_player_startRecord(id, path.c_str(), 160, 96, 15), 1);
  EXPECT_EQ(Feed(id, key), 0);
  EXPECT_EQ(access(path.c_str(), F_OK), -1) << "recorded before start";
  EXPECT_EQ(x_player_stopRecord(id), 0);

  ASSERT_EQ(x_player_startVideo(id), 1);
  EXPECT_EQ(sink.count(), 0u);
  EXPECT_EQ(Feed(id, key), static_cast<int>(key.size()));
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_EQ(sink.at(0).width, 160);
  EXPECT_EQ(sink.at(0).height, 96);
  // Record data is never decoded.
  EXPECT_EQ(Feed(id, fx::MakeMediaFrame(kFrameRecordData, clip[0].payload)), 0);
}

// Device audio is decoded, played through the audio back end and handed to
// the PCM callback; microphone audio comes back as ADPCM talk blocks.
TEST_F(PlayerApiTest, AudioReachesTheAudioBackEndAndTalkComesBack) {
  qvt::FakeAudioBackend backend;
  qvt::ScopedAudioBackend scoped(&backend);
  ASSERT_EQ(x_player_initLib(), 1);
  const int id = x_player_createPlayInstance(0, 0);
  ASSERT_GE(id, 0);
  ASSERT_EQ(x_player_startAudio(id), 1);
  EXPECT_EQ(backend.counts().outputs_running, 1);
  BlockSink pcm;
  ASSERT_EQ(x_player_setPCMCallback(id, &BlockSink::Callback, &pcm), 1);

  // Six frames of tone: 12,288 bytes of PCM, one whole 12,000-byte chunk.
  const std::vector<int16_t> tone = fx::SinePcm(500.0, 12000.0, 6 * 1024);
  std::vector<uint8_t> expected;
  for (int i = 0; i < 6; ++i) {
    uint8_t adpcm[512];
    AdpcmEncodeBlock(tone.data() + 1024 * i, 1024, adpcm);
    int16_t decoded[1024];
    AdpcmDecodeBlock(adpcm, sizeof adpcm, decoded);
    const auto* bytes = reinterpret_cast<const uint8_t*>(decoded);
    expected.insert(expected.end(), bytes, bytes + sizeof decoded);
    // The input queue holds one frame: each waits for the last to be decoded.
    ASSERT_EQ(Feed(id, fx::MakeMediaFrame(kFrameAudio, adpcm, sizeof adpcm)), 544);
    ASSERT_TRUE(pcm.WaitFor(static_cast<size_t>(i + 1)));
  }
  const auto decoded = pcm.blocks();
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(decoded[i], std::vector<uint8_t>(expected.begin() + static_cast<long>(2048 * i),
                                                 expected.begin() + static_cast<long>(2048 * (i + 1))));
  }
  backend.PlayBuffers(backend.output_buffer_count() + 1);  // the primed silence, then the chunk
  const auto played = backend.Played();
  ASSERT_GE(played.size(), 12000u);
  EXPECT_EQ(std::vector<uint8_t>(played.end() - 12000, played.end()),
            std::vector<uint8_t>(expected.begin(), expected.begin() + 12000));

  BlockSink talk;
  ASSERT_EQ(x_player_startTalk(id, &BlockSink::Callback, &talk), 1);
  EXPECT_EQ(backend.counts().inputs_running, 1);
  const std::vector<int16_t> voice = fx::SinePcm(300.0, 9000.0, 2048);
  backend.Capture(reinterpret_cast<const uint8_t*>(voice.data()), voice.size() * 2);
  ASSERT_TRUE(talk.WaitFor(4));
  const auto blocks = talk.blocks();
  for (size_t i = 0; i < 4; ++i) {
    uint8_t block[256];
    AdpcmEncodeBlock(voice.data() + 512 * i, 512, block);
    EXPECT_EQ(blocks[i], std::vector<uint8_t>(block, block + 256)) << i;
  }
  EXPECT_EQ(x_player_stopTalk(id), 1);
  EXPECT_EQ(backend.counts().inputs_open, 0);
  EXPECT_EQ(x_player_stopAudio(id), 1);
  EXPECT_EQ(backend.counts().outputs_open, 0);

  // An instance made for AAC audio has no decoder: no audio, no talk.
  const int aac = x_player_createPlayInstance(0, 2);
  EXPECT_EQ(x_player_startAudio(aac), 0);
  EXPECT_EQ(x_player_startTalk(aac, &BlockSink::Callback, &talk), 0);
  EXPECT_EQ(backend.counts().inputs_created, 1);
}

// Each call works on its own copy of the instance: freeing it while another
// thread feeds, decodes and records never pulls it from under that call.
TEST_F(PlayerApiTest, FreeWhileAnotherThreadFeedsIsSafe) {
  TempDir dir;
  const auto clip = fx::EncodeH264Clip(320, 180, 10, 5);
  ASSERT_EQ(clip.size(), 10u);
  ASSERT_EQ(x_player_initLib(), 1);
  const int id = x_player_createPlayInstance(0, 0);
  ASSERT_EQ(x_player_startVideo(id), 1);
  ASSERT_EQ(x_player_startRecord(id, (dir.path() / "r.mp4").c_str(), 1, 1, 15), 1);

  std::atomic<int> fed{0};
  auto feeder = std::async(std::launch::async, [&] {
    for (int i = 0; i < 100000; ++i) {
      const auto& f = clip[static_cast<size_t>(i) % clip.size()];
      if (Feed(id, fx::MakeMediaFrame(f.key ? kFrameH264I : kFrameH264P, f.payload)) == -3) return true;
      ++fed;
    }
    return false;
  });
  for (int i = 0; i < 10000 && fed.load() < 30; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(x_player_freePlayInstance(id), 1);
  ASSERT_EQ(feeder.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(feeder.get()) << "the feeder never saw the instance go";
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

// A download of N payload bytes yields exactly those N bytes, also when it is
// stopped right after the last frame; other frames are not part of it.
TEST_F(PlayerApiTest, DownloadWritesExactlyThePayloadBytes) {
  TempDir dir;
  const std::string path = (dir.path() / "record.bin").string();
  ASSERT_EQ(x_player_initLib(), 1);
  const int id = x_player_createPlayInstance(0, 0);
  EXPECT_EQ(x_player_startDownload(id, nullptr), 0);
  EXPECT_EQ(x_player_startDownload(id, std::string(256, 'd').c_str()), 0);
  ASSERT_EQ(x_player_startDownload(id, path.c_str()), 1);
  EXPECT_EQ(access(path.c_str(), F_OK), -1);

  std::vector<uint8_t> expected;
  const size_t sizes[] = {1000, 1000, 1000, 1, 0, kMaxFramePayload, 4096, 777, kMaxFramePayload, 12345};
  uint32_t seed = 0;
  for (size_t size : sizes) {
    const auto payload = Pattern(size, ++seed);
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(Feed(id, fx::MakeMediaFrame(kFrameRecordData, payload)), static_cast<int>(size + 32));
    // Live frames that arrive meanwhile are not written.
    EXPECT_EQ(Feed(id, fx::MakeMediaFrame(kFrameH264P, Pattern(100, seed))), 0);
    EXPECT_EQ(Feed(id, fx::MakeMediaFrame(kFrameAudio, Pattern(512, seed))), 0);
  }
  EXPECT_EQ(x_player_getDownloadedBytes(id), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(x_player_stopDownload(id), 1);
  EXPECT_EQ(fx::ReadFileBytes(path), expected);

  // A second download starts from nothing.
  const std::string second = (dir.path() / "second.bin").string();
  ASSERT_EQ(x_player_startDownload(id, second.c_str()), 1);
  EXPECT_EQ(x_player_getDownloadedBytes(id), 0);
  EXPECT_EQ(x_player_stopDownload(id), 0);  // nothing written
  EXPECT_EQ(access(second.c_str(), F_OK), -1);
}

TEST_F(PlayerApiTest, DownloadThatCannotCreateItsFileFailsAtOnce) {
  qvt::ManualClock clock;  // never advanced: a retry would hang
  x_player_setClock(&clock);
  TempDir dir;
  const std::string path = (dir.path() / "missing" / "record.bin").string();
  ASSERT_EQ(x_player_initLib(), 1);
  const int id = x_player_createPlayInstance(0, 0);
  ASSERT_EQ(x_player_startDownload(id, path.c_str()), 1);
  const auto frame = fx::MakeMediaFrame(kFrameRecordData, Pattern(1000, 1));
  auto fed = std::async(std::launch::async, [&] { return Feed(id, frame) + Feed(id, frame); });
  ASSERT_EQ(fed.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(fed.get(), 0);
  EXPECT_EQ(x_player_stopDownload(id), 0);
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

// A writer that cannot keep up (here: a pipe nobody reads) makes the caller
// wait for room, 50 ms at a time, but only so long: then the download is
// given up, later frames are refused at once, and the file keeps a gap-free
// beginning.
TEST_F(PlayerApiTest, DownloadRetryGivesUpAndKeepsAGapFreePrefix) {
  qvt::ManualClock clock;
  x_player_setClock(&clock);
  TempDir dir;
  const std::string path = (dir.path() / "pipe").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer open it
  ASSERT_GE(reader, 0);

  ASSERT_EQ(x_player_initLib(), 1);
  const int id = x_player_createPlayInstance(0, 0);
  ASSERT_EQ(x_player_startDownload(id, path.c_str()), 1);

  // 5 MiB of queue and 64 KiB of pipe: the 12th frame of 512 KiB cannot fit.
  std::vector<std::vector<uint8_t>> payloads;
  for (uint32_t i = 0; i < 16; ++i) payloads.push_back(Pattern(kMaxFramePayload, i + 1));
  auto feeder = std::async(std::launch::async, [&] {
    std::vector<int> results;
    for (const auto& p : payloads) {
      results.push_back(Feed(id, fx::MakeMediaFrame(kFrameRecordData, p)));
      if (results.back() == 0) break;
    }
    return results;
  });
  const auto start = clock.Now();
  for (int i = 0; i < 2000 && feeder.wait_for(2ms) != std::future_status::ready; ++i) {
    if (clock.AwaitBlocked(1, 100ms)) clock.Advance(50ms);
  }
  ASSERT_EQ(feeder.wait_for(10s), std::future_status::ready);
  const std::vector<int> results = feeder.get();
  ASSERT_GE(results.size(), 2u);
  EXPECT_EQ(results.back(), 0);
  const size_t taken = results.size() - 1;
  for (size_t i = 0; i < taken; ++i) EXPECT_EQ(results[i], static_cast<int>(kMaxFramePayload + 32));
  EXPECT_GE(clock.Now() - start, 5s);  // 100 waits of 50 ms

  // Given up: the next frame is refused without waiting.
  auto next = std::async(std::launch::async, [&] { return Feed(id, fx::MakeMediaFrame(kFrameRecordData, payloads[15])); });
  if (next.wait_for(10s) != std::future_status::ready) x_player_stopDownload(id);  // releases a waiting retry
  EXPECT_EQ(next.get(), 0);

  // The stop writes what was queued and reports the loss.
  fcntl(reader, F_SETFL, 0);
  auto drained = std::async(std::launch::async, [&] {
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    ssize_t n;
    while ((n = read(reader, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
  });
  EXPECT_EQ(x_player_stopDownload(id), 0);
  ASSERT_EQ(drained.wait_for(10s), std::future_status::ready);
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < taken; ++i) expected.insert(expected.end(), payloads[i].begin(), payloads[i].end());
  EXPECT_TRUE(drained.get() == expected) << "the file is not the first " << taken << " frames";
  close(reader);
}

}  // namespace
