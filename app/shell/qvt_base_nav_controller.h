// The root navigation controller: portrait only.
#pragma once

#include <memory>

#include "platform/ui/navigation_controller.h"

namespace qvt {

class QVTBaseNavController : public ui::NavigationController {
 public:
  using ui::NavigationController::NavigationController;

  bool ShouldAutorotate() const override { return true; }
  int SupportedInterfaceOrientations() const override { return ui::Orientation::kPortrait; }
};

}  // namespace qvt
