// The P2P camera tests' common ground: what a connection reports, the
// login record, a client engine whose LAN reaches the simulated camera, a
// manual-clock driver, and a fixture that runs the simulated camera's P2P
// side and the client library around each test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "sdk/camera/camera_client.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_p2p.h"
#include "sdk/camera/camera_records.h"
#include "sdk/common/did_family.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "tests/sdk/camera/record_bytes.h"
#include "tests/sdk/camera/report_sink.h"

namespace p2p_camera_test {

using namespace std::chrono_literals;
namespace sim = peers::sim_camera;
using camera_test::As;
using camera_test::Bytes;
using camera_test::Record;


inline constexpr char kUser[] = "admin";
inline constexpr char kPassword[] = "s3cret-pw";
inline constexpr char kDid[] = "TSTA-000001-ABCDE";          // family 0
inline constexpr char kDerivedKeyDid[] = "TSTM-000001-ABCDE";  // family 7: the key comes from the DID

// Everything a connection reports, collected from its threads.
struct Reports : camera_test::ReportSink {
  qvt::Clock* clock = &qvt::DefaultClock();
  std::vector<int> statuses;
  std::vector<int64_t> status_times;  // on `clock`, milliseconds
  std::vector<int> modes;
  std::map<int, std::vector<Bytes>> gets;
  std::vector<std::pair<int, int>> sets;
  std::vector<tag_STRU_SDCARD_RECORD_FILE> records;
  std::vector<int> alarms;
  std::vector<Bytes> video, audio, playback;  // whole frames as delivered

  bool AwaitStatus(int status, std::chrono::milliseconds limit = 5s) {
    return Await([&] { return std::count(statuses.begin(), statuses.end(), status) > 0; }, limit);
  }
  bool HasStatus(int status) {
    return Locked([&] { return std::count(statuses.begin(), statuses.end(), status) > 0; });
  }
  std::vector<int> Statuses() {
    return Locked([&] { return statuses; });
  }
  bool AwaitGet(int code, std::chrono::milliseconds limit = 5s) {
    return Await([&] { return gets.count(code) > 0; }, limit);
  }
  Bytes LastGet(int code) {
    return Locked([&] { return gets.count(code) ? gets[code].back() : Bytes(); });
  }
  size_t GetCount(int code) {
    return Locked([&] { return gets.count(code) ? gets[code].size() : size_t{0}; });
  }

