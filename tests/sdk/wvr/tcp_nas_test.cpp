// The LAN link against the simulated WVR over loopback: every query, sets
// read back, follow-up requests, live video (decoded), status and alarm
// frames, talk, live audio, record search and paced playback, and the
// refusals of the queue and the talk buffer.
#include "sdk/wvr/tcp_nas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk/media/video_decode.h"
#include "tests/sdk/media/picture_sink.h"
#include "tests/sdk/wvr/nas_callback_log.h"
#include "tests/sdk/wvr/nas_fixtures.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_lan_server.h"

namespace {

using namespace std::chrono_literals;

// The password the simulated recorder is configured with and the one login_ carries.
// RequestTextsReachTheConsoleWithoutSecrets checks that this exact text never shows up in the
// printed request texts.
constexpr char kPassword[] = "s3cret";

// Options shared by every test's simulated recorder. Logins must match this password, and only one
// viewer is allowed per channel. RefusedLiveStreamsReportTheirStatus relies on that limit to get a
// too-many-users refusal from a second connection.
peers::SimWvrOptions SimOptions() {
  peers::SimWvrOptions o;
  o.password = kPassword;
  o.max_viewers = 1;
  return o;
}

// Each test gets a fresh simulated device and LAN server, so settings, request logs and reboot
// counts never carry over between tests.
class TcpNasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server has to be listening before LoginTo reads its port. A fatal failure here makes
    // gtest skip the test body.
    ASSERT_TRUE(server_.Start());
    login_ = LoginTo(server_.port(), kPassword);
  }

  // Static, so tests can build logins that differ from login_: the port of a stopped server, or
  // the wrong password "nope".
  static loginInfo LoginTo(uint16_t port, const char* password) {
    loginInfo login{};
    strcpy(login.szUser, "admin");
    strcpy(login.szPwd, password);
    strcpy(login.szIp, "127.0.0.1");
    login.nPort = port;
    return login;
  }

  // A started connection whose callbacks all go to `log`.
  std::unique_ptr<CAPTcpNas> Connect(const loginInfo& login, NasCallbackLog& log,
                                     qvt::Clock* clock = nullptr) {
    // All four callbacks are registered before Start, so no answer can arrive before there is
    // somewhere to log it. Video, audio and playback callbacks are left unset; the tests that need
    // them set them themselves.
    auto nas = std::make_unique<CAPTcpNas>(&login, clock);
    nas->SetParamCallbacks(&NasCallbackLog::OnGet, &NasCallbackLog::OnSet, &log);
    nas->SetSearchRecordCallback(&NasCallbackLog::OnRecordFile, &log);
    nas->SetEventCallback(&NasCallbackLog::OnStatus, &log);
    nas->SetAlarmCallback(&NasCallbackLog::OnAlarm, &log);
    nas->Start();
    return nas;
  }

  // Waits for the n-th get answer and returns it.
  NasCallbackLog::Get NthGet(NasCallbackLog& log, size_t n) {
    // NthGet waits until more than n answers are logged, then copies answer n under the log's
    // access. If the wait times out, the EXPECT records the failure and a Get with code 0 and an
    // empty record is returned. The caller's checks then fail instead of indexing past the end.
    EXPECT_TRUE(log.WaitUntil([&](const NasCallbackLog& l) { return l.gets.size() > n; }));
    return log.Read<NasCallbackLog::Get>([&](const NasCallbackLog& l) {
      return l.gets.size() > n ? l.gets[n] : NasCallbackLog::Get{0, {}};
    });
  }
  // Same as NthGet, but for set answers. On timeout it returns result -1, which can be told apart
  // from both an accepted set (1) and a refused one (0).
  NasCallbackLog::Set NthSet(NasCallbackLog& log, size_t n) {
    EXPECT_TRUE(log.WaitUntil([&](const NasCallbackLog& l) { return l.sets.size() > n; }));
    return log.Read<NasCallbackLog::Set>([&](const NasCallbackLog& l) {
      return l.sets.size() > n ? l.sets[n] : NasCallbackLog::Set{0, -1};
    });
  }

  // device_ must be declared before server_, because server_ is built from it and members are
  // initialised in declaration order.
  peers::SimWvrDevice device_{SimOptions()};
  peers::SimWvrLanServer server_{device_};
  // Left empty here and filled in SetUp, once the server has a port.
  loginInfo login_{};
};

