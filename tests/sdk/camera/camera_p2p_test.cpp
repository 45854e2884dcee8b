// The P2P camera link against the simulated camera's P2P side on loopback:
// the connect and login statuses, the three request codings, small, large
// and unusual answers, a silent camera and connect time-outs on a manual
// clock, reconnects, the battery race, and the simulated camera's media
// channels.
#include "sdk/camera/camera_p2p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "p2p/p2p_api.h"
#include "sdk/camera/camera_client.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_records.h"
#include "sdk/common/did_family.h"
#include "testing/peers/sim_camera/p2p_codec.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/peers/socket_kit/peer_process.h"
#include "testing/peers/socket_kit/socket_kit.h"
#include "tests/sdk/camera/p2p_fixture.h"

namespace {

using namespace p2p_camera_test;

// --- Connect and login -------------------------------------------------------

struct LoginCase {
  const char* name;
  bool encrypt_answers;
  bool derived_key;
  const char* key_word;  // both sides' setting; null: the built-in one
};

class CameraP2pLogin : public CameraP2p, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(CameraP2pLogin, ReachesOnlineAndReadsTheCombinedParameters) {
  const LoginCase& c = GetParam();
  sim::P2PServerOptions options;
  options.encrypt_answers = c.encrypt_answers;
  options.derived_key = c.derived_key;
  if (c.key_word) {
    options.key_word = c.key_word;
    ASSERT_TRUE(SetCameraKeyWord(c.key_word));
  }
  const char* did = c.derived_key ? kDerivedKeyDid : kDid;
  sim::SimCamera& camera = StartCamera(options, did);
  Reports& r = NewReports();
  Connect(r, Login(kPassword, did));
  ASSERT_TRUE(r.AwaitStatus(100));
  // The login asks for the users section: one get_params.cgi answer feeds
  // all eight records.
  ASSERT_TRUE(r.AwaitGet(CGI_GET_PARAMS_ALARM));
  ASSERT_TRUE(r.AwaitGet(CGI_SNAPSHOT));
  EXPECT_EQ(r.Statuses(), (std::vector<int>{0, 12, 100}));
  EXPECT_EQ(r.Locked([&] { return r.modes; }), std::vector<int>{7});  // found on the LAN: direct
  EXPECT_EQ(peers::UdpBoundAddresses(kP2PLanSearchPort), (std::set<std::string>{"127.0.0.1", "127.0.0.255"}));
  const std::map<int, size_t> sizes = {{8193, 332}, {8211, 812}, {8195, 384}, {8199, 332},
                                       {8201, 524}, {8197, 272}, {8214, 84},  {8216, 148}};
  for (const auto& [code, size] : sizes) {
    EXPECT_EQ(r.GetCount(code), 1u) << code;
    EXPECT_EQ(r.LastGet(code).size(), size) << code;
  }
  const auto users = As<tag_STRU_USER_INFO>(r.LastGet(CGI_GET_PARAMS_USERS));
  EXPECT_STREQ(users.user3, kUser);
  const Bytes picture = r.LastGet(CGI_SNAPSHOT);
  EXPECT_EQ(picture, camera.Media().Picture(0));
  EXPECT_EQ(camera.CountLog("GET get_params.cgi"), 1u);

