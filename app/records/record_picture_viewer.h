// The records screens' full-screen picture viewer: an alarm picture or a
// snapshot grows out of its thumbnail over a black backdrop, zooms with two
// fingers and moves with one, springs back inside the screen when a gesture
// ends (viewer_geometry.h), and shrinks back into the thumbnail on a tap.
#pragma once

#include <vector>

#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_controller.h"

namespace qvt {

class RecordPictureViewer {
 public:
  // The viewer lies over `host`'s view; the host's timers run its
  // animations and its life bounds the gestures' actions.
  explicit RecordPictureViewer(ui::ViewController& host) : host_(host) {}

  // Opens the image of `picture`, a view inside the host's view; nothing
  // while one is open or for a picture without an image. True if it opened.
  // The backdrop answers to "@fullBgView", the picture to "@fullImageView".
  bool Open(const ui::ImageView& picture);
  // The tap on the backdrop: shrinks the picture back into its thumbnail.
  void ImageActionTap2();

  ui::View* backdrop() const { return backdrop_.get(); }
  ui::ImageView* picture() const { return picture_.get(); }
  // The picture's size once opened, before any pinch; the zoom springs
  // back to it.
  double OriginalWidth() const { return OriginalWidth_; }
  double OriginalHeight() const { return OriginalHeight_; }
  // The thumbnail's frame in the host's view.
  const ui::Rect& frame_first() const { return frame_first_; }

 private:
  // The backdrop's pinch (zoom) and one-finger pan (move).
  void ImageViewPinch(ui::PinchGestureRecognizer& pinch);
  void ImageViewPan(ui::PanGestureRecognizer& pan);
  void AnimateSteps(const std::vector<ui::Rect>& steps);

  ui::ViewController& host_;
  ui::Rect frame_first_;
  std::shared_ptr<ui::View> backdrop_;
  std::shared_ptr<ui::ImageView> picture_;
  double OriginalWidth_ = 0;
  double OriginalHeight_ = 0;
};

}  // namespace qvt
