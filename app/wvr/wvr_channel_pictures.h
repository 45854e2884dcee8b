// The WVR live view's picture path: the recorder's picture delegate, one
// RendererLink per channel (0-3). A channel's first picture asks the main
// loop for its renderer; later pictures go into that renderer's slot from
// the decoder thread, which never waits for the main thread.
//
// Unlike the live-video sink, a channel's renderer can be dropped and made
// again while pictures flow (a channel's connection drops; the scene
// screen takes the channel over): Drop swaps in a fresh link under the
// channel's lock, which a delivery holds only while it copies one picture,
// so no picture is written into a renderer being destroyed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "app/kit/renderer_link.h"
#include "device/device_delegates.h"
#include "platform/core/main_loop.h"

namespace qvt {

class WVRChannelPictures final : public QVTWVRImageDelegate {
 public:
  static constexpr int kChannels = 4;

  // Makes a channel's renderer on the main thread from its first picture.
  using Factory = std::function<std::unique_ptr<gl::GLViewController>(
      int channel, std::shared_ptr<YUVPictureSlot> picture, int width, int height)>;

  WVRChannelPictures(MainLoop& loop, Factory factory);
  // Main thread; the picture slot that held this must have been given back.
  ~WVRChannelPictures() override;
  WVRChannelPictures(const WVRChannelPictures&) = delete;
  WVRChannelPictures& operator=(const WVRChannelPictures&) = delete;

  // Decoder threads. Channels outside 0-3 are ignored.
  void YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height,
               int32_t channel) override;

  // Main thread: the channel's renderer, once made.
  gl::GLViewController* renderer(int channel) const;
  // Main thread: frees the channel's renderer (and one not made yet); the
  // next picture makes a new one.
  void Drop(int channel);
  // Main thread: frees every renderer; later pictures are dropped.
  void TearDown();

  // Any thread: pictures a channel was handed, and the latest one's size.
  uint64_t pictures(int channel) const;
  int last_width(int channel) const;
  int last_height(int channel) const;

 private:
  struct Channel {
    mutable std::mutex mutex;        // link (the pointer, not the link's own state)
    std::unique_ptr<RendererLink> link;
    std::atomic<uint64_t> pictures{0};
    std::atomic<uint64_t> last_size{0};  // width << 32 | height
  };
  std::unique_ptr<RendererLink> NewLink(int channel);
  static bool Valid(int channel) { return channel >= 0 && channel < kChannels; }

  MainLoop& loop_;
  Factory factory_;
  std::array<Channel, kChannels> channels_;
  bool torn_down_ = false;  // main thread
};

}  // namespace qvt
