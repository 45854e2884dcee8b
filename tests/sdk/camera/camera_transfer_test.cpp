// File transfer to the simulated camera over the P2P command channel: a
// file arrives whole with its progress reports, each way a transfer fails
// gives its own outcome code, one transfer at a time, a silent camera times
// out on a manual clock, and a lost session ends the transfer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "sdk/camera/camera_p2p.h"
#include "testing/peers/sim_camera/p2p_codec.h"
#include "tests/platform/core/temp_dir.h"
#include "tests/sdk/camera/p2p_fixture.h"

namespace {

using namespace p2p_camera_test;
using Sets = std::vector<std::pair<int, int>>;

constexpr int kOutcome = CGI_P2P_UPGRADE_FIRMWARE;
constexpr int kProgress = kCameraTransferProgressId;

// A file of `size` pseudo-random bytes in a folder of its own, so that
// runs in parallel (other builds, other worktrees) never share it.
class LocalFile {
 public:
  LocalFile(const std::string& name, size_t size) : path_(dir_.File(name)) {
    std::mt19937 random(static_cast<uint32_t>(size));
    content_.resize(size);
    for (char& c : content_) c = static_cast<char>(random());
    FILE* f = fopen(path_.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      EXPECT_EQ(fwrite(content_.data(), 1, size, f), size);
      fclose(f);
    }
  }
  const std::string& path() const { return path_; }
  const std::string& content() const { return content_; }

