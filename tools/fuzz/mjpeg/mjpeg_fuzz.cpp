// libFuzzer target for MJPEG pictures as the app decodes a device's MJPEG
// stream: the input is records of a 16-bit little-endian length and that
// many bytes, each one picture. Each goes behind its frame header into the
// media engine's video decoder (its frame queue, decode thread, MJPEG
// decoder and I420 layout), as a play instance hands frames on; a known
// picture queued last tells when all before it were decoded. Every picture
// the decoder gives must be a size within its buffer, with all its I420
// bytes readable.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/image.h"
#include "sdk/common/media_frame.h"
#include "sdk/media/i420.h"
#include "sdk/media/video_decode.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "mjpeg", what); }

// The picture that marks the end of an input: an odd size no camera sends.
constexpr int kMarkWidth = 18;
constexpr int kMarkHeight = 14;

std::vector<uint8_t> Frame(const uint8_t* picture, size_t size) {
  std::vector<uint8_t> frame(kMediaFrameHeaderSize + size);
  MediaFrameHeader header;
  header.magic = kMediaFrameMagic;
  header.type = kFrameMjpeg;
  header.len = static_cast<uint32_t>(size);
  WriteMediaFrameHeader(header, frame.data());
  if (size) memcpy(frame.data() + kMediaFrameHeaderSize, picture, size);
  return frame;
}

class Decoder {
 public:
  Decoder() {
    qvt::Image image;
    image.width = kMarkWidth;
    image.height = kMarkHeight;
    image.pixels.resize(image.stride() * kMarkHeight);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 37);
    const auto jpeg = qvt::EncodeJpeg(image, 0.9);
    Check(jpeg.has_value(), "the mark picture is made");
    mark_ = Frame(jpeg->data(), jpeg->size());
    decoder_.AllocFrameBuffer(CVideoDecode::kFrameQueueBytes);
    decoder_.SetPictureCallback(&OnPicture, this);
    decoder_.Start();
    Check(decoder_.has_mjpeg(), "the MJPEG decoder opens");
  }

  void Decode(const std::vector<std::vector<uint8_t>>& frames) {
    for (const auto& frame : frames) decoder_.InputData(frame.data(), static_cast<int>(frame.size()));
    uint64_t seen;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen = marks_;
    }
    // The queue may be full of the input's pictures: the mark waits for room.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (decoder_.InputData(mark_.data(), static_cast<int>(mark_.size())) == 0) {
      Check(std::chrono::steady_clock::now() < limit, "the queue takes the mark");
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::unique_lock<std::mutex> lock(mutex_);
    Check(changed_.wait_until(lock, limit, [&] { return marks_ > seen; }), "the pictures are decoded");
  }

 private:
  static void OnPicture(const uint8_t* picture, int width, int height, void* self) {
    Check(picture && width > 0 && height > 0, "a picture has a size");
    const size_t size = I420Size(width, height);
    Check(size <= CVideoDecode::kPictureBufferBytes, "a picture within its buffer");
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + picture[i]);
    if (width == kMarkWidth && height == kMarkHeight) {
      auto* d = static_cast<Decoder*>(self);
      std::lock_guard<std::mutex> lock(d->mutex_);
      ++d->marks_;
      d->changed_.notify_all();
    }
  }

  std::vector<uint8_t> mark_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t marks_ = 0;  // pictures of the mark's size
  CVideoDecodeH264 decoder_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One decoder for the whole run, as a play instance keeps one for a stream.
  // Its decode thread ends at exit.
  static Decoder decoder_at_exit;
  Decoder* decoder = &decoder_at_exit;
  qvt::fuzz::InputReader in(data, size);
  std::vector<std::vector<uint8_t>> frames;
  while (in.Left() > 0) {
    const size_t n = in.Byte() | static_cast<size_t>(in.Byte()) << 8;
    const auto picture = in.Take(n);
    frames.push_back(Frame(picture.data(), picture.size()));
  }
  decoder->Decode(frames);
  return 0;
}
