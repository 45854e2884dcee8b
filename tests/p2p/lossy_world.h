// Both engines on loopback with the lossy proxy in the LAN path between
// them, and a whole transfer on every channel both ways through it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/peers/p2p_loopback/channel_transfer.h"
#include "testing/peers/p2p_loopback/p2p_loopback.h"

namespace p2ptest {

using namespace std::chrono_literals;

inline peers::P2PLoopbackConfig LossyLan(double loss, uint64_t seed) {
  peers::P2PLoopbackConfig config;
  config.path = peers::P2PPath::kLan;
  config.proxy = true;
  config.impairment.loss = loss;
  config.impairment.duplicate = 0.02;
  config.impairment.reorder = 0.05;
  config.impairment.seed = seed;
  return config;
}

// bytes on each of the eight channels each way at 5 % loss, with reordering
// and duplicates; then the client's last words and a close with draining,
// which the device hears of only after it has read them.
inline void AllChannelsThroughALossyProxy(uint64_t bytes) {
  peers::P2PLoopback world(LossyLan(0.05, 42));
  std::string error;
  ASSERT_TRUE(world.Start(&error)) << error;
  int client = -1, device = -1;
  ASSERT_TRUE(world.Connect(&client, &device, &error)) << error;
  peers::TransferOptions options;
  options.channels = {0, 1, 2, 3, 4, 5, 6, 7};
  options.bytes = bytes;
  options.both_ways = true;
  options.limit = 240s;
  const peers::TransferResult result =
      RunChannelTransfer({&world.client(), client}, {&world.device(), device}, options);
  ASSERT_TRUE(result.ok) << result.error;
  const peers::ProxyStats stats = world.proxy()->Stats();
  EXPECT_GT(stats.dropped, 0u);
  EXPECT_GT(stats.duplicated, 0u);
  EXPECT_GT(stats.held, 0u);

  std::vector<uint8_t> last(20000);
  for (size_t i = 0; i < last.size(); ++i) last[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(world.client().Write(client, 5, last.data(), static_cast<int>(last.size())), 20000);
  ASSERT_EQ(world.client().DeInitialize(), 0);
  std::vector<uint8_t> got(last.size());
  int size = static_cast<int>(got.size());
  EXPECT_EQ(world.device().Read(device, 5, got.data(), &size, 2000), 0);
  EXPECT_EQ(got, last);
  size = 1;
  int r = kP2PTimeOut;
  // The close may itself be lost three times over; then the time-out ends it.
  for (int i = 0; i < 100 && r == kP2PTimeOut; ++i) r = world.device().Read(device, 5, got.data(), &size, 100);
  EXPECT_TRUE(r == kP2PClosedByPeer || r == kP2PSessionTimedOut) << r;
  EXPECT_EQ(world.device().Close(device), 0);
}

}  // namespace p2ptest