// Sends each command-table row whose answer rule is a get record or a set follow-up exactly once.
// It then checks that the answers match the expected (code, record size) pairs as a multiset.
TEST_F(TcpNasTest, EveryQueryIsAnsweredWithItsRecord) {
  NasCallbackLog log;
  auto nas = Connect(login_, log);
  struct Expected {
    int code;
    int size;
  };
  std::vector<Expected> expected;
  const int32_t channel = 1;
  for (const NasCommandInfo& row : NasCommandTable()) {
    const bool query = row.answer == NasAnswerRule::kGetRecord;
    const bool two_step = row.answer == NasAnswerRule::kSetFollowUp;
    if (!query && !two_step) continue;
    SCOPED_TRACE(row.cgi);
    // kGetParamEx rows carry a request body: here, channel 1 as a 4-byte int.
    if (row.op == NasRequestOp::kGetParamEx) {
      ASSERT_GT(nas->GetParamEx(row.code, &channel, sizeof(channel)), 0);
    } else {
      ASSERT_GT(nas->GetParam(row.code), 0);
    }
    // For a two-step row, the answer comes back under the follow-up command's report code and
    // record size, not under the row's own.
    const NasCommandInfo* reported = two_step ? FindNasCommand(row.follow_up) : &row;
    expected.push_back({reported->report_code, reported->report_size});
  }
  // The table yields exactly 30 such rows. Adding or removing a query row means changing this
  // count.
  ASSERT_EQ(expected.size(), 30u);
  // A follow-up request joins the queue behind what is already there, so
  // compare without regard to order; the second steps of a scan or camera
  // search report under the first code.
  std::vector<std::pair<int, size_t>> want, got;
  // NthGet(log, i) waits for i+1 answers, so when the loop ends all 30 have arrived. Both lists
  // are then sorted, by code and then by size, so only their contents are compared.
  for (size_t i = 0; i < expected.size(); ++i) {
    want.emplace_back(expected[i].code, static_cast<size_t>(expected[i].size));
    const NasCallbackLog::Get answer = NthGet(log, i);
    got.emplace_back(answer.code, answer.record.size());
  }
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  // Takes the first get answer logged under kNasGetStatus, or an empty record if there is none.
  const auto status = FromBytes<tag_STRU_NAS_STATUS_PARAM>(
      log.Read<std::vector<uint8_t>>([](const NasCallbackLog& l) {
        for (const auto& g : l.gets) {
          if (g.code == kNasGetStatus) return g.record;
        }
        return std::vector<uint8_t>();
      }));
  EXPECT_STREQ(status.deviceid, device_.options().device_id.c_str());
  // The test expects the simulated recorder's camera at index 3 to be reported online.
  EXPECT_EQ(status.cam_status[3], kNasCameraOnline);
  // Queries and their follow-ups alone must never fire the set callback.
  EXPECT_TRUE(log.Read<bool>([](const NasCallbackLog& l) { return l.sets.empty(); }));
}

// One set followed by a get, with check applied to the get's record. An empty record means
// set_code is sent through GetParam instead of SetParam, as for the remote-key search.
struct RoundTrip {
  const char* name;
  int set_code;
  std::vector<uint8_t> record;
  int get_code;
  // Used only when get_code is kNasGetChannelScene, where it goes out as a 4-byte request.
  int32_t get_request;  // the channel of a scene list
  std::function<void(const std::vector<uint8_t>& got)> check;
};

// The expected value is captured by value, so the lambda stays valid after RoundTrips returns. It
// compares the answer byte for byte with Bytes(expected).
template <typename R>
std::function<void(const std::vector<uint8_t>&)> Equals(R expected) {
  return [expected](const std::vector<uint8_t>& got) {
    EXPECT_EQ(got, Bytes(expected));
  };
}

