/*
 * Runs a screen's life: lazy loading of its root view, appearance callbacks batched through nested
 * transactions, child screens, and modal presentation and dismissal on a window.
 * AppearanceTransaction keeps a nesting count in one static state. Will-appear and will-disappear
 * calls run at once, while the matching did-calls are queued and delivered when the outermost
 * transaction closes. Presenting takes the presenter's top view off the window, adds the presented
 * view and remembers the covered view. Dismissing removes the whole presented chain, puts the
 * covered view back where the first presented view sat, and releases the screens afterwards.
 */
#include "platform/ui/view_controller.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/window.h"

namespace qvt::ui {

// ---------------------------------------------------------------- appearance

namespace internal {

namespace {

// A did-call owed to a screen; the weak reference lets a screen destroyed during the transaction
// be skipped.
struct PendingDid {
  WeakRef<ViewController> screen;
  bool animated;
};

// depth counts open transactions; animated is the flag handed to the callbacks and is restored as
// each transaction closes; pending holds the owed did-calls until depth falls back to zero.
struct AppearanceState {
  int depth = 0;
  bool animated = false;
  std::vector<PendingDid> pending;
};

AppearanceState& State() {
  static AppearanceState state;  // main thread only
  return state;
}

}  // namespace

// With no argument the enclosing flag stays in force, so nested transactions inherit it.
AppearanceTransaction::AppearanceTransaction(std::optional<bool> animated) : saved_animated_(State().animated) {
  ++State().depth;
  if (animated) State().animated = *animated;
}

AppearanceTransaction::~AppearanceTransaction() {
  AppearanceState& state = State();
  state.animated = saved_animated_;
  // Only the outermost transaction delivers. For example, outer(true) holding inner(false): when
  // inner closes, depth goes from 2 to 1, animated returns to true and nothing is delivered yet.
  if (--state.depth > 0) return;
  // Later transactions started by these calls flush their own.
  auto pending = std::move(state.pending);
  // A moved-from vector is only valid-but-unspecified; clearing it guarantees an empty list for
  // transactions that the callbacks open.
  state.pending.clear();
  for (PendingDid& p : pending) {
    if (ViewController* vc = p.screen.get()) vc->EndAppearanceTransition(p.animated);
  }
}

// Its own transaction defers the did-calls to the outermost close; the callbacks get whatever
// animated flag an enclosing transaction set.
void SubtreeWillChangeAppearance(View& root, bool appearing) {
  AppearanceState& state = State();
  AppearanceTransaction transaction;
  // Parents first; each view is held while its screen is called.
  auto visit = [&](auto& self, View& v) -> void {
    auto held = v.weak_from_this().lock();
    if (ViewController* vc = v.view_controller()) {
      // Only screens whose state actually changed get a queued did-call; a screen already shown
      // that is told to appear gets neither call.
      if (vc->BeginAppearanceTransition(appearing, state.animated)) state.pending.push_back({vc, state.animated});
    }
    // A copy, so a callback that adds or removes subviews cannot invalidate the loop.
    const auto subs = v.subviews();
    for (const auto& s : subs) self(self, *s);
  };
  visit(visit, root);
}

// Null for a window that is not visible, which callers use to skip animations.
Window* ShownWindow(Window* window) { return window && window->visible() ? window : nullptr; }

}  // namespace internal

// ---------------------------------------------------------------- ViewController

ViewController::ViewController() = default;

// The view, the children and the presented screen keep raw back-pointers to this screen; they are
// nulled so that none dangles.
ViewController::~ViewController() {
  CancelTimers();
  NotificationCenter::Default().RemoveObserver(this);
  if (view_) view_->controller_ = nullptr;
  for (const auto& child : children_) child->parent_ = nullptr;
  if (presented_) presented_->presenting_ = nullptr;
}

// loading_ stops re-entry: a view() call made while LoadView runs returns null instead of loading
// again. When LoadView sets no view, a plain screen-sized one is used. ViewDidLoad runs after
// loading_ is cleared, so it can use view().
const std::shared_ptr<View>& ViewController::view() {
  if (!view_ && !loading_) {
    loading_ = true;
    LoadView();
    if (!view_) SetView(std::make_shared<View>(Screen::Main().bounds()));
    loading_ = false;
    ViewDidLoad();
  }
  return view_;
}

void ViewController::SetView(std::shared_ptr<View> view) {
  // The old view stops naming this screen as its controller.
  if (view_) view_->controller_ = nullptr;
  view_ = std::move(view);
  if (view_) view_->controller_ = this;
}

void ViewController::LoadView() { SetView(std::make_shared<View>(Screen::Main().bounds())); }

// Returns false when the screen is already in the requested state, so there is no second will-call
// and no did-call gets queued.
bool ViewController::BeginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    if (IsOnScreen()) return false;
    appearance_ = Appearance::kAppearing;
    ViewWillAppear(animated);
  } else {
    if (!IsOnScreen()) return false;
    appearance_ = Appearance::kDisappearing;
    ViewWillDisappear(animated);
  }
  return true;
}

