/*
 * Fills the root view with one picture, scaled to fill and named by the preferred language family.
 * The status bar stays hidden from ViewWillAppear until ViewWillDisappear shows it again.
 */
#include "app/shell/launch_image_controller.h"

#include "base/log.h"

#include "app/shell/preferred_language.h"
#include "platform/ui/application.h"

namespace qvt {

using namespace qvt::ui;

std::string QVTLaunchImageController::LaunchImageName() {
  switch (PreferredLanguageFamily()) {
    case LanguageFamily::kSimplifiedChinese:
      return "640x960chi";
    case LanguageFamily::kTraditionalChinese:
      return "繁体启动页";
    case LanguageFamily::kEnglish:
      break;
  }
  return "640x960eng";
}

void QVTLaunchImageController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  View& root = *view();
  root.SetBackgroundColor(Color::White());
  image_view_ = std::make_shared<ImageView>();
  // Sizing the bounds to the root and centring on the root's centre covers the root exactly,
  // whatever the root's origin.
  image_view_->SetBounds({0, 0, root.bounds().width(), root.bounds().height()});
  image_view_->SetCenter(root.bounds().Center());
  image_view_->SetContentMode(ContentMode::kScaleToFill);
  image_view_->SetImageNamed(LaunchImageName());
  root.AddSubview(image_view_);
  DebugPrint("Launch Image");
}

void QVTLaunchImageController::ViewWillAppear(bool animated) {
  ViewController::ViewWillAppear(animated);
  Application::Shared().SetStatusBarHidden(true, false);
}

void QVTLaunchImageController::ViewWillDisappear(bool animated) {
  ViewController::ViewWillDisappear(animated);
  // The status bar is shown again before the next screen appears, so that screen has it.
  Application::Shared().SetStatusBarHidden(false, false);
}

}  // namespace qvt
