#include "sdk/media/mp4_encoder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "sdk/common/media_frame.h"
#include "sdk/media/adpcm.h"
#include "sdk/media/h264_nal.h"
#include "sdk/media/player_api.h"
#include "tests/platform/core/temp_dir.h"
#include "tests/sdk/media/media_tools.h"
#include "testing/peers/media_fixtures/media_fixtures.h"

namespace {

namespace fx = qvt::fixtures;
namespace mt = media_tools;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<uint8_t> VideoFrame(const fx::EncodedFrame& f) {
  return fx::MakeMediaFrame(f.key ? kFrameH264I : kFrameH264P, f.payload);
}

// Device audio: 1,024 samples of a 440 Hz tone as one 512-byte ADPCM frame.
std::vector<uint8_t> AudioFrame(int index) {
  const std::vector<int16_t> pcm = fx::SinePcm(440.0, 8000.0, 1024 * static_cast<size_t>(index + 1));
  uint8_t adpcm[512];
  AdpcmEncodeBlock(pcm.data() + 1024 * index, 1024, adpcm);
  return fx::MakeMediaFrame(kFrameAudio, adpcm, sizeof adpcm);
}

std::vector<fx::EncodedFrame> Clip(int width, int height, int frames, int gop, int slices = 1,
                                   const char* preset = "ultrafast") {
  fx::H264ClipOptions o;
  o.width = width;
  o.height = height;
  o.frames = frames;
  o.gop = gop;
  o.slices = slices;
  o.preset = preset;
  return fx::EncodeH264Clip(o);
}

// The video track's sample count and its sync samples (1-based), read from
// the file's sample table.
void ExpectVideoSamples(const std::string& path, uint32_t samples, const std::vector<uint32_t>& sync) {
  const auto table = mt::ReadTrackTable(path, "vide");
  ASSERT_TRUE(table.has_value()) << "no video track";
  EXPECT_EQ(table->samples, samples);
  ASSERT_TRUE(table->sync.has_value()) << "every sample marked as a sync sample";
  EXPECT_EQ(*table->sync, sync);
}

class RecordingTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (dir_.path() / name).string(); }
  TempDir dir_;
};

// The live view's road: a play instance decodes and records at once; the
// recording starts at the first I-frame, takes the audio as AAC, and every
// frame fed before the stop is in the file.
TEST_F(RecordingTest, LiveRecordingHasBothTracksAndDecodesCleanly) {
  const auto clip = Clip(640, 360, 40, 10);
  ASSERT_EQ(clip.size(), 40u);
  const std::string path = Path("live.mp4");
  ASSERT_EQ(x_player_initLib(), 1);
  const int id = x_player_createPlayInstance(0, 0);
  ASSERT_GE(id, 0);
  ASSERT_EQ(x_player_startVideo(id), 1);
  ASSERT_EQ(x_player_startRecord(id, path.c_str(), 1, 1, 15), 1);

  // Joined in the middle of a group of pictures: P-frames and audio only.
  int audio = 0;
  for (int i = 7; i < 10; ++i) {
    const auto frame = VideoFrame(clip[static_cast<size_t>(i)]);
    x_player_inputData(id, frame.data(), static_cast<int>(frame.size()));
    const auto sound = AudioFrame(audio++);
    x_player_inputData(id, sound.data(), static_cast<int>(sound.size()));
  }
  EXPECT_FALSE(Exists(path)) << "a file before the first I-frame";

  // 2 s of 15 fps video with the audio interleaved in time (128 ms a frame).
  int recorded_audio = 0;
  for (int i = 10; i < 40; ++i) {
    const auto frame = VideoFrame(clip[static_cast<size_t>(i)]);
    EXPECT_GT(x_player_inputData(id, frame.data(), static_cast<int>(frame.size())), 0);
    while (recorded_audio * 1024 * 15 < (i - 10) * 8000) {
      const auto sound = AudioFrame(audio++);
      x_player_inputData(id, sound.data(), static_cast<int>(sound.size()));
      ++recorded_audio;
    }
    if (i == 10) {
      EXPECT_TRUE(Exists(path));
    }
  }
  EXPECT_EQ(x_player_stopRecord(id), 1);  // at once: what is queued is written first
  EXPECT_EQ(x_player_freePlayInstance(id), 1);

  const auto streams = mt::Streams(path);
  ASSERT_EQ(streams.size(), 2u) << mt::Run("ffprobe " + path);
  EXPECT_EQ(streams[0].at("codec_name"), "h264");
  EXPECT_EQ(streams[0].at("width"), "640");
  EXPECT_EQ(streams[0].at("height"), "360");
  EXPECT_EQ(streams[1].at("codec_name"), "aac");
  EXPECT_EQ(streams[1].at("profile"), "LC");
  EXPECT_EQ(streams[1].at("sample_rate"), "8000");
  EXPECT_EQ(streams[1].at("channels"), "1");
  EXPECT_EQ(mt::DecodeErrors(path), "");

  ExpectVideoSamples(path, 30, {1, 11, 21});
  // The encoder's look-ahead comes out at the stop: no audio is lost.
  const auto sound = mt::ReadTrackTable(path, "soun");
  ASSERT_TRUE(sound.has_value());
  EXPECT_GE(sound->samples, static_cast<uint32_t>(recorded_audio));
  x_player_cleanupLib();
}

