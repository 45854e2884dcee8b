#include "platform/ui/video_view.h"

namespace qvt::ui {

VideoView::VideoView(Rect frame) : View(frame) { SetBackgroundColor(Color::Black()); }

void VideoView::SetPicture(qvt::Image picture) {
  auto shared = std::make_shared<const qvt::Image>(std::move(picture));
  std::lock_guard<std::mutex> lock(mutex_);
  picture_ = std::move(shared);
  ++count_;
}

void VideoView::ClearPicture() {
  std::lock_guard<std::mutex> lock(mutex_);
  picture_.reset();
}

std::shared_ptr<const qvt::Image> VideoView::LatestPicture() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return picture_;
}

int64_t VideoView::pictures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

void VideoView::DescribeAttributes(std::vector<std::string>& out) const {
  View::DescribeAttributes(out);
  if (auto p = LatestPicture()) out.push_back("picture=" + std::to_string(p->width) + "x" + std::to_string(p->height));
}

}  // namespace qvt::ui
