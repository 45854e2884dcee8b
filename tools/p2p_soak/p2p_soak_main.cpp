// A soak of the P2P channels: N sessions between a client engine and a
// device engine with the lossy proxy between them, data moving on each of
// them both ways all the time, every session closed and opened again each
// cycle. At each cycle's end, with every session closed, it samples the
// process (resident memory, threads, open files) and prints a line; at the
// end the growth from the first cycle to the last. Exit status 1 when a
// transfer failed, threads or files grew, or memory grew by more than
// 8 MiB and 10 %.
//   p2p_soak [--minutes M | --seconds S] [--sessions N] [--cycle S] [--loss PCT] [--seed N] [--log]
// Defaults: 5 minutes, 16 sessions, 30 s cycles, 2 % loss. Run it in a
// network namespace of its own (it binds 127.0.0.20 and 127.0.0.255 port
// 32108):
//   scripts/netns-run build/tools/p2p_soak/p2p_soak --minutes 5
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/peers/p2p_loopback/channel_transfer.h"
#include "testing/peers/p2p_loopback/p2p_loopback.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kProxyMappingIdle{2000};

struct Sample {
  long rss_kib = 0;
  long threads = 0;
  long files = 0;
};

long StatusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, name.size() + 1, name + ":") == 0) return atol(line.c_str() + name.size() + 1);
  }
  return -1;
}

long CountEntries(const char* dir_name) {
  DIR* dir = opendir(dir_name);
  if (!dir) return -1;
  long n = 0;
  while (const dirent* e = readdir(dir)) n += e->d_name[0] != '.';
  closedir(dir);
  return n - 1;  // the directory stream itself
}

Sample Take() { return {StatusField("VmRSS"), StatusField("Threads"), CountEntries("/proc/self/fd")}; }

int Usage() {
  fprintf(stderr, "usage: p2p_soak [--minutes M | --seconds S] [--sessions N] [--cycle S] [--loss PCT] [--seed N] [--log]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 300, cycle = 30, loss = 0.02;
  int sessions = 16;
  uint64_t seed = 1;
  bool log = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--minutes" && has_value) {
      seconds = atof(argv[++i]) * 60;
    } else if (a == "--seconds" && has_value) {
      seconds = atof(argv[++i]);
    } else if (a == "--sessions" && has_value) {
      sessions = atoi(argv[++i]);
    } else if (a == "--cycle" && has_value) {
      cycle = atof(argv[++i]);
    } else if (a == "--loss" && has_value) {
      loss = atof(argv[++i]) / 100;
    } else if (a == "--seed" && has_value) {
      seed = strtoull(argv[++i], nullptr, 10);
    } else if (a == "--log") {
      log = true;
    } else {
      return Usage();
    }
  }
  if (seconds <= 0 || cycle <= 0 || sessions < 1 || sessions > 128 || loss < 0 || loss > 1) return Usage();
  FILE* out = peers::SeparateLibraryLog(log);

  peers::P2PLoopbackConfig config;
  config.proxy = true;
  config.impairment.loss = loss;
  config.impairment.duplicate = 0.01;
  config.impairment.reorder = 0.02;
  config.impairment.seed = seed;
  config.proxy_mapping_idle = kProxyMappingIdle;
  peers::P2PLoopback world(config);
  std::string error;
  if (!world.Start(&error)) {
    fprintf(out, "p2p_soak: %s\n", error.c_str());
    return 1;
  }
  fprintf(out, "p2p_soak: %d sessions through the proxy at %.1f %% loss, %.0f s cycles for %.0f s\n", sessions,
          loss * 100, cycle, seconds);
  fprintf(out, "%5s %8s %12s %9s %7s %6s\n", "cycle", "time s", "moved MiB", "RSS KiB", "threads", "files");
  const Sample idle = Take();
  fprintf(out, "%5s %8s %12s %9ld %7ld %6ld\n", "-", "0", "0", idle.rss_kib, idle.threads, idle.files);

  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<Sample> samples;
  uint64_t moved = 0;
  bool ok = true;
  for (int n = 1; ok && Clock::now() < end; ++n) {
    const auto cycle_end =
        std::min(end, Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(cycle)));
    std::vector<peers::P2PLoopback::Pair> pairs;
    if (!world.OpenSessions(sessions, &pairs, &error)) {
      fprintf(out, "p2p_soak: %s\n", error.c_str());
      ok = false;
      break;
    }
    std::atomic<uint64_t> cycle_bytes{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (const peers::P2PLoopback::Pair& p : pairs) {
      workers.emplace_back([&, p] {
        while (Clock::now() < cycle_end && !failed.load()) {
          peers::TransferOptions t;
          t.channels = {1, 2};
          t.bytes = 128 * 1024;
          t.both_ways = true;
          t.limit = std::chrono::seconds(60);
          const peers::TransferResult r = RunChannelTransfer({&world.client(), p.client}, {&world.device(), p.device}, t);
          cycle_bytes.fetch_add(r.bytes);
          if (!r.ok) {
            fprintf(out, "p2p_soak: transfer failed: %s\n", r.error.c_str());
            failed.store(true);
          }
        }
      });
    }
    for (std::thread& t : workers) t.join();
    for (const peers::P2PLoopback::Pair& p : pairs) {
      world.client().Close(p.client);
      world.device().Close(p.device);
    }
    moved += cycle_bytes.load();
    ok = !failed.load();
    // The proxy's mappings of the closed sessions are its own files, not the
    // engines'; they go after a quiet spell.
    for (int i = 0; i < 100; ++i) {
      const peers::ProxyStats stats = world.proxy()->Stats();
      if (stats.clients == stats.expired) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const Sample s = Take();
    samples.push_back(s);
    fprintf(out, "%5d %8.0f %12.1f %9ld %7ld %6ld\n", n,
            std::chrono::duration<double>(Clock::now() - start).count(), moved / 1048576.0, s.rss_kib, s.threads,
            s.files);
  }
  if (samples.size() >= 2) {
    // The first cycle warms the allocator up; growth counts from its end.
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    const long rss_growth = last.rss_kib - first.rss_kib;
    fprintf(out, "growth from cycle 1 to %zu: RSS %+ld KiB, threads %+ld, files %+ld\n", samples.size(), rss_growth,
            last.threads - first.threads, last.files - first.files);
    if (last.threads != first.threads || last.files != first.files ||
        (rss_growth > 8 * 1024 && rss_growth * 10 > first.rss_kib)) {
      ok = false;
    }
  }
  fprintf(out, "p2p_soak: %s\n", ok ? "no growth" : "FAILED");
  world.Stop();
  return ok ? 0 : 1;
}
