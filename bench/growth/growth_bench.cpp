// What the device model costs as the list grows: 1, 4, 16 and 64 devices
// listed in the store (every fourth a WVR, the others cameras), all reached
// over P2P by their DIDs. The simulated devices and their rendezvous servers
// run in one process of their own (sim_fleet), each device on a loopback
// address of its own. For each count a fresh process of this program makes
// the device manager on a temporary store, loads the list, waits until every
// device is online, then takes the app to the background (every device
// stopped) and back to the foreground, and measures from the foreground on:
// the time until every device is online again, the connect attempts each
// device made (a device that breaks and retries counts more than one),
// the peak of threads and resident memory, and the CPU time. The reference
// is the same process with the manager made and no device listed; the cost
// per device is the growth over it, printed beside the cost of 1 device.
//   scripts/netns-run build/bench/growth/bench_growth [--counts 1,4,16,64]
//       [--hold-ms 2000] [--sim-fleet PROGRAM] [--log FILE]
// The client's log lines go to FILE (default: dropped).
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/db_helper.h"
#include "device/device_codes.h"
#include "device/device_delegates.h"
#include "device/device_manager.h"
#include "p2p/connect.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "platform/audio/fake_backend.h"
#include "platform/core/files.h"
#include "platform/core/memory_policy.h"
#include "platform/core/notification_center.h"
#include "device/app_keys.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/common/did_family.h"
#include "sdk/wvr/nas_api_types.h"
#include "testing/peers/socket_kit/peer_process.h"
#include "tools/qvt_demo/library_log.h"
#include "tools/qvt_demo/process_probe.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
constexpr char kPassword[] = "growth-pass";
constexpr double kMiB = 1048576.0;
constexpr int kFirstAddress = 10;  // device i listens on 127.0.0.(10 + i)

bool IsWvr(int i) { return i % 4 == 3; }
std::string Did(int i) {
  return (IsWvr(i) ? "WVRSIM-" : "TSTA-") + std::to_string(100000 + i) + "-GROWT";
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Threads of this process (/proc/self/status), cheaper than a census.
int ThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return atoi(line.c_str() + 8);
  }
  return 0;
}

// Status reports of one device's connections: the connects its own
// connection began (kStatusConnecting), those of a recorder's channel
// connections, and the breaks reported (disconnected, time-out, offline,
// connect error).
class StatusCounter final : public qvt::QVTDeviceNotify {
 public:
  explicit StatusCounter(qvt::DevicePtr device) : device_(std::move(device)) {}
  void UpdateNotify(int32_t, bool isStatus) override {
    if (isStatus) Count(device_->Status(), false);
  }
  void ChannelEvent(int32_t, int32_t status) override { Count(status, true); }
  void Reset() {
    connects = 0;
    breaks = 0;
    channel_connects = 0;
  }
  std::atomic<int> connects{0};
  std::atomic<int> channel_connects{0};
  std::atomic<int> breaks{0};

 private:
  void Count(int32_t status, bool channel) {
    if (status == qvt::kStatusConnecting) ++(channel ? channel_connects : connects);
    if (status == qvt::kStatusDisconnected || status == qvt::kStatusTimeout ||
        status == qvt::kStatusConnectError || status == qvt::kStatusOffline) {
      ++breaks;
    }
  }
  qvt::DevicePtr device_;
};

// Peaks of threads and resident memory, sampled every 5 ms while it runs.
class PeakSampler {
 public:
  PeakSampler() : thread_([this] { Run(); }) {}
  ~PeakSampler() {
    stop_ = true;
    thread_.join();
  }
  // The sampler's own thread is left out.
  int PeakThreads() const { return peak_threads_.load() - 1; }
  double PeakMiB() const { return static_cast<double>(peak_rss_.load()) / kMiB; }

