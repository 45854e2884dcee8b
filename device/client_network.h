// Where the device clients look for their peers, set once before the
// device manager starts them: the DID families' P2P init strings, where the
// transport's start-up probes ask for a route, its ports, and the camera
// client's LAN search probe. The defaults name loopback only; a deployment
// names its own servers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "sdk/common/did_family.h"

namespace qvt {

// DID families whose init string a setting may replace: 0 .. kClientDidFamilies - 1.
inline constexpr int kClientDidFamilies = kDidFamilyCount;

struct ClientNetworkSettings {
  std::string default_init_string;  // the camera client's when none is given; empty: the built-in one
  std::map<int, std::string> family_init_strings;
  std::string probe_address = "127.0.0.1";
  uint16_t server_port = 32100;
  uint16_t lan_search_port = 32108;
  std::string search_address = "127.0.0.1";  // the camera client's LAN search probe
  uint16_t search_port = 8600;
};

// Applies the settings in the order above and stops at the first one
// refused, saying which in `error` ("p2p: ...", "lan_search: ...").
bool ApplyClientNetworkSettings(const ClientNetworkSettings& settings, std::string* error);

}  // namespace qvt
