/*
 * Pushes the client network settings into the P2P and camera layers in a fixed order: the default
 * init string, each family's init string, the engine's probe address and ports, then the LAN
 * search target. The first refusal stops it.
 */
#include "device/client_network.h"

#include "p2p/engine.h"
#include "sdk/camera/camera_client.h"

namespace qvt {

bool ApplyClientNetworkSettings(const ClientNetworkSettings& settings, std::string* error) {
  if (!settings.default_init_string.empty() && !SetDefaultCameraInitString(settings.default_init_string.c_str())) {
    *error = "p2p: the default init string is refused";
    return false;
  }
  // Families go in ascending index order, as std::map keeps them.
  for (const auto& [index, init] : settings.family_init_strings) {
    if (!SetDidFamilyInitString(index, init.c_str())) {
      *error = "p2p: the init string of family " + std::to_string(index) + " is refused";
      return false;
    }
  }
  P2PEngineSettings engine;
  engine.probe_address = settings.probe_address;
  engine.server_port = settings.server_port;
  engine.lan_search_port = settings.lan_search_port;
  if (!P2PDefaultEngine().Configure(engine)) {
    *error = "p2p: the engine is running already";
    return false;
  }
  if (!SetCameraSearchTarget(settings.search_address.c_str(), settings.search_port)) {
    *error = "lan_search: refused";
    return false;
  }
  return true;
}

}  // namespace qvt
