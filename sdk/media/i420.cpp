/*
 * Turns decoded libavcodec pictures into I420. PackedI420 recognises pictures already lying packed
 * in one buffer so they can be handed on without a copy; I420Converter copies or converts the
 * others into the caller's buffer. PlainLayout maps full-range layouts to their plain twins so
 * both treat them alike. The converter keeps one swscale context, which sws_getCachedContext
 * reuses while size and layout stay the same.
 */
#include "sdk/media/i420.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "base/log.h"

namespace {

// The full-range ("J") layouts differ from the others only in their range
// flag; converting between the plain layouts keeps the sample values.
AVPixelFormat PlainLayout(int format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return static_cast<AVPixelFormat>(format);
  }
}

}  // namespace

const uint8_t* PackedI420(const AVFrame* frame) {
  const int width = frame->width;
  const int height = frame->height;
  // buf[0] is needed below to check that the planes lie within one buffer.
  if (PlainLayout(frame->format) != AV_PIX_FMT_YUV420P || width <= 0 || height <= 0 || !frame->buf[0]) {
    return nullptr;
  }
  const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Odd sizes round chroma up: 5x3 luma gives 3x2 chroma planes.
  const size_t chroma = static_cast<size_t>(I420ChromaWidth(width)) * static_cast<size_t>(I420ChromaHeight(height));
  // Addresses as numbers: the planes may lie in different allocations.
  const auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
  const uintptr_t y = at(frame->data[0]);
  // Packed means strides equal to row widths and planes back to back, U right after Y and V right
  // after U.
  const bool packed = frame->linesize[0] == width && frame->linesize[1] == I420ChromaWidth(width) &&
                      frame->linesize[2] == I420ChromaWidth(width) && at(frame->data[1]) == y + luma &&
                      at(frame->data[2]) == y + luma + chroma;
  // All three planes inside the one buffer, not merely side by side.
  const AVBufferRef* buffer = frame->buf[0];
  // Example: 64x32 needs 2048 + 2 * 512 = 3072 bytes from data[0] inside buffer->data ..
  // buffer->data + size.
  const bool inside = y >= at(buffer->data) && y + luma + 2 * chroma <= at(buffer->data) + buffer->size;
  return packed && inside ? frame->data[0] : nullptr;
}

I420Converter::~I420Converter() { sws_freeContext(sws_); }

long I420Converter::Convert(const AVFrame* frame, uint8_t* out, size_t capacity) {
  const int width = frame->width;
  const int height = frame->height;
  // Bounds keep I420Size, at most about 400 million bytes, representable in the long result.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return -1;
  const size_t size = I420Size(width, height);
  if (size > capacity) {
    DebugPrint("picture %dx%d needs %zu bytes, buffer has %zu: dropped", width, height, size, capacity);
    return -1;
  }
  const AVPixelFormat layout = PlainLayout(frame->format);
  if (layout == AV_PIX_FMT_YUV420P) {
    // Already 4:2:0: only copied, alignment 1 dropping any row padding.
    const int n = av_image_copy_to_buffer(out, static_cast<int>(capacity), frame->data, frame->linesize,
                                          AV_PIX_FMT_YUV420P, width, height, 1);
    return n < 0 ? -1 : n;
  }
  // Plain layouts as source and target keep sample values as they are; bilinear filtering
  // resamples the chroma.
  sws_ = sws_getCachedContext(sws_, width, height, layout, width, height, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!sws_) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
    DebugPrint("no conversion from %s to I420: picture dropped", name ? name : "?");
    return -1;
  }
  uint8_t* planes[4] = {};
  int strides[4] = {};
  // Alignment 1 gives the same plane layout I420Size counts.
  if (av_image_fill_arrays(planes, strides, out, AV_PIX_FMT_YUV420P, width, height, 1) < 0) return -1;
  // sws_scale returns the rows written; anything short of the whole picture fails.
  if (sws_scale(sws_, frame->data, frame->linesize, 0, height, planes, strides) != height) return -1;
  return static_cast<long>(size);
}