// Where the recorder's answer differs from what was sent, the expected value is adjusted rather
// than the sent one. Examples: the AP mode, the schedule enable flag, the delay's first field, and
// the datetime's clock and sync flag.
std::vector<RoundTrip> RoundTrips() {
  std::vector<RoundTrip> trips;
  trips.push_back({"network", kNasSetNetwork, Bytes(Network()), kNasGetNetwork, 0, Equals(Network())});
  tag_STRU_NAS_USER_INFO users{.user1 = "viewer", .pwd1 = "v1", .user2 = "op", .pwd2 = "o2",
                               .user3 = "admin", .pwd3 = "s3cret"};
  trips.push_back({"users", kNasSetUsers, Bytes(users), kNasGetUsers, 0, Equals(users)});
  trips.push_back({"ddns", kNasSetDdns, Bytes(Ddns()), kNasGetDdns, 0, Equals(Ddns())});
  trips.push_back({"ftp", kNasSetFtp, Bytes(Ftp()), kNasGetFtp, 0, Equals(Ftp())});
  trips.push_back({"mail", kNasSetMail, Bytes(Mail()), kNasGetMail, 0, Equals(Mail())});
  trips.push_back({"wifi", kNasSetWifi, Bytes(Wifi()), kNasGetWifi, 0, Equals(Wifi())});
  auto ap = ApWifi();
  ap.mode = 0;  // not sent by the setter: the recorder keeps its own
  // The sent record is the unmodified ApWifi() with its own mode. Only the expected copy has mode
  // 0.
  trips.push_back({"apwifi", kNasSetApWifi, Bytes(ApWifi()), kNasGetApWifi, 0, Equals(ap)});
  trips.push_back({"pppoe", kNasSetPppoe, Bytes(Pppoe()), kNasGetPppoe, 0, Equals(Pppoe())});
  trips.push_back({"pnp", kNasSetPnpServer, Bytes(PnpServer()), kNasGetPnpServer, 0,
                   Equals(PnpServer())});
  trips.push_back({"cameras", kNasSetCamera, Bytes(Cameras()), kNasGetCamera, 0, Equals(Cameras())});
  auto alarm = Counting<tag_STRU_NAS_ALARM_PARAM>();
  trips.push_back({"alarm", kNasSetAlarm, Bytes(alarm), kNasGetAlarm, 0, Equals(alarm)});
  auto schedule = Counting<tag_STRU_NAS_RECORDSCH_PARAM>();
  auto schedule_read = schedule;
  schedule_read.time_schedule_enable = 0;  // never in an answer
  trips.push_back({"schedule", kNasSetRecordSchedule, Bytes(schedule), kNasGetRecordSchedule, 0,
                   Equals(schedule_read)});
  // now is sent as 0 and ntp_sync as 1. The check below expects the recorder's current time and
  // ntp_sync 0 to come back.
  tag_STRU_NAS_DATETIME_PARAM clock{.now = 0, .tz = -3600, .ntp_enable = 0,
                                    .ntp_svr = "ntp.loop", .ntp_interval = 12, .ntp_sync = 1};
  trips.push_back({"datetime", kNasSetDatetime, Bytes(clock), kNasGetDatetime, 0,
                   [](const std::vector<uint8_t>& got) {
                     const auto r = FromBytes<tag_STRU_NAS_DATETIME_PARAM>(got);
                     EXPECT_GT(r.now, 1600000000);  // the recorder's clock, left alone
                     EXPECT_EQ(r.tz, -3600);
                     EXPECT_EQ(r.ntp_enable, 0);
                     EXPECT_STREQ(r.ntp_svr, "ntp.loop");
                     EXPECT_EQ(r.ntp_interval, 12);
                     EXPECT_EQ(r.ntp_sync, 0);
                   }});
  // There is no alias getter, so the alias is read back through the status record.
  NasAliasParam alias{"Hall"};
  trips.push_back({"alias", kNasSetAlias, Bytes(alias), kNasGetStatus, 0,
                   [](const std::vector<uint8_t>& got) {
                     EXPECT_STREQ(FromBytes<tag_STRU_NAS_STATUS_PARAM>(got).alias, "Hall");
                   }});
  trips.push_back({"relay", kNasSetSmartPlugRelay, Bytes(tagSmartPlugRelay{1}),
                   kNasGetSmartPlugRelay, 0, Equals(tagSmartPlugRelay{1})});
  trips.push_back({"plug key", kNasSetSmartPlugKey, Bytes(tagSmartPlugKey{"9876"}),
                   kNasGetSmartPlugKey, 0, Equals(tagSmartPlugKey{"9876"})});
  // Sent as {1, 30} and expected back as {0, 30}: only the second field is stored.
  trips.push_back({"delay", kNasSetSmartPlugTaskDelay, Bytes(NasSmartPlugDelayParam{1, 30}),
                   kNasGetSmartPlugTaskDelay, 0, Equals(NasSmartPlugDelayParam{0, 30})});
  // Task number 2 lands in tasks[2] of a list of 8. The days set are mon, wed, fri and sun, so the
  // check expects their sum to be 4.
  NasSmartPlugTaskParam task{.enable = 1, .number = 2, .starttime = 480, .endtime = 600, .mon = 1,
                             .tue = 0, .wed = 1, .thu = 0, .fri = 1, .sat = 0, .sun = 1, .used = 1};
  trips.push_back({"task", kNasSetSmartPlugTaskSchedule, Bytes(task), kNasGetSmartPlugTaskSchedule,
                   0, [](const std::vector<uint8_t>& got) {
                     const auto list = FromBytes<NasSmartPlugTaskList>(got);
                     EXPECT_EQ(list.count, 8);
                     const NasSmartPlugTaskEntry& e = list.tasks[2];
                     EXPECT_EQ(e.used, 1);
                     EXPECT_EQ(e.enable, 1);
                     EXPECT_EQ(e.starttime, 480);
                     EXPECT_EQ(e.endtime, 600);
                     EXPECT_EQ(e.mon + e.tue + e.wed + e.thu + e.fri + e.sat + e.sun, 4);
                   }});
  // Scene number 3 on channel 1 is read back with get_request 1 and should fill items[3]. items[2]
  // must stay unused.
  NasChannelSceneParam scene{.clear = 0, .number = 3, .channel = 1, .bound = 1, .type = 2,
                             .sit = 4, .name = "door", .scenetype = 5};
  trips.push_back({"scene", kNasSetChannelScene, Bytes(scene), kNasGetChannelScene, 1,
                   [](const std::vector<uint8_t>& got) {
                     const auto list = FromBytes<tagSTRU_WVR_CHANNEL_SCENE_LIST>(got);
                     const tagSTRU_WVR_CHANNEL_SCENE_ITEM& item = list.items[3];
                     EXPECT_EQ(item.used, 1);
                     EXPECT_EQ(item.bound, 1);
                     EXPECT_EQ(item.alertor_type, 2);
                     EXPECT_EQ(item.alertor_sit, 4);
                     EXPECT_STREQ(item.name, "door");
                     EXPECT_EQ(item.scene_type, 5);
                     EXPECT_EQ(list.items[2].used, 0);
                   }});
  // Zone 2 and sit 5 pick the entry list[2][5] in the answer.
  NasAlarmValueParam module{.modulevalue = 77, .zone = 2, .sit = 5, .modulealias = "pir", .clear = 0};
  trips.push_back({"alarm module", kNasSetAlarmValue, Bytes(module), kNasGetAlarmPnpCam, 0,
                   [](const std::vector<uint8_t>& got) {
                     const auto list = FromBytes<tagSTRU_WVR_ALARM_DEVICE_LIST>(got);
                     EXPECT_EQ(list.list[2][5].alarmKey, 77);
                     EXPECT_STREQ(list.list[2][5].alias, "pir");
                   }});
  trips.push_back({"arming", kNasAlarmCamControl, Bytes(NasAlarmCamControlParam{0, 1}),
                   kNasGetAlarmPnpCam, 0, [](const std::vector<uint8_t>& got) {
                     EXPECT_EQ(FromBytes<tagSTRU_WVR_ALARM_DEVICE_LIST>(got).zone_arming, 1);
                   }});
  // The record is empty, so this search goes out through GetParam. It still has to produce a set
  // answer with result 1, and the key list that follows holds 2 keys.
  trips.push_back({"remote keys", kNasSearchAlarmDevice, {}, kNasGetAlarmList, 0,
                   [](const std::vector<uint8_t>& got) {
                     const auto keys = FromBytes<tagSTRU_NAS_ALARM_DEVICE_LIST>(got);
                     EXPECT_EQ(keys.count, 2);
                     EXPECT_NE(keys.KeyValue[1], 0);
                   }});
  return trips;
}

