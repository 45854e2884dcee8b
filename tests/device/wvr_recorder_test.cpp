// The recorder and channel objects over fake links: the five connections
// and their login, the answer table, Auth and arming, status, channel
// events and drops, alarms, the background rule, channel operations,
// pictures, talk, playback requests and positions, and the stamp pacing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/playback_pacer.h"
#include "device/wifi_video_recorder.h"
#include "platform/audio/fake_backend.h"
#include "device/app_keys.h"
#include "platform/core/notification_center.h"
#include "sdk/media/player_api.h"
#include "sdk/wvr/nas_api.h"
#include "sdk/wvr/nas_command.h"
#include "testing/fakes/eventually.h"
#include "testing/fakes/fake_links.h"
#include "tests/device/wvr_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTWifiVideoRecorder;
using wvrtest::DelegateLog;

// Fake links made by the WVR client, in the order made. The client owns
// them; the test only looks.
struct FakeLinks {
  static std::shared_ptr<fakes::FakeNasLink> Link(size_t i) { return fakes::NasLinks().At(i); }
  static size_t Alive() { return fakes::NasLinks().Alive(); }
};

std::vector<uint8_t> Frame(uint8_t type, uint32_t stampMs, uint32_t number, size_t payload = 40) {
  std::vector<uint8_t> frame(kMediaFrameHeaderSize + payload, 0x5A);
  MediaFrameHeader h;
  h.magic = kMediaFrameMagic;
  h.type = type;
  h.seconds = 1000 + stampMs / 1000;
  h.milliseconds = static_cast<uint16_t>(stampMs % 1000);
  h.frame_number = number;
  h.len = static_cast<uint32_t>(payload);
  WriteMediaFrameHeader(h, frame.data());
  return frame;
}

class WvrRecorderTest : public wvrtest::RecorderFixture {
 protected:
  static constexpr int32_t kId = 7;

  void SetUp() override {
    nas_net_work_cleanupLib();
    fakes::NasLinks().Clear();
    SetNasConnectionMaker(&fakes::MakeFakeNasLink);
    ASSERT_EQ(QVTWifiVideoRecorder::InitLib(), 1);
    ASSERT_EQ(x_player_initLib(), 1);
  }
  void TearDown() override {
    recorders_.clear();
    nas_net_work_cleanupLib();
    SetNasConnectionMaker(nullptr);
    x_player_cleanupLib();
  }

  // A created and started recorder whose delegates all go to `log`; its
  // links are FakeLinks 5n (own) and 5n+1..5n+4 (channels 0-3).
  QVTWifiVideoRecorder& Make(DelegateLog& log, int32_t id = kId, int32_t type = qvt::kDeviceWVR,
                             qvt::Clock* clock = nullptr) {
    auto wvr = std::make_unique<QVTWifiVideoRecorder>(id, clock, Services());
    wvr->setDeviceType(type);
    wvr->setDeviceName("Garage");
    wvr->setUsername("admin");
    wvr->setPassword("pw");
    wvr->Create("WVRSIM-000001-QVTQA", "127.0.0.1", 80, "admin", "pw", 0);
    return Keep(std::move(wvr), log);
  }

};

