// Connecting by DID against the server, device and relay peers on loopback:
// LAN search, punching, relaying, the status check, the server's verdicts,
// breaks, the relay phase's counters and retries, and who may send what.
// The client runs on a manual clock, so its phases cost no real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "connect_fixture.h"
#include "p2p/connect.h"
#include "p2p/p2p_api.h"

namespace {

using namespace p2ptest;
using peers::DeviceConfig;
using peers::RendezvousConfig;

constexpr uint8_t kConnectRequest = 0x20;
constexpr uint8_t kRelayListRequest = 0x67;
constexpr uint8_t kRelayHello = 0x70;
constexpr uint8_t kRelayRequest = 0x80;
constexpr uint8_t kClose = 0xF0;
constexpr uint8_t kKeepAlive = 0xE0;
// Straight into the relay phase.
constexpr P2PConnectFlags kRelayAtOnce = P2PConnectPhase(15);

sockaddr_in DeviceEndpoint() { return Endpoint(kDeviceAddress, kP2PLanSearchPort); }

bool Same(const sockaddr_in& a, const sockaddr_in& b) { return p2p_same_endpoint(a, b); }

// Waits in real time, up to 2 s, for the session's Check result.
int AwaitCheck(P2PEngine& engine, int handle, int wanted) {
  P2PSessionInfo info;
  int r = engine.Check(handle, &info);
  for (int i = 0; i < 200 && r != wanted; ++i) {
    std::this_thread::sleep_for(10ms);
    r = engine.Check(handle, &info);
  }
  return r;
}

class P2PConnect : public ConnectFixture {};

TEST_F(P2PConnect, LanSearchFindsTheDeviceAndConnectsDirectly) {
  StartServers([](int, RendezvousConfig& c) { c.connect_status = peers::kStatusSilent; });
  DeviceConfig config;
  config.search_address = kLanBroadcast;
  peers::SimulatedDevice& device = StartDevice(config);
  struct Case {
    const char* target;
    P2PConnectFlags flags;
    bool servers_greeted;  // the names were (re-)resolved, so the servers got hellos
  };
  // A fresh engine has never resolved its servers; LAN only leaves them so.
  const Case cases[] = {{kDeviceDid, kP2PConnectLanOnly, false},
                        {kDeviceDid, kP2PConnectDefault, true},
                        {kDeviceAddress, kP2PConnectLanOnly, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " flags " + std::to_string(c.flags));
    const int hellos_before = servers_[0]->HellosHandled();
    const auto start = clock_.Now();
    const int handle = Connect(c.target, c.flags);
    ASSERT_GE(handle, 0);
    EXPECT_LE(Elapsed(start), 1500ms);  // within the seven searches, settle included
    EXPECT_EQ(servers_[0]->HellosHandled() > hellos_before, c.servers_greeted);
    P2PSessionInfo info;
    ASSERT_EQ(Engine().Check(handle, &info), 0);
    EXPECT_EQ(info.mode, 0);
    EXPECT_EQ(info.role, 0);
    EXPECT_TRUE(Same(info.peerAddress, DeviceEndpoint()));
    EXPECT_STREQ(info.didText, kDeviceDid);
    EXPECT_EQ(Engine().Close(handle), 0);
    EXPECT_TRUE(device.AwaitFromPeer(kClose));
  }
  EXPECT_EQ(Engine().SessionCount(), 0);
}

TEST_F(P2PConnect, LanOnlyGivesUpAfterSevenSearches) {
  DeviceConfig config;
  config.search_address = kLanBroadcast;
  config.answer = DeviceConfig::Answer::kSilent;
  peers::SimulatedDevice& device = StartDevice(config);
  const auto start = clock_.Now();
  EXPECT_EQ(Connect(kDeviceDid, kP2PConnectLanOnly), kP2PTimeOut);
  EXPECT_GE(Elapsed(start), 1400ms);
  EXPECT_LT(Elapsed(start), 1800ms);
  EXPECT_EQ(device.Searches().size(), 7u);
  EXPECT_TRUE(device.Searches()[0].broadcast);
  EXPECT_EQ(Engine().SessionCount(), 0);
}

TEST_F(P2PConnect, PunchesThroughToBothKindsOfDevice) {
  StartServers();
  struct Case {
    const char* what;
    DeviceConfig::Punch punch;
    bool drops;  // the device drops the client's first punches
  };
  const Case cases[] = {{"answering", DeviceConfig::Punch::kAnswer, false},
                        {"filtering", DeviceConfig::Punch::kFiltering, false},
                        {"filtering, late", DeviceConfig::Punch::kFilteringLate, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceConfig config;
    config.punch = c.punch;
    peers::SimulatedDevice& device = StartDevice(config);
    const int handle = Connect(kDeviceDid, kP2PConnectDefault);
    ASSERT_GE(handle, 0);
    P2PSessionInfo info;
    ASSERT_EQ(Engine().Check(handle, &info), 0);
    EXPECT_EQ(info.mode, 0);
    EXPECT_TRUE(Same(info.peerAddress, DeviceEndpoint()));
    const std::vector<sockaddr_in> peers = device.DirectPeers();
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].sin_port, info.lanAddress.sin_port);
    EXPECT_EQ(device.Filtered() > 0, c.drops);

    // Once connected, only the device speaks for the session.
    TestSocket stranger("127.0.0.66");
    const P2PDatagram bye = p2p_build_empty(kP2PClose);
    sendto(stranger.fd(), bye.bytes, bye.size, 0, reinterpret_cast<const sockaddr*>(&peers[0]), sizeof(peers[0]));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Engine().Check(handle, &info), 0);
    device.SendTo(peers[0], kClose);
    EXPECT_EQ(AwaitCheck(Engine(), handle, kP2PClosedByPeer), kP2PClosedByPeer);
    EXPECT_EQ(Engine().Close(handle), 0);
  }
}