  static void OnStatus(int status, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    r->Add([&] {
      r->statuses.push_back(status);
      r->status_times.push_back(r->clock->NowMs());
    });
  }
  static void OnMode(int mode, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    r->Add([&] { r->modes.push_back(mode); });
  }
  static void OnGet(int code, void* record, int size, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    const auto* bytes = static_cast<const uint8_t*>(record);
    r->Add([&] { r->gets[code].emplace_back(bytes, bytes + size); });
  }
  static void OnSet(int code, int result, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    r->Add([&] { r->sets.emplace_back(code, result); });
  }
  static void OnRecord(const tag_STRU_SDCARD_RECORD_FILE* record, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    r->Add([&] { r->records.push_back(*record); });
  }
  static void OnAlarm(int code, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    r->Add([&] { r->alarms.push_back(code); });
  }
  static void Keep(std::vector<Bytes> Reports::*list, const void* frame, int length, void* ctx) {
    auto* r = static_cast<Reports*>(ctx);
    const auto* bytes = static_cast<const uint8_t*>(frame);
    r->Add([&] { (r->*list).emplace_back(bytes, bytes + length); });
  }
  static void OnVideo(const void* frame, int length, void* ctx) { Keep(&Reports::video, frame, length, ctx); }
  static void OnAudio(const void* frame, int length, void* ctx) { Keep(&Reports::audio, frame, length, ctx); }
  static void OnPlayback(const void* frame, int length, void* ctx) { Keep(&Reports::playback, frame, length, ctx); }
};

inline loginInfo Login(const char* password = kPassword, const char* did = kDid) {
  loginInfo login{};
  strncpy(login.szUser, kUser, sizeof(login.szUser) - 1);
  strncpy(login.szPwd, password, sizeof(login.szPwd) - 1);
  strncpy(login.szDid, did, sizeof(login.szDid) - 1);
  return login;
}

inline void Watch(CAPCamera& camera, Reports& r) {
  camera.SetEventCallback(&Reports::OnStatus, &r);
  camera.SetP2pModeCallback(&Reports::OnMode, &r);
  camera.SetParamCallbacks(&Reports::OnGet, &Reports::OnSet, &r);
  camera.SetSearchRecordCallback(&Reports::OnRecord, &r);
  camera.SetAlarmCallback(&Reports::OnAlarm, &r);
  camera.SetVideoCallback(&Reports::OnVideo, &r);
  camera.SetAudioCallback(&Reports::OnAudio, &r);
  camera.SetPlaybackCallback(&Reports::OnPlayback, &r);
}

// A client engine whose LAN is 127.0.0.9: its LAN searches go to
// 127.0.0.255, where the camera listens.
inline P2PEngineSettings ClientSettings() {
  P2PEngineSettings settings;
  settings.interfaces = P2PFixedInterfaces::One("eth0", "127.0.0.9");
  return settings;
}

// Moves the manual clock in `step`s (each once some thread waits on it)
// until `done`, at most `steps` times.
inline bool Drive(qvt::ManualClock& clock, qvt::Duration step, const std::function<bool()>& done, int steps = 2000) {
  for (int i = 0; i < steps; ++i) {
    if (done()) return true;
    if (clock.AwaitBlocked(1, 20ms)) clock.Advance(step);
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

class CameraP2p : public ::testing::Test {
 protected:
  void SetUp() override {
    P2PEngine& p2p = P2PDefaultEngine();
    p2p.DeInitialize();
    ASSERT_TRUE(p2p.Configure(ClientSettings()));
    // The test init string: the camera's own servers on 127.0.0.1-3.
    for (int family : {0, kDidFamilyDerivedKeyFirst}) {
      ASSERT_TRUE(SetDidFamilyInitString(family, kP2PDefaultInitString));
    }
    ASSERT_EQ(device_net_work_initLib(""), 1);
  }
  void TearDown() override {
    device_net_work_cleanupLib();
    if (p2p_side_) p2p_side_->Stop();
    ResetDidFamilies();
    ResetCameraKeys();
    P2PDefaultEngine().Configure({});
  }

  sim::SimCamera& StartCamera(sim::P2PServerOptions options = {}, const char* did = kDid,
                              sim::MediaOptions media = {}) {
    sim::SimCameraOptions camera;
    camera.media = media;
    camera.identity.admin_user = kUser;
    camera.identity.admin_password = kPassword;
    camera.identity.device_id = did;
    p2p_side_.reset();  // before the camera it serves
    camera_ = std::make_unique<sim::SimCamera>(camera);
    p2p_side_ = std::make_unique<sim::P2PServer>(*camera_, options);
    std::string error;
    EXPECT_TRUE(p2p_side_->Start(&error)) << error;
    return *camera_;
  }

  // A connection through the flat functions, every callback on `r`, started.
  int Connect(Reports& r, const loginInfo& login = Login()) {
    const int id = device_net_work_createInstance(&login, kCameraLinkP2p);
    EXPECT_GE(id, 0);
    device_net_work_setEventCallback(id, &Reports::OnStatus, &r);
    device_net_work_setP2pModeCallback(id, &Reports::OnMode, &r);
    device_net_work_setParamCallback(id, &Reports::OnGet, &Reports::OnSet, &r);
    device_net_work_setSearchRecordCallback(id, &Reports::OnRecord, &r);
    device_net_work_setAlarmCallback(id, &Reports::OnAlarm, &r);
    EXPECT_EQ(device_net_work_start(id), 1);
    return id;
  }

  // Connected and logged in, with the follow-ups of the login answered.
  int Online(Reports& r) {
    const int id = Connect(r);
    EXPECT_TRUE(r.AwaitStatus(100));
    EXPECT_TRUE(r.AwaitGet(CGI_GET_PARAMS_ALARM));
    EXPECT_TRUE(r.AwaitGet(CGI_SNAPSHOT));
    return id;
  }

  // Reports of flat-function connections: they outlive the connections,
  // which go in TearDown.
  Reports& NewReports() { return reports_.emplace_back(); }

  std::list<Reports> reports_;
  std::unique_ptr<sim::SimCamera> camera_;
  std::unique_ptr<sim::P2PServer> p2p_side_;
};

}  // namespace p2p_camera_test
