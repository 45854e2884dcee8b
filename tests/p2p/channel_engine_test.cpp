// Two engines, client and device, with the lossy loopback proxy between
// them: byte-exact transfers on all eight channels both ways, the close
// after the last data, and many sessions opened and closed again without
// leaving threads or slots behind. Real clock and real sockets; the loss is
// seeded, the timing is not.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lossy_world.h"

namespace {

using namespace std::chrono_literals;
using peers::P2PLoopback;
using p2ptest::LossyLan;

int ThreadCount() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  int n = 0;
  while (const dirent* e = readdir(dir)) n += e->d_name[0] != '.';
  closedir(dir);
  return n;
}

// The thread count once it is `want`, or the last one read after 2 s. A
// join returns when the thread has cleared its id, a moment before the
// kernel takes it off the task list, so a loaded machine may still list
// threads that have been joined.
int ThreadCountReaching(int want) {
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  int n = ThreadCount();
  while (n != want && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
    n = ThreadCount();
  }
  return n;
}

TEST(P2PChannelEngines, AllChannelsBothWaysThroughALossyProxyThenADrainingClose) {
  p2ptest::AllChannelsThroughALossyProxy(512 * 1024);
}

TEST(P2PChannelEngines, SixteenSessionsComeAndGoWithoutLeftovers) {
  P2PLoopback world(LossyLan(0.02, 7));
  std::string error;
  ASSERT_TRUE(world.Start(&error)) << error;
  const int threads_before = ThreadCount();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<P2PLoopback::Pair> pairs;
    ASSERT_TRUE(world.OpenSessions(16, &pairs, &error)) << error;
    // A receive and a send thread per session and side.
    EXPECT_EQ(ThreadCountReaching(threads_before + 16 * 4), threads_before + 16 * 4);
    std::vector<peers::TransferResult> results(pairs.size());
    std::vector<std::thread> transfers;
    for (size_t i = 0; i < pairs.size(); ++i) {
      transfers.emplace_back([&, i] {
        peers::TransferOptions options;
        options.channels = {1, 2};
        options.bytes = 64 * 1024;
        options.both_ways = true;
        options.limit = 30s;
        results[i] = RunChannelTransfer({&world.client(), pairs[i].client}, {&world.device(), pairs[i].device}, options);
      });
    }
    for (std::thread& t : transfers) t.join();
    for (const peers::TransferResult& r : results) EXPECT_TRUE(r.ok) << r.error;
    for (const P2PLoopback::Pair& p : pairs) {
      EXPECT_EQ(world.client().Close(p.client), 0);
      EXPECT_EQ(world.device().Close(p.device), 0);
    }
    EXPECT_EQ(world.client().SessionCount(), 0);
    EXPECT_EQ(world.device().SessionCount(), 0);
    EXPECT_EQ(ThreadCountReaching(threads_before), threads_before);
  }
}

}  // namespace
