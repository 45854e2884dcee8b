/*
 * Keeps a stack of screens under one navigation bar. Every change to the stack (push, pop, pop-to,
 * replace, remove) copies the old stack, edits stack_, and passes the copy to Transition.
 * Transition updates the bar's items and, once the view is loaded, swaps in the new top screen's
 * view and slides it into place. The controller is the parent_ of each stacked screen and clears
 * that link when a screen leaves; leaving screens are released through ReleaseLater. The bar's
 * back button reaches PopViewController through ShouldPopItem, and delegate callbacks come before
 * and after each change of top screen.
 */
#include "platform/ui/navigation_controller.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/animation.h"
#include "platform/ui/application.h"

namespace qvt::ui {

namespace {
// The bar's frame covers the status bar as well as its own content, so its height is the sum of
// the two.
constexpr double kBarHeight = Screen::kStatusBarHeight + NavigationBar::kContentHeight;
// How far the screen under a push moves left, as a part of the width.
constexpr double kBehindShift = 0.3;
}

NavigationController::NavigationController()
    : bar_(std::make_shared<NavigationBar>(Rect(0, 0, Screen::Main().bounds().width(), kBarHeight))) {
  // Back-button requests from the bar come to ShouldPopItem below.
  bar_->SetDelegate(this);
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : NavigationController() {
  // A null root leaves the stack empty instead of holding a null entry.
  if (root) SetViewControllers({std::move(root)});
}

NavigationController::~NavigationController() {
  for (const auto& vc : stack_) {
    // Screens that another container has since taken over keep their parent.
    if (vc->parent_ == this) vc->parent_ = nullptr;
  }
}

// Starts from what this controller presents, else the top screen, then follows the presentation
// chain to its end. For example, top A presenting B, which presents C, gives C. Returns null on an
// empty stack with nothing presented.
ViewController* NavigationController::visible_view_controller() const {
  ViewController* shown = presented_view_controller();
  if (!shown) shown = top_view_controller();
  while (shown && shown->presented_view_controller()) shown = shown->presented_view_controller();
  return shown;
}

void NavigationController::PushViewController(std::shared_ptr<ViewController> vc, bool animated) {
  // Refuses a null screen, one that already has a parent or is presented, one already on the
  // stack, and any navigation controller; a refusal only logs.
  if (!vc || vc->parent_ || vc->presenting_view_controller() ||
      std::find(stack_.begin(), stack_.end(), vc) != stack_.end() ||
      dynamic_cast<NavigationController*>(vc.get())) {
    std::fprintf(stderr, "ui: %s cannot be pushed\n", vc ? vc->TypeName().c_str() : "nothing");
    return;
  }
  // The copy lets Transition find the old top and tell a push from a pop.
  auto old = stack_;
  vc->parent_ = this;
  stack_.push_back(std::move(vc));
  Transition(old, animated);
}

std::shared_ptr<ViewController> NavigationController::PopViewController(bool animated) {
  // A stack of zero or one screen has nothing below the top to go back to.
  if (stack_.size() < 2) return nullptr;
  // Pops to the second screen from the top, so the popped list holds only the old top.
  auto popped = PopToViewController(stack_[stack_.size() - 2].get(), animated);
  return popped.empty() ? nullptr : popped.front();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::PopToRootViewController(bool animated) {
  if (stack_.empty()) return {};
  return PopToViewController(stack_.front().get(), animated);
}

void NavigationController::RemoveViewController(const ViewController* vc, bool animated) {
  // The top is popped with the usual transition. A deeper screen is cut out by rebuilding the
  // stack without animation, and the top stays the same, so Transition skips the view swap.
  if (top_view_controller() == vc) {
    PopViewController(animated);
    return;
  }
  auto stack = stack_;
  std::erase_if(stack, [vc](const auto& s) { return s.get() == vc; });
  SetViewControllers(std::move(stack), false);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::PopToViewController(const ViewController* vc,
                                                                                         bool animated) {
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto& s) { return s.get() == vc; });
  // Does nothing when vc is not on the stack or is already the top; the empty result means nothing
  // was popped.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  // Keeps this controller alive until the method returns, even if dropping a screen releases the
  // last outside owner.
  auto keep = weak_from_this().lock();
  auto old = stack_;
  // Listed from bottom to top, so front() is the screen just above vc.
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  stack_.erase(it + 1, stack_.end());
  Transition(old, animated);
  for (const auto& p : popped) {
    p->parent_ = nullptr;
    // A screen popping itself from inside its own call is not freed under that call.
    ReleaseLater(p);
  }
  return popped;
}

void NavigationController::SetViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
  auto keep = weak_from_this().lock();
  auto old = stack_;
  // Null entries are dropped before any of them is used.
  std::erase(vcs, nullptr);
  for (const auto& vc : vcs) vc->parent_ = this;
  stack_ = std::move(vcs);
  Transition(old, animated);
  // Only screens missing from the new stack are unlinked and released. The parent check leaves
  // alone a screen that another container already owns.
  for (const auto& vc : old) {
    if (std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) continue;
    if (vc->parent_ == this) vc->parent_ = nullptr;
    ReleaseLater(vc);
  }
}

void NavigationController::SetNavigationBarHidden(bool hidden, bool /*animated*/) {
  // Kept so that LoadView can apply it to the bar and navigation_bar_hidden can report it; the
  // animated flag is ignored.
  bar_hidden_ = hidden;
  bar_->SetHidden(hidden);
}

bool NavigationController::ShouldPopItem(NavigationBar& bar, NavigationItem& /*item*/) {
  // A bar other than this controller's own gets the default answer and pops the item itself.
  if (&bar != bar_.get()) return true;
  PopViewController(true);
  return false;  // the stack change has set the bar's items already
}

void NavigationController::LoadView() {
  SetView(std::make_shared<View>(Screen::Main().bounds()));
  bar_->SetHidden(bar_hidden_);
  view_if_loaded()->AddSubview(bar_);
  // Puts the current top screen's view into the new view next to the bar, without animation.
  SwapChildView(nullptr, top_view_controller(), bar_.get(), false);
}

void NavigationController::ViewWillLayoutSubviews() {
  const Rect b = view_if_loaded()->bounds();
  // The bar is pinned to the top edge at full width; for example, bounds 375 wide give a bar 375
  // by kBarHeight at the origin.
  bar_->SetFrame({b.MinX(), b.MinY(), b.width(), kBarHeight});
  FitChildView(top_view_controller());
}

void NavigationController::Transition(const std::vector<std::shared_ptr<ViewController>>& old_stack,
                                      bool animated) {
  std::vector<std::shared_ptr<NavigationItem>> items;
  // The bar's items are rebuilt from the whole stack even before the view loads, so the bar always
  // matches stack_.
  for (const auto& vc : stack_) items.push_back(vc->navigation_item_ptr());
  bar_->SetItems(std::move(items), animated);
  // With no view yet, LoadView inserts the top screen later.
  if (!IsViewLoaded()) return;
  ViewController* old_top = old_stack.empty() ? nullptr : old_stack.back().get();
  ViewController* new_top = top_view_controller();
  // The top did not change (a screen was removed from below), so there is no screen to show.
  if (old_top == new_top) return;
  if (new_top) {
    if (auto* d = delegate_.get()) d->WillShowViewController(*this, *new_top, animated);
  }
  View* root = view_if_loaded();
  std::shared_ptr<View> leaving;
  // Animates only when both screens exist and the window is shown. leaving keeps the old view
  // alive so it can slide out after SwapChildView takes it out.
  if (animated && old_top && new_top && internal::ShownWindow(root->window())) {
    if (View* v = old_top->view_if_loaded(); v && v->superview() == root) leaving = v->shared_from_this();
  }
  SwapChildView(old_top, new_top, bar_.get(), animated);
  if (leaving && new_top->view()->superview() == root) {
    // A push slides the new screen in from the right over the old one,
    // which drifts left; a pop slides the old one off to the right.
    const bool back = std::find_if(old_stack.begin(), old_stack.end(),
                                   [&](const auto& vc) { return vc.get() == new_top; }) != old_stack.end();
    View& shown = *new_top->view();
    const double w = root->bounds().width();
    const Point end = shown.center();
    // With width 320, a push starts the new view 320 to the right and the old view drifts 96 left.
    // A pop starts the uncovered view 96 to the left, and the old view slides 320 right.
    shown.SetCenter({end.x + (back ? -w * kBehindShift : w), end.y});
    Animate(kTransitionDuration, [&shown, end] { shown.SetCenter(end); });
    // The leaving view is layered next to the bar on a pop and next to the incoming view on a
    // push.
    const View* in_front_of = back ? bar_.get() : &shown;
    AnimateDeparture(*root, leaving, in_front_of, {{}, {back ? w : -w * kBehindShift, 0}, 1, 1, kTransitionDuration});
  }
  if (new_top) {
    // This runs right after the swap starts, not when the slide ends.
    if (auto* d = delegate_.get()) d->DidShowViewController(*this, *new_top, animated);
  }
}

}  // namespace qvt::ui
