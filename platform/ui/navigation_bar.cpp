/*
 * Keeps a stack of NavigationItems and rebuilds the bar's subviews from the top item whenever the
 * stack, an item or a bar button item changes. Items record the bars holding them (bars_) and bar
 * button items the bar showing them (bar_), so their setters reach Rebuild through Changed; the
 * bar clears these back-pointers when it rebuilds or is destroyed. Rebuild makes buttons for bar
 * button items or uses their custom views, adds a back button titled from the item below, and
 * picks a title label or title view. LayoutSubviews then lines the left views up from the left
 * edge, the right views from the right edge, and the title in the middle, cutting the back button
 * short when the title needs its room.
 */
#include "platform/ui/navigation_bar.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/text.h"

namespace qvt::ui {

// ---------------------------------------------------------------- BarButtonItem

BarButtonItem::BarButtonItem(std::string title, Style style) : title_(std::move(title)), style_(style) {}

BarButtonItem::BarButtonItem(Image image, Style style) : image_(std::move(image)), style_(style) {}

BarButtonItem::BarButtonItem(std::shared_ptr<View> custom_view) : custom_view_(std::move(custom_view)) {}

void BarButtonItem::SetTitle(std::string t) {
  title_ = std::move(t);
  Changed();
}

void BarButtonItem::SetImage(Image image) {
  image_ = std::move(image);
  Changed();
}

void BarButtonItem::SetCustomView(std::shared_ptr<View> v) {
  custom_view_ = std::move(v);
  Changed();
}

void BarButtonItem::SetEnabled(bool on) {
  enabled_ = on;
  Changed();
}

// Only the bar that last built a view for the item rebuilds; bar_ is null while no bar shows it.
void BarButtonItem::Changed() {
  if (bar_) bar_->Rebuild();
}

// ---------------------------------------------------------------- NavigationItem

NavigationItem::NavigationItem(std::string title) : title_(std::move(title)) {}

void NavigationItem::SetTitle(std::string title) {
  title_ = std::move(title);
  Changed();
}

void NavigationItem::SetTitleView(std::shared_ptr<View> view) {
  title_view_ = std::move(view);
  // Remembers the view's size as set; LayOutTitleLabel uses it as a label title's base size even
  // after layouts have changed the frame.
  title_view_size_ = title_view_ ? title_view_->bounds().size : Size();
  Changed();
}

void NavigationItem::SetBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  back_item_ = std::move(item);
  Changed();
}

void NavigationItem::SetHidesBackButton(bool hide, bool /*animated*/) {
  hides_back_button_ = hide;
  Changed();
}

// A null item clears that side.
void NavigationItem::SetLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
  SetLeftBarButtonItems(item ? std::vector{std::move(item)} : std::vector<std::shared_ptr<BarButtonItem>>{},
                        animated);
}

void NavigationItem::SetRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
  SetRightBarButtonItems(item ? std::vector{std::move(item)} : std::vector<std::shared_ptr<BarButtonItem>>{},
                         animated);
}

void NavigationItem::SetLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool /*animated*/) {
  left_ = std::move(items);
  Changed();
}

void NavigationItem::SetRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool /*animated*/) {
  right_ = std::move(items);
  Changed();
}

void NavigationItem::Changed() {
  // Iterates over a copy, so a rebuild that changes bars_ does not disturb the loop.
  const auto bars = bars_;
  for (NavigationBar* bar : bars) bar->Rebuild();
}

// ---------------------------------------------------------------- NavigationBar

NavigationBar::NavigationBar(Rect frame) : View(frame) {
  // Added first, so the background lies under every content view added later.
  background_view_ = std::make_shared<ImageView>();
  background_view_->SetInternal(true);
  AddSubview(background_view_);
}

// Unhooks this bar from each item it holds and each bar button item it shows, so their setters
// never reach a destroyed bar.
NavigationBar::~NavigationBar() {
  for (const auto& item : items_) std::erase(item->bars_, this);
  for (const auto& b : shown_items_) {
    if (b->bar_ == this) b->bar_ = nullptr;
  }
}

