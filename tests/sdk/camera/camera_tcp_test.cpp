// The LAN camera link against the simulated camera on loopback, through the
// client's flat functions: every get code, sets read back, live frames
// routed and decoded, talk, audio, record search and playback, large
// answers and frames, and the camera's faults.
#include "sdk/camera/camera_tcp.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/camera/camera_client.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_packet.h"
#include "sdk/camera/camera_records.h"
#include "sdk/common/media_frame.h"
#include "sdk/media/adpcm.h"
#include "sdk/media/player_api.h"
#include "testing/peers/frame_stream/frame_stream.h"
#include "testing/peers/media_fixtures/media_fixtures.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "tests/sdk/camera/record_bytes.h"
#include "tests/sdk/camera/report_sink.h"

namespace {

using namespace std::chrono_literals;
namespace sim = peers::sim_camera;
using camera_test::As;
using camera_test::Bytes;
using camera_test::Record;

constexpr char kUser[] = "admin";
constexpr char kPassword[] = "s3cret-pw";

// Everything the connection reports, collected from its threads.
struct Reports : camera_test::ReportSink {
  // Keyed by code, so a second answer for the same code replaces the first; tests wait on the
  // key's presence and read the bytes with Get.
  std::map<int, Bytes> gets;             // the last record of each code
  // Every set result is appended, repeats included; the tests count pairs such as a code with
  // result 1 instead of looking at only the last one.
  std::vector<std::pair<int, int>> sets;  // (code, result)
  std::vector<int> statuses;
  std::vector<int> alarms;
  // Only the type byte and the full length are kept, not the bytes. For example, a type-36 frame
  // with an 8-byte payload is stored as (36, 40).
  std::vector<std::pair<uint8_t, int>> video;  // (type, length)
  std::vector<Bytes> audio;
  std::vector<Bytes> playback;
  std::vector<tag_STRU_SDCARD_RECORD_FILE> records;
  std::vector<std::pair<int, int>> log;  // (time, type)
  // Written through Add and read by OnVideo under the same guard, so a test can attach or detach
  // its player while frames keep arriving.
  int player = -1;                       // video frames go on into this play instance
  int pictures = 0;
  int picture_width = 0, picture_height = 0;

  // Waits until at least one answer for the code has been stored. It says nothing about which of
  // several answers arrived.
  bool AwaitGet(int code) {
    return Await([&] { return gets.count(code) > 0; });
  }
  // Copies the stored record out under the lock and yields an empty vector when the code never
  // answered, so a missing answer shows up as a size mismatch rather than a crash.
  Bytes Get(int code) {
    return Locked([&] { return gets.count(code) ? gets[code] : Bytes(); });
  }

