#include "testing/peers/sim_wvr/wvr_p2p_world.h"

#include <chrono>
#include <thread>

#include "p2p/interfaces.h"

namespace peers {

bool SimWvrP2pWorld::Start(std::string* error) {
  for (int k = 1; k <= 3; ++k) {
    RendezvousConfig c;
    c.address = "127.0.0." + std::to_string(k);
    servers_.push_back(std::make_unique<RendezvousServer>(c));
    // On a failure the servers already started stay in servers_, and Stop, also run by the
    // destructor, stops them.
    if (!servers_.back()->Start(error)) return false;
  }
  if (!recorder_.Start(error)) return false;
  for (int i = 0; i < 300 && recorder_.Logins() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (recorder_.Logins() < 3) {
    *error = "the recorder did not log in with the servers";
    return false;
  }
  return true;
}

void SimWvrP2pWorld::Stop() {
  recorder_.Stop();
  for (auto& s : servers_) s->Stop();
  servers_.clear();
}

P2PEngineSettings SimWvrP2pWorld::ClientSettings() {
  P2PEngineSettings settings;
  settings.interfaces = P2PFixedInterfaces::One("eth0", "127.0.0.9");
  return settings;
}

}  // namespace peers
