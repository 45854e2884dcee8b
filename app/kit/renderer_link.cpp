#include "app/kit/renderer_link.h"

namespace qvt {

RendererLink::RendererLink(MainLoop& loop, Factory factory) : loop_(loop), factory_(std::move(factory)) {}

RendererLink::~RendererLink() { TearDown(); }

bool RendererLink::Deliver(const uint8_t* data, int32_t len, int32_t width, int32_t height) {
  if (picture_->Write(data, len, width, height) != YUVPictureSlot::WriteResult::kAccepted) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Posted under the lock, so TearDown either sees the job to cancel or
  // stops us from posting it.
  if (!torn_down_ && !create_posted_) {
    create_posted_ = true;
    loop_.RunAsync([this, width, height] { Create(width, height); }, &jobs_);
  }
  return true;
}

void RendererLink::Create(int width, int height) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (torn_down_ || renderer_) return;
  }
  renderer_ = factory_(picture_, width, height);
}

void RendererLink::TearDown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    torn_down_ = true;
  }
  picture_->Close();
  jobs_.CancelAll();
  renderer_.reset();
}

}  // namespace qvt
