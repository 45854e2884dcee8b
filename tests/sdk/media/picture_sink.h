// Collects the pictures a decoder delivers, for tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sdk/media/i420.h"

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;
};

class PictureSink {
 public:
  static void Callback(const uint8_t* picture, int width, int height, void* context) {
    static_cast<PictureSink*>(context)->Take(picture, width, height);
  }

  void Take(const uint8_t* picture, int width, int height) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A test may hold the decode thread here to queue frames behind it.
    ++inside_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !hold_; });
    --inside_;
    pictures_.push_back({width, height, std::vector<uint8_t>(picture, picture + I420Size(width, height))});
    changed_.notify_all();
  }

  // Real-time bound: decoding is quick, this only keeps a broken test short.
  bool WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return pictures_.size() >= count; });
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_.size();
  }
  Picture at(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_.at(i);
  }
  // Waits until the decode thread is held inside a delivery.
  bool WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return inside_ > 0; });
  }
  void Hold(bool hold) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hold_ = hold;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Picture> pictures_;
  bool hold_ = false;
  int inside_ = 0;
};
