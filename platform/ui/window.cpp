#include "platform/ui/window.h"

#include <algorithm>
#include <cmath>

#include "platform/core/notification_center.h"
#include "platform/ui/appearance.h"
#include "platform/ui/application.h"
#include "platform/ui/view_controller.h"

namespace qvt::ui {

Window::Window() : Window(Screen::Main().bounds()) {}

Window::Window(Rect frame) : View(frame) {}

Window::~Window() { Application::Shared().UnregisterWindow(this); }

void Window::MakeKeyAndVisible() {
  SetVisible(true);
  MakeKeyWindow();
}

void Window::MakeKeyWindow() { Application::Shared().MakeKey(this); }

bool Window::is_key_window() const { return Application::Shared().key_window() == this; }

void Window::SetVisible(bool visible) {
  if (visible_ == visible) return;
  internal::AppearanceTransaction transaction;
  if (visible) {
    visible_ = true;
    Application::Shared().RegisterWindow(this);
    internal::SubtreeWillChangeAppearance(*this, true);
  } else {
    internal::SubtreeWillChangeAppearance(*this, false);
    visible_ = false;
  }
}

void Window::SetRootViewController(std::shared_ptr<ViewController> vc) {
  if (vc == root_) return;
  internal::AppearanceTransaction transaction;
  auto old = std::move(root_);
  root_ = vc;
  if (old) {
    if (View* v = old->view_if_loaded(); v && v->superview() == this) v->RemoveFromSuperview();
  }
  if (vc) {
    auto v = vc->view();
    v->SetFrame(bounds());
    AddSubview(std::move(v));
  }
  ReleaseLater(std::move(old));
}

bool Window::MakeFirstResponder(Responder* responder) {
  if (!responder) return false;
  Responder* old = first_responder_.get();
  if (old == responder) return true;
  if (old && !old->CanResignFirstResponder()) return false;
  if (!responder->CanBecomeFirstResponder()) return false;
  const bool keyboard_was_up = old && old->UsesKeyboard();
  if (old) {
    first_responder_.Reset();
    old->DidResignFirstResponder();
  }
  first_responder_ = responder;
  responder->DidBecomeFirstResponder();
  const bool keyboard_is_up = responder->UsesKeyboard();
  if (keyboard_was_up != keyboard_is_up) PostKeyboard(keyboard_is_up);
  return true;
}

void Window::ClearFirstResponder() {
  Responder* old = first_responder_.get();
  first_responder_.Reset();
  if (!old) return;
  old->DidResignFirstResponder();
  if (old->UsesKeyboard()) PostKeyboard(false);
}

void Window::ResignFirstResponderWithin(const View* subtree) {
  auto* focused = dynamic_cast<View*>(first_responder_.get());
  if (focused && focused->IsDescendantOf(subtree)) ClearFirstResponder();
}

void Window::PostKeyboard(bool show) {
  const Rect screen = Screen::Main().bounds();
  nlohmann::json info = {
      {"frame", {0, screen.height() - kKeyboardHeight, screen.width(), kKeyboardHeight}},
      {"duration", 0.25},
  };
  auto& center = NotificationCenter::Default();
  center.Post(show ? SystemNotification::kKeyboardWillShow : SystemNotification::kKeyboardWillHide, nullptr, info);
  center.Post(show ? SystemNotification::kKeyboardDidShow : SystemNotification::kKeyboardDidHide, nullptr, info);
}

void Window::ScheduleLayout() {
  if (layout_pending_) return;
  layout_pending_ = true;
  RunOnMain([this] {
    layout_pending_ = false;
    LayoutIfNeeded();
  });
}

void Window::DescribeAttributes(std::vector<std::string>& out) const {
  View::DescribeAttributes(out);
  if (is_key_window()) out.push_back("key");
  if (!user_interaction_enabled()) out.push_back("touch=off");
}

// ---------------------------------------------------------------- touches

void Window::SendTouch(int id, TouchPhase phase, Point location, int tap_count) {
  auto keep = weak_from_this().lock();
  if (phase == TouchPhase::kEnded || phase == TouchPhase::kCancelled) return EndTouch(id, phase, location);
  if (phase == TouchPhase::kMoved || phase == TouchPhase::kStationary) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    ActiveTouch& active = *it->second;
    active.touch.previous_location = active.touch.location;
    active.touch.location = location;
    active.touch.phase = phase;
    const Touches one{&active.touch};
    for (const auto& r : active.recognizers) {
      if (r->Active()) r->TouchesMoved(one);
      r->last_location_ = r->LocationInView(nullptr);
    }
    if (!active.view_cancelled && active.touch.view) active.touch.view->TouchesMoved(one);
    return;
  }

