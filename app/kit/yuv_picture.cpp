/*
 * Computes I420 plane layouts and runs the one-picture slot between decoder threads and the
 * drawing thread. Write checks the size, copies the picture into a recycled buffer and publishes
 * it. Take swaps the newest picture into the reader's own YUVPicture, and Clear marks the slot
 * empty for the next Take. All state is under one mutex. The copy runs unlocked between two short
 * locked sections. Buffers move between latest_, spare_ and the reader's picture instead of being
 * freed on a steady stream.
 */
#include "app/kit/yuv_picture.h"

#include <cstring>
#include <utility>

#include "base/log.h"
#include "device/pictures.h"

namespace qvt {

std::optional<I420Layout> I420Layout::For(int width, int height) {
  // Example: For(0, 480) and For(8193, 480) both give nothing, and Write then refuses the picture.
  if (width < 1 || height < 1 || width > kMaxYUVPictureSide || height > kMaxYUVPictureSide) {
    return std::nullopt;
  }
  I420Layout l;
  l.width = width;
  l.height = height;
  l.chroma_width = I420ChromaWidth(width);
  l.chroma_height = I420ChromaHeight(height);
  l.y_size = static_cast<size_t>(width) * height;
  l.chroma_size = static_cast<size_t>(l.chroma_width) * l.chroma_height;
  l.u_offset = l.y_size;
  l.v_offset = l.y_size + l.chroma_size;
  l.total = I420Size(width, height);
  return l;
}

YUVPictureSlot::WriteResult YUVPictureSlot::Write(const uint8_t* data, int32_t len, int32_t width,
                                                  int32_t height) {
  const auto layout = I420Layout::For(width, height);
  std::vector<uint8_t> buffer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return WriteResult::kClosed;
    // The layout is computed before locking. A missing layout, null data or a length other than
    // its total refuses the write with nothing read from data.
    if (!data || !layout || len < 0 || static_cast<size_t>(len) != layout->total) {
      // Only the first refusal is logged; refused_ still counts every one.
      if (refused_++ == 0) {
        DebugPrint("YUV picture dropped: %d bytes do not make a %dx%d I420 picture", len, width, height);
      }
      return WriteResult::kBadSize;
    }
    // Takes the spare buffer, which may be empty, to copy into, leaving spare_ empty.
    buffer.swap(spare_);
  }
  // The copy happens outside the lock, so the reader never waits for it.
  buffer.resize(layout->total);
  std::memcpy(buffer.data(), data, layout->total);

  std::lock_guard<std::mutex> lock(mutex_);
  // Checked again because Close may have run during the unlocked copy. The copied buffer is then
  // simply dropped.
  if (closed_) return WriteResult::kClosed;
  // Replacing a picture the reader never took counts as one skipped picture. Replacing a cleared
  // slot does not.
  if (fresh_ && !latest_.empty()) ++skipped_;
  // The replaced picture's buffer becomes the spare only when none is waiting. Otherwise it ends
  // up in buffer and is freed on return.
  if (spare_.empty()) spare_.swap(latest_.bytes);  // the replaced picture's buffer
  latest_.bytes.swap(buffer);
  latest_.layout = *layout;
  fresh_ = true;
  ++accepted_;
  return WriteResult::kAccepted;
}

YUVPictureSlot::TakeResult YUVPictureSlot::Take(YUVPicture& current) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With nothing new, the reader keeps what it holds: kUnchanged if it has a picture, kNone if it
  // never had one or was cleared.
  if (!fresh_) return current.empty() ? TakeResult::kNone : TakeResult::kUnchanged;
  fresh_ = false;
  std::vector<uint8_t> old;
  old.swap(current.bytes);
  // Clear resets only the layout, so a zero width is the cleared signal even though latest_.bytes
  // may still hold a buffer.
  if (latest_.empty()) {  // cleared
    current.layout = I420Layout();
    if (spare_.empty()) spare_.swap(old);
    return TakeResult::kNone;
  }
  current.bytes.swap(latest_.bytes);
  current.layout = latest_.layout;
  // latest_.bytes now holds the reader's emptied vector. Resetting the layout makes latest_ read
  // as empty until the next write.
  latest_.layout = I420Layout();
  if (spare_.empty()) spare_.swap(old);
  return TakeResult::kNew;
}

void YUVPictureSlot::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  latest_.layout = I420Layout();
  // Setting fresh_ makes the reader's next Take reset its picture and answer kNone, even if it had
  // taken the last picture already.
  fresh_ = true;
  ++clears_;
}

void YUVPictureSlot::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
}

bool YUVPictureSlot::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

uint64_t YUVPictureSlot::accepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

uint64_t YUVPictureSlot::refused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_;
}

uint64_t YUVPictureSlot::skipped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return skipped_;
}

uint64_t YUVPictureSlot::serial() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Accepted writes and clears both count, so a Clear after no writes still changes the serial.
  return accepted_ + clears_;
}

}  // namespace qvt
