/*
 * Serves stream connections one at a time on a loopback listener from a single thread. Each
 * accepted connection resets the per-connection state, reads the client's request head, sends the
 * scripted writes with the set pause, and then records what the client sends until it closes or
 * the peer stops. Every Await method blocks on the one condition variable that each state change
 * notifies.
 */
#include "testing/peers/frame_stream/frame_stream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace peers {

namespace {
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
  out[at + 2] = static_cast<uint8_t>(v >> 16);
  out[at + 3] = static_cast<uint8_t>(v >> 24);
}
}  // namespace

std::vector<uint8_t> FrameStreamPeer::EncodeFrame(uint8_t type, const std::vector<uint8_t>& payload,
                                                  uint32_t frame_number, uint32_t magic,
                                                  int64_t announced) {
  // The 32-byte header starts zero-filled; byte 5 and bytes 20 to 31 stay zero.
  std::vector<uint8_t> out(32 + payload.size(), 0);
  Put32(out, 0, magic);
  out[4] = type;
  // Time stamp: 40 ms per frame.
  const uint32_t ms = frame_number * 40;
  // Bytes 6-7 hold the millisecond remainder and bytes 8-11 the whole seconds; frame 30 gives 1200
  // ms, so 200 and 1 second.
  out[6] = static_cast<uint8_t>(ms % 1000);
  out[7] = static_cast<uint8_t>((ms % 1000) >> 8);
  Put32(out, 8, ms / 1000);
  Put32(out, 12, frame_number);
  // The default -1 writes the true payload length; any other value is written truncated to 32
  // bits, so a header can promise more or fewer bytes than follow.
  Put32(out, 16, announced >= 0 ? static_cast<uint32_t>(announced) : static_cast<uint32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), out.begin() + 32);
  return out;
}

FrameStreamPeer::~FrameStreamPeer() { Stop(); }

bool FrameStreamPeer::Start(uint16_t port) {
  // Stopping first makes Start a restart on a running peer; the signal is cleared afterwards so
  // the new thread does not see the old stop.
  Stop();
  stop_.Clear();
  listen_fd_ = ListenLoopback(port, 4, &port_);
  if (listen_fd_ < 0) return false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void FrameStreamPeer::Stop() {
  stop_.Signal();
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
  listen_fd_ = -1;
}

void FrameStreamPeer::SetScript(std::vector<std::vector<uint8_t>> writes,
                                std::chrono::milliseconds pause) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(writes);
  pause_ = pause;
}

std::string FrameStreamPeer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool FrameStreamPeer::AwaitClientClose(int limit_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return client_closed_; });
}

bool FrameStreamPeer::AwaitReceived(size_t bytes, int limit_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms),
                           [&] { return received_.size() >= bytes; });
}

bool FrameStreamPeer::AwaitConnections(int n, int limit_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return connections_ >= n; });
}

bool FrameStreamPeer::AwaitScriptSent(int limit_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return script_sent_; });
}

void FrameStreamPeer::Serve() {
  // Connections are handled one after another, so a second client is not accepted until the first
  // one's Handle returns.
  for (int fd; (fd = AcceptClient(listen_fd_, stop_)) >= 0;) {
    Handle(fd);
    close(fd);
  }
}

void FrameStreamPeer::Handle(int fd) {
  std::vector<std::vector<uint8_t>> script;
  std::chrono::milliseconds pause;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
    client_closed_ = false;
    script_sent_ = false;
    ++connections_;
    changed_.notify_all();
    // The script is copied under the lock, so SetScript during a connection affects only the next
    // one.
    script = script_;
    pause = pause_;
  }
  // The stream starts once the client's request is complete.
  const std::string head = ReadRequestHead(fd, stop_, 3000);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The head replaces whatever was held, so Received() starts with the request.
    received_ = head;
    changed_.notify_all();
  }
  bool sent_all = true;
  for (const auto& write : script) {
    if (!SendAll(fd, write.data(), write.size())) {
      sent_all = false;
      break;
    }
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // False if a send failed, e.g. because the client closed mid-script; AwaitScriptSent then
    // waits until its limit.
    script_sent_ = sent_all;
    changed_.notify_all();
  }
  // Then take whatever the client sends (talk frames) until it closes.
  for (;;) {
    // A stop ends the wait with client_closed_ still false.
    if (WaitReadable(fd, stop_, -1) != Wait::kReady) return;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    std::lock_guard<std::mutex> lock(mutex_);
    if (n <= 0) {
      client_closed_ = true;
      changed_.notify_all();
      return;
    }
    received_.append(buffer, static_cast<size_t>(n));
    changed_.notify_all();
  }
}

}  // namespace peers
