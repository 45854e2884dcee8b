// Captures datagrams on loopback with their destination address, which is
// where both provisioning streams put their data.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace peers {

// One datagram as a receiver sees it: the destination (host order) and the
// payload length. The payload itself carries nothing.
struct Observed {
  uint32_t destination = 0;
  size_t length = 0;
};

class LoopbackCapture {
 public:
  LoopbackCapture() = default;
  ~LoopbackCapture();
  LoopbackCapture(const LoopbackCapture&) = delete;
  LoopbackCapture& operator=(const LoopbackCapture&) = delete;

  // Listens on 0.0.0.0:port, which takes every address in 127.0.0.0/8.
  bool Bind(uint16_t port);

  // Receives until `done` returns true for what was captured so far, or
  // `limit` of real time has passed.
  std::vector<Observed> ReceiveUntil(const std::function<bool(const std::vector<Observed>&)>& done,
                                     std::chrono::milliseconds limit);

 private:
  int fd_ = -1;
};

}  // namespace peers
