// sim_fleet: many simulated devices in one process, reachable over P2P by
// their DIDs: three rendezvous servers on 127.0.0.1-3 and N devices, device
// i listening on 127.0.0.(FIRST + i) and logged in with the servers. Every
// fourth device (i % 4 == 3) is a WVR, the others are cameras.
//   sim_fleet --devices N [--first 10] [--password TEXT]
// Prints "device I camera|wvr DID" for each, then "ready N" once every one
// has logged in with the three servers; on SIGUSR1 it prints
// "sessions S0 S1 ..." (the P2P sessions each device has open now) and
// "accepted A0 A1 ..." (sessions each camera has accepted so far; -1 for a
// WVR). Runs until SIGINT or SIGTERM.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/peers/rendezvous/rendezvous_server.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_p2p_server.h"

namespace {

namespace sc = peers::sim_camera;

struct Device {
  std::unique_ptr<sc::SimCamera> camera;
  std::unique_ptr<sc::P2PServer> camera_p2p;
  std::unique_ptr<peers::SimWvrDevice> wvr;
  std::unique_ptr<peers::SimWvrP2pServer> wvr_p2p;
};

int Usage() {
  fprintf(stderr, "usage: sim_fleet --devices N [--first 10] [--password TEXT]\n");
  return 2;
}

std::string Serial(int i) { return std::to_string(100000 + i); }

}  // namespace

int main(int argc, char** argv) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  int count = 0, first = 10;
  std::string password = "admin";
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    if (option == "--devices") count = atoi(argv[++i]);
    else if (option == "--first") first = atoi(argv[++i]);
    else if (option == "--password") password = argv[++i];
    else return Usage();
  }
  // Addresses stay inside 127.0.0.0/24, clear of the servers' 1-3.
  if (count < 1 || first < 4 || first + count > 255) return Usage();

  std::string error;
  std::vector<std::unique_ptr<peers::RendezvousServer>> servers;
  for (int k = 1; k <= 3; ++k) {
    peers::RendezvousConfig c;
    c.address = "127.0.0." + std::to_string(k);
    servers.push_back(std::make_unique<peers::RendezvousServer>(c));
    if (!servers.back()->Start(&error)) {
      fprintf(stderr, "sim_fleet: rendezvous server %d: %s\n", k, error.c_str());
      return 1;
    }
  }
  std::vector<Device> devices(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Device& d = devices[static_cast<size_t>(i)];
    const std::string address = "127.0.0." + std::to_string(first + i);
    if (i % 4 == 3) {
      peers::SimWvrOptions o;
      o.device_id = "WVRSIM-" + Serial(i) + "-GROWT";
      o.password = password;
      d.wvr = std::make_unique<peers::SimWvrDevice>(o);
      peers::SimWvrP2pConfig c;
      c.bind_address = address;
      d.wvr_p2p = std::make_unique<peers::SimWvrP2pServer>(*d.wvr, c);
      if (!d.wvr_p2p->Start(&error)) {
        fprintf(stderr, "sim_fleet: WVR %d: %s\n", i, error.c_str());
        return 1;
      }
      printf("device %d wvr %s\n", i, o.device_id.c_str());
    } else {
      sc::SimCameraOptions o;
      o.identity.admin_password = password;
      o.identity.device_id = "TSTA-" + Serial(i) + "-GROWT";
      d.camera = std::make_unique<sc::SimCamera>(o);
      sc::P2PServerOptions p;
      p.run_servers = false;
      p.listen_address = address;
      d.camera_p2p = std::make_unique<sc::P2PServer>(*d.camera, p);
      if (!d.camera_p2p->Start(&error)) {
        fprintf(stderr, "sim_fleet: camera %d: %s\n", i, error.c_str());
        return 1;
      }
      printf("device %d camera %s\n", i, o.identity.device_id.c_str());
    }
    fflush(stdout);
  }
  // The cameras' P2P side has logged in once Start returned; the WVRs' is
  // waited for here.
  for (Device& d : devices) {
    for (int k = 0; d.wvr_p2p && k < 500 && d.wvr_p2p->Logins() < 3; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (d.wvr_p2p && d.wvr_p2p->Logins() < 3) {
      fprintf(stderr, "sim_fleet: a WVR did not log in with the servers\n");
      return 1;
    }
  }
  printf("ready %d\n", count);
  fflush(stdout);

  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0 || sig != SIGUSR1) break;
    std::string sessions = "sessions", accepted = "accepted";
    for (Device& d : devices) {
      if (d.camera_p2p) {
        sessions += " " + std::to_string(d.camera_p2p->OpenSessions());
        accepted += " " + std::to_string(d.camera_p2p->SessionsAccepted());
      } else {
        sessions += " " + std::to_string(d.wvr_p2p->Sessions());
        accepted += " -1";
      }
    }
    printf("%s\n%s\n", sessions.c_str(), accepted.c_str());
    fflush(stdout);
  }
  for (Device& d : devices) {
    if (d.camera_p2p) d.camera_p2p->Stop();
    if (d.wvr_p2p) d.wvr_p2p->Stop();
  }
  for (auto& s : servers) s->Stop();
  return 0;
}
