// The recorder object against the simulated WVR over loopback, on the LAN
// link: parameter answers, Auth, set results and arming; channel statuses;
// live video of every channel on its own connection, decoded, with its
// channel number; refused channels; alarms and talk; the record search and
// a disk playback that keeps its position across pause and resume. And on
// the P2P link: the recorder's five sessions to one DID online, a parameter
// answer, decoded live video, alarms on every channel, and Stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/wifi_video_recorder.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/p2p_api.h"
#include "platform/audio/fake_backend.h"
#include "sdk/media/player_api.h"
#include "sdk/wvr/nas_api.h"
#include "sdk/wvr/nas_command.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_lan_server.h"
#include "testing/peers/sim_wvr/wvr_p2p_world.h"
#include "testing/fakes/eventually.h"
#include "tests/device/wvr_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTWifiVideoRecorder;
using wvrtest::DelegateLog;

constexpr char kPassword[] = "s3cret";
constexpr int32_t kId = 7;

peers::SimWvrOptions Options() {
  peers::SimWvrOptions o;
  o.password = kPassword;
  o.max_viewers = 1;
  return o;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class WvrRecorderSimTest : public wvrtest::RecorderFixture {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(server_.Start());
    nas_net_work_cleanupLib();
    SetNasConnectionMaker(nullptr);
    ASSERT_EQ(QVTWifiVideoRecorder::InitLib(), 1);
    ASSERT_EQ(x_player_initLib(), 1);
  }
  void TearDown() override {
    recorders_.clear();
    QVTWifiVideoRecorder::CleanupLib();
    x_player_cleanupLib();
    server_.Stop();
  }

  QVTWifiVideoRecorder& Make(DelegateLog& log, const char* password = kPassword,
                             int32_t id = kId) {
    auto wvr = std::make_unique<QVTWifiVideoRecorder>(id, nullptr, Services());
    wvr->setDeviceType(qvt::kDeviceWVR);
    wvr->setUsername("admin");
    wvr->setPassword(password);
    wvr->Create(device_.options().device_id, "127.0.0.1", server_.port(), "admin", password,
                link_mode_);
    return Keep(std::move(wvr), log);
  }

  peers::SimWvrDevice device_{Options()};
  peers::SimWvrLanServer server_{device_};
  int link_mode_ = kNasLinkTcp;
};

TEST_F(WvrRecorderSimTest, ParameterAnswersAuthSetResultsAndArming) {
  DelegateLog& log = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log);
  EXPECT_NE(wvr.UserId(), -1);

  ASSERT_TRUE(wvr.GetParam(kNasGetStatus));
  EXPECT_TRUE(log.WaitForLine("WVRDeviceStatusParam " + device_.options().device_id));
  ASSERT_TRUE(wvr.GetParam(kNasGetUsers));
  ASSERT_TRUE(log.WaitForLine("WVRUserInfoParam admin"));
  // Auth is settled right after the delegate returns, on the client's thread.
  EXPECT_TRUE(fakes::Eventually([&] { return wvr.Auth(); }, 2s));

  NasAliasParam alias{};
  strcpy(alias.alias, "garage");
  ASSERT_TRUE(wvr.SetParam(&alias, kNasSetAlias, sizeof(alias)));
  EXPECT_TRUE(log.WaitForLine("SetParamResult " + std::to_string(kNasSetAlias) + " 1 7"));
  EXPECT_EQ(device_.Setting("alias"), "garage");

  device_.SetSetting("zonestatus", "1");
  ASSERT_TRUE(wvr.GetParam(kNasGetAlarmPnpCam));
  ASSERT_TRUE(log.WaitForLine("UpdateAlarmArming 1 7"));
  EXPECT_TRUE(wvr.ArmingStatus());
  const auto lines = log.Lines();
  EXPECT_LT(std::find(lines.begin(), lines.end(), "WVRSmartAlarm 1"),
            std::find(lines.begin(), lines.end(), "UpdateAlarmArming 1 7"));

  // Another recorder object whose stored password differs from the table's
  // third user: its own login is refused, so it learns nothing of the table.
  DelegateLog& other_log = NewLog();
  QVTWifiVideoRecorder& other = Make(other_log, "wrong", 8);
  ASSERT_TRUE(other.GetParam(kNasGetUsers));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(other.Auth());
}

