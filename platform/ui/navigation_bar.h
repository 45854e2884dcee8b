// Navigation bars: a stack of navigation items, the top one shown with its
// title (or title view), its left and right bar button items and a back
// button titled by the item below it. The back button asks the bar's
// delegate before the top item is popped; a screen with a bar of its own
// answers by popping itself off the navigation stack and saying no.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace qvt::ui {

class NavigationBar;

class BarButtonItem : public Trackable {
 public:
  using Action = std::function<void(BarButtonItem& sender)>;
  enum class Style { kPlain, kBordered, kDone };

  explicit BarButtonItem(std::string title = {}, Style style = Style::kPlain);
  explicit BarButtonItem(Image image, Style style = Style::kPlain);
  // A screen's own control as the item (the bar shows it as it is).
  explicit BarButtonItem(std::shared_ptr<View> custom_view);

  const std::string& title() const { return title_; }
  void SetTitle(std::string t);
  const Image& image() const { return image_; }
  void SetImage(Image image);
  const std::shared_ptr<View>& custom_view() const { return custom_view_; }
  void SetCustomView(std::shared_ptr<View> v);
  Style style() const { return style_; }
  void SetStyle(Style s) { style_ = s; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  int tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  double width() const { return width_; }
  void SetWidth(double w) { width_ = w; }

  // Runs when the item's button is tapped, unless `target` is gone.
  template <class F>
  void SetAction(Trackable* target, F&& action) {
    actions_ = {};
    if constexpr (std::is_invocable_v<F&, BarButtonItem&>) {
      actions_.Add(target, Action(std::forward<F>(action)));
    } else {
      actions_.Add(target, [a = std::forward<F>(action)](BarButtonItem&) mutable { a(); });
    }
  }
  void Trigger() { actions_.Run(~0u, *this); }

 private:
  friend class NavigationBar;
  void Changed();

  std::string title_;
  Image image_;
  std::shared_ptr<View> custom_view_;
  Style style_ = Style::kPlain;
  bool enabled_ = true;
  int tag_ = 0;
  double width_ = 0;
  ActionList<BarButtonItem&> actions_;
  NavigationBar* bar_ = nullptr;  // the bar showing the item, if any
};

class NavigationItem : public Trackable {
 public:
  explicit NavigationItem(std::string title = {});

  const std::string& title() const { return title_; }
  void SetTitle(std::string title);
  // A view shown in the middle of the bar in place of the title. A centred
  // one-line label keeps the size it had when set while its text fits
  // there; a longer text takes the room the bar's items leave (off the
  // middle if need be) and shrinks, down to 10 points, only when that room
  // is still too narrow.
  const std::shared_ptr<View>& title_view() const { return title_view_; }
  void SetTitleView(std::shared_ptr<View> view);
  // The item the bar's back button shows while this item is below the top
  // (by default a button with this item's title).
  const std::shared_ptr<BarButtonItem>& back_bar_button_item() const { return back_item_; }
  void SetBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
  bool hides_back_button() const { return hides_back_button_; }
  void SetHidesBackButton(bool hide, bool animated = false);

  const std::vector<std::shared_ptr<BarButtonItem>>& left_bar_button_items() const { return left_; }
  const std::vector<std::shared_ptr<BarButtonItem>>& right_bar_button_items() const { return right_; }
  void SetLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  void SetRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  void SetLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
  void SetRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
  BarButtonItem* left_bar_button_item() const { return left_.empty() ? nullptr : left_.front().get(); }
  BarButtonItem* right_bar_button_item() const { return right_.empty() ? nullptr : right_.front().get(); }

 private:
  friend class NavigationBar;
  void Changed();