  // The record is copied into the map right away, because the pointer is only valid for the
  // duration of the call.
  static void OnGet(int code, void* record, int size, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    const auto* bytes = static_cast<const uint8_t*>(record);
    r->Add([&] { r->gets[code] = Bytes(bytes, bytes + size); });
  }
  static void OnSet(int code, int result, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    r->Add([&] { r->sets.emplace_back(code, result); });
  }
  static void OnStatus(int status, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    r->Add([&] { r->statuses.push_back(status); });
  }
  static void OnAlarm(int code, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    r->Add([&] { r->alarms.push_back(code); });
  }
  // Byte 4 of the frame is taken as its type, the same place the talk frame header puts its type
  // byte.
  static void OnVideo(const void* frame, int length, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    const auto* bytes = static_cast<const uint8_t*>(frame);
    int player;
    // The player id is read inside Add and the frame is fed to the player after Add returns, so
    // decoding never runs inside the sink's guarded section.
    r->Add([&] {
      r->video.emplace_back(bytes[4], length);
      player = r->player;
    });
    // A negative id means no player is attached, which is the state before the live test starts
    // and after it detaches.
    if (player >= 0) x_player_inputData(player, bytes, length);
  }
  static void OnAudio(const void* frame, int length, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    const auto* bytes = static_cast<const uint8_t*>(frame);
    r->Add([&] { r->audio.emplace_back(bytes, bytes + length); });
  }
  static void OnPlayback(const void* frame, int length, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    const auto* bytes = static_cast<const uint8_t*>(frame);
    r->Add([&] { r->playback.emplace_back(bytes, bytes + length); });
  }
  static void OnRecord(const tag_STRU_SDCARD_RECORD_FILE* record, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    // The record is copied by value, since the pointer it arrives through is not kept.
    r->Add([&] { r->records.push_back(*record); });
  }
  // The first two arguments are ignored; only the time and type pairs are compared by the record
  // test.
  static void OnLog(int, int, int time, int type, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    r->Add([&] { r->log.emplace_back(time, type); });
  }
  // The pixel data is ignored; only the count and the last picture's size are kept for the decode
  // check.
  static void OnPicture(const uint8_t*, int width, int height, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    r->Add([&] {
      ++r->pictures;
      r->picture_width = width;
      r->picture_height = height;
    });
  }
};

// snprintf bounds the copy to the array's own size N and always ends it with a terminator, so a
// text that is too long is cut to N-1 characters instead of overrunning the field.
template <size_t N>
void Put(char (&field)[N], const char* text) {
  snprintf(field, N, "%s", text);
}

// Builds the credentials every connection in this file uses, aimed at loopback on the given port.
loginInfo Login(int port) {
  loginInfo login{};
  Put(login.szUser, kUser);
  Put(login.szPwd, kPassword);
  Put(login.szIp, "127.0.0.1");
  login.nPort = port;
  return login;
}

// A port on which nothing listens.
int ClosedPort() {
  // Binding a zeroed address with port 0 makes the kernel pick a free loopback port. getsockname
  // reads that port back, and closing the socket leaves nothing listening on it.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t size = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

// Gives the simulated camera the same user and password that Login sends, so requests from the
// client are accepted. The wrong-password test relies on this match being the only accepted pair.
sim::SimCameraOptions CameraOptions() {
  sim::SimCameraOptions options;
  options.identity.admin_user = kUser;
  options.identity.admin_password = kPassword;
  options.media.fps = 30;
  return options;
}

// The simulated camera on loopback and one LAN connection to it through
// the flat functions, its callbacks registered and started.
class LanCameraTest : public ::testing::Test {
 protected:
  // The server must be listening and the library initialised before Connect, because Connect
  // creates and starts the instance at once.
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    ASSERT_EQ(device_net_work_initLib(""), 1);
    id_ = Connect(server_.port());
    ASSERT_GE(id_, 0);
  }
  // Teardown runs in the reverse order of setup: the instance, then the library, then the server,
  // so no client thread is still talking to a stopped server.
  void TearDown() override {
    if (id_ >= 0) device_net_work_destroyInstance(id_);
    device_net_work_cleanupLib();
    server_.Stop();
    // The password never reached the camera's log.
    for (const std::string& line : camera_.LogLines()) {
      // The camera's log records each request it handled, so a password appearing in it would mean
      // a request carried it somewhere the test did not expect.
      EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    }
  }

  int Connect(int port) {
    const loginInfo login = Login(port);
    // A negative id is passed back unchanged, with no callbacks registered, and SetUp fails on it.
    const int id = device_net_work_createInstance(&login, kCameraLinkTcp);
    if (id < 0) return id;
    // Callbacks are registered before start so that reports from the running connection have a
    // sink from the first moment.
    device_net_work_setEventCallback(id, &Reports::OnStatus, &reports_);
    device_net_work_setAlarmCallback(id, &Reports::OnAlarm, &reports_);
    device_net_work_setParamCallback(id, &Reports::OnGet, &Reports::OnSet, &reports_);
    device_net_work_start(id);
    return id;
  }

  // Opens the live stream and waits until the camera streams.
  void OpenLive() {
    ASSERT_EQ(device_net_work_openStream(id_, 1, 0, &Reports::OnVideo, &reports_), 1);
    // The pre-increment makes each call wait for one more "open" line than the last, so a second
    // OpenLive in the same test does not return on the first stream's line.
    ASSERT_TRUE(camera_.AwaitLog("live stream 1/0 open", ++live_opened_));
    // Opening counts as done only once a first frame has reached the video callback, not merely
    // once the request was logged.
    ASSERT_TRUE(reports_.Await([&] { return !reports_.video.empty(); }));
  }

  // The payload is payload bytes of 0x5a, stamped with the camera's current time. The default of
  // zero bytes gives a bare header, which is enough for status frames.
  void PushLive(uint8_t type, size_t payload = 0) {
    const Bytes bytes(payload, 0x5a);
    camera_.PushLiveEvent(sim::CameraFrame(type, bytes.data(), bytes.size(), 0, camera_.NowMs()));
  }

  sim::SimCamera camera_{CameraOptions()};
  sim::LanServer server_{camera_};
  Reports reports_;
  int id_ = -1;
  size_t live_opened_ = 0;
};

// Record sizes of the get codes, as the command set gives them.
struct GetCase {
  int code;
  int size;
};
// Each entry pairs a get code with the byte size its callback record must have. The test below
// checks every entry in order and reports the failing code.
constexpr GetCase kGetCodes[] = {
    {8193, 332},  {8195, 384},  {8197, 272},  {8199, 332},   {8201, 524},  {8209, 56},
    {8211, 812},  {8214, 84},   {8216, 148},  {8225, 120},   {8229, 136},  {9985, 340},
    {9987, 264},  {9989, 68},   {9993, 4},    {9995, 136},   {9997, 4},    {10003, 1316},
    {10012, 36},  {10015, 3072}, {10018, 64}, {10027, 128},  {10029, 12},  {10031, 24},
    {10032, 644}, {10039, 4},   {10041, 4292}, {10042, 132}, {10043, 8},   {10046, 4},
    {10049, 448}, {10053, 4},   {10054, 4},   {10057, 28},   {24837, 64},
};

TEST_F(LanCameraTest, EveryGetCodeReachesItsCallbackWithItsRecordSize) {
  // The push-service list is reported only when it holds an entry.
  CameraPushServiceItem push{};
  // Without this entry the push-service get would never reach its callback, and the wait below
  // would time out.
  Put(push.access_id, "2100");
  Put(push.phone_id, "phone-1");
  push.used = 1;
  ASSERT_GT(device_net_work_setParam(id_, CGI_SET_XG_PARAMS, &push, sizeof(push)), 0);
  // All the gets are queued before any wait, so they go out on the one command thread one after
  // another.
  for (const GetCase& c : kGetCodes) ASSERT_GT(device_net_work_getParam(id_, c.code), 0) << c.code;
  ASSERT_GT(device_net_work_getParam(id_, CGI_WIFI_SCAN), 0);
  ASSERT_GT(device_net_work_getParam(id_, CGI_SNAPSHOT), 0);

  // Waits for every table code plus the two special ones. The wait still holds if a code answers
  // more than once, since only presence is tested.
  ASSERT_TRUE(reports_.Await([&] {
    for (const GetCase& c : kGetCodes) {
      if (!reports_.gets.count(c.code)) return false;
    }
    return reports_.gets.count(CGI_WIFI_SCAN) && reports_.gets.count(CGI_SNAPSHOT);
  }));
  for (const GetCase& c : kGetCodes) {
    // Get returns an empty vector for a missing code, so a code that never answered would fail
    // here with size 0 instead of crashing.
    EXPECT_EQ(reports_.Get(c.code).size(), static_cast<size_t>(c.size)) << c.code;
  }
  // A few values, the camera's answer quirks among them.
  const auto status = As<tag_STRU_STATUS_PARAMS>(reports_.Get(CGI_GET_STATUS));
  EXPECT_STREQ(status.mac, "00:11:22:33:44:55");  // the Wi-Fi MAC comes first in the answer
  EXPECT_STREQ(status.deviceid, "SIMC-000001-ABCDE");
  const auto network = As<tag_STRU_NETWORK_PARAMS>(reports_.Get(CGI_GET_PARAMS_NETWORK));
  EXPECT_EQ(network.port, 81);
  const auto presets = As<tagPresetStatusList>(reports_.Get(CGI_GET_PRESET_STATUS));
  EXPECT_EQ(presets.num, 16);  // " num=" with its blank
  const auto pushes = As<CameraPushServiceList>(reports_.Get(CGI_GET_XG_PARAMS));
  EXPECT_EQ(pushes.num, 1);
  EXPECT_STREQ(pushes.items[0].phone_id, "phone-1");

  // The scan's answer starts the result request, reported as the scan.
  const Bytes scan = reports_.Get(CGI_WIFI_SCAN);
  ASSERT_EQ(scan.size(), sizeof(tag_STRU_WIFI_SEARCH_RESULT_LIST));
  const auto* list = reinterpret_cast<const tag_STRU_WIFI_SEARCH_RESULT_LIST*>(scan.data());
  EXPECT_EQ(list->wifiCount, 3);
  EXPECT_STREQ(list->wifi[0].ssid, "HomeNet");  // "ap_ssid[0] =" with the blank
  EXPECT_EQ(list->wifi[1].channel, 11);
  // The follow-up result request is folded into the scan's report, so nothing is stored under the
  // result code itself.
  EXPECT_FALSE(reports_.Locked([&] { return reports_.gets.count(CGI_GET_WIFI_SCAN_RESULT) > 0; }));

  const Bytes jpeg = reports_.Get(CGI_SNAPSHOT);
  ASSERT_GT(jpeg.size(), 4u);
  // 0xFF 0xD8 is the JPEG start-of-image marker, so these two checks confirm the snapshot answer
  // is the image itself.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
}

// One set and the get that reads it back.
struct SetCase {
  // Used with SCOPED_TRACE so a failing check names the case, and with the failure of an ASSERT
  // while queueing.
  const char* name;
  int set_code;
  Bytes record;
  int get_code;
  std::function<void(const Bytes&)> check;
};

// Each case builds a zeroed record, fills only the fields under test, and keeps a check that reads
// the fields back from the get's record. Fields left zero also act as expected values, such as
// dhcp and ntp_enable.
std::vector<SetCase> SetCases() {
  std::vector<SetCase> cases;
  {
    tag_STRU_WIFI_PARAMS wifi{};
    wifi.enable = 1;
    Put(wifi.ssid, "Attic");
    Put(wifi.wpa_psk, "wifi-secret");
    wifi.authtype = 3;
    wifi.channel = 11;
    cases.push_back({"set_wifi (result=\"ok\", reboot follows)", CGI_SET_WIFI, Record(wifi),
                     CGI_GET_PARAMS_WIFI, [](const Bytes& b) {
                       const auto got = As<tag_STRU_WIFI_PARAMS>(b);
                       EXPECT_EQ(got.enable, 1);
                       EXPECT_STREQ(got.ssid, "Attic");
                       EXPECT_STREQ(got.wpa_psk, "wifi-secret");
                       EXPECT_EQ(got.authtype, 3);
                       EXPECT_EQ(got.channel, 11);
                     }});
  }
  {
    tag_STRU_USER_INFO users{};
    Put(users.user1, "guest");
    Put(users.pwd1, "g1");
    // Slot 3 keeps the account this fixture logs in with, so the later commands in the same test
    // still authenticate after the user list is replaced.
    Put(users.user3, kUser);
    Put(users.pwd3, kPassword);
    cases.push_back({"set_users", CGI_SET_USERS, Record(users), CGI_GET_PARAMS_USERS,
                     [](const Bytes& b) {
                       const auto got = As<tag_STRU_USER_INFO>(b);
                       EXPECT_STREQ(got.user1, "guest");
                       EXPECT_STREQ(got.pwd1, "g1");
                       EXPECT_STREQ(got.user3, kUser);
                     }});
  }
  {
    tag_STRU_NETWORK_PARAMS net{};
    Put(net.ipaddr, "127.0.0.9");
    Put(net.netmask, "255.255.255.0");
    Put(net.gatway, "127.0.0.1");
    Put(net.dns1, "127.0.0.53");
    Put(net.dns2, "127.0.0.54");
    net.port = 8081;
    cases.push_back({"set_network", CGI_SET_NETWORK, Record(net), CGI_GET_PARAMS_NETWORK,
                     [](const Bytes& b) {
                       const auto got = As<tag_STRU_NETWORK_PARAMS>(b);
                       EXPECT_STREQ(got.ipaddr, "127.0.0.9");
                       EXPECT_STREQ(got.dns2, "127.0.0.54");
                       EXPECT_EQ(got.dhcp, 0);
                       EXPECT_EQ(got.port, 8081);
                     }});
  }
  {
    tag_STRU_DATETIME_PARAMS clock{};
    clock.tz = -3600;
    Put(clock.ntp_svr, "ntp.lan");
    clock.dst_enable = 1;
    clock.dst_time = 60;
    cases.push_back({"set_datetime", CGI_SET_DATETIME, Record(clock), CGI_GET_PARAMS_DATETIME,
                     [](const Bytes& b) {
                       const auto got = As<tag_STRU_DATETIME_PARAMS>(b);
                       EXPECT_EQ(got.tz, -3600);
                       EXPECT_STREQ(got.ntp_svr, "ntp.lan");
                       EXPECT_EQ(got.ntp_enable, 0);
                       EXPECT_EQ(got.dst_enable, 1);
                       // The camera fills in its current time on read. The lower bound only
                       // confirms it is a real clock value and not zero.
                       EXPECT_GT(got.now, 1500000000);
                     }});
  }
  {
    tag_STRU_PTZ_PARAMS misc{};
    misc.led_mode = 0;
    misc.ptz_patrol_rate = 7;
    misc.ptz_run_times = 3;
    cases.push_back({"set_misc (status=0)", CGI_SET_MISC, Record(misc), CGI_GET_MISC,
                     [](const Bytes& b) {
                       const auto got = As<tag_STRU_PTZ_PARAMS>(b);
                       EXPECT_EQ(got.led_mode, 0);
                       EXPECT_EQ(got.ptz_patrol_rate, 7);
                       EXPECT_EQ(got.ptz_run_times, 3);
                     }});
  }
  {
    CameraControlParam control{};
    control.param = 1;
    control.value = 200;
    cases.push_back({"camera_control (status=0)", CGI_CAMERA_CONTROL, Record(control),
                     CGI_GET_CAMERA_PARAMS, [](const Bytes& b) {
                       EXPECT_EQ(As<tag_STRU_CAMERA_PARAMS>(b).vbright, 200);
                     }});
  }
  {
    CameraAliasParam alias{};
    Put(alias.alias, "porch");
    cases.push_back({"set_alias", CGI_SET_ALIAS, Record(alias), CGI_GET_STATUS,
                     [](const Bytes& b) { EXPECT_STREQ(As<tag_STRU_STATUS_PARAMS>(b).alias, "porch"); }});
  }
  {
    tag_STRU_ALARM_PARAMS alarm{};
    alarm.motion_armed = 1;
    alarm.motion_sensitivity = 8;
    alarm.schedule_mon_1 = 0x00ff00ff;
    alarm.call_sound = 1;
    cases.push_back({"set_alarm", CGI_SET_ALARM, Record(alarm), CGI_GET_PARAMS_ALARM,
                     [](const Bytes& b) {
                       const auto got = As<tag_STRU_ALARM_PARAMS>(b);
                       EXPECT_EQ(got.motion_armed, 1);
                       EXPECT_EQ(got.motion_sensitivity, 8);
                       EXPECT_EQ(got.schedule_mon_1, 0x00ff00ff);
                       EXPECT_EQ(got.schedule_sun_0, 0);
                       EXPECT_EQ(got.call_sound, 1);
                     }});
  }
  {
    tagAlarmTimes times{};
    // Only day 2, segment 1 is set. The check on day 6, segment 3 confirms the other segments stay
    // zero.
    times.segments[2][1] = {8, 30, 17, 45};
    cases.push_back({"set_alarm_times", CGI_SET_ALARM_TIMES, Record(times), CGI_GET_ALARM_TIMES,
                     [](const Bytes& b) {
                       const auto got = As<tagAlarmTimes>(b);
                       EXPECT_EQ(got.segments[2][1].starthour, 8);
                       EXPECT_EQ(got.segments[2][1].endmin, 45);
                       EXPECT_EQ(got.segments[6][3].endhour, 0);
                     }});
  }
  {
    tagAreaAlarmSwitch areas{};
    for (int& s : areas.alarmswitch) s = 1;
    // Switches 0 to 15 are checked at both ends: the one cleared entry is still 0 and the last one
    // is still 1.
    areas.alarmswitch[5] = 0;
    cases.push_back({"set_area_alarm_switch", CGI_SET_AREA_ALARM_SWITCH, Record(areas),
                     CGI_GET_AREA_ALARM_SWITCH, [](const Bytes& b) {
                       const auto got = As<tagAreaAlarmSwitch>(b);
                       EXPECT_EQ(got.alarmswitch[5], 0);
                       EXPECT_EQ(got.alarmswitch[15], 1);
                     }});
  }
  {
    // The item is set by number, and the camera stores it at that index of the list with its
    // in-use flag raised.
    CameraAlarmPtzItem item{};
    item.number = 3;
    item.zone = 2;
    Put(item.name, "door");
    cases.push_back({"set_alarm_ptz", CGI_SET_ALARM_PTZ, Record(item), CGI_GET_ALARM_PTZ,
                     [](const Bytes& b) {
                       const auto got = As<CameraAlarmPtzList>(b);
                       EXPECT_EQ(got.items[3].using_, 1);
                       EXPECT_EQ(got.items[3].zone, 2);
                       EXPECT_STREQ(got.items[3].name, "door");
                     }});
  }
  {
    tagSTRU_ALARM_CAM_CODE learn{};
    learn.zone = 2;
    learn.sit = 1;
    cases.push_back({"set_alarm_cam", CGI_SET_ALARM_CAM, Record(learn), CGI_GET_ALARMPNP_CAM,
                     [](const Bytes& b) {
                       const auto got = As<tagSTRU_ALARM_CAM_LIST>(b);
                       EXPECT_EQ(got.list[2][1].alarmCam, 1);
                       // The key is filled in by the camera on learning, so only its being
                       // non-empty is checked.
                       EXPECT_STRNE(got.list[2][1].alarmKey, "");
                       EXPECT_EQ(got.list[2][0].alarmCam, 0);
                     }});
  }
  {
    tagBatDoorStatus bell{};
    bell.pir_enable = 1;
    bell.bat_low_alert = 15;
    cases.push_back({"set_bat_doorbell_param", CGI_SET_BAT_DOORBELL_PARAM, Record(bell),
                     CGI_GET_BAT_DOORBELL_PARAM, [](const Bytes& b) {
                       const auto got = As<tagBatDoorStatus>(b);
                       EXPECT_EQ(got.pir_enable, 1);
                       EXPECT_EQ(got.bat_low_alert, 15);
                     }});
  }
  return cases;
}

TEST_F(LanCameraTest, SetThenGetReadsTheNewValue) {
  const std::vector<SetCase> cases = SetCases();
  // Queued back to back: one command thread sends them in order.
  for (const SetCase& c : cases) {
    ASSERT_GT(device_net_work_setParam(id_, c.set_code, c.record.data(),
                                       static_cast<int>(c.record.size())),
              0)
        << c.name;
    ASSERT_GT(device_net_work_getParam(id_, c.get_code), 0) << c.name;
  }
  // The status record of the alias case is read after the others' sets.
  ASSERT_TRUE(reports_.Await([&] {
    for (const SetCase& c : cases) {
      if (!reports_.gets.count(c.get_code)) return false;
    }
    // The count uses at least, not equal, because the Wi-Fi and user sets add reboot results of
    // their own to the same vector.
    return reports_.sets.size() >= cases.size();
  }));
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sets = reports_.Locked([&] { return reports_.sets; });
    // Every case's set must appear with result 1. Its position does not matter, since reboot
    // results come in between.
    EXPECT_NE(std::find(sets.begin(), sets.end(), std::make_pair(c.set_code, 1)), sets.end());
    c.check(reports_.Get(c.get_code));
  }
  // A saved Wi-Fi setting and user list are followed by a reboot request.
  ASSERT_TRUE(reports_.Await([&] {
    // Exactly two reboot results are expected, one after the Wi-Fi set and one after the user set,
    // and the camera must have counted the same two reboots.
    return std::count(reports_.sets.begin(), reports_.sets.end(), std::make_pair(9984, 1)) == 2;
  }));
  EXPECT_EQ(camera_.Reboots(), 2);
  // A refused set is reported as such.
  tagSTRU_ALARM_CAM_CODE bad{};
  // The camera refuses this record; the check expects result 0 exactly once under the code the
  // test counts.
  bad.zone = 9;
  ASSERT_GT(device_net_work_setParam(id_, CGI_SET_ALARM_CAM, &bad, sizeof(bad)), 0);
  EXPECT_TRUE(reports_.Await([&] {
    return std::count(reports_.sets.begin(), reports_.sets.end(), std::make_pair(10005, 0)) == 1;
  }));
}

