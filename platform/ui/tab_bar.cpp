/*
 * Tab bar items hold a title, images, a badge and a tag, and point back to the bar that shows
 * them. Any change to an item makes that bar discard and recreate every button. The bar builds one
 * Button per item, laid out in equal-width columns, and marks the selected one by pointer identity
 * with selected_. A tapped button selects its item and then tells the delegate.
 */
#include "platform/ui/tab_bar.h"

namespace qvt::ui {

TabBarItem::TabBarItem(std::string title, Image image, Image selected_image)
    : title_(std::move(title)), image_(std::move(image)), selected_image_(std::move(selected_image)) {}

void TabBarItem::SetTitle(std::string t) {
  title_ = std::move(t);
  Changed();
}

void TabBarItem::SetImage(Image image) {
  image_ = std::move(image);
  Changed();
}

void TabBarItem::SetSelectedImage(Image image) {
  selected_image_ = std::move(image);
  Changed();
}

void TabBarItem::SetBadgeValue(std::string b) {
  badge_ = std::move(b);
  Changed();
}

void TabBarItem::Changed() {
  // An item in no bar just keeps its new value.
  if (bar_) bar_->Rebuild();
}

TabBar::TabBar(Rect frame) : View(frame) {}

TabBar::~TabBar() {
  for (const auto& item : items_) {
    // Only back pointers still aimed at this bar are cleared, so an item since moved to another
    // bar keeps pointing there.
    if (item->bar_ == this) item->bar_ = nullptr;
  }
}

void TabBar::SetItems(std::vector<std::shared_ptr<TabBarItem>> items) {
  // Old items are detached first; an item in both lists is reattached by the next loop.
  for (const auto& item : items_) item->bar_ = nullptr;
  items_ = std::move(items);
  for (const auto& item : items_) item->bar_ = this;
  bool still_there = false;
  for (const auto& item : items_) still_there = still_there || item.get() == selected_;
  // The selection survives only if its pointer is among the new items, so it never refers to a
  // dropped item.
  if (!still_there) selected_ = nullptr;
  Rebuild();
}

void TabBar::SetSelectedItem(TabBarItem* item) {
  // The item is not checked against items_: a foreign pointer leaves every button unselected.
  selected_ = item;
  Rebuild();
}

void TabBar::Rebuild() {
  for (const auto& b : buttons_) b->RemoveFromSuperview();
  buttons_.clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    const TabBarItem& item = *items_[i];
    const bool selected = &item == selected_;
    auto button = std::make_shared<Button>();
    button->SetTitle(item.title_);
    button->SetTitleColor(Color::Gray());
    button->SetTitleColor(tint_color(), ControlStates::kSelected);
    button->title_label().SetFont(Font::System(10));
    // The selected image is used only when the item is selected and has one; otherwise the normal
    // image is used.
    button->SetImage(selected && item.selected_image_ ? item.selected_image_ : item.image_);
    button->SetSelected(selected);
    button->SetTag(item.tag_);
    // Each button captures its index by value; Tapped checks it against items_ again.
    button->AddTarget(this, ControlEvent::kTouchUpInside, [this, i] { Tapped(i); });
    buttons_.push_back(button);
    AddSubview(button);
  }
  LayoutSubviews();
}

void TabBar::Tapped(size_t index) {
  if (index >= items_.size()) return;
  // Holding the bar and the item by shared pointer keeps both alive through the rebuild, which
  // removes the tapped button itself, and through the delegate call.
  auto keep = weak_from_this().lock();
  auto item = items_[index];
  SetSelectedItem(item.get());
  if (TabBarDelegate* d = delegate_.get()) d->DidSelectItem(*this, *item);
}

void TabBar::LayoutSubviews() {
  const Rect b = bounds();
  if (buttons_.empty()) return;
  // For example, bounds 320 wide with 4 buttons give columns of 80 at MinX + 0, 80, 160 and 240.
  const double w = b.width() / static_cast<double>(buttons_.size());
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->SetFrame({b.MinX() + w * static_cast<double>(i), b.MinY(), w, b.height()});
  }
}

void TabBar::DescribeAttributes(std::vector<std::string>& out) const {
  View::DescribeAttributes(out);
  // The background is described when it is set or has a name.
  if (background_ || !background_.name().empty()) out.push_back("background=" + background_.Describe());
}

}  // namespace qvt::ui
