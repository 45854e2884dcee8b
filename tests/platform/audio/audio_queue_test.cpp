#include "platform/audio/audio_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/fake_backend.h"
#include "platform/audio/openal_backend.h"
#include "testing/peers/media_fixtures/media_fixtures.h"
#include "tests/platform/core/temp_dir.h"

namespace {

TEST(AudioBackend, DefaultIsOpenAlUnlessATestInstallsAnother) {
  EXPECT_STREQ(qvt::DefaultAudioBackend().Name(), "openal");
  qvt::FakeAudioBackend fake;
  {
    qvt::ScopedAudioBackend scope(&fake);
    EXPECT_EQ(&qvt::DefaultAudioBackend(), &fake);
  }
  EXPECT_STREQ(qvt::DefaultAudioBackend().Name(), "openal");
  EXPECT_TRUE(qvt::ActivateAudioSession());
}

TEST(OpenAlBackend, RefusesFormatsAndSizesItCannotCarry) {
  qvt::OpenAlBackend backend;
  EXPECT_EQ(backend.CreateOutput({8000, 3, 16}, 2048, 2, nullptr), nullptr);
  EXPECT_EQ(backend.CreateOutput({8000, 1, 24}, 2048, 2, nullptr), nullptr);
  EXPECT_EQ(backend.CreateOutput({8000, 1, 16}, 2047, 2, nullptr), nullptr);  // half a sample
  EXPECT_EQ(backend.CreateInput({8000, 1, 16}, 2048, 0, nullptr), nullptr);
}

// Capture through OpenAL Soft's ALSA back end from ALSA's "null" device,
// which records silence in real time and needs no sound card.
TEST(OpenAlBackend, CapturesWholeBuffersUntilStopped) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string conf_path = dir.File("alsoft.conf");
  {
    std::ofstream conf(conf_path);
    conf << "[general]\ndrivers = alsa\n[alsa]\ncapture = null\n";
  }
  setenv("ALSOFT_CONF", conf_path.c_str(), 1);

  std::mutex mutex;
  std::condition_variable changed;
  int buffers = 0;
  bool all_silent = true;
  bool all_whole = true;
  qvt::OpenAlBackend backend;
  auto input = backend.CreateInput({8000, 1, 16}, 2048, 3, [&](const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    ++buffers;
    all_whole = all_whole && size == 2048;
    for (size_t i = 0; i < size; ++i) all_silent = all_silent && data[i] == 0;
    changed.notify_all();
  });
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(input->Start());
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return buffers >= 2; }));
  }
  input->Stop();
  int after_stop = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    after_stop = buffers;
    EXPECT_TRUE(all_whole);
    EXPECT_TRUE(all_silent);
  }
  input.reset();
  EXPECT_EQ(buffers, after_stop);  // nothing arrives once Stop returned
}

// Pieces of any size up to a buffer, played once each and in order.
TEST(FakeAudioBackend, StreamPlaysQueuedPiecesInOrderAndStopsWhenDry) {
  qvt::FakeAudioBackend fake;
  auto stream = fake.CreateStreamOutput({44100, 1, 16}, 8, 2);
  ASSERT_NE(stream, nullptr);
  const uint8_t a[] = {1, 2, 3, 4}, b[] = {5, 6, 7, 8, 9, 10, 11, 12}, c[] = {13, 14};
  EXPECT_FALSE(stream->TryQueue(a, 3));   // half a sample
  EXPECT_FALSE(stream->TryQueue(b, 10));  // more than a buffer
  ASSERT_TRUE(stream->TryQueue(a, 4));
  ASSERT_TRUE(stream->TryQueue(b, 8));
  EXPECT_FALSE(stream->TryQueue(c, 2));  // both buffers queued
  EXPECT_EQ(fake.PlayBuffers(1), 0u);    // not playing yet
  stream->Play();
  EXPECT_TRUE(stream->Playing());
  EXPECT_EQ(fake.PlayBuffers(1), 4u);
  ASSERT_TRUE(stream->TryQueue(c, 2));
  EXPECT_EQ(fake.PlayBuffers(5), 10u);
  EXPECT_FALSE(stream->Playing());  // ran dry
  EXPECT_EQ(fake.Played(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  ASSERT_TRUE(stream->TryQueue(a, 4));
  stream->Stop();
  EXPECT_EQ(fake.stream_pending(), 0u);
  EXPECT_EQ(fake.counts().streams_open, 1);
  stream.reset();
  EXPECT_EQ(fake.counts().streams_open, 0);
}

TEST(OpenAlBackend, StreamPlaysPiecesExactlyThroughTheWaveWriter) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string wav_path = qvt::fixtures::UseOpenAlWaveFile(dir.path(), 44100);

  // Pieces of uneven sizes holding a ramp that never touches zero.
  std::vector<int16_t> sent;
  {
    qvt::OpenAlBackend backend;
    EXPECT_EQ(backend.CreateStreamOutput({44100, 1, 16}, 4095, 3), nullptr);
    auto stream = backend.CreateStreamOutput({44100, 1, 16}, 4096, 3);
    ASSERT_NE(stream, nullptr);
    const size_t sizes[] = {1000, 2048, 2, 2048, 700, 2048, 2048, 1500};
    for (size_t piece : sizes) {
      std::vector<int16_t> samples(piece / 2);
      for (auto& s : samples) s = static_cast<int16_t>(100 + sent.size() % 20000), sent.push_back(s);
      // Play starts only once the queue is full (or all is queued), so a
      // loaded machine cannot starve the mixer into inserting silence.
      for (int wait = 0; !stream->TryQueue(reinterpret_cast<const uint8_t*>(samples.data()), piece); ++wait) {
        ASSERT_LT(wait, 2000);
        if (!stream->Playing()) stream->Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    if (!stream->Playing()) stream->Play();
    for (int wait = 0; stream->Playing(); ++wait) {
      ASSERT_LT(wait, 2000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Ran dry: pieces queued now wait for Play, none is dropped as played.
    for (size_t piece : {size_t{600}, size_t{800}}) {
      std::vector<int16_t> samples(piece / 2);
      for (auto& s : samples) s = static_cast<int16_t>(100 + sent.size() % 20000), sent.push_back(s);
      ASSERT_TRUE(stream->TryQueue(reinterpret_cast<const uint8_t*>(samples.data()), piece));
    }
    EXPECT_FALSE(stream->Playing());
    stream->Play();
    for (int wait = 0; stream->Playing(); ++wait) {
      ASSERT_LT(wait, 2000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }  // closing the device finishes the file

  qvt::fixtures::Wav wav;
  ASSERT_TRUE(qvt::fixtures::ReadWav(wav_path, &wav));
  EXPECT_EQ(wav.sample_rate, 44100);
  // The wave writer mixes in real time: a starved queue on a loaded machine
  // shows up as silence between pieces, never as a lost or repeated sample.
  std::vector<int16_t> heard;
  for (int16_t s : wav.samples)
    if (s != 0) heard.push_back(s);
  const auto diverge = std::mismatch(heard.begin(), heard.end(), sent.begin(), sent.end());
  EXPECT_EQ(heard.size(), sent.size());
  EXPECT_TRUE(diverge.first == heard.end()) << "first difference at sample " << (diverge.first - heard.begin());
}

}  // namespace
