// The QR scanner: the camera's picture behind a 180-point frame with the
// rest shaded, QR codes only, inside the frame only; the first code read is
// handed to the opener once and the screen goes. Presented modally by the
// add form, which checked the camera and its permission first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/onboarding_views.h"
#include "app/shell/qvt_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/capture.h"
#include "platform/ui/label.h"

namespace qvt {

// Receives the text of the code read.
class QRcodeDelegate {
 public:
  virtual ~QRcodeDelegate() = default;
  virtual void DeliverIDWith(const std::string& /*text*/) {}
};

class QVTQRcodeController : public QVTViewController, public ui::MetadataOutputDelegate {
 public:
  static constexpr double kFrameSide = 180;

  QVTQRcodeController() = default;
  ~QVTQRcodeController() override;

  QRcodeDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(QRcodeDelegate* d) { delegate_ = d; }

  ui::CaptureSession* session() const { return session_.get(); }
  ui::MetadataOutput* output() const { return output_.get(); }
  const std::shared_ptr<ui::CaptureDevice>& device() const { return device_; }

  // The part of a camera frame (`frame` pixels, normalised result) that
  // an aspect-filled preview of `view` size shows inside the centred square
  // of `side` points; the whole frame when a size is unknown.
  static ui::Rect InterestRect(ui::Size view, ui::Size frame, double side = kFrameSide);
  // The size of the source's pictures; zero when it cannot be read.
  static ui::Size SourceFrameSize(const ui::CaptureDevice& device);

  void CancelBtnClick();
  void DidOutputMetadataObjects(ui::MetadataOutput& output, const std::vector<ui::MetadataObject>& objects) override;

  bool ShouldAutorotate() const override { return true; }
  int SupportedInterfaceOrientations() const override { return ui::Orientation::kPortrait; }

 protected:
  void ViewDidLoad() override;
  void LeaveScreen() override;

 private:
  void CreateQRUI();
  void InitializationQRClass();
  void BackToPreView();

  ui::WeakRef<QRcodeDelegate> delegate_;
  std::shared_ptr<ui::CaptureDevice> device_;
  std::shared_ptr<ui::MetadataOutput> output_;
  std::shared_ptr<ui::CaptureSession> session_;
  std::shared_ptr<ui::View> preview_;
  std::shared_ptr<ui::View> frame_;
};

}  // namespace qvt
