/*
 * Runs the full-screen picture viewer. Open copies a thumbnail's image into a new image view on a
 * black backdrop and animates it from the thumbnail's frame to the fitted open frame. The
 * backdrop's tap, pinch and pan each act on that copy, and when a gesture ends they hand
 * viewer_geometry's list of corrective frames to AnimateSteps. ImageActionTap2 animates back to
 * the saved thumbnail frame and removes both views. backdrop_ being set is what marks the viewer
 * as open, and every handler checks it first.
 */
#include "app/records/record_picture_viewer.h"

#include "app/records/viewer_geometry.h"
#include "platform/ui/application.h"

namespace qvt {

using namespace qvt::ui;
namespace vg = viewer_geometry;

bool RecordPictureViewer::Open(const ImageView& picture) {
  if (backdrop_ || picture.image().empty()) return false;
  View& root = *host_.view();
  const Size screen = root.bounds().size;
  // The thumbnail's frame is converted into the root view's coordinates, so the opening starts
  // exactly over it and the closing can return there.
  frame_first_ = picture.ConvertRectTo(picture.bounds(), &root);

  backdrop_ = std::make_shared<View>(root.bounds());
  backdrop_->SetBackgroundColor(Color::Black());
  backdrop_->SetAlpha(0);
  auto close = std::make_shared<TapGestureRecognizer>();
  // The gestures are bound to host_, so they stop firing with the host. They capture `this`, so
  // the viewer must live as long as the host's view.
  close->AddTarget(&host_, [this](GestureRecognizer&) { ImageActionTap2(); });
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  pinch->AddTarget(&host_, [this](GestureRecognizer& g) { ImageViewPinch(static_cast<PinchGestureRecognizer&>(g)); });
  auto pan = std::make_shared<PanGestureRecognizer>();
  // One touch only, so a two-finger gesture goes to the pinch rather than moving the picture.
  pan->SetMaximumNumberOfTouches(1);
  pan->AddTarget(&host_, [this](GestureRecognizer& g) { ImageViewPan(static_cast<PanGestureRecognizer&>(g)); });
  backdrop_->AddGestureRecognizer(close);
  backdrop_->AddGestureRecognizer(pinch);
  backdrop_->AddGestureRecognizer(pan);
  backdrop_->SetOutletName("fullBgView");

  picture_ = std::make_shared<ImageView>(frame_first_);
  picture_->SetImage(picture.image());
  picture_->SetContentMode(ContentMode::kScaleAspectFit);
  picture_->SetUserInteractionEnabled(true);
  picture_->SetOutletName("fullImageView");
  backdrop_->AddSubview(picture_);
  root.AddSubview(backdrop_);

  const Rect open = vg::OpenFrame(picture.image().size(), screen);
  host_.Animate(Seconds(vg::kOpenSeconds),
                [this, open] {
                  picture_->SetFrame(open);
                  // The open size is recorded inside the animation block. It is the size pinch
                  // corrections spring back to, and it stays 0 until the block has run.
                  OriginalWidth_ = open.width();
                  OriginalHeight_ = open.height();
                  backdrop_->SetAlpha(1);
                },
                [](bool) { Application::Shared().SetStatusBarHidden(true); });
  return true;
}

void RecordPictureViewer::ImageActionTap2() {
  if (!backdrop_) return;
  Application::Shared().SetStatusBarHidden(false);
  auto backdrop = backdrop_;
  auto picture = picture_;
  // Clearing the members at once makes the viewer count as closed: a new Open is allowed, and the
  // pinch and pan handlers return early. The local copies keep both views alive until the closing
  // animation removes them.
  backdrop_.reset();
  picture_.reset();
  // The fading backdrop stops taking touches, so a second tap during the close cannot reach it.
  backdrop->SetUserInteractionEnabled(false);
  host_.Animate(Seconds(vg::kOpenSeconds),
                [backdrop, picture, first = frame_first_] {
                  backdrop->SetAlpha(0);
                  picture->SetFrame(first);
                },
                [backdrop, picture](bool) {
                  picture->RemoveFromSuperview();
                  backdrop->RemoveFromSuperview();
                });
}

void RecordPictureViewer::ImageViewPinch(PinchGestureRecognizer& pinch) {
  if (!picture_) return;
  const Size screen = host_.view()->bounds().size;
  switch (pinch.state()) {
    case GestureState::kBegan:
    case GestureState::kChanged:
      picture_->SetFrame(vg::Pinched(picture_->frame(), pinch.scale()));
      // The scale is reset to 1 after each change, so each callback applies only the step since
      // the last one, not the running total.
      pinch.SetScale(1);
      break;
    case GestureState::kEnded:
      AnimateSteps(vg::PinchEndCorrections(picture_->frame(), {OriginalWidth_, OriginalHeight_}, screen));
      break;
    default:
      break;
  }
}

void RecordPictureViewer::ImageViewPan(PanGestureRecognizer& pan) {
  if (!picture_) return;
  const Size screen = host_.view()->bounds().size;
  switch (pan.state()) {
    case GestureState::kBegan:
    case GestureState::kChanged:
      picture_->SetFrame(vg::Panned(picture_->frame(), pan.TranslationInView(backdrop_.get()), screen));
      // The translation is zeroed the same way, so Panned always receives a delta.
      pan.SetTranslation({0, 0}, backdrop_.get());
      break;
    case GestureState::kEnded:
      AnimateSteps(vg::PanEndCorrections(picture_->frame(), screen));
      break;
    default:
      break;
  }
}

void RecordPictureViewer::AnimateSteps(const std::vector<Rect>& steps) {
  // Each correction is an animation of its own, on the frame the one
  // before left.
  for (const Rect& step : steps) {
    // Each closure holds its own reference to the picture, so the view survives these animations
    // even if the viewer closes in the meantime.
    host_.Animate(Seconds(vg::kSpringSeconds), [picture = picture_, step] { picture->SetFrame(step); });
  }
}

}  // namespace qvt
