// Moves a pattern over the channels of a session between two engines, the
// way the clients use them: writers keep a bounded backlog per channel with
// P2P_Check_Buffer, a reader per channel takes pieces of at most 32 KiB with
// a 100 ms time-out and checks every byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "p2p/engine.h"

namespace peers {

struct TransferEnd {
  P2PEngine* engine = nullptr;
  int handle = -1;
};

struct TransferOptions {
  std::vector<int> channels = {1};
  uint64_t bytes = 1 << 20;  // per channel and direction
  bool both_ways = false;    // else only from the first end to the second
  uint32_t backlog = 256 * 1024;  // unacknowledged bytes kept per channel
  std::chrono::milliseconds limit{60000};
};

struct TransferResult {
  bool ok = false;
  std::string error;
  uint64_t bytes = 0;  // delivered and checked, all streams together
  double seconds = 0;  // from the first write to the last byte read
};

TransferResult RunChannelTransfer(const TransferEnd& a, const TransferEnd& b, const TransferOptions& options);

// The byte at an offset of the stream of one direction (0: first end to
// second) and channel.
uint8_t TransferPatternByte(int direction, int channel, uint64_t offset);

}  // namespace peers