// A blank, "&", "#" or "%" in a value goes out escaped and the camera reads
// the value back whole: a name or a mail address with them is stored as typed.
TEST_F(LanCameraTest, ValuesWithBlanksAndAmpersandsAreStoredWhole) {
  CameraAliasParam alias{};
  // strcpy is used because each text fits its field. The alias holds a blank, an ampersand, a hash
  // and a percent sign all at once.
  strcpy(alias.alias, "Hall & stairs #2 100%");
  ASSERT_GT(device_net_work_setParam(id_, CGI_SET_ALIAS, &alias, sizeof(alias)), 0);
  tag_STRU_MAIL_PARAMS mail{};
  strcpy(mail.sender, "Jo & Al <jo@mail.lan>");
  strcpy(mail.svr, "smtp.lan");
  strcpy(mail.user, "jo al");
  strcpy(mail.pwd, "p#w%d&1");
  mail.port = 25;
  ASSERT_GT(device_net_work_setParam(id_, CGI_SET_MAIL, &mail, sizeof(mail)), 0);
  ASSERT_GT(device_net_work_getParam(id_, CGI_GET_STATUS), 0);
  ASSERT_GT(device_net_work_getParam(id_, CGI_GET_PARAMS_MAIL), 0);
  ASSERT_TRUE(reports_.AwaitGet(CGI_GET_STATUS));
  ASSERT_TRUE(reports_.AwaitGet(CGI_GET_PARAMS_MAIL));
  EXPECT_STREQ(As<tag_STRU_STATUS_PARAMS>(reports_.Get(CGI_GET_STATUS)).alias, "Hall & stairs #2 100%");
  const auto got = As<tag_STRU_MAIL_PARAMS>(reports_.Get(CGI_GET_PARAMS_MAIL));
  EXPECT_STREQ(got.sender, "Jo & Al <jo@mail.lan>");
  EXPECT_STREQ(got.user, "jo al");
  EXPECT_STREQ(got.pwd, "p#w%d&1");
  EXPECT_EQ(got.port, 25);
  // The log shows the escaped request: blank as %20, & as %26, # as %23 and % as %25. It is
  // matched exactly once, so the value was neither left raw nor escaped twice.
  EXPECT_EQ(camera_.CountLog("set_alias.cgi?alias=Hall%20%26%20stairs%20%232%20100%25&"), 1u);
}