// Each trip yields one set answer and one get answer. Separate running indexes therefore pick them
// out of the log in order.
TEST_F(TcpNasTest, ASetIsReadBackByTheNextGet) {
  NasCallbackLog log;
  auto nas = Connect(login_, log);
  size_t sets = 0, gets = 0;
  for (const RoundTrip& trip : RoundTrips()) {
    SCOPED_TRACE(trip.name);
    ASSERT_GT(trip.record.empty()
                  ? nas->GetParam(trip.set_code)
                  : nas->SetParam(trip.set_code, trip.record.data(),
                                  static_cast<int>(trip.record.size())),
              0);
    const NasCallbackLog::Set set = NthSet(log, sets++);
    EXPECT_EQ(set.code, trip.set_code);
    EXPECT_EQ(set.result, 1);
    // The channel-scene get is the only one in the table that needs a request body.
    ASSERT_GT(trip.get_code == kNasGetChannelScene
                  ? nas->GetParamEx(trip.get_code, &trip.get_request, 4)
                  : nas->GetParam(trip.get_code),
              0);
    const NasCallbackLog::Get got = NthGet(log, gets++);
    EXPECT_EQ(got.code, trip.get_code);
    trip.check(got.record);
  }
}

TEST_F(TcpNasTest, AcceptedSetsAreFollowedByTheirRequests) {
  NasCallbackLog log;
  auto nas = Connect(login_, log);
  // Refused by the recorder (a quote in a text): no reboot.
  auto bad = Wifi();
  strcpy(bad.ssid, "a\"b");
  ASSERT_GT(nas->SetParam(kNasSetWifi, &bad, sizeof(bad)), 0);
  EXPECT_EQ(NthSet(log, 0).result, 0);
  auto wifi = Wifi();
  ASSERT_GT(nas->SetParam(kNasSetWifi, &wifi, sizeof(wifi)), 0);
  EXPECT_EQ(NthSet(log, 1).result, 1);
  // Waiting for the reboot that follows the accepted set keeps the request order below
  // deterministic before the scan is sent.
  ASSERT_TRUE(device_.AwaitRequests("reboot.cgi", 1, 5000));
  // The scan is two-step, wifi_scan.cgi then get_wifi_scan_result.cgi. It reports under
  // kNasWifiScan with 3 access points.
  ASSERT_GT(nas->GetParam(kNasWifiScan), 0);
  const NasCallbackLog::Get scan = NthGet(log, 0);
  EXPECT_EQ(scan.code, kNasWifiScan);
  EXPECT_EQ(FromBytes<tag_STRU_NAS_SEARCH_AP_RESULT>(scan.record).ap_number, 3);

  std::vector<std::string> order;
  // The refused set still appears in the log. Only the accepted one is followed by reboot.cgi.
  for (const peers::SimWvrLogEntry& e : device_.RequestLog()) order.push_back(e.cgi);
  EXPECT_EQ(order, (std::vector<std::string>{"set_wifi.cgi", "set_wifi.cgi", "reboot.cgi",
                                             "wifi_scan.cgi", "get_wifi_scan_result.cgi"}));
  EXPECT_EQ(device_.Reboots(), 1);
  // "home" is the accepted set's SSID, so the refused value was never stored.
  EXPECT_EQ(device_.Setting("wifi_ssid"), "home");
}

