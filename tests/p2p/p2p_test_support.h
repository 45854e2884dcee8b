// Helpers shared by the P2P engine tests.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/clock.h"
#include "p2p/engine.h"

namespace p2ptest {

using namespace std::chrono_literals;

inline sockaddr_in Endpoint(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

inline std::string Ip(const in_addr& a) {
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &a, text, sizeof(text));
  return text;
}

inline bool Ipv6Available() {
  const int s = socket(AF_INET6, SOCK_DGRAM, 0);
  if (s < 0) return false;
  close(s);
  return true;
}

// A plain IPv4 UDP socket bound to ip:port (0: any free port).
class TestSocket {
 public:
  explicit TestSocket(const char* ip = "127.0.0.1", uint16_t port = 0) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = Endpoint(ip, port);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof(at)) == 0) {
      socklen_t len = sizeof(address_);
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &len);
    }
  }
  ~TestSocket() {
    if (fd_ >= 0) close(fd_);
  }
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;
  int fd() const { return fd_; }
  const sockaddr_in& address() const { return address_; }
  uint16_t port() const { return ntohs(address_.sin_port); }

 private:
  int fd_ = -1;
  sockaddr_in address_{};
};

// Runs fn on a thread of its own and moves the manual clock each time fn is
// blocked on it and settled() holds (for example: every answer a peer owes
// has been sent, so no wait can time out before it arrives): to the next
// time a thread waits for, at most by step. Stops driving after max_steps
// and then frees fn with large steps.
template <typename Fn>
auto RunDriven(qvt::ManualClock& clock, Fn fn, const std::function<bool()>& settled = [] { return true; },
               qvt::Duration step = 100ms, int max_steps = 3000) {
  decltype(fn()) result{};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = fn();
    done.store(true);
  });
  for (int round = 0, steps = 0; !done.load() && steps < max_steps && round < 4 * max_steps; ++round) {
    if (!clock.AwaitBlocked(1, 20ms)) continue;
    if (!settled()) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    const int blocked = clock.Blocked();
    qvt::Duration advance = step;
    if (const auto next = clock.NextDeadline(); next && *next - clock.Now() < step) advance = *next - clock.Now();
    if (advance <= qvt::Duration::zero()) {
      // A waiter whose time has come is about to wake by itself.
      std::this_thread::sleep_for(1ms);
      continue;
    }
    clock.Advance(advance);
    ++steps;
    // The threads this step woke run their work and block again before the
    // next step; a waiter on the manual clock looks at it every millisecond.
    std::this_thread::sleep_for(1ms);
    clock.AwaitBlocked(blocked, 50ms);
  }
  if (!done.load()) {
    ADD_FAILURE() << "still running after " << max_steps << " clock steps";
    for (int i = 0; i < 100 && !done.load(); ++i) {
      clock.Advance(1h);
      std::this_thread::sleep_for(5ms);
    }
  }
  worker.join();
  return result;
}

}  // namespace p2ptest
