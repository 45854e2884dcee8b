// The root of the navigation controller: a tab bar controller whose system
// tab bar is hidden and replaced by a 49-point bar of three QVTItemViews
// (device list, messages, about). Every time it comes on screen it hides
// the navigation controller's bar, so a pushed screen that showed it
// leaves it hidden again once popped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/qvt_item_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/tab_bar_controller.h"

namespace qvt {

class MyTabBarViewController : public ui::TabBarController, public QVTItemViewDelegate {
 public:
  static constexpr double kBarHeight = 49;
  static constexpr double kItemWidth = 95;
  static constexpr double kItemHeight = 45;
  static constexpr int kTabCount = 3;

  // One tab of the bar: its title key and pictures.
  struct Tab {
    const char* title_key;
    const char* image;
    const char* selected_image;
  };
  static const Tab kTabs[kTabCount];

  // Hides the system tab bar.
  MyTabBarViewController();

  const std::shared_ptr<ui::ImageView>& tabBarBG() const { return tabBarBG_; }
  void setTabBarBG(std::shared_ptr<ui::ImageView> bar) { tabBarBG_ = std::move(bar); }
  // The three title keys.
  const std::vector<std::string>& lab() const { return lab_; }

  // Builds the custom bar (the view's load runs it).
  void CustomTabBar();
  // Selects tab `index` and gives every item its look.
  void PassSelectedIndex(int index) override;

  // The item of tab `index` on the bar, or null.
  QVTItemView* ItemAt(int index) const;

  // The x of item i on a view `width` wide: the free width is spread as
  // equal margins (whole points) on both sides of every item.
  static double ItemX(int i, double width);

 protected:
  void ViewDidLoad() override;
  void ViewDidAppear(bool animated) override;

 private:
  std::shared_ptr<ui::ImageView> tabBarBG_;
  std::vector<std::string> lab_;
};

}  // namespace qvt