// A blank, "&", "#" or "%" in a value goes out escaped and the recorder
// stores the value whole.
TEST_F(TcpNasTest, ValuesWithBlanksAndAmpersandsAreStoredWhole) {
  NasCallbackLog log;
  auto nas = Connect(login_, log);
  NasAliasParam alias{"Hall & stairs #2 100%"};
  ASSERT_GT(nas->SetParam(kNasSetAlias, &alias, sizeof(alias)), 0);
  EXPECT_EQ(NthSet(log, 0).result, 1);
  auto wifi = Wifi();
  strcpy(wifi.ssid, "My Net & Co");
  strcpy(wifi.psk, "a b#c%d");
  ASSERT_GT(nas->SetParam(kNasSetWifi, &wifi, sizeof(wifi)), 0);
  EXPECT_EQ(NthSet(log, 1).result, 1);
  // Each stored value must equal the text that was sent, with its blanks, "&", "#" and "%"
  // unchanged.
  EXPECT_EQ(device_.Setting("alias"), "Hall & stairs #2 100%");
  EXPECT_EQ(device_.Setting("wifi_ssid"), "My Net & Co");
  EXPECT_EQ(device_.Setting("wifi_psk"), "a b#c%d");
}

TEST_F(TcpNasTest, LiveVideoDecodesAndCarriesAlarms) {
  NasCallbackLog log;
  auto nas = Connect(login_, log);
  CVideoDecodeH264 decoder;
  PictureSink pictures;
  // The frame buffer must be allocated, and the call return 1, before the decoder is started.
  ASSERT_EQ(decoder.AllocFrameBuffer(CVideoDecode::kFrameQueueBytes), 1);
  decoder.SetPictureCallback(&PictureSink::Callback, &pictures);
  decoder.Start();
  struct Feed {
    CVideoDecodeH264* decoder;
    NasCallbackLog* log;
    // Static trampoline. ctx is the Feed below, and each frame goes both to the decoder and to the
    // log.
    static void OnFrame(const void* frame, int length, void* ctx) {
      auto* self = static_cast<Feed*>(ctx);
      self->decoder->InputData(static_cast<const uint8_t*>(frame), length);
      NasCallbackLog::OnFrame(frame, length, self->log);
    }
  } feed{&decoder, &log};
  nas->SetVideoCallback(&Feed::OnFrame, &feed);
  // Opens live video on channel 0. The first argument is used as it stands in these tests.
  ASSERT_EQ(nas->OpenStream(81, 0), 1);
  // Three decoded pictures prove the stream decodes. The first one must be 320 by 240.
  ASSERT_TRUE(pictures.WaitFor(3));
  EXPECT_EQ(pictures.at(0).width, 320);
  EXPECT_EQ(pictures.at(0).height, 240);

  // The alarm arrives on the live connection with channel -1 and code 33, and fires no status
  // callback.
  device_.RaiseAlarm(33);
  ASSERT_TRUE(log.WaitUntil([](const NasCallbackLog& l) { return !l.alarms.empty(); }));
  // The stream is closed and the decoder stopped inside the test. nas is destroyed after feed,
  // decoder and pictures, because locals are destroyed in reverse order.
  nas->CloseStream(0);
  decoder.Stop();
  // Read<int> only runs the checks under the log's access, and its return value is discarded. Byte
  // 4 of every video frame must not exceed kFrameH264P.
  log.Read<int>([](const NasCallbackLog& l) {
    EXPECT_EQ(l.alarms[0].channel, -1);
    EXPECT_EQ(l.alarms[0].code, 33);
    EXPECT_TRUE(l.statuses.empty());
    for (const auto& frame : l.frames) EXPECT_LE(frame[4], kFrameH264P);
    return 0;
  });
}

