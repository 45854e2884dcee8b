// The connection base on a link without transport: the answer dispatcher
// with its follow-up requests, the mute rules, the refused requests and the
// playback pacing on a manual clock.
#include "sdk/wvr/nas_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>
#include <vector>

#include "sdk/common/media_frame.h"
#include "testing/fakes/fake_nas_link.h"
#include "tests/sdk/wvr/nas_callback_log.h"

namespace {

using namespace std::chrono_literals;

loginInfo ConnectionLogin() {
  loginInfo login{};
  strcpy(login.szUser, "admin");
  strcpy(login.szPwd, "s3cret");
  strcpy(login.szIp, "127.0.0.1");
  login.nPort = 80;
  return login;
}

class NasConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nas_.SetParamCallbacks(&NasCallbackLog::OnGet, &NasCallbackLog::OnSet, &log_);
    nas_.SetSearchRecordCallback(&NasCallbackLog::OnRecordFile, &log_);
    nas_.SetEventCallback(&NasCallbackLog::OnStatus, &log_);
    nas_.SetAlarmCallback(&NasCallbackLog::OnAlarm, &log_);
    nas_.SetVideoCallback(&NasCallbackLog::OnFrame, &log_);
    nas_.Start();
  }

  // Queues a command with a zero record of its request size (or none).
  int Request(int code) {
    const NasCommandInfo* info = FindNasCommand(code);
    if (!info || info->request_size == 0) return nas_.GetParam(code);
    std::vector<uint8_t> record(static_cast<size_t>(info->request_size), 0);
    return nas_.SetParam(code, record.data(), info->request_size);
  }

  loginInfo login_ = ConnectionLogin();
  qvt::ManualClock clock_;
  fakes::FakeNasLink nas_{&login_, &clock_};
  NasCallbackLog log_;
};

