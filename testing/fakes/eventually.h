// Waiting in real time for what another thread does: the one bounded
// wait-until of the tests and the tools.
#pragma once

#include <chrono>
#include <thread>

namespace fakes {

// Calls `ready` every `step` until it holds (true) or `limit` of real time
// has passed (false; `ready` is asked once more at the end).
template <class Ready>
bool Eventually(Ready&& ready, std::chrono::milliseconds limit = std::chrono::seconds(5),
                std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return ready();
    std::this_thread::sleep_for(step);
  }
}

}  // namespace fakes
