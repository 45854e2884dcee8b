#include "sdk/media/video_decode.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <future>
#include <string>
#include <thread>

#include "sdk/common/media_frame.h"
#include "sdk/media/av_decoder.h"
#include "sdk/media/h264_nal.h"
#include "sdk/media/h264_probe.h"
#include "sdk/media/picture_pool.h"
#include "tests/sdk/media/picture_sink.h"
#include "testing/peers/media_fixtures/media_fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

namespace {

using namespace std::chrono_literals;
namespace fx = qvt::fixtures;

std::vector<uint8_t> VideoFrame(const fx::EncodedFrame& f, uint32_t number) {
  return fx::MakeMediaFrame(f.key ? kFrameH264I : kFrameH264P, f.payload, number);
}

std::vector<fx::EncodedFrame> Clip640(int frames, int gop) {
  fx::H264ClipOptions o;
  o.frames = frames;
  o.gop = gop;
  return fx::EncodeH264Clip(o);
}

// A small MJPEG picture: it neither waits for nor empties H.264 frames, so
// its arrival shows that everything queued before it was handled.
std::vector<uint8_t> MarkerFrame() {
  return fx::MakeMediaFrame(kFrameMjpeg, fx::EncodeJpeg(fx::MakeTestPlanes(64, 64, 0), 80));
}

class VideoDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(decoder_.AllocFrameBuffer(CVideoDecode::kFrameQueueBytes), 1);
    ASSERT_TRUE(decoder_.has_h264());
    ASSERT_TRUE(decoder_.has_mjpeg());
    decoder_.SetPictureCallback(&PictureSink::Callback, &sink_);
  }
  // Feeds one frame and waits for its picture.
  void FeedAndWait(const std::vector<uint8_t>& frame) {
    const size_t before = sink_.count();
    ASSERT_EQ(decoder_.InputData(frame.data(), static_cast<int>(frame.size())), static_cast<int>(frame.size()));
    ASSERT_TRUE(sink_.WaitFor(before + 1));
  }

  qvt::ManualClock clock_;
  CVideoDecodeH264 decoder_{&clock_};
  PictureSink sink_;
};

struct ClipCase {
  const char* name;
  int width, height;
  bool repeat;
  int slices;
};

TEST_F(VideoDecoderTest, ClipsDecodeToI420OfTheirSize) {
  const ClipCase cases[] = {
      {"640x360", 640, 360, true, 1},
      {"1280x720", 1280, 720, true, 1},
      {"parameter sets once", 640, 360, false, 1},
      {"four slices", 1280, 720, true, 4},
  };
  decoder_.Start();
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    fx::H264ClipOptions o;
    o.width = c.width;
    o.height = c.height;
    o.frames = 12;
    o.gop = 6;
    o.repeat_parameter_sets = c.repeat;
    o.slices = c.slices;
    const auto clip = fx::EncodeH264Clip(o);
    ASSERT_EQ(clip.size(), 12u);
    // Each clip starts a new stream, as a reopened connection does.
    decoder_.Stop();
    decoder_.Start();
    const size_t first = sink_.count();
    for (size_t i = 0; i < clip.size(); ++i) FeedAndWait(VideoFrame(clip[i], static_cast<uint32_t>(i)));
    ASSERT_EQ(sink_.count(), first + clip.size());
    for (size_t i = 0; i < clip.size(); ++i) {
      const Picture p = sink_.at(first + i);
      ASSERT_EQ(p.width, c.width);
      ASSERT_EQ(p.height, c.height);
      // The planes are where I420 puts them: the picture matches its source.
      EXPECT_GT(fx::Psnr(p.data, fx::MakeTestI420(c.width, c.height, static_cast<int>(i))), 30.0) << i;
    }
  }
}

// Threads of this process that carry `name`.
int ThreadsNamed(const std::string& name) {
  int n = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    n += std::getline(comm, line) && line == name;
  }
  return n;
}

// The count once it is `want`, or the last one read after 2 s: a joined
// thread leaves /proc/self/task a moment after the join returns.
int ThreadsNamedReaching(const std::string& name, int want) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int n = ThreadsNamed(name);
  while (n != want && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = ThreadsNamed(name);
  }
  return n;
}

