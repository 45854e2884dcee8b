// Helpers for the tests of the LAN sockets.
#pragma once

#include <dirent.h>

#include <chrono>
#include <future>

#include "base/clock.h"

namespace nettest {

// Descriptors this process holds open.
inline int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

// Moves `clock` on by `step` (with a short real pause between steps) until
// `result` is ready; returns how far the clock moved. Bounded in steps.
template <typename T>
qvt::Duration AdvanceUntilReady(qvt::ManualClock& clock, std::future<T>& result,
                                qvt::Duration step = std::chrono::milliseconds(250),
                                int max_steps = 4000) {
  const auto start = clock.Now();
  for (int i = 0; i < max_steps; ++i) {
    if (result.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) break;
    clock.Advance(step);
  }
  return clock.Now() - start;
}

// Moves `clock` on by `total` in steps and reports whether `result` is
// still pending afterwards (given a moment of real time to finish).
template <typename T>
bool StillPendingAfter(qvt::ManualClock& clock, std::future<T>& result, qvt::Duration total,
                       qvt::Duration step = std::chrono::milliseconds(250)) {
  for (qvt::Duration moved{0}; moved < total; moved += step) {
    if (result.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) return false;
    clock.Advance(std::min(step, total - moved));
  }
  return result.wait_for(std::chrono::milliseconds(30)) != std::future_status::ready;
}

}  // namespace nettest
