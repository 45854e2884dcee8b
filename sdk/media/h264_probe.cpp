#include "sdk/media/h264_probe.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "base/log.h"
#include "sdk/common/media_frame.h"
#include "sdk/media/av_decoder.h"

bool ProbeH264PictureSize(const uint8_t* payload, int size, int* width, int* height) {
  if (!payload || size <= 0 || static_cast<uint32_t>(size) > kMaxFramePayload || !width || !height) return false;
  // One thread: starting a pool of slice threads for a single picture costs
  // more than it saves, and the probe runs on the stream's receiving thread.
  AVCodecContext* context = OpenLowDelayDecoder(AV_CODEC_ID_H264, "H264 probe", 1);
  if (!context) return false;
  AVFrame* picture = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool found = false;
  if (!picture || !packet) {
    DebugPrint("if(pFrame == NULL)");
  } else {
    std::vector<uint8_t> data(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    memcpy(data.data(), payload, static_cast<size_t>(size));
    auto take = [&](const AVFrame* p) {
      if (!found && p->width > 0 && p->height > 0) {
        *width = p->width;
        *height = p->height;
        found = true;
      }
    };
    if (DecodePacket(context, packet, picture, data.data(), size, take) >= 0 && !found) {
      // A decoder that holds the picture back gives it up when drained.
      DecodePacket(context, packet, picture, nullptr, 0, take);
    }
  }
  av_packet_free(&packet);
  av_frame_free(&picture);
  avcodec_free_context(&context);
  return found;
}