// The I420 pictures libavcodec gives for a clip in its own buffers, laid out
// by libavutil: what the decoder must hand on, byte for byte.
std::vector<std::vector<uint8_t>> DecodeWithLibavcodec(const std::vector<fx::EncodedFrame>& clip, int threads) {
  std::vector<std::vector<uint8_t>> out;
  AVCodecContext* ctx = OpenLowDelayDecoder(AV_CODEC_ID_H264, "H264", threads);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  for (const auto& f : clip) {
    std::vector<uint8_t> padded(f.payload);
    padded.resize(f.payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    DecodePacket(ctx, packet, frame, padded.data(), static_cast<int>(f.payload.size()), [&](const AVFrame* p) {
      std::vector<uint8_t> picture(I420Size(p->width, p->height));
      av_image_copy_to_buffer(picture.data(), static_cast<int>(picture.size()), p->data, p->linesize,
                              static_cast<AVPixelFormat>(p->format), p->width, p->height, 1);
      out.push_back(std::move(picture));
    });
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

// Pictures whose size lets the decoder write them as I420 are handed on
// from its own buffers, the others are copied out; both are exactly what
// libavcodec decodes, over long runs of P-frames (motion reaching past the
// edges), with several slices decoded at once, and at sizes with cropping.
TEST_F(VideoDecoderTest, PicturesEqualLibavcodecsWhetherCopiedOrNot) {
  const struct {
    int width, height, slices;
    bool fisheye, in_place;
  } cases[] = {
      {1280, 720, 1, false, true}, {1280, 720, 4, true, true}, {256, 144, 1, false, true},
      {640, 480, 1, true, true},   {640, 360, 1, false, false}, {200, 120, 1, false, false},
      {384, 216, 2, true, false},
  };
  decoder_.Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " slices " << c.slices);
    fx::H264ClipOptions o;
    o.width = c.width;
    o.height = c.height;
    o.frames = 20;
    o.gop = 20;
    o.slices = c.slices;
    o.fisheye = c.fisheye;
    const auto clip = fx::EncodeH264Clip(o);
    ASSERT_EQ(clip.size(), 20u);
    const auto want = DecodeWithLibavcodec(clip, SliceThreadsForPicture(c.width, c.height));
    ASSERT_EQ(want.size(), clip.size());
    decoder_.Stop();
    decoder_.Start();
    const size_t first = sink_.count();
    const uint64_t copied = decoder_.pictures_laid_out();
    for (size_t i = 0; i < clip.size(); ++i) FeedAndWait(VideoFrame(clip[i], static_cast<uint32_t>(i)));
    for (size_t i = 0; i < clip.size(); ++i) {
      const Picture p = sink_.at(first + i);
      ASSERT_EQ(p.width, c.width);
      ASSERT_EQ(p.height, c.height);
      ASSERT_TRUE(p.data == want[i]) << "picture " << i;
    }
    EXPECT_EQ(decoder_.pictures_laid_out() - copied, c.in_place ? 0u : clip.size());
  }
}

// Parameter sets in a frame of their own before the key frame's slices, as
// some cameras send them: the decoder is set up for the picture size from
// them, and no picture is lost (a decoder opened anew at the slices would
// lack the parameter sets).
TEST_F(VideoDecoderTest, ParameterSetsInAFrameOfTheirOwn) {
  fx::H264ClipOptions o;
  o.width = 1280;
  o.height = 720;
  o.frames = 6;
  o.gop = 3;
  const auto clip = fx::EncodeH264Clip(o);
  ASSERT_EQ(clip.size(), 6u);
  decoder_.Start();
  size_t pictures = 0;
  for (size_t i = 0; i < clip.size(); ++i) {
    const auto& payload = clip[i].payload;
    if (clip[i].key) {
      const KeyFrameInfo info = ScanKeyFrame(payload.data(), payload.size());
      ASSERT_TRUE(info.sps && info.pps);
      std::vector<uint8_t> sets, slices;
      ForEachAnnexBNal(payload.data(), payload.size(), [&](const uint8_t* nal, size_t n) {
        auto& to = IsSliceNal(NalType(nal)) ? slices : sets;
        to.insert(to.end(), {0, 0, 0, 1});
        to.insert(to.end(), nal, nal + n);
        return true;
      });
      const auto f = fx::MakeMediaFrame(kFrameH264I, sets, static_cast<uint32_t>(i));
      ASSERT_GT(decoder_.InputData(f.data(), static_cast<int>(f.size())), 0);
      // Taken before the slices come (an I-frame empties the queue).
      FeedAndWait(MarkerFrame());
      ++pictures;
      FeedAndWait(fx::MakeMediaFrame(kFrameH264I, slices, static_cast<uint32_t>(i)));
    } else {
      FeedAndWait(VideoFrame(clip[i], static_cast<uint32_t>(i)));
    }
    ++pictures;
    ASSERT_EQ(sink_.count(), pictures);
    EXPECT_GT(fx::Psnr(sink_.at(pictures - 1).data, fx::MakeTestI420(1280, 720, static_cast<int>(i))), 30.0) << i;
  }
  EXPECT_GT(ThreadsNamed("video-decode"), 1);
}

TEST(SliceThreadsForPicture, GrowWithThePictureOnly) {
  const struct {
    int width, height, threads;
  } cases[] = {{160, 96, 1}, {640, 360, 1}, {640, 480, 1}, {1280, 720, 2}, {1920, 1080, 0}, {3840, 2160, 0}};
  for (const auto& c : cases) EXPECT_EQ(SliceThreadsForPicture(c.width, c.height), c.threads) << c.width;
}

TEST_F(VideoDecoderTest, SliceThreadsFollowThePictureSizeAtKeyFrames) {
  // The decoder's helpers start on the decode thread and carry its name.
  decoder_.Start();
  const struct {
    int width, height;
    bool more_than_one;
  } streams[] = {{640, 360, false}, {1280, 720, true}, {640, 360, false}};
  for (const auto& s : streams) {
    SCOPED_TRACE(s.width);
    fx::H264ClipOptions o;
    o.width = s.width;
    o.height = s.height;
    o.frames = 3;
    o.gop = 3;
    o.slices = 2;
    const auto clip = fx::EncodeH264Clip(o);
    const size_t first = sink_.count();
    for (size_t i = 0; i < clip.size(); ++i) FeedAndWait(VideoFrame(clip[i], static_cast<uint32_t>(i)));
    // Every picture once, the key frame's too.
    ASSERT_EQ(sink_.count(), first + clip.size());
    EXPECT_EQ(sink_.at(first).width, s.width);
    if (s.more_than_one) {
      EXPECT_GT(ThreadsNamed("video-decode"), 1);
    } else {
      EXPECT_EQ(ThreadsNamedReaching("video-decode", 1), 1);
    }
  }
}

TEST_F(VideoDecoderTest, PFramesWaitForAnIFrame) {
  const auto clip = Clip640(16, 8);
  ASSERT_EQ(clip.size(), 16u);
  decoder_.Start();
  for (int i = 0; i < 4; ++i) FeedAndWait(VideoFrame(clip[i], i));
  ASSERT_EQ(sink_.count(), 4u);

  // A restarted decoder still holds the old references; the P-frames that
  // follow must not be shown against them.
  decoder_.Stop();
  decoder_.Start();
  for (int i = 4; i < 7; ++i) {
    const auto f = VideoFrame(clip[i], i);
    EXPECT_GT(decoder_.InputData(f.data(), static_cast<int>(f.size())), 0);
  }
  FeedAndWait(MarkerFrame());
  EXPECT_EQ(sink_.count(), 5u);  // the marker alone
  FeedAndWait(VideoFrame(clip[8], 8));  // the next I-frame shows at once
  FeedAndWait(VideoFrame(clip[9], 9));  // and its P-frames follow
  EXPECT_EQ(sink_.count(), 7u);
  EXPECT_GT(fx::Psnr(sink_.at(6).data, fx::MakeTestI420(640, 360, 9)), 30.0);
}

TEST_F(VideoDecoderTest, AnIFrameDropsTheFramesQueuedBeforeIt) {
  const auto clip = Clip640(16, 8);
  ASSERT_EQ(clip.size(), 16u);
  decoder_.Start();
  // Hold the decode thread inside its first picture, queue three P-frames
  // and the next I-frame behind it, then let it go.
  sink_.Hold(true);
  auto first = VideoFrame(clip[0], 0);
  ASSERT_GT(decoder_.InputData(first.data(), static_cast<int>(first.size())), 0);
  ASSERT_TRUE(sink_.WaitUntilHeld());
  for (int i = 1; i <= 3; ++i) {
    const auto f = VideoFrame(clip[i], i);
    ASSERT_GT(decoder_.InputData(f.data(), static_cast<int>(f.size())), 0);
  }
  const auto key = VideoFrame(clip[8], 8);
  ASSERT_GT(decoder_.InputData(key.data(), static_cast<int>(key.size())), 0);
  sink_.Hold(false);
  ASSERT_TRUE(sink_.WaitFor(2));
  FeedAndWait(VideoFrame(clip[9], 9));
  ASSERT_EQ(sink_.count(), 3u);
  const auto source8 = fx::MakeTestI420(640, 360, 8);
  EXPECT_GT(fx::Psnr(sink_.at(1).data, source8), 30.0);  // the I-frame came next
}

TEST_F(VideoDecoderTest, LostFrameHoldsVideoUntilTheNextIFrame) {
  const auto clip = Clip640(16, 8);
  ASSERT_EQ(clip.size(), 16u);
  const auto marker = MarkerFrame();
  const auto f0 = VideoFrame(clip[0], 0);
  const auto key = VideoFrame(clip[8], 8);
  const size_t room = std::max(f0.size(), key.size());
  // A queue with room for one I-frame; the thread takes it and is held.
  CVideoDecodeH264 small(&clock_);
  ASSERT_EQ(small.AllocFrameBuffer(static_cast<int>(room)), 1);
  PictureSink sink;
  small.SetPictureCallback(&PictureSink::Callback, &sink);
  small.Start();
  sink.Hold(true);
  ASSERT_GT(small.InputData(f0.data(), static_cast<int>(f0.size())), 0);
  ASSERT_TRUE(sink.WaitUntilHeld());
  // Fill the queue so that P-frame 1 is lost; P-frames 2 and 3 then queue
  // again behind the loss.
  const auto filler = fx::MakeMediaFrame(kFrameRecordData, std::vector<uint8_t>(room - 32 - 10, 0));
  ASSERT_GT(small.InputData(filler.data(), static_cast<int>(filler.size())), 0);
  const auto p1 = VideoFrame(clip[1], 1);
  ASSERT_EQ(small.InputData(p1.data(), static_cast<int>(p1.size())), 0);
  for (int i = 2; i <= 3; ++i) {
    const auto f = VideoFrame(clip[i], i);
    ASSERT_GT(small.InputData(f.data(), static_cast<int>(f.size())), 0);
  }
  ASSERT_GT(small.InputData(marker.data(), static_cast<int>(marker.size())), 0);
  sink.Hold(false);
  ASSERT_TRUE(sink.WaitFor(2));
  EXPECT_EQ(sink.at(1).width, 64);  // the marker came right after the I-frame
  ASSERT_GT(small.InputData(key.data(), static_cast<int>(key.size())), 0);
  ASSERT_TRUE(sink.WaitFor(3));
  EXPECT_EQ(sink.count(), 3u);
  EXPECT_GT(fx::Psnr(sink.at(2).data, fx::MakeTestI420(640, 360, 8)), 30.0);
}

TEST_F(VideoDecoderTest, MjpegArrivesAsI420WhateverItsSampling) {
  struct Case {
    const char* name;
    int v_sub;
  } cases[] = {{"4:2:0", 2}, {"4:2:2", 1}};
  decoder_.Start();
  const int w = 640, h = 360;
  const fx::Planes want = fx::MakeTestPlanes(w, h, 0, 2, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto jpeg = fx::EncodeJpeg(fx::MakeTestPlanes(w, h, 0, 2, c.v_sub), 95);
    ASSERT_FALSE(jpeg.empty());
    const size_t index = sink_.count();
    FeedAndWait(fx::MakeMediaFrame(kFrameMjpeg, jpeg));
    const Picture p = sink_.at(index);
    ASSERT_EQ(p.width, w);
    ASSERT_EQ(p.height, h);
    ASSERT_EQ(p.data.size(), I420Size(w, h));
    const size_t luma = static_cast<size_t>(w) * h, chroma = luma / 4;
    EXPECT_GT(fx::Psnr(p.data.data(), want.y.data(), luma), 35.0);
    EXPECT_GT(fx::Psnr(p.data.data() + luma, want.u.data(), chroma), 35.0);
    EXPECT_GT(fx::Psnr(p.data.data() + luma + chroma, want.v.data(), chroma), 35.0);
  }
}

TEST_F(VideoDecoderTest, RefusesFramesWhoseLengthsDisagree) {
  const std::vector<uint8_t> payload(100, 0);
  auto frame = fx::MakeMediaFrame(kFrameH264I, payload);
  EXPECT_EQ(decoder_.InputData(frame.data(), 31), 0);
  EXPECT_EQ(decoder_.InputData(frame.data(), static_cast<int>(frame.size()) - 1), 0);  // announces more than given
  EXPECT_EQ(decoder_.InputData(nullptr, 200), 0);
  frame[16] = 0x01;  // len 524289 + ...
  frame[18] = 0x08;
  EXPECT_EQ(decoder_.InputData(frame.data(), static_cast<int>(frame.size())), 0);
}

// ---- snapshots -------------------------------------------------------------

class SnapshotTest : public VideoDecoderTest {
 protected:
  void SetUp() override {
    VideoDecoderTest::SetUp();
    char dir[] = "/tmp/qvt-snap-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    clip_ = Clip640(4, 4);
    ASSERT_EQ(clip_.size(), 4u);
    decoder_.Start();
    FeedAndWait(VideoFrame(clip_[0], 0));
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  // Starts a capture, waits until it waits for a picture, feeds frame i.
  int CaptureWithFrame(const std::string& path, int i) {
    auto result = std::async(std::launch::async, [&] { return decoder_.CapturePicture(path.c_str()); });
    EXPECT_TRUE(clock_.AwaitBlocked(1));
    FeedAndWait(VideoFrame(clip_[static_cast<size_t>(i)], static_cast<uint32_t>(i)));
    return result.get();
  }

  std::string dir_;
  std::vector<fx::EncodedFrame> clip_;
};

TEST_F(SnapshotTest, TakesTheNextPictureAndDecodesBackClose) {
  const std::string path = dir_ + "/snap.jpg";
  ASSERT_EQ(CaptureWithFrame(path, 1), 1);
  fx::Planes back;
  int hs = 0, vs = 0;
  ASSERT_TRUE(fx::DecodeJpeg(fx::ReadFileBytes(path), &back, &hs, &vs));
  EXPECT_EQ(back.width, 640);
  EXPECT_EQ(back.height, 360);
  EXPECT_EQ(hs, 2);
  EXPECT_EQ(vs, 2);
  EXPECT_GE(fx::Psnr(back.Packed(), sink_.at(1).data), 30.0);
  EXPECT_GE(fx::Psnr(back.Packed(), fx::MakeTestI420(640, 360, 1)), 30.0);
}

TEST_F(SnapshotTest, NoVideoFailsAtTheTimeOutAndLeavesNoFile) {
  const std::string path = dir_ + "/none.jpg";
  auto result = std::async(std::launch::async, [&] { return decoder_.CapturePicture(path.c_str()); });
  ASSERT_TRUE(clock_.AwaitBlocked(1));
  clock_.Advance(2999ms);
  EXPECT_EQ(result.wait_for(30ms), std::future_status::timeout);
  clock_.Advance(1ms);
  EXPECT_EQ(result.get(), 0);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(SnapshotTest, UnwritableTargetsFailAndTheNextCaptureWorks) {
  EXPECT_EQ(CaptureWithFrame("/dev/full", 1), 0);
  EXPECT_EQ(CaptureWithFrame(dir_ + "/missing/snap.jpg", 2), 0);
  EXPECT_EQ(CaptureWithFrame(dir_ + "/ok.jpg", 3), 1);
}

TEST_F(SnapshotTest, PathsOf512CharactersAreRefusedAtOnce) {
  // 511 characters in folders of legal name lengths.
  std::string longest = dir_;
  while (longest.size() + 1 + 200 + 1 + 8 < 511) {
    longest += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(longest.c_str(), 0700), 0);
  }
  longest += "/" + std::string(511 - longest.size() - 1 - 4, 'a') + ".jpg";
  ASSERT_EQ(longest.size(), 511u);
  EXPECT_EQ(decoder_.CapturePicture((longest + "x").c_str()), 0);  // no wait at all
  EXPECT_EQ(CaptureWithFrame(longest, 1), 1);
  EXPECT_EQ(access(longest.c_str(), F_OK), 0);
}

// ---- size from the SPS -----------------------------------------------------

// Writes an SPS bit by bit, emulation prevention included.
class SpsWriter {
 public:
  void Bit(uint32_t b) {
    if (bits_ % 8 == 0) rbsp_.push_back(0);
    rbsp_.back() |= static_cast<uint8_t>((b & 1) << (7 - bits_ % 8));
    ++bits_;
  }
  void Bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Bit(v >> i);
  }
  void Ue(uint32_t v) {
    int length = 0;
    while ((v + 1) >> (length + 1)) ++length;
    Bits(0, length);
    Bits(v + 1, length + 1);
  }
  void Se(int32_t v) { Ue(v > 0 ? 2 * static_cast<uint32_t>(v) - 1 : 2 * static_cast<uint32_t>(-v)); }
  // The NAL unit: header, profile 100, constraints 0, level 40, the bits
  // with their stop bit, 00 00 03 where the bytes need it.
  std::vector<uint8_t> Nal() {
    Bit(1);
    std::vector<uint8_t> nal = {0x67, 100, 0, 40};
    int zeros = 0;
    for (uint8_t b : rbsp_) {
      if (zeros >= 2 && b <= 3) {
        nal.push_back(3);
        zeros = 0;
      }
      nal.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return nal;
  }

 private:
  std::vector<uint8_t> rbsp_;
  size_t bits_ = 0;
};

TEST(H264Nal, SpsGivesThePictureSize) {
  // As libx264 writes them: baseline and high profiles, cropped or not.
  const struct {
    int width, height;
    const char* preset;
  } encoded[] = {{640, 360, "ultrafast"}, {1280, 720, "veryfast"}, {176, 144, "ultrafast"}, {322, 242, "veryfast"}};
  for (const auto& e : encoded) {
    fx::H264ClipOptions o;
    o.width = e.width;
    o.height = e.height;
    o.frames = 1;
    o.preset = e.preset;
    const auto clip = fx::EncodeH264Clip(o);
    ASSERT_EQ(clip.size(), 1u);
    const KeyFrameInfo info = ScanKeyFrame(clip[0].payload.data(), clip[0].payload.size());
    int w = 0, h = 0;
    ASSERT_TRUE(ReadSpsPictureSize(info.sps, info.sps_size, &w, &h)) << e.width;
    EXPECT_EQ(w, e.width);
    EXPECT_EQ(h, e.height);
  }

  // Interlaced 1080 lines with scaling lists, picture order type 1 and zero
  // bytes that need emulation prevention.
  SpsWriter sps;
  sps.Ue(0);     // seq_parameter_set_id
  sps.Ue(1);     // 4:2:0
  sps.Ue(0);     // luma depth 8
  sps.Ue(0);     // chroma depth 8
  sps.Bit(0);    // no transform bypass
  sps.Bit(1);    // scaling matrix present
  sps.Bit(1);    // list 0: ends early (next scale 0)
  sps.Se(-8);
  for (int i = 1; i < 6; ++i) sps.Bit(0);
  sps.Bit(1);  // list 6: all 64 entries
  for (int i = 0; i < 64; ++i) sps.Se(0);
  sps.Bit(0);  // list 7
  sps.Ue(0);   // log2_max_frame_num_minus4
  sps.Ue(1);   // picture order type 1
  sps.Bit(0);
  sps.Se(-(1 << 22));  // long runs of zero bits
  sps.Se(1 << 22);
  sps.Ue(3);
  for (int offset : {1, -2, 0}) sps.Se(offset);
  sps.Ue(4);    // reference frames
  sps.Bit(0);   // no gaps
  sps.Ue(119);  // 120 macroblocks wide
  sps.Ue(33);   // 34 field-pair rows of macroblocks: 1088 lines
  sps.Bit(0);   // fields
  sps.Bit(1);   // MBAFF
  sps.Bit(1);   // direct 8x8
  sps.Bit(1);   // cropping: 0, 0, 0 and 2 units of 4 lines at the bottom
  for (uint32_t c : {0u, 0u, 0u, 2u}) sps.Ue(c);
  sps.Bit(0);  // no VUI
  const auto nal = sps.Nal();
  const uint8_t escape[] = {0, 0, 3};
  ASSERT_NE(std::search(nal.begin(), nal.end(), std::begin(escape), std::end(escape)), nal.end());
  int w = 0, h = 0;
  ASSERT_TRUE(ReadSpsPictureSize(nal.data(), nal.size(), &w, &h));
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);

  // Cut short, or not an SPS: nothing.
  EXPECT_FALSE(ReadSpsPictureSize(nal.data(), nal.size() / 2, &w, &h));
  std::vector<uint8_t> pps = nal;
  pps[0] = 0x68;
  EXPECT_FALSE(ReadSpsPictureSize(pps.data(), pps.size(), &w, &h));
  EXPECT_FALSE(ReadSpsPictureSize(nullptr, 0, &w, &h));
}

// ---- size probe ------------------------------------------------------------

TEST(H264Probe, FindsTheSizeOfKeyFramesThatCarryParameterSets) {
  fx::H264ClipOptions o;
  o.width = 1280;
  o.height = 720;
  o.frames = 4;
  o.gop = 2;
  o.repeat_parameter_sets = false;
  const auto clip = fx::EncodeH264Clip(o);
  ASSERT_EQ(clip.size(), 4u);
  int w = 0, h = 0;
  ASSERT_TRUE(ProbeH264PictureSize(clip[0].payload.data(), static_cast<int>(clip[0].payload.size()), &w, &h));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  // Without parameter sets nothing can be decoded on a fresh decoder.
  EXPECT_FALSE(ProbeH264PictureSize(clip[2].payload.data(), static_cast<int>(clip[2].payload.size()), &w, &h));
  const std::vector<uint8_t> junk(1000, 0x5A);
  EXPECT_FALSE(ProbeH264PictureSize(junk.data(), static_cast<int>(junk.size()), &w, &h));
}

}  // namespace

TEST(PictureBufferPool, LendsFittingBuffersAndKeepsFewSpares) {
  PictureBufferPool pool(2);
  std::vector<uint8_t> a = pool.Take(1000);
  std::vector<uint8_t> b = pool.Take(5000);
  std::vector<uint8_t> c = pool.Take(3000);
  EXPECT_GE(a.size(), 1000u);
  const uint8_t* small = a.data();
  const uint8_t* large = b.data();
  pool.Give(std::move(a));
  pool.Give(std::move(b));
  pool.Give(std::move(c));  // a third spare is let go
  EXPECT_EQ(pool.SpareCount(), 2u);
  // The smallest spare that fits is lent; with none fitting, the largest grows.
  std::vector<uint8_t> fit = pool.Take(900);
  EXPECT_EQ(fit.data(), small);
  std::vector<uint8_t> grown = pool.Take(9000);
  EXPECT_GE(grown.size(), 9000u);
  EXPECT_EQ(pool.SpareCount(), 0u);
  (void)large;
}