TEST_F(LanCameraTest, LiveFramesBecomeStatusesAlarmsAndDecodedVideo) {
  // The player is created, given its picture callback and started before the stream opens, so
  // frames fed by OnVideo are decoded from the first one.
  ASSERT_EQ(x_player_initLib(), 1);
  const int player = x_player_createPlayInstance(0, 0);
  ASSERT_GE(player, 0);
  ASSERT_EQ(x_player_setYUVCallback(player, &Reports::OnPicture, &reports_), 1);
  ASSERT_EQ(x_player_startVideo(player), 1);
  // Set through Add because OnVideo reads it from the connection's thread.
  reports_.Add([&] { reports_.player = player; });

  // Standard output is captured only around the open, which is where the client prints its live
  // request.
  testing::internal::CaptureStdout();
  OpenLive();
  const std::string console = testing::internal::GetCapturedStdout();
  // The live request went to the console without the credentials.
  EXPECT_NE(console.find("livestream.cgi?user=***&pwd=***&streamid=1&substream=0"),
            std::string::npos)
      << console;
  EXPECT_EQ(console.find(kPassword), std::string::npos);
  // Opening the stream reports status 100 and nothing else before the pushed status frames.
  EXPECT_EQ(reports_.Locked([&] { return reports_.statuses; }), std::vector<int>{100});

  // At least three decoded pictures at 320x180 show that frames routed to the video callback were
  // also fed to the player.
  ASSERT_TRUE(reports_.Await([&] { return reports_.pictures >= 3; }));
  EXPECT_EQ(reports_.picture_width, 320);
  EXPECT_EQ(reports_.picture_height, 180);

  // Types 200 to 204 come out on the status callback as 1, 2, 3, 4, 1, after the initial 100.
  // Types 32, 33 and 35 go to the alarm callback with their type as the code.
  for (uint8_t type : {200, 201, 202, 203, 204}) PushLive(type);
  for (uint8_t type : {32, 33, 35}) PushLive(type, 4);
  PushLive(36, 8);  // not an alarm: on to the video callback
  // Six statuses means the opening 100 plus the five pushed ones.
  ASSERT_TRUE(reports_.Await([&] { return reports_.statuses.size() >= 6 && reports_.alarms.size() >= 3; }));
  EXPECT_EQ(reports_.Locked([&] { return reports_.statuses; }), (std::vector<int>{100, 1, 2, 3, 4, 1}));
  EXPECT_EQ(reports_.Locked([&] { return reports_.alarms; }), (std::vector<int>{32, 33, 35}));
  ASSERT_TRUE(reports_.Await([&] {
    // A type-36 frame with an 8-byte payload arrives as length 40, so the reported length includes
    // a 32-byte header.
    return std::count(reports_.video.begin(), reports_.video.end(), std::make_pair<uint8_t, int>(36, 40)) == 1;
  }));
  for (const auto& [type, length] : reports_.Locked([&] { return reports_.video; })) {
    // No status type and no type from 32 to 35 may ever reach the video callback.
    EXPECT_FALSE(type >= 200 || (type >= 32 && type <= 35)) << int(type);
  }

  ASSERT_EQ(device_net_work_closeStream(id_), 1);
  EXPECT_TRUE(camera_.AwaitLog("live stream closed"));
  // The player is detached before cleanupLib so a late frame is not fed into a freed instance.
  reports_.Add([&] { reports_.player = -1; });
  x_player_cleanupLib();
}

