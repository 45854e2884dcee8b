// Picture buffers shared by every decoder of the process. A decoder needs
// one only while it lays a picture out and hands it on, so a few serve many
// streams: the buffers held are as many as pictures are being delivered at
// once, not one per stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class PictureBufferPool {
 public:
  // The process's pool; it lives as long as the process.
  static PictureBufferPool& Shared();

  explicit PictureBufferPool(size_t spare_max);
  PictureBufferPool(const PictureBufferPool&) = delete;
  PictureBufferPool& operator=(const PictureBufferPool&) = delete;

  // A buffer of at least `size` bytes (its size()), the caller's until Give.
  std::vector<uint8_t> Take(size_t size);
  // Returns a buffer; kept for the next Take unless spare_max are kept.
  void Give(std::vector<uint8_t> buffer);
  size_t SpareCount();

 private:
  const size_t spare_max_;
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> spare_;
};