TEST_F(NasConnectionTest, SetResultsAndTheRebootThatFollowsThem) {
  struct Case {
    int code;
    const char* answer;
    int result;
    bool reboot;
  };
  const Case cases[] = {
      {kNasSetWifi, "var result= 0;", 1, true},
      {kNasSetWifi, "var result=0;", 0, false},  // no blank after '=': failure
      {kNasSetNetwork, "var result=\"ok\";", 1, true},
      {kNasSetUsers, "result=\"ok\"", 1, true},
      {kNasSetApWifi, "result=\"ok\"", 1, true},
      {kNasSetApWifi, "result=-1", 0, false},
      {kNasSetDdns, "result=\"ok\"", 1, false},
      {kNasCameraControl, "result=\"ok\"", 1, false},
      {kNasRestoreFactory, "result=\"ok\"", 1, false},
      {kNasSearchAlarmDevice, "result=\"ok\"", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    nas_.ClearPending();
    log_.sets.clear();
    ASSERT_GT(Request(c.code), 0);
    ASSERT_TRUE(nas_.AnswerNext(c.answer));
    ASSERT_EQ(log_.sets.size(), 1u);
    EXPECT_EQ(log_.sets[0].code, c.code);
    EXPECT_EQ(log_.sets[0].result, c.result);
    const auto pending = nas_.Pending();
    if (c.reboot) {
      ASSERT_EQ(pending.size(), 1u);
      EXPECT_EQ(pending[0].id, kNasReboot);
      EXPECT_NE(pending[0].text.find("GET reboot.cgi?&user=admin&pwd=s3cret& "), std::string::npos);
    } else {
      EXPECT_TRUE(pending.empty());
    }
  }
  // The recorder's answer to the reboot itself is dropped.
  ASSERT_GT(nas_.GetParam(kNasReboot), 0);
  nas_.ClearPending();
  nas_.DispatchAnswer(kNasReboot, 0, "result=\"ok\"");
  EXPECT_TRUE(nas_.Pending().empty());
}

TEST_F(NasConnectionTest, AUsersWriteKeepsTheLoginInUseForTheRestartAndAfter) {
  tag_STRU_NAS_USER_INFO users{};
  std::strcpy(users.user3, "boss");
  std::strcpy(users.pwd3, "n3w");
  for (const char* answer : {"result=-1", "result=\"ok\""}) {
    ASSERT_GT(nas_.SetParam(kNasSetUsers, &users, sizeof(users)), 0);
    ASSERT_TRUE(nas_.AnswerNext(answer));
    ASSERT_GT(nas_.GetParam(kNasGetUsers), 0);
    // Accepted, the restart is queued first; either way every request,
    // the restart too, goes with the login the connection was made with
    // (the recorder takes the new accounts only as it restarts).
    const auto pending = nas_.Pending();
    ASSERT_FALSE(pending.empty()) << answer;
    for (const auto& p : pending) {
      EXPECT_NE(p.text.find("user=admin&pwd=s3cret&"), std::string::npos) << answer << ": " << p.text;
    }
    nas_.ClearPending();
  }
}

TEST_F(NasConnectionTest, ScanAndCameraSearchReportUnderTheirFirstCode) {
  // Refused first step: nothing follows.
  ASSERT_GT(nas_.GetParam(kNasWifiScan), 0);
  ASSERT_TRUE(nas_.AnswerNext("result=-1"));
  EXPECT_TRUE(nas_.Pending().empty());

  ASSERT_GT(nas_.GetParam(kNasWifiScan), 0);
  ASSERT_TRUE(nas_.AnswerNext("var result=\"ok\";"));
  EXPECT_TRUE(log_.gets.empty() && log_.sets.empty());
  ASSERT_EQ(nas_.Pending().size(), 1u);
  EXPECT_EQ(nas_.Pending()[0].id, kNasGetWifiScanResult);
  ASSERT_TRUE(nas_.AnswerNext("var ap_number=1;\r\nvar ap_ssid[0]=\"Home\";\r\n"));
  ASSERT_EQ(log_.gets.size(), 1u);
  EXPECT_EQ(log_.gets[0].code, kNasWifiScan);
  ASSERT_EQ(log_.gets[0].record.size(), 2948u);
  tag_STRU_NAS_SEARCH_AP_RESULT aps;
  memcpy(&aps, log_.gets[0].record.data(), sizeof(aps));
  EXPECT_EQ(aps.ap_number, 1);
  EXPECT_STREQ(aps.apList[0].ssid, "Home");

  ASSERT_GT(nas_.GetParam(kNasSearchCamera), 0);
  ASSERT_TRUE(nas_.AnswerNext("result= 0"));
  ASSERT_EQ(nas_.Pending().size(), 1u);
  EXPECT_EQ(nas_.Pending()[0].id, kNasGetSearchCameraResult);
  ASSERT_TRUE(nas_.AnswerNext("var searchcamertotal=1;"));
  ASSERT_EQ(log_.gets.size(), 2u);
  EXPECT_EQ(log_.gets[1].code, kNasSearchCamera);
  EXPECT_EQ(log_.gets[1].record.size(), 6532u);
}

TEST_F(NasConnectionTest, AnswersByCommandRule) {
  nas_.DispatchAnswer(kNasGetDatetime, 0,
                      "var now=1700000000;var tz=0;var ntpenable=1;var ntpsvr=\"t\";"
                      "var ntpinterval=24;");
  nas_.DispatchAnswer(kNasSetSmartPlugDirectConnect, 0, "var direct_ssid=\"plug\";");
  ASSERT_EQ(log_.gets.size(), 2u);
  EXPECT_EQ(log_.gets[0].code, kNasGetDatetime);
  EXPECT_EQ(log_.gets[0].record.size(), 84u);
  EXPECT_EQ(log_.gets[1].code, kNasSetSmartPlugDirectConnect);
  EXPECT_EQ(log_.gets[1].record.size(), 32u);

  // A refused answer and the codes without a rule produce nothing.
  nas_.DispatchAnswer(kNasGetDatetime, 0, "var now=1;");
  for (int code : {0x2103, 0x2108, 0x200F, 0x2200, 0x2202, 0x2206, 0x220B, 0x7055, 6}) {
    nas_.DispatchAnswer(code, 0, "result=\"ok\";now=1;");
  }
  EXPECT_EQ(log_.gets.size(), 2u);
  EXPECT_TRUE(log_.sets.empty());
  EXPECT_TRUE(nas_.Pending().empty());

  // check_user.cgi goes to the login check, not to a callback.
  nas_.DispatchAnswer(kNasCheckUser, 0, "result=\"ok\"");
  nas_.DispatchAnswer(kNasCheckUser, 0, "result=-1");
  EXPECT_EQ(nas_.LoginResults(), (std::vector<int>{1, 0}));
  EXPECT_TRUE(log_.sets.empty());

  // A record search: one callback per file.
  nas_.DispatchAnswer(kNasGetRecordFile, 0,
                      "var record_num0=3;var record_name0[0]=\"a\";var record_name0[1]=\"b\";"
                      "var record_name0[2]=\"c\";var record_size0[2]=9;");
  ASSERT_EQ(log_.files.size(), 3u);
  EXPECT_EQ(log_.files[2].number, 3);
  EXPECT_EQ(log_.files[2].total, 3);
  EXPECT_EQ(log_.files[2].size, 9);
}

TEST_F(NasConnectionTest, StopMutesAllButTheStatus) {
  std::vector<uint8_t> frame(40, 0);
  nas_.Stop();
  nas_.DispatchAnswer(kNasSetDdns, 0, "result=\"ok\"");
  nas_.DispatchAnswer(kNasGetSmartPlugRelay, 0, "var status=1;");
  nas_.ReportAlarm(1, 33);
  nas_.ReportVideoData(frame.data(), 40);
  nas_.ReportStatus(kNasStatusVideoLost);
  EXPECT_TRUE(log_.sets.empty() && log_.gets.empty() && log_.alarms.empty() && log_.frames.empty());
  EXPECT_EQ(log_.statuses, (std::vector<int>{kNasStatusVideoLost}));
  EXPECT_EQ(nas_.status(), kNasStatusVideoLost);
  // Nothing is queued while stopped; a start unmutes.
  EXPECT_EQ(nas_.GetParam(kNasGetStatus), 0);
  nas_.Start();
  nas_.ReportAlarm(-1, 34);
  nas_.DispatchAnswer(kNasSetDdns, 0, "result=\"ok\"");
  ASSERT_EQ(log_.alarms.size(), 1u);
  EXPECT_EQ(log_.alarms[0].channel, -1);
  EXPECT_EQ(log_.alarms[0].code, 34);
  EXPECT_EQ(log_.sets.size(), 1u);
}

TEST_F(NasConnectionTest, RequestsThatAreNotQueued) {
  std::vector<uint8_t> record(173, 0);
  EXPECT_EQ(nas_.SetParam(kNasSetNetwork, record.data(), 171), 0);
  EXPECT_EQ(nas_.SetParam(kNasSetNetwork, record.data(), 173), 0);
  EXPECT_EQ(nas_.SetParam(kNasSetNetwork, nullptr, 172), 0);
  EXPECT_EQ(nas_.GetParam(kNasSetNetwork), 0);  // a record code without its record
  EXPECT_EQ(nas_.GetParam(0x2103), 0);
  EXPECT_EQ(nas_.SearchRecordFile(nullptr), 0);
  EXPECT_EQ(nas_.GetParamEx(kNasGetChannelScene, record.data(), 3), 0);
  // Pan and tilt outside the ranges: reported done, nothing sent.
  for (int command : {8, 10, 24, 62, 89, 96, -1}) EXPECT_EQ(nas_.PtzControl(0, command), 1);
  EXPECT_TRUE(nas_.Pending().empty());

  // The ones that are: a scene list names its channel; pan and tilt goes
  // under its command number.
  const int32_t channel = 2;
  EXPECT_GT(nas_.GetParamEx(kNasGetChannelScene, &channel, 4), 0);
  EXPECT_GT(nas_.PtzControl(1, 6), 0);
  const auto pending = nas_.Pending();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_NE(pending[0].text.find("get_channel_scene.cgi?channel=2&"), std::string::npos);
  EXPECT_EQ(pending[1].id, 6);
  EXPECT_NE(pending[1].text.find("command=6&onestep=1&channel=1"), std::string::npos);
}

MediaFrameHeader Stamp(uint8_t type, uint32_t number, uint32_t seconds, uint16_t ms) {
  MediaFrameHeader h;
  h.magic = kMediaFrameMagic;
  h.type = type;
  h.frame_number = number;
  h.seconds = seconds;
  h.milliseconds = ms;
  return h;
}

TEST(NasPlaybackPacer, DelaysOfVideoAndAudioPlayback) {
  struct Step {
    MediaFrameHeader frame;
    uint32_t delay;
  };
  const std::vector<std::vector<Step>> runs = {
      // Clocked by the video stamps, starting at 40 ms.
      {{Stamp(kFrameH264I, 1, 10, 100), 40},
       {Stamp(kFrameH264P, 2, 10, 140), 40},
       {Stamp(kFrameH264P, 3, 11, 20), 880},
       {Stamp(kFrameH264P, 4, 11, 20), 0},     // same stamp: no wait ...
       {Stamp(kFrameH264P, 5, 11, 60), 40},    // ... and the next one waits 40 ms
       {Stamp(kFrameH264P, 7, 11, 300), 40},   // a frame missing: 40 ms
       {Stamp(kFrameH264P, 8, 11, 100), 40},   // stamp runs backwards: 40 ms
       {Stamp(kFrameH264P, 9, 10, 0), 40},     // back by a second
       {Stamp(kFrameH264P, 10, 12, 0), 40},    // two seconds ahead: 40 ms
       {Stamp(kFrameH264P, 11, 13, 0), 1000},  // exactly a second
       {Stamp(kFrameH264P, 12, 14, 500), 40}},
      // One audio frame clocks the playback from then on.
      {{Stamp(kFrameH264I, 1, 10, 0), 40},
       {Stamp(kFrameAudio, 2, 10, 0), 125},
       {Stamp(kFrameH264P, 3, 10, 100), 0},
       {Stamp(kFrameAudio, 4, 10, 128), 125}},
  };
  for (const auto& run : runs) {
    NasPlaybackPacer pacer;
    for (size_t i = 0; i < run.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(pacer.NextDelayMs(run[i].frame), run[i].delay);
    }
  }
  NasPlaybackPacer pacer;
  pacer.NextDelayMs(Stamp(kFrameAudio, 1, 0, 0));
  pacer.ForgetAudio();
  EXPECT_EQ(pacer.NextDelayMs(Stamp(kFrameH264P, 2, 0, 100)), 40u);
}

std::vector<uint8_t> FrameBytes(const MediaFrameHeader& h) {
  std::vector<uint8_t> bytes(kMediaFrameHeaderSize + 8, 0);
  MediaFrameHeader copy = h;
  copy.len = 8;
  WriteMediaFrameHeader(copy, bytes.data());
  return bytes;
}

TEST_F(NasConnectionTest, PlaybackWaitsOnTheClockAndStopEndsTheWait) {
  nas_.SetPlaybackCallback(&NasCallbackLog::OnFrame, &log_);
  const std::vector<std::vector<uint8_t>> frames = {FrameBytes(Stamp(kFrameH264I, 1, 10, 100)),
                                                    FrameBytes(Stamp(kFrameH264P, 2, 10, 140)),
                                                    FrameBytes(Stamp(kFrameH264P, 3, 11, 20))};
  const std::chrono::milliseconds delays[] = {40ms, 40ms, 880ms};
  std::atomic<int> done{0};
  std::thread playback([&] {
    for (const auto& f : frames) {
      nas_.ReportPlaybackData(f.data(), static_cast<int>(f.size()));
      ++done;
    }
  });
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(clock_.AwaitBlocked(1));
    EXPECT_EQ(done.load(), k);
    // The callback came before the wait.
    EXPECT_EQ(log_.Read<size_t>([](const NasCallbackLog& l) { return l.frames.size(); }),
              static_cast<size_t>(k + 1));
    clock_.Advance(delays[k] - 1ms);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(done.load(), k);
    clock_.Advance(1ms);
    for (int i = 0; i < 5000 && done.load() == k; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(done.load(), k + 1);
  }
  playback.join();

  // A wait in progress ends with Stop, without the clock moving.
  std::thread waiting([&] {
    const auto f = FrameBytes(Stamp(kFrameH264P, 9, 20, 0));
    nas_.ReportPlaybackData(f.data(), static_cast<int>(f.size()));
  });
  ASSERT_TRUE(clock_.AwaitBlocked(1));
  nas_.Stop();
  waiting.join();
  // While stopped, frames neither reach the callback nor wait.
  const auto f = FrameBytes(Stamp(kFrameH264P, 10, 20, 40));
  nas_.ReportPlaybackData(f.data(), static_cast<int>(f.size()));
  EXPECT_EQ(log_.frames.size(), 4u);
}

TEST_F(NasConnectionTest, AudioClocksThePlaybackUntilTheNextPlayRecord) {
  // The first video frame waits 40 ms; let the clock run ahead of the waits.
  std::atomic<bool> run{true};
  std::thread ticker([&] {
    while (run) {
      clock_.Advance(200ms);
      std::this_thread::sleep_for(1ms);
    }
  });
  const auto audio = FrameBytes(Stamp(kFrameAudio, 1, 0, 0));
  const auto video = FrameBytes(Stamp(kFrameH264P, 2, 0, 100));
  const auto start = clock_.Now();
  nas_.ReportPlaybackData(audio.data(), static_cast<int>(audio.size()));
  EXPECT_GE(clock_.Now() - start, 125ms);
  run = false;
  ticker.join();
  // Video now passes without waiting, even with the clock standing still.
  for (int i = 0; i < 3; ++i) nas_.ReportPlaybackData(video.data(), static_cast<int>(video.size()));
  // A new playback request is clocked by video again.
  tagNasRecordFilePlay play{};
  strcpy(play.szFilename, "/sd0/a.av");
  ASSERT_GT(nas_.PlayRecord(&play), 0);
  std::thread waiting([&] { nas_.ReportPlaybackData(video.data(), static_cast<int>(video.size())); });
  ASSERT_TRUE(clock_.AwaitBlocked(1));
  clock_.Advance(40ms);
  waiting.join();
}

}  // namespace
