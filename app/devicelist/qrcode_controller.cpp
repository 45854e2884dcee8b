/*
 * Shows the camera picture under a centred square frame with shaded surroundings and reads QR
 * codes only inside that frame. The first code read goes to the delegate, and then the screen
 * dismisses. ViewDidLoad builds the overlay first and the capture session after it, and the
 * session's preview is put underneath at index 0. InterestRect maps the on-screen square to the
 * normalised part of the camera frame. Going to the background stops the session and leaves
 * without animation.
 */
#include "app/devicelist/qrcode_controller.h"

#include <algorithm>

#include "app/shell/theme.h"
#include "base/log.h"
#include "platform/core/image.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/media_file.h"
#include "platform/ui/sound.h"

namespace qvt {

using namespace qvt::ui;

QVTQRcodeController::~QVTQRcodeController() {
  // Stops notifications, then the session, then clears the output's delegate pointer to this
  // controller.
  StopObserving();
  if (session_) session_->StopRunning();
  if (output_) output_->SetDelegate(nullptr);
}

void QVTQRcodeController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  Observe(SystemNotification::kDidEnterBackground,
          [this](const Notification&) { RunOnMain([this] { BackToPreView(); }); });
  navBar()->SetHidden(true);
  view()->SetBackgroundColor(Color::Black());
  CreateQRUI();
  InitializationQRClass();
}

void QVTQRcodeController::CreateQRUI() {
  View& root = *view();
  const Rect b = root.bounds();
  // For bounds of 320 x 568 the frame sits at (70, 194) and is 180 square.
  const Rect scan((b.width() - kFrameSide) / 2, (b.height() - kFrameSide) / 2, kFrameSide, kFrameSide);
  frame_ = std::make_shared<View>(scan);
  frame_->SetBorderWidth(2);
  frame_->SetBorderColor(Color::White());
  root.AddSubview(frame_);

  // Shades above, below, left and right of the frame.
  const Rect shades[] = {
      Rect(0, 0, b.width(), scan.MinY()),
      Rect(0, scan.MaxY(), b.width(), b.height() - scan.MaxY()),
      Rect(0, scan.MinY(), scan.MinX(), kFrameSide),
      Rect(scan.MaxX(), scan.MinY(), b.width() - scan.MaxX(), kFrameSide),
  };
  // The left and right shades are only kFrameSide tall, so the four cover everything around the
  // frame without overlapping.
  for (const Rect& r : shades) {
    auto shade = std::make_shared<View>(r);
    shade->SetBackgroundColor(Color::Black());
    shade->SetAlpha(0.5);
    root.AddSubview(shade);
  }

  // The hint sits 60 points above the frame and is 50 tall.
  auto hint = std::make_shared<Label>(Rect(0, scan.MinY() - 60, b.width(), 50));
  hint->SetText(Localized("loc_ScanQRcode"));
  hint->SetTextColor(Color::White());
  hint->SetFont(Font::BoldSystem(kLargeFontSize));
  hint->SetTextAlignment(TextAlignment::kCenter);
  hint->SetNumberOfLines(0);
  root.AddSubview(hint);

  // The button is 150 wide, centred, and placed 40 below the frame.
  auto cancel = std::make_shared<Button>(ButtonType::kCustom, Rect((b.width() - 150) / 2, scan.MaxY() + 40, 150, 30));
  cancel->SetTitle(Localized("loc_Cancel"));
  cancel->SetTitleColor(Color::Blue());
  cancel->title_label().SetFont(Font::BoldSystem(kTitleFontSize));
  cancel->AddTarget(this, ControlEvent::kTouchUpInside, [this] { CancelBtnClick(); });
  root.AddSubview(cancel);
}

