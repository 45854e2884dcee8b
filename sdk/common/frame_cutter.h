// Cuts a received byte stream into whole media frames (MediaFrameHeader and
// payload) in place. Bytes are received straight into the free space; each
// Commit hands out every complete frame by offset and then moves the
// unfinished rest to the front once, so many small frames cost linear time.
// The buffer starts small and grows to hold the unfinished frame whenever
// its header announces more (at most the largest legal frame), so a frame
// always completes and a stream of small frames holds little.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/little_endian.h"
#include "sdk/common/media_frame.h"

class CFrameCutter {
 public:
  static constexpr size_t kFirstSize = 65536;

  CFrameCutter() : buffer_(new uint8_t[kFirstSize]), size_(kFirstSize) {}

  // Never empty between commits: an unfinished frame is always shorter than
  // the buffer.
  uint8_t* FreeSpace() { return buffer_.get() + held_; }
  size_t FreeBytes() const { return size_ - held_; }
  size_t BufferSize() const { return size_; }
  size_t Held() const { return held_; }
  void Reset() { held_ = 0; }

  // Accounts `received` new bytes at FreeSpace() and calls
  // deliver(frame, length) for each whole frame, in order; `frame` lies in
  // the buffer and is valid only during the call. Returns false, keeping
  // nothing, when the stream lost its framing: a wrong magic number or a
  // payload above kMaxFramePayload.
  template <typename Deliver>
  bool Commit(size_t received, Deliver&& deliver) {
    held_ += received;
    uint8_t* const base = buffer_.get();
    size_t offset = 0;
    bool in_step = true;
    while (held_ - offset >= kMediaFrameHeaderSize) {
      const uint8_t* frame = base + offset;
      const uint32_t magic = qvt::Le32(frame);
      const uint32_t len = qvt::Le32(frame + 16);
      if (magic != kMediaFrameMagic || !IsValidFramePayload(len)) {
        in_step = false;
        break;
      }
      const size_t size = kMediaFrameHeaderSize + len;
      if (held_ - offset < size) break;
      deliver(frame, static_cast<int>(size));
      offset += size;
    }
    if (!in_step) {
      held_ = 0;
      return false;
    }
    if (offset > 0) {
      memmove(base, base + offset, held_ - offset);
      held_ -= offset;
    }
    // Room for the whole of the unfinished frame (its length was checked).
    if (held_ >= kMediaFrameHeaderSize) {
      const size_t size = kMediaFrameHeaderSize + qvt::Le32(buffer_.get() + 16);
      if (size > size_) {
        std::unique_ptr<uint8_t[]> grown(new uint8_t[size]);
        memcpy(grown.get(), buffer_.get(), held_);
        buffer_ = std::move(grown);
        size_ = size;
      }
    }
    return true;
  }

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  size_t size_;
  size_t held_ = 0;
};
