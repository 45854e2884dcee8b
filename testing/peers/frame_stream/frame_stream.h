// A camera's media stream connection as the LAN link sees it: it takes the
// client's stream request and then writes frames, each a 32-byte header and
// its payload, in a scripted series of writes so tests control how the
// bytes are split or coalesced on the wire.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/peers/socket_kit/socket_kit.h"

namespace peers {

class FrameStreamPeer {
 public:
  static constexpr uint32_t kMagic = 0xA815AA55;

  // One frame as the device writes it. `announced` replaces the payload
  // length in the header when given (for broken or oversize frames).
  static std::vector<uint8_t> EncodeFrame(uint8_t type, const std::vector<uint8_t>& payload,
                                          uint32_t frame_number, uint32_t magic = kMagic,
                                          int64_t announced = -1);

  FrameStreamPeer() = default;
  ~FrameStreamPeer();
  FrameStreamPeer(const FrameStreamPeer&) = delete;
  FrameStreamPeer& operator=(const FrameStreamPeer&) = delete;

  bool Start(uint16_t port = 0);
  void Stop();
  uint16_t port() const { return port_; }

  // What the next connection gets after its request: each element is one
  // send, followed by `pause` (real time) before the next.
  void SetScript(std::vector<std::vector<uint8_t>> writes,
                 std::chrono::milliseconds pause = std::chrono::milliseconds(0));

  // Everything the client sent on the last connection (request and talk).
  std::string Received() const;
  // Blocks (real time, at most `limit_ms`) until the client of the last
  // connection closed it, or sent at least `bytes`.
  bool AwaitClientClose(int limit_ms = 5000) const;
  bool AwaitReceived(size_t bytes, int limit_ms = 5000) const;
  // Blocks until `n` connections were accepted in all.
  bool AwaitConnections(int n, int limit_ms = 5000) const;
  // Whether the whole script went out on the last connection.
  bool AwaitScriptSent(int limit_ms = 5000) const;

 private:
  void Serve();
  void Handle(int fd);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> script_;
  std::chrono::milliseconds pause_{0};
  std::string received_;
  bool client_closed_ = false;
  bool script_sent_ = false;
  int connections_ = 0;

  StopSignal stop_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace peers