TEST_F(TcpNasTest, RefusedLiveStreamsReportTheirStatus) {
  // Clearing cameramac2 leaves channel 2 with no camera, which is answered with a video-lost
  // status.
  device_.SetSetting("cameramac2", "");  // no camera on channel 2
  NasCallbackLog log;
  auto nas = Connect(login_, log);
  nas->SetVideoCallback(&NasCallbackLog::OnFrame, &log);
  const auto wait_status = [&](size_t n) {
    return log.WaitUntil([&](const NasCallbackLog& l) { return l.statuses.size() >= n; });
  };
  // Each status is awaited before the next stream is opened, so the order of the statuses list is
  // fixed.
  ASSERT_EQ(nas->OpenStream(81, 7), 1);
  ASSERT_TRUE(wait_status(1));
  ASSERT_EQ(nas->OpenStream(81, 2), 1);
  ASSERT_TRUE(wait_status(2));

  NasCallbackLog wrong_log;
  auto wrong = Connect(LoginTo(server_.port(), "nope"), wrong_log);
  ASSERT_EQ(wrong->OpenStream(81, 0), 1);
  ASSERT_TRUE(wrong_log.WaitUntil([](const NasCallbackLog& l) { return !l.statuses.empty(); }));

  // One viewer per channel on this recorder: the second one is turned away.
  ASSERT_EQ(nas->OpenStream(81, 1), 1);
  ASSERT_TRUE(log.WaitUntil([](const NasCallbackLog& l) { return !l.frames.empty(); }));
  NasCallbackLog second_log;
  auto second = Connect(login_, second_log);
  ASSERT_EQ(second->OpenStream(82, 1), 1);
  ASSERT_TRUE(second_log.WaitUntil([](const NasCallbackLog& l) { return !l.statuses.empty(); }));

  // The successful stream on channel 1 adds no status, so exactly two remain. status() keeps the
  // last one.
  EXPECT_EQ(log.Read<std::vector<int>>([](const NasCallbackLog& l) { return l.statuses; }),
            (std::vector<int>{kNasStatusBadStream, kNasStatusVideoLost}));
  EXPECT_EQ(wrong_log.statuses, (std::vector<int>{kNasStatusWrongUser}));
  EXPECT_EQ(second_log.statuses, (std::vector<int>{kNasStatusTooManyUsers}));
  EXPECT_TRUE(second_log.frames.empty());
  EXPECT_EQ(nas->status(), kNasStatusVideoLost);
}

// A status callback that stops its own connection (a reconnect from the
// device model can do so) must not wait on the thread it runs on.
TEST_F(TcpNasTest, StopFromItsOwnStatusCallback) {
  // Stop runs on the thread that delivers the status. result stays 0 until Stop returns, and the
  // test polls it for up to 5000 ms.
  struct StopOnStatus {
    CAPTcpNas* nas = nullptr;
    std::atomic<int> result{0};
    static void OnStatus(int, void* ctx) {
      auto* self = static_cast<StopOnStatus*>(ctx);
      self->result = self->nas->Stop();
    }
  } stopper;
  NasCallbackLog log;
  auto nas = Connect(login_, log);
  stopper.nas = nas.get();
  nas->SetEventCallback(&StopOnStatus::OnStatus, &stopper);
  // Channel 9 is answered with a bad-stream status frame, which is what triggers the callback.
  ASSERT_EQ(nas->OpenStream(81, 9), 1);  // answered with a bad-stream status frame
  for (int i = 0; i < 5000 && stopper.result == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(stopper.result, 1);
  // After Stop from the callback, the connection reports muted. A second Stop from the test thread
  // still returns 1.
  EXPECT_TRUE(nas->muted());
  EXPECT_EQ(nas->Stop(), 1);  // from here it closes and joins everything
}

TEST_F(TcpNasTest, TalkGoesOutOnTheLiveConnection) {
  NasCallbackLog log;
  auto nas = Connect(login_, log);
  nas->SetVideoCallback(&NasCallbackLog::OnFrame, &log);
  ASSERT_EQ(nas->OpenStream(81, 3), 1);
  std::vector<uint8_t> sent;
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> block(256);
    // The pattern is i*7+j truncated to a byte. For example, block 2's last byte is (14+255) mod
    // 256 = 13.
    for (size_t j = 0; j < block.size(); ++j) block[j] = static_cast<uint8_t>(i * 7 + j);
    EXPECT_EQ(nas->SendTalkData(3, block.data(), 256), 1);
    sent.insert(sent.end(), block.begin(), block.end());
  }
  std::vector<uint8_t> largest(CAPTcpNas::kMaxTalkData, 0x5A);
  // A length one over kMaxTalkData and a length of zero are both refused with 0 and added nothing
  // to sent. So the device expects 4 frames: three blocks plus the largest one.
  EXPECT_EQ(nas->SendTalkData(3, largest.data(), CAPTcpNas::kMaxTalkData + 1), 0);
  EXPECT_EQ(nas->SendTalkData(3, largest.data(), 0), 0);
  EXPECT_EQ(nas->SendTalkData(3, largest.data(), CAPTcpNas::kMaxTalkData), 1);
  sent.insert(sent.end(), largest.begin(), largest.end());
  ASSERT_TRUE(device_.AwaitTalkFrames(3, 4, 5000));
  EXPECT_EQ(device_.TalkBytes(3), sent);
  nas->CloseStream(3);
  // Once the live stream on channel 3 is closed, talk on that channel is refused.
  EXPECT_EQ(nas->SendTalkData(3, largest.data(), 256), 0);  // no live connection
}