  // The first check-user request of a connection goes out with the prefix;
  // after the camera's first answer every request is in its coding.
  EXPECT_EQ(camera.CountLog("request coded check-user prefix and AES"), 1u);
  EXPECT_EQ(camera.CountLog("request coded "), 4u);
  EXPECT_EQ(camera.CountLog(c.encrypt_answers ? "request coded AES" : "request coded plain"), 3u);
  EXPECT_EQ(camera.CountLog("GET check_user.cgi"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Codings, CameraP2pLogin,
                         ::testing::Values(LoginCase{"EncryptedAnswers", true, false, nullptr},
                                           LoginCase{"PlainAnswers", false, false, nullptr},
                                           LoginCase{"DerivedKey", true, true, nullptr},
                                           LoginCase{"OwnKeyWord", true, false, "anotherword"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraP2p, WrongPasswordIsRefused) {
  StartCamera();
  Reports& r = NewReports();
  Connect(r, Login("wrong"));
  ASSERT_TRUE(r.AwaitStatus(1));
  EXPECT_EQ(r.Statuses(), (std::vector<int>{0, 12, 1}));
  EXPECT_FALSE(r.AwaitGet(CGI_GET_PARAMS_USERS, 200ms));
}

TEST_F(CameraP2p, EmptyDidIsInvalid) {
  Reports& r = NewReports();
  Connect(r, Login(kPassword, ""));
  ASSERT_TRUE(r.AwaitStatus(5));
  EXPECT_EQ(r.Statuses(), (std::vector<int>{0, 5}));
}

// --- Answers ---------------------------------------------------------------------

class CameraP2pLarge : public CameraP2p, public ::testing::WithParamInterface<bool> {};

// Over the 64 KiB of a header's length word, the 128 KiB text buffer and the
// 256 KiB read buffer the camera's own SDK had.
TEST_P(CameraP2pLarge, LargeAnswersArriveWhole) {
  sim::P2PServerOptions options;
  options.encrypt_answers = GetParam();
  sim::SimCamera& camera = StartCamera(options);
  constexpr size_t kPicture = 300 * 1024;
  camera.SetSnapshotMinBytes(kPicture);
  constexpr int kFiles = 2000;
  for (int i = 0; i < kFiles; ++i) {
    sim::CardFile file;
    char name[128];
    snprintf(name, sizeof(name), "20200302%06d_%s.h264", i, std::string(90, 'r').c_str());
    file.name = name;
    file.time = 1583107200u + static_cast<uint32_t>(i);
    camera.AddCardFile(file);
  }
  Reports& r = NewReports();
  const int id = Online(r);
  const Bytes picture = r.LastGet(CGI_SNAPSHOT);
  EXPECT_GE(picture.size(), kPicture);
  EXPECT_EQ(picture, camera.Media().Picture(0, kPicture));

  _Search_File_t search{};
  search.start = {2020, 2, 1, 0, 0, 0};
  search.end = {2020, 4, 1, 0, 0, 0};
  ASSERT_GT(device_net_work_searchRecordFile(id, &search), 0);
  ASSERT_TRUE(r.Await([&] { return r.records.size() == kFiles + 3; }));
  const auto records = r.Locked([&] { return r.records; });
  EXPECT_EQ(records.back().total, kFiles + 3);
  EXPECT_EQ(records.back().number, kFiles + 3);
  EXPECT_EQ(std::string(records.back().name), std::string("20200302001999_") + std::string(90, 'r') + ".h264");
}

INSTANTIATE_TEST_SUITE_P(Codings, CameraP2pLarge, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Encrypted" : "Plain"; });

TEST_F(CameraP2p, OversizeAnswerIsReadAndDropped) {
  sim::SimCamera& camera = StartCamera();
  Reports& r = NewReports();
  const int id = Online(r);
  camera.SetSnapshotMinBytes(static_cast<size_t>(kP2pAnswerCap) + 1);
  ASSERT_GT(device_net_work_getParam(id, CGI_SNAPSHOT), 0);
  ASSERT_GT(device_net_work_getParam(id, CGI_GET_STATUS), 0);
  // The answer after it arrives: the channel stayed aligned.
  ASSERT_TRUE(r.AwaitGet(CGI_GET_STATUS, 10s));
  EXPECT_EQ(r.GetCount(CGI_SNAPSHOT), 1u);  // the one of the login only
}

// Answers the camera's SDK did not expect: a body of exactly 64 KiB (a length
// word of 0), a dropped code with a long body, and a cipher text that is not
// whole blocks.
TEST_F(CameraP2p, UnusualAnswersKeepTheChannelAligned) {
  StartCamera();
  Reports& r = NewReports();
  const int id = Online(r);
  auto message = [](uint16_t start, uint16_t code, const Bytes& body, uint16_t ext) {
    Bytes m(sim::kMessageHeadBytes);
    sim::WriteHead({start, code, static_cast<uint16_t>(body.size() & 0xFFFF), ext}, m.data());
    m.insert(m.end(), body.begin(), body.end());
    return m;
  };
  const std::string list =
      "var record_num0=1;\r\nvar record_name0[0]=\"raw.h264\";\r\nvar record_size0[0]=5;\r\n"
      "var record_time0[0]=1583020800;\r\nvar record_alarm0[0]=0;\r\n";
  Bytes list_body(65536, ' ');
  std::copy(list.begin(), list.end(), list_body.begin());
  p2p_side_->SetRawAnswer("get_record_file.cgi", message(sim::kStartPlain, 0x6007, list_body, 1));
  p2p_side_->SetRawAnswer("get_camera_params.cgi", message(sim::kStartPlain, 0x6107, Bytes(70000, 'z'), 1));
  Bytes online(20, 0xA5);  // one block and four stray bytes
  const char text[16] = "var p2pcount=3;";
  ASSERT_TRUE(sim::AesBlocks(true, p2p_side_->key(), reinterpret_cast<const uint8_t*>(text), 16, online.data()));
  p2p_side_->SetRawAnswer("get_online_user.cgi", message(sim::kStartEncrypted, 0x60AD, online, 0));

  _Search_File_t search{};
  search.end = {2030, 1, 1, 0, 0, 0};
  ASSERT_GT(device_net_work_searchRecordFile(id, &search), 0);
  ASSERT_GT(device_net_work_getParam(id, CGI_GET_CAMERA_PARAMS), 0);
  ASSERT_GT(device_net_work_getParam(id, CGI_GET_ONLINE_USER), 0);
  ASSERT_GT(device_net_work_getParam(id, CGI_GET_STATUS), 0);
  ASSERT_TRUE(r.AwaitGet(CGI_GET_STATUS));
  const auto records = r.Locked([&] { return r.records; });
  ASSERT_EQ(records.size(), 1u);
  EXPECT_STREQ(records[0].name, "raw.h264");
  EXPECT_EQ(r.GetCount(CGI_GET_CAMERA_PARAMS), 0u);
  EXPECT_EQ(As<int32_t>(r.LastGet(CGI_GET_ONLINE_USER)), 3);
}

// A header the reader cannot follow ends it: nothing more is dispatched,
// though the session stays up.
TEST_F(CameraP2p, AnswerThatCannotBeFollowedEndsTheReader) {
  for (const auto& [start, ext] : {std::pair<uint16_t, uint16_t>{0x0B05, 0}, {sim::kStartPlain, 0xFFFF}}) {
    SCOPED_TRACE(ext);
    StartCamera();
    Reports& r = NewReports();
    const int id = Online(r);
    Bytes head(sim::kMessageHeadBytes);
    sim::WriteHead({start, 0x6015, 16, ext}, head.data());
    head.insert(head.end(), 16, 'j');
    p2p_side_->SetRawAnswer("snapshot.cgi", head);
    ASSERT_GT(device_net_work_getParam(id, CGI_SNAPSHOT), 0);
    ASSERT_GT(device_net_work_getParam(id, CGI_GET_STATUS), 0);
    ASSERT_TRUE(camera_->AwaitLog("GET get_status.cgi"));
    EXPECT_FALSE(r.AwaitGet(CGI_GET_STATUS, 300ms));
    EXPECT_EQ(r.Statuses(), (std::vector<int>{0, 12, 100}));
    device_net_work_destroyInstance(id);
    p2p_side_->Stop();
  }
}

TEST_F(CameraP2p, WifiScanResultFollowsTheScan) {
  sim::SimCamera& camera = StartCamera();
  Reports& r = NewReports();
  const int id = Online(r);
  ASSERT_GT(device_net_work_getParam(id, CGI_WIFI_SCAN), 0);
  ASSERT_TRUE(r.AwaitGet(CGI_WIFI_SCAN));
  EXPECT_EQ(r.LastGet(CGI_WIFI_SCAN).size(), 6532u);
  const auto list = As<tag_STRU_WIFI_SEARCH_RESULT_LIST>(r.LastGet(CGI_WIFI_SCAN));
  EXPECT_EQ(list.wifiCount, 3);
  EXPECT_STREQ(list.wifi[0].ssid, "HomeNet");
  EXPECT_EQ(camera.CountLog("GET wifi_scan.cgi"), 1u);
  EXPECT_EQ(camera.CountLog("GET get_wifi_scan_result.cgi"), 1u);
}

TEST_F(CameraP2p, StreamAndPanTiltRequestsReachTheCamera) {
  sim::SimCamera& camera = StartCamera();
  Reports& r = NewReports();
  const int id = Online(r);
  EXPECT_EQ(device_net_work_openStream(id, 1, 2, nullptr, nullptr), 1);
  EXPECT_TRUE(camera.AwaitLog("live stream open"));
  EXPECT_EQ(camera.CountLog("streamid=10&substream=2"), 1u);  // the P2P form asks for stream 10
  EXPECT_EQ(device_net_work_closeStream(id), 1);
  EXPECT_TRUE(camera.AwaitLog("live stream closed"));
  EXPECT_EQ(device_net_work_openAudio(id, 1, nullptr, nullptr), 1);
  EXPECT_TRUE(camera.AwaitLog("audio stream open"));
  EXPECT_EQ(device_net_work_closeAudio(id), 1);
  EXPECT_TRUE(camera.AwaitLog("audio stream closed"));
  EXPECT_GT(device_net_work_ptzControl(id, 6), 0);
  EXPECT_TRUE(camera.AwaitLog("GET decoder_control.cgi"));
  EXPECT_TRUE(r.Await([&] { return camera.SettingNumber("ptz_last_command") == 6; }, 2s));
}

// Request texts are logged with their credentials replaced; the key and the
// init string are never printed.
TEST_F(CameraP2p, CredentialsStayOutOfTheLog) {
  StartCamera();
  Reports& r = NewReports();
  ::testing::internal::CaptureStdout();
  const int id = Online(r);
  tag_STRU_WIFI_PARAMS wifi{};
  strcpy(wifi.ssid, "HomeNet");
  strcpy(wifi.wpa_psk, "wifi-secret-psk");
  ASSERT_GT(device_net_work_setParam(id, CGI_SET_WIFI, &wifi, sizeof(wifi)), 0);
  EXPECT_TRUE(r.Await([&] { return !r.sets.empty(); }));
  device_net_work_destroyInstance(id);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("sCmd_data === GET check_user.cgi"), std::string::npos);
  for (const char* secret : {kPassword, "wifi-secret-psk", kDefaultCameraKeyWord, kP2PDefaultInitString}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

// --- Time-outs on the manual clock -----------------------------------------------

// The camera takes the requests and stays silent (or answers only the first
// check-user request): the login check waits 15 s for its answer, then
// reports the time-out.
TEST_F(CameraP2p, SilentCameraTimesOutAfterTheLoginWait) {
  for (const bool first_answered : {false, true}) {
    SCOPED_TRACE(first_answered);
    sim::SimCamera& camera = StartCamera();
    sim::Faults faults;
    faults.stall_answers = !first_answered;
    faults.answers_before_silence = first_answered ? 1 : -1;
    camera.SetFaults(faults);
    qvt::ManualClock clock;
    Reports r;
    r.clock = &clock;
    {
      CAPP2pCamera link(Login(), &clock);
      Watch(link, r);
      ASSERT_EQ(link.Start(), 1);
      ASSERT_TRUE(r.AwaitStatus(12));
      ASSERT_TRUE(camera.AwaitLog("fault: no answer"));
      // The sending loop and the login check wait on the clock.
      ASSERT_TRUE(clock.AwaitBlocked(2));
      clock.Advance(std::chrono::milliseconds(kP2pLoginWaitMs) - 1ms);
      EXPECT_FALSE(r.AwaitStatus(10, 100ms));
      ASSERT_TRUE(clock.AwaitBlocked(2));
      clock.Advance(1ms);
      ASSERT_TRUE(r.AwaitStatus(10));
      EXPECT_EQ(r.Statuses(), (std::vector<int>{0, 12, 10}));
      EXPECT_EQ(camera.CountLog("GET check_user.cgi"), first_answered ? 2u : 1u);
      EXPECT_TRUE(link.LinkUp());  // the session stays up
    }
    p2p_side_->Stop();
  }
}

// Nothing answers at all: every connect runs out of time; the seventh in a
// row ends the connection thread with the time-out status.
TEST_F(CameraP2p, SevenConnectTimeOutsEndTheConnection) {
  qvt::ManualClock clock;
  P2PEngine engine(ClientSettings(), clock);
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  Reports r;
  r.clock = &clock;
  {
    CAPP2pCamera link(Login(), &clock, &engine);
    Watch(link, r);
    ASSERT_EQ(link.Start(), 1);
    ASSERT_TRUE(Drive(clock, 100ms, [&] { return r.HasStatus(10); }, 5000));
    EXPECT_EQ(r.Statuses(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 10}));
    const auto times = r.Locked([&] { return r.status_times; });
    for (size_t i = 1; i + 1 < times.size(); ++i) {
      EXPECT_GE(times[i] - times[i - 1], kP2pRetryTurns * kP2pRetryTurnMs) << i;
    }
  }
  engine.DeInitialize();
}

// --- Loss and reconnect ------------------------------------------------------

TEST_F(CameraP2p, LostSessionReconnectsUnlessToldNotTo) {
  for (const int reconnect : {1, 0}) {
    SCOPED_TRACE(reconnect);
    sim::SimCamera& camera = StartCamera();
    qvt::ManualClock clock;
    Reports r;
    r.clock = &clock;
    {
      CAPP2pCamera link(Login(), &clock);
      Watch(link, r);
      ASSERT_EQ(link.StartEx(reconnect, kCameraConnectDefault), 1);
      ASSERT_TRUE(r.AwaitStatus(100));
      p2p_side_->CloseSessions();
      // The sending loop finds the session gone at its next look.
      ASSERT_TRUE(Drive(clock, 15ms, [&] { return r.HasStatus(11); }));
      if (reconnect) {
        ASSERT_TRUE(Drive(clock, 100ms, [&] { return r.Statuses().size() > 4; }));
        const auto times = r.Locked([&] { return r.status_times; });
        EXPECT_GE(times[4] - times[3], kP2pRetryTurns * kP2pRetryTurnMs);
        ASSERT_TRUE(r.Await([&] { return std::count(r.statuses.begin(), r.statuses.end(), 100) == 2; }));
        EXPECT_EQ(r.Statuses(), (std::vector<int>{0, 12, 100, 11, 0, 12, 100}));
        // After the reconnect both check-user requests are in the camera's coding.
        EXPECT_EQ(camera.CountLog("request coded check-user prefix and AES"), 1u);
        EXPECT_EQ(r.Locked([&] { return r.modes; }), (std::vector<int>{7, 7}));
      } else {
        Drive(clock, 100ms, [] { return false; }, 50);
        EXPECT_EQ(r.Statuses(), (std::vector<int>{0, 12, 100, 11}));
      }
    }
    p2p_side_->Stop();
  }
}

// --- Battery start -----------------------------------------------------------

TEST_F(CameraP2p, BatteryStartKeepsOneSession) {
  sim::SimCamera& camera = StartCamera();
  Reports& r = NewReports();
  const loginInfo login = Login();
  const int id = device_net_work_createInstance(&login, kCameraLinkP2p);
  device_net_work_setEventCallback(id, &Reports::OnStatus, &r);
  device_net_work_setP2pModeCallback(id, &Reports::OnMode, &r);
  device_net_work_setParamCallback(id, &Reports::OnGet, &Reports::OnSet, &r);
  ASSERT_EQ(device_net_work_startBat(id), 1);
  ASSERT_TRUE(r.AwaitStatus(100));
  ASSERT_TRUE(r.AwaitGet(CGI_GET_PARAMS_USERS));
  // The losers close the sessions they got.
  ASSERT_TRUE(r.Await([&] { return p2p_side_->OpenSessions() == 1; }, 5s));
  EXPECT_EQ(r.Statuses(), (std::vector<int>{12, 100}));
  EXPECT_EQ(camera.CountLog("GET check_user.cgi"), 2u);
  EXPECT_EQ(device_net_work_stop(id), 1);
  // Final for the battery path: a new battery start connects nothing.
  EXPECT_EQ(device_net_work_startBat(id), 1);
  EXPECT_FALSE(r.Await([&] { return std::count(r.statuses.begin(), r.statuses.end(), 12) > 1; }, 300ms));
}

// --- The simulated camera's channels -------------------------------------------

// Channels 1 to 5 as a client reads and writes them, with plain requests.
TEST_F(CameraP2p, SimulatedCameraServesEveryChannel) {
  sim::SimCamera& camera = StartCamera();
  const int h = P2P_ConnectByServer(kDid, kCameraConnectDefault, 0, kP2PDefaultInitString);
  ASSERT_GE(h, 0);
  auto request = [&](const std::string& text) {
    Bytes m(kCameraCommandHeaderSize);
    WriteCameraCommandHeader({kCommandStartPlain, 0, static_cast<uint16_t>(text.size()), 0}, m.data());
    m.insert(m.end(), text.begin(), text.end());
    ASSERT_EQ(P2P_Write(h, kP2pChannelCommand, m.data(), static_cast<int>(m.size())), static_cast<int>(m.size()));
  };
  auto read = [&](int channel, size_t n) {
    Bytes out(n);
    int size = static_cast<int>(n);
    EXPECT_EQ(P2P_Read(h, channel, out.data(), &size, 5000), 0);
    return out;
  };
  auto frame = [&](int channel) {
    const Bytes head = read(channel, 32);
    uint32_t length;
    memcpy(&length, head.data() + 16, 4);
    Bytes f = head;
    const Bytes payload = read(channel, length);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
  };
  const std::string credentials = std::string("user=") + kUser + "&pwd=" + kPassword;
  request("GET livestream.cgi?" + credentials + "&streamid=10&substream=0 ");
  const Bytes video = frame(kP2pChannelVideo);
  EXPECT_EQ(video[4], sim::kVideoKeyFrame);
  EXPECT_EQ(video.size(), 32 + camera.Media().LiveClip()[0].payload.size());
  request("GET audiostream.cgi?" + credentials + "&streamid=1& ");
  EXPECT_EQ(frame(kP2pChannelAudio).size(), 32 + sim::kAudioBlockBytes);

  const std::optional<sim::CardFile> file = camera.CardFileCopy("20200301080000_0.h264");
  ASSERT_TRUE(file);
  request("GET livestream.cgi?streamid=4&filename=20200301080000_0.h264&offset=0&loginuse=admin&loginpas=" +
          std::string(kPassword) + "&" + credentials + "& ");
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(frame(kP2pChannelPlayback), file->frames[i]) << i;

  p2p_side_->PushAlarm(5);
  const Bytes alarm = read(kP2pChannelAlarm, 12);
  EXPECT_EQ(alarm, (Bytes{0x01, 0x0A, 0x40, 0x60, 4, 0, 0, 0, 5, 0, 0, 0}));

  Bytes talk(32 + 256, 0x11);
  std::fill(talk.begin(), talk.begin() + 32, 0);
  talk[4] = 8;
  talk[5] = 1;
  talk[17] = 1;  // 256
  ASSERT_EQ(P2P_Write(h, kP2pChannelTalk, talk.data(), static_cast<int>(talk.size())), 288);
  ASSERT_TRUE(camera.AwaitLog("talk frame: 256 bytes"));
  EXPECT_EQ(camera.TalkBlockSizes(), std::vector<size_t>{256});
  P2P_Close(h);
}

// The simulated camera's program with its P2P side: found by DID, answers
// the login, logs requests with their credentials replaced.
TEST_F(CameraP2p, SimulatedCameraProgramAnswersOverP2p) {
  const std::string program_path = std::string(QVT_BINARY_DIR) + "/testing/peers/sim_camera/sim_camera";
  peers::PeerProcess program(program_path, {"--address", "127.0.0.7", "--password", kPassword, "--did", kDid,
                                            "--p2p", "--p2p-plain"});
  std::vector<std::string> log;
  for (std::string line = program.Line(); !line.empty(); line = program.Line()) {
    log.push_back(line);
    if (line == std::string("p2p as ") + kDid) break;
  }
  ASSERT_FALSE(log.empty());
  ASSERT_EQ(log.back(), std::string("p2p as ") + kDid);
  // Its P2P side listens on 127.0.0.1 and hears searches on 127.0.0.255,
  // never on every address.
  EXPECT_EQ(peers::UdpBoundAddresses(kP2PLanSearchPort), (std::set<std::string>{"127.0.0.1", "127.0.0.255"}));
  Reports& r = NewReports();
  const int id = Online(r);
  EXPECT_EQ(r.Statuses(), (std::vector<int>{0, 12, 100}));
  device_net_work_destroyInstance(id);
  EXPECT_EQ(program.Stop(), 0);
  for (std::string line = program.Line(1000); !line.empty(); line = program.Line(1000)) {
    log.push_back(line);
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
  }
  EXPECT_NE(std::find(log.begin(), log.end(), "sim_camera: p2p: request coded plain"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "sim_camera: GET check_user.cgi?&loginuse=***&loginpas=***&user=***&pwd=***&"),
            log.end());
}

}  // namespace
