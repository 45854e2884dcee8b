// Connect times of the P2P engine on loopback: LAN search, punched through
// the rendezvous servers and relayed, each against a second engine in the
// device role, with the server and relay peers of the tests.
//
// For every mode it prints the median (and the range) of
// - handshake: from the connect call until the device side has its session;
// - connect: until the call returns. The client notices success at its next
//   100 ms tick and then lets the session settle for 110 ms, so a handshake
//   that ends within the first tick gives the reference of 210 ms (100 ms
//   less when it ends before the client first looks); the ratio
//   connect / reference shows what the engine adds to its own timing rules.
//
// It binds 127.0.0.1-3:32100, 127.0.0.40:32300-32301 and port 32108; run it
// in a namespace of its own to keep off shared ports:
//   scripts/netns-run build/bench/p2p/bench_p2p_connect [runs per mode, default 9]
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "p2p/engine.h"
#include "testing/peers/relay/relay_server.h"
#include "testing/peers/rendezvous/rendezvous_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kDid[] = "QVTA-123456-XYZAB";
constexpr double kReferenceMs = 210.0;  // one tick and the settle

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
  double median = 0, min = 0, max = 0;
};

Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
  std::string error;
  peers::RelayConfig relay_config;
  peers::RelayServer relay(relay_config);
  if (!relay.Start(&error)) {
    fprintf(stderr, "bench_p2p_connect: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::unique_ptr<peers::RendezvousServer>> servers;
  for (int k = 0; k < 3; ++k) {
    peers::RendezvousConfig config;
    config.address = "127.0.0." + std::to_string(k + 1);
    config.relays = {relay.HelloEndpoint()};
    servers.push_back(std::make_unique<peers::RendezvousServer>(config));
    if (!servers.back()->Start(&error)) {
      fprintf(stderr, "bench_p2p_connect: %s\n", error.c_str());
      return 1;
    }
  }

  P2PEngine device;
  device.Initialize(kP2PDefaultInitString);
  P2PListenSettings listen;
  listen.did = kDid;
  listen.search_address = "127.0.0.255";
  if (device.Listen(listen) != 0) {
    fprintf(stderr, "bench_p2p_connect: the device cannot listen on port %u\n", kP2PLanSearchPort);
    return 1;
  }
  for (int i = 0; i < 200 && device.ListenerLogins() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  P2PEngineSettings settings;
  settings.interfaces = P2PFixedInterfaces::One("eth0", "127.0.0.9");  // LAN searches go to 127.0.0.255
  P2PEngine client(settings);
  client.Initialize(kP2PDefaultInitString);
  // As the application does at start; connects then skip re-resolving the
  // server names for a day.
  P2PNetInfo net{};
  client.NetworkDetect(&net, 0);

  struct Mode {
    const char* name;
    P2PConnectFlags flags;
    uint8_t mode;
  };
  const Mode modes[] = {
      {"LAN search", kP2PConnectLanOnly, 0},
      {"punched", P2PConnectPhase(0), 0},
      {"relayed", P2PConnectPhase(15), 1},
  };
  printf("P2P connect on loopback, %d runs per mode (ms: median [min-max])\n", runs);
  printf("%-11s %-24s %-24s %s\n", "mode", "handshake", "connect", "connect / reference (210 ms)");
  for (const Mode& m : modes) {
    std::vector<double> handshake, call;
    for (int r = 0; r < runs; ++r) {
      const auto start = Clock::now();
      auto accepted = std::async(std::launch::async, [&] {
        const int handle = device.Accept(5000);
        return std::make_pair(handle, Clock::now());
      });
      const int handle = client.Connect(kDid, m.flags, 0);
      const auto done = Clock::now();
      const auto [device_handle, at] = accepted.get();
      P2PSessionInfo info{};
      if (handle < 0 || device_handle < 0 || client.Check(handle, &info) != 0 || info.mode != m.mode) {
        fprintf(stderr, "bench_p2p_connect: %s connect failed (%d, %d)\n", m.name, handle, device_handle);
        return 1;
      }
      handshake.push_back(Ms(at - start));
      call.push_back(Ms(done - start));
      client.Close(handle);
      device.Close(device_handle);
    }
    const Stats h = Summarise(handshake);
    const Stats c = Summarise(call);
    char hs[64], cs[64];
    snprintf(hs, sizeof(hs), "%.2f [%.2f-%.2f]", h.median, h.min, h.max);
    snprintf(cs, sizeof(cs), "%.1f [%.1f-%.1f]", c.median, c.min, c.max);
    printf("%-11s %-24s %-24s %.3f\n", m.name, hs, cs, c.median / kReferenceMs);
  }
  client.DeInitialize();
  device.DeInitialize();
  return 0;
}