TEST_F(P2PConnect, RelaysWhenPunchingFailsAndForwardsBothWays) {
  peers::RelayServer& relay = StartRelay("127.0.0.40");
  StartServers([&](int, RendezvousConfig& c) { c.relays = {relay.HelloEndpoint()}; });
  DeviceConfig config;
  config.punch = DeviceConfig::Punch::kIgnore;
  peers::SimulatedDevice& device = StartDevice(config);
  const int handle = Connect(kDeviceDid, kP2PConnectDefault);
  ASSERT_GE(handle, 0);
  P2PSessionInfo info;
  ASSERT_EQ(Engine().Check(handle, &info), 0);
  EXPECT_EQ(info.mode, 1);
  EXPECT_TRUE(Same(info.peerAddress, relay.DataEndpoint()));
  sockaddr_in device_relay{};
  ASSERT_TRUE(device.RelayPeer(&device_relay));
  EXPECT_TRUE(Same(device_relay, relay.DataEndpoint()));

  // The session's keep-alive reaches the device through the relay, and the
  // device's answer and close come back the same way.
  bool reached = false;
  for (int i = 0; i < 100 && !reached; ++i) {
    clock_.Advance(10ms);
    reached = device.AwaitFromPeer(kKeepAlive, 10ms);
  }
  EXPECT_TRUE(reached);
  device.SendTo(relay.DataEndpoint(), kClose);
  EXPECT_EQ(AwaitCheck(Engine(), handle, kP2PClosedByPeer), kP2PClosedByPeer);
  EXPECT_GE(relay.Forwarded(), 3);
}

// A relay server may ask for the announce (0x82) itself rather than through
// the rendezvous servers: the client takes it from the relays it has heard
// of, and from no one else.
TEST_F(P2PConnect, RelayThatAsksForTheAnnounceItselfIsReached) {
  for (const bool from_relay : {true, false}) {
    SCOPED_TRACE(from_relay ? "relay hands off" : "nobody hands off");
    device_.reset();
    servers_.clear();
    relays_.clear();
    peers::RelayConfig relay_config;
    relay_config.address = "127.0.0.40";
    relay_config.hand_off_itself = from_relay;
    relays_.push_back(std::make_unique<peers::RelayServer>(relay_config));
    std::string error;
    ASSERT_TRUE(relays_.back()->Start(&error)) << error;
    const sockaddr_in relay = relays_.back()->HelloEndpoint();
    StartServers([&](int, RendezvousConfig& c) {
      c.relays = {relay};
      c.hand_off_to_client = false;
    });
    DeviceConfig config;
    config.punch = DeviceConfig::Punch::kIgnore;
    StartDevice(config);
    const int handle = Connect(kDeviceDid, kRelayAtOnce);
    if (!from_relay) {
      EXPECT_EQ(handle, kP2PTimeOut);
      continue;
    }
    ASSERT_GE(handle, 0);
    P2PSessionInfo info;
    ASSERT_EQ(Engine().Check(handle, &info), 0);
    EXPECT_EQ(info.mode, 1);
    EXPECT_TRUE(Same(info.peerAddress, relays_.back()->DataEndpoint()));
    EXPECT_EQ(Engine().Close(handle), 0);
  }
}

