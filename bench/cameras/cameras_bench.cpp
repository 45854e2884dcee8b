// Resident memory and threads of the device model with 1, 4 and 16 cameras
// streaming live video at once: N simulated cameras (sim_camera programs,
// each a process of its own, so none of their memory or threads counts
// here) and N QVTCamera objects over the LAN link (--link p2p: over the
// P2P link, the cameras found by their DIDs through rendezvous servers that
// the first camera runs), each decoding its live stream through its own
// play instance. The reference is the same process
// before any camera was made, measured in the same run; the figures per
// camera are the growth over it. At the largest count the growth is broken
// down by owner: threads by the names their owners give them, resident
// memory by kind of mapping, and the part the connections hold before any
// stream opens against the part the streams add.
//   scripts/netns-run build/bench/cameras/bench_cameras [--quick]
//       [--size WIDTHxHEIGHT] [--fps N] [--link lan|p2p] [--sim-camera PROGRAM] [--log FILE]
// The client's log lines go to FILE (default: dropped).
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/camera.h"
#include "device/device_delegates.h"
#include "p2p/init_string.h"
#include "platform/audio/fake_backend.h"
#include "platform/core/memory_policy.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/common/did_family.h"
#include "sdk/common/media_frame.h"
#include "sdk/media/video_decode.h"
#include "testing/peers/media_fixtures/media_fixtures.h"
#include "testing/peers/socket_kit/peer_process.h"
#include "tools/qvt_demo/library_log.h"
#include "tools/qvt_demo/process_probe.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr char kPassword[] = "bench-pass";
constexpr double kMiB = 1048576.0;

std::string BenchDid(int i) { return "TSTA-" + std::to_string(100000 + i) + "-BENCH"; }

// Pictures decoded, over all cameras.
class PictureCounter final : public qvt::QVTCameraImageDelegate {
 public:
  void YUVData(const uint8_t*, int32_t, int32_t, int32_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++pictures_;
    changed_.notify_all();
  }
  long Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_;
  }
  bool AwaitCount(long n, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return pictures_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  long pictures_ = 0;
};

// Resident memory by kind of mapping (/proc/self/smaps), in MiB: thread
// stacks (glibc's 8 MiB anonymous stacks), the allocator's heap and its
// per-thread arenas (with its large blocks, which are anonymous mappings
// too), and the rest (code, libraries, files).
struct MemoryKinds {
  double stacks = 0;
  double heap = 0;
  double other = 0;
};

MemoryKinds TakeMemoryKinds() {
  MemoryKinds kinds;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  uint64_t size = 0;
  bool anonymous = false;
  bool writable = false;
  while (std::getline(smaps, line)) {
    unsigned long long from = 0, to = 0;
    char perms[8] = {};
    char path[512] = {};
    if (sscanf(line.c_str(), "%llx-%llx %7s %*s %*s %*s %511s", &from, &to, perms, path) >= 3 &&
        line.find(':') > line.find(' ')) {
      size = to - from;
      anonymous = path[0] == 0 || std::string(path) == "[heap]";
      writable = perms[1] == 'w';
      continue;
    }
    if (line.rfind("Rss:", 0) != 0) continue;
    unsigned long long kib = 0;
    sscanf(line.c_str() + 4, "%llu", &kib);
    const double mib = static_cast<double>(kib) / 1024.0;
    if (anonymous && writable && size == 8ull * 1024 * 1024) {
      kinds.stacks += mib;
    } else if (anonymous && writable) {
      kinds.heap += mib;
    } else {
      kinds.other += mib;
    }
  }
  return kinds;
}

// CPU time of the whole process so far, in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Sample {
  int cameras = 0;
  double rss_mib = 0;
  int threads = 0;
  double pictures_per_second = 0;
  double cpu_ms_per_picture = 0;
  bool ok = true;
  // Taken once every camera was online, before any stream opened.
  double connected_rss_mib = 0;
  int connected_threads = 0;
  qvt::demo::ThreadCensus census;
  MemoryKinds kinds;
};

