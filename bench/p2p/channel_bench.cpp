// Throughput and latency of the P2P channels on loopback, next to ENet (the
// reference reliable-UDP library) doing the same work in the same run
// through the same seeded lossy proxy:
// - goodput of one large transfer on one channel, device to client, at 0,
//   2 and 5 % loss, and the ratio ours / ENet;
// - request/answer latency, 64 bytes each way, p50 and p95;
// - 1, 4 and 16 sessions moving data at once: total and per session.
// Ours is a client engine and a device engine (LAN path, proxy in between);
// every byte is checked on both sides.
//   scripts/netns-run build/bench/p2p/bench_p2p_channels [--quick]
// It binds 127.0.0.20 and 127.0.0.255 port 32108, 127.0.0.60-61 ports
// 40000-40001; run it in a namespace of its own as above.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "enet_reference.h"
#include "testing/peers/p2p_loopback/channel_transfer.h"
#include "testing/peers/p2p_loopback/p2p_loopback.h"

namespace {

using Clock = std::chrono::steady_clock;
// Rate divides by this, so every figure printed is in binary mebibytes per second (2^20 bytes).
constexpr double kMiB = 1048576.0;

// Defaults for a full run; --quick replaces all four fields in declaration order, giving 8 MiB
// clean, 2 MiB lossy, 1 MiB per session and 100 rounds.
struct Sizes {
  uint64_t clean = 32 << 20;  // one transfer at 0 % loss
  uint64_t lossy = 8 << 20;   // at 2 and 5 %
  uint64_t per_session = 4 << 20;
  int rounds = 300;
};

// Outcome of one of our measurements: ok is false with error set when setup or any session fails,
// bytes is summed over all sessions, and only OurRequestAnswer fills rtts_ms.
struct Ours {
  bool ok = false;
  std::string error;
  double seconds = 0;
  uint64_t bytes = 0;
  std::vector<double> rtts_ms;
};

// Every call uses the same fixed seed, so our proxy and the ENet proxy are given identical loss
// settings for each test.
peers::ProxyImpairment Loss(double loss) {
  peers::ProxyImpairment i;
  i.loss = loss;
  i.seed = 20240611;
  return i;
}

// v is taken by value, so sorting leaves the caller's samples alone. The index is floor(p * n),
// clamped to n - 1: with 300 samples, p = 0.5 picks index 150 and p = 0.95 picks index 285. An
// empty set yields 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// sessions sessions each move bytes on channel 1, device to client, at once.
Ours OurTransfer(peers::P2PLoopback& world, const peers::ProxyImpairment& impairment, int sessions, uint64_t bytes) {
  Ours result;
  // Sessions are opened with loss switched off, so only the timed transfer runs through the
  // impaired proxy.
  world.proxy()->SetImpairment({});
  std::vector<peers::P2PLoopback::Pair> pairs;
  if (!world.OpenSessions(sessions, &pairs, &result.error)) return result;
  world.proxy()->SetImpairment(impairment);
  std::vector<peers::TransferResult> results(pairs.size());
  std::vector<std::thread> threads;
  // One clock spans every thread, from the first spawn to the last join, so a concurrent run is
  // timed as the total wall time of all sessions.
  const auto start = Clock::now();
  for (size_t i = 0; i < pairs.size(); ++i) {
    // i is captured by value, and each thread writes only its own slot of results, so the threads
    // share no written state.
    threads.emplace_back([&, i] {
      peers::TransferOptions t;
      t.channels = {1};
      t.bytes = bytes;
      t.limit = std::chrono::minutes(5);
      results[i] = RunChannelTransfer({&world.device(), pairs[i].device}, {&world.client(), pairs[i].client}, t);
    });
  }
  for (std::thread& t : threads) t.join();
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // ok starts true and any failed session clears it; error keeps the message of the last failing
  // session in pair order.
  result.ok = true;
  for (const peers::TransferResult& r : results) {
    result.bytes += r.bytes;
    if (!r.ok) {
      result.ok = false;
      result.error = r.error;
    }
  }
  // Loss is cleared before the sessions close, so closing runs without loss and the next
  // measurement starts unimpaired.
  world.proxy()->SetImpairment({});
  for (const peers::P2PLoopback::Pair& p : pairs) {
    world.client().Close(p.client);
    world.device().Close(p.device);
  }
  return result;
}

// A 64-byte request on channel 0, read by the device, answered with 64 bytes.
Ours OurRequestAnswer(peers::P2PLoopback& world, const peers::ProxyImpairment& impairment, int rounds) {
  Ours result;
  int client = -1, device = -1;
  world.proxy()->SetImpairment({});
  if (!world.Connect(&client, &device, &result.error)) return result;
  world.proxy()->SetImpairment(impairment);
  // The device side reads exactly 64 bytes per round in 100 ms polls, where a timeout just polls
  // again. Any other nonzero result ends the thread; otherwise it sends the same 64 bytes back.
  std::thread answerer([&] {
    uint8_t buffer[64];
    for (int i = 0; i < rounds; ++i) {
      int got = 0;
      while (got < 64) {
        int size = 64 - got;
        const int r = world.device().Read(device, 0, buffer + got, &size, 100);
        if (r != 0 && r != kP2PTimeOut) return;
        got += size;
      }
      if (world.device().Write(device, 0, buffer, 64) != 64) return;
    }
  });
  uint8_t request[64] = {}, answer[64];
  result.ok = true;
  for (int i = 0; i < rounds && result.ok; ++i) {
    const auto asked = Clock::now();
    if (world.client().Write(client, 0, request, 64) != 64) result.ok = false;
    int got = 0;
    while (result.ok && got < 64) {
      int size = 64 - got;
      const int r = world.client().Read(client, 0, answer + got, &size, 100);
      if (r != 0 && r != kP2PTimeOut) result.ok = false;
      got += size;
    }
    // Each round's latency runs from just before the request is written until all 64 answer bytes
    // have been read.
    result.rtts_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
  }
  if (!result.ok) result.error = "request/answer failed";
  world.client().Close(client);
  world.device().Close(device);
  answerer.join();
  world.proxy()->SetImpairment({});
  return result;
}

// A non-positive duration gives 0 instead of dividing by zero.
double Rate(uint64_t bytes, double seconds) { return seconds > 0 ? bytes / kMiB / seconds : 0; }

// Returns ok so callers can write ok = Check(...) && ok. Check is evaluated first, so each failure
// is printed even after an earlier one.
bool Check(FILE* out, const char* what, bool ok, const std::string& error) {
  if (!ok) fprintf(out, "  %s failed: %s\n", what, error.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Sizes sizes;
  bool log = false;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--quick")) {
      // Aggregate order is clean, lossy, per_session, rounds.
      sizes = {8 << 20, 2 << 20, 1 << 20, 100};
    } else if (!strcmp(argv[i], "--log")) {
      log = true;
    } else {
      fprintf(stderr, "usage: bench_p2p_channels [--quick] [--log]\n");
      return 2;
    }
  }
  FILE* out = peers::SeparateLibraryLog(log);
  std::string error;
  peers::P2PLoopbackConfig config;
  config.proxy = true;
  peers::P2PLoopback world(config);
  if (!world.Start(&error) || !bench::EnetStart(&error)) {
    fprintf(out, "bench_p2p_channels: %s\n", error.c_str());
    return 1;
  }
  bench::EnetPlace place;
  sockaddr_in enet_server{};
  peers::MakeEndpoint(place.server_address, place.server_port, &enet_server);
  // ENet traffic goes through its own proxy, from the proxy address to the ENet server; each ENet
  // call passes the same impairment our run got.
  peers::UdpProxy enet_proxy({{place.proxy_address, place.proxy_port, enet_server}});
  if (!enet_proxy.Start(&error)) {
    fprintf(out, "bench_p2p_channels: %s\n", error.c_str());
    return 1;
  }
  bool ok = true;

