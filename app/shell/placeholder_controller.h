// The screen of a role that no screen library fills yet: the base screen's
// bar titled with the role's name and one line saying the screen is not
// there. Its back item leaves it as the role's screen would leave: a pushed
// one pops, a presented one is dismissed, an overlay asks the app delegate
// to close it.
#pragma once

#include <memory>

#include "app/shell/qvt_view_controller.h"
#include "app/shell/screen_router.h"
#include "platform/ui/label.h"

namespace qvt {

class QVTPlaceholderController : public QVTViewController {
 public:
  QVTPlaceholderController(ScreenRole role, ScreenArgs args);

  ScreenRole role() const { return role_; }
  const ScreenArgs& args() const { return args_; }

 protected:
  void ViewDidLoad() override;
  void LeaveScreen() override;

 private:
  ScreenRole role_;
  ScreenArgs args_;
  std::shared_ptr<ui::Label> message_;
};

}  // namespace qvt
