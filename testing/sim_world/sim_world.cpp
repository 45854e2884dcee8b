/*
 * Sets up the loopback P2P client and fills the simulated-device options that end-to-end tests
 * vary, leaving every other option field at its default.
 */
#include "testing/sim_world/sim_world.h"

#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "sdk/common/did_family.h"

namespace sim_world {

P2PEngineSettings LoopbackP2PClient::Settings() {
  P2PEngineSettings settings;
  settings.interfaces = P2PFixedInterfaces::One("eth0", "127.0.0.9");
  return settings;
}

LoopbackP2PClient::LoopbackP2PClient() {
  // The engine is deinitialised first so the new settings apply from a clean state. configured_ is
  // true only when both the settings and family 0's init string take.
  P2PDefaultEngine().DeInitialize();
  configured_ = P2PDefaultEngine().Configure(Settings()) && SetDidFamilyInitString(0, kP2PDefaultInitString);
}

LoopbackP2PClient::~LoopbackP2PClient() {
  ResetDidFamilies();
  P2PDefaultEngine().Configure({});
}

peers::sim_camera::SimCameraOptions CameraOptions(const std::string& did, const std::string& password) {
  peers::sim_camera::SimCameraOptions o;
  o.identity.admin_password = password;
  o.identity.device_id = did;
  return o;
}

peers::sim_camera::P2PServerOptions CameraP2POn(const std::string& address) {
  peers::sim_camera::P2PServerOptions o;
  o.listen_address = address;
  return o;
}

peers::SimWvrOptions WvrOptions(const std::string& password, const std::string& did) {
  peers::SimWvrOptions o;
  // An empty did keeps the SimWvrOptions default device ID.
  if (!did.empty()) o.device_id = did;
  o.password = password;
  return o;
}

peers::SimWvrP2pConfig WvrP2POn(const std::string& address) {
  peers::SimWvrP2pConfig c;
  c.bind_address = address;
  return c;
}

}  // namespace sim_world