TEST_F(WvrRecorderTest, FiveConnectionsFromOneLoginAndNoneWhenCreationFails) {
  QVTWifiVideoRecorder wvr(kId);
  // A login longer than the record's fields makes no connection (a cut one
  // would fail at the WVR without a word): the WVR shows a wrong login.
  wvr.Create("WVRSIM-000001-QVTQA", "127.0.0.1", 8080, std::string(64, 'u'), "pw", 0);
  EXPECT_EQ(FakeLinks::Alive(), 0u);
  EXPECT_EQ(wvr.UserId(), -1);
  EXPECT_EQ(wvr.Channel(0), nullptr);
  EXPECT_EQ(wvr.Status(), qvt::kStatusWrongPassword);
  const std::string long_name(63, 'u');  // the longest that fits whole
  wvr.Create("WVRSIM-000001-QVTQA", "127.0.0.1", 8080, long_name, "pw", 0);
  ASSERT_EQ(FakeLinks::Alive(), 5u);
  std::vector<int32_t> handles = {wvr.UserId()};
  for (int32_t c = 0; c < 4; ++c) {
    ASSERT_NE(wvr.Channel(c), nullptr);
    EXPECT_EQ(wvr.Channel(c)->channel(), c);
    EXPECT_EQ(wvr.Channel(c)->owner(), &wvr);
    EXPECT_EQ(wvr.Channel(c)->wvrEventDelegate(), &wvr);
    handles.push_back(wvr.Channel(c)->userid());
  }
  EXPECT_EQ(handles, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  for (const auto& m : fakes::NasLinks().All()) {
    EXPECT_EQ(m.link_mode, 0);
    EXPECT_STREQ(m.login.szDid, "WVRSIM-000001-QVTQA");
    EXPECT_STREQ(m.login.szIp, "127.0.0.1");
    EXPECT_EQ(m.login.nPort, 8080);
    EXPECT_EQ(std::string(m.login.szUser), std::string(63, 'u'));
    EXPECT_STREQ(m.login.szPwd, "pw");
  }
  EXPECT_EQ(wvr.Channel(4), nullptr);
  EXPECT_EQ(wvr.Channel(-1), nullptr);

  // A second creation replaces the five connections rather than leaving
  // them in the client's table.
  wvr.Create("WVRSIM-000001-QVTQA", "127.0.0.1", 8081, "admin", "pw", 0);
  EXPECT_EQ(fakes::NasLinks().size(), 10u);
  EXPECT_EQ(FakeLinks::Alive(), 5u);
  wvr.Destroy();
  EXPECT_EQ(FakeLinks::Alive(), 0u);
  EXPECT_EQ(wvr.UserId(), -1);

  // Without the library no connection is made, and nothing is asked.
  nas_net_work_cleanupLib();
  QVTWifiVideoRecorder orphan(kId);
  orphan.Create("WVRSIM-000001-QVTQA", "127.0.0.1", 80, "admin", "pw", 0);
  EXPECT_EQ(orphan.UserId(), -1);
  EXPECT_EQ(orphan.Channel(0), nullptr);
  EXPECT_TRUE(orphan.Start());
  const tag_STRU_NAS_WIFI_PARAM wifi{};
  const int32_t channel = 0;
  EXPECT_FALSE(orphan.GetParam(kNasGetStatus));
  // No connection is a failure for these too, not a request sent.
  EXPECT_FALSE(orphan.SetParam(&wifi, kNasSetWifi, sizeof(wifi)));
  EXPECT_FALSE(orphan.GetParamEx(&channel, kNasGetChannelScene, sizeof(channel)));
  EXPECT_FALSE(orphan.OpenStream(0, 1));
  EXPECT_FALSE(orphan.PlayRecord("/sd0/a.av", 0, 0, 0, 100));
  EXPECT_TRUE(orphan.Stop());
}

TEST_F(WvrRecorderTest, ParameterAnswersReachTheirMethodOnlyAtTheirLength) {
  DelegateLog& log = NewLog();
  Make(log);
  auto own = FakeLinks::Link(0);
  struct Case {
    int32_t type;
    int32_t size;
    std::string line;
  };
  const std::vector<Case> cases = {
      {0x2101, 492, "WVRDeviceStatusParam "}, {0x2102, 816, "WVRCameraParam"},
      {0x2104, 84, "WVRDateParam"},           {0x2107, 124, "WVRRecordScheduleParam"},
      {0x2109, 152, "WVRAlarmParam"},         {0x210A, 520, "WVREmailParam"},
      {0x210D, 272, "WVRApParam"},            {0x210E, 144, "WVRWifiParam"},
      {0x210F, 2948, "WVRApList"},            {0x2112, 384, "WVRUserInfoParam "},
      {0x2113, 6532, "WVRCameraListParam"},   {0x2115, 4, "SmartPlugStatus"},
      {0x2118, 8, "SmartPlugKey"},            {0x211A, 6692, "WVRSmartAlarm 0"},
      {0x211E, 100, "WVRDevListParam"},       {0x211F, 1664, "WVRChannelSceneParam"},
  };
  for (const Case& c : cases) {
    log.Clear();
    std::vector<uint8_t> record(static_cast<size_t>(c.size) + 1, 0);
    own->ReportGetParam(c.type, record.data(), c.size - 1);
    own->ReportGetParam(c.type, record.data(), c.size + 1);
    EXPECT_TRUE(log.Lines().empty()) << c.type;
    own->ReportGetParam(c.type, record.data(), c.size);
    ASSERT_FALSE(log.Lines().empty()) << c.type;
    EXPECT_EQ(log.Lines()[0], c.line) << c.type;
  }
  // Codes outside the table: the login answer and a set code.
  log.Clear();
  std::vector<uint8_t> record(1024, 0);
  own->ReportGetParam(kNasLogin, record.data(), sizeof(NasLoginParam));
  own->ReportGetParam(kNasGetNetwork, record.data(), sizeof(NasNetworkParam));
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(WvrRecorderTest, UserTableDecidesAuthAndArmingComesFromTheAccessoryList) {
  DelegateLog& log = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log);
  auto own = FakeLinks::Link(0);
  wvr.setWvrParamDelegate(nullptr);
  tag_STRU_NAS_USER_INFO users{};
  strcpy(users.user1, "admin");
  strcpy(users.pwd1, "pw");
  own->ReportGetParam(kNasGetUsers, &users, sizeof(users));
  EXPECT_FALSE(wvr.Auth());  // only the third slot counts
  strcpy(users.user3, "admin");
  strcpy(users.pwd3, "pw");
  own->ReportGetParam(kNasGetUsers, &users, sizeof(users));
  EXPECT_TRUE(wvr.Auth());  // with no delegate set
  strcpy(users.pwd3, "pw2");
  own->ReportGetParam(kNasGetUsers, &users, sizeof(users));
  EXPECT_FALSE(wvr.Auth());

  wvr.setWvrParamDelegate(&log);
  auto list = std::make_unique<tagSTRU_WVR_ALARM_DEVICE_LIST>();
  list->zone_arming = 1;
  own->ReportGetParam(kNasGetAlarmPnpCam, list.get(), sizeof(*list));
  EXPECT_TRUE(wvr.ArmingStatus());
  list->zone_arming = 0;
  own->ReportGetParam(kNasGetAlarmPnpCam, list.get(), sizeof(*list));
  EXPECT_FALSE(wvr.ArmingStatus());
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WVRSmartAlarm 1", "UpdateAlarmArming 1 7",
                                                   "WVRSmartAlarm 0", "UpdateAlarmArming 0 7"}));
}

