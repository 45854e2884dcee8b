// The P2P link through the real P2P library on loopback: three rendezvous
// servers (127.0.0.1-3), the simulated WVR in the device role and the
// client's library, whose LAN search goes to 127.0.0.255. A recorder and its
// four channel connections (five sessions to one DID) reach online and
// carry a get, live video and audio, talk, alarms and a playback; a wrong
// password, and destruction joining every thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/util.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "sdk/common/media_frame.h"
#include "sdk/wvr/nas_api.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_p2p_world.h"
#include "testing/peers/socket_kit/socket_kit.h"
#include "tests/sdk/wvr/nas_callback_log.h"

namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "s3cret";
constexpr int kConnections = 5;  // the recorder's own and one per channel

peers::SimWvrOptions SimOptions() {
  peers::SimWvrOptions o;
  o.password = kPassword;
  o.fps = 20;
  return o;
}

class P2pNasLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(world_.Start(&error)) << error;
    nas_net_work_cleanupLib();
    SetNasConnectionMaker(nullptr);
    ASSERT_TRUE(P2PDefaultEngine().Configure(peers::SimWvrP2pWorld::ClientSettings()));
    ASSERT_EQ(nas_net_work_initLib(kP2PDefaultInitString), 1);
  }

  void TearDown() override {
    for (int handle : handles_) nas_net_work_destroyInstance(handle);
    nas_net_work_cleanupLib();
    P2PDefaultEngine().Configure({});
    world_.Stop();
  }

  loginInfo Login(const char* password = kPassword) const {
    loginInfo login{};
    strcpy(login.szUser, "admin");
    strcpy(login.szPwd, password);
    strcpy(login.szDid, device_.options().device_id.c_str());
    return login;
  }

  // A started P2P connection whose callbacks go to `log`.
  int Connect(NasCallbackLog& log, const char* password = kPassword) {
    const loginInfo login = Login(password);
    const int handle = nas_net_work_createInstance(&login, kNasLinkP2p);
    EXPECT_GE(handle, 0);
    handles_.push_back(handle);
    nas_net_work_setEventCallback(handle, &NasCallbackLog::OnStatus, &log);
    nas_net_work_setAlarmCallback(handle, &NasCallbackLog::OnAlarm, &log);
    nas_net_work_setParamCallback(handle, &NasCallbackLog::OnGet, &NasCallbackLog::OnSet, &log);
    nas_net_work_setSearchRecordCallback(handle, &NasCallbackLog::OnRecordFile, &log);
    EXPECT_EQ(nas_net_work_start(handle), 1);
    return handle;
  }

  static bool Reached(NasCallbackLog& log, int status) {
    return log.WaitUntil([&](const NasCallbackLog& l) {
      return !l.statuses.empty() && l.statuses.back() == status;
    });
  }

  peers::SimWvrDevice device_{SimOptions()};
  peers::SimWvrP2pWorld world_{device_};
  peers::SimWvrP2pServer& recorder_ = world_.recorder();
  std::vector<int> handles_;
  // Logs outlive the connections (destroyed in TearDown) that call them.
  std::list<NasCallbackLog> logs_;
  NasCallbackLog& NewLog() { return logs_.emplace_back(); }
};

