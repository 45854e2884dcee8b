// The peer program serves the same peers as the libraries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "p2p/engine.h"
#include "p2p_test_support.h"
#include "testing/peers/socket_kit/peer_process.h"

namespace {

// Every Child runs this path: the peer program's location under the build directory, which the
// build supplies as QVT_BINARY_DIR.
const std::string kProgram = std::string(QVT_BINARY_DIR) + "/testing/peers/p2p_peer_run/p2p_peer_run";

// The peer program as a child process.
class Child : public peers::PeerProcess {
 public:
  explicit Child(const std::vector<std::string>& args) : PeerProcess(kProgram, args) {}
};

TEST(P2PPeerProgram, ServesDetectAndDidQuery) {
  Child server({"server", "--nat-type", "3"});
  Child device({"device", "--did", "QVTB-000777-PROG", "--address", "127.0.0.30"});
  // Both children must print "ready" before the engine starts, so the detect and the query cannot
  // race a child that is still setting up.
  ASSERT_EQ(server.Line(), "ready");
  ASSERT_EQ(device.Line(), "ready");
  P2PEngine engine;
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  P2PNetInfo info{};
  ASSERT_EQ(engine.NetworkDetect(&info, 0), 0);
  EXPECT_EQ(info.natType, kP2PNatSymmetric);
  char did[kP2PDidTextSize];
  ASSERT_EQ(engine.QueryDID("127.0.0.30", did, sizeof(did)), 0);
  EXPECT_STREQ(did, "QVTB-000777-PROG");
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(device.Stop(), 0);
}

TEST(P2PPeerProgram, ServesPunchedAndRelayedConnects) {
  Child relay({"relay", "--address", "127.0.0.40"});
  Child server({"server", "--relay", "127.0.0.40:32300"});
  ASSERT_EQ(relay.Line(), "ready");
  ASSERT_EQ(server.Line(), "ready");
  Child punched({"device", "--did", "QVTB-000777-PROG", "--address", "127.0.0.30", "--login"});
  // With --punch ignore this device does not take part in hole punching, so its connect has to go
  // through the relay, which Check reports as mode 1; the first device is reached directly and
  // reports mode 0.
  Child relayed({"device", "--did", "QVTB-000778-PROG", "--address", "127.0.0.31", "--login", "--punch", "ignore"});
  ASSERT_EQ(punched.Line(), "ready");
  ASSERT_EQ(relayed.Line(), "ready");
  P2PEngine engine;
  ASSERT_EQ(engine.Initialize(kP2PDefaultInitString), 0);
  struct Case {
    const char* did;
    P2PConnectFlags flags;
    uint8_t mode;
  };
  for (const Case& c : {Case{"QVTB-000777-PROG", P2PConnectPhase(0), 0}, Case{"QVTB-000778-PROG", P2PConnectPhase(15), 1}}) {
    SCOPED_TRACE(c.did);
    // The device logged in before it said ready.
    EXPECT_EQ(engine.Connect(c.did, kP2PConnectStatusOnly, 0), 0);
    // A non-negative result is a session handle; closing it at the end of each case means the next
    // case starts with no open session.
    const int handle = engine.Connect(c.did, c.flags, 0);
    ASSERT_GE(handle, 0);
    P2PSessionInfo info;
    ASSERT_EQ(engine.Check(handle, &info), 0);
    EXPECT_EQ(info.mode, c.mode);
    EXPECT_EQ(engine.Close(handle), 0);
  }
}

TEST(P2PPeerProgram, RefusesBadArgumentsAndOtherThanLoopback) {
  // Exit status 2 marks arguments the program cannot parse: a malformed DID, a NAT type it does
  // not know, a relay with no port, or an unknown punch mode.
  EXPECT_EQ(Child({"device", "--did", "not-a-did"}).Wait(), 2);
  EXPECT_EQ(Child({"server", "--nat-type", "9"}).Wait(), 2);
  EXPECT_EQ(Child({"server", "--relay", "127.0.0.40"}).Wait(), 2);
  EXPECT_EQ(Child({"device", "--did", "QVTB-000001-X", "--punch", "sometimes"}).Wait(), 2);
  // Arguments that parse but name an address outside loopback give exit status 1 instead, for a
  // relay and a device alike.
  EXPECT_EQ(Child({"relay", "--address", "10.1.2.3"}).Wait(), 1);
  EXPECT_EQ(Child({"device", "--did", "QVTB-000001-X", "--address", "10.1.2.3"}).Wait(), 1);
}

}  // namespace