TEST_F(WvrRecorderTest, OwnStatusSetResultsAndChannelEvents) {
  DelegateLog& log = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log);
  auto own = FakeLinks::Link(0);
  wvr.setAuth(true);
  own->ReportStatus(qvt::kStatusOnline);
  own->ReportP2pMode(7);
  own->ReportSetParam(kNasSetWifi, 1);
  EXPECT_EQ(wvr.Status(), qvt::kStatusOnline);
  EXPECT_FALSE(wvr.Auth());
  EXPECT_EQ(wvr.P2PMode(), 7);

  // A channel's status is the channel's, not the recorder's.
  FakeLinks::Link(3)->ReportStatus(qvt::kStatusCheckingLogin);
  EXPECT_EQ(wvr.Status(), qvt::kStatusOnline);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"UpdateNotify 7 1", "SetParamResult 8197 1 7",
                                                   "ChannelEvent 2 12"}));
}

TEST_F(WvrRecorderTest, AChannelDropNamesTheRecorderThatLostIt) {
  DelegateLog& log_a = NewLog();
  DelegateLog& log_b = NewLog();
  QVTWifiVideoRecorder& a = Make(log_a, 7);
  QVTWifiVideoRecorder& b = Make(log_b, 8);
  std::vector<std::string> seen;
  std::mutex seen_mutex;
  int token_a = 0, token_b = 0;
  auto& center = center_;
  for (auto [token, device, tag] : {std::tuple{&token_a, static_cast<const qvt::QVTDevice*>(&a), "a"},
                                    std::tuple{&token_b, static_cast<const qvt::QVTDevice*>(&b), "b"}}) {
    for (const std::string_view name : {qvt::AppNotification::kQVTWVRChannelStatus,
                                        qvt::AppNotification::kQVTWVRChannelOnline}) {
      center.AddObserver(token, std::string(name), [&, tag](const qvt::Notification& n) {
        std::lock_guard<std::mutex> lock(seen_mutex);
        seen.push_back(std::string(tag) + " " + n.name + " " + n.user_info.dump());
      }, device);
    }
  }
  // Listeners hear each channel event the same way, from the loop.
  std::vector<std::string> heard;
  std::vector<qvt::AnswerSubscription> tokens;
  for (auto [device, tag] : {std::pair<qvt::QVTDevice*, const char*>{&a, "a"}, {&b, "b"}}) {
    tokens.push_back(device->ListenToAnswers(loop_, [&, tag](const qvt::DeviceAnswer& e) {
      if (e.kind != qvt::DeviceAnswer::Kind::kChannelEvent) return;
      heard.push_back(std::string(tag) + " channel " + std::to_string(e.channel) + " " + std::to_string(e.result) +
                      " @" + std::to_string(e.device_id) + (loop_.IsLoopThread() ? "" : " off the loop"));
    }));
  }
  FakeLinks::Link(5 + 1 + 2)->ReportStatus(qvt::kStatusDisconnected);  // b's channel 2
  FakeLinks::Link(5 + 1 + 2)->ReportStatus(qvt::kStatusOnline);
  {
    std::lock_guard<std::mutex> lock(seen_mutex);
    EXPECT_TRUE(seen.empty()) << "told from the main loop, not on the client's thread";
  }
  EXPECT_TRUE(heard.empty());
  loop_.RunUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::string>{"b channel 2 11 @8", "b channel 2 100 @8"}));
  center.RemoveObserver(&token_a);
  center.RemoveObserver(&token_b);
  EXPECT_EQ(seen, (std::vector<std::string>{R"(b QVTWVRChannelStatus {"Channel":2,"ID":8})",
                                             R"(b QVTWVRChannelOnline {"Channel":2,"ID":8})"}));
  EXPECT_TRUE(log_a.Lines().empty());
  EXPECT_EQ(log_b.Lines(), (std::vector<std::string>{"ChannelEvent 2 11", "ChannelEvent 2 100"}));
}

