// Runs P2P test peers on loopback until SIGINT or SIGTERM:
//   p2p_peer_run server [--nat-type 0..3] [--relay IP:PORT]...
//       three rendezvous servers on 127.0.0.1-3:32100 answering so that a
//       client's network detect finds that NAT type (default 2), brokering
//       connects to the devices logged in with them, listing the relays
//   p2p_peer_run device --did PREFIX-000000-SUFFIX [--address 127.0.0.20]
//                       [--search-address 127.0.0.255] [--login]
//                       [--punch answer|filtering|ignore]
//       a device answering LAN searches, DID queries and punches on port
//       32108; --login logs it in with the three servers
//   p2p_peer_run relay [--address 127.0.0.40] [--hello-port 32300] [--data-port 32301]
//       a relay server forwarding between the ends it paired
// Prints "ready" once every socket is bound.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/p2p_device/simulated_device.h"
#include "testing/peers/relay/relay_server.h"
#include "testing/peers/rendezvous/rendezvous_server.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: p2p_peer_run server [--nat-type 0..3] [--relay IP:PORT]...\n"
          "       p2p_peer_run device --did PREFIX-000000-SUFFIX [--address IP] [--search-address IP] [--login]\n"
          "                           [--punch answer|filtering|ignore]\n"
          "       p2p_peer_run relay [--address IP] [--hello-port N] [--data-port N]\n");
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

int Ready() {
  printf("ready\n");
  fflush(stdout);
  return WaitForSignal();
}

bool ParseEndpoint(const std::string& text, sockaddr_in* out) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  const int port = atoi(text.c_str() + colon + 1);
  return port > 0 && port < 65536 && peers::MakeEndpoint(text.substr(0, colon), static_cast<uint16_t>(port), out);
}

bool ParsePort(const char* text, uint16_t* out) {
  const int port = atoi(text);
  if (port <= 0 || port > 65535) return false;
  *out = static_cast<uint16_t>(port);
  return true;
}

int RunServers(int argc, char** argv) {
  int nat_type = 2;
  std::vector<sockaddr_in> relays;
  for (int i = 2; i < argc; ++i) {
    sockaddr_in relay{};
    if (!strcmp(argv[i], "--nat-type") && i + 1 < argc) {
      nat_type = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--relay") && i + 1 < argc && ParseEndpoint(argv[++i], &relay)) {
      relays.push_back(relay);
    } else {
      return Usage();
    }
  }
  if (nat_type < 0 || nat_type > 3) return Usage();
  std::vector<std::unique_ptr<peers::RendezvousServer>> servers;
  std::string error;
  for (peers::RendezvousConfig c : peers::NatTypeScenario(nat_type)) {
    c.relays = relays;
    servers.push_back(std::make_unique<peers::RendezvousServer>(c));
    if (!servers.back()->Start(&error)) {
      fprintf(stderr, "p2p_peer_run: %s\n", error.c_str());
      return 1;
    }
  }
  return Ready();
}

int RunDevice(int argc, char** argv) {
  peers::DeviceConfig config;
  bool have_did = false;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--login") {
      config.servers = peers::DefaultServers();
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (option == "--did") {
      have_did = peers::DeviceId::FromText(value, &config.id);
      if (!have_did) return Usage();
    } else if (option == "--address") {
      config.address = value;
    } else if (option == "--search-address") {
      config.search_address = value;
    } else if (option == "--punch" && value == "answer") {
      config.punch = peers::DeviceConfig::Punch::kAnswer;
    } else if (option == "--punch" && value == "filtering") {
      config.punch = peers::DeviceConfig::Punch::kFiltering;
    } else if (option == "--punch" && value == "ignore") {
      config.punch = peers::DeviceConfig::Punch::kIgnore;
    } else {
      return Usage();
    }
  }
  if (!have_did) return Usage();
  peers::SimulatedDevice device(config);
  std::string error;
  if (!device.Start(&error)) {
    fprintf(stderr, "p2p_peer_run: %s\n", error.c_str());
    return 1;
  }
  return Ready();
}

int RunRelay(int argc, char** argv) {
  peers::RelayConfig config;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage();
    const std::string option = argv[i];
    if (option == "--address") {
      config.address = argv[i + 1];
    } else if (option == "--hello-port" && ParsePort(argv[i + 1], &config.hello_port)) {
    } else if (option == "--data-port" && ParsePort(argv[i + 1], &config.data_port)) {
    } else {
      return Usage();
    }
  }
  peers::RelayServer relay(config);
  std::string error;
  if (!relay.Start(&error)) {
    fprintf(stderr, "p2p_peer_run: %s\n", error.c_str());
    return 1;
  }
  return Ready();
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
  if (role == "server") return RunServers(argc, argv);
  if (role == "device") return RunDevice(argc, argv);
  if (role == "relay") return RunRelay(argc, argv);
  return Usage();
}
