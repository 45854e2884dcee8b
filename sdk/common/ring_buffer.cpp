/*
 * Holds a circular byte queue guarded by mutex_. Write appends at write_, CopyOut removes from
 * read_, both wrap at storage_size_, and used_ counts the bytes held. The array starts at
 * kFirstStorage, or at the capacity when that is smaller. Reserve swaps in a larger array, with
 * the held bytes moved to its front, when a write would not fit. ReadFrame checks a media frame
 * header and either takes the whole frame or, when the header is not acceptable, empties the
 * queue.
 */
#include "sdk/common/ring_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/log.h"

CRingBuffer::~CRingBuffer() {
  CAutoLock lock(mutex_);
  storage_.reset();
}

int CRingBuffer::Create(int capacity) {
  if (capacity <= 0) return 0;
  // Capacity 100000 gives 32768 bytes at first; capacity 1000 gives 1000.
  const uint32_t first = std::min(static_cast<uint32_t>(capacity), kFirstStorage);
  std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[first]);
  if (!storage) return 0;
  CAutoLock lock(mutex_);
  storage_ = std::move(storage);
  storage_size_ = first;
  capacity_ = static_cast<uint32_t>(capacity);
  used_ = read_ = write_ = 0;
  return 1;
}

bool CRingBuffer::Reserve(uint32_t needed) {
  if (needed <= storage_size_) return true;
  // Doubling keeps the copies few; the capacity bounds it.
  uint32_t size = std::max(storage_size_, kFirstStorage);
  while (size < needed) size = size > capacity_ / 2 ? capacity_ : size * 2;
  std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[size]);
  if (!storage) return false;
  const uint32_t held = used_;
  // CopyOut lowers used_ and moves read_, so both are set again below.
  CopyOut(storage.get(), held);
  storage_ = std::move(storage);
  storage_size_ = size;
  used_ = held;
  read_ = 0;
  // When the held bytes fill the new array, write_ wraps to 0.
  write_ = held == size ? 0 : held;
  return true;
}

int CRingBuffer::Write(const void* data, int count) {
  if (count < 0 || (count > 0 && !data)) return 0;
  CAutoLock lock(mutex_);
  const uint32_t n = static_cast<uint32_t>(count);
  // This is checked before Reserve, so needed never passes capacity_; used_ <= capacity_ keeps the
  // subtraction from wrapping.
  if (n > capacity_ - used_) return 0;
  if (n == 0) return 0;
  if (!Reserve(used_ + n)) return 0;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  const uint32_t room = storage_size_ - write_;
  // room == n also takes this branch: the second memcpy copies nothing and write_ wraps to 0.
  // CopyOut handles tail == n the same way.
  if (room <= n) {
    memcpy(storage_.get() + write_, src, room);
    memcpy(storage_.get(), src + room, n - room);
    write_ = n - room;
  } else {
    memcpy(storage_.get() + write_, src, n);
    write_ += n;
  }
  used_ += n;
  return count;
}

void CRingBuffer::CopyOut(uint8_t* dest, uint32_t n) {
  const uint32_t tail = storage_size_ - read_;
  if (tail <= n) {
    memcpy(dest, storage_.get() + read_, tail);
    memcpy(dest + tail, storage_.get(), n - tail);
    read_ = n - tail;
  } else {
    memcpy(dest, storage_.get() + read_, n);
    read_ += n;
  }
  used_ -= n;
}

int CRingBuffer::Read(void* buffer, int count) {
  if (count <= 0 || !buffer) return 0;
  CAutoLock lock(mutex_);
  const uint32_t n = static_cast<uint32_t>(count);
  if (used_ < n) return 0;
  CopyOut(static_cast<uint8_t*>(buffer), n);
  return count;
}

int CRingBuffer::ReadFrame(uint8_t* buffer, size_t capacity) {
  if (!buffer || capacity < kMediaFrameHeaderSize) return 0;
  CAutoLock lock(mutex_);
  return ReadFrameLocked(buffer, capacity);
}

int CRingBuffer::ReadFrame(std::vector<uint8_t>* buffer, size_t padding) {
  if (!buffer) return 0;
  CAutoLock lock(mutex_);
  // The header is looked at where it lies; ReadFrameLocked checks it again.
  size_t need = kMediaFrameHeaderSize;
  if (used_ >= kMediaFrameHeaderSize) {
    uint8_t head[kMediaFrameHeaderSize];
    // The index is taken modulo storage_size_, so a header that wraps past the end is read without
    // moving read_.
    for (uint32_t i = 0; i < kMediaFrameHeaderSize; ++i) head[i] = storage_[(read_ + i) % storage_size_];
    const uint32_t len = ReadMediaFrameHeader(head).len;
    if (IsValidFramePayload(len)) need += len;
  }
  // The vector only grows, to header plus announced payload plus padding. An unacceptable length
  // sizes it for the header alone, and ReadFrameLocked then drops the queue.
  if (buffer->size() < need + padding) buffer->resize(need + padding);
  return ReadFrameLocked(buffer->data(), buffer->size() - padding);
}

int CRingBuffer::ReadFrameLocked(uint8_t* buffer, size_t capacity) {
  if (used_ == 0) return 0;
  if (used_ < kMediaFrameHeaderSize) {
    DebugPrint("ring: %u stray bytes without a frame header, dropped", used_);
    used_ = read_ = write_ = 0;
    return 0;
  }
  // Look at the header before taking anything, so a bad length is never used.
  CopyOut(buffer, kMediaFrameHeaderSize);
  const uint32_t len = ReadMediaFrameHeader(buffer).len;
  // used_ here already excludes the header just taken out, so len is compared with the payload
  // bytes that remain.
  if (!IsValidFramePayload(len) || len > capacity - kMediaFrameHeaderSize || len > used_) {
    DebugPrint("ring: frame of %u payload bytes refused (held %u, room %zu), queue dropped", len,
               used_, capacity - kMediaFrameHeaderSize);
    used_ = read_ = write_ = 0;
    return 0;
  }
  // A frame with an empty payload has been consumed but returns 0, the same as an empty ring.
  if (len == 0) return 0;
  CopyOut(buffer + kMediaFrameHeaderSize, len);
  return static_cast<int>(len + kMediaFrameHeaderSize);
}

int CRingBuffer::Used() {
  CAutoLock lock(mutex_);
  return static_cast<int>(used_);
}

int CRingBuffer::Capacity() {
  CAutoLock lock(mutex_);
  return static_cast<int>(capacity_);
}

void CRingBuffer::Reset() {
  CAutoLock lock(mutex_);
  used_ = read_ = write_ = 0;
}