TEST_F(P2PConnect, StatusCheckReportsTheServersAnswer) {
  struct Case {
    const char* what;
    std::function<void(int, RendezvousConfig&)> tune;
    int result;
    std::chrono::milliseconds at_least, below;
  };
  auto all = [](int status) { return [status](int, RendezvousConfig& c) { c.connect_status = status; }; };
  const Case cases[] = {
      {"online", all(0), 0, 0ms, 300ms},
      {"offline", all(254), kP2PDeviceOffline, 2500ms, 2800ms},
      {"DID refused", all(255), kP2PInvalidDID, 0ms, 300ms},
      {"prefix refused", all(253), kP2PPrefixRefused, 0ms, 300ms},
      {"silence", all(peers::kStatusSilent), kP2PTimeOut, 5000ms, 5300ms},
      // Whichever comes first, an online answer is final and an offline one is not.
      {"offline and online",
       [](int k, RendezvousConfig& c) { c.connect_status = k == 0 ? 254 : k == 1 ? 0 : peers::kStatusSilent; }, 0,
       0ms, 400ms},
      {"answers from a stranger",
       [](int k, RendezvousConfig& c) {
         c.connect_status = 0;
         c.answer_from = "127.0.0." + std::to_string(66 + k);
       },
       kP2PTimeOut, 5000ms, 5300ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    servers_.clear();
    StartServers(c.tune);
    const auto start = clock_.Now();
    EXPECT_EQ(Connect(kDeviceDid, kP2PConnectStatusOnly), c.result);
    EXPECT_GE(Elapsed(start), c.at_least);
    EXPECT_LT(Elapsed(start), c.below);
    EXPECT_EQ(Engine().SessionCount(), 0);
    EXPECT_EQ(servers_[0]->Count(kConnectRequest), 1);
  }
}

TEST_F(P2PConnect, ServerVerdictOverridesALanSuccess) {
  StartServers([](int, RendezvousConfig& c) { c.connect_status = 254; });
  DeviceConfig config;
  config.search_address = kLanBroadcast;
  config.hold_searches = true;
  peers::SimulatedDevice& device = StartDevice(config);
  bool released = false;
  // The device answers its LAN search only once the servers said "offline".
  const int result = Drive([&] { return Engine().Connect(kDeviceDid, kP2PConnectDefault, 0); },
                           [&] {
                             if (released || servers_[0]->Count(kConnectRequest) == 0) return true;
                             device.ReleaseSearches();
                             released = true;
                             return false;
                           });
  EXPECT_EQ(result, kP2PDeviceOffline);
  EXPECT_EQ(device.DirectPeers().size(), 1u);  // the LAN connection was made
  EXPECT_EQ(Engine().SessionCount(), 0);
}

TEST_F(P2PConnect, BreakEndsEveryConnectInProgress) {
  StartServers([](int, RendezvousConfig& c) { c.connect_status = peers::kStatusSilent; });
  ASSERT_EQ(P2P_Initialize(kP2PDefaultInitString), 0);
  // One connect in its P2P phase, one in its relay phase.
  auto punching = std::async(std::launch::async, [] { return P2P_Connect("QVTA-000001-AAA", 0, 0); });
  ASSERT_TRUE(servers_[0]->AwaitCount(kConnectRequest, 1));
  auto relaying = std::async(std::launch::async, [] { return P2P_Connect("QVTB-000002-BBB", kRelayAtOnce, 0); });
  ASSERT_TRUE(servers_[0]->AwaitCount(kRelayListRequest, 1));
  EXPECT_EQ(P2P_Connect_Break(), 0);
  EXPECT_EQ(punching.get(), kP2PConnectAborted);
  EXPECT_EQ(relaying.get(), kP2PConnectAborted);
  // A break while nothing connects does not reach the next connect.
  EXPECT_EQ(P2P_Connect_Break(), 0);
  EXPECT_EQ(P2P_Connect(kDeviceDid, kRelayAtOnce | kP2PConnectNoRelay, 0), kP2PTimeOut);
  EXPECT_EQ(P2P_DeInitialize(), 0);
}

TEST_F(P2PConnect, RelayListsEarlyAndLate) {
  struct Case {
    const char* what;
    P2PConnectFlags flags;
    int list_from;            // the servers list the relays from this request on
    int entries;              // relays listed, on 127.0.0.41 upwards
    int live_from;            // entries from this index on answer hellos
    std::vector<int> hellos;  // hellos each entry gets; -1: at least one
    bool connects;
  };
  const Case cases[] = {
      // Listed while the counter is off: a hello to every relay, the first to answer wins.
      {"early, three relays", kRelayAtOnce, 1, 3, 0, {1, 1, 1}, true},
      // Listed after the counter switched on (the fourth list request, at
      // tick 19): only the eighth entry gets a hello.
      {"late, eight relays", kRelayAtOnce, 4, 8, 7, {0, 0, 0, 0, 0, 0, 0, -1}, true},
      {"late, three relays", kRelayAtOnce, 4, 3, 0, {0, 0, 0}, false},
      // The short relay phase has the counter on from the start.
      {"short phase, eight relays", kRelayAtOnce | kP2PConnectShortRelay, 1, 8, 7, {0, 0, 0, 0, 0, 0, 0, -1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_.reset();
    servers_.clear();
    relays_.clear();
    std::vector<sockaddr_in> listed;
    for (int i = 0; i < c.entries; ++i) {
      listed.push_back(StartRelay("127.0.0." + std::to_string(41 + i), i >= c.live_from).HelloEndpoint());
    }
    StartServers([&](int, RendezvousConfig& config) {
      config.relays = listed;
      config.relay_list_from = c.list_from;
    });
    DeviceConfig config;
    config.punch = DeviceConfig::Punch::kIgnore;
    StartDevice(config);
    const int handle = Connect(kDeviceDid, c.flags);
    for (int i = 0; i < c.entries; ++i) {
      if (c.hellos[i] < 0) {
        EXPECT_GE(relays_[i]->Count(kRelayHello), 1) << "entry " << i;
      } else {
        EXPECT_EQ(relays_[i]->Count(kRelayHello), c.hellos[i]) << "entry " << i;
      }
    }
    if (!c.connects) {
      EXPECT_EQ(handle, kP2PTimeOut);
      continue;
    }
    ASSERT_GE(handle, 0);
    P2PSessionInfo info;
    ASSERT_EQ(Engine().Check(handle, &info), 0);
    EXPECT_EQ(info.mode, 1);
    const bool via_live = std::any_of(relays_.begin() + c.live_from, relays_.end(),
                                      [&](const auto& r) { return Same(info.peerAddress, r->DataEndpoint()); });
    EXPECT_TRUE(via_live);
    EXPECT_EQ(Engine().Close(handle), 0);
  }
}

TEST_F(P2PConnect, LostHandOffIsAskedForOnceMoreThenTheRelayStartsOver) {
  struct Case {
    const char* what;
    int dropped;  // relay requests each server accepts without handing them on
    bool connects;
  };
  const Case cases[] = {{"lost once", 1, true}, {"lost always", 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_.reset();
    servers_.clear();
    relays_.clear();
    const sockaddr_in relay = StartRelay("127.0.0.40").HelloEndpoint();
    StartServers([&](int, RendezvousConfig& config) {
      config.relays = {relay};
      config.handoffs_to_drop = c.dropped;
    });
    DeviceConfig config;
    config.punch = DeviceConfig::Punch::kIgnore;
    StartDevice(config);
    const int handle = Connect(kDeviceDid, kRelayAtOnce);
    for (const auto& server : servers_) EXPECT_EQ(server->Count(kRelayRequest), 2);
    if (c.connects) {
      ASSERT_GE(handle, 0);
      P2PSessionInfo info;
      ASSERT_EQ(Engine().Check(handle, &info), 0);
      EXPECT_EQ(info.mode, 1);
      EXPECT_EQ(Engine().Close(handle), 0);
      continue;
    }
    EXPECT_EQ(handle, kP2PTimeOut);
    // After the second request failed too, the relay list is asked for again.
    const auto received = servers_[0]->Received();
    const auto last_request = std::find_if(received.rbegin(), received.rend(),
                                           [](const auto& m) { return m.type == kRelayRequest; });
    const auto later_list = std::find_if(received.rbegin(), last_request,
                                         [](const auto& m) { return m.type == kRelayListRequest; });
    EXPECT_NE(later_list, last_request);
  }
}

TEST_F(P2PConnect, RelayAnswersFromStrangersAreIgnored) {
  peers::RelayConfig config;
  config.address = "127.0.0.40";
  config.answer_from = "127.0.0.66";
  relays_.push_back(std::make_unique<peers::RelayServer>(config));
  std::string error;
  ASSERT_TRUE(relays_.back()->Start(&error)) << error;
  StartServers([&](int, RendezvousConfig& c) { c.relays = {relays_[0]->HelloEndpoint()}; });
  DeviceConfig device;
  device.punch = DeviceConfig::Punch::kIgnore;
  StartDevice(device);
  EXPECT_EQ(Connect(kDeviceDid, kRelayAtOnce), kP2PTimeOut);
  EXPECT_GE(relays_[0]->Count(kRelayHello), 1);
  EXPECT_EQ(relays_[0]->Count(0x72), 0);  // its answer never counted
}

TEST_F(P2PConnect, PreparationFailures) {
  P2PEngine stopped;
  EXPECT_EQ(stopped.Connect(kDeviceDid, kP2PConnectDefault, 0), kP2PNotStarted);

  for (const char* bad : {"ABC12345", "ABC-1-2-X", "", "ABCDEFGH-1-X"}) {
    EXPECT_EQ(Engine().Connect(bad, kP2PConnectDefault, 0), kP2PInvalidDID) << bad;
  }
  EXPECT_EQ(Engine().Connect(nullptr, kP2PConnectDefault, 0), kP2PInvalidDID);
  EXPECT_EQ(Engine().ConnectByServer(kDeviceAddress, kP2PConnectDefault, 0, kP2PDefaultInitString), kP2PInvalidDID);
  EXPECT_EQ(Engine().ConnectByServer(kDeviceDid, kP2PConnectDefault, 0, nullptr), kP2PInvalidArgument);
  std::string two_servers, why;
  ASSERT_TRUE(p2p_make_init_string("127.0.0.1,127.0.0.2,", &two_servers, &why)) << why;
  EXPECT_EQ(Engine().ConnectByServer(kDeviceDid, kP2PConnectDefault, 0, two_servers.c_str()), kP2PUnresolvedServer);

  TestSocket taken("127.0.0.1");
  EXPECT_EQ(Engine().Connect(kDeviceDid, kP2PConnectDefault, taken.port()), kP2PSocketFailed);

  std::vector<std::shared_ptr<P2PSession>> slots(kP2PMaxSessions);
  std::vector<int> handles;
  for (auto& s : slots) handles.push_back(Engine().ReserveSlot(&s));
  EXPECT_EQ(Engine().Connect(kDeviceDid, kP2PConnectDefault, 0), kP2PNoFreeSlot);
  for (size_t i = 0; i < slots.size(); ++i) Engine().ReleaseSlot(handles[i], slots[i]);

  // An address whose device does not tell its DID.
  EXPECT_EQ(Connect("127.0.0.77", kP2PConnectDefault), kP2PInvalidDID);
  EXPECT_EQ(Engine().SessionCount(), 0);
}

TEST_F(P2PConnect, StopEndsAConnectInProgress) {
  StartServers([](int, RendezvousConfig& c) { c.connect_status = peers::kStatusSilent; });
  // Promptness is measured on the test clock: under load the driver may
  // look many times while a woken thread waits for a processor.
  int steps = 0;
  std::optional<qvt::Clock::TimePoint> stopped_at;
  const int result = Drive([&] { return Engine().Connect(kDeviceDid, kP2PConnectDefault, 0); },
                           [&] {
                             if (++steps == 20) {
                               stopped_at = clock_.Now();
                               EXPECT_EQ(Engine().DeInitialize(), 0);
                             }
                             return true;
                           });
  EXPECT_EQ(result, kP2PNotStarted);
  EXPECT_EQ(Engine().SessionCount(), 0);
  ASSERT_TRUE(stopped_at);
  EXPECT_LE(clock_.Now() - *stopped_at, 1s);
}

}  // namespace
