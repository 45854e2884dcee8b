// The launch picture, the window's root for the first three seconds: one
// picture over the whole view, chosen by the user's language, with the
// status bar hidden while it shows.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/image_view.h"
#include "platform/ui/view_controller.h"

namespace qvt {

class QVTLaunchImageController : public ui::ViewController {
 public:
  // "640x960chi", "繁体启动页" or "640x960eng".
  static std::string LaunchImageName();

  bool ShouldAutorotate() const override { return true; }
  int SupportedInterfaceOrientations() const override { return ui::Orientation::kPortrait; }

  const std::shared_ptr<ui::ImageView>& imageView() const { return image_view_; }

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;

 private:
  std::shared_ptr<ui::ImageView> image_view_;
};

}  // namespace qvt