  // A new touch. The same id again first ends the old one.
  if (touches_.count(id)) EndTouch(id, TouchPhase::kCancelled, location);
  LayoutIfNeeded();
  auto active = std::make_unique<ActiveTouch>();
  active->touch.id = id;
  active->touch.phase = TouchPhase::kBegan;
  active->touch.location = location;
  active->touch.previous_location = location;
  if (tap_count <= 0) {
    const Clock::TimePoint now = MainLoop::Main().clock().Now();
    tap_count = 1;
    if (last_tap_ && now - last_tap_->ended <= kMultiTapInterval &&
        std::hypot(location.x - last_tap_->location.x, location.y - last_tap_->location.y) <= kMultiTapDistance) {
      tap_count = last_tap_->count + 1;
    }
  }
  active->touch.tap_count = tap_count;
  active->touch.window = this;
  View* hit = HitTest(ConvertPointFrom(location, nullptr));
  if (hit) active->touch.view = hit->weak_from_this().lock();
  for (View* v = hit; v; v = v->superview()) {
    for (const auto& r : v->gesture_recognizers()) {
      if (!r->enabled() || r->pending_) continue;
      if (GestureRecognizerDelegate* d = r->delegate(); d && !d->ShouldReceiveTouch(*r, active->touch)) continue;
      active->recognizers.push_back(r);
    }
  }
  ActiveTouch& a = *active;
  touches_[id] = std::move(active);
  const Touches one{&a.touch};
  for (const auto& r : a.recognizers) {
    r->window_ = this;
    r->touches_.push_back(&a.touch);
    r->last_location_ = r->LocationInView(nullptr);
    if (r->Active()) r->TouchesBegan(one);
  }
  if (!a.view_cancelled && a.touch.view) a.touch.view->TouchesBegan(one);
}

void Window::EndTouch(int id, TouchPhase phase, Point location) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  // The touch stays listed while the recognisers see its end, so one that
  // recognises now can still cancel it in the view.
  ActiveTouch* active = it->second.get();
  active->touch.previous_location = active->touch.location;
  active->touch.location = location;
  active->touch.phase = phase;
  const Touches one{&active->touch};
  const bool ended = phase == TouchPhase::kEnded;
  for (const auto& r : active->recognizers) {
    r->last_location_ = r->LocationInView(nullptr);
    if (r->Active()) {
      if (ended) {
        r->TouchesEnded(one);
      } else {
        r->TouchesCancelled(one);
      }
    }
  }
  if (!active->view_cancelled && active->touch.view) {
    if (ended) {
      active->touch.view->TouchesEnded(one);
    } else {
      active->touch.view->TouchesCancelled(one);
    }
  }
  auto done = std::move(touches_[id]);
  touches_.erase(id);
  if (ended) {
    const Touch& t = done->touch;
    last_tap_ = LastTap{t.location, MainLoop::Main().clock().Now(), t.tap_count};
  }
  // Recognisers with no touches left start over (unless they wait).
  for (const auto& r : active->recognizers) {
    std::erase(r->touches_, &active->touch);
    if (r->touches_.empty()) r->FinishTouches();
  }
}

void Window::SendMotion(MotionType motion) {
  auto keep = weak_from_this().lock();
  Responder* target = first_responder_.get();
  if (!target) target = root_ ? static_cast<Responder*>(root_.get()) : this;
  target->MotionBegan(motion);
  if (Responder* again = first_responder_.get(); again && again != target) target = again;
  target->MotionEnded(motion);
}

void Window::RecognizerBegan(GestureRecognizer& recognizer) {
  for (auto& [id, active] : touches_) {
    auto& rs = active->recognizers;
    if (std::find_if(rs.begin(), rs.end(), [&](const auto& r) { return r.get() == &recognizer; }) == rs.end()) {
      continue;
    }
    // The others on this touch fail unless allowed to go along.
    for (const auto& other : rs) {
      if (other.get() == &recognizer || other->state_ != GestureState::kPossible) continue;
      GestureRecognizerDelegate* d1 = recognizer.delegate();
      GestureRecognizerDelegate* d2 = other->delegate();
      const bool together = (d1 && d1->ShouldRecognizeSimultaneously(recognizer, *other)) ||
                            (d2 && d2->ShouldRecognizeSimultaneously(*other, recognizer));
      if (!together) other->Fail();
    }
    if (recognizer.cancels_touches_in_view() && !active->view_cancelled) {
      active->view_cancelled = true;
      if (active->touch.view) {
        const Touches one{&active->touch};
        active->touch.view->TouchesCancelled(one);
      }
    }
  }
}

void GestureRecognizer::SetState(GestureState s) {
  auto keep = weak_from_this().lock();  // an action may remove the recogniser
  const GestureState old = state_;
  const bool starting = s == GestureState::kBegan || (s == kGestureRecognized && old == GestureState::kPossible);
  if (starting && !pending_ && MustWait()) {
    pending_ = s;
    holding_ = false;
    return;
  }
  if (starting && delegate_.get() && !delegate_.get()->ShouldBegin(*this)) s = GestureState::kFailed;
  pending_.reset();
  if (s != GestureState::kPossible) holding_ = false;
  state_ = s;
  if (starting && window_) window_->RecognizerBegan(*this);
  if (s == GestureState::kBegan || s == GestureState::kChanged || s == GestureState::kEnded ||
      s == GestureState::kCancelled) {
    actions_.Run(~0u, *this);
  }
  if (starting) NotifyDependents(true);
  if (s == GestureState::kFailed && !failure_told_) {
    failure_told_ = true;
    NotifyDependents(false);
  }
  // A recogniser that tracks no touch any more starts over at once.
  const bool done = s == GestureState::kEnded || s == GestureState::kCancelled || s == GestureState::kFailed;
  if (done && !window_ && state_ == s) {
    state_ = GestureState::kPossible;
    failure_told_ = false;
    Reset();
  }
}

}  // namespace qvt::ui
