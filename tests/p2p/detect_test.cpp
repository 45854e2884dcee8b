// Network detection against the rendezvous server peers: NAT types, NAT64,
// answers from strangers, unresolved names and time-outs. The engine runs
// on a manual clock, so the 5 s and 1 s answer waits cost no real time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "p2p/engine.h"
#include "p2p_test_support.h"
#include "testing/peers/rendezvous/rendezvous_server.h"

namespace {

using namespace p2ptest;

// Holds a manual clock and the rendezvous server peers; each test starts the servers it needs and
// builds its engine on clock_, so the engine's waits run on that clock.
class P2PDetect : public ::testing::Test {
 protected:
  // Clears first, so servers from an earlier loop iteration are destroyed before new ones start;
  // servers_[k] always comes from configs[k].
  void StartServers(const std::vector<peers::RendezvousConfig>& configs) {
    servers_.clear();
    for (const peers::RendezvousConfig& c : configs) {
      servers_.push_back(std::make_unique<peers::RendezvousServer>(c));
      std::string error;
      ASSERT_TRUE(servers_.back()->Start(&error)) << error;
    }
  }

  // Detects while driving the clock once every server has dealt with the
  // hellos it is owed (answers_due[k], default one each).
  int Detect(P2PEngine& engine, P2PNetInfo* info, int port, std::vector<int> hellos_due = {}) {
    // An empty list means one hello per started server; with no servers started the readiness
    // check below is true at once.
    if (hellos_due.empty()) hellos_due.assign(servers_.size(), 1);
    // The second lambda is the readiness check, read for every started server, so a given
    // hellos_due needs at least servers_.size() entries.
    return RunDriven(clock_, [&] { return engine.NetworkDetect(info, port); },
                     [&] {
                       for (size_t k = 0; k < servers_.size(); ++k) {
                         // One server short of its due count keeps the wait going; with {1, 0, 0}
                         // only the first server is waited on.
                         if (servers_[k]->HellosHandled() < hellos_due[k]) return false;
                       }
                       return true;
                     });
  }

