// The simulated camera's program serves the same camera as the library,
// on the loopback address and port it is given, and logs redacted requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/camera/camera_tcp.h"
#include "sdk/camera/camera_records.h"
#include "testing/peers/socket_kit/peer_process.h"

namespace {

// Path to the built simulator program, found under the build directory given by QVT_BINARY_DIR.
const std::string kProgram = std::string(QVT_BINARY_DIR) + "/testing/peers/sim_camera/sim_camera";

// Collects what the camera's callbacks deliver. The callbacks may run on threads other than the
// test's, so the mutex guards both vectors and changed wakes the waiting test after each update.
struct StatusSink {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> alias;
  std::vector<int> alarms;
  // Drops any answer whose code is not 9985 or whose size is not that of tag_STRU_STATUS_PARAMS,
  // so another record is never read as status. The alias is copied with its NUL, so alias.data()
  // works as a C string, and an empty alias still makes the vector non-empty, which marks its
  // arrival.
  static void OnGet(int code, void* record, int size, void* ctx) {
    auto* s = static_cast<StatusSink*>(ctx);
    if (code != 9985 || size != static_cast<int>(sizeof(tag_STRU_STATUS_PARAMS))) return;
    std::lock_guard<std::mutex> lock(s->mutex);
    const char* alias = static_cast<const tag_STRU_STATUS_PARAMS*>(record)->alias;
    s->alias.assign(alias, alias + strlen(alias) + 1);
    s->changed.notify_all();
  }
  // Appends each alarm code in arrival order, so front() is the first one received.
  static void OnAlarm(int code, void* ctx) {
    auto* s = static_cast<StatusSink*>(ctx);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->alarms.push_back(code);
    s->changed.notify_all();
  }
};

TEST(SimCameraProgram, ServesAndLogsRedactedRequests) {
  // The 50 ms alarm period makes an alarm arrive well inside the 5-second wait below.
  peers::PeerProcess program(kProgram, {"--address", "127.0.0.7", "--port", "18554", "--password",
                                        "pr0gram-pw", "--alarm-every-ms", "50"});
  // The first output line confirms the address and port were taken before any connection is tried.
  ASSERT_EQ(program.Line(), "listening on 127.0.0.7:18554");

  loginInfo login{};
  snprintf(login.szUser, sizeof(login.szUser), "admin");
  snprintf(login.szPwd, sizeof(login.szPwd), "pr0gram-pw");
  snprintf(login.szIp, sizeof(login.szIp), "127.0.0.7");
  login.nPort = 18554;
  // The sink is declared outside the camera's block, so it is still valid for as long as the
  // camera can call into it.
  StatusSink sink;
  {
    // The camera lives in this block, so it is destroyed before the program is stopped and its log
    // is read.
    CAPTcpCamera camera(login);
    camera.SetParamCallbacks(&StatusSink::OnGet, nullptr, &sink);
    camera.SetAlarmCallback(&StatusSink::OnAlarm, &sink);
    ASSERT_EQ(camera.Start(), 1);
    // A positive result only means the request went out; the record arrives later through OnGet.
    ASSERT_GT(camera.GetParam(9985), 0);
    ASSERT_EQ(camera.OpenStream(0, 0), 1);
    // The predicate is checked under the lock before waiting, so a notification that came before
    // the wait is not lost.
    std::unique_lock<std::mutex> lock(sink.mutex);
    ASSERT_TRUE(sink.changed.wait_for(lock, std::chrono::seconds(5),
                                      [&] { return !sink.alias.empty() && !sink.alarms.empty(); }));
    EXPECT_STREQ(sink.alias.data(), "sim camera");
    EXPECT_GE(sink.alarms.front(), 32);
    EXPECT_LE(sink.alarms.front(), 35);
  }
  EXPECT_EQ(program.Stop(), 0);
  std::vector<std::string> log;
  // Reads log lines until Line(1000) returns an empty string, checking that no line carries the
  // password in clear.
  for (std::string line = program.Line(1000); !line.empty(); line = program.Line(1000)) {
    log.push_back(line);
    EXPECT_EQ(line.find("pr0gram-pw"), std::string::npos) << line;
  }
  // The status request must be logged with all four credential values replaced by "***".
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "sim_camera: GET get_status.cgi?&loginuse=***&loginpas=***&user=***&pwd=***&"),
            log.end());

  // Non-loopback addresses and bad options are refused.
  EXPECT_EQ(peers::PeerProcess(kProgram, {"--address", "10.0.0.1"}).Wait(), 1);
  // An option that cannot be parsed gives exit status 2, which tells it apart from the refused
  // address's 1.
  EXPECT_EQ(peers::PeerProcess(kProgram, {"--port", "x"}).Wait(), 2);
}

}  // namespace