TEST_F(WvrRecorderTest, AlarmsAreStoredWithTheChannelTheyName) {
  wvrtest::AlarmStore store;
  qvt::ScopedMessageSource installed(store);
  DelegateLog& log_wvr = NewLog();
  DelegateLog& log_switch = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log_wvr, 7, qvt::kDeviceWVR);
  QVTWifiVideoRecorder& plug = Make(log_switch, 8, qvt::kDeviceSmartSwitch);

  FakeLinks::Link(1)->ReportAlarm(3, 32);  // on channel object 0, naming channel 3
  EXPECT_EQ(wvr.AlarmType(), 32);
  EXPECT_EQ(wvr.AlarmChannel(), 3);
  FakeLinks::Link(2)->ReportAlarm(1, 64);
  EXPECT_TRUE(wvr.ArmingStatus());
  FakeLinks::Link(4)->ReportAlarm(1, 65);
  EXPECT_FALSE(wvr.ArmingStatus());
  FakeLinks::Link(6)->ReportAlarm(0, 64);  // the switch: stored, arming left alone
  EXPECT_FALSE(plug.ArmingStatus());
  EXPECT_EQ(plug.CurrentAlarmID(), 103);
  EXPECT_EQ(wvr.CurrentAlarmID(), 102);

  EXPECT_EQ(log_wvr.Lines(), (std::vector<std::string>{"AlarmMessage 7 32 3", "AlarmMessage 7 64 1",
                                                       "AlarmMessage 7 65 1"}));
  EXPECT_EQ(log_switch.Lines(), (std::vector<std::string>{"AlarmMessage 8 64 0"}));
  const auto alarms = store.alarms();
  ASSERT_EQ(alarms.size(), 4u);
  EXPECT_EQ(alarms[0].device_id, 7);
  EXPECT_EQ(alarms[0].type, 32);
  EXPECT_EQ(alarms[0].path, "");
  EXPECT_EQ(alarms[0].name, "Garage");

  // Removed from the list while a screen still holds it: still told, no
  // longer stored.
  wvr.MarkRemoved();
  FakeLinks::Link(1)->ReportAlarm(2, 33);
  EXPECT_EQ(log_wvr.Lines().back(), "AlarmMessage 7 33 2");
  EXPECT_EQ(store.alarms().size(), 4u);
  EXPECT_EQ(wvr.CurrentAlarmID(), -1);
  recorders_.clear();  // before the store goes
}