TEST_F(TcpNasTest, LiveAudioFrames) {
  NasCallbackLog log;
  auto nas = Connect(login_, log);
  nas->SetAudioCallback(&NasCallbackLog::OnFrame, &log);
  // Live audio on channel 2, closed again with CloseSound(2).
  ASSERT_EQ(nas->OpenSound(1, 2), 1);
  ASSERT_TRUE(log.WaitUntil([](const NasCallbackLog& l) { return l.frames.size() >= 2; }));
  nas->CloseSound(2);
  const auto frame = log.Read<std::vector<uint8_t>>([](const NasCallbackLog& l) { return l.frames[0]; });
  // Each audio frame is a media header plus one fixed-size payload, and byte 4 holds the audio
  // frame type.
  ASSERT_EQ(frame.size(), kMediaFrameHeaderSize + kAudioFramePayload);
  EXPECT_EQ(frame[4], kFrameAudio);
}

TEST_F(TcpNasTest, RecordSearchAndPlayback) {
  NasCallbackLog log;
  auto nas = Connect(login_, log);
  // Searches channel 2 with every other filter left at 0. Two files are expected, and number is
  // 1-based.
  _Nas_Search_File_t search{.partition = 0, .mode = 0, .alarmtype = 0, .channel = 2,
                            .startdate = 0, .enddate = 0};
  ASSERT_GT(nas->SearchRecordFile(&search), 0);
  ASSERT_TRUE(log.WaitUntil([](const NasCallbackLog& l) { return l.files.size() >= 2; }));
  const auto files = log.Read<std::vector<tag_STRU_NAS_RECORD_FILE>>(
      [](const NasCallbackLog& l) { return l.files; });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].number, 2);
  EXPECT_EQ(files[1].channel, 2);
  EXPECT_EQ(files[1].alarmtype, 32);

  // The file with audio plays paced by its audio: five blocks of 125 ms.
  const peers::wvr::RecordFile* file = nullptr;
  // The device's own recording with the same name gives the expected frame count and the bytes of
  // its last frame.
  for (const auto& f : device_.Recordings()) {
    if (f.name == files[1].name) file = &f;
  }
  ASSERT_NE(file, nullptr);
  NasCallbackLog frames;
  nas->SetPlaybackCallback(&NasCallbackLog::OnFrame, &frames);
  tagNasRecordFilePlay play{};
  play.partition = files[1].partition;
  strcpy(play.szFilename, files[1].name);
  play.filesize = files[1].size;
  ASSERT_EQ(nas->PlayRecord(&play), 1);
  ASSERT_TRUE(frames.WaitUntil([&](const NasCallbackLog& l) { return l.frames.size() == file->frames(); }));
  // The last played frame must equal the file bytes from its last frame offset to the end.
  EXPECT_EQ(frames.Read<std::vector<uint8_t>>([](const NasCallbackLog& l) { return l.frames.back(); }),
            std::vector<uint8_t>(file->bytes.begin() + static_cast<long>(file->frame_offsets.back()),
                                 file->bytes.end()));

  // Mode 10 sends the stop request and closes again.
  play.mode = kNasPlaybackStop;
  ASSERT_EQ(nas->PlayRecord(&play), 1);
  ASSERT_TRUE(device_.AwaitRequests("nas_recordplay.cgi", 2, 5000));
  EXPECT_NE(device_.RequestLog().back().text.find("mode=10&"), std::string::npos);
}

