// The base of every screen: a lazily loaded root view, the appear and
// disappear calls, titles and bar items, modal presentation, and the
// screen's own timers, delayed calls, main-queue jobs and notification
// observers, all ended when the screen goes.
//
// A screen appears when its root view enters a shown window (pushed,
// presented, made the window's root, or laid on the window as an overlay)
// and disappears when it leaves. Screens are held by std::shared_ptr; the
// containers (navigation stack, tab bar, presenter, window) own the screens
// they show.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/notification_center.h"
#include "platform/ui/appearance.h"
#include "platform/ui/view.h"

namespace qvt::ui {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;

// Interface orientations, as a mask.
namespace Orientation {
inline constexpr int kPortrait = 1 << 1;
inline constexpr int kPortraitUpsideDown = 1 << 2;
inline constexpr int kLandscapeLeft = 1 << 4;
inline constexpr int kLandscapeRight = 1 << 3;
inline constexpr int kLandscape = kLandscapeLeft | kLandscapeRight;
inline constexpr int kAll = kPortrait | kPortraitUpsideDown | kLandscape;
}  // namespace Orientation

class ViewController : public Responder, public TimerHost, public std::enable_shared_from_this<ViewController> {
 public:
  enum class Appearance { kDisappeared, kAppearing, kAppeared, kDisappearing };

  ViewController();
  // The teardown: timers, delayed calls, main-queue jobs, animation
  // completions and notification observers of the screen are cancelled.
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // ---- The view
  // Loads the view on first use (LoadView, then ViewDidLoad).
  const std::shared_ptr<View>& view();
  View* view_if_loaded() const { return view_.get(); }
  bool IsViewLoaded() const { return view_ != nullptr; }
  // For LoadView: makes `view` the screen's root view.
  void SetView(std::shared_ptr<View> view);

  // ---- Lifecycle (override; call the base class's version first)
  // Makes the root view; by default a plain view as large as the screen.
  virtual void LoadView();
  virtual void ViewDidLoad() {}
  virtual void ViewWillAppear(bool /*animated*/) {}
  virtual void ViewDidAppear(bool /*animated*/) {}
  virtual void ViewWillDisappear(bool /*animated*/) {}
  virtual void ViewDidDisappear(bool /*animated*/) {}
  virtual void ViewWillLayoutSubviews() {}
  virtual void ViewDidLayoutSubviews() {}
  Appearance appearance() const { return appearance_; }
  // Appeared or appearing.
  bool IsOnScreen() const { return appearance_ == Appearance::kAppeared || appearance_ == Appearance::kAppearing; }

  // ---- Titles and bar items
  const std::string& title() const { return title_; }
  // Also the title of the navigation and tab bar items.
  void SetTitle(std::string title);
  NavigationItem& navigation_item();
  const std::shared_ptr<NavigationItem>& navigation_item_ptr();
  TabBarItem& tab_bar_item();
  const std::shared_ptr<TabBarItem>& tab_bar_item_ptr();

  // ---- Containers
  ViewController* parent() const { return parent_; }
  // The nearest navigation or tab bar controller above this screen.
  NavigationController* navigation_controller() const;
  TabBarController* tab_bar_controller() const;
  const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
  // Containment for container screens of one's own: the child's view is
  // placed by the container.
  void AddChild(std::shared_ptr<ViewController> child);
  void RemoveFromParent();

  // How long the layer's animated transitions take: a push or a pop, and a
  // modal screen sliding up or down.
  static constexpr Duration kTransitionDuration = std::chrono::milliseconds(350);

  // For containers: shows `next`'s view filling this screen's view under
  // `below` (a bar of the container) in place of `previous`'s, with the
  // appear and disappear calls in the platform's order.
  void SwapChildView(ViewController* previous, ViewController* next, const View* below, bool animated);
  // Keeps the shown child's view filling this screen's view.
  void FitChildView(ViewController* child);

  // ---- Modal presentation (full screen)
  // The presented screen's view covers the window; the view of the
  // presenting screen's top container leaves the window until it is
  // dismissed. Animated, the screen is seen sliding up over the one it
  // covers (and down off it when dismissed); the model changes at once.
  // The completion runs at the main loop's next pass.
  void PresentViewController(std::shared_ptr<ViewController> vc, bool animated,
                             std::function<void()> completion = {});
  // Called on a presenting screen, dismisses everything it presents;
  // called on a presented screen (or a screen inside one), dismisses that.
  void DismissViewController(bool animated, std::function<void()> completion = {});
  ViewController* presented_view_controller() const { return presented_.get(); }
  ViewController* presenting_view_controller() const { return presenting_; }

  // ---- Orientation
  virtual bool ShouldAutorotate() const { return true; }
  virtual int SupportedInterfaceOrientations() const { return Orientation::kPortrait; }

  // ---- Notifications, observed until the screen goes
  // The handler runs on the posting thread, as the centre delivers.
  void Observe(std::string_view name, NotificationCenter::Handler handler, const void* object = nullptr);
  // Every observation of the screen, or those of `name`.
  void StopObserving();
  void StopObserving(std::string_view name);

  // ---- Responder chain and dump
  Responder* NextResponder() const override;
  Window* ResponderWindow() const override;
  // The class name as the dump shows it.
  virtual std::string TypeName() const { return ClassNameOf(typeid(*this)); }

 private:
  friend class NavigationController;
  friend class TabBarController;
  friend class Window;
  friend class internal::AppearanceTransaction;
  friend void internal::SubtreeWillChangeAppearance(View& root, bool appearing);
  // Returns false when the screen is already in (or going to) that state.
  bool BeginAppearanceTransition(bool appearing, bool animated);
  void EndAppearanceTransition(bool animated);
  void DismissPresented(bool animated, std::function<void()> completion);

  std::shared_ptr<View> view_;
  std::string title_;
  std::shared_ptr<NavigationItem> navigation_item_;
  std::shared_ptr<TabBarItem> tab_bar_item_;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  std::shared_ptr<View> covered_view_;  // off the window while `presented_` shows
  Appearance appearance_ = Appearance::kDisappeared;
  bool loading_ = false;
};

}  // namespace qvt::ui
