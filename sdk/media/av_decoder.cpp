#include "sdk/media/av_decoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/cpu.h>
}

#include "base/log.h"

AVCodecContext* OpenLowDelayDecoder(int codec_id, const char* what, int threads, PackedI420Buffers* buffers) {
  const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codec_id));
  if (!codec) {
    DebugPrint("%s avcodec_find_decoder failed.", what);
    return nullptr;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) {
    DebugPrint("%s avcodec_alloc_context3 failed.", what);
    return nullptr;
  }
  context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  context->thread_type = FF_THREAD_SLICE;
  context->thread_count = threads;  // 0: as many slice threads as cores; frame threads would add delay
  if (buffers) buffers->AttachTo(context);
  if (avcodec_open2(context, codec, nullptr) < 0) {
    DebugPrint("%s avcodec_alloc_frame failed. ", what);  // the log has always named it so
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

int SliceThreadsForPicture(int width, int height) {
  const long pixels = static_cast<long>(width) * height;
  if (pixels <= 640L * 480) return 1;
  if (pixels <= 1280L * 720) return 2;
  return 0;
}

int DecodePacket(AVCodecContext* context, AVPacket* packet, AVFrame* picture, uint8_t* data, int size,
                 const std::function<void(const AVFrame*)>& on_picture) {
  packet->data = data;
  packet->size = size;
  const int sent = avcodec_send_packet(context, packet);
  packet->data = nullptr;
  packet->size = 0;
  if (sent < 0 && sent != AVERROR(EAGAIN)) return -1;
  int pictures = 0;
  while (avcodec_receive_frame(context, picture) == 0) {
    on_picture(picture);
    av_frame_unref(picture);
    ++pictures;
  }
  return pictures;
}

PackedI420Buffers::~PackedI420Buffers() { av_buffer_pool_uninit(&pool_); }

void PackedI420Buffers::AttachTo(AVCodecContext* context) {
  context->opaque = this;
  context->get_buffer2 = &PackedI420Buffers::GetBuffer;
}

int PackedI420Buffers::GetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
  auto* self = static_cast<PackedI420Buffers*>(context->opaque);
  const int width = frame->width;
  const int height = frame->height;
  // The frame's size here is the coded one (whole macroblocks), the
  // context's the one shown. When they are equal (no cropping) the decoder
  // writes no row or column outside the picture, and motion compensation
  // reads outside it only through its edge emulation.
  const bool plain_420 = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
  const int align = static_cast<int>(av_cpu_max_align());
  int aligned_width = width, aligned_height = height;
  int linesize_align[AV_NUM_DATA_POINTERS] = {};
  avcodec_align_dimensions2(context, &aligned_width, &aligned_height, linesize_align);
  const int row_align = std::max({align, linesize_align[0], linesize_align[1], linesize_align[2]});
  if (!self || !plain_420 || width != context->width || height != context->height || width <= 0 || height <= 0 ||
      width % (2 * row_align) != 0 || aligned_width != width || height % 16 != 0) {
    return avcodec_default_get_buffer2(context, frame, flags);
  }
  const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t chroma = luma / 4;
  // Some chroma motion compensation reads a row past the plane (a row of V
  // lies after U's; after V's there is this tail).
  const size_t tail = 2 * static_cast<size_t>(width / 2) + static_cast<size_t>(align) + AV_INPUT_BUFFER_PADDING_SIZE;
  const size_t size = luma + 2 * chroma + tail;
  if (!self->pool_ || self->buffer_size_ != size) {
    // Buffers of the old size still held by pictures free themselves.
    av_buffer_pool_uninit(&self->pool_);
    // Zeroed when made, as libavcodec's own are: a picture broken by a bad
    // stream may show parts the decoder never wrote.
    self->pool_ = av_buffer_pool_init(size, av_buffer_allocz);
    self->buffer_size_ = self->pool_ ? size : 0;
    if (!self->pool_) return AVERROR(ENOMEM);
  }
  frame->buf[0] = av_buffer_pool_get(self->pool_);
  if (!frame->buf[0]) return AVERROR(ENOMEM);
  uint8_t* base = frame->buf[0]->data;
  frame->data[0] = base;
  frame->data[1] = base + luma;
  frame->data[2] = base + luma + chroma;
  frame->linesize[0] = width;
  frame->linesize[1] = width / 2;
  frame->linesize[2] = width / 2;
  frame->extended_data = frame->data;
  return 0;
}