TEST_F(WvrRecorderSimTest, ChannelStatusesReachChannelEvent) {
  DelegateLog& first_log = NewLog();
  DelegateLog& second_log = NewLog();
  DelegateLog& wrong_log = NewLog();
  QVTWifiVideoRecorder& first = Make(first_log, kPassword, 7);
  QVTWifiVideoRecorder& second = Make(second_log, kPassword, 8);
  QVTWifiVideoRecorder& wrong = Make(wrong_log, "wrong", 9);
  ASSERT_TRUE(first.OpenStream(1, 1));
  ASSERT_TRUE(first_log.WaitFor([](const auto& l) { return HasLine(l, "YUVData 115200 320 240 1"); }));
  // One viewer a channel on this recorder: the second is turned away.
  second.OpenStream(1, 1);
  EXPECT_TRUE(second_log.WaitForLine("ChannelEvent 1 2"));
  wrong.OpenStream(3, 1);
  EXPECT_TRUE(wrong_log.WaitForLine("ChannelEvent 3 1"));
  // The recorder's own status follows its own connection only.
  EXPECT_EQ(second.Status(), 0);
  EXPECT_EQ(first_log.CountPrefix("ChannelEvent"), 0u);
}

TEST_F(WvrRecorderSimTest, LiveVideoOfEveryChannelAlarmsAndTalk) {
  wvrtest::AlarmStore store;
  qvt::ScopedMessageSource installed(store);
  DelegateLog& log = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log);
  const int before = device_.Requests("livestream.cgi");
  EXPECT_FALSE(wvr.OpenStream(4, 1));
  EXPECT_FALSE(wvr.OpenStream(-1, 1));
  EXPECT_EQ(device_.Requests("livestream.cgi"), before);

  for (int32_t c = 0; c < 4; ++c) ASSERT_TRUE(wvr.OpenStream(c, 1)) << c;
  ASSERT_TRUE(log.WaitFor([](const auto& l) {
    for (int c = 0; c < 4; ++c) {
      if (!HasLine(l, "YUVData 115200 320 240 " + std::to_string(c))) return false;
    }
    return true;
  }));
  // Each channel streams on its own connection.
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(device_.LiveViewers(c), 1) << c;

  // An alarm goes out on every live connection, and each arrival is stored.
  device_.RaiseAlarm(33);
  ASSERT_TRUE(log.WaitFor([](const auto& l) {
    return std::count(l.begin(), l.end(), "AlarmMessage 7 33 -1") == 4;
  }));
  EXPECT_EQ(store.alarms().size(), 4u);
  EXPECT_EQ(wvr.AlarmType(), 33);

  // The microphone reaches the channel's camera.
  ASSERT_TRUE(wvr.OpenTalk(2));
  std::vector<int16_t> voice(2048, 800);
  audio_.Capture(reinterpret_cast<const uint8_t*>(voice.data()), voice.size() * 2);
  EXPECT_TRUE(device_.AwaitTalkFrames(2, 4, 5000));
  EXPECT_EQ(device_.TalkFrames(1), 0u);
  EXPECT_TRUE(wvr.CloseTalk(2));

  EXPECT_TRUE(wvr.Stop());
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(wvr.Channel(c)->playid(), -1);
  EXPECT_TRUE(
      fakes::Eventually([&] { return device_.LiveViewers(0) + device_.LiveViewers(3) == 0; }, 1s));
  recorders_.clear();  // before the store goes
}