  fprintf(out, "P2P channels vs ENet %s on loopback, both through the same seeded lossy proxy\n\n",
          bench::EnetVersion().c_str());
  fprintf(out, "Goodput, one transfer on one channel, device to client (MiB/s)\n");
  fprintf(out, "%-6s %8s %10s %10s %10s\n", "loss", "MiB", "ours", "ENet", "ours/ENet");
  for (double loss : {0.0, 0.02, 0.05}) {
    // Lossy runs move less data, because retransmission makes them slower.
    const uint64_t bytes = loss == 0 ? sizes.clean : sizes.lossy;
    const Ours ours = OurTransfer(world, Loss(loss), 1, bytes);
    const bench::EnetResult enet = bench::EnetTransfer(enet_proxy, place, Loss(loss), 1, bytes);
    ok = Check(out, "ours", ours.ok, ours.error) && ok;
    ok = Check(out, "ENet", enet.ok, enet.error) && ok;
    const double a = Rate(ours.bytes, ours.seconds), b = Rate(enet.bytes, enet.seconds);
    // The ratio prints as 0 when ENet moved nothing, so the division never uses a zero rate.
    fprintf(out, "%4.0f %% %8.0f %10.2f %10.2f %10.3f\n", loss * 100, bytes / kMiB, a, b, b > 0 ? a / b : 0);
  }

