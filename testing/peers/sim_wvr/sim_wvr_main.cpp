// sim_wvr: the simulated WVR as a program, for the demo and for trying the
// client by hand. Listens on a loopback address until interrupted; with
// --p2p it is also reachable by its DID (LAN search on port 32108, and the
// rendezvous servers of the init string, 127.0.0.1-3 by default; start
// them with p2p_peer_run server).
//
//   sim_wvr [--address 127.0.0.1] [--port 8090] [--user admin] [--password TEXT]
//           [--device-id ID] [--fps 25] [--alarm-every SECONDS] [--verbose]
//           [--p2p] [--init-string TEXT]
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_lan_server.h"
#include "testing/peers/sim_wvr/wvr_p2p_server.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

int Usage() {
  fprintf(stderr,
          "usage: sim_wvr [--address 127.0.0.1] [--port 8090] [--user NAME] [--password TEXT]\n"
          "               [--device-id ID] [--fps N] [--alarm-every SECONDS] [--verbose]\n"
          "               [--p2p] [--init-string TEXT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  peers::SimWvrOptions options;
  std::string address = "127.0.0.1";
  int port = 8090;
  int alarm_every = 0;
  bool verbose = false;
  bool p2p = false;
  peers::SimWvrP2pConfig p2p_config;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--p2p") {
      p2p = true;
    } else if (!has_value) {
      return Usage();
    } else if (arg == "--address") {
      address = argv[++i];
    } else if (arg == "--port") {
      port = atoi(argv[++i]);
    } else if (arg == "--user") {
      options.user = argv[++i];
    } else if (arg == "--password") {
      options.password = argv[++i];
    } else if (arg == "--device-id") {
      options.device_id = argv[++i];
    } else if (arg == "--fps") {
      options.fps = atoi(argv[++i]);
    } else if (arg == "--init-string") {
      p2p_config.init_string = argv[++i];
    } else if (arg == "--alarm-every") {
      alarm_every = atoi(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (port < 0 || port > 65535 || options.fps < 1 || options.fps > 60) return Usage();

  peers::SimWvrDevice device(options);
  peers::SimWvrLanServer server(device);
  if (!server.Start(address, static_cast<uint16_t>(port))) {
    fprintf(stderr, "sim_wvr: cannot listen on %s:%d (loopback addresses only)\n",
            address.c_str(), port);
    return 1;
  }
  printf("sim_wvr: %s listening on %s:%u\n", options.device_id.c_str(), address.c_str(),
         server.port());
  peers::SimWvrP2pServer p2p_server(device, p2p_config);
  if (p2p) {
    std::string error;
    if (!p2p_server.Start(&error)) {
      fprintf(stderr, "sim_wvr: %s\n", error.c_str());
      return 1;
    }
    printf("sim_wvr: reachable over P2P as %s\n", options.device_id.c_str());
  }
  fflush(stdout);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  size_t logged = 0;
  int alarm_type = 32;
  auto next_alarm = std::chrono::steady_clock::now() + std::chrono::seconds(alarm_every);
  while (!g_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (verbose) {
      const auto log = device.RequestLog();
      for (; logged < log.size(); ++logged) {
        printf("%s %s\n", log[logged].authorized ? "ok     " : "refused", log[logged].text.c_str());
      }
      fflush(stdout);
    }
    if (alarm_every > 0 && std::chrono::steady_clock::now() >= next_alarm) {
      device.RaiseAlarm(alarm_type);
      device.RaiseRecorderAlarm(0, 2);  // motion on channel 0
      alarm_type = alarm_type == 35 ? 32 : alarm_type + 1;
      next_alarm += std::chrono::seconds(alarm_every);
    }
  }
  p2p_server.Stop();
  server.Stop();
  return 0;
}
