/*
 * Routes decoded YUV pictures from decoder threads to one renderer per channel, four channels in
 * all. Each channel holds a RendererLink built by NewLink, whose creation callback passes the
 * channel number on to the factory. YUVData delivers under the channel's mutex and counts only
 * deliveries that succeed. Drop and TearDown take the link out under that same mutex and tear it
 * down only after the lock is released. Picture counts and last sizes are atomics, so any thread
 * reads them without locking.
 */
#include "app/wvr/wvr_channel_pictures.h"

#include <utility>

namespace qvt {

WVRChannelPictures::WVRChannelPictures(MainLoop& loop, Factory factory)
    : loop_(loop), factory_(std::move(factory)) {
  // Every channel starts with a link, so a channel's first picture can start making its renderer
  // without any main-thread setup call.
  for (int c = 0; c < kChannels; ++c) channels_[static_cast<size_t>(c)].link = NewLink(c);
}

WVRChannelPictures::~WVRChannelPictures() { TearDown(); }

std::unique_ptr<RendererLink> WVRChannelPictures::NewLink(int channel) {
  return std::make_unique<RendererLink>(
      loop_, [this, channel](std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
        return factory_(channel, std::move(picture), width, height);
      });
}

void WVRChannelPictures::YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height,
                                 int32_t channel) {
  if (!Valid(channel)) return;
  Channel& c = channels_[static_cast<size_t>(channel)];
  std::lock_guard<std::mutex> lock(c.mutex);
  // A refused delivery leaves both the counter and the stored size unchanged.
  if (!c.link || !c.link->Deliver(yuv, len, width, height)) return;
  // Width goes in the high 32 bits and height in the low 32, so one atomic store keeps a pair
  // consistent. For example, 1280x720 becomes (1280 << 32) | 720. The uint32_t casts stop sign
  // extension.
  c.last_size = static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 | static_cast<uint32_t>(height);
  ++c.pictures;
}

gl::GLViewController* WVRChannelPictures::renderer(int channel) const {
  if (!Valid(channel)) return nullptr;
  const Channel& c = channels_[static_cast<size_t>(channel)];
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.link ? c.link->renderer() : nullptr;
}

void WVRChannelPictures::Drop(int channel) {
  // Once torn down, Drop no longer makes links, so channels stay empty.
  if (!Valid(channel) || torn_down_) return;
  Channel& c = channels_[static_cast<size_t>(channel)];
  std::unique_ptr<RendererLink> old;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    old = std::exchange(c.link, NewLink(channel));
  }
  // No delivery can be inside the old link any more.
  if (old) old->TearDown();
}

void WVRChannelPictures::TearDown() {
  // A second call does nothing, so the destructor after an explicit TearDown is harmless.
  if (torn_down_) return;
  torn_down_ = true;
  for (Channel& c : channels_) {
    std::unique_ptr<RendererLink> old;
    {
      std::lock_guard<std::mutex> lock(c.mutex);
      // The slot is left null, so YUVData's null check drops every later picture.
      old = std::move(c.link);
    }
    if (old) old->TearDown();
  }
}

uint64_t WVRChannelPictures::pictures(int channel) const {
  return Valid(channel) ? channels_[static_cast<size_t>(channel)].pictures.load() : 0;
}

int WVRChannelPictures::last_width(int channel) const {
  return Valid(channel) ? static_cast<int>(channels_[static_cast<size_t>(channel)].last_size.load() >> 32) : 0;
}

int WVRChannelPictures::last_height(int channel) const {
  return Valid(channel)
             ? static_cast<int>(channels_[static_cast<size_t>(channel)].last_size.load() & 0xFFFFFFFFu)
             : 0;
}

}  // namespace qvt