// Completes only an in-between state; without a matching begin, or on a second call, it does
// nothing.
void ViewController::EndAppearanceTransition(bool animated) {
  if (appearance_ == Appearance::kAppearing) {
    appearance_ = Appearance::kAppeared;
    ViewDidAppear(animated);
  } else if (appearance_ == Appearance::kDisappearing) {
    appearance_ = Appearance::kDisappeared;
    ViewDidDisappear(animated);
  }
}

void ViewController::SetTitle(std::string title) {
  title_ = std::move(title);
  // Both items are created here if missing, and each carries the new title.
  navigation_item().SetTitle(title_);
  tab_bar_item().SetTitle(title_);
}

NavigationItem& ViewController::navigation_item() { return *navigation_item_ptr(); }

const std::shared_ptr<NavigationItem>& ViewController::navigation_item_ptr() {
  // Created on first use with the current title; later changes reach it through SetTitle.
  if (!navigation_item_) navigation_item_ = std::make_shared<NavigationItem>(title_);
  return navigation_item_;
}

TabBarItem& ViewController::tab_bar_item() { return *tab_bar_item_ptr(); }

const std::shared_ptr<TabBarItem>& ViewController::tab_bar_item_ptr() {
  if (!tab_bar_item_) tab_bar_item_ = std::make_shared<TabBarItem>(title_);
  return tab_bar_item_;
}

NavigationController* ViewController::navigation_controller() const {
  // Starts at the parent, so a navigation controller is never its own result.
  for (ViewController* p = parent_; p; p = p->parent_) {
    if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
  }
  return nullptr;
}

TabBarController* ViewController::tab_bar_controller() const {
  for (ViewController* p = parent_; p; p = p->parent_) {
    if (auto* tabs = dynamic_cast<TabBarController*>(p)) return tabs;
  }
  return nullptr;
}

void ViewController::AddChild(std::shared_ptr<ViewController> child) {
  // Ignores null, itself and a child it already has; a child of another screen is detached from
  // that screen first.
  if (!child || child.get() == this || child->parent_ == this) return;
  child->RemoveFromParent();
  child->parent_ = this;
  children_.push_back(std::move(child));
}

void ViewController::RemoveFromParent() {
  ViewController* parent = parent_;
  if (!parent) return;
  // Holds the screen across the erase, which may drop the parent's only reference, and hands it to
  // ReleaseLater instead of freeing it here.
  auto keep = weak_from_this().lock();
  parent_ = nullptr;
  std::erase_if(parent->children_, [&](const auto& c) { return c.get() == this; });
  ReleaseLater(std::move(keep));
}

void ViewController::SwapChildView(ViewController* previous, ViewController* next, const View* below,
                                   bool animated) {
  // Nothing happens before this screen's view is loaded, or when both screens are the same.
  if (!IsViewLoaded() || previous == next) return;
  std::shared_ptr<View> shown = next ? next->view() : nullptr;  // loaded before anything moves
  internal::AppearanceTransaction transaction(animated);
  View* root = view_.get();
  if (previous) {
    // The previous view is removed only while it still sits directly in the root view.
    if (View* v = previous->view_if_loaded(); v && v->superview() == root) v->RemoveFromSuperview();
  }
  if (shown) {
    shown->SetFrame(root->bounds());
    root->InsertSubviewBelow(shown, below);
  }
}

// The child's view is resized only when it sits directly in this screen's root view.
void ViewController::FitChildView(ViewController* child) {
  if (!child || !view_) return;
  if (View* v = child->view_if_loaded(); v && v->superview() == view_.get()) v->SetFrame(view_->bounds());
}

void ViewController::PresentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           std::function<void()> completion) {
  // Refusals print to stderr and never run the completion: one presentation at a time, and no
  // screen that is already presented or is a child.
  if (!vc || vc.get() == this) return;
  if (presented_) {
    std::fprintf(stderr, "ui: %s already presents %s; %s not presented\n", TypeName().c_str(),
                 presented_->TypeName().c_str(), vc->TypeName().c_str());
    return;
  }
  if (vc->presenting_ || vc->parent_) {
    std::fprintf(stderr, "ui: %s is shown elsewhere; not presented\n", vc->TypeName().c_str());
    return;
  }
  Window* window = view_ ? view_->window() : nullptr;
  // The key window is the fallback when this screen's view is in no window.
  if (!window) window = Application::Shared().key_window();
  if (!window) {
    std::fprintf(stderr, "ui: no window to present %s on\n", vc->TypeName().c_str());
    return;
  }
  // The links are set before the view loads, so ViewDidLoad already sees its presenter.
  presented_ = vc;
  vc->presenting_ = this;
  const auto& v = vc->view();
  v->SetFrame(window->bounds());
  {
    internal::AppearanceTransaction transaction(animated);
    // The top view of this screen's tree under the window leaves it.
    View* top = view_.get();
    while (top && top->superview() && top->superview() != window) top = top->superview();
    // Example: the presenter's root sits inside a tab container's view that lies on the window;
    // that container view is removed and kept in covered_view_.
    if (top && top->superview() == window) {
      covered_view_ = top->weak_from_this().lock();
      top->RemoveFromSuperview();
    }
    window->AddSubview(v);
  }
  // Skipped on a hidden window, or when the callbacks moved the view off the window.
  if (animated && internal::ShownWindow(window) && v->superview() == window) {
    // Up from below the screen's edge, over the screen it covers.
    const Point end = v->center();
    // Window height 800 with an end centre y of 400 gives a start y of 1200.
    v->SetCenter({end.x, end.y + window->bounds().height()});
    Animate(kTransitionDuration, [&v, end] { v->SetCenter(end); });
    if (covered_view_) AnimateDeparture(*window, covered_view_, v.get(), {{}, {}, 1, 1, kTransitionDuration});
  }
  // Posted to run later rather than called here.
  if (completion) RunOnMain(std::move(completion));
}