  // Passed by reference to every engine these tests build, so all engines of a test share its
  // time.
  qvt::ManualClock clock_;
  std::vector<std::unique_ptr<peers::RendezvousServer>> servers_;
};

// Each iteration restarts the servers with the scenario for that NAT type and uses its own port,
// 41000 + type, which every server must then see as the source port of its single, empty hello.
TEST_F(P2PDetect, NatTypesComeFromTheServersAnswers) {
  for (int nat_type = 0; nat_type <= 3; ++nat_type) {
    SCOPED_TRACE(nat_type);
    StartServers(peers::NatTypeScenario(nat_type));
    P2PEngine engine({}, clock_);
    ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
    P2PNetInfo info{};
    const int port = 41000 + nat_type;
    ASSERT_EQ(Detect(engine, &info, port), 0);
    EXPECT_EQ(info.natType, nat_type);
    EXPECT_EQ(info.serverReachable, 1);
    EXPECT_EQ(info.serverAnswered, 1);
    EXPECT_EQ(info.namesResolved, 1);
    EXPECT_STREQ(info.wanAddress, "127.0.0.1");
    EXPECT_STREQ(info.lanAddress, "127.0.0.1");
    EXPECT_EQ(engine.WanAddressText(), "127.0.0.1");
    EXPECT_EQ(engine.LanAddressText(), "127.0.0.1");
    // The detect time is stamped from the engine's wall clock and nothing advances the clock after
    // Detect returns, so the two match.
    EXPECT_EQ(engine.DetectTime(), engine.WallSeconds());
    sockaddr_in servers[kP2PServerCount];
    engine.ServerAddresses(servers);
    for (int k = 0; k < kP2PServerCount; ++k) {
      EXPECT_EQ(Ip(servers[k].sin_addr), "127.0.0." + std::to_string(k + 1));
      EXPECT_EQ(ntohs(servers[k].sin_port), kP2PServerPort);
      const auto received = servers_[k]->Received();
      ASSERT_EQ(received.size(), 1u);
      EXPECT_EQ(received[0].type, kP2PServerHello);
      EXPECT_TRUE(received[0].body.empty());
      EXPECT_EQ(ntohs(received[0].from.sin_port), port);
    }
  }
}

TEST_F(P2PDetect, Nat64ModeDetectsThroughIpv6Sockets) {
  if (!Ipv6Available()) GTEST_SKIP() << "no IPv6 sockets";
  StartServers(peers::NatTypeScenario(3));
  P2PEngineSettings settings;
  settings.address_mode = P2PAddressMode::kNat64;
  // The IPv4-mapped prefix stands in for a NAT64 gateway on loopback.
  settings.nat64_prefix = in6_addr{};
  // Bytes 10 and 11 set to 0xff with the rest zero give the ::ffff:0:0/96 prefix, so a synthesised
  // address is the IPv4-mapped form of the server's IPv4 address.
  settings.nat64_prefix.s6_addr[10] = settings.nat64_prefix.s6_addr[11] = 0xff;
  P2PEngine engine(settings, clock_);
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  ASSERT_TRUE(engine.Addressing().nat64);
  P2PNetInfo info{};
  ASSERT_EQ(Detect(engine, &info, 0), 0);
  // Scenario 3 gives type 3 in the first test, so symmetric is expected here as well.
  EXPECT_EQ(info.natType, kP2PNatSymmetric);
  EXPECT_EQ(info.namesResolved, 1);
  EXPECT_STREQ(info.wanAddress, "127.0.0.1");
}

// Servers listed in a case answer from another address and report a false WAN address and port
// offset; the engine must drop those answers. With server 0 rewired the two other answers still
// give restricted and the real WAN address; with all three rewired nothing counts, so the server
// is unreachable and the WAN stays 0.0.0.0.
TEST_F(P2PDetect, AnswersFromOtherAddressesAreIgnored) {
  struct Case {
    std::vector<int> strangers;  // servers whose answers come from 127.0.0.9 (and .10, .11)
    uint8_t nat_type;
    uint8_t reachable;
    const char* wan;
  };
  const Case cases[] = {
      {{0}, kP2PNatRestricted, 1, "127.0.0.1"},
      {{0, 1, 2}, kP2PNatUndetermined, 0, "0.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strangers.size());
    std::vector<peers::RendezvousConfig> configs = peers::NatTypeScenario(2);
    for (int k : c.strangers) {
      configs[k].answer_from = "127.0.0." + std::to_string(9 + k);
      configs[k].report_address = "127.9.9.9";
      configs[k].mapped_port_offset = 5;
    }
    StartServers(configs);
    P2PEngine engine({}, clock_);
    ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
    P2PNetInfo info{};
    ASSERT_EQ(Detect(engine, &info, 0), 0);
    EXPECT_EQ(info.natType, c.nat_type);
    EXPECT_EQ(info.serverReachable, c.reachable);
    EXPECT_STREQ(info.wanAddress, c.wan);
    EXPECT_EQ(engine.WanAddressText(), c.wan);
  }
}

// The second name cannot resolve, so resolving stops there and the third name, although valid, is
// never looked up; only the first server gets a hello.
TEST_F(P2PDetect, UnresolvedNameStopsResolvingAndUnresolvedServersGetNoHello) {
  std::string init, error;
  ASSERT_TRUE(p2p_make_init_string("127.0.0.1,no-such-server!,127.0.0.3,", &init, &error)) << error;
  StartServers(peers::NatTypeScenario(2));
  P2PEngine engine({}, clock_);
  ASSERT_EQ(engine.Initialize(init.c_str()), 0);
  P2PNetInfo info{};
  ASSERT_EQ(Detect(engine, &info, 0, {1, 0, 0}), 0);
  // One failed name makes the whole result unresolved even though the first name resolved.
  EXPECT_EQ(info.namesResolved, 0);
  EXPECT_EQ(info.natType, kP2PNatUndetermined);  // one answer only
  EXPECT_EQ(info.serverReachable, 1);
  sockaddr_in servers[kP2PServerCount];
  engine.ServerAddresses(servers);
  EXPECT_EQ(Ip(servers[0].sin_addr), "127.0.0.1");
  EXPECT_EQ(servers[1].sin_addr.s_addr, 0u);
  EXPECT_EQ(servers[2].sin_addr.s_addr, 0u);  // not resolved after the first failure
  // A hello to an unresolved (zero) address would land on 127.0.0.1 too.
  EXPECT_FALSE(servers_[0]->AwaitHellos(2, std::chrono::milliseconds(100)));
  EXPECT_TRUE(servers_[2]->Received().empty());
}

// No servers are started, so the readiness check passes at once and the engine's answer waits run
// to their end on the driven clock, at least 5 s of it.
TEST_F(P2PDetect, NoAnswerWithinFiveSecondsLeavesTheNetworkUnknown) {
  P2PEngine engine({}, clock_);
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  P2PNetInfo info{};
  const auto start = clock_.Now();
  ASSERT_EQ(Detect(engine, &info, 0), 0);
  EXPECT_GE(clock_.Now() - start, std::chrono::seconds(5));
  EXPECT_EQ(info.serverReachable, 0);
  EXPECT_EQ(info.serverAnswered, 0);
  EXPECT_EQ(info.natType, kP2PNatUndetermined);
  // Even the LAN address stays unset when no server answers.
  EXPECT_STREQ(info.lanAddress, "0.0.0.0");
  EXPECT_STREQ(info.wanAddress, "0.0.0.0");
  EXPECT_EQ(engine.DetectTime(), engine.WallSeconds());
}

// Resolve-only mode fills the caller's records from whichever init string it is given, but touches
// the engine's own server addresses only when that string matches the stored one; it never stamps
// a detect time or sends a hello.
TEST_F(P2PDetect, ResolveOnlyKeepsToTheStoredInitStringAndSendsNothing) {
  StartServers(peers::NatTypeScenario(2));
  P2PEngine engine({}, clock_);
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  std::string other, error;
  ASSERT_TRUE(p2p_make_init_string("127.0.0.7,", &other, &error));
  sockaddr_in records[kP2PServerCount];
  // The first argument asks for resolving only, and a null info is accepted in that mode.
  ASSERT_EQ(engine.Detect(true, nullptr, 0, other.c_str(), records), 0);
  EXPECT_EQ(Ip(records[0].sin_addr), "127.0.0.7");
  sockaddr_in library[kP2PServerCount];
  engine.ServerAddresses(library);
  EXPECT_EQ(library[0].sin_addr.s_addr, 0u);  // another init string leaves them alone

  P2PNetInfo info{};
  ASSERT_EQ(engine.Detect(true, &info, 0, kP2PDefaultInitString, records), 0);
  engine.ServerAddresses(library);
  EXPECT_EQ(Ip(library[2].sin_addr), "127.0.0.3");
  EXPECT_EQ(info.namesResolved, 1);
  EXPECT_EQ(engine.DetectTime(), 0u);
  // Each server gets 20 ms of real time; no hello may arrive at any of them.
  for (const auto& server : servers_) EXPECT_FALSE(server->AwaitHellos(1, std::chrono::milliseconds(20)));
}

// Checks the order of refusals: not started first, then a null info, then a port already held by
// another socket, which fails at the bind after the names were resolved and leaves the WAN address
// unset.
TEST_F(P2PDetect, BadCallsAndBindFailure) {
  P2PEngine engine({}, clock_);
  P2PNetInfo info{};
  EXPECT_EQ(engine.NetworkDetect(&info, 0), kP2PNotStarted);
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  EXPECT_EQ(engine.NetworkDetect(nullptr, 0), kP2PInvalidArgument);
  TestSocket taken("0.0.0.0");
  EXPECT_EQ(engine.NetworkDetect(&info, taken.port()), kP2PSocketFailed);
  EXPECT_EQ(info.namesResolved, 1);
  EXPECT_STREQ(info.wanAddress, "0.0.0.0");
}

}  // namespace
