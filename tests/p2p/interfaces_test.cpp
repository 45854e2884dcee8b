// The interface list and the LAN search broadcast over it.
#include "p2p/interfaces.h"

#include <gtest/gtest.h>

#include <set>

#include "p2p/engine.h"
#include "p2p/wire.h"
#include "p2p_test_support.h"
#include "testing/peers/p2p_device/simulated_device.h"
#include "testing/peers/provisioning_receiver/capture.h"

namespace {

using namespace p2ptest;

// Entry builds an interface record from dotted IPv4 text; inet_pton stores the address in network
// byte order, and interfaces are up unless stated.
P2PInterfaceEntry Entry(const char* name, const char* ip, bool up = true) {
  P2PInterfaceEntry e;
  e.name = name;
  inet_pton(AF_INET, ip, &e.address);
  e.up = up;
  return e;
}

// A provider whose listing fails, so p2p_list_interfaces must report zero interfaces.
class FailingInterfaces final : public P2PInterfaceProvider {
 public:
  bool List(std::vector<P2PInterfaceEntry>*) override { return false; }
};

// Interfaces test1 to test17 at 127.0.k.20: one more than the sixteen the listing keeps.
std::vector<P2PInterfaceEntry> Seventeen() {
  std::vector<P2PInterfaceEntry> entries;
  for (int k = 1; k <= 17; ++k) {
    entries.push_back(Entry(("test" + std::to_string(k)).c_str(), ("127.0." + std::to_string(k) + ".20").c_str()));
  }
  return entries;
}

TEST(P2PInterfaces, ListKeepsUpInterfacesOncePerNameAtMostSixteen) {
  P2PFixedInterfaces provider({Entry("lo", "127.0.0.1"), Entry("eth0", "10.1.2.3"), Entry("eth0:1", "10.1.2.4"),
                               Entry("wlan0", "192.168.1.5", false), Entry("wlan0:1", "192.168.1.6"),
                               Entry("eth1", "172.16.0.1")});
  P2PInterface list[kP2PMaxInterfaces];
  // Six entries become three in input order: wlan0 is down, and neither eth0:1 nor wlan0:1 is
  // kept.
  ASSERT_EQ(p2p_list_interfaces(provider, list), 3);
  EXPECT_STREQ(list[0].name, "lo");
  EXPECT_STREQ(list[1].name, "eth0");
  EXPECT_STREQ(list[1].addressText, "10.1.2.3");
  EXPECT_STREQ(list[2].name, "eth1");

  P2PFixedInterfaces many(Seventeen());
  // The seventeenth entry is cut off; the first sixteen keep their order, so test16 comes last.
  EXPECT_EQ(p2p_list_interfaces(many, list), 16);
  EXPECT_STREQ(list[15].name, "test16");
  FailingInterfaces failing;
  EXPECT_EQ(p2p_list_interfaces(failing, list), 0);

  // Inside the test's network namespace the kernel's list is loopback only.
  P2PSystemInterfaces system;
  ASSERT_EQ(p2p_list_interfaces(system, list), 1);
  EXPECT_STREQ(list[0].name, "lo");
  EXPECT_STREQ(list[0].addressText, "127.0.0.1");
}

// One broadcast scenario: whether the socket uses NAT64, the interfaces offered, and the exact set
// of .255 addresses expected to receive the search.
struct BroadcastCase {
  bool nat64;
  std::vector<P2PInterfaceEntry> entries;
  std::set<std::string> destinations;
};

TEST(P2PInterfaces, LanBroadcastGoesToEveryInterfacesDotTwoFiftyFive) {
  std::set<std::string> sixteen;
  // Only sixteen destinations are expected because the listing drops the seventeenth interface.
  for (int k = 1; k <= 16; ++k) sixteen.insert("127.0." + std::to_string(k) + ".255");
  // 127.1.2.3 stands for an interface on a /16: its search still goes to .255 of its /24.
  const BroadcastCase cases[] = {
      {false, {Entry("lo", "127.0.0.1"), Entry("test0", "127.0.0.20"), Entry("wide", "127.1.2.3")},
       {"127.0.0.255", "127.1.2.255"}},
      {true, {Entry("lo", "127.0.0.1"), Entry("test0", "127.0.0.20")}, {"127.0.0.255"}},
      {false, Seventeen(), sixteen},
      {false, {Entry("lo", "127.0.0.1")}, {}},
  };
  // Each case binds the next port, so a stray datagram from one case cannot reach another case's
  // capture.
  uint16_t port = 41000;
  for (const BroadcastCase& c : cases) {
    // The NAT64 case needs an IPv6 socket and is skipped on hosts without one.
    if (c.nat64 && !Ipv6Available()) continue;
    SCOPED_TRACE(c.destinations.size());
    peers::LoopbackCapture capture;
    ASSERT_TRUE(capture.Bind(++port));
    P2PAddressing addressing;
    addressing.nat64 = c.nat64;  // the well-known prefix: broadcasts never use it
    const int s = p2p_udp_socket(addressing);
    ASSERT_GE(s, 0);
    // Sending to a broadcast address needs SO_BROADCAST on the socket; without it the kernel
    // refuses the send.
    p2p_enable_broadcast(s);
    P2PFixedInterfaces provider(c.entries);
    const P2PDatagram search = p2p_build_empty(kP2PLanSearch);
    EXPECT_EQ(p2p_lan_broadcast(search.bytes, search.size, s, port, provider, {kP2PLoopbackNetwork}, addressing),
              static_cast<int>(c.destinations.size()));
    // Waits until as many datagrams as destinations have arrived; when none are expected, 20 ms is
    // enough to catch a stray one.
    const auto seen = capture.ReceiveUntil(
        [&](const std::vector<peers::Observed>& o) { return o.size() >= c.destinations.size(); },
        c.destinations.empty() ? std::chrono::milliseconds(20) : std::chrono::milliseconds(2000));
    std::set<std::string> got;
    for (const peers::Observed& o : seen) {
      // The capture reports destinations in host byte order, so htonl turns them back for Ip.
      in_addr a{htonl(o.destination)};
      got.insert(Ip(a));
      // The LAN search is an empty message, so only its 4-byte header arrives.
      EXPECT_EQ(o.length, 4u);
    }
    EXPECT_EQ(got, c.destinations);
    close(s);
  }
}

TEST(P2PInterfaces, NetworkTextsParse) {
  // Each case gives the text, whether it parses, and the network address and prefix expected after
  // parsing.
  const struct {
    const char* text;
    bool ok;
    const char* address;
    int prefix;
  } cases[] = {
      {"192.168.1.0/24", true, "192.168.1.0", 24},
      {"192.168.1.77/24", true, "192.168.1.0", 24},  // host bits cleared
      {"10.1.2.3", true, "10.1.2.3", 32},
      {"0.0.0.0/0", true, "0.0.0.0", 0},
      {"127.0.0.0/8", true, "127.0.0.0", 8},
      {"192.168.1.0/33", false, nullptr, 0},
      {"192.168.1.0/", false, nullptr, 0},
      {"192.168.1.0/-1", false, nullptr, 0},
      {"192.168.1.0/2x", false, nullptr, 0},
      {"192.168.1.0/024", false, nullptr, 0},
      {"/24", false, nullptr, 0},
      {"eth0", false, nullptr, 0},
      {"", false, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    P2PIpv4Network n;
    ASSERT_EQ(p2p_parse_ipv4_network(c.text, &n), c.ok);
    if (!c.ok) continue;
    // The parsed address is in host byte order, so htonl turns it back for Ip.
    in_addr a{htonl(n.address)};
    EXPECT_EQ(Ip(a), c.address);
    EXPECT_EQ(n.prefix, c.prefix);
  }
  // A null text with a null output is refused by returning false.
  EXPECT_FALSE(p2p_parse_ipv4_network(nullptr, nullptr));
}

// Whatever the interface list holds, the default search addresses loopback
// only; the setting opens the LAN it names. Only the destinations are
// computed for the LAN: nothing is sent there.
TEST(P2PInterfaces, SearchStaysOnLoopbackUnlessTheSettingNamesTheLan) {
  P2PFixedInterfaces provider({Entry("lo", "127.0.0.1"), Entry("test0", "127.0.0.20"), Entry("wlan0", "192.168.1.5"),
                               Entry("eth1", "10.1.2.3")});
  // The lambda fails the test on text that does not parse but still returns the struct.
  auto network = [](const char* text) {
    P2PIpv4Network n;
    EXPECT_TRUE(p2p_parse_ipv4_network(text, &n)) << text;
    return n;
  };
  const struct {
    const char* what;
    std::vector<P2PIpv4Network> networks;
    std::set<std::string> destinations;
  } cases[] = {
      {"default", P2PEngineSettings{}.lan_search_networks, {"127.0.0.255"}},
      {"none", {}, {}},
      {"the LAN named", {kP2PLoopbackNetwork, network("192.168.1.0/24")}, {"127.0.0.255", "192.168.1.255"}},
      {"every network", {network("0.0.0.0/0")}, {"127.0.0.255", "192.168.1.255", "10.1.2.255"}},
      // 192.168.1.5 lies in a /30 whose range ends at .7: its .255 is outside.
      {"a network narrower than its broadcast", {network("192.168.1.4/30")}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<std::string> got;
    // p2p_lan_search_targets only computes destinations, and every target carries the port it was
    // given.
    for (const sockaddr_in& to : p2p_lan_search_targets(provider, 32108, c.networks)) {
      EXPECT_EQ(ntohs(to.sin_port), 32108);
      got.insert(Ip(to.sin_addr));
    }
    EXPECT_EQ(got, c.destinations);
  }

  // The engine with its default settings sends the one loopback search.
  peers::LoopbackCapture capture;
  ASSERT_TRUE(capture.Bind(41100));
  P2PEngineSettings settings;
  settings.interfaces = std::make_shared<P2PFixedInterfaces>(
      std::vector<P2PInterfaceEntry>{Entry("wlan0", "192.168.1.5"), Entry("test0", "127.0.0.20")});
  settings.lan_search_port = 41100;
  P2PEngine engine(settings);
  // The engine is initialized before its addressing is read for the socket.
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  const int s = p2p_udp_socket(engine.Addressing());
  ASSERT_GE(s, 0);
  p2p_enable_broadcast(s);
  const P2PDatagram search = p2p_build_empty(kP2PLanSearch);
  EXPECT_EQ(engine.LanBroadcast(search.bytes, search.size, s), 1);
  const auto seen = capture.ReceiveUntil([](const std::vector<peers::Observed>& o) { return !o.empty(); },
                                         std::chrono::milliseconds(2000));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].destination, 0x7F0000FFu);
  close(s);
}

TEST(P2PInterfaces, DeviceAnswersTheLanSearchWithItsDid) {
  peers::DeviceConfig config;
  config.id = {"ABCD", 12345, "XYZ"};
  // The device listens on the loopback .255, so the engine's broadcast reaches it.
  config.search_address = "127.0.0.255";
  peers::SimulatedDevice device(config);
  std::string error;
  ASSERT_TRUE(device.Start(&error)) << error;

  P2PEngineSettings settings;
  settings.interfaces = std::make_shared<P2PFixedInterfaces>(
      std::vector<P2PInterfaceEntry>{Entry("lo", "127.0.0.1"), Entry("test0", "127.0.0.20")});
  P2PEngine engine(settings);
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  const int s = p2p_udp_socket(engine.Addressing());
  p2p_enable_broadcast(s);
  // Binding to port 0 picks a free port, so the device's answer has somewhere to arrive; the bound
  // port is returned.
  ASSERT_GT(p2p_bind_port(s, 0, nullptr), 0);
  const P2PDatagram search = p2p_build_empty(kP2PLanSearch);
  // lo yields no destination, so test0's .255 is the single target.
  ASSERT_EQ(engine.LanBroadcast(search.bytes, search.size, s), 1);

  sockaddr_in from{};
  uint8_t type = 0;
  uint16_t length = 0;
  uint8_t body[1280];
  // Waits up to 2000 ms for the device's answer, which must be a punch message whose body carries
  // its DID.
  ASSERT_EQ(p2p_receive_message(s, &from, 2000, &type, &length, body, sizeof(body)), kP2PRecvOk);
  EXPECT_EQ(type, kP2PPunch);
  EXPECT_EQ(Ip(from.sin_addr), "127.0.0.20");
  EXPECT_EQ(ntohs(from.sin_port), kP2PLanSearchPort);
  P2PWireDID did;
  ASSERT_TRUE(p2p_parse_did_body(body, length, &did));
  char text[kP2PDidTextSize];
  p2p_format_did(did, text, sizeof(text));
  // The number is zero-padded to six digits, so 12345 prints as 012345 between the prefix and the
  // suffix.
  EXPECT_STREQ(text, "ABCD-012345-XYZ");
  ASSERT_EQ(device.Searches().size(), 1u);
  // The device records that the search reached it as a broadcast.
  EXPECT_TRUE(device.Searches()[0].broadcast);
  close(s);
}

}  // namespace
