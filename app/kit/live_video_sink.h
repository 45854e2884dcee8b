// The one way live pictures reach a screen: the sink takes a device's
// picture delegate slot (a camera's QVTCameraImageDelegate, a recorder's
// QVTWVRImageDelegate with its channels) and hands every picture, on the
// decoder thread, to the RendererLink of its channel, which makes the
// channel's renderer on the main thread from its first picture. The
// decoder thread never waits for the main thread.
//
// A screen puts the sink into the slot with its lease
// (ScreenDelegates::Direct) and shows each channel's renderer in a GL host
// view of its layout (Show). A plain renderer needs no shader: the host
// takes its latest picture and converts it once, at the size it is shown,
// when the window draws (pictures replaced before that are never
// converted); a renderer with a shader of its own draws at the host's size
// and is read back. The screen's teardown gives the slot back first, then
// drops the sink.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/kit/renderer_link.h"
#include "device/device_delegates.h"
#include "platform/core/bundle.h"
#include "platform/core/main_loop.h"
#include "platform/gl/view_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/gl_host_view.h"

namespace qvt {

class LiveVideoSink final : public QVTCameraImageDelegate, public QVTWVRImageDelegate {
 public:
  // A camera's pictures go to this channel.
  static constexpr int kCameraChannel = 0;
  // A recorder's disk playback.
  static constexpr int kPlaybackChannel = -1;
  static constexpr int kLastChannel = 3;

  // Makes the renderer of a channel on the main thread, drawing from
  // `picture`, for a first picture of width x height. The default makes a
  // MyGLViewController whose GL view has the picture's size, its shaders
  // from the bundle the sink was given.
  using Factory = std::function<std::unique_ptr<gl::GLViewController>(
      int channel, std::shared_ptr<YUVPictureSlot> picture, int width, int height)>;
  // Told on the main thread when a channel's renderer was made (its GL view
  // to show), and with null before it goes.
  using Shown = std::function<void(int channel, gl::GLView* view)>;

  // Renderers draw at `screen`'s scale.
  LiveVideoSink(MainLoop& loop, const ui::Screen& screen, const Bundle& bundle, Factory factory = {});
  // Main thread. The picture slots that held the sink must have been given
  // back first, so no picture is being delivered.
  ~LiveVideoSink() override;
  LiveVideoSink(const LiveVideoSink&) = delete;
  LiveVideoSink& operator=(const LiveVideoSink&) = delete;

  // Main thread: who shows the renderers (a renderer made before is shown
  // at once).
  void SetShown(Shown shown);
  // Main thread: the way every live view shows a channel. The channel's
  // renderer draws into `host` (its GL view takes the host's size in
  // points at the screen's scale) from its first picture on; the host is
  // cleared before the renderer goes. Not owned: a host already gone is
  // skipped. Replaces SetShown.
  void Show(int channel, const std::shared_ptr<ui::GLHostView>& host);

  // Decoder threads. A camera's pictures.
  void YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height) override;
  // A recorder's: channels 0-3 live, kPlaybackChannel the disk playback;
  // other channels are dropped.
  void YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height,
               int32_t channel) override;

  // Main thread: the renderer of a channel, once made.
  gl::GLViewController* renderer(int channel) const;
  // Pictures a channel's renderer was handed (any thread).
  uint64_t pictures(int channel) const;
  // The size of the latest picture a channel was handed; 0 x 0 before the
  // first (any thread).
  int last_width(int channel) const;
  int last_height(int channel) const;
  // Pictures of a channel replaced by a newer one before they were shown
  // (any thread).
  uint64_t skipped(int channel) const;
  // Pictures refused: a length that is not the picture's I420 size, an
  // unknown channel, or after the teardown.
  uint64_t refused() const { return refused_; }

  // Main thread: tells the hosts, then frees every renderer; later
  // pictures are refused.
  void TearDown();

 private:
  static constexpr int kChannels = kLastChannel - kPlaybackChannel + 1;
  struct Channel;
  Channel* Find(int channel) const;
  void Deliver(int channel, const uint8_t* yuv, int32_t len, int32_t width, int32_t height);

  const ui::Screen& screen_;
  Factory factory_;
  Shown shown_;
  std::array<std::weak_ptr<ui::GLHostView>, kChannels> hosts_;
  std::array<std::unique_ptr<Channel>, kChannels> channels_;
  std::atomic<uint64_t> refused_{0};
  bool torn_down_ = false;
};

}  // namespace qvt
