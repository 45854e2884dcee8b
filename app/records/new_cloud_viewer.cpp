// The browser's full-screen picture viewer: an alarm picture or a snapshot
// grows out of its thumbnail over a black backdrop, zooms with two fingers
// and moves with one, springs back inside the screen when a gesture ends
// (viewer_geometry.h), and shrinks back into the thumbnail on a tap.
#include "app/records/cloud_cells.h"
#include "app/records/new_cloud_controller.h"
#include "app/records/viewer_geometry.h"
#include "platform/ui/application.h"

namespace qvt {

using namespace qvt::ui;
namespace vg = viewer_geometry;

void QVTNewCloudController::ImageActionTap(GestureRecognizer& tap) {
  HideSaveBubble();
  // The viewer's backdrop doubles as the "open" flag, so a tap while one is showing does nothing.
  // Only a row picture in the visible alarm or snapshot table opens it, and only if that picture
  // is tagged kRowPictureTag and holds an image.
  if (fullBgView_) return;  // one viewer at a time
  if (visible_ != kAlarmList && visible_ != kImageList) return;
  auto* picture = dynamic_cast<ImageView*>(tap.view());
  if (!picture || picture->tag() != kRowPictureTag || picture->image().empty()) return;
  // Only a picture of a row of the list on screen.
  if (!picture->IsDescendantOf(tables_[visible_].get())) return;

  View& root = *view();
  const Size screen = root.bounds().size;
  // The thumbnail's rect in root coordinates is kept so that closing shrinks the picture back onto
  // exactly this spot.
  frame_first_ = picture->ConvertRectTo(picture->bounds(), &root);

  fullBgView_ = std::make_shared<View>(root.bounds());
  fullBgView_->SetBackgroundColor(Color::Black());
  fullBgView_->SetAlpha(0);
  auto close = std::make_shared<TapGestureRecognizer>();
  close->AddTarget(this, [this](GestureRecognizer&) { ImageActionTap2(); });
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  pinch->AddTarget(this, [this](GestureRecognizer& g) { ImageViewPinch(static_cast<PinchGestureRecognizer&>(g)); });
  auto pan = std::make_shared<PanGestureRecognizer>();
  // The pan takes one finger only, so two-finger touches are left to the pinch.
  pan->SetMaximumNumberOfTouches(1);
  pan->AddTarget(this, [this](GestureRecognizer& g) { ImageViewPan(static_cast<PanGestureRecognizer&>(g)); });
  fullBgView_->AddGestureRecognizer(close);
  fullBgView_->AddGestureRecognizer(pinch);
  fullBgView_->AddGestureRecognizer(pan);

  fullImageView_ = std::make_shared<ImageView>(frame_first_);
  fullImageView_->SetImage(picture->image());
  fullImageView_->SetContentMode(ContentMode::kScaleAspectFit);
  fullImageView_->SetUserInteractionEnabled(true);
  fullBgView_->AddSubview(fullImageView_);
  root.AddSubview(fullBgView_);

  // OpenFrame fits the image's own size to the screen. The size it gives is stored as the original
  // size, which the pinch-end corrections compare the zoomed frame against.
  const Rect open = vg::OpenFrame(picture->image().size(), screen);
  Animate(Seconds(vg::kOpenSeconds),
          [this, open] {
            fullImageView_->SetFrame(open);
            OriginalWidth_ = open.width();
            OriginalHeight_ = open.height();
            fullBgView_->SetAlpha(1);
          },
          [](bool) { Application::Shared().SetStatusBarHidden(true); });
}

// Both members are cleared before the fade starts, so the pinch and pan handlers stop at once and
// a second tap is ignored. The captured copies keep both views alive until the completion removes
// them.
void QVTNewCloudController::ImageActionTap2() {
  if (!fullBgView_) return;
  Application::Shared().SetStatusBarHidden(false);
  auto backdrop = fullBgView_;
  auto picture = fullImageView_;
  fullBgView_.reset();
  fullImageView_.reset();
  // The fading backdrop takes no more touches, so no gesture can reach it while it animates away.
  backdrop->SetUserInteractionEnabled(false);
  Animate(Seconds(vg::kOpenSeconds),
          [backdrop, picture, first = frame_first_] {
            backdrop->SetAlpha(0);
            picture->SetFrame(first);
          },
          [backdrop, picture](bool) {
            picture->RemoveFromSuperview();
            backdrop->RemoveFromSuperview();
          });
}

void QVTNewCloudController::ImageViewPinch(PinchGestureRecognizer& pinch) {
  if (!fullImageView_) return;
  const Size screen = view()->bounds().size;
  switch (pinch.state()) {
    case GestureState::kBegan:
    case GestureState::kChanged:
      fullImageView_->SetFrame(vg::Pinched(fullImageView_->frame(), pinch.scale()));
      // Resetting the scale after each event makes every change relative to the last one. A pinch
      // that reports 1.2 and then 1.3 grows the frame by 1.2 and then by about 1.083, not by 1.3
      // on top of 1.2.
      pinch.SetScale(1);
      break;
    case GestureState::kEnded:
      // When the fingers lift, the frame is corrected back toward the original size and the screen
      // in one or more animated steps.
      AnimateSteps(vg::PinchEndCorrections(fullImageView_->frame(), OriginalSize(), screen));
      break;
    default:
      break;
  }
}

void QVTNewCloudController::ImageViewPan(PanGestureRecognizer& pan) {
  if (!fullImageView_) return;
  const Size screen = view()->bounds().size;
  switch (pan.state()) {
    case GestureState::kBegan:
    case GestureState::kChanged:
      fullImageView_->SetFrame(vg::Panned(fullImageView_->frame(), pan.TranslationInView(fullBgView_.get()), screen));
      // Zeroing the translation makes each event move the picture only by the distance since the
      // previous event.
      pan.SetTranslation({0, 0}, fullBgView_.get());
      break;
    case GestureState::kEnded:
      AnimateSteps(vg::PanEndCorrections(fullImageView_->frame(), screen));
      break;
    default:
      break;
  }
}

void QVTNewCloudController::AnimateSteps(const std::vector<Rect>& steps) {
  // Each correction is an animation of its own, on the frame the one
  // before left.
  for (const Rect& step : steps) {
    // Each animation captures its own reference to the picture, so it still runs even if the
    // viewer closes meanwhile. An empty step list starts nothing.
    Animate(Seconds(vg::kSpringSeconds), [picture = fullImageView_, step] { picture->SetFrame(step); });
  }
}

}  // namespace qvt