// Keeps item->bars_ in step with items_. A removal drops one entry only, so an item held twice in
// the stack keeps one entry per remaining copy.
void NavigationBar::Track(NavigationItem* item, bool add) {
  if (add) {
    item->bars_.push_back(this);
  } else {
    auto it = std::find(item->bars_.begin(), item->bars_.end(), this);
    if (it != item->bars_.end()) item->bars_.erase(it);
  }
}

// The old stack is unhooked before the new one is hooked, and the delegate is not consulted.
void NavigationBar::SetItems(std::vector<std::shared_ptr<NavigationItem>> items, bool /*animated*/) {
  for (const auto& item : items_) Track(item.get(), false);
  items_ = std::move(items);
  for (const auto& item : items_) Track(item.get(), true);
  Rebuild();
}

void NavigationBar::PushNavigationItem(std::shared_ptr<NavigationItem> item, bool /*animated*/) {
  if (!item) return;
  // The delegate can veto the push, and it is told only after the rebuild.
  if (NavigationBarDelegate* d = delegate_.get(); d && !d->ShouldPushItem(*this, *item)) return;
  Track(item.get(), true);
  items_.push_back(item);
  Rebuild();
  if (NavigationBarDelegate* d = delegate_.get()) d->DidPushItem(*this, *item);
}

std::shared_ptr<NavigationItem> NavigationBar::PopNavigationItem(bool /*animated*/) {
  // Popping an empty stack returns null.
  if (items_.empty()) return nullptr;
  auto item = std::move(items_.back());
  items_.pop_back();
  Track(item.get(), false);
  Rebuild();
  return item;
}

void NavigationBar::BackPressed() {
  // Keeps the bar alive while delegate callbacks run, since they may release it.
  auto keep = weak_from_this().lock();
  if (items_.size() < 2) return;
  const auto top = items_.back();
  if (NavigationBarDelegate* d = delegate_.get(); d && !d->ShouldPopItem(*this, *top)) return;
  // The delegate may have changed the items already.
  if (!items_.empty() && items_.back() == top) PopNavigationItem(true);
  // DidPopItem is called even when the delegate has already changed the stack itself.
  if (NavigationBarDelegate* d = delegate_.get()) d->DidPopItem(*this, *top);
}

void NavigationBar::SetBackgroundImage(Image image) {
  background_ = std::move(image);
  background_view_->SetImage(background_);
}

void NavigationBar::SetTitleTextAttributes(const Font& font, const Color& color) {
  title_font_ = font;
  title_color_ = color;
  Rebuild();
}

// Marks the item as shown here so its setters rebuild this bar. A custom view is used as it is;
// otherwise the item becomes a system button with its title, image, enabled state and tag, in bold
// 17-point type for kDone. The button is the item's width, or the text width plus 16, and 30
// points high.
std::shared_ptr<View> NavigationBar::ViewForItem(const std::shared_ptr<BarButtonItem>& item) {
  item->bar_ = this;
  shown_items_.push_back(item);
  if (item->custom_view_) return item->custom_view_;
  auto button = std::make_shared<Button>(ButtonType::kSystem);
  button->SetTitle(item->title_);
  if (item->image_ || !item->image_.name().empty()) button->SetImage(item->image_);
  button->SetEnabled(item->enabled_);
  button->SetTag(item->tag_);
  button->title_label().SetFont(item->style_ == BarButtonItem::Style::kDone ? Font::BoldSystem(17) : Font::System(17));
  std::weak_ptr<BarButtonItem> weak = item;
  // Holds the item weakly, so the button does not keep the item alive.
  button->AddTarget(nullptr, ControlEvent::kTouchUpInside, [weak] {
    if (auto i = weak.lock()) i->Trigger();
  });
  Size s = button->SizeThatFits({});
  s.width = item->width_ > 0 ? item->width_ : s.width + 16;
  button->SetFrame({0, 0, s.width, 30});
  return button;
}

