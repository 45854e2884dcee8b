// A scripted P2P layer under CAPP2pNas: connects give the results a test
// queues (and block until a break once none is left), sessions keep what
// the link wrote per channel and hand out what the test feeds, and a test
// breaks a session or fills a channel's write backlog at will. Reads wait
// in real time (at most their time-out) for data, a break or a close, so
// readers neither spin nor touch the link's manual clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "sdk/common/p2p_link_calls.h"

class FakeP2pLayer : public P2pLinkCalls {
 public:
  struct ConnectCall {
    std::string did;
    int flags = 0;
    bool by_server = false;
    std::string init_string;
    qvt::Clock::TimePoint at{};
  };

  explicit FakeP2pLayer(qvt::Clock& clock) : clock_(clock) {}

  // --- Script ---
  void QueueConnects(std::vector<int> results) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int r : results) connects_left_.push_back(r);
    changed_.notify_all();
  }
  void SetMode(uint8_t mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
  }
  // The next Check of a session fails with `result`.
  void FailNextCheck(int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    fail_check_ = result;
  }
  // The session fails: reads give what was fed before, then `code`; every
  // other call gives `code` at once.
  void Break(int handle, int code = kP2PClosedByPeer) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_[handle].broken = code;
    changed_.notify_all();
  }
  // Bytes written and not yet acknowledged on a channel, for every session;
  // a negative value is returned as an error.
  void SetBacklog(int channel, int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    backlog_[channel] = bytes;
  }
  void Feed(int handle, int channel, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& in = sessions_[handle].in[channel];
    in.insert(in.end(), bytes.begin(), bytes.end());
    changed_.notify_all();
  }

  // --- What the link did ---
  std::vector<ConnectCall> Connects() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connects_;
  }
  std::vector<uint8_t> Written(int handle, int channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sessions_.find(handle);
    return it == sessions_.end() ? std::vector<uint8_t>() : it->second.out[channel];
  }
  // Waits (real time) until at least `bytes` were written on the channel.
  bool AwaitWritten(int handle, int channel, size_t bytes,
                    std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      const auto it = sessions_.find(handle);
      return it != sessions_.end() && it->second.out[channel].size() >= bytes;
    });
  }
  bool Closed(int handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sessions_.find(handle);
    return it != sessions_.end() && it->second.closed;
  }
  int Breaks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connect_breaks_;
  }
  // Reads in progress on any session, and on one channel of every session.
  int ActiveReads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_reads_;
  }
  bool AwaitActiveReads(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return active_reads_ == n; });
  }
  // Waits until no read is in progress on the channel (its reader ended)
  // and `unread` bytes of it are left.
  bool AwaitReaderGone(int handle, int channel, size_t unread,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      const auto it = sessions_.find(handle);
      return it != sessions_.end() && it->second.readers[channel] == 0 &&
             it->second.in[channel].size() == unread;
    });
  }
  size_t Unread(int handle, int channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sessions_.find(handle);
    return it == sessions_.end() ? 0 : it->second.in[channel].size();
  }
  // Waits until a connect blocks for want of a scripted result.
  bool AwaitBlockedConnect(std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return blocked_connect_; });
  }
  bool AwaitConnects(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return connects_.size() >= n; });
  }

  // --- P2pLinkCalls ---
  int Connect(const char* did, P2PConnectFlags flags, int) override {
    return DoConnect(did, flags, false, "");
  }
  int ConnectByServer(const char* did, P2PConnectFlags flags, int, const char* init) override {
    return DoConnect(did, flags, true, init ? init : "");
  }
  int Check(int handle, P2PSessionInfo* info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fail_check_ != 0) {
      const int r = fail_check_;
      fail_check_ = 0;
      return r;
    }
    if (const int r = StateOf(handle); r != 0) return r;
    *info = P2PSessionInfo{};
    info->mode = mode_;
    return 0;
  }
  int CheckBuffer(int handle, int channel, uint32_t* write_size, uint32_t* read_size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int r = StateOf(handle); r != 0) return r;
    const int64_t backlog = backlog_[channel];
    if (backlog < 0) return static_cast<int>(backlog);
    if (write_size) *write_size = static_cast<uint32_t>(backlog);
    if (read_size) *read_size = static_cast<uint32_t>(sessions_[handle].in[channel].size());
    return 0;
  }
  int Write(int handle, int channel, const void* data, int size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int r = StateOf(handle); r != 0) return r;
    const auto* bytes = static_cast<const uint8_t*>(data);
    auto& out = sessions_[handle].out[channel];
    out.insert(out.end(), bytes, bytes + size);
    changed_.notify_all();
    return size;
  }
  int Read(int handle, int channel, void* buffer, int* size, uint32_t timeout_ms) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const int want = *size;
    *size = 0;
    const auto it = sessions_.find(handle);
    if (it == sessions_.end()) return kP2PInvalidSession;
    // Sessions are never erased, so the reference stays valid while waiting.
    Session& s = it->second;
    ++active_reads_;
    ++s.readers[channel];
    changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      return s.closed || s.broken != 0 || s.in[channel].size() >= static_cast<size_t>(want);
    });
    auto& in = s.in[channel];
    const size_t n = std::min(in.size(), static_cast<size_t>(want));
    std::copy(in.begin(), in.begin() + static_cast<long>(n), static_cast<uint8_t*>(buffer));
    in.erase(in.begin(), in.begin() + static_cast<long>(n));
    *size = static_cast<int>(n);
    int result = kP2PTimeOut;
    if (s.closed) {
      result = kP2PInvalidSession;  // the slot is free once closed
    } else if (static_cast<int>(n) == want) {
      result = 0;
    } else if (s.broken != 0) {
      result = s.broken;
    }
    --active_reads_;
    --s.readers[channel];
    changed_.notify_all();
    return result;
  }
  int Close(int handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sessions_.find(handle);
    if (it == sessions_.end() || it->second.closed) return kP2PInvalidSession;
    it->second.closed = true;
    changed_.notify_all();
    return 0;
  }
  int ConnectBreak() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++connect_breaks_;
    break_ = true;
    changed_.notify_all();
    return 0;
  }

 private:
  struct Session {
    std::deque<uint8_t> in[8];
    std::vector<uint8_t> out[8];
    int readers[8] = {};
    bool closed = false;
    int broken = 0;
  };

  int DoConnect(const char* did, P2PConnectFlags flags, bool by_server, const std::string& init) {
    std::unique_lock<std::mutex> lock(mutex_);
    connects_.push_back({did, flags, by_server, init, clock_.Now()});
    break_ = false;  // a connect clears an earlier break, as the library does
    changed_.notify_all();
    if (connects_left_.empty()) {
      blocked_connect_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return break_ || !connects_left_.empty(); });
      blocked_connect_ = false;
      if (connects_left_.empty()) return kP2PConnectAborted;
    }
    const int result = connects_left_.front();
    connects_left_.pop_front();
    if (result >= 0) {
      Session& s = sessions_[result];  // what was fed before waits for the link
      s.closed = false;
      s.broken = 0;
    }
    return result;
  }

  int StateOf(int handle) {
    const auto it = sessions_.find(handle);
    if (it == sessions_.end() || it->second.closed) return kP2PInvalidSession;
    return it->second.broken;
  }

  qvt::Clock& clock_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<int> connects_left_;
  std::vector<ConnectCall> connects_;
  std::map<int, Session> sessions_;
  std::map<int, int64_t> backlog_;
  uint8_t mode_ = 0;
  int fail_check_ = 0;
  int connect_breaks_ = 0;
  int active_reads_ = 0;
  bool break_ = false;
  bool blocked_connect_ = false;
};
