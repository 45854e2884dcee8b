// What a live screen puts into the device's picture slot: each picture is
// offered to the saver first (a pending snapshot is written from it, and
// the saver notes that pictures flow), then handed to the sink that draws
// it. Called on the decoder thread.
#pragma once

#include <cstdint>

#include "app/kit/live_media_saver.h"
#include "app/kit/live_video_sink.h"
#include "device/device_delegates.h"

namespace qvt {

class LivePictureTap final : public QVTCameraImageDelegate {
 public:
  LivePictureTap(LiveMediaSaver& saver, LiveVideoSink& sink) : saver_(saver), sink_(sink) {}
  void YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height) override {
    saver_.OnPicture(yuv, len, width, height);
    sink_.YUVData(yuv, len, width, height);
  }

 private:
  LiveMediaSaver& saver_;
  LiveVideoSink& sink_;
};

}  // namespace qvt