TEST_F(P2pNasLoopbackTest, RecorderAndItsChannelsGoOnlineAndCarryEverything) {
  NasCallbackLog* logs[kConnections];
  int handles[kConnections];
  for (int i = 0; i < kConnections; ++i) {
    logs[i] = &NewLog();
    handles[i] = Connect(*logs[i]);
  }
  for (int i = 0; i < kConnections; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(Reached(*logs[i], kNasStatusOnline));
    EXPECT_EQ(logs[i]->Read<std::vector<int>>([](const NasCallbackLog& l) { return l.statuses; }),
              (std::vector<int>{kNasStatusConnecting, kNasStatusCheckingLogin, kNasStatusOnline}));
  }
  EXPECT_EQ(recorder_.Sessions(), kConnections);
  EXPECT_EQ(nas_net_work_networkDetect(), 1);
  // The recorder listens on 127.0.0.1 and hears searches on 127.0.0.255,
  // never on every address.
  EXPECT_EQ(peers::UdpBoundAddresses(kP2PLanSearchPort), (std::set<std::string>{"127.0.0.1", "127.0.0.255"}));

  // A get on the recorder's own connection round-trips.
  NasCallbackLog& own = *logs[0];
  ASSERT_GT(nas_net_work_getParam(handles[0], kNasGetStatus), 0);
  ASSERT_TRUE(own.WaitUntil([](const NasCallbackLog& l) {
    return std::any_of(l.gets.begin(), l.gets.end(), [](const auto& g) { return g.code == kNasGetStatus; });
  }));
  const auto status = own.Read<std::vector<uint8_t>>([](const NasCallbackLog& l) {
    for (const auto& g : l.gets) {
      if (g.code == kNasGetStatus) return g.record;
    }
    return std::vector<uint8_t>();
  });
  ASSERT_EQ(status.size(), sizeof(tag_STRU_NAS_STATUS_PARAM));
  tag_STRU_NAS_STATUS_PARAM record;
  memcpy(&record, status.data(), sizeof(record));
  EXPECT_STREQ(record.deviceid, device_.options().device_id.c_str());
  EXPECT_EQ(record.cam_status[3], kNasCameraOnline);

  // Live video of channel 2 and audio of channel 1 on their own connections.
  NasCallbackLog& video = NewLog();
  NasCallbackLog& audio = NewLog();
  ASSERT_EQ(nas_net_work_openStream(handles[3], 0, 2, &NasCallbackLog::OnFrame, &video), 1);
  ASSERT_EQ(nas_net_work_openSound(handles[2], 0, 1, &NasCallbackLog::OnFrame, &audio), 1);
  ASSERT_TRUE(video.WaitUntil([](const NasCallbackLog& l) { return l.frames.size() >= 5; }));
  ASSERT_TRUE(audio.WaitUntil([](const NasCallbackLog& l) { return l.frames.size() >= 2; }));
  const auto first = video.Read<std::vector<uint8_t>>([](const NasCallbackLog& l) { return l.frames[0]; });
  const MediaFrameHeader h = ReadMediaFrameHeader(first.data());
  EXPECT_EQ(h.magic, kMediaFrameMagic);
  EXPECT_EQ(h.type, kFrameH264I);
  EXPECT_EQ(first.size(), h.len + 32);
  EXPECT_EQ(audio.Read<size_t>([](const NasCallbackLog& l) { return l.frames[0].size(); }), 32u + 512u);
  EXPECT_EQ(device_.LiveViewers(2), 1);

  // Talk on the channel's connection reaches the channel.
  const std::vector<uint8_t> block(256, 0x17);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(nas_net_work_sendTalkData(handles[3], 2, block.data(), 256), 1);
  }
  ASSERT_TRUE(device_.AwaitTalkFrames(2, 3, 5000));
  EXPECT_EQ(device_.TalkBytes(2), std::vector<uint8_t>(3 * 256, 0x17));

  // An alarm reaches every connection with its channel.
  device_.RaiseRecorderAlarm(3, 2);
  for (int i = 0; i < kConnections; ++i) {
    ASSERT_TRUE(logs[i]->WaitUntil([](const NasCallbackLog& l) { return !l.alarms.empty(); }));
    const auto alarm = logs[i]->Read<NasCallbackLog::Alarm>([](const NasCallbackLog& l) { return l.alarms[0]; });
    EXPECT_EQ(alarm.channel, 3);
    EXPECT_EQ(alarm.code, 32);
  }

  // Closing the stream ends it at the recorder.
  EXPECT_GT(nas_net_work_closeStream(handles[3], 2), 0);
  for (int i = 0; i < 200 && device_.LiveViewers(2) != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(device_.LiveViewers(2), 0);

  // Destroying joins every thread of every connection; the recorder sees
  // its sessions end.
  for (int handle : handles) EXPECT_EQ(nas_net_work_destroyInstance(handle), 1);
  handles_.clear();
  for (int i = 0; i < 300 && recorder_.Sessions() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(recorder_.Sessions(), 0);
}

TEST_F(P2pNasLoopbackTest, RecordSearchAndPlayback) {
  NasCallbackLog& log = NewLog();
  NasCallbackLog& frames = NewLog();
  const int handle = Connect(log);
  ASSERT_TRUE(Reached(log, kNasStatusOnline));
  nas_net_work_setPlaybackCallback(handle, &NasCallbackLog::OnFrame, &frames);
  _Nas_Search_File_t search{};
  search.channel = 1;
  search.startdate = 0;
  search.enddate = 0;
  ASSERT_GT(nas_net_work_searchRecordFile(handle, &search), 0);
  ASSERT_TRUE(log.WaitUntil([](const NasCallbackLog& l) { return l.files.size() >= 2; }));
  const auto file = log.Read<tag_STRU_NAS_RECORD_FILE>([](const NasCallbackLog& l) { return l.files[0]; });
  EXPECT_EQ(file.channel, 1);

  tagNasRecordFilePlay play{};
  play.mode = 0;
  SafeStrCpy(play.szFilename, file.name, sizeof(play.szFilename));
  play.filesize = file.size;
  ASSERT_GT(nas_net_work_playRecord(handle, &play), 0);
  // Paced at the file's own speed: a few frames come within a second.
  ASSERT_TRUE(frames.WaitUntil([](const NasCallbackLog& l) { return l.frames.size() >= 3; }));
  const auto frame = frames.Read<std::vector<uint8_t>>([](const NasCallbackLog& l) { return l.frames[0]; });
  EXPECT_EQ(ReadMediaFrameHeader(frame.data()).type, kFrameH264I);
}

TEST_F(P2pNasLoopbackTest, WrongPasswordIsReportedAndTheSessionStays) {
  NasCallbackLog& log = NewLog();
  Connect(log, "wrong");
  ASSERT_TRUE(Reached(log, kNasStatusWrongUser));
  EXPECT_EQ(log.Read<std::vector<int>>([](const NasCallbackLog& l) { return l.statuses; }),
            (std::vector<int>{kNasStatusConnecting, kNasStatusCheckingLogin, kNasStatusWrongUser}));
  EXPECT_EQ(recorder_.Sessions(), 1);
}

}  // namespace