// A picture of several slices is one sample; only IDR pictures are sync
// samples, even when the device calls another frame an I-frame. A high
// profile stream keeps its profile in the track's configuration.
TEST_F(RecordingTest, KeyFlagsOnIdrOnlyAndOneSamplePerPicture) {
  const auto clip = Clip(320, 240, 15, 5, 4, "veryfast");
  ASSERT_EQ(clip.size(), 15u);
  const std::string path = Path("slices.mp4");
  CMP4Encoder recorder;
  ASSERT_EQ(recorder.StartRecord(path.c_str(), 320, 240, 25), 1);
  for (size_t i = 0; i < clip.size(); ++i) {
    // Frame 7 is a P-picture that the device labels as an I-frame.
    const uint8_t type = clip[i].key ? kFrameH264I : (i == 7 ? kFrameH264I : kFrameH264P);
    const auto frame = fx::MakeMediaFrame(type, clip[i].payload);
    EXPECT_GT(recorder.InputFrame(frame.data(), static_cast<int>(frame.size())), 0) << i;
  }
  EXPECT_EQ(recorder.StartRecord(path.c_str(), 320, 240, 25), -1);  // open: recording goes on
  EXPECT_EQ(recorder.CloseFile(), 1);

  const auto streams = mt::Streams(path);
  ASSERT_GE(streams.size(), 1u);
  EXPECT_EQ(streams[0].at("profile"), "High");
  EXPECT_EQ(streams[0].at("width"), "320");
  ExpectVideoSamples(path, 15, {1, 6, 11});
  EXPECT_EQ(mt::DecodeErrors(path), "");
  // 25 fps on a 90 kHz time scale: 3,600 ticks a sample.
  EXPECT_EQ(mt::Run("ffprobe -v error -select_streams v:0 -show_entries stream=time_base,duration_ts -of csv=p=0 " +
                    mt::Quote(path)),
            "1/90000,54000\n");
}

// A video frame the full queue refuses, I-frame or not, makes video skip
// to the next key frame: no frame is written whose reference was lost.
TEST_F(RecordingTest, FullQueueSkipsVideoToTheNextKeyFrame) {
  const auto clip = Clip(320, 180, 30, 10);
  ASSERT_EQ(clip.size(), 30u);
  size_t total = 0;
  for (const auto& f : clip) total += f.payload.size() + 32;
  const int queue_bytes = 256 * 1024;
  ASSERT_LT(total, static_cast<size_t>(queue_bytes)) << "the other frames must always fit";

  const std::string path = Path("skip.mp4");
  CMP4Encoder recorder(queue_bytes);
  ASSERT_EQ(recorder.StartRecord(path.c_str(), 320, 180, 15), 1);
  for (size_t i = 0; i < clip.size(); ++i) {
    std::vector<uint8_t> payload = clip[i].payload;
    if (i == 10) {
      // Filler data makes this I-frame larger than the whole queue.
      const uint8_t filler[] = {0, 0, 0, 1, 12};
      payload.insert(payload.end(), filler, filler + sizeof filler);
      payload.insert(payload.end(), 300 * 1024, 0xFF);
    }
    const auto frame = fx::MakeMediaFrame(clip[i].key ? kFrameH264I : kFrameH264P, payload);
    const int result = recorder.InputFrame(frame.data(), static_cast<int>(frame.size()));
    if (i >= 10 && i < 20) {
      EXPECT_EQ(result, 0) << i;
    } else {
      EXPECT_GT(result, 0) << i;
    }
  }
  const RecorderStats stats = recorder.Stats();
  EXPECT_EQ(stats.video_dropped, 10u);
  EXPECT_LE(stats.queue_high_water, queue_bytes);
  EXPECT_EQ(recorder.CloseFile(), 1);
  EXPECT_EQ(recorder.Stats().video_samples, 20);

  ExpectVideoSamples(path, 20, {1, 11});
  EXPECT_EQ(mt::DecodeErrors(path), "");
}

