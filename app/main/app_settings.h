// The app's settings file: every server the app talks to and every address
// it sends to. Each default names loopback only; a deployment names its own
// in a JSON file (qvt --settings FILE), e.g.
//   {"relay": {"servers": ["10.0.0.5", "10.0.0.6", "10.0.0.7"], "broadcast": "192.168.1.255"},
//    "push_server": {"hosts": ["push-cn.example.net", "push.example.net"]}}
// A missing section or key keeps its default; an unknown key or a value of
// the wrong kind is an error, so a misspelt setting never falls back to
// loopback unnoticed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/app_services.h"
#include "device/socket_manager.h"

namespace qvt {

struct AppSettings {
  // The battery-device relay servers, the phone's LAN port for their
  // devices, the devices' wake port and the wake-up broadcast.
  RelaySettings relay;

  // P2P: the camera library's init string when none is given (empty: the
  // built-in one), replacements for DID families' init strings, where the
  // start-up probes ask for a route, and the ports.
  std::string p2p_default_init_string;
  std::map<int, std::string> p2p_family_init_strings;
  std::string p2p_probe_address = "127.0.0.1";
  uint16_t p2p_server_port = 32100;
  uint16_t p2p_lan_search_port = 32108;

  // The camera client's LAN search probe.
  std::string lan_search_address = "127.0.0.1";
  uint16_t lan_search_port = 8600;

  // The push server: the host for a Chinese first language, then the other,
  // and how long one of its requests may take.
  std::array<std::string, 2> push_hosts = {"127.0.0.1", "127.0.0.1"};
  uint16_t push_port = 20020;
  double push_timeout_seconds = 10;
  // The application key the push-notification service is started with (24
  // hexadecimal digits; the platform's stand-in takes any such key).
  std::string push_app_key = "000000000000000000000000";

  // The hosts the reachability monitors watch (they only log).
  std::vector<std::string> reachability_hosts = {"localhost", "127.0.0.1"};

  // The name of the Wi-Fi network the phone is on (the platform's current
  // network); empty: no Wi-Fi.
  std::string wifi_network_name;

  // Where the Wi-Fi setup screens' multicast and broadcast datagrams go:
  // false, nowhere but loopback (the senders refuse any other destination);
  // true, to their own addresses moved into 127.0.0.0/8, where a world of
  // simulated devices on loopback hears them (the demo).
  bool provisioning_to_loopback = false;

  // The maker's support contact on the feedback page.
  std::string support_address = AppServices::kDefaultSupportAddress;

  // Reads a settings file. Nothing, with the reason, when it cannot be read
  // or holds an error.
  static std::optional<AppSettings> Load(const std::filesystem::path& file, std::string* error);
  static std::optional<AppSettings> FromJson(const nlohmann::json& json, std::string* error);
  nlohmann::json ToJson() const;

  // Hands the settings to the libraries (before the app launches): the relay
  // client's, the DID families, the P2P engine's and the LAN search's. False,
  // with the reason, when a library refused a value.
  bool Apply(std::string* error) const;
};

}  // namespace qvt
