// What end-to-end tests set up around the simulated devices on loopback:
// the client's P2P engine searching the loopback LAN, and the options of a
// simulated camera or WVR answering by its DID on an address of its own.
#pragma once

#include <string>

#include "p2p/engine.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_p2p_server.h"

namespace sim_world {

// The client's P2P engine lists one LAN, 127.0.0.9 (so its searches go to
// 127.0.0.255), and DID family 0 takes the default init string (the
// rendezvous servers on 127.0.0.1-3). Made before the clients start,
// undone once they are gone: a fixture holds it ahead of its world.
class LoopbackP2PClient {
 public:
  LoopbackP2PClient();
  ~LoopbackP2PClient();
  LoopbackP2PClient(const LoopbackP2PClient&) = delete;
  LoopbackP2PClient& operator=(const LoopbackP2PClient&) = delete;

  bool configured() const { return configured_; }
  // The engine settings it applies.
  static P2PEngineSettings Settings();

 private:
  bool configured_ = false;
};

// A simulated camera with this DID and administrator password.
peers::sim_camera::SimCameraOptions CameraOptions(const std::string& did, const std::string& password);
// Its P2P side listening on `address`.
peers::sim_camera::P2PServerOptions CameraP2POn(const std::string& address);

// A simulated WVR with this administrator password (its own DID unless one is given).
peers::SimWvrOptions WvrOptions(const std::string& password, const std::string& did = "");
// Its P2P side bound to `address`.
peers::SimWvrP2pConfig WvrP2POn(const std::string& address);

}  // namespace sim_world