  fprintf(out, "\nRequest/answer latency, 64 bytes each way, %d rounds (ms)\n", sizes.rounds);
  fprintf(out, "%-6s %9s %9s %9s %9s %10s\n", "loss", "ours p50", "ours p95", "ENet p50", "ENet p95", "p50 ratio");
  for (double loss : {0.0, 0.02}) {
    const Ours ours = OurRequestAnswer(world, Loss(loss), sizes.rounds);
    const bench::EnetResult enet = bench::EnetRequestAnswer(enet_proxy, place, Loss(loss), sizes.rounds);
    ok = Check(out, "ours", ours.ok, ours.error) && ok;
    ok = Check(out, "ENet", enet.ok, enet.error) && ok;
    const double a50 = Percentile(ours.rtts_ms, 0.5), b50 = Percentile(enet.rtts_ms, 0.5);
    // The last column is our p50 divided by ENet's p50, so values above 1 mean we were slower.
    fprintf(out, "%4.0f %% %9.2f %9.2f %9.2f %9.2f %10.1f\n", loss * 100, a50, Percentile(ours.rtts_ms, 0.95), b50,
            Percentile(enet.rtts_ms, 0.95), b50 > 0 ? a50 / b50 : 0);
  }

  fprintf(out, "\nConcurrent sessions, %.0f MiB each on one channel, device to client, 0 %% loss (MiB/s)\n",
          sizes.per_session / kMiB);
  fprintf(out, "%-8s %11s %11s %11s %11s %10s\n", "sessions", "ours total", "per session", "ENet total", "per session",
          "ours/ENet");
  // Dividing the total rate by the session count gives the per-session share, because one clock
  // covers all sessions together.
  for (int sessions : {1, 4, 16}) {
    const Ours ours = OurTransfer(world, Loss(0), sessions, sizes.per_session);
    const bench::EnetResult enet = bench::EnetTransfer(enet_proxy, place, Loss(0), sessions, sizes.per_session);
    ok = Check(out, "ours", ours.ok, ours.error) && ok;
    ok = Check(out, "ENet", enet.ok, enet.error) && ok;
    const double a = Rate(ours.bytes, ours.seconds), b = Rate(enet.bytes, enet.seconds);
    fprintf(out, "%-8d %11.2f %11.2f %11.2f %11.2f %10.3f\n", sessions, a, a / sessions, b, b / sessions,
            b > 0 ? a / b : 0);
  }
  enet_proxy.Stop();
  world.Stop();
  // Every table is printed even after failures; the exit code is 1 if any Check failed.
  return ok ? 0 : 1;
}
