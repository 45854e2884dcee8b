// The app's settings file: loopback defaults, overrides, and errors for
// what a deployment could mistype.
#include <gtest/gtest.h>

#include <string>

#include "app/main/app_settings.h"
#include "platform/core/files.h"
#include "tests/platform/core/temp_dir.h"

namespace {

using nlohmann::json;
using qvt::AppSettings;

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1";
}

TEST(AppSettingsTest, EveryDefaultNamesLoopback) {
  const AppSettings s;
  for (const auto& host : s.relay.server_hosts) EXPECT_TRUE(IsLoopback(host)) << host;
  EXPECT_TRUE(IsLoopback(s.relay.broadcast_host));
  EXPECT_TRUE(IsLoopback(s.p2p_probe_address));
  EXPECT_TRUE(IsLoopback(s.lan_search_address));
  for (const auto& host : s.push_hosts) EXPECT_TRUE(IsLoopback(host)) << host;
  for (const auto& host : s.reachability_hosts) EXPECT_TRUE(IsLoopback(host)) << host;
  // The default ports are checked by value, not just the hosts.
  EXPECT_EQ(s.relay.server_port, 20000);
  EXPECT_EQ(s.push_port, 20020);
  EXPECT_FALSE(s.provisioning_to_loopback) << "the setup signals go nowhere unless asked";

  // The defaults written out read back the same.
  std::string error;
  // Round trip: the defaults written with ToJson must load again without an error and serialise to
  // the same JSON value.
  const auto again = AppSettings::FromJson(s.ToJson(), &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->ToJson(), s.ToJson());
}

TEST(AppSettingsTest, AFileReplacesWhatItNamesAndKeepsTheRest) {
  TempDir dir;
  const auto file = dir.path() / "settings.json";
  // The JSON contains a comment line, so Load must accept comments. Sections the file leaves out,
  // such as any `lan_port`, must keep their defaults.
  ASSERT_TRUE(qvt::WriteFileAtomically(file, std::string_view(R"({
    // comments are allowed
    "relay": {"servers": ["127.0.1.1", "127.0.1.2", "127.0.1.3"], "port": 21000, "broadcast": "127.0.1.255"},
    "p2p": {"family_init_strings": {"3": "ABCDEF"}, "server_port": 32200},
    "lan_search": {"address": "127.0.1.255"},
    "push_server": {"hosts": ["127.0.2.1", "127.0.2.2"], "port": 21020},
    "reachability": {"hosts": ["::1"]},
    "wifi": {"network_name": "HomeNet"},
    "support": {"address": "help@example.net"},
    "provisioning": {"to_loopback": true}
  })")));
  std::string error;
  const auto s = AppSettings::Load(file, &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->relay.server_hosts[2], "127.0.1.3");
  EXPECT_EQ(s->relay.server_port, 21000);
  // `lan_port` is not in the file's relay section, so its default stays.
  EXPECT_EQ(s->relay.lan_port, 50101) << "kept";
  EXPECT_EQ(s->relay.broadcast_host, "127.0.1.255");
  // The family key is the text "3" in JSON but is looked up as the integer 3.
  EXPECT_EQ(s->p2p_family_init_strings.at(3), "ABCDEF");
  EXPECT_EQ(s->p2p_server_port, 32200);
  EXPECT_EQ(s->p2p_lan_search_port, 32108) << "kept";
  EXPECT_EQ(s->lan_search_address, "127.0.1.255");
  // The file sets only the lan_search address, so the port keeps its default of 8600.
  EXPECT_EQ(s->lan_search_port, 8600);
  EXPECT_EQ(s->push_hosts[1], "127.0.2.2");
  EXPECT_EQ(s->push_port, 21020);
  // A list in the file replaces the default list as a whole: exactly one host remains.
  EXPECT_EQ(s->reachability_hosts, std::vector<std::string>{"::1"});
  EXPECT_EQ(s->support_address, "help@example.net");
  EXPECT_EQ(s->wifi_network_name, "HomeNet");
  // The value read from "wifi"/"network_name" is written back under the same keys.
  EXPECT_EQ(s->ToJson()["wifi"]["network_name"], "HomeNet");
  EXPECT_TRUE(s->provisioning_to_loopback);
  EXPECT_EQ(s->ToJson()["provisioning"]["to_loopback"], true);
}

TEST(AppSettingsTest, MistakesAreReportedNotIgnored) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Each case has exactly one mistake, and the error text must match exactly, including its
  // section prefix. Lists must have their exact lengths (3 relay servers, 2 push hosts). A port
  // given as a number out of range and a port given as text get the same message. An empty string
  // counts as "not a text", and "localhost" is rejected where an IPv4 address is required.
  const Case cases[] = {
      {R"([])", "the settings must be a JSON object"},
      {R"({"relays": {}})", "no settings section \"relays\""},
      {R"({"relay": {"server": ["127.0.0.1"]}})", "relay: has no setting \"server\""},
      {R"({"relay": {"servers": ["127.0.0.1"]}})", "relay: servers must be a list of 3 texts"},
      {R"({"relay": {"port": 0}})", "relay: port must be a port from 1 to 65535"},
      {R"({"relay": {"port": "20000"}})", "relay: port must be a port from 1 to 65535"},
      {R"({"relay": []})", "relay: must be an object"},
      {R"({"p2p": {"family_init_strings": {"40": "X"}}})", "p2p: family_init_strings: \"40\" is not a family from 0 to 39 with an init string"},
      {R"({"p2p": {"probe_address": "localhost"}})", "p2p: probe_address must be an IPv4 address"},
      {R"({"lan_search": {"address": ""}})", "lan_search: address must be a text"},
      {R"({"push_server": {"hosts": ["a"]}})", "push_server: hosts must be a list of 2 texts"},
      {R"({"reachability": {"hosts": []}})", "reachability: hosts must be a list of texts"},
      {R"({"support": {"address": 7}})", "support: address must be a text"},
      {R"({"wifi": {"network_name": ""}})", "wifi: network_name must be a text"},
      {R"({"provisioning": {"to_loopback": 1}})", "provisioning: to_loopback must be true or false"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Parsed with plain json::parse, which these cases need because none contains a comment.
    EXPECT_FALSE(AppSettings::FromJson(json::parse(c.json), &error)) << c.json;
    EXPECT_EQ(error, c.error) << c.json;
  }
  std::string error;
  // A file that cannot be read fails with an error that names its path.
  EXPECT_FALSE(AppSettings::Load("/nonexistent/settings.json", &error));
  EXPECT_EQ(error, "cannot read /nonexistent/settings.json");
}

}  // namespace