TEST_F(WvrRecorderSimTest, RecordSearchAndPlaybackKeepsItsPositionAcrossPause) {
  DelegateLog& log = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log);
  _Nas_Search_File_t search{.partition = 0, .mode = 0, .alarmtype = 0, .channel = 0,
                            .startdate = 0, .enddate = 0};
  wvr.SearchWVRRecordFile(search);
  ASSERT_TRUE(log.WaitFor([](const auto& l) {
    return std::count_if(l.begin(), l.end(), [](const std::string& s) {
             return s.rfind("RemoteFile", 0) == 0;
           }) == 2;
  }));
  const peers::wvr::RecordFile& file = device_.Recordings()[0];  // 30 frames of video, 3 s
  ASSERT_EQ(file.channel, 0);
  const std::string size = std::to_string(file.bytes.size());
  EXPECT_EQ(log.Matching("RemoteFile")[0], "RemoteFile " + file.name + " 2 1");
  EXPECT_TRUE(HasLine(log.Lines(), "  2024-01-01 00:00:00 2024-01-01 00:00:03 " + size + " 0"));

  const int32_t file_size = static_cast<int32_t>(file.bytes.size());
  ASSERT_TRUE(wvr.PlayRecord(file.name, 0, file.partition, 0, file_size));
  ASSERT_TRUE(log.WaitFor([](const auto& l) { return HasLine(l, "YUVData 115200 320 240 -1"); }));
  ASSERT_TRUE(log.WaitFor([](const auto& l) {
    return std::count_if(l.begin(), l.end(), [](const std::string& s) {
             return s.rfind("UpdatePlayBackRecvSize", 0) == 0;
           }) >= 5;
  }));
  ASSERT_TRUE(wvr.PausePlayRecord());
  const int32_t reached = wvr.PlayBackPos();
  // The position counts whole frames with their headers: it is where a
  // frame of the file begins.
  EXPECT_NE(std::find(file.frame_offsets.begin(), file.frame_offsets.end(),
                      static_cast<size_t>(reached)),
            file.frame_offsets.end())
      << reached;
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(wvr.PlayBackPos(), reached);

  log.Clear();
  ASSERT_TRUE(wvr.ResumePlayRecord());
  // Play, the pause's stop, the resume.
  ASSERT_TRUE(device_.AwaitRequests("nas_recordplay.cgi", 3, 5000));
  std::string request;
  for (const peers::SimWvrLogEntry& e : device_.RequestLog()) {
    if (e.cgi == "nas_recordplay.cgi") request = e.text;
  }
  EXPECT_NE(request.find("fileoffset=" + std::to_string(reached) + "&"), std::string::npos)
      << request;
  EXPECT_NE(request.find("mode=0&"), std::string::npos) << request;
  // The rest of the file, from the frame after the pause, to its last byte.
  ASSERT_TRUE(log.WaitForLine("UpdatePlayBackRecvSize " + size));
  const auto sizes = log.Matching("UpdatePlayBackRecvSize");
  const auto first = std::find(file.frame_offsets.begin(), file.frame_offsets.end(),
                               static_cast<size_t>(reached));
  EXPECT_EQ(sizes.size(), static_cast<size_t>(file.frame_offsets.end() - first));
  EXPECT_TRUE(wvr.StopPlayRecord());
}

// The same recorder reached by its DID.
class WvrRecorderP2pTest : public WvrRecorderSimTest {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(world_.Start(&error)) << error;
    nas_net_work_cleanupLib();
    ASSERT_TRUE(P2PDefaultEngine().Configure(peers::SimWvrP2pWorld::ClientSettings()));
    // The camera client starts the P2P library first; the recorders' start
    // then leaves it as it is.
    ASSERT_EQ(P2P_Initialize(kP2PDefaultInitString), 0);
    link_mode_ = kNasLinkP2p;
    WvrRecorderSimTest::SetUp();
  }
  void TearDown() override {
    WvrRecorderSimTest::TearDown();
    P2PDefaultEngine().Configure({});
    world_.Stop();
  }

  peers::SimWvrP2pWorld world_{device_};
};

TEST_F(WvrRecorderP2pTest, RecorderAndItsChannelsWorkOverP2P) {
  DelegateLog& log = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log);
  ASSERT_TRUE(log.WaitFor([](const std::vector<std::string>& lines) {
    for (int c = 0; c < 4; ++c) {
      if (!HasLine(lines, "ChannelEvent " + std::to_string(c) + " 100")) return false;
    }
    return true;
  }));
  EXPECT_TRUE(fakes::Eventually([&] { return wvr.Status() == kNasStatusOnline; }))
      << "status " << wvr.Status();
  EXPECT_TRUE(world_.recorder().AwaitSessions(5, 5s));

  ASSERT_TRUE(wvr.GetParam(kNasGetStatus));
  EXPECT_TRUE(log.WaitForLine("WVRDeviceStatusParam " + device_.options().device_id));

  ASSERT_TRUE(wvr.OpenStream(1, 1));
  EXPECT_TRUE(log.WaitForLine("YUVData 115200 320 240 1"));
  EXPECT_EQ(device_.LiveViewers(1), 1);

  // An alarm reaches each channel connection.
  device_.RaiseRecorderAlarm(1, 2);
  EXPECT_TRUE(log.WaitFor([](const std::vector<std::string>& lines) {
    return std::count(lines.begin(), lines.end(), "AlarmMessage 7 32 1") == 4;
  }));

  EXPECT_TRUE(wvr.Stop());
  EXPECT_TRUE(fakes::Eventually([&] { return world_.recorder().Sessions() == 0; }, 3s))
      << world_.recorder().Sessions() << " sessions";
  EXPECT_EQ(device_.LiveViewers(1), 0);
}

}  // namespace
