// Runs the whole P2P path on loopback in one process and prints what it
// reached: three rendezvous servers, a relay, a device engine in the device
// role and a client engine; optionally the lossy proxy in the data path.
// For each path it connects by DID, reports the mode and the peer, moves a
// transfer device to client (as video flows) and checks every byte.
//   p2p_loopback                 LAN, punched and relayed in turn, then LAN
//                                through the proxy at 5 % loss
//   p2p_loopback [--path lan|punched|relayed] [--proxy] [--loss PCT]
//                [--mib N] [--channels N] [--both-ways] [--seed N] [--log]
// Everything stays on loopback: it binds 127.0.0.1-3:32100, 127.0.0.20 and
// 127.0.0.255 port 32108, 127.0.0.40-41 ports 32300-32301. To keep off ports
// others may hold, run it in a network namespace of its own:
//   scripts/netns-run build/tools/p2p_loopback/p2p_loopback
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/peers/p2p_loopback/channel_transfer.h"
#include "testing/peers/p2p_loopback/p2p_loopback.h"

namespace {

struct Scenario {
  peers::P2PPath path = peers::P2PPath::kLan;
  bool proxy = false;
  double loss = 0;
};

struct Options {
  std::vector<Scenario> scenarios;
  double mib = 8;
  int channels = 1;
  bool both_ways = false;
  uint64_t seed = 1;
  bool log = false;
};

int Usage() {
  fprintf(stderr,
          "usage: p2p_loopback [--path lan|punched|relayed] [--proxy] [--loss PCT] [--mib N] [--channels 1-7]\n"
          "                    [--both-ways] [--seed N] [--log]\n");
  return 2;
}

std::string Endpoint(const sockaddr_in& a) {
  char ip[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &a.sin_addr, ip, sizeof(ip));
  return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

bool Run(FILE* out, const Scenario& s, const Options& o) {
  peers::P2PLoopbackConfig config;
  config.path = s.path;
  config.proxy = s.proxy;
  config.impairment.loss = s.loss;
  config.impairment.seed = o.seed;
  peers::P2PLoopback world(config);
  char proxy[32] = "-";
  if (s.proxy) snprintf(proxy, sizeof(proxy), "%.0f %% loss", s.loss * 100);
  fprintf(out, "%-8s %-11s ", peers::P2PPathName(s.path), proxy);
  std::string error;
  if (!world.Start(&error)) {
    fprintf(out, "cannot start: %s\n", error.c_str());
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  int client = -1, device = -1;
  if (!world.Connect(&client, &device, &error)) {
    fprintf(out, "%s\n", error.c_str());
    return false;
  }
  const double connect_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  P2PSessionInfo info{};
  world.client().Check(client, &info);
  fprintf(out, "%6.2f s  %-8s %-18s ", connect_s, info.mode ? "relayed" : "direct", Endpoint(info.peerAddress).c_str());

  peers::TransferOptions t;
  t.channels.clear();
  for (int ch = 1; ch <= o.channels; ++ch) t.channels.push_back(ch);
  t.bytes = static_cast<uint64_t>(o.mib * 1048576 / o.channels);
  t.both_ways = o.both_ways;
  t.limit = std::chrono::minutes(10);
  const peers::TransferResult r = RunChannelTransfer({&world.device(), device}, {&world.client(), client}, t);
  if (!r.ok) {
    fprintf(out, "transfer failed: %s\n", r.error.c_str());
    return false;
  }
  fprintf(out, "%7.1f MiB %6.2f s %7.2f MiB/s  byte-exact\n", r.bytes / 1048576.0, r.seconds,
          r.bytes / 1048576.0 / r.seconds);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  Scenario one;
  bool chosen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--path" && has_value) {
      const std::string v = argv[++i];
      if (v == "lan") {
        one.path = peers::P2PPath::kLan;
      } else if (v == "punched") {
        one.path = peers::P2PPath::kPunched;
      } else if (v == "relayed") {
        one.path = peers::P2PPath::kRelayed;
      } else {
        return Usage();
      }
      chosen = true;
    } else if (a == "--proxy") {
      one.proxy = chosen = true;
    } else if (a == "--loss" && has_value) {
      one.loss = atof(argv[++i]) / 100;
      one.proxy = chosen = true;
    } else if (a == "--mib" && has_value) {
      o.mib = atof(argv[++i]);
    } else if (a == "--channels" && has_value) {
      o.channels = atoi(argv[++i]);
    } else if (a == "--both-ways") {
      o.both_ways = true;
    } else if (a == "--seed" && has_value) {
      o.seed = strtoull(argv[++i], nullptr, 10);
    } else if (a == "--log") {
      o.log = true;
    } else {
      return Usage();
    }
  }
  if (o.mib <= 0 || o.channels < 1 || o.channels > 7 || one.loss < 0 || one.loss > 1) return Usage();
  if (chosen) {
    o.scenarios = {one};
  } else {
    o.scenarios = {{peers::P2PPath::kLan, false, 0},
                   {peers::P2PPath::kPunched, false, 0},
                   {peers::P2PPath::kRelayed, false, 0},
                   {peers::P2PPath::kLan, true, 0.05}};
  }
  FILE* out = peers::SeparateLibraryLog(o.log);
  fprintf(out, "P2P on loopback: rendezvous servers 127.0.0.1-3:32100, relay 127.0.0.40:32300, device %s at %s:%u\n",
          peers::P2PLoopbackConfig{}.device_did.c_str(), peers::P2PLoopback::kDeviceAddress, kP2PLanSearchPort);
  fprintf(out, "%.1f MiB device to client%s on channel%s 1%s, checked byte by byte\n\n", o.mib,
          o.both_ways ? " and back" : "", o.channels > 1 ? "s" : "",
          o.channels > 1 ? ("-" + std::to_string(o.channels)).c_str() : "");
  fprintf(out, "%-8s %-11s %8s  %-8s %-18s %11s %8s %13s\n", "path", "proxy", "connect", "mode", "peer", "moved", "time",
          "goodput");
  bool ok = true;
  for (const Scenario& s : o.scenarios) ok = Run(out, s, o) && ok;
  return ok ? 0 : 1;
}
