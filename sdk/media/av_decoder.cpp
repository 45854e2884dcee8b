#include "sdk/media/av_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "base/log.h"

AVCodecContext* OpenLowDelayDecoder(int codec_id, const char* what, int threads) {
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
