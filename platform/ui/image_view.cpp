/*
 * Cycles frames on a repeating timer. StartAnimating derives a step for each frame from the cycle
 * duration, and Tick advances frame_ and counts cycles until the repeat count is reached.
 * DisplayedImage shows the current frame while animating, otherwise the highlighted image when set
 * and highlighted, otherwise the plain image.
 */
#include "platform/ui/image_view.h"

namespace qvt::ui {

ImageView::ImageView(Rect frame) : View(frame) { SetUserInteractionEnabled(false); }

ImageView::ImageView(Image image) : ImageView(Rect({0, 0}, image.size())) { image_ = std::move(image); }

void ImageView::SetAnimationImages(std::vector<Image> images) {
  const bool was_animating = IsAnimating();
  StopAnimating();
  frames_ = std::move(images);
  // Restarting begins again at frame 0 with the new frames.
  if (was_animating) StartAnimating();
}

void ImageView::StartAnimating() {
  if (IsAnimating() || frames_.empty()) return;
  const auto n = static_cast<int64_t>(frames_.size());
  // For example, 4 frames with duration 0 give a 4/30 s cycle and a 1/30 s step; a 2 s duration
  // gives a 0.5 s step.
  Duration cycle = duration_ > Duration::zero() ? duration_ : Seconds(1.0 / 30) * n;
  Duration step = cycle / n;
  // Dividing a very short cycle can give zero; one tick of Duration is the lowest step.
  if (step <= Duration::zero()) step = Duration(1);
  frame_ = 0;
  cycles_done_ = 0;
  cycle_ = ScheduleTimer(step, true, [this] { Tick(); });
}

void ImageView::StopAnimating() {
  if (!cycle_) return;
  cycle_.Invalidate();
  cycle_ = Timer();
  frame_ = 0;
}

void ImageView::Tick() {
  if (frames_.empty()) return StopAnimating();
  // It returns while frames remain and counts a cycle on wrapping: with 3 frames and a repeat
  // count of 2, the timer stops on the sixth tick.
  if (++frame_ < frames_.size()) return;
  frame_ = 0;
  ++cycles_done_;
  if (repeat_count_ > 0 && cycles_done_ >= repeat_count_) StopAnimating();
}

const Image& ImageView::DisplayedImage() const {
  if (IsAnimating() && frame_ < frames_.size()) return frames_[frame_];
  if (highlighted_ && highlighted_image_) return highlighted_image_;
  return image_;
}

Size ImageView::SizeThatFits(Size /*size*/) const {
  const Image& shown = DisplayedImage();
  return shown ? shown.size() : Size{};
}

void ImageView::DescribeAttributes(std::vector<std::string>& out) const {
  View::DescribeAttributes(out);
  const Image& shown = DisplayedImage();
  if (!shown.empty() || !shown.name().empty()) out.push_back("image=" + shown.Describe());
  if (IsAnimating()) {
    out.push_back("animating=" + std::to_string(frame_ + 1) + "/" + std::to_string(frames_.size()));
  }
}

}  // namespace qvt::ui
