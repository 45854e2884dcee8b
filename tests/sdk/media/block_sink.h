// Collects the byte blocks a PCM, talk or microphone callback hands over,
// for tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class BlockSink {
 public:
  static void Callback(const uint8_t* data, int bytes, void* context) {
    auto* self = static_cast<BlockSink*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->blocks_.emplace_back(data, data + bytes);
    self->changed_.notify_all();
  }
  // Real-time bound: the threads are quick, this only keeps a broken test short.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return blocks_.size() >= count; });
  }
  std::vector<std::vector<uint8_t>> blocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> blocks_;
};
