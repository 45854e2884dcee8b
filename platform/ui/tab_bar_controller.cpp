/*
 * Runs a list of child screens and shows one of them at a time, with the tab bar pinned along the
 * bottom of the root view. The list of screens is the source of truth. After each change, SyncBar
 * copies every screen's tab bar item into the bar, and Show swaps the previously selected child's
 * view for the new one. A tap on the bar reaches DidSelectItem, which asks the controller's
 * delegate before selecting. Screens dropped from the list lose their parent link and go to
 * ReleaseLater instead of being freed on the spot.
 */
#include "platform/ui/tab_bar_controller.h"

#include <algorithm>

#include "platform/ui/application.h"

namespace qvt::ui {

// Makes this controller the bar's delegate, so taps on bar items arrive in DidSelectItem.
TabBarController::TabBarController() : tab_bar_(std::make_shared<TabBar>()) { tab_bar_->SetDelegate(this); }

TabBarController::~TabBarController() {
  for (const auto& vc : tabs_) {
    // Only screens that still point at this controller are unlinked, so a screen already moved
    // elsewhere keeps its new parent.
    if (vc->parent_ == this) vc->parent_ = nullptr;
  }
}

ViewController* TabBarController::selected_view_controller() const {
  // Yields null for kNoTab and for any index that no longer fits the list.
  return selected_ >= 0 && selected_ < static_cast<int>(tabs_.size()) ? tabs_[selected_].get() : nullptr;
}

void TabBarController::SetViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool /*animated*/) {
  // Holds a strong reference while the old screens are released, when this controller is owned by
  // a shared_ptr.
  auto keep = weak_from_this().lock();
  // Null entries are dropped, so every later loop can dereference each tab.
  std::erase(vcs, nullptr);
  // Read before tabs_ is replaced, so the selection can follow the same screen to its new index
  // and Show can remove its view.
  ViewController* old_selected = selected_view_controller();
  auto old = std::move(tabs_);
  tabs_ = std::move(vcs);
  for (const auto& vc : tabs_) vc->parent_ = this;
  auto it = std::find_if(tabs_.begin(), tabs_.end(), [&](const auto& vc) { return vc.get() == old_selected; });
  // Example: the old selected screen moves from index 2 to 0, giving 0. If it is gone and three
  // screens remain, the result is 0. If the new list is empty, the result is kNoTab.
  selected_ = it != tabs_.end() ? static_cast<int>(it - tabs_.begin()) : (tabs_.empty() ? kNoTab : 0);
  SyncBar();
  // Runs while the old screens are still held in old, so the outgoing view is swapped out before
  // anything is released.
  Show(old_selected);
  for (const auto& vc : old) {
    // A screen that is also in the new list stays linked.
    if (std::find(tabs_.begin(), tabs_.end(), vc) != tabs_.end()) continue;
    if (vc->parent_ == this) vc->parent_ = nullptr;
    ReleaseLater(vc);
  }
}

void TabBarController::SetSelectedIndex(int index) {
  // Selecting the current index again still resyncs the bar and calls Show.
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  ViewController* old_selected = selected_view_controller();
  selected_ = index;
  SyncBar();
  Show(old_selected);
}

void TabBarController::SetSelectedViewController(const ViewController* vc) {
  auto it = std::find_if(tabs_.begin(), tabs_.end(), [&](const auto& t) { return t.get() == vc; });
  if (it != tabs_.end()) SetSelectedIndex(static_cast<int>(it - tabs_.begin()));
}

void TabBarController::DidSelectItem(TabBar& /*bar*/, TabBarItem& item) {
  // Matches by item identity, so a tapped item that belongs to no screen is ignored.
  auto it = std::find_if(tabs_.begin(), tabs_.end(), [&](const auto& vc) { return vc->tab_bar_item_ptr().get() == &item; });
  if (it == tabs_.end()) return;
  // A copy of the shared pointer keeps the screen alive through the delegate calls, even if they
  // change tabs_.
  const std::shared_ptr<ViewController> vc = *it;
  if (auto* d = delegate_.get(); d && !d->ShouldSelectViewController(*this, *vc)) {
    SyncBar();  // the bar goes back to the tab on show
    return;
  }
  SetSelectedIndex(static_cast<int>(it - tabs_.begin()));
  // The delegate is read again because it is held weakly and may have gone during selection.
  if (auto* d = delegate_.get()) d->DidSelectViewController(*this, *vc);
}

void TabBarController::SyncBar() {
  std::vector<std::shared_ptr<TabBarItem>> items;
  for (const auto& vc : tabs_) items.push_back(vc->tab_bar_item_ptr());
  tab_bar_->SetItems(std::move(items));
  ViewController* selected = selected_view_controller();
  // Setting the bar's selection from code calls no bar delegate, so this does not loop back into
  // DidSelectItem.
  tab_bar_->SetSelectedItem(selected ? &selected->tab_bar_item() : nullptr);
}

void TabBarController::Show(ViewController* old_selected) {
  SwapChildView(old_selected, selected_view_controller(), tab_bar_.get(), false);
}

void TabBarController::LoadView() {
  const Rect screen = Screen::Main().bounds();
  SetView(std::make_shared<View>(screen));
  // Full width at the bottom of the screen. Example: a 320x568 screen gives y = 568 - 49 = 519.
  tab_bar_->SetFrame({0, screen.height() - TabBar::kHeight, screen.width(), TabBar::kHeight});
  view_if_loaded()->AddSubview(tab_bar_);
  // First display: there is no previous child to remove.
  SwapChildView(nullptr, selected_view_controller(), tab_bar_.get(), false);
}

void TabBarController::ViewWillLayoutSubviews() {
  const Rect b = view_if_loaded()->bounds();
  // The bar is re-pinned to the bottom of the current bounds before the selected child is fitted
  // around it.
  tab_bar_->SetFrame({b.MinX(), b.MaxY() - TabBar::kHeight, b.width(), TabBar::kHeight});
  FitChildView(selected_view_controller());
}

}  // namespace qvt::ui
