/*
 * Tests the PCM player and recorder against a fake audio backend. The player uses 12,000-byte
 * output buffers and fills each one from its queue only with a whole chunk. When no whole chunk is
 * queued, it plays silence instead. The recorder hands 2048-byte microphone buffers to its
 * callback only between Start and Stop. When the backend fails to create a device, Start reports
 * failure while Write and Stop still succeed.
 */
#include "sdk/media/audio_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/fake_backend.h"

namespace {

// The seed gives each pattern different bytes, so a, b and c can be told apart in the played
// output.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// Copies n bytes starting at `at`; the caller keeps the range inside v.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
  return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(at), v.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST(CIOSPCMPlayer, PlaysWholeChunksAndSilenceBetween) {
  qvt::FakeAudioBackend backend;
  CIOSPCMPlayer player(&backend);
  // 12,000 bytes per 750 ms is 16,000 bytes per second.
  EXPECT_EQ(backend.output_buffer_bytes(), 12000u);  // 750 ms
  EXPECT_GE(backend.output_buffer_count(), 2);
  EXPECT_EQ(backend.volume(), 1.0f);
  ASSERT_EQ(player.Start(), 1);

  // Nothing queued: continuous silence, chunk after chunk.
  EXPECT_EQ(backend.PlayBuffers(3), 36000u);
  EXPECT_EQ(backend.Played(), std::vector<uint8_t>(36000, 0));
  backend.ClearPlayed();

  // A whole chunk plays as soon as a buffer comes free; a part of one waits
  // for the rest while silence plays.
  const auto a = Pattern(12000, 1);
  // b and c are half chunks, and only together do they fill a buffer.
  const auto b = Pattern(6000, 2);
  const auto c = Pattern(6000, 3);
  EXPECT_EQ(player.Write(a.data(), 12000), 12000);
  EXPECT_EQ(player.Write(b.data(), 6000), 6000);
  backend.PlayBuffers(4);  // both buffers were primed before the writes
  EXPECT_EQ(player.Write(c.data(), 6000), 6000);
  backend.PlayBuffers(3);
  const auto played = backend.Played();
  // 4 + 3 buffers were played.
  ASSERT_EQ(played.size(), 7u * 12000);
  const auto silence = std::vector<uint8_t>(12000, 0);
  // The buffers primed before the writes play silence, so a starts right after them.
  const size_t second_buffer = static_cast<size_t>(backend.output_buffer_count()) * 12000;
  EXPECT_EQ(Slice(played, 0, 12000), silence);
  EXPECT_EQ(Slice(played, second_buffer, 12000), a);
  std::vector<uint8_t> bc = b;
  bc.insert(bc.end(), c.begin(), c.end());
  bool found = false;
  // The buffer that carries b followed by c depends on when one came free, so every later buffer
  // is searched.
  for (size_t at = second_buffer + 12000; at + 12000 <= played.size(); at += 12000) {
    if (Slice(played, at, 12000) == bc) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(CIOSPCMPlayer, FullQueueDropsAndStopDisposesTheOutput) {
  qvt::FakeAudioBackend backend;
  CIOSPCMPlayer player(&backend);
  const std::vector<uint8_t> block(2048, 5);
  int taken = 0;
  // 600 writes of 2048 bytes go far past the queue; a refused write returns 0 or less.
  for (int i = 0; i < 600; ++i) taken += player.Write(block.data(), 2048) > 0 ? 1 : 0;
  EXPECT_EQ(taken, CAudioPlayer::kPcmQueueBytes / 2048);
  ASSERT_EQ(player.Start(), 1);
  EXPECT_EQ(backend.counts().outputs_running, 1);
  EXPECT_EQ(player.Stop(), 1);
  // Stop releases the output, so no output stays open, and Start can create one again.
  EXPECT_EQ(backend.counts().outputs_open, 0);
  EXPECT_EQ(player.Start(), 1);  // a stopped player can start again
  EXPECT_EQ(backend.counts().outputs_running, 1);
}

TEST(CIOSPCMPlayer, WithoutAnOutputStaysSilentAndAlive) {
  qvt::FakeAudioBackend backend;
  // The fake backend is told to fail when asked to create an output or input.
  backend.FailCreation(true);
  CIOSPCMPlayer player(&backend);
  EXPECT_FALSE(player.has_output());
  EXPECT_EQ(player.Start(), 0);
  const std::vector<uint8_t> block(2048, 5);
  // Without an output, Write still takes the data and the player keeps running.
  EXPECT_EQ(player.Write(block.data(), 2048), 2048);
  EXPECT_EQ(player.Stop(), 1);
}

struct Captured {
  std::vector<std::vector<uint8_t>> buffers;
  // The test reads buffers right after Capture, so delivery happens during that call and needs no
  // lock.
  static void Callback(const uint8_t* data, int bytes, void* context) {
    static_cast<Captured*>(context)->buffers.emplace_back(data, data + bytes);
  }
};

TEST(CIOSPCMRecorder, DeliversMicrophoneBuffersWhileStarted) {
  qvt::FakeAudioBackend backend;
  Captured captured;
  CIOSPCMRecorder recorder(&backend);
  recorder.SetCallback(&Captured::Callback, &captured);
  EXPECT_EQ(backend.input_buffer_bytes(), 2048u);  // 1,024 samples, 128 ms
  const auto mic = Pattern(5000, 9);
  backend.Capture(mic.data(), mic.size());  // not started: nothing
  EXPECT_TRUE(captured.buffers.empty());
  ASSERT_EQ(recorder.Start(), 1);
  // 5000 bytes hold two whole 2048-byte buffers; the remaining 904 bytes are not delivered.
  backend.Capture(mic.data(), mic.size());
  ASSERT_EQ(captured.buffers.size(), 2u);
  EXPECT_EQ(captured.buffers[0], Slice(mic, 0, 2048));
  EXPECT_EQ(captured.buffers[1], Slice(mic, 2048, 2048));
  EXPECT_EQ(recorder.Stop(), 1);
  backend.Capture(mic.data(), mic.size());
  EXPECT_EQ(captured.buffers.size(), 2u);
  // Stop also closes the input, and later captures reach no callback.
  EXPECT_EQ(backend.counts().inputs_open, 0);
}

TEST(CIOSPCMRecorder, WithoutAnInputStartFails) {
  qvt::FakeAudioBackend backend;
  backend.FailCreation(true);
  CIOSPCMRecorder recorder(&backend);
  EXPECT_FALSE(recorder.has_input());
  // Start fails without an input, but Stop still returns 1.
  EXPECT_EQ(recorder.Start(), 0);
  EXPECT_EQ(recorder.Stop(), 1);
}

}  // namespace
