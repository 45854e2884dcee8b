// A view that shows a picture, or cycles through pictures on the main
// loop's clock.
#pragma once

#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace qvt::ui {

class ImageView : public View {
 public:
  explicit ImageView(Rect frame = {});
  // As large as the picture.
  explicit ImageView(Image image);

  const Image& image() const { return image_; }
  void SetImage(Image image) { image_ = std::move(image); }
  // Shorthand for SetImage(Image::Named(name)).
  void SetImageNamed(std::string_view name) { image_ = Image::Named(name); }
  const Image& highlighted_image() const { return highlighted_image_; }
  void SetHighlightedImage(Image image) { highlighted_image_ = std::move(image); }
  bool highlighted() const { return highlighted_; }
  void SetHighlighted(bool on) { highlighted_ = on; }

  // Frame cycling: the pictures are shown in turn, the whole cycle taking
  // `duration` (0: a thirtieth of a second a picture), `repeat_count`
  // cycles (0: without end); then the plain image shows again.
  const std::vector<Image>& animation_images() const { return frames_; }
  void SetAnimationImages(std::vector<Image> images);
  Duration animation_duration() const { return duration_; }
  void SetAnimationDuration(Duration d) { duration_ = d; }
  int animation_repeat_count() const { return repeat_count_; }
  void SetAnimationRepeatCount(int n) { repeat_count_ = n < 0 ? 0 : n; }
  void StartAnimating();
  void StopAnimating();
  bool IsAnimating() const { return static_cast<bool>(cycle_); }
  // Index of the picture on show while animating.
  size_t current_frame() const { return frame_; }

  // What is on show now.
  const Image& DisplayedImage() const;

  Size SizeThatFits(Size size) const override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

 private:
  void Tick();

  Image image_;
  Image highlighted_image_;
  bool highlighted_ = false;
  std::vector<Image> frames_;
  Duration duration_{0};
  int repeat_count_ = 0;
  Timer cycle_;
  size_t frame_ = 0;
  int cycles_done_ = 0;
};

}  // namespace qvt::ui
