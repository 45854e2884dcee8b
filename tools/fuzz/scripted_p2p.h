// What the P2P link targets (camera_p2p_command, camera_p2p_media,
// wvr_p2p_channels) run a real device link on: a P2P layer whose one
// session hands each channel's readers the bytes the input gives that
// channel, and a clock on which sleeps take no time and a wait that nothing
// ends passes its deadline after a moment, so pacing, polls and the login
// check's wait never hold a reader up.
//
// A channel's stream ends with its bytes: the read that finds too little
// left fails as a session closed by the peer would, so each reader ends
// where its stream does (the last piece of a stream cut short is not
// handed over, as a real read that fails keeps nothing). Writes are
// counted and dropped; the session checks out fine until the link closes
// it. A target waits for the link's readers to end (WorkerEnded) and then
// stops the link.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "p2p/types.h"
#include "sdk/common/p2p_link_calls.h"

namespace qvt::fuzz {

class QuickClock final : public qvt::Clock {
 public:
  TimePoint Now() const override { return TimePoint(Duration(now_.load())); }
  std::chrono::system_clock::time_point WallNow() const override {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)) +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(Duration(now_.load()));
  }
  void SleepFor(Duration d) override {
    if (d > Duration::zero()) MoveTo(Now() + d);
  }
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                 const std::function<bool()>& ready) override {
    if (ready()) return true;
    if (Now() >= deadline) return false;
    cv.wait_for(lock, std::chrono::milliseconds(1));
    if (ready()) return true;
    MoveTo(deadline);
    return ready();
  }

 private:
  void MoveTo(TimePoint t) {
    int64_t seen = now_.load();
    const int64_t want = t.time_since_epoch().count();
    while (seen < want && !now_.compare_exchange_weak(seen, want)) {
    }
  }

  std::atomic<int64_t> now_{1'000'000'000'000};
};

class ScriptedP2p final : public P2pLinkCalls {
 public:
  static constexpr int kChannels = 8;
  static constexpr int kHandle = 0;

  // The bytes the device sends on `channel` in the one session.
  void Feed(int channel, const uint8_t* bytes, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& in = in_[static_cast<size_t>(channel)];
    in.insert(in.end(), bytes, bytes + size);
  }

  // Bytes the link wrote on a channel.
  size_t Written(int channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_[static_cast<size_t>(channel)];
  }

  int Connect(const char*, P2PConnectFlags, int) override { return NextConnect(); }
  int ConnectByServer(const char*, P2PConnectFlags, int, const char*) override { return NextConnect(); }
  int Check(int handle, P2PSessionInfo* info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int r = StateOf(handle); r != 0) return r;
    *info = P2PSessionInfo{};
    info->mode = 1;
    return 0;
  }
  int CheckBuffer(int handle, int channel, uint32_t* write_size, uint32_t* read_size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int r = StateOf(handle); r != 0) return r;
    if (channel < 0 || channel >= kChannels) return kP2PInvalidArgument;
    if (write_size) *write_size = 0;
    if (read_size) *read_size = static_cast<uint32_t>(in_[static_cast<size_t>(channel)].size() -
                                                      taken_[static_cast<size_t>(channel)]);
    return 0;
  }
  int Write(int handle, int channel, const void* data, int size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int r = StateOf(handle); r != 0) return r;
    if (channel < 0 || channel >= kChannels || !data || size <= 0) return kP2PInvalidArgument;
    written_[static_cast<size_t>(channel)] += static_cast<size_t>(size);
    return size;
  }
  int Read(int handle, int channel, void* buffer, int* size, uint32_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const int want = *size;
    *size = 0;
    if (const int r = StateOf(handle); r != 0) return r;
    if (channel < 0 || channel >= kChannels || !buffer || want <= 0) return kP2PInvalidArgument;
    const auto c = static_cast<size_t>(channel);
    const size_t left = in_[c].size() - taken_[c];
    if (left < static_cast<size_t>(want)) {
      // The stream ends here: what is left is lost with the session.
      taken_[c] = in_[c].size();
      return kP2PClosedByPeer;
    }
    memcpy(buffer, in_[c].data() + taken_[c], static_cast<size_t>(want));
    taken_[c] += static_cast<size_t>(want);
    *size = want;
    return 0;
  }
  int Close(int handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle != kHandle || closed_) return kP2PInvalidSession;
    closed_ = true;
    return 0;
  }
  int ConnectBreak() override { return 0; }

 private:
  // One session; a connect after it (a reconnect) finds the device gone.
  int NextConnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connected_) return kP2PDeviceOffline;
    connected_ = true;
    return kHandle;
  }
  int StateOf(int handle) const {
    if (handle != kHandle || !connected_ || closed_) return kP2PInvalidSession;
    return 0;
  }

  std::mutex mutex_;
  std::array<std::vector<uint8_t>, kChannels> in_;
  std::array<size_t, kChannels> taken_{};
  std::array<size_t, kChannels> written_{};
  bool connected_ = false;
  bool closed_ = false;
};

// Splits an input into channel streams: records of a channel byte (taken
// modulo the count of `channels`), a 16-bit little-endian length and that
// many bytes (fewer at the end of the input).
inline void FeedRecords(ScriptedP2p& p2p, const uint8_t* data, size_t size, std::initializer_list<int> channels) {
  size_t at = 0;
  while (at < size) {
    const int channel = *(channels.begin() + data[at] % channels.size());
    size_t n = at + 2 < size ? (static_cast<size_t>(data[at + 1]) | static_cast<size_t>(data[at + 2]) << 8) : 0;
    at = std::min(at + 3, size);
    n = std::min(n, size - at);
    p2p.Feed(channel, data + at, n);
    at += n;
  }
}

}  // namespace qvt::fuzz