TEST_F(LanCameraTest, TalkBlocksReachTheCameraWhole) {
  OpenLive();
  // 2048 samples of a 440 Hz tone at 8000 Hz are cut into four 512-sample blocks. Each block
  // encodes to 256 bytes, at 4 bits per sample.
  const std::vector<int16_t> pcm = qvt::fixtures::SinePcm(440.0, 8000.0, 512 * 4);
  Bytes sent;
  for (int i = 0; i < 4; ++i) {
    uint8_t block[256];
    AdpcmEncodeBlock(pcm.data() + 512 * i, 512, block);
    EXPECT_EQ(device_net_work_sendTalkData(id_, block, sizeof(block)), 1);
    sent.insert(sent.end(), block, block + sizeof(block));
  }
  // The wait is for the fourth talk-frame line, so all four blocks have arrived before their sizes
  // and bytes are compared.
  ASSERT_TRUE(camera_.AwaitLog("talk frame: 256 bytes", 4));
  EXPECT_EQ(camera_.TalkBlockSizes(), std::vector<size_t>(4, 256));
  // The concatenated payload the camera received must equal the sent blocks byte for byte and in
  // order.
  EXPECT_EQ(camera_.TalkPayload(), sent);
  // Nothing to send, or more than a talk frame takes.
  const Bytes big(kTcpTalkBlockMax + 1, 1);
  // One byte over kTcpTalkBlockMax is refused with 0, and so is a null buffer. Neither reaches the
  // camera.
  EXPECT_EQ(device_net_work_sendTalkData(id_, big.data(), static_cast<int>(big.size())), 0);
  EXPECT_EQ(device_net_work_sendTalkData(id_, nullptr, 256), 0);
}

TEST_F(LanCameraTest, AudioStreamDeliversAdpcmFrames) {
  ASSERT_EQ(device_net_work_openAudio(id_, 1, &Reports::OnAudio, &reports_), 1);
  ASSERT_TRUE(reports_.Await([&] { return reports_.audio.size() >= 2; }));
  // The second frame is checked, so both the header's frame number (1) and a payload past the
  // first frame are tested.
  const Bytes frame = reports_.Locked([&] { return reports_.audio[1]; });
  ASSERT_EQ(frame.size(), kMediaFrameHeaderSize + kAudioFramePayload);
  const MediaFrameHeader h = ReadMediaFrameHeader(frame.data());
  EXPECT_EQ(h.type, kFrameAudio);
  EXPECT_EQ(h.frame_number, 1u);
  // Each ADPCM byte decodes to two samples, hence a buffer twice the payload size.
  std::vector<int16_t> pcm(kAudioFramePayload * 2);
  AdpcmDecodeBlock(frame.data() + kMediaFrameHeaderSize, kAudioFramePayload, pcm.data());
  // A peak above 4000 tells the tone apart from silence or noise.
  EXPECT_GT(*std::max_element(pcm.begin(), pcm.end()), 4000);  // the tone, not silence
  ASSERT_EQ(device_net_work_closeAudio(id_), 1);
  EXPECT_TRUE(camera_.AwaitLog("audio stream closed"));
}