 private:
  void Run() {
    while (!stop_) {
      peak_threads_ = std::max(peak_threads_.load(), ThreadCount());
      peak_rss_ = std::max<uint64_t>(peak_rss_.load(), qvt::demo::ResidentBytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<int> peak_threads_{0};
  std::atomic<uint64_t> peak_rss_{0};
  std::thread thread_;
};

class NoRelay final : public qvt::BatteryRelay {
 public:
  void AddDeviceIDtoServer(std::string_view) override {}
  void WakeUpDevice(std::string_view, std::string_view) override {}
};

bool AllOnline(qvt::QVTDeviceManager& manager, int n) {
  const qvt::DeviceList list = manager.getDeviceArr();
  if (static_cast<int>(list.size()) != n) return false;
  return std::all_of(list.begin(), list.end(),
                     [](const qvt::DevicePtr& d) { return d->Status() == qvt::kStatusOnline; });
}

// Waits (real time) until every listed device is online; the seconds it
// took, or -1 after `limit`.
double AwaitOnline(qvt::QVTDeviceManager& manager, int n, Steady::time_point from,
                   std::chrono::seconds limit) {
  while (!AllOnline(manager, n)) {
    if (Steady::now() - from > limit) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::chrono::duration<double>(Steady::now() - from).count();
}

// One count, in this process: prints one "result" line on `out`.
// `first`: the fleet's device the list begins with (3: the first WVR).
int MeasureOne(int n, int first, pid_t fleet, std::chrono::milliseconds hold, FILE* out) {
  char dir_template[] = "/tmp/qvt-growth-XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const fs::path root = dir_template;
  qvt::AppPaths::SetDocuments(root / "Documents");
  fs::create_directories(root / "Documents");
  {
    qvt::QVTDBHelper store;
    if (!store.Open()) return 1;
    for (int i = first; i < first + n; ++i) {
      store.InsertDevice(0, "Device " + std::to_string(i), Did(i), "", 0, "admin", kPassword,
                         IsWvr(i) ? int32_t{kNasLinkP2p} : int32_t{kCameraLinkP2p},
                         IsWvr(i) ? qvt::kDeviceWVR : qvt::kDeviceCamera);
    }
    store.Close();
  }
  // The app's P2P engine sees one LAN interface; the cameras' DID family
  // names the servers on 127.0.0.1-3.
  P2PEngineSettings settings;
  settings.interfaces = P2PFixedInterfaces::One("eth0", "127.0.0.9");
  P2PDefaultEngine().Configure(settings);
  SetDidFamilyInitString(0, kP2PDefaultInitString);

  NoRelay relay;
  qvt::DeviceManagerServices services;
  services.relay = &relay;
  int status = 0;
  {
    qvt::QVTDeviceManager manager(services);
    manager.InitLib();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double empty_rss = static_cast<double>(qvt::demo::ResidentBytes()) / kMiB;
    const int empty_threads = ThreadCount();

    // The launch: the list loads and every device comes online.
    const auto launch = Steady::now();
    manager.GetAllDevice();
    manager.WaitIdle(std::chrono::seconds(30));
    const double launched = AwaitOnline(manager, n, launch, std::chrono::seconds(60));
    std::vector<std::unique_ptr<StatusCounter>> counters;
    for (const qvt::DevicePtr& d : manager.getDeviceArr()) {
      counters.push_back(std::make_unique<StatusCounter>(d));
      d->setDelegate(counters.back().get());
    }

    // Background: what the app does with the devices, then a pause.
    qvt::NotificationCenter::Default().Post(qvt::AppNotification::kEnterBackground);
    manager.stopAllDevice();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (auto& c : counters) c->Reset();

    // Foreground: every device connects again.
    double online = -1, cpu_ms = 0;
    int peak_threads = 0;
    double peak_rss = 0;
    {
      PeakSampler sampler;
      const double cpu_before = CpuSeconds();
      const auto foreground = Steady::now();
      manager.RefreshAllDevice();
      online = AwaitOnline(manager, n, foreground, std::chrono::seconds(60));
      cpu_ms = (CpuSeconds() - cpu_before) * 1000.0;
      // Held a while longer: a connection that breaks after coming online
      // and retries shows up in the counts.
      std::this_thread::sleep_for(hold / 2);
      // The devices tell the parent how many sessions each holds now.
      if (fleet > 0) kill(fleet, SIGUSR1);
      std::this_thread::sleep_for(hold / 2);
      peak_threads = sampler.PeakThreads();
      peak_rss = sampler.PeakMiB();
    }
    const double steady_rss = static_cast<double>(qvt::demo::ResidentBytes()) / kMiB;
    const int steady_threads = ThreadCount();
    const bool still_online = AllOnline(manager, n);
    // Connects per device: a recorder's own connection and each of its
    // four channels' (on average, rounded up) count once when nothing breaks.
    int most = 0, total = 0, least = 1 << 30, breaks = 0;
    for (const auto& c : counters) {
      const int figure = std::max(c->connects.load(), (c->channel_connects + 3) / 4);
      most = std::max(most, figure);
      least = std::min(least, figure);
      total += c->connects + c->channel_connects;
      breaks += c->breaks;
    }
    if (counters.empty()) least = 0;
    const qvt::demo::ThreadCensus census = qvt::demo::TakeThreadCensus();
    std::string names;
    for (const auto& [name, count] : census.by_name) {
      std::string word = name;
      std::replace(word.begin(), word.end(), ' ', '_');
      names += (names.empty() ? "" : ",") + word + "=" + std::to_string(count);
    }
    fprintf(out,
            "result %d launch_s %.3f online_s %.3f connects %d %d %d breaks %d peak_threads %d "
            "peak_mib %.2f cpu_ms %.1f empty_threads %d empty_mib %.2f steady_threads %d steady_mib %.2f "
            "still_online %d\n",
            n, launched, online, least, most, total, breaks, peak_threads, peak_rss, cpu_ms,
            empty_threads, empty_rss, steady_threads, steady_rss, still_online ? 1 : 0);
    fprintf(out, "threads %d %s\n", n, names.c_str());
    for (const qvt::DevicePtr& d : manager.getDeviceArr()) d->setDelegate(nullptr);
    status = online >= 0 && launched >= 0 && still_online ? 0 : 1;
    manager.UnInitLib();
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}

struct Result {
  int n = 0;
  std::map<std::string, double> v;
  std::string threads;
  std::vector<int> sessions;
  bool ok = false;
};

Result Parse(const std::string& text) {
  Result r;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string head;
    words >> head;
    if (head == "threads") {
      words >> r.n >> r.threads;
    } else if (head == "result") {
      words >> r.n;
      std::string key;
      while (words >> key) {
        if (key == "connects") {
          words >> r.v["connects_least"] >> r.v["connects_most"] >> r.v["connects_total"];
        } else {
          words >> r.v[key];
        }
      }
      r.ok = true;
    }
  }
  return r;
}

std::vector<int> Numbers(const std::string& line, const char* head) {
  std::vector<int> out;
  std::istringstream words(line);
  std::string first;
  words >> first;
  if (first != head) return out;
  int x = 0;
  while (words >> x) out.push_back(x);
  return out;
}

int Usage() {
  fprintf(stderr,
          "usage: bench_growth [--counts 1,4,16,64] [--hold-ms N] [--sim-fleet PROGRAM] [--log FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts{1, 4, 16, 64};
  std::chrono::milliseconds hold(2000);
  fs::path log = "/dev/null";
  const fs::path self = fs::canonical("/proc/self/exe");
  fs::path fleet = self.parent_path().parent_path().parent_path() / "testing" / "peers" / "sim_fleet" / "sim_fleet";
  int measure = 0, first = 0;
  pid_t fleet_pid = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--counts") {
      counts.clear();
      std::istringstream list(argv[++i]);
      std::string item;
      while (std::getline(list, item, ',')) counts.push_back(atoi(item.c_str()));
      if (counts.empty() || std::any_of(counts.begin(), counts.end(), [](int c) { return c < 1 || c > 240; })) {
        return Usage();
      }
    } else if (arg == "--hold-ms") {
      hold = std::chrono::milliseconds(atoi(argv[++i]));
    } else if (arg == "--sim-fleet") {
      fleet = argv[++i];
    } else if (arg == "--log") {
      log = argv[++i];
    } else if (arg == "--measure") {  // one count, in a process of its own
      measure = atoi(argv[++i]);
    } else if (arg == "--first") {
      first = atoi(argv[++i]);
    } else if (arg == "--fleet-pid") {
      fleet_pid = atoi(argv[++i]);
    } else {
      return Usage();
    }
  }

  qvt::SetProcessMemoryPolicy();
  FILE* out = qvt::demo::SeparateLibraryLog(log);
  if (!out) {
    fprintf(stderr, "bench_growth: cannot write %s\n", log.c_str());
    return 1;
  }
  if (measure > 0) {
    qvt::FakeAudioBackend audio;
    qvt::ScopedAudioBackend scoped_audio(&audio);
    return MeasureOne(measure, first, fleet_pid, hold, out);
  }

  const int largest = *std::max_element(counts.begin(), counts.end());
  peers::PeerProcess sims(fleet.string(), {"--devices", std::to_string(largest), "--first",
                                           std::to_string(kFirstAddress), "--password", kPassword});
  for (int lines = 0;; ++lines) {
    const std::string line = sims.Line(20000);
    if (line.rfind("ready ", 0) == 0) break;
    if (line.empty() || lines > 100 * (largest + 1)) {
      fprintf(out, "bench_growth: %s did not start (%s)\n", fleet.c_str(), line.c_str());
      return 1;
    }
  }
  const int connect_ms = (kP2PLanSearchTicks + kP2PDefaultPhaseTicks + kP2PRelayTicks) * kP2PConnectTickMs;
  fprintf(out,
          "Devices listed in the store and brought back to the foreground: every fourth a WVR, the others\n"
          "cameras, all over P2P (simulated devices in one process of their own, each on its own loopback\n"
          "address). Each count runs in a fresh process: the device manager on a temporary store loads the\n"
          "list, every device comes online, the app goes to the background (every device stopped) and back.\n"
          "From the foreground on: seconds until every device is online (the protocol's own connect may take\n"
          "%.1f s with the relay fallback), connect attempts per device (least / most; 1 / 1: no break and no\n"
          "retry), peaks of threads and resident memory, CPU until all are online. Reference: the same\n"
          "process with the manager made and nothing listed. Per device: the growth over it, divided by N;\n"
          "'x line': the growth against the straight line through 1 camera and 1 WVR (1.00: on the line);\n"
          "steady: threads once all are online.\n\n",
          connect_ms / 1000.0);
  fprintf(out, "%-8s %-9s %8s %8s %8s %6s %9s %7s %8s %6s %6s %6s %8s %6s %7s %8s %6s\n", "devices", "cams+WVRs",
          "launch s", "online s", "connects", "breaks", "sessions", "threads", "+/device", "x line", "steady",
          "MiB", "+/device", "x line", "CPU ms", "/device", "x line");
  // The references first: 1 camera, 1 WVR (the fleet's device 3).
  struct Run {
    int n, first;
    const char* label;
  };
  std::vector<Run> runs{{1, 0, "1-cam"}, {1, 3, "1-WVR"}};
  for (int n : counts) {
    if (n > 1) runs.push_back({n, 0, nullptr});
  }
  bool ok = true;
  double cam_threads = 0, cam_mib = 0, cam_cpu = 0, wvr_threads = 0, wvr_mib = 0, wvr_cpu = 0;
  std::vector<Result> results;
  for (const Run& run : runs) {
    const int n = run.n;
    const std::string text = [&] {
      std::string command = "'" + self.string() + "' --measure " + std::to_string(n) + " --first " +
                            std::to_string(run.first) + " --fleet-pid " + std::to_string(sims.pid()) +
                            " --hold-ms " + std::to_string(hold.count()) + " --log '" + log.string() + "'";
      std::string captured;
      if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) captured.append(buffer, got);
        if (pclose(pipe) != 0) captured += "\nfailed\n";
      }
      return captured;
    }();
    Result r = Parse(text);
    r.ok = r.ok && text.find("\nfailed") == std::string::npos;
    // The sessions the devices held during the hold, from their side (the
    // child asked for them; library log lines of the devices come between).
    for (int lines = 0; lines < 1000 && r.sessions.empty(); ++lines) {
      const std::string line = sims.Line(5000);
      if (line.empty()) break;
      r.sessions = Numbers(line, "sessions");
    }
    if (!r.ok || r.n != n) {
      fprintf(out, "%-8d failed:\n%s\n", n, text.c_str());
      ok = false;
      continue;
    }
    auto& v = r.v;
    int wvrs = 0;
    for (int i = run.first; i < run.first + n; ++i) wvrs += IsWvr(i) ? 1 : 0;
    const int cams = n - wvrs;
    const double threads = v["peak_threads"] - v["empty_threads"];
    const double mib = v["peak_mib"] - v["empty_mib"];
    const double cpu = v["cpu_ms"];
    if (run.label && wvrs == 0) cam_threads = threads, cam_mib = mib, cam_cpu = cpu;
    if (run.label && wvrs == 1) wvr_threads = threads, wvr_mib = mib, wvr_cpu = cpu;
    // Against the straight line drawn through the figures of 1 device of
    // each kind.
    auto line = [&](double measured, double cam, double wvr) {
      const double expected = cams * cam + wvrs * wvr;
      return expected > 0 ? measured / expected : 0.0;
    };
    char label[16], mix[16], connects[16], sessions[16];
    snprintf(label, sizeof(label), "%s", run.label ? run.label : std::to_string(n).c_str());
    snprintf(mix, sizeof(mix), "%d+%d", cams, wvrs);
    snprintf(connects, sizeof(connects), "%.0f / %.0f", v["connects_least"], v["connects_most"]);
    // Sessions held after the foreground: one per camera, five per WVR
    // (the recorder and its four channels) when none is left over.
    int held = 0;
    for (size_t i = static_cast<size_t>(run.first); i < r.sessions.size() && i < static_cast<size_t>(run.first + n);
         ++i) {
      held += r.sessions[i];
    }
    snprintf(sessions, sizeof(sessions), "%d / %d", held, cams + 5 * wvrs);
    fprintf(out, "%-8s %-9s %8.2f %8.2f %8s %6.0f %9s %7.0f %8.2f %6.2f %6.0f %6.1f %8.2f %6.2f %7.0f %8.1f %6.2f%s\n",
            label, mix, v["launch_s"], v["online_s"], connects, v["breaks"], sessions, v["peak_threads"],
            threads / n, line(threads, cam_threads, wvr_threads), v["steady_threads"], v["peak_mib"], mib / n,
            line(mib, cam_mib, wvr_mib), cpu, cpu / n, line(cpu, cam_cpu, wvr_cpu),
            v["online_s"] < 0 ? "  (not every device came online)" : "");
    results.push_back(r);
  }
  // The slope between the two largest counts: what one more device costs
  // once the list is long (the first device also pays for what every
  // device shares: the P2P library, the manager's queues).
  if (results.size() >= 4) {
    const Result& a = results[results.size() - 2];
    const Result& b = results.back();
    const double more = b.n - a.n;
    fprintf(out,
            "\nEach device from %d to %d: %.2f threads at the peak, %.2f steady, %.3f MiB, %.1f CPU ms\n", a.n, b.n,
            (b.v.at("peak_threads") - a.v.at("peak_threads")) / more,
            (b.v.at("steady_threads") - a.v.at("steady_threads")) / more,
            (b.v.at("peak_mib") - a.v.at("peak_mib")) / more, (b.v.at("cpu_ms") - a.v.at("cpu_ms")) / more);
  }
  if (!results.empty()) {
    const Result& last = results.back();
    fprintf(out, "\nReference (nothing listed): %.0f threads, %.1f MiB\n", last.v.at("empty_threads"),
            last.v.at("empty_mib"));
    fprintf(out, "Threads by name at %d devices, steady after the foreground: %s\n", last.n,
            last.threads.c_str());
  }
  return ok ? 0 : 1;
}
