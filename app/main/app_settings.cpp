/*
 * Turns a JSON settings document into AppSettings, writes it back as JSON, and hands the values to
 * the libraries. Load reads and parses the file, then FromJson checks the top-level section names
 * and reads each section through a Section reader. That reader records the keys it was asked for,
 * checks each value's kind and range, and keeps only its first failure in the caller's error
 * string. Sections are read in a fixed order and the first failed section ends the parse, so
 * exactly one reason comes back. Apply pushes the values on, stopping at the first refusal.
 */
#include "app/main/app_settings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "p2p/engine.h"
#include "platform/core/files.h"
#include "sdk/camera/camera_client.h"
#include "sdk/common/did_family.h"

namespace qvt {

namespace {

using nlohmann::json;

// Reads one section's keys with their kinds, refusing any other key.
class Section {
 public:
  // An absent section leaves object_ null, so every reader below finds nothing and the defaults
  // stay; a present value that is not an object fails before object_ is set.
  Section(const json& parent, const char* name, std::string* error) : name_(name), error_(error) {
    if (!parent.contains(name)) return;
    const json& value = parent.at(name);
    if (!value.is_object()) {
      Fail("must be an object");
      return;
    }
    object_ = &value;
  }

  bool ok() const { return ok_; }

  // An empty string counts as the wrong kind, so a present key can never clear a text to empty;
  // Fail returns void, so "return Fail(...)" leaves `out` untouched.
  void Text(const char* key, std::string& out) {
    if (const json* v = Find(key)) {
      if (!v->is_string() || v->get<std::string>().empty()) return Fail(std::string(key) + " must be a text");
      out = v->get<std::string>();
    }
  }
  void Port(const char* key, uint16_t& out) {
    if (const json* v = Find(key)) {
      // The range is checked on the 64-bit value before narrowing, so 70000 is refused rather than
      // wrapping to 4464 in a uint16_t.
      if (!v->is_number_integer() || v->get<int64_t>() < 1 || v->get<int64_t>() > 65535) {
        return Fail(std::string(key) + " must be a port from 1 to 65535");
      }
      out = static_cast<uint16_t>(v->get<int64_t>());
    }
  }
  // A list of non-empty texts, exactly `count` of them (0: one or more).
  void Texts(const char* key, size_t count, std::vector<std::string>& out) {
    if (const json* v = Find(key)) {
      // With count 3, ["a", "b"] is refused; with count 0, [] is refused. `out` is assigned only
      // after every element passed, so a failure leaves it as it was.
      const bool right = v->is_array() && (count ? v->size() == count : !v->empty());
      if (right) {
        for (const json& e : *v) {
          if (!e.is_string() || e.get<std::string>().empty()) return Fail(std::string(key) + " must hold texts");
        }
        out = v->get<std::vector<std::string>>();
        return;
      }
      Fail(std::string(key) + " must be a list of " + (count ? std::to_string(count) + " texts" : "texts"));
    }
  }
  void Bool(const char* key, bool& out) {
    if (const json* v = Find(key)) {
      if (!v->is_boolean()) return Fail(std::string(key) + " must be true or false");
      out = v->get<bool>();
    }
  }
  // Seconds above 0 and at most a day.
  void Seconds(const char* key, double& out) {
    if (const json* v = Find(key)) {
      // Written as !(x > 0) so that NaN, which fails every comparison, is refused along with 0;
      // exactly 86400 is still taken.
      if (!v->is_number() || !(v->get<double>() > 0) || v->get<double>() > 86400) {
        return Fail(std::string(key) + " must be a number of seconds above 0, at most 86400");
      }
      out = v->get<double>();
    }
  }
  // The key is recorded as known even when absent, so NoOthers accepts it. Once the section has
  // failed this returns null, so later readers do nothing and the first reason stays.
  const json* Find(const char* key) {
    if (!object_ || !ok_) return nullptr;
    known_.push_back(key);
    return object_->contains(key) ? &object_->at(key) : nullptr;
  }
  // After every key was read: none other is there.
  void NoOthers() {
    if (!object_ || !ok_) return;
    // Keys are compared as exact strings, so a misspelt key such as "prot" beside "port" fails
    // here instead of being ignored.
    for (const auto& [key, value] : object_->items()) {
      if (std::find(known_.begin(), known_.end(), key) == known_.end()) return Fail("has no setting \"" + key + "\"");
    }
  }
  void Fail(const std::string& why) {
    // Only the first reason is kept, prefixed with the section name, e.g. "relay: port must be a
    // port from 1 to 65535".
    if (!ok_) return;
    ok_ = false;
    *error_ = std::string(name_) + ": " + why;
  }