// The device manager's side of an accepted login, as "id user password".
class LoginStore : public wvrtest::AlarmStore {
 public:
  bool StoreAcceptedLogin(qvt::QVTDevice& device, std::string_view user, std::string_view password,
                          int32_t /*port*/) override {
    std::lock_guard<std::mutex> lock(mutex_);
    stored_.push_back(std::to_string(device.ID()) + " " + std::string(user) + " " + std::string(password));
    return true;
  }
  std::vector<std::string> stored() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stored_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> stored_;
};

// A users write that changes the administrator holds its login until the
// WVR answers; an acceptance stores it for the device on the client's
// thread, with no screen listening (the WVR restarts with it). A refusal,
// a write that keeps the administrator the WVR reported, a write that did
// not go out, and an answer to no write store nothing.
TEST_F(WvrRecorderTest, AnAcceptedAdministratorLoginIsStoredWithNoScreenListening) {
  LoginStore store;
  qvt::ScopedMessageSource installed(store);
  DelegateLog& log = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log);
  wvr.setWvrParamDelegate(nullptr);
  auto own = FakeLinks::Link(0);
  const auto users = [](const char* user, const char* password) {
    tag_STRU_NAS_USER_INFO u{};
    strcpy(u.user2, "op");
    strcpy(u.user3, user);
    strcpy(u.pwd3, password);
    return u;
  };
  const struct {
    const char* note;
    const char* reported;  // the administrator's password the WVR reported first, or none
    const char* password;  // written
    int32_t result;
    bool stored;
  } cases[] = {
      {"the stored login again", nullptr, "pw", 1, false},
      {"refused", nullptr, "n3w", 0, false},
      {"as the WVR reported it", "other", "other", 1, false},
      {"accepted", nullptr, "n3w", 1, true},
      {"accepted, the WVR reported another", "other", "n3w", 1, true},
  };
  size_t expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    if (c.reported) {
      tag_STRU_NAS_USER_INFO read = users("admin", c.reported);
      own->ReportGetParam(kNasGetUsers, &read, sizeof(read));
    }
    const tag_STRU_NAS_USER_INFO written = users("admin", c.password);
    ASSERT_TRUE(wvr.SetParam(&written, kNasSetUsers, sizeof(written)));
    own->ReportSetParam(kNasSetUsers, c.result);
    if (c.stored) ++expected;
    ASSERT_EQ(store.stored().size(), expected);
    if (c.stored) {
      EXPECT_EQ(store.stored().back(), "7 admin n3w");
    }
    // The hold ends with its answer: a second one stores nothing.
    own->ReportSetParam(kNasSetUsers, 1);
    EXPECT_EQ(store.stored().size(), expected);
    own->ClearPending();
  }
  // A write the client refuses (no connection) holds nothing.
  own->ClearPending();
  wvr.Stop();
  const tag_STRU_NAS_USER_INFO written = users("admin", "n3w");
  EXPECT_FALSE(wvr.SetParam(&written, kNasSetUsers, sizeof(written)));
  wvr.Start();
  own->ReportSetParam(kNasSetUsers, 1);
  EXPECT_EQ(store.stored().size(), expected);
  own.reset();
  recorders_.clear();  // before the store goes
}

