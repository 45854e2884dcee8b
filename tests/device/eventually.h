// Waiting in real time for what another thread does.
#pragma once

#include <chrono>
#include <thread>

namespace qvt_test {

// Calls `ready` every millisecond until it holds (true) or `limit` has
// passed (false).
template <class Ready>
bool Eventually(Ready&& ready, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace qvt_test
