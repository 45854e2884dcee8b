#include "sdk/media/mp4_encoder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "sdk/common/media_frame.h"
#include "sdk/media/aac_encoder.h"
#include "sdk/media/adpcm.h"
#include "sdk/media/h264_nal.h"
#include "sdk/media/mp4_file.h"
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

// The video track's samples and its sync samples (1-based), read from the
// file's own tables. Recordings are fragmented: with groups of pictures as
// short as here, a fragment starts at each IDR picture, and the closed
// file's random-access index names exactly those.
void ExpectVideoSamples(const std::string& path, uint32_t samples, const std::vector<uint32_t>& sync) {
  const auto table = mt::ReadTrackTable(path, "vide");
  ASSERT_TRUE(table.has_value()) << "no video track";
  EXPECT_EQ(table->samples, samples);
  ASSERT_TRUE(table->sync.has_value()) << "every sample marked as a sync sample";
  EXPECT_EQ(*table->sync, sync);
  EXPECT_EQ(table->fragment_starts, sync);
  ASSERT_TRUE(table->random_access.has_value()) << "no random-access index";
  EXPECT_EQ(*table->random_access, sync);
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

// Seconds of a track's samples in the file, by its own tables.
double TrackSeconds(const std::string& path, const char* handler, int time_scale) {
  const auto table = mt::ReadTrackTable(path, handler);
  return table ? static_cast<double>(table->duration) / time_scale : 0;
}

// A group of pictures longer than a fragment may last is cut inside, and
// audio that comes alone (video waiting for a key frame) is cut too: what is
// older than a fragment is in the file while it is still being written. The
// index still offers only the IDR picture.
TEST_F(RecordingTest, LongGroupsOfPicturesAndLoneAudioReachTheFileAsTheyGo) {
  constexpr int kFps = 15;
  const auto clip = Clip(320, 180, 6 * kFps, 6 * kFps);  // 6 s, one IDR picture
  ASSERT_EQ(clip.size(), 90u);
  const KeyFrameInfo info = ScanKeyFrame(clip[0].payload.data(), clip[0].payload.size());
  CAacEncoder aac;
  ASSERT_EQ(aac.OpenEncoder(8000, 1, 16), 1);
  const std::string path = Path("long.mp4");
  Mp4File mp4;
  ASSERT_TRUE(mp4.Create(path, 320, 180, kFps, BuildAvcDecoderConfig(info.sps, info.sps_size, info.pps, info.pps_size),
                         aac.context()));
  const std::vector<int16_t> tone = fx::SinePcm(440.0, 8000.0, 1024 * 90);
  int blocks = 0;
  auto audio_until = [&](double seconds) {
    for (; blocks * 1024 <= seconds * 8000; ++blocks) {
      aac.Encode(tone.data() + 1024 * blocks, [&](AVPacket* packet) { EXPECT_TRUE(mp4.WriteAudio(packet)); });
    }
  };
  std::vector<uint8_t> sample;
  for (size_t i = 0; i < clip.size(); ++i) {
    audio_until(static_cast<double>(i) / kFps);
    sample.clear();
    const bool idr = AppendSlicesAsSample(clip[i].payload.data(), clip[i].payload.size(), &sample);
    ASSERT_TRUE(mp4.WriteVideo(sample.data(), sample.size(), idr));
  }
  // Cut after 2 and 4 s of video; the last 2 s are still being gathered.
  auto table = mt::ReadTrackTable(path, "vide");
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->samples, 60u);
  EXPECT_EQ(table->fragment_starts, (std::vector<uint32_t>{1, 31}));
  EXPECT_EQ(table->sync, std::vector<uint32_t>{1});
  EXPECT_GT(TrackSeconds(path, "soun", 8000), 3.6);

  // Audio alone from 6 s to 11 s: cut every 3 s of it.
  audio_until(11.0);
  EXPECT_EQ(mt::ReadTrackTable(path, "vide")->samples, 90u);
  EXPECT_GT(TrackSeconds(path, "soun", 8000), 9.8);

  aac.Flush([&](AVPacket* packet) { EXPECT_TRUE(mp4.WriteAudio(packet)); });
  ASSERT_TRUE(mp4.Close());
  table = mt::ReadTrackTable(path, "vide");
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->samples, 90u);
  EXPECT_EQ(table->fragment_starts, (std::vector<uint32_t>{1, 31, 61}));
  EXPECT_EQ(table->sync, std::vector<uint32_t>{1});
  EXPECT_EQ(table->random_access, std::vector<uint32_t>{1}) << "a fragment cut inside a group offered for seeking";
  EXPECT_EQ(mt::DecodeErrors(path), "");
}

