// The system tab bar: one button per tab bar item along the bottom.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace qvt::ui {

// Declares a tab bar item model and the bar view that shows a list of such items. The bar holds
// its items as shared pointers and keeps the selection as a raw pointer to one of them. Each item
// keeps a non-owning pointer back to the bar it sits in. The two classes are friends, so the bar
// can reach an item's private state and an item can reach the bar's private rebuild and tap
// handling. Selection is reported to a weakly held delegate.
class TabBar;

class TabBarItem : public Trackable {
 public:
  explicit TabBarItem(std::string title = {}, Image image = {}, Image selected_image = {});

  const std::string& title() const { return title_; }
  void SetTitle(std::string t);
  const Image& image() const { return image_; }
  void SetImage(Image image);
  const Image& selected_image() const { return selected_image_; }
  void SetSelectedImage(Image image);
  int tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  const std::string& badge_value() const { return badge_; }
  void SetBadgeValue(std::string b);

 private:
  friend class TabBar;
  void Changed();

  std::string title_;
  Image image_;
  Image selected_image_;
  int tag_ = 0;
  std::string badge_;
  // Non-owning back pointer to the bar showing this item; null while the item is in no bar.
  TabBar* bar_ = nullptr;
};

class TabBarDelegate {
 public:
  virtual ~TabBarDelegate() = default;
  virtual void DidSelectItem(TabBar& /*bar*/, TabBarItem& /*item*/) {}
};

class TabBar : public View {
 public:
  // Fixed bar height in points. SizeThatFits returns it, and the tab bar controller uses it to pin
  // the bar to the bottom.
  static constexpr double kHeight = 49;

  explicit TabBar(Rect frame = {});
  ~TabBar() override;

  const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
  void SetItems(std::vector<std::shared_ptr<TabBarItem>> items);
  TabBarItem* selected_item() const { return selected_; }
  // As code sets it: no delegate call.
  void SetSelectedItem(TabBarItem* item);
  void SetDelegate(TabBarDelegate* d) { delegate_ = d; }
  const Image& background_image() const { return background_; }
  void SetBackgroundImage(Image image) { background_ = std::move(image); }

  void LayoutSubviews() override;
  // The proposed size is ignored: the width stays the bar's current bounds width.
  Size SizeThatFits(Size /*size*/) const override { return {bounds().width(), kHeight}; }
  void DescribeAttributes(std::vector<std::string>& out) const override;

 private:
  friend class TabBarItem;
  void Rebuild();
  void Tapped(size_t index);

  std::vector<std::shared_ptr<TabBarItem>> items_;
  // Kept alongside items_; the bar's own description is one button per item.
  std::vector<std::shared_ptr<Button>> buttons_;
  // Non-owning pointer, null when nothing is selected.
  TabBarItem* selected_ = nullptr;
  WeakRef<TabBarDelegate> delegate_;
  Image background_;
};

}  // namespace qvt::ui