Rect QVTQRcodeController::InterestRect(Size view, Size frame, double side) {
  // Any zero or negative size gives the whole frame, (0, 0, 1, 1).
  if (view.width <= 0 || view.height <= 0 || frame.width <= 0 || frame.height <= 0) return Rect(0, 0, 1, 1);
  // Aspect fill: the frame scaled to cover the view, centred, the overflow cut.
  const double scale = std::max(view.width / frame.width, view.height / frame.height);
  // A negative value is the part of the scaled frame cut off at each side.
  const double shown_x = (view.width - frame.width * scale) / 2;
  const double shown_y = (view.height - frame.height * scale) / 2;
  // For a view of 200x200, a frame of 400x400 and a side of 180: scale is 0.5 and shown_x is 0, so
  // left = 10/0.5/400 = 0.05 and right = 0.05 + 180/0.5/400 = 0.95. The result is (0.05, 0.05,
  // 0.9, 0.9).
  const double left = ((view.width - side) / 2 - shown_x) / scale / frame.width;
  const double top = ((view.height - side) / 2 - shown_y) / scale / frame.height;
  const double right = left + side / scale / frame.width;
  const double bottom = top + side / scale / frame.height;
  // Clamping keeps the result inside the frame when the square reaches past the picture shown.
  const double x0 = std::clamp(left, 0.0, 1.0), y0 = std::clamp(top, 0.0, 1.0);
  const double x1 = std::clamp(right, 0.0, 1.0), y1 = std::clamp(bottom, 0.0, 1.0);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Size QVTQRcodeController::SourceFrameSize(const CaptureDevice& device) {
  // A still image is tried first, then a video file; a zero size makes InterestRect use the whole
  // frame.
  if (auto still = LoadImageFile(device.source())) return Size{static_cast<double>(still->width), static_cast<double>(still->height)};
  if (auto video = MediaFile::Open(device.source()); video && video->has_video()) {
    return Size{static_cast<double>(video->width()), static_cast<double>(video->height())};
  }
  return Size{0, 0};
}

void QVTQRcodeController::InitializationQRClass() {
  device_ = CaptureDevice::DefaultVideoDevice();
  output_ = std::make_shared<MetadataOutput>();
  output_->SetDelegate(this);
  const Size view_size = view()->bounds().size;
  // The area is fixed from the view's bounds at load time, before the session runs.
  output_->SetRectOfInterest(InterestRect(view_size, device_ ? SourceFrameSize(*device_) : Size{0, 0}));
  session_ = std::make_shared<CaptureSession>();
  session_->SetPreset("high");
  if (session_->CanAddInput(device_)) session_->AddInput(device_);
  if (session_->CanAddOutput(output_)) session_->AddOutput(output_);
  output_->SetMetadataObjectTypes({std::string(kMetadataObjectTypeQRCode)});
  auto preview = session_->MakePreviewView();
  preview->SetFrame(view()->bounds());
  preview_ = preview;
  // Index 0 puts the preview under the frame, shades, hint and button that CreateQRUI added
  // earlier.
  view()->InsertSubview(preview_, 0);
  session_->StartRunning();
}

void QVTQRcodeController::DidOutputMetadataObjects(MetadataOutput& /*output*/,
                                                   const std::vector<MetadataObject>& objects) {
  // An empty batch is ignored, and the session keeps running.
  if (objects.empty()) return;
  session_->StopRunning();
  // The session reads its first frame while the screen is still being
  // presented: the answer goes out from the main queue, as the camera's
  // callbacks always do.
  RunOnMain([this, text = objects.front().string_value] {
    // If the delegate is already gone, the screen still dismisses.
    if (QRcodeDelegate* d = delegate_.get()) d->DeliverIDWith(text);
    DismissViewController(true);
  });
}

void QVTQRcodeController::CancelBtnClick() { DismissViewController(true); }

void QVTQRcodeController::LeaveScreen() { DismissViewController(true); }

void QVTQRcodeController::BackToPreView() {
  if (session_) session_->StopRunning();
  // Dismisses without animation, unlike Cancel and LeaveScreen.
  DismissViewController(false);
}

}  // namespace qvt