 private:
  TempDir dir_;
  std::string path_;
  std::string content_;
};

tagSTRU_TRANSMIT_FILE Request(const std::string& path, const std::string& name, const std::string& content) {
  tagSTRU_TRANSMIT_FILE request{};
  snprintf(request.localpath, sizeof(request.localpath), "%s", path.c_str());
  snprintf(request.filename, sizeof(request.filename), "%s", name.c_str());
  request.filetype = 1;
  snprintf(request.filever, sizeof(request.filever), "1.2.3");
  request.filesize = static_cast<int32_t>(content.size());
  const std::string md5 = sim::Md5Hex(content);
  memcpy(request.filemd5, md5.data(), sizeof(request.filemd5));  // 32 digits, no terminator
  return request;
}

// Starts a transfer once the one before has ended (its thread clears the
// running flag right after its outcome was reported).
int StartTransfer(int id, const tagSTRU_TRANSMIT_FILE& request) {
  int result = kCameraApiTransferRunning;
  for (int i = 0; i < 200 && result == kCameraApiTransferRunning; ++i) {
    result = device_net_work_transmitFile(id, &request);
    if (result == kCameraApiTransferRunning) std::this_thread::sleep_for(5ms);
  }
  return result;
}

// The set reports of one transfer, up to and with its outcome.
Sets AwaitOutcome(Reports& r, size_t from) {
  const auto has_outcome = [&] {
    for (size_t i = from; i < r.sets.size(); ++i) {
      if (r.sets[i].first == kOutcome) return true;
    }
    return false;
  };
  EXPECT_TRUE(r.Await(has_outcome, 10s));
  return r.Locked([&] { return Sets(r.sets.begin() + static_cast<std::ptrdiff_t>(from), r.sets.end()); });
}

TEST_F(CameraP2p, FileArrivesWholeWithProgress) {
  sim::SimCamera& camera = StartCamera();
  Reports& r = NewReports();
  const int id = Online(r);
  const LocalFile file("camera_transfer_40000.bin", 40000);
  const tagSTRU_TRANSMIT_FILE request = Request(file.path(), "push.cert", file.content());

  EXPECT_EQ(device_net_work_transmitFile(id, nullptr), kCameraApiNoTransferRecord);
  ASSERT_EQ(device_net_work_transmitFile(id, &request), 1);
  EXPECT_EQ(device_net_work_transmitFile(id, &request), kCameraApiTransferRunning);
  EXPECT_EQ(AwaitOutcome(r, 0), (Sets{{kProgress, 16384}, {kProgress, 32768}, {kProgress, 40000},
                                      {kOutcome, kTransferMd5Matched}}));
  EXPECT_EQ(camera.ReceivedFile("push.cert"), file.content());
  EXPECT_EQ(camera.CountLog("file data: chunk"), 3u);
  EXPECT_TRUE(camera.AwaitLog("push.cert 40000 bytes in 3 chunks, md5 matches"));
  EXPECT_EQ(camera.CountLog("filever=1.2.3"), 1u);

  // The confirmation, and the camera's checksum of the file it now holds.
  int32_t confirm[9] = {1};
  ASSERT_GT(device_net_work_setParam(id, CGI_P2P_UPGRADE_CONFIRM, confirm, sizeof(confirm)), 0);
  ASSERT_GT(device_net_work_getFileMD5(id, CGI_P2P_GET_FILE_MD5, "push.cert", 9), 0);
  ASSERT_TRUE(r.AwaitGet(CGI_P2P_GET_FILE_MD5));
  const Bytes md5 = r.LastGet(CGI_P2P_GET_FILE_MD5);
  EXPECT_EQ(std::string(md5.begin(), md5.end()), sim::Md5Hex(file.content()));
  EXPECT_TRUE(r.Await([&] { return r.sets.back() == std::pair<int, int>(CGI_P2P_UPGRADE_CONFIRM, sim::SimCamera::kConfirmAccepted); }));

  // A new transfer once this one has ended.
  const size_t from = r.Locked([&] { return r.sets.size(); });
  EXPECT_EQ(StartTransfer(id, request), 1);
  EXPECT_EQ(AwaitOutcome(r, from).back(), std::make_pair(kOutcome, static_cast<int>(kTransferMd5Matched)));
}

// Each scripted failure ends the transfer with its own outcome.
TEST_F(CameraP2p, EachFailureHasItsOwnOutcome) {
  sim::SimCamera& camera = StartCamera();
  Reports& r = NewReports();
  const int id = Online(r);
  const LocalFile file("camera_transfer_cases.bin", 40000);
  const LocalFile empty("camera_transfer_empty.bin", 0);
  const tagSTRU_TRANSMIT_FILE good = Request(file.path(), "a.bin", file.content());
  tagSTRU_TRANSMIT_FILE wrong_md5 = good;
  memcpy(wrong_md5.filemd5, "00000000000000000000000000000000", 32);
  const tagSTRU_TRANSMIT_FILE missing = Request(::testing::TempDir() + "no-such-file", "a.bin", file.content());
  const tagSTRU_TRANSMIT_FILE nothing = Request(empty.path(), "empty.bin", "");

  struct Case {
    const char* name;
    const tagSTRU_TRANSMIT_FILE* request;
    const char* cgi;     // answered with `answer` instead of the camera's own
    const char* answer;
    int chunk;           // this chunk answered with chunk_result instead (-1 none)
    int chunk_result;
    Sets expected;
  };
  const Case cases[] = {
      {"version refused", &good, "p2p_upgrade_firmware.cgi", "var result= -3;\r\n", -1, 0,
       {{kOutcome, kTransferVersionRefused}}},
      {"announcement without result", &good, "p2p_upgrade_firmware.cgi", "var status=0;\r\n", -1, 0,
       {{kOutcome, kTransferInvalid}}},
      {"start cancelled", &good, "p2p_transfer_firmware_start.cgi", "var result= -8;\r\n", -1, 0,
       {{kOutcome, kTransferCancelled}}},
      {"start without result", &good, "p2p_transfer_firmware_start.cgi", "var x=1;\r\n", -1, 0,
       {{kOutcome, kTransferInvalid}}},
      {"data refused", &good, "p2p_transfer_firmware_data.cgi", "var result= -2;\r\n", -1, 0,
       {{kOutcome, kTransferFailed}}},
      {"no local file", &missing, nullptr, nullptr, -1, 0, {{kOutcome, kTransferNoFile}}},
      {"chunk refused", &good, nullptr, nullptr, 1, -2, {{kProgress, 16384}, {kOutcome, kTransferFailed}}},
      {"chunk without result", &good, nullptr, nullptr, 0, 255, {{kOutcome, kTransferInvalid}}},
      // An answer the client does not know: the chunk is not counted, the
      // camera did not keep it either, and the check fails.
      {"chunk not taken", &good, nullptr, nullptr, 1, 0,
       {{kProgress, 16384}, {kProgress, 23616}, {kOutcome, kTransferMd5Mismatch}}},
      {"md5 mismatch", &wrong_md5, nullptr, nullptr, -1, 0,
       {{kProgress, 16384}, {kProgress, 32768}, {kProgress, 40000}, {kOutcome, kTransferMd5Mismatch}}},
      {"end without result", &good, "p2p_transfer_firmware_end.cgi", "var y=2;\r\n", -1, 0,
       {{kProgress, 16384}, {kProgress, 32768}, {kProgress, 40000}, {kOutcome, kTransferInvalid}}},
      {"empty file", &nothing, nullptr, nullptr, -1, 0, {{kOutcome, kTransferMd5Matched}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cgi) camera.SetAnswerOverride(c.cgi, c.answer);
    sim::Faults faults;
    faults.file_data_fault_at = c.chunk;
    faults.file_data_result = c.chunk_result;
    camera.SetFaults(faults);
    const size_t from = r.Locked([&] { return r.sets.size(); });
    ASSERT_EQ(StartTransfer(id, *c.request), 1);
    EXPECT_EQ(AwaitOutcome(r, from), c.expected);
    if (c.cgi) camera.SetAnswerOverride(c.cgi, "");
  }
}

// The camera takes the start request in silence: 15 s later the transfer
// reports the time-out.
TEST_F(CameraP2p, SilentCameraTimesTheTransferOut) {
  sim::SimCamera& camera = StartCamera();
  const LocalFile file("camera_transfer_silent.bin", 100);
  qvt::ManualClock clock;
  Reports r;
  CAPP2pCamera link(Login(), &clock);
  Watch(link, r);
  ASSERT_EQ(link.Start(), 1);
  ASSERT_TRUE(r.AwaitStatus(100));
  sim::Faults faults;
  faults.silent_cgi = "p2p_transfer_firmware_start.cgi";
  camera.SetFaults(faults);
  const tagSTRU_TRANSMIT_FILE request = Request(file.path(), "s.bin", file.content());
  ASSERT_EQ(link.TransmitFile(&request), 1);
  ASSERT_TRUE(camera.AwaitLog("fault: no answer"));
  // The sending loop and the transfer wait on the clock.
  ASSERT_TRUE(clock.AwaitBlocked(2));
  clock.Advance(std::chrono::milliseconds(kTransferWaitMs) - 1ms);
  EXPECT_FALSE(r.Await([&] { return !r.sets.empty(); }, 100ms));
  ASSERT_TRUE(clock.AwaitBlocked(2));
  clock.Advance(1ms);
  ASSERT_TRUE(r.Await([&] { return !r.sets.empty(); }));
  EXPECT_EQ(r.Locked([&] { return r.sets; }), (Sets{{kOutcome, kTransferTimedOut}}));
}

// The camera goes away while the start request waits for its answer: the
// transfer ends as invalid, and a new one may be started at once.
TEST_F(CameraP2p, LostSessionEndsTheTransfer) {
  sim::SimCamera& camera = StartCamera();
  Reports& r = NewReports();
  const int id = Online(r);
  const LocalFile file("camera_transfer_lost.bin", 100);
  sim::Faults faults;
  faults.silent_cgi = "p2p_transfer_firmware_start.cgi";
  camera.SetFaults(faults);
  const tagSTRU_TRANSMIT_FILE request = Request(file.path(), "l.bin", file.content());
  ASSERT_EQ(device_net_work_transmitFile(id, &request), 1);
  ASSERT_TRUE(camera.AwaitLog("fault: no answer"));
  p2p_side_->CloseSessions();
  EXPECT_EQ(AwaitOutcome(r, 0), (Sets{{kOutcome, kTransferInvalid}}));
  EXPECT_TRUE(r.AwaitStatus(11));
  EXPECT_EQ(StartTransfer(id, request), 1);
}

}  // namespace
