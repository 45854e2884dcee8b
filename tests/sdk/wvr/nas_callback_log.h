// Collects what a WVR connection reports through its callbacks, for tests.
// Registered with the log as the context; safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "sdk/common/media_frame.h"
#include "sdk/wvr/nas_api_types.h"

class NasCallbackLog {
 public:
  struct Get {
    int code;
    std::vector<uint8_t> record;
  };
  struct Set {
    int code;
    int result;
  };
  struct Alarm {
    int channel;
    int code;
  };

  static void OnStatus(int status, void* ctx) { Self(ctx)->Add([&](NasCallbackLog& l) { l.statuses.push_back(status); }); }
  static void OnAlarm(int channel, int code, void* ctx) {
    Self(ctx)->Add([&](NasCallbackLog& l) { l.alarms.push_back({channel, code}); });
  }
  static void OnGet(int code, void* record, int size, void* ctx) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    Self(ctx)->Add([&](NasCallbackLog& l) { l.gets.push_back({code, {bytes, bytes + size}}); });
  }
  static void OnSet(int code, int result, void* ctx) {
    Self(ctx)->Add([&](NasCallbackLog& l) { l.sets.push_back({code, result}); });
  }
  static void OnRecordFile(const tag_STRU_NAS_RECORD_FILE* record, void* ctx) {
    Self(ctx)->Add([&](NasCallbackLog& l) { l.files.push_back(*record); });
  }
  static void OnFrame(const void* frame, int length, void* ctx) {
    const auto* bytes = static_cast<const uint8_t*>(frame);
    Self(ctx)->Add([&](NasCallbackLog& l) { l.frames.emplace_back(bytes, bytes + length); });
  }

  // Waits (real time, bounded) until `ready` holds on the log.
  bool WaitUntil(const std::function<bool(const NasCallbackLog&)>& ready,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ready(*this); });
  }
  // A copy taken under the lock.
  template <typename T>
  T Read(const std::function<T(const NasCallbackLog&)>& read) {
    std::lock_guard<std::mutex> lock(mutex_);
    return read(*this);
  }
  size_t Total() {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses.size() + alarms.size() + gets.size() + sets.size() + files.size() +
           frames.size();
  }

  std::vector<int> statuses;
  std::vector<Alarm> alarms;
  std::vector<Get> gets;
  std::vector<Set> sets;
  std::vector<tag_STRU_NAS_RECORD_FILE> files;
  std::vector<std::vector<uint8_t>> frames;

 private:
  static NasCallbackLog* Self(void* ctx) { return static_cast<NasCallbackLog*>(ctx); }
  template <typename F>
  void Add(F&& add) {
    // Notified under the lock: a waiter that wakes may end the log's life.
    std::lock_guard<std::mutex> lock(mutex_);
    add(*this);
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
};