TEST_F(TcpNasTest, PlaybackPacingOnTheTestClock) {
  qvt::ManualClock clock;
  NasCallbackLog log;
  // Not started: no sender thread waits on the clock, only the playback.
  CAPTcpNas nas(&login_, &clock);
  nas.SetPlaybackCallback(&NasCallbackLog::OnFrame, &log);
  const peers::wvr::RecordFile& file = device_.Recordings()[0];  // video only, 10 frames a second
  ASSERT_FALSE(file.with_audio);
  tagNasRecordFilePlay play{};
  strcpy(play.szFilename, file.name.c_str());
  ASSERT_EQ(nas.PlayRecord(&play), 1);
  const auto frames = [&] {
    return log.Read<size_t>([](const NasCallbackLog& l) { return l.frames.size(); });
  };
  // 40 ms after the first frame, then the 100 ms between the stamps.
  for (const auto delay : {40ms, 100ms, 100ms, 100ms}) {
    ASSERT_TRUE(clock.AwaitBlocked(1));
    const size_t seen = frames();
    clock.Advance(delay - 1ms);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(frames(), seen);
    clock.Advance(1ms);
    ASSERT_TRUE(log.WaitUntil([&](const NasCallbackLog& l) { return l.frames.size() > seen; }));
  }
  // A new request and Stop both cut a pacing wait short, the clock standing.
  ASSERT_TRUE(clock.AwaitBlocked(1));
  ASSERT_EQ(nas.PlayRecord(&play), 1);
  ASSERT_TRUE(clock.AwaitBlocked(1));
  EXPECT_EQ(nas.Stop(), 1);
}

TEST_F(TcpNasTest, QueueLimitsAndAnUnreachableRecorder) {
  // The port is read before the server stops, so the login points at a port where nothing listens.
  const uint16_t port = server_.port();
  server_.Stop();  // the recorder is down
  NasCallbackLog log;
  auto nas = Connect(LoginTo(port, kPassword), log);
  const std::string longest(CAPTcpNas::kMaxCommandText, 'x');
  // The longest accepted text is queued and the call returns 8192. One byte more is refused with
  // 0.
  EXPECT_EQ(nas->SendCommand(kNasGetStatus, longest.data(), CAPTcpNas::kMaxCommandText, 0), 8192);
  EXPECT_EQ(nas->SendCommand(kNasGetStatus, longest.data(), CAPTcpNas::kMaxCommandText + 1, 0), 0);
  EXPECT_GT(nas->GetParam(kNasGetStatus), 0);
  EXPECT_GT(nas->GetParam(kNasGetWifi), 0);
  // Queries are still queued with no recorder, but opening a live stream fails at once.
  EXPECT_EQ(nas->OpenStream(81, 0), 0);
  std::this_thread::sleep_for(400ms);
  // Within 400 ms no callback of any kind fired for the unreachable recorder.
  EXPECT_EQ(log.Total(), 0u);
  EXPECT_EQ(nas->Stop(), 1);
  EXPECT_EQ(nas->GetParam(kNasGetStatus), 0);  // nothing is queued while stopped
  // Started twice, stopped twice.
  EXPECT_EQ(nas->Start(), 1);
  EXPECT_EQ(nas->Start(), 1);
  EXPECT_EQ(nas->Stop(), 1);
  EXPECT_EQ(nas->Stop(), 1);
}

TEST_F(TcpNasTest, RequestTextsReachTheConsoleWithoutSecrets) {
  NasCallbackLog log;
  auto nas = Connect(login_, log);
  // Everything printed to stdout until the capture ends is collected into console.
  testing::internal::CaptureStdout();
  auto wifi = Wifi();
  ASSERT_GT(nas->SetParam(kNasSetWifi, &wifi, sizeof(wifi)), 0);
  tagNasRecordFilePlay play{};
  strcpy(play.szFilename, "/none");
  // The playback request is sent only to be printed; its result is not checked.
  nas->PlayRecord(&play);
  // Waiting for the set answer ensures the set request's text has been printed before the capture
  // ends.
  NthSet(log, 0);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("set_wifi.cgi?enable=1&ssid=home"), std::string::npos);
  // The request text shows "pwd=***" in place of the value. Neither the login password nor the
  // Wi-Fi key appears anywhere in the console.
  EXPECT_NE(console.find("pwd=***"), std::string::npos);
  EXPECT_EQ(console.find(kPassword), std::string::npos);
  EXPECT_EQ(console.find(wifi.psk), std::string::npos);
}

}  // namespace