void NavigationBar::Rebuild() {
  auto keep = weak_from_this().lock();
  // Only views still inside this bar are removed; a custom view that was moved elsewhere stays
  // where it is.
  for (const auto& v : content_) {
    if (v->superview() == this) v->RemoveFromSuperview();
  }
  content_.clear();
  for (const auto& b : shown_items_) {
    if (b->bar_ == this) b->bar_ = nullptr;
  }
  shown_items_.clear();
  left_views_.clear();
  right_views_.clear();
  title_view_.reset();
  back_button_.reset();
  title_label_.reset();
  NavigationItem* top = top_item();
  if (!top) return;

  // A back button appears only when there is an item below, and only if the top item neither hides
  // it nor has left items of its own. Its title is the lower item's back item title, else that
  // item's title, else "Back".
  if (items_.size() >= 2 && !top->hides_back_button_ && top->left_.empty()) {
    const NavigationItem* below = back_item();
    std::string title = below->back_item_ ? below->back_item_->title() : below->title_;
    if (title.empty()) title = "Back";
    back_button_ = std::make_shared<Button>(ButtonType::kSystem);
    back_button_->SetTitle(std::move(title));
    back_button_->title_label().SetFont(Font::System(17));
    back_button_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { BackPressed(); });
    // Room for the chevron on the left; a button cut short keeps it clear
    // and truncates its text instead.
    back_button_->SetContentEdgeInsets({0, 8, 0, 8});
    // The back button starts at its full fitting width; LayoutSubviews may cut it later.
    const Size s = back_button_->SizeThatFits({});
    back_button_->SetFrame({0, 0, s.width, 30});
    left_views_.push_back(back_button_);
  }
  for (const auto& item : top->left_) left_views_.push_back(ViewForItem(item));
  for (const auto& item : top->right_) right_views_.push_back(ViewForItem(item));
  // A title view takes precedence over the title text.
  if (top->title_view_) {
    title_view_ = top->title_view_;
  } else if (!top->title_.empty()) {
    title_label_ = std::make_shared<Label>(Rect(), top->title_);
    title_label_->SetFont(title_font_);
    title_label_->SetTextColor(title_color_);
    title_label_->SetTextAlignment(TextAlignment::kCenter);
    title_view_ = title_label_;
  }
  for (const auto& v : left_views_) content_.push_back(v);
  if (title_view_) content_.push_back(title_view_);
  for (const auto& v : right_views_) content_.push_back(v);
  // Subviews are added left to right: left views, then the title, then right views, all above the
  // background.
  for (const auto& v : content_) AddSubview(v);
  SetNeedsLayout();
  LayoutSubviews();
}

void NavigationBar::LayoutSubviews() {
  const Rect b = bounds();
  background_view_->SetFrame(b);
  // The content uses the bottom 44 points, or the whole bar when it is shorter. A 64-point bar
  // puts the content top at 20 and its middle at 42.
  const double content_height = std::min(kContentHeight, b.height());
  const double top = b.MaxY() - content_height;
  const double mid = top + content_height / 2;
  // Leaves 8 points at each edge and between neighbouring items.
  double left = b.MinX() + 8;
  for (const auto& v : left_views_) {
    // The back button at its full width again: a title that needed its
    // room before may need less now.
    const Size s = v == back_button_ ? Size{back_button_->SizeThatFits({}).width, v->bounds().height()}
                                     : v->bounds().size;
    // The back button's height stays as it was, and its width is measured again each pass.
    v->SetFrame({left, mid - s.height / 2, s.width, s.height});
    left += s.width + 8;
  }
  double right = b.MaxX() - 8;
  for (const auto& v : right_views_) {
    const Size s = v->bounds().size;
    right -= s.width;
    v->SetFrame({right, mid - s.height / 2, s.width, s.height});
    right -= 8;
  }
  if (title_label_) {
    // Subtracts twice the wider side's used width to leave the room that stays centred. On a
    // 320-wide bar with left ending at 100 and right starting at 260, the sides use 100 and 60, so
    // the room is 120.
    const double room = std::max(0.0, b.width() - 2 * std::max(left - b.MinX(), b.MaxX() - right));
    const Size s = title_label_->SizeThatFits({});
    const double w = std::min(s.width, room);
    title_label_->SetFrame({b.MidX() - w / 2, mid - s.height / 2, w, s.height});
  } else if (title_view_) {
    // Only centred one-line labels go through LayOutTitleLabel; any other title view keeps its own
    // size, centred.
    auto* label = dynamic_cast<Label*>(title_view_.get());
    if (label && label->text_alignment() == TextAlignment::kCenter && label->number_of_lines() == 1) {
      const NavigationItem* item = top_item();
      // Uses the size the label had when set on the item rather than a frame an earlier layout may
      // have widened.
      const Size base = item && item->title_view_.get() == label ? item->title_view_size_ : label->bounds().size;
      LayOutTitleLabel(*label, base, left, right);
      return;
    }
    const Size s = title_view_->bounds().size;
    title_view_->SetFrame({b.MidX() - s.width / 2, mid - s.height / 2, s.width, s.height});
    // A long back title gives way to the title: it is cut short (its text
    // truncated) rather than drawn under it.
    if (back_button_) {
      // Leaves 4 points between the back button and the title.
      Rect f = back_button_->frame();
      const double room = title_view_->frame().MinX() - 4 - f.MinX();
      if (f.width() > room) {
        f.size.width = std::max(0.0, room);
        back_button_->SetFrame(f);
      }
    }
  }
}

