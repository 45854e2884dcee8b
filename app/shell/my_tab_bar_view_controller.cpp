/*
 * Replaces the tab bar controller's own bar, which the constructor hides, with a background image
 * view across the bottom of the root view. It holds one QVTItemView per entry of kTabs. Each item
 * is tagged with its tab index and reports taps to this controller as its delegate.
 * PassSelectedIndex then switches the tab and finds items by that tag to set their look, and
 * ItemAt finds them the same way.
 */
#include "app/shell/my_tab_bar_view_controller.h"

#include <cmath>

#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

const MyTabBarViewController::Tab MyTabBarViewController::kTabs[kTabCount] = {
    {"loc_DeviceList", "index_bottom_icon_kits", "index_bottom_icon_kits_over"},
    {"loc_MyNews", "index_bottom_icon_cloud_default", "index_bottom_icon_cloud_over"},
    {"loc_About", "index_bottom_icon_info_default", "index_bottom_icon_info_over"},
};

MyTabBarViewController::MyTabBarViewController() {
  tab_bar().SetHidden(true);
  for (const Tab& tab : kTabs) lab_.emplace_back(tab.title_key);
}

double MyTabBarViewController::ItemX(int i, double width) {
  // In whole points: 5 on a 320-point screen.
  const double margin = std::floor((width - kTabCount * kItemWidth) / (kTabCount * 2));
  // Example: on a 320-point view the margin is floor((320 - 285) / 6) = 5. The items start at x 5,
  // 110 and 215, and the floor leaves the last 5 points unused.
  return kItemWidth * i + margin * (2 * i + 1);
}

void MyTabBarViewController::ViewDidLoad() {
  TabBarController::ViewDidLoad();
  CustomTabBar();
}

void MyTabBarViewController::ViewDidAppear(bool animated) {
  TabBarController::ViewDidAppear(animated);
  if (NavigationController* nav = navigation_controller()) nav->SetNavigationBarHidden(true, false);
}

void MyTabBarViewController::CustomTabBar() {
  View& root = *view();
  const Rect b = root.bounds();
  tabBarBG_ = std::make_shared<ImageView>(Rect(0, b.height() - kBarHeight, b.width(), kBarHeight));
  tabBarBG_->SetImageNamed("index_bottom_bg");
  tabBarBG_->SetUserInteractionEnabled(true);
  root.AddSubview(tabBarBG_);
  for (int i = 0; i < kTabCount; ++i) {
    const Tab& tab = kTabs[i];
    auto item = std::make_shared<QVTItemView>(Rect(ItemX(i, b.width()), 0, kItemWidth, kItemHeight));
    item->SetTag(i);
    item->setDelegate(this);
    item->itemImage()->SetImageNamed(tab.image);
    item->itemSelectedImage()->SetImageNamed(tab.selected_image);
    item->itemLabel()->SetText(Localized(tab.title_key));
    // The first tab starts in the selected look. Later changes go through PassSelectedIndex.
    item->SetSelectedLook(i == 0);
    tabBarBG_->AddSubview(item);
  }
}

void MyTabBarViewController::PassSelectedIndex(int index) {
  SetSelectedIndex(index);
  if (!tabBarBG_) return;
  for (const auto& sub : tabBarBG_->subviews()) {
    if (auto* item = dynamic_cast<QVTItemView*>(sub.get())) item->SetSelectedLook(item->tag() == index);
  }
}

QVTItemView* MyTabBarViewController::ItemAt(int index) const {
  if (!tabBarBG_) return nullptr;
  for (const auto& sub : tabBarBG_->subviews()) {
    if (auto* item = dynamic_cast<QVTItemView*>(sub.get()); item && item->tag() == index) return item;
  }
  return nullptr;
}

}  // namespace qvt
