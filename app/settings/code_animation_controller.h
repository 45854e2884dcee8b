// The pairing page pushed while an alarm camera learns an accessory code:
// eight pictures looping every two seconds over a count-down from 15,
// after which the page closes itself (Back closes it sooner). It sends
// nothing and is not told of success: the screen below it keeps taking the
// camera's answers.
#pragma once

#include <memory>

#include "app/shell/qvt_view_controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace qvt {

class QVTCodeAnimationController : public QVTViewController {
 public:
  static constexpr int kCountFrom = 15;
  static constexpr int kFrames = 8;
  static constexpr Duration kLoopTime = std::chrono::seconds(2);
  static constexpr Duration kTick = std::chrono::seconds(1);

  QVTCodeAnimationController();

  // The seconds left as shown.
  int Count() const { return count_; }
  ui::ImageView* AnimationView() const { return animation_.get(); }
  ui::Label* CountLabel() const { return count_label_.get(); }

 protected:
  void ViewDidLoad() override;
  void ViewWillDisappear(bool animated) override;
  void LeaveScreen() override;

 private:
  void Tick();
  void Close();

  std::shared_ptr<ui::ImageView> animation_;
  std::shared_ptr<ui::Label> count_label_;
  std::shared_ptr<ui::Label> pairing_label_;
  Timer timer_;
  int count_ = kCountFrom;
};

}  // namespace qvt
