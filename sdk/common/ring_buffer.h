// A byte queue of fixed capacity with its own lock. Writes and reads are
// all-or-nothing; a writer that puts one whole frame in with one Write lets
// the reader take it out whole with ReadFrame. Its storage starts small and
// grows to what the stream through it holds at once, never beyond the
// capacity: most streams need a fraction of what the worst case does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/sync.h"
#include "sdk/common/media_frame.h"

class CRingBuffer {
 public:
  CRingBuffer() = default;
  ~CRingBuffer();
  CRingBuffer(const CRingBuffer&) = delete;
  CRingBuffer& operator=(const CRingBuffer&) = delete;

  // 1 when the ring was made (empty, of this capacity); 0 for a size <= 0
  // or no memory (the ring stays as it was).
  int Create(int capacity);
  // `count` when all bytes fit the capacity, else 0 and nothing is written
  // (also when the storage cannot grow for want of memory).
  int Write(const void* data, int count);
  // `count` when at least that many bytes are held, else 0 and nothing taken.
  int Read(void* buffer, int count);
  // Takes one whole frame (header and payload): returns len + 32, or 0 when
  // the ring is empty. A frame that announces more than the largest payload,
  // more than `capacity` - 32, or more than the ring holds is never copied:
  // the queue is out of step with its frames, so everything held is dropped.
  // A frame with an empty payload is taken and gives 0.
  int ReadFrame(uint8_t* buffer, size_t capacity = kMaxFrameSize);
  // The same into `buffer`, grown when the frame and `padding` bytes after
  // it do not fit (it never shrinks): a reader's buffer is as large as the
  // largest frame it met, not the largest a frame may be.
  int ReadFrame(std::vector<uint8_t>* buffer, size_t padding = 0);
  int Used();
  int Capacity();
  void Reset();

 private:
  static constexpr uint32_t kFirstStorage = 32768;

  void CopyOut(uint8_t* dest, uint32_t n);  // under the lock, n <= used_
  int ReadFrameLocked(uint8_t* buffer, size_t capacity);
  // Under the lock: storage for `needed` bytes held at once (needed <=
  // capacity_), the held bytes moved to its front. False without memory.
  bool Reserve(uint32_t needed);

  CMutex mutex_;
  std::unique_ptr<uint8_t[]> storage_;
  uint32_t capacity_ = 0;  // the most bytes held at once
  uint32_t storage_size_ = 0;
  uint32_t used_ = 0;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
};
