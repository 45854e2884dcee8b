// The simulated WVR reachable by its DID on loopback, as the client tests
// meet it: three rendezvous servers (127.0.0.1 to 127.0.0.3) and the
// recorder's P2P side logged in with them. A client finds the recorder by
// LAN search once its P2P library lists the LAN 127.0.0.9 (ClientSettings,
// so its searches go to 127.0.0.255) and starts with the default init
// string, which names the same servers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "p2p/engine.h"
#include "testing/peers/rendezvous/rendezvous_server.h"
#include "testing/peers/sim_wvr/wvr_p2p_server.h"

namespace peers {

class SimWvrP2pWorld {
 public:
  explicit SimWvrP2pWorld(SimWvrDevice& device) : recorder_(device) {}
  ~SimWvrP2pWorld() { Stop(); }
  SimWvrP2pWorld(const SimWvrP2pWorld&) = delete;
  SimWvrP2pWorld& operator=(const SimWvrP2pWorld&) = delete;

  // Starts the servers and the recorder and waits for its three logins.
  bool Start(std::string* error);
  void Stop();

  SimWvrP2pServer& recorder() { return recorder_; }
  // The client engine's settings for this world.
  static P2PEngineSettings ClientSettings();

 private:
  std::vector<std::unique_ptr<RendezvousServer>> servers_;
  SimWvrP2pServer recorder_;
};

}  // namespace peers