  std::string title_;
  std::shared_ptr<View> title_view_;
  Size title_view_size_;  // as set, before the bar widened it
  std::shared_ptr<BarButtonItem> back_item_;
  bool hides_back_button_ = false;
  std::vector<std::shared_ptr<BarButtonItem>> left_;
  std::vector<std::shared_ptr<BarButtonItem>> right_;
  std::vector<NavigationBar*> bars_;  // the bars holding the item
};

class NavigationBarDelegate {
 public:
  virtual ~NavigationBarDelegate() = default;
  virtual bool ShouldPushItem(NavigationBar& /*bar*/, NavigationItem& /*item*/) { return true; }
  virtual void DidPushItem(NavigationBar& /*bar*/, NavigationItem& /*item*/) {}
  // Asked when the back button is tapped; no keeps the item (and the screen).
  virtual bool ShouldPopItem(NavigationBar& /*bar*/, NavigationItem& /*item*/) { return true; }
  virtual void DidPopItem(NavigationBar& /*bar*/, NavigationItem& /*item*/) {}
};

enum class BarStyle { kDefault, kBlack, kBlackTranslucent };

class NavigationBar : public View {
 public:
  static constexpr double kContentHeight = 44;

  explicit NavigationBar(Rect frame = {});
  ~NavigationBar() override;

  const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
  // No delegate calls.
  void SetItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
  // Asks the delegate's ShouldPushItem first.
  void PushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated = false);
  // Pops without asking; returns the popped item.
  std::shared_ptr<NavigationItem> PopNavigationItem(bool animated = false);
  NavigationItem* top_item() const { return items_.empty() ? nullptr : items_.back().get(); }
  NavigationItem* back_item() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2].get(); }

  void SetDelegate(NavigationBarDelegate* d) { delegate_ = d; }
  NavigationBarDelegate* delegate() const { return delegate_.get(); }

  // The back button's action: pops the top item when the delegate agrees.
  void BackPressed();
  // The back button on show, or null.
  Button* back_button() const { return back_button_.get(); }

  const std::optional<Color>& bar_tint_color() const { return bar_tint_; }
  void SetBarTintColor(std::optional<Color> c) { bar_tint_ = c; }
  const Image& background_image() const { return background_; }
  void SetBackgroundImage(Image image);
  BarStyle bar_style() const { return bar_style_; }
  void SetBarStyle(BarStyle s) { bar_style_ = s; }
  bool translucent() const { return translucent_; }
  void SetTranslucent(bool on) { translucent_ = on; }
  // Title font and colour when the top item has no title view.
  void SetTitleTextAttributes(const Font& font, const Color& color);

  void LayoutSubviews() override;
  Size SizeThatFits(Size size) const override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

  // The smallest size a title label shrinks to before it is cut.
  static constexpr double kMinimumTitleFontSize = 10;

 protected:
  void SubviewContentSizeDidChange(View& subview) override;

 private:
  friend class NavigationItem;
  friend class BarButtonItem;
  void Rebuild();
  std::shared_ptr<View> ViewForItem(const std::shared_ptr<BarButtonItem>& item);
  void Track(NavigationItem* item, bool add);
  // Places a centred label title between `left` and `right` (the room the
  // items leave), cutting the back button only when even the label's own
  // width does not fit.
  void LayOutTitleLabel(Label& label, Size base, double left, double right);

  std::vector<std::shared_ptr<NavigationItem>> items_;
  WeakRef<NavigationBarDelegate> delegate_;
  std::shared_ptr<ImageView> background_view_;
  std::shared_ptr<Button> back_button_;
  std::shared_ptr<Label> title_label_;
  std::vector<std::shared_ptr<View>> content_;  // item views on show
  std::vector<std::shared_ptr<BarButtonItem>> shown_items_;
  std::vector<std::shared_ptr<View>> left_views_;
  std::vector<std::shared_ptr<View>> right_views_;
  std::shared_ptr<View> title_view_;
  std::optional<Color> bar_tint_;
  Image background_;
  BarStyle bar_style_ = BarStyle::kDefault;
  bool translucent_ = true;
  Font title_font_ = Font::BoldSystem(17);
  Color title_color_ = Color::Black();
};

}  // namespace qvt::ui
