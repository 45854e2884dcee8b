// The fuzz input's side of the HTTP target's socket: CAPTcpClientSocket is
// replaced (fake_tcp_socket.cpp) by one that hands out a scripted byte
// stream in receive sizes the input chooses, with silences that move the
// target's manual clock on by the wait, and errors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/clock.h"

namespace qvt::fuzz {

struct FakeSocketScript {
  const uint8_t* stream = nullptr;  // what the peer sends
  size_t size = 0;
  size_t sent = 0;
  // One step per receive, used in turn and over again:
  //   0     nothing within the wait: the clock moves on by it, a timeout
  //   1     a socket error
  //   else  bit 7: one second passes first; bit 6: size class; the size is
  //         (bits 0-5) + 1 bytes, times 256 with bit 6, cut to what is asked
  const uint8_t* steps = nullptr;
  size_t step_count = 0;
  size_t next_step = 0;
  ManualClock* clock = nullptr;
  int receives = 0;  // receive calls so far
};

// The script every fake socket reads; one at a time.
FakeSocketScript& FakeSocket();

}  // namespace qvt::fuzz
