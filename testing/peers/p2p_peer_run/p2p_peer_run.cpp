// Runs P2P test peers on loopback until SIGINT or SIGTERM:
//   p2p_peer_run server [--nat-type 0..3]
//       three rendezvous servers on 127.0.0.1-3:32100 answering so that a
//       client's network detect finds that NAT type (default 2)
//   p2p_peer_run device --did PREFIX-000000-SUFFIX [--address 127.0.0.20]
//                       [--search-address 127.0.0.255]
//       a device answering LAN searches and DID queries on port 32108
// Prints "ready" once every socket is bound.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/p2p_device/simulated_device.h"
#include "testing/peers/rendezvous/rendezvous_server.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: p2p_peer_run server [--nat-type 0..3]\n"
          "       p2p_peer_run device --did PREFIX-000000-SUFFIX [--address IP] [--search-address IP]\n");
  return 2;
}

int WaitForSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  int signal = 0;
  sigwait(&set, &signal);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  // Block the stop signals before any peer thread starts, so sigwait gets them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  const std::string role = argv[1];
  std::string error;
  if (role == "server") {
    int nat_type = 2;
    for (int i = 2; i < argc; ++i) {
      if (!strcmp(argv[i], "--nat-type") && i + 1 < argc) {
        nat_type = atoi(argv[++i]);
      } else {
        return Usage();
      }
    }
    if (nat_type < 0 || nat_type > 3) return Usage();
    std::vector<std::unique_ptr<peers::RendezvousServer>> servers;
    for (const peers::RendezvousConfig& c : peers::NatTypeScenario(nat_type)) {
      servers.push_back(std::make_unique<peers::RendezvousServer>(c));
      if (!servers.back()->Start(&error)) {
        fprintf(stderr, "p2p_peer_run: %s\n", error.c_str());
        return 1;
      }
    }
    printf("ready\n");
    fflush(stdout);
    return WaitForSignal();
  }
  if (role == "device") {
    peers::DeviceConfig config;
    bool have_did = false;
    for (int i = 2; i + 1 < argc; i += 2) {
      const std::string option = argv[i];
      const std::string value = argv[i + 1];
      if (option == "--did") {
        have_did = peers::DeviceId::FromText(value, &config.id);
        if (!have_did) return Usage();
      } else if (option == "--address") {
        config.address = value;
      } else if (option == "--search-address") {
        config.search_address = value;
      } else {
        return Usage();
      }
    }
    if (!have_did || argc % 2 != 0) return Usage();
    peers::SimulatedDevice device(config);
    if (!device.Start(&error)) {
      fprintf(stderr, "p2p_peer_run: %s\n", error.c_str());
      return 1;
    }
    printf("ready\n");
    fflush(stdout);
    return WaitForSignal();
  }
  return Usage();
}