TEST_F(WvrRecorderTest, EnterBackgroundSilencesTheOwnConnectionUntilTheNextStart) {
  DelegateLog& log = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log);
  center_.Post(qvt::AppNotification::kEnterBackground);
  tag_STRU_NAS_WIFI_PARAM wifi{};
  FakeLinks::Link(0)->ReportGetParam(kNasGetWifi, &wifi, sizeof(wifi));
  FakeLinks::Link(0)->ReportStatus(qvt::kStatusOffline);
  FakeLinks::Link(1)->ReportStatus(qvt::kStatusOffline);  // the channels keep theirs
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ChannelEvent 0 9"}));
  wvr.Start();
  FakeLinks::Link(0)->ReportGetParam(kNasGetWifi, &wifi, sizeof(wifi));
  EXPECT_EQ(log.Lines().back(), "WVRWifiParam");
}

TEST_F(WvrRecorderTest, ChannelOperationsReachOnlyTheirChannel) {
  DelegateLog& log = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log);
  for (int32_t bad : {-1, 4, 100}) {
    EXPECT_FALSE(wvr.OpenStream(bad, 0)) << bad;
    EXPECT_FALSE(wvr.CloseStream(bad)) << bad;
    EXPECT_FALSE(wvr.OpenSound(bad)) << bad;
    EXPECT_FALSE(wvr.CloseSound(bad)) << bad;
    EXPECT_FALSE(wvr.OpenTalk(bad)) << bad;
    EXPECT_FALSE(wvr.CloseTalk(bad)) << bad;
    wvr.ReconnectChannel(bad);
    wvr.PtzControl(bad, 0);
  }
  EXPECT_FALSE(wvr.OpenSound(1));  // no video yet
  EXPECT_FALSE(wvr.OpenTalk(1));
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(FakeLinks::Link(i)->MediaCalls().empty()) << i;
    EXPECT_EQ(FakeLinks::Link(i)->starts(), 1) << i;
  }
  EXPECT_TRUE(FakeLinks::Link(0)->Pending().empty());

  ASSERT_TRUE(wvr.OpenStream(1, 2));
  EXPECT_FALSE(wvr.OpenStream(1, 2));  // one stream a channel; the first stays
  const int32_t playid = wvr.Channel(1)->playid();
  EXPECT_GE(playid, 0);
  ASSERT_TRUE(wvr.OpenSound(1));
  EXPECT_EQ(audio_.counts().outputs_running + audio_.counts().streams_open, 1);

  // The microphone goes to the channel in 256-byte blocks.
  ASSERT_TRUE(wvr.OpenTalk(1));
  std::vector<int16_t> voice(1024, 1200);
  audio_.Capture(reinterpret_cast<const uint8_t*>(voice.data()), voice.size() * 2);
  auto link = FakeLinks::Link(2);
  fakes::Eventually([&] { return link->MediaCalls().size() >= 4; }, 1s);

  wvr.PtzControl(2, 0);
  EXPECT_EQ(FakeLinks::Link(0)->Pending().size(), 1u);
  wvr.ReconnectChannel(1);  // closes talk, sound and video, then starts again
  EXPECT_EQ(wvr.Channel(1)->playid(), -1);
  EXPECT_EQ(link->starts(), 2);
  EXPECT_EQ(link->stops(), 1);
  std::vector<std::string> calls;
  for (const auto& c : link->MediaCalls()) {
    calls.push_back(c.op + " " + std::to_string(c.stream_id) + " " + std::to_string(c.channel) +
                    " " + std::to_string(c.length));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"OpenStream 82 1 0", "OpenSound 1 1 0",
                                             "Talk 0 1 256", "Talk 0 1 256", "CloseSound 0 1 0",
                                             "CloseStream 0 1 0"}));
  for (size_t i : {0u, 1u, 3u, 4u}) EXPECT_TRUE(FakeLinks::Link(i)->MediaCalls().empty()) << i;

  // A channel whose connection was never made closes without a fuss.
  qvt::QVTWVRChannel lone(nullptr, 0);
  EXPECT_TRUE(lone.CloseStream());
  EXPECT_FALSE(lone.OpenStream(1));
  EXPECT_FALSE(lone.SetParam(nullptr, kNasSetWifi, 0));
}

