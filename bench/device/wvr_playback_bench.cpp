// Disk playback speed against real time: each record file of the simulated
// WVR (LAN link, loopback) is played three ways and timed from its first
// frame to its last, against the span of its frame stamps:
//   link       the client connection alone, paced by the client;
//   +40ms      the same with a fixed 40 ms sleep after every frame, on top
//              of the client's pacing (how the device object once paced);
//   recorder   QVTWifiVideoRecorder, which holds frames to their stamps.
// A speed of 1.00 is real time; below 1 the record plays slower than it
// was recorded.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/device_delegates.h"
#include "device/login_info.h"
#include "device/wifi_video_recorder.h"
#include "platform/audio/fake_backend.h"
#include "sdk/common/media_frame.h"
#include "sdk/media/player_api.h"
#include "sdk/wvr/nas_api.h"
#include "sdk/wvr/tcp_nas.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_lan_server.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr char kPassword[] = "bench";

// Arrival times of the frames of one playback.
class Arrivals {
 public:
  void Note() {
    std::lock_guard<std::mutex> lock(mutex_);
    times_.push_back(Steady::now());
    changed_.notify_all();
  }
  // Seconds from the first to the n-th arrival; negative when they did not
  // all come within the limit.
  double WaitSeconds(size_t n, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return times_.size() >= n; })) return -1;
    return std::chrono::duration<double>(times_[n - 1] - times_[0]).count();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Steady::time_point> times_;
};

struct SleepingSink {
  Arrivals arrivals;
  std::chrono::milliseconds sleep{0};
  static void OnFrame(const void*, int, void* ctx) {
    auto* self = static_cast<SleepingSink*>(ctx);
    self->arrivals.Note();
    if (self->sleep.count() > 0) std::this_thread::sleep_for(self->sleep);
  }
};

class ProgressSink : public qvt::QVTRemoteRecordPlay {
 public:
  void UpdatePlayBackRecvSize(int32_t) override { arrivals.Note(); }
  Arrivals arrivals;
};

// Seconds between the first and the last frame's stamps.
double StampSpan(const peers::wvr::RecordFile& file) {
  const auto stamp = [&](size_t i) {
    return FrameTimeMs(ReadMediaFrameHeader(file.bytes.data() + file.frame_offsets[i]));
  };
  return static_cast<double>(stamp(file.frames() - 1) - stamp(0)) / 1000.0;
}

tagNasRecordFilePlay Request(const peers::wvr::RecordFile& file) {
  tagNasRecordFilePlay play{};
  play.partition = file.partition;
  snprintf(play.szFilename, sizeof(play.szFilename), "%s", file.name.c_str());
  play.filesize = static_cast<int32_t>(file.bytes.size());
  return play;
}

double PlayOnLink(uint16_t port, const peers::wvr::RecordFile& file,
                  std::chrono::milliseconds sleep) {
  const loginInfo login = *qvt::MakeLoginInfo("", "127.0.0.1", port, "admin", kPassword);
  CAPTcpNas link(&login);
  SleepingSink sink;
  sink.sleep = sleep;
  link.SetPlaybackCallback(&SleepingSink::OnFrame, &sink);
  const tagNasRecordFilePlay play = Request(file);
  if (link.PlayRecord(&play) != 1) return -1;
  const double seconds = sink.arrivals.WaitSeconds(file.frames(), std::chrono::seconds(30));
  link.Stop();
  return seconds;
}

double PlayOnRecorder(uint16_t port, const std::string& did, const peers::wvr::RecordFile& file) {
  qvt::QVTWifiVideoRecorder wvr(1);
  wvr.Create(did, "127.0.0.1", port, "admin", kPassword, kNasLinkTcp);
  ProgressSink sink;
  wvr.setRemoteRecordPlayDelegate(&sink);
  wvr.Start();
  if (!wvr.PlayRecord(file.name, 0, file.partition, 0, static_cast<int32_t>(file.bytes.size()))) {
    return -1;
  }
  const double seconds = sink.arrivals.WaitSeconds(file.frames(), std::chrono::seconds(30));
  wvr.Stop();
  wvr.setRemoteRecordPlayDelegate(nullptr);
  return seconds;
}

}  // namespace

int main() {
  // No sound device is needed: the play instance's audio goes nowhere.
  qvt::FakeAudioBackend audio;
  qvt::ScopedAudioBackend scoped_audio(&audio);
  peers::SimWvrOptions options;
  options.password = kPassword;
  peers::SimWvrDevice device(options);
  peers::SimWvrLanServer server(device);
  if (!server.Start()) {
    fprintf(stderr, "the simulated WVR could not listen on loopback\n");
    return 1;
  }
  x_player_initLib();
  qvt::QVTWifiVideoRecorder::InitLib();

  // The client logs its requests: the table comes after them.
  std::vector<std::string> rows;
  const std::vector<peers::wvr::RecordFile>& files = device.Recordings();
  for (size_t i : {size_t{0}, size_t{1}}) {
    const peers::wvr::RecordFile& file = files[i];
    const double span = StampSpan(file);
    std::string row(128, '\0');
    row.resize(static_cast<size_t>(snprintf(row.data(), row.size(), "%-30s %6zu %9.2f |",
                                            file.name.c_str(), file.frames(), span)));
    for (const double s : {PlayOnLink(server.port(), file, std::chrono::milliseconds(0)),
                           PlayOnLink(server.port(), file, std::chrono::milliseconds(40)),
                           PlayOnRecorder(server.port(), options.device_id, file)}) {
      char cell[32];
      if (s <= 0) {
        snprintf(cell, sizeof(cell), " %13s", "failed");
      } else {
        snprintf(cell, sizeof(cell), " %6.2f %5.2fx", s, span / s);
      }
      row += cell;
    }
    rows.push_back(row);
  }
  printf("\n%-30s %6s %9s | %13s %13s %13s\n", "record file", "frames", "stamps s", "link",
         "+40ms", "recorder");
  printf("%-30s %6s %9s | %13s %13s %13s\n", "", "", "", "s  speed", "s  speed", "s  speed");
  for (const std::string& row : rows) printf("%s\n", row.c_str());
  qvt::QVTWifiVideoRecorder::CleanupLib();
  x_player_cleanupLib();
  server.Stop();
  return 0;
}