Sample Measure(int cameras, std::chrono::milliseconds settle, PictureCounter& counter) {
  const long before = counter.Count();
  const double cpu_before = ProcessCpuSeconds();
  const auto start = Steady::now();
  std::this_thread::sleep_for(settle);
  Sample s;
  s.cameras = cameras;
  const long pictures = counter.Count() - before;
  s.pictures_per_second =
      static_cast<double>(pictures) / std::chrono::duration<double>(Steady::now() - start).count();
  if (pictures > 0) s.cpu_ms_per_picture = (ProcessCpuSeconds() - cpu_before) * 1000.0 / static_cast<double>(pictures);
  s.rss_mib = static_cast<double>(qvt::demo::ResidentBytes()) / kMiB;
  s.census = qvt::demo::TakeThreadCensus();
  s.threads = s.census.total;
  s.kinds = TakeMemoryKinds();
  return s;
}

// N cameras connect, open their live streams and run until every one has
// shown pictures; then the figures are taken and the cameras go.
Sample Run(int n, const std::vector<uint16_t>& ports, std::chrono::milliseconds settle, int fps, int link) {
  PictureCounter counter;
  std::vector<std::unique_ptr<qvt::QVTCamera>> cameras;
  for (int i = 0; i < n; ++i) {
    auto camera = std::make_unique<qvt::QVTCamera>(i + 1);
    camera->setDeviceType(qvt::kDeviceCamera);
    camera->setUsername("admin");
    camera->setPassword(kPassword);
    camera->Create(BenchDid(i), "127.0.0.1", ports[static_cast<size_t>(i)], "admin", kPassword, link);
    camera->setImageDelegate(&counter);
    camera->Start();
    cameras.push_back(std::move(camera));
  }
  // Every P2P camera online before any stream opens (it takes requests only
  // then; a LAN camera has no connection before its first request), so the
  // connections' own share can be told apart.
  for (auto& camera : cameras) {
    for (int i = 0; link == kCameraLinkP2p && i < 600 && camera->Status() != qvt::kStatusOnline; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double connected_rss = static_cast<double>(qvt::demo::ResidentBytes()) / kMiB;
  const int connected_threads = qvt::demo::TakeThreadCensus().total;
  for (auto& camera : cameras) camera->OpenStream(0);
  // Two seconds of pictures from each, on average, before measuring.
  const bool streaming = counter.AwaitCount(static_cast<long>(2 * fps * n), std::chrono::seconds(30));
  Sample s = Measure(n, settle, counter);
  s.connected_rss_mib = connected_rss;
  s.connected_threads = connected_threads;
  s.ok = streaming && s.pictures_per_second > 0.8 * fps * n;
  for (auto& camera : cameras) {
    camera->setImageDelegate(nullptr);
    camera->Stop();
  }
  cameras.clear();
  return s;
}

// Resident MiB that one stream's decoder holds once it decodes pictures of
// this size (libavcodec's H.264 state and frame pool, the frame queue),
// measured over eight decoders made and fed here.
double DecoderMiB(int width, int height) {
  constexpr int kDecoders = 8;
  const auto clip = qvt::fixtures::EncodeH264Clip(width, height, 3, 3);
  PictureCounter counter;
  malloc_trim(0);
  const double before = static_cast<double>(qvt::demo::ResidentBytes()) / kMiB;
  std::vector<std::unique_ptr<CVideoDecodeH264>> decoders;
  for (int i = 0; i < kDecoders; ++i) {
    auto decoder = std::make_unique<CVideoDecodeH264>();
    decoder->AllocFrameBuffer(CVideoDecode::kFrameQueueBytes);
    decoder->SetPictureCallback(
        [](const uint8_t* p, int w, int h, void* c) { static_cast<PictureCounter*>(c)->YUVData(p, w, h, 0); },
        &counter);
    decoder->Start();
    for (size_t f = 0; f < clip.size(); ++f) {
      const auto frame = qvt::fixtures::MakeMediaFrame(clip[f].key ? kFrameH264I : kFrameH264P, clip[f].payload,
                                                       static_cast<uint32_t>(f));
      decoder->InputData(frame.data(), static_cast<int>(frame.size()));
      counter.AwaitCount(static_cast<long>(i * clip.size() + f + 1), std::chrono::seconds(10));
    }
    decoders.push_back(std::move(decoder));
  }
  const double after = static_cast<double>(qvt::demo::ResidentBytes()) / kMiB;
  decoders.clear();
  return (after - before) / kDecoders;
}

int Usage() {
  fprintf(
      stderr,
      "usage: bench_cameras [--quick] [--size WIDTHxHEIGHT] [--fps N] [--link lan|p2p] [--sim-camera PROGRAM]\n"
      "                     [--log FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::chrono::milliseconds settle(3000);
  int width = 640, height = 360, fps = 20;
  int link = kCameraLinkTcp;
  fs::path log = "/dev/null";
  fs::path sim = fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path() / "testing" /
                 "peers" / "sim_camera" / "sim_camera";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      settle = std::chrono::milliseconds(1000);
    } else if (i + 1 >= argc) {
      return Usage();
    } else if (arg == "--size") {
      if (sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 16 || height < 16) return Usage();
    } else if (arg == "--fps") {
      fps = atoi(argv[++i]);
      if (fps < 1 || fps > 30) return Usage();
    } else if (arg == "--link") {
      const std::string name = argv[++i];
      if (name != "lan" && name != "p2p") return Usage();
      link = name == "p2p" ? kCameraLinkP2p : kCameraLinkTcp;
    } else if (arg == "--sim-camera") {
      sim = argv[++i];
    } else if (arg == "--log") {
      log = argv[++i];
    } else {
      return Usage();
    }
  }

  // The allocator as the app sets it.
  qvt::SetProcessMemoryPolicy();
  FILE* out = qvt::demo::SeparateLibraryLog(log);
  if (!out) {
    fprintf(stderr, "bench_cameras: cannot write %s\n", log.c_str());
    return 1;
  }
  // No speaker here: audio queues go to the fake back end.
  qvt::FakeAudioBackend audio;
  qvt::ScopedAudioBackend scoped_audio(&audio);

  const int counts[] = {1, 4, 16};
  std::vector<std::unique_ptr<peers::PeerProcess>> sims;
  std::vector<uint16_t> ports;
  for (int i = 0; i < counts[2]; ++i) {
    std::vector<std::string> args{"--address", "127.0.0.1", "--port", "0", "--password", kPassword, "--fps",
                                  std::to_string(fps), "--width", std::to_string(width), "--height",
                                  std::to_string(height), "--quiet"};
    if (link == kCameraLinkP2p) {
      // Each camera's P2P side on an address of its own; the first runs the
      // rendezvous servers (127.0.0.1-3) and the others log in with them.
      args.insert(args.end(), {"--p2p", "--did", BenchDid(i), "--p2p-listen", "127.0.0." + std::to_string(10 + i)});
      if (i > 0) args.push_back("--p2p-servers-elsewhere");
    }
    sims.push_back(std::make_unique<peers::PeerProcess>(sim.string(), args));
    const std::string line = sims.back()->Line(10000);
    unsigned port = 0;
    if (sscanf(line.c_str(), "listening on 127.0.0.1:%u", &port) != 1 || port == 0) {
      fprintf(out, "bench_cameras: %s did not start (%s)\n", sim.c_str(), line.c_str());
      return 1;
    }
    ports.push_back(static_cast<uint16_t>(port));
    // The P2P side is up (logged in with the servers) once it says so.
    for (int lines = 0; link == kCameraLinkP2p && lines < 50; ++lines) {
      const std::string next = sims.back()->Line(10000);
      if (next.rfind("p2p as ", 0) == 0) break;
      if (next.empty() || lines == 49) {
        fprintf(out, "bench_cameras: the P2P side of %s did not start\n", BenchDid(i).c_str());
        return 1;
      }
    }
  }
  // The cameras' DID family asks the servers the first camera runs.
  if (link == kCameraLinkP2p) SetDidFamilyInitString(0, kP2PDefaultInitString);

  qvt::QVTCamera::InitLib();
  Sample base;
  base.rss_mib = static_cast<double>(qvt::demo::ResidentBytes()) / kMiB;
  base.census = qvt::demo::TakeThreadCensus();
  base.threads = base.census.total;
  base.kinds = TakeMemoryKinds();
  fprintf(out,
          "Resident memory and threads with N cameras streaming live video (%dx%d H.264 at %d fps,\n"
          "%s link, one QVTCamera and one play instance each), against the same process before any camera;\n"
          "after: the cameras gone, the libraries released and the allocator trimmed\n\n",
          width, height, fps, link == kCameraLinkP2p ? "P2P" : "LAN");
  fprintf(out, "%-9s %9s %12s %8s %15s %11s %13s\n", "cameras", "RSS MiB", "+MiB/camera", "threads",
          "+threads/camera", "pictures/s", "CPU ms/pict");
  fprintf(out, "%-9s %9.1f %12s %8d %15s %11s %13s\n", "0 (ref)", base.rss_mib, "-", base.threads, "-", "-", "-");
  bool ok = true;
  Sample last;
  for (int n : counts) {
    const Sample s = Run(n, ports, settle, fps, link);
    ok = ok && s.ok;
    fprintf(out, "%-9d %9.1f %12.2f %8d %15.1f %11.1f %13.2f%s\n", n, s.rss_mib, (s.rss_mib - base.rss_mib) / n,
            s.threads, static_cast<double>(s.threads - base.threads) / n, s.pictures_per_second,
            s.cpu_ms_per_picture, s.ok ? "" : "  (not every camera streamed)");
    last = s;
  }
  // Where each camera's share goes, at the largest count.
  const double n = last.cameras;
  fprintf(out, "\nPer camera at %d cameras, by owner:\n", last.cameras);
  fprintf(out, "  threads by name:\n");
  for (const auto& [name, count] : last.census.by_name) {
    const auto was = base.census.by_name.find(name);
    const int more = count - (was == base.census.by_name.end() ? 0 : was->second);
    if (more > 0) fprintf(out, "    %-16s %5.2f\n", name.c_str(), more / n);
  }
  fprintf(out, "  threads: %.2f with every camera started (P2P: online) and no stream, %.2f more streaming\n",
          (last.connected_threads - base.threads) / n, (last.threads - last.connected_threads) / n);
  fprintf(out, "  resident MiB: %.2f with every camera started (P2P: online) and no stream, %.2f more streaming\n",
          (last.connected_rss_mib - base.rss_mib) / n, (last.rss_mib - last.connected_rss_mib) / n);
  fprintf(out, "  resident MiB by kind: heap and arenas %.2f, thread stacks %.2f, other %.2f\n",
          (last.kinds.heap - base.kinds.heap) / n, (last.kinds.stacks - base.kinds.stacks) / n,
          (last.kinds.other - base.kinds.other) / n);
  qvt::QVTCamera::CleanupLib();
  // What the allocator kept of the freed memory is not held by anything.
  malloc_trim(0);
  Sample after;
  after.rss_mib = static_cast<double>(qvt::demo::ResidentBytes()) / kMiB;
  after.threads = qvt::demo::TakeThreadCensus().total;
  fprintf(out, "  of which one stream's H.264 decoder (libavcodec state and frame pool, its frame queue): %.2f\n",
          DecoderMiB(width, height));
  fprintf(out, "\n%-9s %9.1f %12s %8d %15s %11s\n", "0 (after)", after.rss_mib, "-", after.threads, "-", "-");
  sims.clear();
  return ok ? 0 : 1;
}