TEST_F(RecordingTest, ArmingRefusesBadArgumentsAndNeedsAKeyFrameWithParameterSets) {
  const std::string path = Path("a.mp4");
  const std::string long_path(256, 'x');
  struct Case {
    const char* path;
    int width, height, rate;
    int result;
  } cases[] = {
      {nullptr, 640, 360, 15, 0}, {long_path.c_str(), 640, 360, 15, 0}, {"", 640, 360, 15, 0},
      {path.c_str(), 0, 360, 15, 0}, {path.c_str(), 640, 0, 15, 0},     {path.c_str(), 640, 360, 0, 0},
      {path.c_str(), 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    CMP4Encoder recorder;
    EXPECT_EQ(recorder.StartRecord(c.path, c.width, c.height, c.rate), c.result);
  }

  // An I-frame without its parameter sets cannot describe the track: no
  // file until one that has them.
  fx::H264ClipOptions o;
  o.width = 160;
  o.height = 96;
  o.frames = 12;
  o.gop = 6;
  o.repeat_parameter_sets = false;
  const auto clip = fx::EncodeH264Clip(o);
  ASSERT_EQ(clip.size(), 12u);
  CMP4Encoder recorder;
  ASSERT_EQ(recorder.StartRecord(path.c_str(), 1, 1, 15), 1);
  const auto bare = fx::MakeMediaFrame(kFrameH264I, clip[6].payload);
  EXPECT_EQ(recorder.InputFrame(bare.data(), static_cast<int>(bare.size())), 0);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(recorder.CloseFile(), 0);
  EXPECT_FALSE(Exists(path));
}

TEST(H264Nal, SplitsAnnexBStreams) {
  struct Case {
    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> nals;
  } cases[] = {
      {{0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3}, {{0x67, 1, 2}, {0x68, 3}}},  // 4- and 3-byte codes
      {{9, 9, 0, 0, 1, 0x65, 0, 0, 0, 0, 0, 1, 0x41}, {{0x65}, {0x41}}},      // junk first, trailing zeros
      {{0, 0, 1, 0, 0, 1, 0x06, 0, 0, 3, 1}, {{0x06, 0, 0, 3, 1}}},           // empty unit; 00 00 03 kept
      {{0x65, 1, 2, 3}, {}},                                                  // no start code
      {{0, 0, 1}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> got;
    ForEachAnnexBNal(c.stream.data(), c.stream.size(), [&](const uint8_t* nal, size_t n) {
      got.emplace_back(nal, nal + n);
      return true;
    });
    EXPECT_EQ(got, c.nals);
  }
}

TEST(H264Nal, SampleAndConfigurationFromAKeyFrame) {
  const auto clip = Clip(160, 96, 1, 1, 2);
  ASSERT_EQ(clip.size(), 1u);
  const auto& payload = clip[0].payload;
  const KeyFrameInfo info = ScanKeyFrame(payload.data(), payload.size());
  ASSERT_NE(info.sps, nullptr);
  ASSERT_NE(info.pps, nullptr);
  EXPECT_TRUE(info.starts_clean());

  const auto avcc = BuildAvcDecoderConfig(info.sps, info.sps_size, info.pps, info.pps_size);
  ASSERT_EQ(avcc.size(), 11 + info.sps_size + info.pps_size);  // baseline: no chroma fields
  EXPECT_EQ(avcc[0], 1);
  EXPECT_EQ(avcc[1], info.sps[1]);  // profile, compatibility and level as the SPS says
  EXPECT_EQ(avcc[2], info.sps[2]);
  EXPECT_EQ(avcc[3], info.sps[3]);
  EXPECT_EQ(avcc[4], 0xFF);  // 4-byte lengths
  EXPECT_EQ(avcc[5], 0xE1);
  EXPECT_EQ(std::vector<uint8_t>(avcc.begin() + 8, avcc.begin() + 8 + static_cast<long>(info.sps_size)),
            std::vector<uint8_t>(info.sps, info.sps + info.sps_size));

  // Both slices in one sample, each behind its big-endian length.
  std::vector<uint8_t> sample;
  EXPECT_TRUE(AppendSlicesAsSample(payload.data(), payload.size(), &sample));
  size_t at = 0, slices = 0;
  while (at + 4 <= sample.size()) {
    const size_t n = (size_t{sample[at]} << 24) | (size_t{sample[at + 1]} << 16) | (size_t{sample[at + 2]} << 8) |
                     sample[at + 3];
    ASSERT_GT(n, 0u);
    EXPECT_EQ(NalType(&sample[at + 4]), kNalIdrSlice);
    at += 4 + n;
    ++slices;
  }
  EXPECT_EQ(at, sample.size());
  EXPECT_EQ(slices, 2u);
}

}  // namespace
