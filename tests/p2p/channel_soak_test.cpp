// The full transfer on real sockets: 8 MiB each way on all eight channels
// through the lossy proxy. Labelled soak: it takes several seconds.
#include "lossy_world.h"

namespace {

TEST(P2PChannelSoak, EightMiBEachWayOnAllChannelsThroughALossyProxy) {
  p2ptest::AllChannelsThroughALossyProxy(8u << 20);
}

}  // namespace