 private:
  // Kept as the caller's pointer, not copied; FromJson passes string literals.
  const char* name_;
  std::string* error_;
  const json* object_ = nullptr;
  bool ok_ = true;
  std::vector<std::string> known_;
};

bool IsIpv4(const std::string& text) {
  in_addr a{};
  // inet_pton with AF_INET takes only a dotted-decimal address, so a host name such as "localhost"
  // is refused.
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

}  // namespace

std::optional<AppSettings> AppSettings::FromJson(const json& root, std::string* error) {
  if (!root.is_object()) {
    *error = "the settings must be a JSON object";
    return std::nullopt;
  }
  // Every top-level key is checked before any section is read, so an unknown section is reported
  // ahead of any error inside a known one.
  for (const auto& [key, value] : root.items()) {
    if (key != "relay" && key != "p2p" && key != "lan_search" && key != "push_server" && key != "push_service" &&
        key != "reachability" && key != "support" && key != "wifi" && key != "provisioning") {
      *error = "no settings section \"" + key + "\"";
      return std::nullopt;
    }
  }
  AppSettings s;

  Section relay(root, "relay", error);
  // Texts fills a vector, so the defaults are copied out and copied back only once the whole relay
  // section has passed.
  std::vector<std::string> servers(s.relay.server_hosts.begin(), s.relay.server_hosts.end());
  relay.Texts("servers", 3, servers);
  relay.Port("port", s.relay.server_port);
  relay.Port("lan_port", s.relay.lan_port);
  relay.Port("wake_port", s.relay.device_wake_port);
  relay.Text("broadcast", s.relay.broadcast_host);
  relay.NoOthers();
  if (!relay.ok()) return std::nullopt;
  for (size_t i = 0; i < 3; ++i) s.relay.server_hosts[i] = servers[i];

  Section p2p(root, "p2p", error);
  p2p.Text("default_init_string", s.p2p_default_init_string);
  // Read through Find so that NoOthers counts "family_init_strings" as a known key.
  if (const json* families = p2p.Find("family_init_strings")) {
    if (!families->is_object()) {
      p2p.Fail("family_init_strings must map family numbers to init strings");
    } else {
      for (const auto& [key, value] : families->items()) {
        char* end = nullptr;
        const long index = std::strtol(key.c_str(), &end, 10);
        // The key must be wholly decimal and in range: "2" passes, while "2x" (end stops at 'x'),
        // "" and "-1" fail; the loop breaks at the first bad entry.
        if (key.empty() || *end != '\0' || index < 0 || index >= kDidFamilyCount || !value.is_string()) {
          p2p.Fail("family_init_strings: \"" + key + "\" is not a family from 0 to " +
                   std::to_string(kDidFamilyCount - 1) + " with an init string");
          break;
        }
        // Only the families named are replaced; the others keep whatever the map held.
        s.p2p_family_init_strings[static_cast<int>(index)] = value.get<std::string>();
      }
    }
  }
  p2p.Text("probe_address", s.p2p_probe_address);
  p2p.Port("server_port", s.p2p_server_port);
  p2p.Port("lan_search_port", s.p2p_lan_search_port);
  p2p.NoOthers();
  // Checked after NoOthers and only while the section is still good, so an earlier reason wins;
  // the address checked is the resulting one, given or default.
  if (p2p.ok() && !IsIpv4(s.p2p_probe_address)) p2p.Fail("probe_address must be an IPv4 address");
  if (!p2p.ok()) return std::nullopt;

  Section search(root, "lan_search", error);
  search.Text("address", s.lan_search_address);
  search.Port("port", s.lan_search_port);
  search.NoOthers();
  if (search.ok() && !IsIpv4(s.lan_search_address)) search.Fail("address must be an IPv4 address");
  if (!search.ok()) return std::nullopt;

  Section push(root, "push_server", error);
  std::vector<std::string> hosts(s.push_hosts.begin(), s.push_hosts.end());
  push.Texts("hosts", 2, hosts);
  push.Port("port", s.push_port);
  push.Seconds("timeout_seconds", s.push_timeout_seconds);
  push.NoOthers();
  if (!push.ok()) return std::nullopt;
  s.push_hosts = {hosts[0], hosts[1]};

  Section service(root, "push_service", error);
  service.Text("app_key", s.push_app_key);
  service.NoOthers();
  // Worked out on the resulting key whether or not the section gave one; isxdigit takes upper and
  // lower case, and the char is widened through unsigned char so a negative char is never passed.
  const bool key_ok = s.push_app_key.size() == 24 &&
                      std::all_of(s.push_app_key.begin(), s.push_app_key.end(),
                                  [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  if (service.ok() && !key_ok) service.Fail("app_key must be 24 hexadecimal digits");
  if (!service.ok()) return std::nullopt;

  Section reach(root, "reachability", error);
  // Count 0 asks for one or more, and the list goes straight into s because it has no fixed size.
  reach.Texts("hosts", 0, s.reachability_hosts);
  reach.NoOthers();
  if (!reach.ok()) return std::nullopt;

  Section wifi(root, "wifi", error);
  wifi.Text("network_name", s.wifi_network_name);
  wifi.NoOthers();
  if (!wifi.ok()) return std::nullopt;

  Section support(root, "support", error);
  support.Text("address", s.support_address);
  support.NoOthers();
  if (!support.ok()) return std::nullopt;

  Section provisioning(root, "provisioning", error);
  provisioning.Bool("to_loopback", s.provisioning_to_loopback);
  provisioning.NoOthers();
  if (!provisioning.ok()) return std::nullopt;
  return s;
}

std::optional<AppSettings> AppSettings::Load(const std::filesystem::path& file, std::string* error) {
  const std::optional<std::string> text = ReadTextFile(file);
  if (!text) {
    *error = "cannot read " + file.string();
    return std::nullopt;
  }
  // With exceptions off, a parse error gives a discarded value instead of throwing; the last
  // argument lets the file carry comments.
  const json root = json::parse(*text, nullptr, false, true);
  if (root.is_discarded()) {
    *error = file.string() + " is not JSON";
    return std::nullopt;
  }
  auto settings = FromJson(root, error);
  // FromJson's reason gets the file name in front, e.g. "settings.json: relay: ...".
  if (!settings) *error = file.string() + ": " + *error;
  return settings;
}

json AppSettings::ToJson() const {
  json families = json::object();
  // Family numbers are written as decimal keys so FromJson's strtol reads them back.
  for (const auto& [index, init] : p2p_family_init_strings) families[std::to_string(index)] = init;
  json p2p = {{"probe_address", p2p_probe_address},
              {"server_port", p2p_server_port},
              {"lan_search_port", p2p_lan_search_port},
              {"family_init_strings", families}};
  // Left out when empty, because Text refuses an empty text and the written JSON would not load
  // again; the same holds for the Wi-Fi name below.
  if (!p2p_default_init_string.empty()) p2p["default_init_string"] = p2p_default_init_string;
  return {{"relay",
           {{"servers", relay.server_hosts},
            {"port", relay.server_port},
            {"lan_port", relay.lan_port},
            {"wake_port", relay.device_wake_port},
            {"broadcast", relay.broadcast_host}}},
          {"p2p", p2p},
          {"lan_search", {{"address", lan_search_address}, {"port", lan_search_port}}},
          {"push_server", {{"hosts", push_hosts}, {"port", push_port}, {"timeout_seconds", push_timeout_seconds}}},
          {"push_service", {{"app_key", push_app_key}}},
          {"reachability", {{"hosts", reachability_hosts}}},
          // No name written: no Wi-Fi.
          {"wifi", wifi_network_name.empty() ? json::object() : json{{"network_name", wifi_network_name}}},
          {"support", {{"address", support_address}}},
          {"provisioning", {{"to_loopback", provisioning_to_loopback}}}};
}

bool AppSettings::Apply(std::string* error) const {
  // The relay settings go first and cannot be refused; each later step stops at its first refusal,
  // leaving the steps before it applied.
  QVTSocketManager::ConfigureShared(relay);
  if (!p2p_default_init_string.empty() && !SetDefaultCameraInitString(p2p_default_init_string.c_str())) {
    *error = "p2p: the default init string is refused";
    return false;
  }
  for (const auto& [index, init] : p2p_family_init_strings) {
    if (!SetDidFamilyInitString(index, init.c_str())) {
      *error = "p2p: the init string of family " + std::to_string(index) + " is refused";
      return false;
    }
  }
  P2PEngineSettings engine;
  engine.probe_address = p2p_probe_address;
  engine.server_port = p2p_server_port;
  engine.lan_search_port = p2p_lan_search_port;
  if (!P2PDefaultEngine().Configure(engine)) {
    *error = "p2p: the engine is running already";
    return false;
  }
  if (!SetCameraSearchTarget(lan_search_address.c_str(), lan_search_port)) {
    *error = "lan_search: refused";
    return false;
  }
  return true;
}

}  // namespace qvt