TEST_F(LanCameraTest, RecordSearchLogAndPlayback) {
  device_net_work_setSearchRecordCallback(id_, &Reports::OnRecord, &reports_);
  device_net_work_setPlaybackCallback(id_, &Reports::OnPlayback, &reports_);
  // February to April 2020 in local time: the card's day lies inside
  // whatever the time zone.
  _Search_File_t search{};
  search.start = {2020, 2, 1, 0, 0, 0};
  search.end = {2020, 4, 1, 0, 0, 0};
  ASSERT_GT(device_net_work_searchRecordFile(id_, &search), 0);
  ASSERT_GT(device_net_work_searchDeviceLog(id_, &search, &Reports::OnLog, &reports_), 0);
  // The search must yield three records and the log search three entries; both callbacks run on
  // the connection's threads, so the wait covers both.
  ASSERT_TRUE(reports_.Await([&] { return reports_.records.size() == 3 && reports_.log.size() == 3; }));
  const auto records = reports_.Locked([&] { return reports_.records; });
  EXPECT_STREQ(records[1].name, "20200301123000_1.h264");
  EXPECT_EQ(records[1].alarm, 1);
  EXPECT_EQ(records[1].total, 3);
  EXPECT_EQ(records[1].number, 2);
  EXPECT_EQ(records[1].time, 1583065800u);
  EXPECT_EQ(reports_.Locked([&] { return reports_.log[0]; }), std::make_pair(1583049660, 32));

  const std::optional<sim::CardFile> file = camera_.CardFileCopy(records[1].name);
  ASSERT_TRUE(file);
  // The size in the search record must match the card file's own byte size.
  EXPECT_EQ(static_cast<uint64_t>(records[1].size), file->Size());
  tagRecordFilePlay play{};
  Put(play.szFilename, records[1].name);
  play.streamid = 4;
  ASSERT_EQ(device_net_work_playRecord(id_, &play), 1);
  // Streamid 4 plays the file. The frames delivered must equal the card file's frames in number,
  // order and content.
  ASSERT_TRUE(reports_.Await([&] { return reports_.playback.size() == file->frames.size(); }));
  EXPECT_EQ(reports_.Locked([&] { return reports_.playback; }), file->frames);

  // Stop: the request goes out on a connection that closes at once.
  play.streamid = kRecordPlayStop;
  // The same call with kRecordPlayStop stops playback, and the camera logs the stop against the
  // same file name.
  ASSERT_EQ(device_net_work_playRecord(id_, &play), 1);
  EXPECT_TRUE(camera_.AwaitLog("playback stop 20200301123000_1.h264"));
  // From a byte position: the frames from there on.
  reports_.Add([&] { reports_.playback.clear(); });
  play.streamid = 4;
  // The offset is the byte size of the first two frames. Playback must then start at frame 2 and
  // deliver frames.size() - 2 frames.
  play.offset = static_cast<int>(file->frames[0].size() + file->frames[1].size());
  ASSERT_EQ(device_net_work_playRecord(id_, &play), 1);
  ASSERT_TRUE(reports_.Await([&] { return reports_.playback.size() == file->frames.size() - 2; }));
  EXPECT_EQ(reports_.Locked([&] { return reports_.playback.front(); }), file->frames[2]);
  // A null play request is refused with 0.
  EXPECT_EQ(device_net_work_playRecord(id_, nullptr), 0);
}

TEST_F(LanCameraTest, LargeAnswersAndLargestFramesKeepTheLinkGoing) {
  // Forces a snapshot of at least 600 KiB, larger than any other answer in these tests.
  camera_.SetSnapshotMinBytes(600 * 1024);
  ASSERT_GT(device_net_work_getParam(id_, CGI_SNAPSHOT), 0);
  // The ONVIF get is queued after the snapshot on the same command thread, so once it has answered
  // the snapshot answer is complete.
  ASSERT_GT(device_net_work_getParam(id_, CGI_GET_ONVIF), 0);
  ASSERT_TRUE(reports_.AwaitGet(CGI_GET_ONVIF));
  const Bytes jpeg = reports_.Get(CGI_SNAPSHOT);
  ASSERT_GE(jpeg.size(), 600u * 1024);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  // 0xFF 0xD9 is the JPEG end-of-image marker, so the large answer arrived in full. A real decode
  // then confirms the bytes in between.
  EXPECT_EQ(jpeg.back(), 0xD9);
  qvt::fixtures::Planes planes;
  EXPECT_TRUE(qvt::fixtures::DecodeJpeg(jpeg, &planes));

  OpenLive();
  // A frame carrying the largest payload must arrive as kMaxFrameSize, which is payload plus
  // header.
  PushLive(kFrameH264P, kMaxFramePayload);
  ASSERT_TRUE(reports_.Await([&] {
    return std::count(reports_.video.begin(), reports_.video.end(),
                      std::make_pair<uint8_t, int>(kFrameH264P, static_cast<int>(kMaxFrameSize))) == 1;
  }));
  // One byte more is out of step: the link closes the stream and goes on.
  const Bytes some(64, 1);
  // The header claims a payload one byte larger than kMaxFramePayload while carrying only 64
  // bytes. The client drops the live stream rather than the connection.
  camera_.PushLiveEvent(sim::CameraFrame(kFrameH264P, some.data(), some.size(), 0, 0, kMaxFramePayload + 1));
  ASSERT_TRUE(camera_.AwaitLog("live stream closed"));
  // A get still answers after the stream is dropped, and a fresh OpenLive works. The video log is
  // cleared first so OpenLive's wait needs a new frame.
  ASSERT_GT(device_net_work_getParam(id_, CGI_GET_RTSP), 0);
  EXPECT_TRUE(reports_.AwaitGet(CGI_GET_RTSP));
  reports_.Add([&] { reports_.video.clear(); });
  OpenLive();
}

