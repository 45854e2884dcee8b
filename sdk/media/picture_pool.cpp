/*
 * Keeps up to spare_max_ released byte vectors behind one mutex: Take hands out the closest-sized
 * spare and Give returns it for the next caller.
 */
#include "sdk/media/picture_pool.h"

#include <algorithm>
#include <thread>
#include <utility>

PictureBufferPool& PictureBufferPool::Shared() {
  // Never destroyed: decode threads may still give buffers back at exit.
  static PictureBufferPool* const pool = new PictureBufferPool(std::max(2u, std::thread::hardware_concurrency()));
  return *pool;
}

PictureBufferPool::PictureBufferPool(size_t spare_max) : spare_max_(spare_max) {}

std::vector<uint8_t> PictureBufferPool::Take(size_t size) {
  std::vector<uint8_t> buffer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The smallest that fits; else the largest, to be grown.
    size_t pick = spare_.size();
    // Example: with spares of 100, 300 and 500 bytes, Take(250) picks 300 and Take(600) picks 500
    // and grows it.
    auto better = [&](size_t have, size_t best) {
      if (have >= size) return best < size || have < best;
      return best < size && have > best;
    };
    for (size_t i = 0; i < spare_.size(); ++i) {
      if (pick == spare_.size() || better(spare_[i].size(), spare_[pick].size())) pick = i;
    }
    if (pick < spare_.size()) {
      buffer = std::move(spare_[pick]);
      spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(pick));
    }
  }
  // resize only grows, so a reused buffer may be larger than asked.
  if (buffer.size() < size) buffer.resize(size);
  return buffer;
}

void PictureBufferPool::Give(std::vector<uint8_t> buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A buffer beyond the cap is freed when the argument goes out of scope.
  if (spare_.size() < spare_max_) spare_.push_back(std::move(buffer));
}

size_t PictureBufferPool::SpareCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return spare_.size();
}
