/*
 * Tests the ADPCM audio decoder class along both of its paths. Framed device audio goes through a
 * one-frame input queue, is decoded on a thread and delivered as PCM. Microphone PCM is queued and
 * encoded by a talk thread into 256-byte blocks for an encode callback. Expected outputs are
 * computed by calling `AdpcmDecodeBlock` and `AdpcmEncodeBlock` directly on the same data. The
 * tests also cover the talk queue's overflow rule.
 */
#include "sdk/media/audio_decode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "sdk/common/media_frame.h"
#include "sdk/media/adpcm.h"
#include "tests/sdk/media/block_sink.h"
#include "testing/peers/media_fixtures/media_fixtures.h"

namespace {

namespace fx = qvt::fixtures;

// 512 ADPCM code bytes, the size of one whole device frame; the seed makes each frame's bytes
// differ.
std::vector<uint8_t> AudioPayload(int seed) {
  std::vector<uint8_t> payload(512);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13 + seed);
  return payload;
}

// 512 code bytes decode to 1024 samples, returned as 2048 bytes in host byte order.
std::vector<uint8_t> DecodedBytes(const std::vector<uint8_t>& payload) {
  std::vector<int16_t> pcm(payload.size() * 2);
  AdpcmDecodeBlock(payload.data(), payload.size(), pcm.data());
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  return std::vector<uint8_t>(bytes, bytes + pcm.size() * 2);
}

TEST(CAudioDecodeAdpcm, TakesOnlyWholeDeviceFrames) {
  CAudioDecodeAdpcm decoder;
  ASSERT_EQ(decoder.AllocFrameBuffer(CAudioDecode::kInputQueueBytes), 1);
  const auto good = fx::MakeMediaFrame(kFrameAudio, AudioPayload(0));
  // A 256-byte payload is less than a whole 512-byte frame, so it is refused with 0.
  const auto short_frame = fx::MakeMediaFrame(kFrameAudio, std::vector<uint8_t>(256, 0));
  EXPECT_EQ(decoder.InputData(short_frame.data(), static_cast<int>(short_frame.size())), 0);
  EXPECT_EQ(decoder.InputData(good.data(), 100), 0);  // header announces more than given
  // InputData returns the bytes taken: 544 for a frame carrying a 512-byte payload.
  EXPECT_EQ(decoder.InputData(good.data(), static_cast<int>(good.size())), 544);
  // The queue holds one frame: the next is refused until it is taken.
  EXPECT_EQ(decoder.InputData(good.data(), static_cast<int>(good.size())), 0);
  // Reset empties the one-frame queue, so the same frame is accepted again.
  EXPECT_EQ(decoder.Reset(), 1);
  EXPECT_EQ(decoder.InputData(good.data(), static_cast<int>(good.size())), 544);
}

TEST(CAudioDecodeAdpcm, DecodeThreadDeliversEachFrameAsPcm) {
  CAudioDecodeAdpcm decoder;
  ASSERT_EQ(decoder.AllocFrameBuffer(CAudioDecode::kInputQueueBytes), 1);
  BlockSink sink;
  decoder.SetPCMCallback(&BlockSink::Callback, &sink);
  decoder.Start();
  for (int i = 0; i < 3; ++i) {
    const auto frame = fx::MakeMediaFrame(kFrameAudio, AudioPayload(i));
    ASSERT_EQ(decoder.InputData(frame.data(), static_cast<int>(frame.size())), 544);
    // Waiting for each PCM block before the next input keeps the single-frame queue from refusing
    // it.
    ASSERT_TRUE(sink.WaitFor(static_cast<size_t>(i) + 1));
  }
  decoder.Stop();
  const auto blocks = sink.blocks();
  ASSERT_EQ(blocks.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Each frame gives 2048 bytes: 1024 samples of 16 bits.
    ASSERT_EQ(blocks[i].size(), 2048u);
    EXPECT_EQ(blocks[i], DecodedBytes(AudioPayload(i)));
  }
}

TEST(CAudioDecodeAdpcm, TalkThreadEncodesMicrophoneBlocks) {
  CAudioDecodeAdpcm decoder;
  BlockSink sink;
  decoder.SetEncodeCallback(&BlockSink::Callback, &sink);
  ASSERT_EQ(decoder.StartEncode(), 1);
  // 1024 samples are two 512-sample talk blocks, each encoded to 256 bytes.
  const auto sine = fx::SinePcm(300, 6000, 1024);  // one 2,048-byte microphone buffer
  const auto* bytes = reinterpret_cast<const uint8_t*>(sine.data());
  EXPECT_EQ(decoder.InputPCM(bytes, 2048), 2048);
  ASSERT_TRUE(sink.WaitFor(2));
  decoder.StopEncode();
  const auto blocks = sink.blocks();
  ASSERT_EQ(blocks.size(), 2u);
  for (size_t b = 0; b < 2; ++b) {
    std::vector<uint8_t> want(256);
    AdpcmEncodeBlock(sine.data() + b * 512, 512, want.data());
    EXPECT_EQ(blocks[b], want) << b;
  }
}

TEST(CAudioDecodeAdpcm, FullTalkQueueDropsOldAudioNotNew) {
  CAudioDecodeAdpcm decoder;
  std::vector<uint8_t> old_audio(2048, 0x11);
  // Eight 2048-byte buffers total 16,384 bytes, which the test treats as a full talk queue.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(decoder.InputPCM(old_audio.data(), 2048), 2048);  // 16,384: full
  const auto sine = fx::SinePcm(500, 7000, 1024);
  const auto* fresh = reinterpret_cast<const uint8_t*>(sine.data());
  EXPECT_EQ(decoder.InputPCM(fresh, 2048), 2048);  // empties the queue first
  std::vector<uint8_t> too_big(CAudioDecode::kTalkQueueBytes + 2, 0);
  EXPECT_EQ(decoder.InputPCM(too_big.data(), static_cast<int>(too_big.size())), 0);  // refused, nothing dropped

  BlockSink sink;
  decoder.SetEncodeCallback(&BlockSink::Callback, &sink);
  ASSERT_EQ(decoder.StartEncode(), 1);
  // The talk thread starts only now, so it sees what the queue still holds after the drops.
  ASSERT_TRUE(sink.WaitFor(2));
  decoder.StopEncode();
  const auto blocks = sink.blocks();
  ASSERT_EQ(blocks.size(), 2u);  // only the fresh buffer was left
  std::vector<uint8_t> want(256);
  // Only the first block is checked byte for byte; the count above shows nothing older survived.
  AdpcmEncodeBlock(sine.data(), 512, want.data());
  EXPECT_EQ(blocks[0], want);
}

}  // namespace
