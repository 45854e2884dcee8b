// A second engine in the device role: it logs in with the server peers and
// accepts the sessions a client engine opens by LAN search, by punching and
// through the relay peer. Both engines run on the real clock; each connect
// takes a tick or two.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "connect_fixture.h"
#include "p2p/device_role.h"
#include "p2p/engine.h"
#include "p2p/session.h"

namespace {

using namespace p2ptest;

class P2PDeviceRole : public ConnectFixture {
 protected:
  void SetUp() override {
    relay_ = &StartRelay("127.0.0.40");
    StartServers([&](int, peers::RendezvousConfig& c) { c.relays = {relay_->HelloEndpoint()}; });
    ASSERT_EQ(device_engine_.Initialize(kP2PDefaultInitString), 0);
    P2PListenSettings listen;
    listen.did = kDeviceDid;
    listen.search_address = kLanBroadcast;
    ASSERT_EQ(device_engine_.Listen(listen), 0);
    for (int i = 0; i < 200 && device_engine_.ListenerLogins() < 3; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(device_engine_.ListenerLogins(), 3);
    for (auto& server : servers_) EXPECT_EQ(server->Count(0x10), 1);
  }
  void TearDown() override { device_engine_.DeInitialize(); }

  P2PEngine& Client() {
    if (!client_) client_ = StartClient(qvt::DefaultClock());
    return *client_;
  }

  peers::RelayServer* relay_ = nullptr;
  P2PEngine device_engine_;
  std::unique_ptr<P2PEngine> client_;
};

TEST_F(P2PDeviceRole, AcceptsLanPunchedAndRelayedSessions) {
  struct Case {
    const char* what;
    P2PConnectFlags flags;
    uint8_t mode;
  };
  const Case cases[] = {
      {"LAN", kP2PConnectLanOnly, 0},
      {"punched", P2PConnectPhase(0), 0},
      {"relayed", P2PConnectPhase(15), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int handle = Client().Connect(kDeviceDid, c.flags, 0);
    ASSERT_GE(handle, 0);
    const int accepted = device_engine_.Accept(2000);
    ASSERT_GE(accepted, 0);
    P2PSessionInfo client{}, device{};
    ASSERT_EQ(Client().Check(handle, &client), 0);
    ASSERT_EQ(device_engine_.Check(accepted, &device), 0);
    EXPECT_EQ(client.mode, c.mode);
    EXPECT_EQ(device.mode, c.mode);
    EXPECT_EQ(device.role, kP2PRoleDevice);
    EXPECT_STREQ(device.didText, kDeviceDid);
    if (c.mode == 1) {
      EXPECT_TRUE(p2p_same_endpoint(client.peerAddress, relay_->DataEndpoint()));
      EXPECT_TRUE(p2p_same_endpoint(device.peerAddress, relay_->DataEndpoint()));
    } else {
      EXPECT_EQ(ntohs(client.peerAddress.sin_port), kP2PLanSearchPort);
      EXPECT_EQ(device.peerAddress.sin_port, client.lanAddress.sin_port);
    }
    // The client's close reaches the device's session.
    EXPECT_EQ(Client().Close(handle), 0);
    int state = 0;
    for (int i = 0; i < 200 && (state = device_engine_.Check(accepted, &device)) == 0; ++i) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(state, kP2PClosedByPeer);
    EXPECT_EQ(device_engine_.Close(accepted), 0);
  }
  EXPECT_EQ(device_engine_.Accept(0), kP2PTimeOut);  // one session per connect
}

// A punch read from the listener socket after its client's session ended
// was queued there before the session took the client over, unless the
// socket has been seen empty since the session opened.
TEST(P2PDirectPeers, APunchQueuedBeforeAnEndedSessionOpensNoOther) {
  using Punch = P2PDirectPeers::Punch;
  P2PDirectPeers peers;
  const sockaddr_in client = Endpoint("127.0.0.9", 40000);
  const sockaddr_in other = Endpoint("127.0.0.9", 40001);
  EXPECT_EQ(peers.OnPunch(client), Punch::kOpen);

  auto session = std::make_shared<P2PSession>();
  peers.Opened(client, session);
  EXPECT_EQ(peers.OnPunch(client), Punch::kAnswerReady);
  EXPECT_EQ(peers.OnPunch(other), Punch::kOpen);
  session->channelStop = true;  // ended, its socket not closed yet
  EXPECT_EQ(peers.OnPunch(client), Punch::kIgnore);

  // Closed before the listener socket was ever empty: a stale punch, also
  // once another client's session opened.
  session.reset();
  EXPECT_EQ(peers.OnPunch(client), Punch::kIgnore);
  auto second = std::make_shared<P2PSession>();
  peers.Opened(other, second);
  EXPECT_EQ(peers.OnPunch(client), Punch::kIgnore);

  // After the socket was seen empty, a punch is a new connect.
  peers.ListenerQuiet();
  EXPECT_EQ(peers.OnPunch(client), Punch::kOpen);
  auto again = std::make_shared<P2PSession>();
  peers.Opened(client, again);
  EXPECT_EQ(peers.OnPunch(client), Punch::kAnswerReady);
  EXPECT_EQ(peers.OnPunch(other), Punch::kAnswerReady);
}

TEST_F(P2PDeviceRole, ListenRefusesAndStops) {
  P2PListenSettings again;
  again.did = kDeviceDid;
  EXPECT_EQ(device_engine_.Listen(again), kP2PAlreadyStarted);
  EXPECT_EQ(device_engine_.StopListening(), 0);
  EXPECT_EQ(device_engine_.Accept(0), kP2PNotStarted);
  EXPECT_EQ(device_engine_.StopListening(), kP2PNotStarted);
  P2PListenSettings bad;
  bad.did = "not a did";
  EXPECT_EQ(device_engine_.Listen(bad), kP2PInvalidDID);
  bad.did = kDeviceDid;
  bad.bind_address = "somewhere";
  EXPECT_EQ(device_engine_.Listen(bad), kP2PInvalidDID);
  bad.bind_address = "127.0.0.1";
  bad.search_address = "somewhere";
  EXPECT_EQ(device_engine_.Listen(bad), kP2PInvalidDID);
  P2PEngine stopped;
  EXPECT_EQ(stopped.Listen(again), kP2PNotStarted);
  // A listener waiting in Accept is released by the stop.
  again.port = 0;
  ASSERT_EQ(device_engine_.Listen(again), 0);
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    device_engine_.StopListening();
  });
  EXPECT_EQ(device_engine_.Accept(10000), kP2PNotStarted);
  stopper.join();
}

}  // namespace