TEST_F(LanCameraTest, CameraFaultsDropCommandsButNeverStallTheLink) {
  sim::Faults faults;
  faults.close_early = true;
  camera_.SetFaults(faults);
  ASSERT_GT(device_net_work_getParam(id_, CGI_GET_STATUS), 0);
  // The status answer is cut short, so that get is dropped without ever reaching its callback.
  ASSERT_TRUE(camera_.AwaitLog("closing the answer early"));

  faults = {};
  faults.answer_delay_ms = 100;
  // The next answer comes late and 97 bytes at a time, yet it is still reassembled and reported.
  faults.trickle_bytes = 97;
  camera_.SetFaults(faults);
  ASSERT_GT(device_net_work_getParam(id_, CGI_GET_PARAMS_WIFI), 0);
  ASSERT_TRUE(reports_.AwaitGet(CGI_GET_PARAMS_WIFI));
  // Checked after the Wi-Fi answer has arrived: the dropped status get was never retried or
  // reported late.
  EXPECT_FALSE(reports_.Locked([&] { return reports_.gets.count(CGI_GET_STATUS) > 0; }));

  // A camera that stops answering: Stop still ends the exchange.
  faults = {};
  faults.stall_answers = true;
  camera_.SetFaults(faults);
  ASSERT_GT(device_net_work_getParam(id_, CGI_GET_ONVIF), 0);
  ASSERT_TRUE(camera_.AwaitLog("stalling the answer"));
  // Stop returns while the camera is still holding the answer, and later gets are refused with 0
  // until start is called again.
  ASSERT_EQ(device_net_work_stop(id_), 1);
  EXPECT_EQ(device_net_work_getParam(id_, CGI_GET_ONVIF), 0);  // refused while stopped
  // Released only after the stop, so the stalled ONVIF answer never reaches the callback even
  // after the restart.
  camera_.ReleaseStalls();
  ASSERT_EQ(device_net_work_start(id_), 1);
  ASSERT_GT(device_net_work_getParam(id_, CGI_GET_RTSP), 0);
  EXPECT_TRUE(reports_.AwaitGet(CGI_GET_RTSP));
  EXPECT_FALSE(reports_.Locked([&] { return reports_.gets.count(CGI_GET_ONVIF) > 0; }));

  // Streams that stall or end early just stop delivering.
  faults = {};
  faults.close_streams_after = 3;
  camera_.SetFaults(faults);
  OpenLive();
  ASSERT_TRUE(camera_.AwaitLog("closing the stream after 3 frames"));
  // The camera closes after three frames and exactly three reach the callback; the count is
  // compared at equality, not at least.
  EXPECT_TRUE(reports_.Await([&] { return reports_.video.size() == 3; }));
}

TEST_F(LanCameraTest, WrongPasswordIsReportedByTheLiveStream) {
  // Same address and user as the fixture's connection, but with a wrong password, reported to a
  // separate sink.
  const loginInfo login = [&] {
    loginInfo l = Login(server_.port());
    Put(l.szPwd, "wrong");
    return l;
  }();
  Reports other;
  const int id = device_net_work_createInstance(&login, kCameraLinkTcp);
  ASSERT_GE(id, 0);
  device_net_work_setEventCallback(id, &Reports::OnStatus, &other);
  device_net_work_setParamCallback(id, &Reports::OnGet, &Reports::OnSet, &other);
  device_net_work_start(id);
  ASSERT_EQ(device_net_work_openStream(id, 1, 0, &Reports::OnVideo, &other), 1);
  ASSERT_TRUE(other.Await([&] { return other.statuses.size() >= 2; }));
  // The opening 100 is followed by status 1 once the camera rejects the live request.
  EXPECT_EQ(other.Locked([&] { return other.statuses; }), (std::vector<int>{100, 1}));
  // Commands are refused by the camera: a set reports 0, a get nothing.
  ASSERT_GT(device_net_work_getParam(id, CGI_SET_FORMATSD), 0);
  ASSERT_GT(device_net_work_getParam(id, CGI_GET_RTSP), 0);
  ASSERT_TRUE(other.Await([&] { return !other.sets.empty(); }));
  EXPECT_EQ(other.Locked([&] { return other.sets; }), (std::vector<std::pair<int, int>>{{8228, 0}}));
  ASSERT_TRUE(camera_.AwaitLog("refused get_rtsp.cgi"));
  device_net_work_destroyInstance(id);
  // Checked after destroy, so a late answer cannot appear after the check.
  EXPECT_FALSE(other.Locked([&] { return other.gets.count(CGI_GET_RTSP) > 0; }));
}

// Requests fill one 8192-byte queue element at most.
TEST_F(LanCameraTest, CommandTextsUpToTheElementSizeAreQueued) {
  // The request of serial_input.cgi grows with its text: find the texts
  // whose requests are 8172 and 8173 bytes long.
  CAPCameraPacket packet;
  packet.SetUser(kUser, kPassword);
  packet.SetHost("127.0.0.1", server_.port());
  packet.SetHttpFlag(1);
  // Builds the same request the client would build offline and returns its length, failing the
  // test if the build is refused.
  auto request_length = [&](const std::string& text) {
    std::vector<char> out(kCameraRequestCapacity);
    int length = 0;
    EXPECT_EQ(packet.BuildCommand(CGI_SERIAL_INPUT, text.c_str(), static_cast<int>(text.size()),
                                  out.data(), out.size(), &length),
              1);
    return length;
  };
  std::string text(8000, 'a');
  // Each added 'a' adds one byte to the request. For example, if 8000 letters give an 8120-byte
  // request, the text grows by 52 letters to 8052 and the request reaches exactly 8172.
  text.resize(text.size() + 8172 - request_length(text), 'a');
  ASSERT_EQ(request_length(text), 8172);

  testing::internal::CaptureStdout();
  const std::string longer = text + "a";
  // One letter more makes an 8173-byte request. It is refused with 0 and the client prints its
  // over-length message.
  EXPECT_EQ(device_net_work_setParam(id_, CGI_SERIAL_INPUT, longer.c_str(),
                                     static_cast<int>(longer.size())),
            0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("command large than MAX_COMMAND_LEN"),
            std::string::npos);
  // The 8172-byte request is accepted and setParam returns 8192. The camera must store the text
  // whole, with all its letters.
  EXPECT_EQ(device_net_work_setParam(id_, CGI_SERIAL_INPUT, text.c_str(),
                                     static_cast<int>(text.size())),
            8192);
  EXPECT_TRUE(reports_.Await([&] { return !reports_.sets.empty(); }));
  EXPECT_EQ(camera_.SettingText("serial_last"), text);

  // No battery start and no file transfer on this link.
  EXPECT_EQ(device_net_work_startBat(id_), 0);
  tagSTRU_TRANSMIT_FILE transfer{};
  EXPECT_EQ(device_net_work_transmitFile(id_, &transfer), 0);
}

