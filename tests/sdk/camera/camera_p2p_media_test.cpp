// The P2P camera link's media, alarm and talk channels against the
// simulated camera: frames reach their callbacks whole, frames over a
// channel's limit are skipped, alarm types map to alarm codes, the doorbell
// leaves the command sender running, and talk is dropped beyond its backlog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "sdk/camera/camera_p2p.h"
#include "sdk/common/media_frame.h"
#include "testing/peers/sim_camera/media.h"
#include "testing/peers/sim_camera/p2p_codec.h"
#include "tests/sdk/camera/p2p_fixture.h"

namespace {

using namespace p2p_camera_test;

// A frame of `payload` bytes of `fill` whose header announces `announced`
// bytes (the payload's own length when negative).
Bytes Frame(uint8_t type, size_t payload, uint8_t fill, int64_t announced = -1) {
  const Bytes bytes(payload, fill);
  return sim::CameraFrame(type, bytes.data(), bytes.size(), 0, 0, announced);
}

TEST_F(CameraP2p, LiveAudioAndPlaybackFramesReachTheirCallbacks) {
  sim::SimCamera& camera = StartCamera();
  Reports& r = NewReports();
  const int id = Online(r);
  ASSERT_EQ(device_net_work_openStream(id, 1, 0, &Reports::OnVideo, &r), 1);
  ASSERT_EQ(device_net_work_openAudio(id, 1, &Reports::OnAudio, &r), 1);
  ASSERT_EQ(device_net_work_setPlaybackCallback(id, &Reports::OnPlayback, &r), 1);
  const std::optional<sim::CardFile> file = camera.CardFileCopy("20200301080000_0.h264");
  ASSERT_TRUE(file);
  tagRecordFilePlay play{};
  play.streamid = 4;
  strcpy(play.szFilename, file->name.c_str());
  ASSERT_GT(device_net_work_playRecord(id, &play), 0);

  ASSERT_TRUE(r.Await(
      [&] { return r.video.size() >= 3 && !r.audio.empty() && r.playback.size() == file->frames.size(); }, 10s));
  const auto& clip = camera.Media().LiveClip();
  const auto [video, audio, playback] = r.Locked([&] { return std::tuple(r.video, r.audio, r.playback); });
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(video[i].size(), kMediaFrameHeaderSize + clip[i].payload.size()) << i;
    const MediaFrameHeader h = ReadMediaFrameHeader(video[i].data());
    EXPECT_EQ(h.magic, kMediaFrameMagic);
    EXPECT_EQ(h.type, clip[i].key ? kFrameH264I : kFrameH264P);
    EXPECT_TRUE(std::equal(clip[i].payload.begin(), clip[i].payload.end(), video[i].begin() + 32)) << i;
  }
  EXPECT_EQ(audio[0].size(), kMediaFrameHeaderSize + sim::kAudioBlockBytes);
  EXPECT_EQ(audio[0][4], kFrameAudio);
  EXPECT_EQ(playback, file->frames);  // every frame of the recording, in order

  // Stopped: the callbacks are muted although the frames may still come.
  ASSERT_EQ(device_net_work_stop(id), 1);
  const size_t frames = r.Locked([&] { return r.video.size() + r.audio.size(); });
  EXPECT_FALSE(r.Await([&] { return r.video.size() + r.audio.size() > frames; }, 200ms));
}

// Each reader takes payloads up to its limit; a longer frame is read past
// and the next one delivered; an empty frame is skipped.
TEST_F(CameraP2p, FramesOverTheLimitAreSkippedAndTheReaderGoesOn) {
  StartCamera();
  Reports r;
  CAPP2pCamera link(Login());
  Watch(link, r);
  ASSERT_EQ(link.Start(), 1);
  ASSERT_TRUE(r.AwaitStatus(100));

  struct Channel {
    int number;
    uint32_t limit;
    uint8_t type;
    std::vector<Bytes> Reports::*frames;
  };
  const Channel channels[] = {
      {kP2pChannelVideo, kP2pVideoPayloadMax, kFrameH264P, &Reports::video},
      {kP2pChannelAudio, kP2pAudioPayloadMax, kFrameAudio, &Reports::audio},
      {kP2pChannelPlayback, kP2pPlaybackPayloadMax, kFrameRecordData, &Reports::playback},
  };
  for (const Channel& c : channels) {
    p2p_side_->PushBytes(c.number, Frame(c.type, c.limit, 0xA1));      // the largest: delivered
    p2p_side_->PushBytes(c.number, Frame(c.type, c.limit + 1, 0xEE));  // one byte more: skipped
    p2p_side_->PushBytes(c.number, Frame(c.type, 0, 0));               // empty: skipped
    p2p_side_->PushBytes(c.number, Frame(c.type, 7, 0xA2));            // after them: delivered
  }
  ASSERT_TRUE(r.Await(
      [&] {
        return std::all_of(std::begin(channels), std::end(channels),
                           [&](const Channel& c) { return (r.*c.frames).size() >= 2; });
      },
      20s));
  for (const Channel& c : channels) {
    SCOPED_TRACE(c.number);
    const std::vector<Bytes> got = r.Locked([&] { return r.*c.frames; });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], Frame(c.type, c.limit, 0xA1));
    EXPECT_EQ(got[0].size(), kMediaFrameHeaderSize + c.limit);
    EXPECT_EQ(got[1], Frame(c.type, 7, 0xA2));
  }
}