void ViewController::DismissViewController(bool animated, std::function<void()> completion) {
  ViewController* base = this;
  if (!presented_) {
    // A presented screen, or a screen inside one, dismisses that one.
    ViewController* p = this;
    while (p && !p->presenting_) p = p->parent_;
    // The presenter of the nearest presented screen among this one and its ancestors does the
    // dismissing; when there is none, only the completion runs.
    base = p ? p->presenting_ : nullptr;
  }
  if (!base || !base->presented_) {
    if (completion) RunOnMain(std::move(completion));
    return;
  }
  base->DismissPresented(animated, std::move(completion));
}

void ViewController::DismissPresented(bool animated, std::function<void()> completion) {
  auto keep = weak_from_this().lock();
  std::vector<std::shared_ptr<ViewController>> chain;
  // Nearest first: A presenting B, which presents C, gives [B, C].
  for (auto p = presented_; p; p = p->presented_) chain.push_back(p);
  {
    internal::AppearanceTransaction transaction(animated);
    View* first = chain.front()->view_if_loaded();
    Window* window = first ? first->window() : nullptr;
    // Where the covered view goes back.
    const int index = first ? first->IndexInSuperview() : -1;
    // The presented view on the window slides down off it, under what lies
    // over it.
    std::shared_ptr<View> leaving;
    std::shared_ptr<View> over;
    if (animated && internal::ShownWindow(window)) {
      for (auto& vc : chain) {
        View* v = vc->view_if_loaded();
        // Ends as the last chain screen whose view is on the window.
        if (v && v->superview() == window) leaving = v->shared_from_this();
      }
      if (leaving) {
        const auto& on_window = window->subviews();
        // The first window subview above the leaving view that belongs to no screen in the chain.
        for (size_t i = static_cast<size_t>(leaving->IndexInSuperview()) + 1; i < on_window.size() && !over; ++i) {
          const bool in_chain = std::any_of(chain.begin(), chain.end(),
                                            [&](const auto& vc) { return vc->view_if_loaded() == on_window[i].get(); });
          if (!in_chain) over = on_window[i];
        }
      }
    }
    // Deepest screen first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (View* v = (*it)->view_if_loaded()) v->RemoveFromSuperview();
    }
    if (covered_view_ && window && !covered_view_->superview()) {
      // An index of -1 puts it at the end, in front of every other subview.
      window->InsertSubview(covered_view_, index < 0 ? window->subviews().size() : static_cast<size_t>(index));
    }
    covered_view_.reset();
    if (leaving) {
      AnimateDeparture(*window, leaving, over.get(),
                       {{}, {0, window->bounds().height()}, 1, 1, kTransitionDuration});
    }
    // Every link in the chain is cleared, so no screen keeps another alive or points back to it.
    for (auto& vc : chain) {
      vc->presenting_ = nullptr;
      vc->covered_view_.reset();
    }
    for (auto& vc : chain) vc->presented_.reset();
    presented_.reset();
  }
  // The chain still held the screens when the transaction closed, so their did-disappear calls
  // reached them before they were handed off.
  for (auto& vc : chain) ReleaseLater(std::move(vc));
  if (completion) RunOnMain(std::move(completion));
}

void ViewController::Observe(std::string_view name, NotificationCenter::Handler handler, const void* object) {
  NotificationCenter::Default().AddObserver(this, std::string(name), std::move(handler), object);
}

void ViewController::StopObserving() { NotificationCenter::Default().RemoveObserver(this); }

void ViewController::StopObserving(std::string_view name) { NotificationCenter::Default().RemoveObserver(this, name); }

Responder* ViewController::NextResponder() const {
  // Up the view tree first; a view without a superview passes to the parent screen.
  if (view_ && view_->superview()) return view_->superview();
  return parent_;
}

Window* ViewController::ResponderWindow() const { return view_ ? view_->window() : nullptr; }

}  // namespace qvt::ui
