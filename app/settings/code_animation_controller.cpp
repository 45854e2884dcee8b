/*
 * Shows the pairing animation with a count-down under it. `ViewDidLoad` builds the looping
 * pictures and the labels, then starts a repeating timer. `Tick` lowers the count and closes the
 * page at zero. `Close` stops the timer and takes the page off the navigation stack.
 * `ViewWillDisappear` stops the timers and the animation only when the page has actually left the
 * stack.
 */
#include "app/settings/code_animation_controller.h"

#include <algorithm>
#include <vector>

#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

QVTCodeAnimationController::QVTCodeAnimationController() { SetTitle(Localized("loc_Pair")); }

void QVTCodeAnimationController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  View& root = *view();
  root.SetBackgroundColor(Color::White());
  ShowBar("loc_Pair");
  const Rect b = root.bounds();
  const double width = b.width();

  const double picture_width = 0.8 * width;
  // The picture keeps a 431:162 width-to-height ratio. For example, a width of 375 gives a picture
  // 300 wide and about 112.8 high.
  const double picture_height = picture_width * 162 / 431;
  animation_ = std::make_shared<ImageView>(Rect(0, 0, picture_width, picture_height));
  animation_->SetCenter(b.Center());
  animation_->SetAnimationImages(ui::Image::NamedFrames("smart_con%d", 1, kFrames));
  animation_->SetAnimationDuration(kLoopTime);
  root.AddSubview(animation_);
  animation_->StartAnimating();

  const double side = 0.12 * width;
  const double below = animation_->frame().MaxY() + 10;
  // The count sits just below the picture, roughly centred, starting from the current `count_`.
  count_label_ = std::make_shared<Label>(Rect(0.45 * width, below, side, side), std::to_string(count_));
  count_label_->SetFont(Font::BoldSystem(0.08 * width));
  count_label_->SetTextColor(Color::Gray());
  count_label_->SetTextAlignment(TextAlignment::kCenter);
  root.AddSubview(count_label_);

  pairing_label_ = std::make_shared<Label>(Rect(0, count_label_->frame().MaxY(), width, 50),
                                           Localized("loc_PairingCamera"));
  pairing_label_->SetTextColor(Color::Gray());
  pairing_label_->SetTextAlignment(TextAlignment::kCenter);
  root.AddSubview(pairing_label_);

  // The timer repeats until it is invalidated when the page closes or cancelled when the page
  // leaves the stack.
  timer_ = ScheduleTimer(kTick, true, [this] { Tick(); });
}

void QVTCodeAnimationController::Tick() {
  // The count never goes below 0, so a tick after it reaches zero still shows 0.
  count_ = std::max(0, count_ - 1);
  if (count_label_) count_label_->SetText(std::to_string(count_));
  // Reaching zero takes the page off the stack.
  if (count_ == 0) Close();
}

// Leaving the screen follows the same path as the count-down reaching zero.
void QVTCodeAnimationController::LeaveScreen() { Close(); }

void QVTCodeAnimationController::Close() {
  // The timer is stopped first, so no tick can follow the removal.
  timer_.Invalidate();
  NavigationController* nav = navigation_controller();
  // A page outside any navigation controller just stops its timer.
  if (!nav) return;
  nav->RemoveViewController(this, true);
}

void QVTCodeAnimationController::ViewWillDisappear(bool animated) {
  QVTViewController::ViewWillDisappear(animated);
  NavigationController* nav = navigation_controller();
  const bool in_stack = nav && std::any_of(nav->view_controllers().begin(), nav->view_controllers().end(),
                                           [this](const auto& vc) { return vc.get() == this; });
  // A page still on the stack is only covered by another page, so the count-down and the animation
  // keep running.
  if (in_stack) return;
  // Off the stack: the count-down and the pictures stop with the page.
  CancelTimers();
  if (animation_) animation_->StopAnimating();
}

}  // namespace qvt