// The recording_writer program records generated media (320x240 at 25 fps,
// 8 kHz audio) through the recorder; the tests kill it or let it close.
class WriterProcess {
 public:
  // Starts it and waits until it has written `seconds` of media; false when
  // it failed or took more than a minute.
  bool Start(const std::string& path, double seconds, int gop, bool close) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string program = std::string(QVT_BINARY_DIR) + "/tests/sdk/media/recording_writer";
    const std::string secs = std::to_string(seconds), frames = std::to_string(gop);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                               const_cast<char*>(secs.c_str()), const_cast<char*>(frames.c_str()),
                               const_cast<char*>(close ? "close" : "hang"), nullptr};
    const bool spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (!spawned) {
      pid_ = -1;
      return false;
    }
    // Its report: "written <video samples> <AAC packets>".
    std::string text;
    for (int waited = 0; text.find("written ") == std::string::npos || text.back() != '\n';) {
      pollfd p{output_, POLLIN, 0};
      if (waited >= 60 || poll(&p, 1, 1000) < 0) return false;
      if (p.revents == 0) {
        ++waited;
        continue;
      }
      char buffer[512];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) return false;
      text.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  // Kills it with SIGKILL, as the system ends a crashed or frozen app.
  bool Kill() {
    if (pid_ < 0 || kill(pid_, SIGKILL) != 0) return false;
    return Wait() == SIGKILL + 128;
  }
  // Its exit status; 128 + the signal that ended it.
  int Wait() {
    int status = 0;
    if (pid_ < 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
  ~WriterProcess() {
    if (pid_ >= 0) Kill();
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

std::string Probe(const std::string& path, const std::string& what) {
  return mt::Run("ffprobe -v error " + what + " -of csv=p=0 " + mt::Quote(path));
}

void ExpectRecordingStreams(const std::string& path) {
  const auto streams = mt::Streams(path);
  ASSERT_EQ(streams.size(), 2u) << mt::Run("ffprobe " + mt::Quote(path));
  EXPECT_EQ(streams[0].at("codec_name"), "h264");
  EXPECT_EQ(streams[0].at("width"), "320");
  EXPECT_EQ(streams[0].at("height"), "240");
  EXPECT_EQ(streams[1].at("codec_name"), "aac");
  EXPECT_EQ(streams[1].at("sample_rate"), "8000");
  EXPECT_EQ(streams[1].at("channels"), "1");
}

// Frames ffprobe decodes from a stream ("v:0", "a:0").
int DecodedFrames(const std::string& path, const char* stream) {
  return atoi(Probe(path, std::string("-count_frames -select_streams ") + stream +
                              " -show_entries stream=nb_read_frames").c_str());
}

// A recording whose app is killed plays up to its last whole fragment: the
// group of pictures being gathered is lost, or the last two seconds of a
// longer one.
TEST_F(RecordingTest, KilledWriterLeavesTheFileUpToItsLastFragment) {
  struct Case {
    double seconds;  // of media written before the kill
    int gop;
    int frames;  // video frames that survive: 25 a second
  } cases[] = {
      {5.0, 25, 125},   // killed at the key frame that opens the sixth second
      {5.96, 25, 125},  // killed just before the next one
      {5.0, 250, 100},  // one long group: cut at 2 and 4 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s, GOP " << c.gop);
    const std::string path = Path("killed.mp4");
    WriterProcess writer;
    ASSERT_TRUE(writer.Start(path, c.seconds, c.gop, false));
    ASSERT_TRUE(writer.Kill());

    ExpectRecordingStreams(path);
    EXPECT_EQ(mt::DecodeErrors(path), "");
    EXPECT_EQ(DecodedFrames(path, "v:0"), c.frames);
    // Sound to within a few AAC frames (128 ms each) of the video's end.
    const double video = c.frames / 25.0;
    const double sound = TrackSeconds(path, "soun", 8000) - 1024 / 8000.0;  // less the encoder's priming
    EXPECT_GT(sound, video - 0.4);
    EXPECT_LE(sound, video + 0.2);
    EXPECT_GE(DecodedFrames(path, "a:0") * 1024 / 8000.0, sound);
    const auto table = mt::ReadTrackTable(path, "vide");
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->samples, static_cast<uint32_t>(c.frames));
    std::vector<uint32_t> idr;
    for (int i = 0; i < c.frames; i += c.gop) idr.push_back(static_cast<uint32_t>(i + 1));
    EXPECT_EQ(table->sync, idr);
    EXPECT_FALSE(table->random_access.has_value()) << "the index comes with the close";
    unlink(path.c_str());
  }
}

// Closed normally, the recording reads as a plain MP4 of the same media
// did: the same streams and picture size, every video frame at its time,
// and the sound ending where it did. ffprobe shows the AAC encoder's
// priming (one 1,024-sample frame) at -0.128 s rather than cutting it, as it
// does for the edit list of any fragmented file.
TEST_F(RecordingTest, ClosedRecordingReadsAsBefore) {
  const std::string path = Path("closed.mp4");
  WriterProcess writer;
  ASSERT_TRUE(writer.Start(path, 5.0, 25, true));
  ASSERT_EQ(writer.Wait(), 0);

  ExpectRecordingStreams(path);
  EXPECT_EQ(mt::DecodeErrors(path), "");
  // 126 frames of 3,600 ticks: 5.04 s, as before.
  EXPECT_EQ(Probe(path, "-select_streams v:0 -show_entries stream=start_time,duration_ts"), "0.000000,453600\n");
  EXPECT_EQ(DecodedFrames(path, "v:0"), 126);
  // 40 blocks of audio in, 40 AAC packets out; the sound ends at 4.992 s as before.
  EXPECT_EQ(Probe(path, "-count_packets -select_streams a:0 -show_entries stream=nb_read_packets"), "40\n");
  const std::string audio = Probe(path, "-select_streams a:0 -show_entries stream=start_time,duration");
  const size_t comma = audio.find(',');
  ASSERT_NE(comma, std::string::npos) << audio;
  EXPECT_NEAR(std::stod(audio) + std::stod(audio.substr(comma + 1)), 4.992, 1e-6) << audio;
  ExpectVideoSamples(path, 126, {1, 26, 51, 76, 101, 126});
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