TEST_F(WvrRecorderTest, PicturesCarryTheirChannel) {
  DelegateLog& log = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log);
  std::vector<uint8_t> picture(640 * 360 * 3 / 2);
  wvr.Channel(3)->ProcessYUV420Data(picture.data(), 640, 360);
  wvr.ProcessYUV420Data(picture.data(), 640, 360);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"YUVData 345600 640 360 3",
                                                   "YUVData 345600 640 360 -1"}));
}

TEST_F(WvrRecorderTest, PlaybackRequestsKeepTheirPositionAcrossPause) {
  DelegateLog& log = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log);
  auto own = FakeLinks::Link(0);
  EXPECT_FALSE(wvr.StopPlayRecord());
  EXPECT_FALSE(wvr.ResumePlayRecord());  // nothing played yet
  EXPECT_FALSE(wvr.PlayRecord("", 0, 0, 0, 100));
  EXPECT_TRUE(own->Pending().empty());

  const std::string name = "/sd0/" + std::string(195, 'n');
  ASSERT_TRUE(wvr.PlayRecord(name, 1000, 2, 0, 90000));
  EXPECT_GE(wvr.PlaybackPlayId(), 0);
  EXPECT_EQ(wvr.PlaybackInfo().szFilename, name.substr(0, 127));
  const std::string sent = "nas_recordplay.cgi?mode=0&partition=2&filename=" + name.substr(0, 127) +
                           "&fileoffset=1000&filesize=90000";
  ASSERT_EQ(own->Pending().size(), 1u);
  EXPECT_NE(own->Pending()[0].text.find(sent), std::string::npos) << own->Pending()[0].text;

  // Frames count with their headers; the stamps stand still, so the
  // recorder's pacing holds nothing.
  for (uint32_t n = 1; n <= 3; ++n) own->ReportPlaybackData(Frame(kFrameH264P, 0, n, 68).data(), 100);
  EXPECT_EQ(wvr.PlayBackPos(), 1300);
  EXPECT_EQ(log.Matching("UpdatePlayBackRecvSize").back(), "UpdatePlayBackRecvSize 1300");

  EXPECT_TRUE(wvr.PausePlayRecord());
  EXPECT_EQ(wvr.PlaybackPlayId(), -1);
  EXPECT_EQ(wvr.PlayBackPos(), 1300);
  // The stop repeats the start position.
  EXPECT_NE(own->Pending().back().text.find("mode=10&partition=2&filename=/sd0/nnn"), std::string::npos);
  EXPECT_NE(own->Pending().back().text.find("&fileoffset=1000&filesize=90000"), std::string::npos);
  own->ReportPlaybackData(Frame(kFrameH264P, 0, 4, 68).data(), 100);  // after the stop: dropped
  EXPECT_EQ(wvr.PlayBackPos(), 1300);

  ASSERT_TRUE(wvr.ResumePlayRecord());
  EXPECT_NE(own->Pending().back().text.find("mode=0&partition=2&filename=/sd0/nnn"), std::string::npos);
  EXPECT_NE(own->Pending().back().text.find("&fileoffset=1300&filesize=90000"), std::string::npos);
  own->ReportPlaybackData(Frame(kFrameH264P, 0, 5, 68).data(), 100);
  EXPECT_EQ(wvr.PlayBackPos(), 1400);

  ASSERT_TRUE(wvr.ChangePlayRecordPos(5000));
  EXPECT_NE(own->Pending().back().text.find("&fileoffset=5000&"), std::string::npos);
  EXPECT_EQ(wvr.PlayBackPos(), 5000);
  // Playing another file stops the running one first.
  const size_t before = own->Pending().size();
  ASSERT_TRUE(wvr.PlayRecord("/sd0/b.av", 0, 0, 0, 10));
  ASSERT_EQ(own->Pending().size(), before + 2);
  EXPECT_NE(own->Pending()[before].text.find("mode=10&"), std::string::npos);
  EXPECT_TRUE(wvr.StopPlayRecord());
  EXPECT_EQ(wvr.PlayBackPos(), 0);
  EXPECT_FALSE(wvr.StopPlayRecord());
}

