// The peer program serves the same peers as the libraries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "p2p/engine.h"
#include "p2p_test_support.h"
#include "testing/peers/socket_kit/peer_process.h"

namespace {

const std::string kProgram = std::string(QVT_BINARY_DIR) + "/testing/peers/p2p_peer_run/p2p_peer_run";

// The peer program as a child process.
class Child : public peers::PeerProcess {
 public:
  explicit Child(const std::vector<std::string>& args) : PeerProcess(kProgram, args) {}
};

TEST(P2PPeerProgram, ServesDetectAndDidQuery) {
  Child server({"server", "--nat-type", "3"});
  Child device({"device", "--did", "QVTB-000777-PROG", "--address", "127.0.0.30"});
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

TEST(P2PPeerProgram, RefusesBadArgumentsAndOtherThanLoopback) {
  EXPECT_EQ(Child({"device", "--did", "not-a-did"}).Wait(), 2);
  EXPECT_EQ(Child({"server", "--nat-type", "9"}).Wait(), 2);
  EXPECT_EQ(Child({"device", "--did", "QVTB-000001-X", "--address", "10.1.2.3"}).Wait(), 1);
}

}  // namespace