TEST_F(CameraP2p, AlarmMessagesMapToAlarmCodes) {
  StartCamera();
  Reports& r = NewReports();
  Online(r);
  struct Case {
    int32_t type;
    int code;
  };
  const Case cases[] = {{0, 25},  {1, 33},  {2, 32},  {3, 36},  {4, 36},  {5, 33},  {6, 37},  {7, 38},
                        {8, 39},  {9, 40},  {10, 41}, {11, 42}, {12, 43}, {13, 44}, {14, 14}, {64, 64},
                        {95, 95}, {-1, -1}};
  std::vector<int> expected;
  for (const Case& c : cases) {
    p2p_side_->PushAlarm(c.type);
    expected.push_back(c.code);
  }
  // A body too short for its type says nothing; any code but the doorbell's
  // carries a type.
  Bytes short_body(sim::kMessageHeadBytes);
  sim::WriteHead({sim::kStartPlain, sim::kAlarmMessage, 3, 0}, short_body.data());
  short_body.insert(short_body.end(), {5, 0, 0});
  p2p_side_->PushBytes(kP2pChannelAlarm, short_body);
  p2p_side_->PushBytes(kP2pChannelAlarm, sim::EncodeAlarm(0x6050, 2));
  expected.push_back(32);
  // Encrypted messages are read as they are.
  Bytes sealed = sim::EncodeAlarm(sim::kAlarmMessage, 7);
  sealed[0] = 0x02;
  p2p_side_->PushBytes(kP2pChannelAlarm, sealed);
  expected.push_back(38);
  p2p_side_->PressDoorbell();
  expected.push_back(kAlarmCodeDoorbell);
  ASSERT_TRUE(r.Await([&] { return r.alarms.size() >= expected.size(); }));
  EXPECT_EQ(r.Locked([&] { return r.alarms; }), expected);

  // A start code the reader does not know ends it: later alarms are not read.
  Bytes bad = sim::EncodeAlarm(sim::kAlarmMessage, 1);
  bad[0] = 0x05;
  p2p_side_->PushBytes(kP2pChannelAlarm, bad);
  p2p_side_->PushAlarm(1);
  EXPECT_FALSE(r.Await([&] { return r.alarms.size() > expected.size(); }, 300ms));
}

// The doorbell is reported and requests made after it are really sent.
TEST_F(CameraP2p, DoorbellKeepsTheCommandSenderRunning) {
  sim::SimCamera& camera = StartCamera();
  Reports& r = NewReports();
  const int id = Online(r);
  p2p_side_->PressDoorbell();
  ASSERT_TRUE(r.Await([&] { return !r.alarms.empty(); }));
  EXPECT_EQ(r.Locked([&] { return r.alarms; }), std::vector<int>{kAlarmCodeDoorbell});
  ASSERT_GT(device_net_work_getParam(id, CGI_GET_STATUS), 0);
  ASSERT_TRUE(r.AwaitGet(CGI_GET_STATUS));
  EXPECT_EQ(device_net_work_openStream(id, 1, 0, &Reports::OnVideo, &r), 1);
  EXPECT_TRUE(camera.AwaitLog("live stream open"));
}

TEST_F(CameraP2p, TalkBlocksAreSentWholeAndDroppedBeyondTheBacklog) {
  sim::SimCamera& camera = StartCamera();
  Reports r;
  CAPP2pCamera link(Login());
  Watch(link, r);
  Bytes block(kP2pTalkBlockSize, 0x3C);
  EXPECT_EQ(link.SendTalkData(block.data(), kP2pTalkBlockSize), 0);  // no session yet
  EXPECT_EQ(link.OpenTalk(), 0);
  ASSERT_EQ(link.Start(), 1);
  ASSERT_TRUE(r.AwaitStatus(100));
  EXPECT_EQ(link.OpenTalk(), 1);
  EXPECT_EQ(link.CloseTalk(), 1);

  EXPECT_EQ(link.SendTalkData(block.data(), kP2pTalkBlockSize - 1), 1);  // dropped
  EXPECT_EQ(link.SendTalkData(block.data(), kP2pTalkBlockSize), 1);
  ASSERT_TRUE(camera.AwaitLog("talk frame: 256 bytes"));
  EXPECT_EQ(camera.TalkBlockSizes(), std::vector<size_t>{256});
  EXPECT_EQ(camera.TalkPayload(), block);

  // The camera stops reading: once its buffer is full nothing is
  // acknowledged, the backlog grows and blocks are dropped, not queued.
  sim::Faults faults;
  faults.stall_talk = true;
  camera.SetFaults(faults);
  constexpr int kBlocks = 2000;
  for (int i = 0; i < kBlocks; ++i) {
    memcpy(block.data(), &i, sizeof(i));
    ASSERT_EQ(link.SendTalkData(block.data(), kP2pTalkBlockSize), 1) << i;
  }
  camera.ReleaseStalls();
  // What was written arrives; the drops leave gaps in the numbering.
  size_t taken = 0;
  for (int turn = 0, still = 0; turn < 100 && still < 3; ++turn) {
    std::this_thread::sleep_for(100ms);
    const size_t now = camera.TalkBlockSizes().size();
    still = now == taken && now > 1 ? still + 1 : 0;
    taken = now;
  }
  const std::vector<size_t> sizes = camera.TalkBlockSizes();
  EXPECT_GT(sizes.size(), 1u);
  EXPECT_LT(sizes.size(), 1u + kBlocks / 2);
  EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](size_t s) { return s == 256; }));
  const Bytes payload = camera.TalkPayload();
  int last = -1;
  for (size_t at = 256; at + 256 <= payload.size(); at += 256) {
    int n;
    memcpy(&n, payload.data() + at, sizeof(n));
    EXPECT_GT(n, last);
    last = n;
  }
}

}  // namespace