// Frames are held to their stamps on the recorder's clock; a stop ends a
// hold at once and the held frame is not counted.
TEST_F(WvrRecorderTest, PlaybackFramesAreHeldToTheirStampsUntilStopped) {
  qvt::ManualClock clock;
  DelegateLog& log = NewLog();
  QVTWifiVideoRecorder& wvr = Make(log, kId, qvt::kDeviceWVR, &clock);
  ASSERT_TRUE(wvr.PlayRecord("/sd0/a.av", 0, 0, 0, 1000));
  std::thread reader([&] {
    for (uint32_t n = 0; n < 3; ++n) {
      wvr.ProcessPlayBackAVData(Frame(kFrameH264P, 100 * n, n + 1, 68).data(), 100);
    }
  });
  ASSERT_TRUE(clock.AwaitBlocked(1));  // frame 2 waits for its 100 ms
  EXPECT_EQ(wvr.PlayBackPos(), 100);
  clock.Advance(99ms);
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(wvr.PlayBackPos(), 100);
  clock.Advance(1ms);
  ASSERT_TRUE(log.WaitForLine("UpdatePlayBackRecvSize 200"));
  ASSERT_TRUE(clock.AwaitBlocked(1));  // frame 3
  EXPECT_TRUE(wvr.PausePlayRecord());
  reader.join();
  EXPECT_EQ(wvr.PlayBackPos(), 200);
}

TEST(PlaybackStampPacer, DueTimesFollowTheStampsFromTheFirstFrame) {
  using TP = qvt::PlaybackStampPacer::TimePoint;
  struct Step {
    uint32_t stamp_ms;  // the frame's stamp
    int arrival_ms;     // when it arrives
    int due_ms;         // when it is due
  };
  const std::vector<Step> steps = {
      {5000, 0, 0},        // the anchor
      {5100, 40, 100},     // early: held
      {5200, 200, 200},    // on time
      {5300, 350, 300},    // late: already due, so it goes at once
      {5400, 360, 400},    // and the next one is not held any longer for it
      {5400, 410, 400},    // same stamp, already due
      {4000, 500, 500},    // backwards: a new anchor
      {4100, 520, 600},
      {6000, 610, 610},    // a jump of more than a second: a new anchor
      {6100, 2000, 2000},  // more than a second late: a new anchor
      {6200, 2010, 2100},
  };
  qvt::PlaybackStampPacer pacer;
  for (size_t i = 0; i < steps.size(); ++i) {
    const TP due = pacer.DueTime(
        [&] {
          MediaFrameHeader h;
          h.seconds = steps[i].stamp_ms / 1000;
          h.milliseconds = static_cast<uint16_t>(steps[i].stamp_ms % 1000);
          return h;
        }(),
        TP(std::chrono::milliseconds(steps[i].arrival_ms)));
    EXPECT_EQ(due, TP(std::chrono::milliseconds(steps[i].due_ms))) << i;
  }
  pacer.Reset();
  MediaFrameHeader h;
  h.seconds = 7;
  EXPECT_EQ(pacer.DueTime(h, TP(std::chrono::milliseconds(3000))), TP(std::chrono::milliseconds(3000)));
}

}  // namespace