void NavigationBar::LayOutTitleLabel(Label& label, Size base, double left, double right) {
  const Rect b = bounds();
  const double content_height = std::min(kContentHeight, b.height());
  const double mid_y = b.MaxY() - content_height / 2;
  const double mid = b.MidX();
  const double text = TextWidth(label.text(), label.font());
  // When the text fits the base width and, centred, lies clear of the items, the label keeps its
  // base size centred on the bar.
  if (text <= base.width && mid - text / 2 >= left && mid + text / 2 <= right) {
    label.SetFrame({mid - base.width / 2, mid_y - base.height / 2, base.width, base.height});
    return;
  }
  double x = 0, w = 0;
  const double own = std::min(text, base.width);
  if (right - left >= own) {
    // Centred where it fits, else moved towards the side with room.
    w = std::min(text, right - left);
    // With left 100, right 260, mid 160, text 180 and base 150, own is 150, which fits the 160
    // between the items. w is then min(180, 160) = 160, and x is clamp(80, 100, 100) = 100.
    x = std::clamp(mid - w / 2, left, right - w);
  } else {
    // The items leave less than the title's own width: a long back title
    // gives way (cut short, its text truncated), the title stays centred.
    w = std::max(0.0, std::min(own, 2 * (right - mid)));
    // The width is capped at twice the distance from the centre to the right limit so the title
    // stays centred. With mid 160 and right 260, that cap is 200.
    x = mid - w / 2;
    if (back_button_) {
      Rect f = back_button_->frame();
      const double room = x - 4 - f.MinX();
      if (f.width() > room) {
        f.size.width = std::max(0.0, room);
        back_button_->SetFrame(f);
      }
    }
  }
  label.SetFrame({x, mid_y - base.height / 2, w, base.height});
  // Text still wider than its frame lets the label shrink toward kMinimumTitleFontSize.
  if (text > w + 1e-9) {
    label.SetAdjustsFontSizeToFitWidth(true);
    label.SetMinimumFontSize(kMinimumTitleFontSize);
  }
}

// A title view that changes its content size makes the bar lay out again.
void NavigationBar::SubviewContentSizeDidChange(View& subview) {
  if (&subview == title_view_.get()) SetNeedsLayout();
}

// The height is always the 44-point content height, whatever size is asked.
Size NavigationBar::SizeThatFits(Size /*size*/) const { return {bounds().width(), kContentHeight}; }

void NavigationBar::DescribeAttributes(std::vector<std::string>& out) const {
  View::DescribeAttributes(out);
  // Lists only non-default settings: a background, a bar tint, and a tint other than system blue.
  if (background_ || !background_.name().empty()) out.push_back("background=" + background_.Describe());
  if (bar_tint_) out.push_back("bar-tint=" + bar_tint_->Hex());
  if (tint_color() != Color::SystemBlue()) out.push_back("tint=" + tint_color().Hex());
}

}  // namespace qvt::ui