// The camera's side of every command the client can build: none is unknown.
TEST_F(LanCameraTest, TheCameraAnswersEveryCommandTheClientSends) {
  CAPCameraPacket packet;
  packet.SetUser(kUser, kPassword);
  // Those that clear the card or the settings go last.
  std::vector<CameraCommandInfo> commands(CameraCommands().begin(), CameraCommands().end());
  std::stable_partition(commands.begin(), commands.end(), [](const CameraCommandInfo& c) {
    return c.code != CGI_SET_FORMATSD && c.code != CGI_RESTORE_FACTORY;
  });
  for (const CameraCommandInfo& c : commands) {
    // Skipped: entries without a CGI, those that send no request, and record playback, which runs
    // on its own stream.
    if (!c.cgi || c.op == CameraRequestOp::kNone || c.op == CameraRequestOp::kPlayRecord) continue;
    SCOPED_TRACE(c.cgi);
    std::vector<char> out(kCameraRequestCapacity);
    int length = 0;
    // Sized records are sent as zeros, except the user list. An all-zero user list would remove
    // the login used by every later command.
    Bytes record(c.record_size > 0 ? static_cast<size_t>(c.record_size) : 0, 0);
    if (c.code == CGI_SET_USERS) {  // keep the account this test logs in with
      tag_STRU_USER_INFO users{};
      Put(users.user3, kUser);
      Put(users.pwd3, kPassword);
      record = Record(users);
    }
    // File names the card holds where a command reads a file.
    const char* text = c.code == CGI_GETRECORDJPG     ? "20200301080000_0.h264"
                       : c.code == CGI_GET_TF_PICTURE ? "20200301083000.jpg"
                                                      : "record.h264";
    // Each command gets the argument its table entry asks for: its zeroed record, the file name
    // text, or nothing with size 0.
    const void* argument = c.record_size > 0 ? static_cast<const void*>(record.data())
                           : c.record_size == kCameraTextArgument ? text : nullptr;
    const int size = c.record_size > 0 ? c.record_size
                     : c.record_size == kCameraTextArgument ? static_cast<int>(strlen(text)) : 0;
    // Record-page searches are built by their own builder from a page request of 0 and 10, not
    // from a record.
    const CameraRecordPageRequest page{0, 10};
    const int built = c.op == CameraRequestOp::kSearchRecordPage
                          ? packet.BuildRecordPageCommand(c.code, &page, sizeof(page), out.data(),
                                                          out.size(), &length)
                          : packet.BuildCommand(c.code, argument, size, out.data(), out.size(), &length);
    ASSERT_EQ(built, 1);
    // The target is the text after the 4-byte "GET " prefix up to length, with trailing blanks
    // trimmed. It is handed straight to the camera's handler, with no network in between.
    std::string target(out.data() + 4, static_cast<size_t>(length) - 4);  // after "GET "
    while (!target.empty() && target.back() == ' ') target.pop_back();
    const sim::CgiReply reply = camera_.HandleTarget(target);
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.body.empty());
  }
  // Besides a 200 with a body for each command, the camera's log must show no refusal anywhere.
  EXPECT_EQ(camera_.CountLog("refused"), 0u);
}

// The talk frame on the wire: a header of zeros but for the type and the
// length, then the block, after the stream request.
TEST(LanCameraTalk, TalkFrameBytesOnTheLiveConnection) {
  peers::FrameStreamPeer peer;
  ASSERT_TRUE(peer.Start());
  // Uses the TCP camera class directly against a raw peer that records the bytes it receives, so
  // the wire format is seen unchanged.
  CAPTcpCamera camera(Login(peer.port()));
  ASSERT_EQ(camera.Start(), 1);
  ASSERT_EQ(camera.OpenStream(1, 0), 1);
  ASSERT_TRUE(peer.AwaitConnections(1));
  // Waits for at least 100 bytes of the stream request. The received size is then used as the
  // offset at which the talk frame starts.
  ASSERT_TRUE(peer.AwaitReceived(100));
  const size_t request = peer.Received().size();
  // On the wire the request carries the user and password in plain text, unlike the masked console
  // line in the live test.
  EXPECT_EQ(peer.Received().rfind("GET livestream.cgi?user=admin&pwd=s3cret-pw&streamid=1&substream=0 HTTP/1.1\r\n", 0), 0u);
  Bytes block(256);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(camera.SendTalkData(block.data(), static_cast<int>(block.size())), 1);
  // 288 bytes is the 32-byte header plus the 256-byte block.
  ASSERT_TRUE(peer.AwaitReceived(request + 288));
  const std::string got = peer.Received().substr(request);
  Bytes expected(32, 0);
  // Byte 4 holds the type, 8. Bytes 16 and 17 hold the block length little-endian: 0x00 then 0x01
  // is 0x0100, which is 256.
  expected[4] = 8;
  expected[16] = 0x00;
  expected[17] = 0x01;  // 256, little-endian
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(Bytes(got.begin(), got.end()), expected);
  camera.Stop();
  // Stop must close the client's end of the connection.
  EXPECT_TRUE(peer.AwaitClientClose());
}

TEST(LanCameraUnreachable, OnlyTheCallsThatConnectReportFailure) {
  ASSERT_EQ(device_net_work_initLib(""), 1);
  Reports reports;
  // Nothing listens on the port, so every connection attempt fails.
  const loginInfo login = Login(ClosedPort());
  const int id = device_net_work_createInstance(&login, kCameraLinkTcp);
  ASSERT_GE(id, 0);
  device_net_work_setEventCallback(id, &Reports::OnStatus, &reports);
  device_net_work_setParamCallback(id, &Reports::OnGet, &Reports::OnSet, &reports);
  EXPECT_EQ(device_net_work_getParam(id, CGI_GET_STATUS), 0);  // not started
  ASSERT_EQ(device_net_work_start(id), 1);
  // The get is accepted into the queue after start, then dropped when the connection fails, with
  // no callback.
  EXPECT_GT(device_net_work_getParam(id, CGI_GET_STATUS), 0);  // queued, then dropped
  // Opening the live stream still returns 1 and reports status 100 during the call itself, since
  // no wait comes before the check.
  EXPECT_EQ(device_net_work_openStream(id, 1, 0, &Reports::OnVideo, &reports), 1);
  EXPECT_EQ(reports.Locked([&] { return reports.statuses; }), std::vector<int>{100});
  // Audio and record playback report the failed connection through their return value of 0.
  EXPECT_EQ(device_net_work_openAudio(id, 1, &Reports::OnAudio, &reports), 0);
  tagRecordFilePlay play{};
  Put(play.szFilename, "x.h264");
  play.streamid = 4;
  EXPECT_EQ(device_net_work_playRecord(id, &play), 0);
  // The talk data is accepted with 1 even though no stream is connected.
  EXPECT_EQ(device_net_work_sendTalkData(id, "abcd", 4), 1);  // not looked at
  EXPECT_EQ(device_net_work_stop(id), 1);
  // After stop, neither callback has received anything, so dropped commands leave no report
  // behind.
  EXPECT_EQ(reports.Locked([&] { return reports.gets.size() + reports.sets.size(); }), 0u);
  EXPECT_EQ(device_net_work_destroyInstance(id), 1);
  device_net_work_cleanupLib();
}

}  // namespace
