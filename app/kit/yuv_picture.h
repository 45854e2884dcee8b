// Planar YUV 4:2:0 (I420) pictures as the decoder hands them over, and the
// one-slot "latest picture" between the decoder thread and a renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace qvt {

// Larger pictures are refused; no camera sends more than 4K.
inline constexpr int kMaxYUVPictureSide = 8192;

// Where the planes of a tightly packed I420 picture lie. Odd sizes round the
// chroma planes up, as decoders write them, so every pixel (x, y) has its
// chroma sample at (x/2, y/2) inside the planes; even sizes give the usual
// w*h*3/2 bytes.
struct I420Layout {
  int width = 0;
  int height = 0;
  int chroma_width = 0;
  int chroma_height = 0;
  size_t y_size = 0;
  size_t chroma_size = 0;
  size_t u_offset = 0;
  size_t v_offset = 0;
  size_t total = 0;

  // Nothing for sizes below 1 or above kMaxYUVPictureSide.
  static std::optional<I420Layout> For(int width, int height);
};

// A copy of one picture.
struct YUVPicture {
  std::vector<uint8_t> bytes;  // may hold more than layout.total
  I420Layout layout;

  bool empty() const { return layout.width == 0; }
  const uint8_t* y() const { return bytes.data(); }
  const uint8_t* u() const { return bytes.data() + layout.u_offset; }
  const uint8_t* v() const { return bytes.data() + layout.v_offset; }
};

// Holds the latest picture written. Writers (decoder threads) copy in under
// a short lock and never wait for the reader; the reader (the drawing
// thread) swaps the newest picture out. Buffers are recycled, so a steady
// stream allocates nothing. Shared by the renderer and whoever feeds it, so
// a writer never touches a freed renderer: once closed, writes are refused.
class YUVPictureSlot {
 public:
  enum class WriteResult { kAccepted, kBadSize, kClosed };
  enum class TakeResult {
    kNone,       // no picture (none written yet, or cleared): draw black
    kUnchanged,  // nothing newer than what the reader holds
    kNew,        // `current` now holds the newest picture
  };

  // Copies `len` bytes of a width x height picture. Refused, with nothing
  // read, when `len` is not the I420 size of width x height.
  WriteResult Write(const uint8_t* data, int32_t len, int32_t width, int32_t height);
  // Reader side: swaps the newest picture into `current`, whose old buffer
  // is kept for reuse. `current` stays the reader's between calls.
  TakeResult Take(YUVPicture& current);
  // Drops the latest picture; the reader's next Take answers kNone.
  void Clear();
  // Refuses all later writes.
  void Close();
  bool closed() const;

  uint64_t accepted() const;
  uint64_t refused() const;
  // Pictures replaced by a newer one before the reader took them.
  uint64_t skipped() const;
  // Changes with every accepted write and every clearing.
  uint64_t serial() const;

 private:
  mutable std::mutex mutex_;
  YUVPicture latest_;
  std::vector<uint8_t> spare_;
  bool fresh_ = false;  // latest_ (or its clearing) not yet taken
  bool closed_ = false;
  uint64_t accepted_ = 0;
  uint64_t refused_ = 0;
  uint64_t skipped_ = 0;
  uint64_t clears_ = 0;
};

}  // namespace qvt
