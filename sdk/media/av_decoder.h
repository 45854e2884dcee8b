// Opening and feeding libavcodec video decoders the way the media engine
// uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
class PackedI420Buffers;

// An open decoder set for low delay: every picture leaves the decoder as
// soon as its packet went in (no frame threading; slice threads only).
// nullptr when the codec is missing or does not open; `what` names it in
// the log ("H264", "MJPEG"). `threads` 0: as many slice threads as cores.
// With `buffers`, pictures that can be are decoded as packed I420 there.
AVCodecContext* OpenLowDelayDecoder(int codec_id, const char* what, int threads = 0,
                                    PackedI420Buffers* buffers = nullptr);

// Slice threads worth having for pictures of this size: one up to VGA (a
// thread per core there costs memory and threads and gains nothing), two up
// to 720p, and one per core (0) above.
int SliceThreadsForPicture(int width, int height);

// Sends one packet and hands every picture that comes out to `on_picture`.
// Returns the number of pictures, or -1 when the decoder refused the packet.
// `data` must be followed by AV_INPUT_BUFFER_PADDING_SIZE zero bytes.
int DecodePacket(AVCodecContext* context, AVPacket* packet, AVFrame* picture, uint8_t* data, int size,
                 const std::function<void(const AVFrame*)>& on_picture);

// Picture buffers for a decoder that lay 8-bit 4:2:0 pictures out as packed
// I420 (the three planes one after another, rows without padding), so a
// decoded picture can be handed on as it lies instead of being copied out.
// Only pictures the decoder writes exactly are laid out so: no cropping (it
// writes whole macroblocks) and a width whose rows and half rows meet the
// CPU's alignment (a multiple of 128 on AVX-512); others get libavcodec's
// own buffers. Must outlive every decoder it is attached to; the buffers
// themselves live as long as the pictures that use them.
class PackedI420Buffers {
 public:
  PackedI420Buffers() = default;
  ~PackedI420Buffers();
  PackedI420Buffers(const PackedI420Buffers&) = delete;
  PackedI420Buffers& operator=(const PackedI420Buffers&) = delete;

  // Makes `context` (not yet opened, or opened: before its first picture)
  // take its picture buffers from here.
  void AttachTo(AVCodecContext* context);

 private:
  static int GetBuffer(AVCodecContext* context, AVFrame* frame, int flags);

  AVBufferPool* pool_ = nullptr;
  size_t buffer_size_ = 0;
};
