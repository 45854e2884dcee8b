/*
 * Carries each decoded picture from a decoder thread to the RendererLink of its channel. The link
 * builds that channel's renderer on the main loop from the first picture, and shown_ hands the
 * renderer's view to whoever shows it. Channels run from kPlaybackChannel to kLastChannel in a
 * fixed array indexed by channel minus kPlaybackChannel, so -1 is slot 0 and 3 is slot 4. Deliver
 * counts accepted pictures and packs the latest size for readers on any thread; everything else
 * counts in refused_. TearDown clears each host before freeing the links, runs only once, and the
 * destructor calls it.
 */
#include "app/kit/live_video_sink.h"

#include <utility>

#include "app/kit/my_gl_view_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/video_view.h"

namespace qvt {

struct LiveVideoSink::Channel {
  Channel(MainLoop& loop, RendererLink::Factory factory) : link(loop, std::move(factory)) {}
  RendererLink link;
  std::atomic<uint64_t> pictures{0};
  // Packed so width and height are read together in one atomic load; a 640 x 480 picture stores
  // 640 << 32 | 480.
  std::atomic<uint64_t> last_size{0};  // width << 32 | height
};

LiveVideoSink::LiveVideoSink(MainLoop& loop, const ui::Screen& screen, const Bundle& bundle, Factory factory)
    : screen_(screen), factory_(std::move(factory)) {
  // With no factory given, the default renderer's view is sized to the first picture; loop and
  // bundle are captured by reference, so both must outlive the sink.
  if (!factory_) {
    factory_ = [&loop, &bundle](int, std::shared_ptr<YUVPictureSlot> picture, int width, int height)
        -> std::unique_ptr<gl::GLViewController> {
      auto renderer = std::make_unique<MyGLViewController>(loop, std::move(picture), bundle);
      renderer->view().SetFrame({0, 0, static_cast<double>(width), static_cast<double>(height)});
      return renderer;
    };
  }
  for (int channel = kPlaybackChannel; channel <= kLastChannel; ++channel) {
    // Runs on the main thread; the sink outlives its links.
    auto make = [this, channel](std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
      auto renderer = factory_(channel, std::move(picture), width, height);
      // The new view reaches shown_ only when one is set; a renderer made before SetShown is shown
      // by SetShown itself.
      if (renderer && shown_) shown_(channel, &renderer->view());
      return renderer;
    };
    channels_[static_cast<size_t>(channel - kPlaybackChannel)] =
        std::make_unique<Channel>(loop, std::move(make));
  }
}

LiveVideoSink::~LiveVideoSink() { TearDown(); }

void LiveVideoSink::SetShown(Shown shown) {
  shown_ = std::move(shown);
  // Clearing shown_ stops here; otherwise every existing renderer is shown at once, so SetShown
  // and first pictures may come in either order.
  if (!shown_) return;
  for (int channel = kPlaybackChannel; channel <= kLastChannel; ++channel) {
    if (gl::GLViewController* r = renderer(channel)) shown_(channel, &r->view());
  }
}

void LiveVideoSink::Show(int channel, const std::shared_ptr<ui::GLHostView>& host) {
  // An out-of-range channel is ignored and its host is not kept.
  if (!Find(channel)) return;
  hosts_[static_cast<size_t>(channel - kPlaybackChannel)] = host;
  // Replaces any earlier shown_ with one that looks up the host per channel. A channel with no
  // host, or whose host is gone, is skipped; a null view clears the host.
  SetShown([this](int c, gl::GLView* view) {
    const auto shown_in = hosts_[static_cast<size_t>(c - kPlaybackChannel)].lock();
    if (!shown_in) return;
    if (view) {
      const ui::Rect bounds = shown_in->bounds();
      view->SetFrame({0, 0, bounds.width(), bounds.height()});
      view->SetContentScaleFactor(screen_.scale());
    }
    shown_in->SetGLView(view);
  });
}

LiveVideoSink::Channel* LiveVideoSink::Find(int channel) const {
  if (channel < kPlaybackChannel || channel > kLastChannel) return nullptr;
  return channels_[static_cast<size_t>(channel - kPlaybackChannel)].get();
}

void LiveVideoSink::YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height) {
  Deliver(kCameraChannel, yuv, len, width, height);
}

void LiveVideoSink::YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height,
                            int32_t channel) {
  Deliver(channel, yuv, len, width, height);
}

void LiveVideoSink::Deliver(int channel, const uint8_t* yuv, int32_t len, int32_t width,
                            int32_t height) {
  Channel* c = Find(channel);
  // Counted only when the channel exists and its link accepts the picture; any other picture
  // counts in refused_.
  if (c && c->link.Deliver(yuv, len, width, height)) {
    // Both values go through uint32_t so neither sign-extends into the other's 32 bits.
    c->last_size = static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 | static_cast<uint32_t>(height);
    ++c->pictures;
    // Shown at the window's next frame; the window need not wait for its tick.
    ui::RequestVideoFrame();
  } else {
    ++refused_;
  }
}

gl::GLViewController* LiveVideoSink::renderer(int channel) const {
  Channel* c = Find(channel);
  return c ? c->link.renderer() : nullptr;
}

uint64_t LiveVideoSink::pictures(int channel) const {
  Channel* c = Find(channel);
  return c ? c->pictures.load() : 0;
}

uint64_t LiveVideoSink::skipped(int channel) const {
  Channel* c = Find(channel);
  return c ? c->link.picture()->skipped() : 0;
}

int LiveVideoSink::last_width(int channel) const {
  Channel* c = Find(channel);
  return c ? static_cast<int>(c->last_size.load() >> 32) : 0;
}

int LiveVideoSink::last_height(int channel) const {
  Channel* c = Find(channel);
  return c ? static_cast<int>(c->last_size.load() & 0xFFFFFFFFu) : 0;
}

void LiveVideoSink::TearDown() {
  if (torn_down_) return;
  torn_down_ = true;
  for (int channel = kPlaybackChannel; channel <= kLastChannel; ++channel) {
    Channel* c = Find(channel);
    // Hosts are told null only for channels that have a renderer, and before the link frees it, so
    // no host keeps a view that is about to go.
    if (shown_ && c->link.renderer()) shown_(channel, nullptr);
    c->link.TearDown();
  }
}

}  // namespace qvt
