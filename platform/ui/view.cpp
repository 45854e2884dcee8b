/*
 * Implements the view tree and the gesture recognizer's ties to other recognizers. A view's frame
 * is derived from its center, bounds and transform, and every setter calls internal::WillChange
 * before it stores a new value. Attach and RemoveFromSuperview run a fixed sequence: appearance
 * changes, first-responder resignation and window will-change notices, then superview will-move,
 * the edit to the subview list, did-move and window did-change. Points convert between views by
 * going up to the root and back down. A recognizer that must wait for others keeps a pending state
 * until they fail, and NotifyDependents tells it when they do.
 */
#include "platform/ui/view.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/ui/animation_state.h"
#include "platform/ui/appearance.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace qvt::ui {

// ---------------------------------------------------------------- Touch

Point Touch::LocationIn(const View* v) const { return v ? v->ConvertPointFrom(location, nullptr) : location; }

// Touch locations are held in root (window) coordinates; a null view returns them unchanged.
Point Touch::PreviousLocationIn(const View* v) const {
  return v ? v->ConvertPointFrom(previous_location, nullptr) : previous_location;
}

// ---------------------------------------------------------------- Responder

void Responder::TouchesBegan(const Touches& touches) {
  // Each default handler passes the event to NextResponder, and the chain ends where that is null.
  if (Responder* next = NextResponder()) next->TouchesBegan(touches);
}

void Responder::TouchesMoved(const Touches& touches) {
  if (Responder* next = NextResponder()) next->TouchesMoved(touches);
}

void Responder::TouchesEnded(const Touches& touches) {
  if (Responder* next = NextResponder()) next->TouchesEnded(touches);
}

void Responder::TouchesCancelled(const Touches& touches) {
  if (Responder* next = NextResponder()) next->TouchesCancelled(touches);
}

void Responder::MotionBegan(MotionType motion) {
  if (Responder* next = NextResponder()) next->MotionBegan(motion);
}

void Responder::MotionEnded(MotionType motion) {
  if (Responder* next = NextResponder()) next->MotionEnded(motion);
}

void Responder::MotionCancelled(MotionType motion) {
  if (Responder* next = NextResponder()) next->MotionCancelled(motion);
}

bool Responder::BecomeFirstResponder() {
  Window* w = ResponderWindow();
  return w != nullptr && w->MakeFirstResponder(this);
}

bool Responder::ResignFirstResponder() {
  Window* w = ResponderWindow();
  // Only the current first responder can resign, and CanResignFirstResponder can veto it; a view
  // in no window returns false.
  if (w == nullptr || w->first_responder() != this) return false;
  if (!CanResignFirstResponder()) return false;
  w->ClearFirstResponder();
  return true;
}

bool Responder::IsFirstResponder() const {
  Window* w = ResponderWindow();
  return w != nullptr && w->first_responder() == this;
}

// ---------------------------------------------------------------- View

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  // If demangling fails, the mangled name is used; std::free on a null result does nothing.
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  // Drop namespaces (outside template arguments).
  int depth = 0;
  size_t cut = 0;
  // The cut goes after the last "::" that is outside angle brackets, so "qvt::ui::VideoView" gives
  // "VideoView" and "ns::Box<std::string>" gives "Box<std::string>". The bound i + 1 keeps name[i
  // + 1] in range.
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (depth == 0 && name[i] == ':' && name[i + 1] == ':') cut = i + 2;
  }
  return name.substr(cut);
}

View::View(Rect frame) { SetFrame(frame); }

View::~View() {
  if (animations_) internal::ViewGone(*this);
  // Only the back pointers are cleared; subviews held elsewhere outlive this view with a null
  // superview.
  for (auto& sub : subviews_) sub->superview_ = nullptr;
  for (auto& g : gesture_recognizers_) g->view_ = nullptr;
}

Rect View::frame() const {
  // The frame is the box around the transformed bounds, centered on center_. For example, bounds
  // 100x50, center (200,100) and the identity give (150,75,100,50).
  const double w = bounds_.width(), h = bounds_.height();
  if (transform_.IsIdentity()) return {center_.x - w / 2, center_.y - h / 2, w, h};
  return transform_.Apply(Rect(-w / 2, -h / 2, w, h)).Offset(center_.x, center_.y);
}

void View::SetFrame(const Rect& f) {
  Size size = f.size;
  if (!transform_.IsIdentity()) {
    // The bounds whose transformed box is the frame.
    const double a = std::abs(transform_.a), b = std::abs(transform_.b);
    const double c = std::abs(transform_.c), d = std::abs(transform_.d);
    const double det = a * d - c * b;
    if (det != 0) size = {(d * f.width() - c * f.height()) / det, (a * f.height() - b * f.width()) / det};
  }
  SetCenter(f.Center());
  SetBounds({bounds_.origin, size});
}

void View::SetBounds(const Rect& bounds) {
  if (bounds == bounds_) return;
  internal::WillChange(*this, internal::Animatable::kBounds);
  // Only a change of size asks for layout; moving the bounds origin does not.
  const bool resized = bounds.size != bounds_.size;
  bounds_ = bounds;
  if (resized) SetNeedsLayout();
}

void View::SetCenter(Point center) {
  if (center == center_) return;
  internal::WillChange(*this, internal::Animatable::kCenter);
  center_ = center;
}

void View::SetTransform(const Transform& t) {
  if (t == transform_) return;
  internal::WillChange(*this, internal::Animatable::kTransform);
  transform_ = t;
}

void View::SetBackgroundColor(const Color& c) {
  if (c == background_color_) return;
  internal::WillChange(*this, internal::Animatable::kBackground);
  background_color_ = c;
}

void View::SetAlpha(double a) {
  // The clamp comes before the comparison, so setting 1.5 on an opaque view changes nothing.
  a = std::clamp(a, 0.0, 1.0);
  if (a == alpha_) return;
  internal::WillChange(*this, internal::Animatable::kAlpha);
  alpha_ = a;
}

void View::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  internal::WillChange(*this, internal::Animatable::kShown);
  hidden_ = hidden;
}

Color View::tint_color() const {
  // The nearest ancestor with its own tint wins; if none has one, system blue is used.
  for (const View* v = this; v; v = v->superview_) {
    if (v->tint_color_) return *v->tint_color_;
  }
  return Color::SystemBlue();
}

bool View::IsShownInTree() const {
  for (const View* v = this; v; v = v->superview_) {
    if (!v->IsShown()) return false;
  }
  return true;
}

Window* View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  // Null when the root of the tree is not a window.
  return const_cast<View*>(v)->AsWindow();
}

void View::AddSubview(std::shared_ptr<View> view) {
  // Adding a view that is already a subview moves it to the front and does not add it twice.
  if (view && view->superview_ == this) {
    BringSubviewToFront(view.get());
    return;
  }
  Attach(std::move(view), subviews_.size());
}

void View::InsertSubview(std::shared_ptr<View> view, size_t index) { Attach(std::move(view), index); }

void View::InsertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
  // A sibling that is not a subview means index 0, the back. If the view already sits before the
  // sibling, taking it out moves the sibling down one: in [A,V,B,S], S is at 3, and erasing V
  // leaves [A,B,S], so V is inserted at 2 and the list becomes [A,B,V,S].
  const int i = sibling && sibling->superview_ == this ? sibling->IndexInSuperview() : 0;
  if (view && view->superview_ == this && view->IndexInSuperview() < i) {
    Attach(std::move(view), i - 1);  // it leaves a slot before the sibling
  } else {
    Attach(std::move(view), i);
  }
}

void View::InsertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
  // A sibling that is not a subview means the last index, so i + 1 is the front. In [V,S,A], i is
  // 1, and erasing V leaves [S,A], so V is inserted at 1 and the list becomes [S,V,A].
  const int i = sibling && sibling->superview_ == this ? sibling->IndexInSuperview() : static_cast<int>(subviews_.size()) - 1;
  if (view && view->superview_ == this && view->IndexInSuperview() <= i) {
    Attach(std::move(view), i);
  } else {
    Attach(std::move(view), i + 1);
  }
}

void View::BringSubviewToFront(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  // The found view goes to the end and the others keep their order.
  std::rotate(it, it + 1, subviews_.end());
}

void View::SendSubviewToBack(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  std::rotate(subviews_.begin(), it, it + 1);
}

int View::IndexInSuperview() const {
  if (!superview_) return -1;
  const auto& subs = superview_->subviews_;
  for (size_t i = 0; i < subs.size(); ++i) {
    if (subs[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

bool View::IsDescendantOf(const View* view) const {
  for (const View* v = this; v; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

void View::Attach(std::shared_ptr<View> view, size_t index) {
  // This refuses null and any ancestor of this view, this view included, so the tree never gets a
  // cycle.
  if (!view || IsDescendantOf(view.get())) return;  // no cycles
  // Reordering within the same parent sends no notifications.
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    subviews_.erase(it);
    subviews_.insert(subviews_.begin() + static_cast<ptrdiff_t>(std::min(index, subviews_.size())), view);
    return;
  }
  Window* old_window = view->window();
  Window* new_window = window();
  Window* old_shown = internal::ShownWindow(old_window);
  Window* new_shown = internal::ShownWindow(new_window);
  internal::AppearanceTransaction transaction;
  // Appearance changes are sent only when internal::ShownWindow differs for the old and new
  // window; the transaction lasts for the whole move.
  if (old_shown != new_shown) {
    if (old_shown) internal::SubtreeWillChangeAppearance(*view, false);
    if (new_shown) internal::SubtreeWillChangeAppearance(*view, true);
  }
  const bool window_changes = old_window != new_window;
  if (window_changes) {
    // A first responder inside the moving subtree resigns from the old window before the subtree
    // leaves it.
    if (old_window) old_window->ResignFirstResponderWithin(view.get());
    view->NotifyWindowChange(new_window, false);
  }
  view->WillMoveToSuperview(this);
  if (View* old = view->superview_) {
    old->WillRemoveSubview(view.get());
    std::erase(old->subviews_, view);
    old->SetNeedsLayout();
  }
  View* added = view.get();
  internal::ForgetDeparture(*added);
  // The index is clamped, so an index past the end appends.
  subviews_.insert(subviews_.begin() + static_cast<ptrdiff_t>(std::min(index, subviews_.size())), std::move(view));
  added->superview_ = this;
  added->DidMoveToSuperview();
  DidAddSubview(added);
  if (window_changes) added->NotifyWindowChange(new_window, true);
  added->SetNeedsLayout();
  SetNeedsLayout();
}

void View::RemoveFromSuperview() {
  if (!superview_) return;
  // Erasing this view from the parent's list can drop its last owner; the lock keeps it alive
  // until the calls below return.
  auto keep = weak_from_this().lock();  // lives until the calls below are done
  Window* old_window = window();
  internal::AppearanceTransaction transaction;
  if (internal::ShownWindow(old_window)) internal::SubtreeWillChangeAppearance(*this, false);
  if (old_window) {
    old_window->ResignFirstResponderWithin(this);
    NotifyWindowChange(nullptr, false);
  }
  WillMoveToSuperview(nullptr);
  View* parent = superview_;
  // WillRemoveSubview runs while this view is still in the parent's list.
  parent->WillRemoveSubview(this);
  std::erase_if(parent->subviews_, [&](const auto& s) { return s.get() == this; });
  superview_ = nullptr;
  parent->SetNeedsLayout();
  DidMoveToSuperview();
  if (old_window) NotifyWindowChange(nullptr, true);
}

void View::NotifyWindowChange(Window* new_window, bool did) {
  if (did) {
    DidMoveToWindow();
  } else {
    WillMoveToWindow(new_window);
  }
  // The loop walks a copy, so a callback that edits the subviews does not break the iteration.
  const auto subs = subviews_;
  for (const auto& s : subs) s->NotifyWindowChange(new_window, did);
}

std::shared_ptr<View> View::ViewWithTag(int tag) {
  // The search is depth-first and checks this view first, so the first match in subview order
  // wins.
  if (tag_ == tag) return weak_from_this().lock();
  for (const auto& s : subviews_) {
    if (auto found = s->ViewWithTag(tag)) return found;
  }
  return nullptr;
}

void View::SetNeedsLayout() {
  // The flag is set even outside a window; a pass is scheduled only when there is one.
  needs_layout_ = true;
  if (Window* w = window()) w->ScheduleLayout();
}

void View::LayoutIfNeeded() {
  auto keep = weak_from_this().lock();
  if (needs_layout_) {
    // The flag is cleared before LayoutSubviews, so a SetNeedsLayout made during it holds for the
    // next pass.
    needs_layout_ = false;
    if (controller_) controller_->ViewWillLayoutSubviews();
    LayoutSubviews();
    if (controller_) controller_->ViewDidLayoutSubviews();
  }
  const auto subs = subviews_;
  for (const auto& s : subs) s->LayoutIfNeeded();
}

// By default the view fits its current bounds size, so SizeToFit keeps the frame's origin and
// size.
Size View::SizeThatFits(Size /*size*/) const { return bounds_.size; }

void View::InvalidateIntrinsicContentSize() {
  if (superview_) superview_->SubviewContentSizeDidChange(*this);
}

void View::SizeToFit() {
  const Size s = SizeThatFits(bounds_.size);
  SetFrame({frame().origin, s});
}

namespace {

// A point of the view's bounds in its superview's coordinates, and back.
Point ToSuperview(const View& v, Point p) {
  const Rect& b = v.bounds();
  // The point is taken relative to the middle of the bounds, then transformed and offset by the
  // center. With bounds (0,0,100,50), center (200,100) and the identity, (0,0) becomes (-50,-25)
  // and then (150,75).
  const Point rel{p.x - b.MidX(), p.y - b.MidY()};
  const Point t = v.transform().Apply(rel);
  return {v.center().x + t.x, v.center().y + t.y};
}

Point FromSuperview(const View& v, Point p) {
  const Point rel{p.x - v.center().x, p.y - v.center().y};
  // The inverse is computed only for a transform other than the identity.
  const Point t = v.transform().IsIdentity() ? rel : v.transform().Inverted().Apply(rel);
  const Rect& b = v.bounds();
  return {t.x + b.MidX(), t.y + b.MidY()};
}

// To the coordinates of the root of the tree (the window).
Point ToRoot(const View* v, Point p) {
  // The loop stops at the root, which adds no step of its own.
  for (; v->superview(); v = v->superview()) p = ToSuperview(*v, p);
  return p;
}

Point FromRoot(const View* v, Point p) {
  std::vector<const View*> chain;
  // The chain leaves out the root, and its steps run from the top down.
  for (; v->superview(); v = v->superview()) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = FromSuperview(**it, p);
  return p;
}

}  // namespace

Point View::ConvertPointTo(Point p, const View* to) const {
  const Point root = ToRoot(this, p);
  // A null target means root coordinates.
  return to ? FromRoot(to, root) : root;
}

Point View::ConvertPointFrom(Point p, const View* from) const {
  const Point root = from ? ToRoot(from, p) : p;
  return FromRoot(this, root);
}

Rect View::ConvertRectTo(const Rect& r, const View* to) const {
  const Point corners[4] = {ConvertPointTo(r.origin, to), ConvertPointTo({r.MaxX(), r.MinY()}, to),
                            ConvertPointTo({r.MinX(), r.MaxY()}, to), ConvertPointTo({r.MaxX(), r.MaxY()}, to)};
  // The four corners are converted, so a rotated rectangle comes back as the box that encloses it.
  return BoundingBox(corners);
}

Rect View::ConvertRectFrom(const Rect& r, const View* from) const {
  const Point corners[4] = {ConvertPointFrom(r.origin, from), ConvertPointFrom({r.MaxX(), r.MinY()}, from),
                            ConvertPointFrom({r.MinX(), r.MaxY()}, from), ConvertPointFrom({r.MaxX(), r.MaxY()}, from)};
  return BoundingBox(corners);
}

View* View::HitTest(Point p) {
  // Subviews are tried front-most first, each with the point in its own bounds. A point outside
  // this view misses all subviews, even those that stick out past it.
  if (!user_interaction_enabled_ || !IsShown() || !PointInside(p)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* sub = it->get();
    if (View* hit = sub->HitTest(FromSuperview(*sub, p))) return hit;
  }
  return this;
}

bool View::PointInside(Point p) const { return bounds_.Contains(p); }

void View::AddGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
  if (!recognizer) return;
  // The recognizer is moved from its old view, and one that is already attached here is not added
  // twice.
  if (View* old = recognizer->view_; old && old != this) old->RemoveGestureRecognizer(recognizer.get());
  if (recognizer->view_ == this) return;
  recognizer->view_ = this;
  gesture_recognizers_.push_back(std::move(recognizer));
}

void View::RemoveGestureRecognizer(const GestureRecognizer* recognizer) {
  auto it = std::find_if(gesture_recognizers_.begin(), gesture_recognizers_.end(),
                         [&](const auto& g) { return g.get() == recognizer; });
  if (it == gesture_recognizers_.end()) return;
  (*it)->view_ = nullptr;
  gesture_recognizers_.erase(it);
}

bool View::EndEditing(bool force) {
  Window* w = window();
  if (!w) return false;
  // A first responder that is not a view, or lies outside this subtree, gives false.
  auto* focused = dynamic_cast<View*>(w->first_responder());
  if (!focused || !focused->IsDescendantOf(this)) return false;
  if (force) {
    // force clears the first responder without asking CanResignFirstResponder.
    w->ClearFirstResponder();
    return true;
  }
  return focused->ResignFirstResponder();
}

Responder* View::NextResponder() const {
  // The controller comes before the superview in the chain.
  if (controller_) return controller_;
  return superview_;
}

std::string View::TypeName() const { return ClassNameOf(typeid(*this)); }

void View::DescribeAttributes(std::vector<std::string>& out) const {
  if (!background_color_.IsClear()) out.push_back("bg=" + background_color_.Hex());
  if (alpha_ < 1) out.push_back("alpha=" + FormatNumber(alpha_));
  if (corner_radius_ > 0) out.push_back("radius=" + FormatNumber(corner_radius_));
  if (border_width_ > 0) out.push_back("border=" + FormatNumber(border_width_) + border_color_.Hex());
  if (!transform_.IsIdentity()) {
    const Transform& t = transform_;
    // A pure rotation has c == -b, d == a, no translation and a² + b² == 1 (to 1e-9), and is
    // reported in degrees; anything else is listed as six numbers.
    const bool pure_rotation = t.c == -t.b && t.d == t.a && t.tx == 0 && t.ty == 0 &&
                               std::abs(t.a * t.a + t.b * t.b - 1) < 1e-9;
    if (pure_rotation) {
      out.push_back("rotated=" + FormatNumber(t.RotationAngle() * 180 / std::numbers::pi));
    } else {
      out.push_back("transform=(" + FormatNumber(t.a) + "," + FormatNumber(t.b) + "," + FormatNumber(t.c) + "," +
                    FormatNumber(t.d) + "," + FormatNumber(t.tx) + "," + FormatNumber(t.ty) + ")");
    }
  }
}

// ---------------------------------------------------------------- GestureRecognizer

void GestureRecognizer::SetEnabled(bool on) {
  enabled_ = on;
  // Disabling drops a pending state and holding, and cancels a gesture that has begun or changed.
  if (on) return;
  pending_.reset();
  holding_ = false;
  if (state_ == GestureState::kBegan || state_ == GestureState::kChanged) SetState(GestureState::kCancelled);
}

Point GestureRecognizer::LocationInView(const View* v) const {
  // With no touches this gives the last location; otherwise the mean of the touches, so touches at
  // (0,0) and (10,20) give (5,10).
  if (touches_.empty()) return v ? v->ConvertPointFrom(last_location_, nullptr) : last_location_;
  Point sum;
  for (const Touch* t : touches_) {
    const Point p = t->LocationIn(v);
    sum.x += p.x;
    sum.y += p.y;
  }
  const auto n = static_cast<double>(touches_.size());
  return {sum.x / n, sum.y / n};
}

Point GestureRecognizer::LocationOfTouch(size_t index, const View* v) const {
  // An index out of range falls back to the mean location.
  return index < touches_.size() ? touches_[index]->LocationIn(v) : LocationInView(v);
}

void GestureRecognizer::RequireGestureRecognizerToFail(GestureRecognizer* other) {
  if (!other || other == this) return;
  // Both sides are recorded: this recognizer waits on other, and other will notify this one.
  required_to_fail_.emplace_back(other);
  other->dependents_.emplace_back(this);
}

bool GestureRecognizer::Active() const {
  // A recognizer with a deferred state is not active, whatever its state.
  return !pending_ && (state_ == GestureState::kPossible || state_ == GestureState::kBegan ||
                       state_ == GestureState::kChanged);
}

bool GestureRecognizer::MustWait() const {
  for (const auto& ref : required_to_fail_) {
    const GestureRecognizer* r = ref.get();
    // A required recognizer blocks while it is enabled, possible and tracking, holding or pending;
    // a cleared reference or a disabled recognizer does not block.
    if (r && r->enabled_ && r->state_ == GestureState::kPossible && (r->window_ || r->holding_ || r->pending_)) {
      return true;
    }
  }
  return false;
}

void GestureRecognizer::Fail() {
  if (state_ == GestureState::kFailed) return;
  SetState(GestureState::kFailed);
}

void GestureRecognizer::FinishTouches() {
  window_ = nullptr;
  // A gesture in progress is cancelled.
  if (state_ == GestureState::kBegan || state_ == GestureState::kChanged) {
    SetState(GestureState::kCancelled);  // resets itself, untracked now
    return;
  }
  if (state_ == GestureState::kPossible) {
    // A possible recognizer that is waiting or holding keeps its state. Otherwise its dependents
    // hear of the failure once, guarded by failure_told_, and it resets to possible.
    if (pending_ || holding_) return;
    if (!failure_told_) {
      failure_told_ = true;
      NotifyDependents(false);
    }
  }
  state_ = GestureState::kPossible;
  failure_told_ = false;
  Reset();
}

void GestureRecognizer::OtherFailed() {
  // The deferred state applies once no required recognizer still blocks.
  if (!pending_ || MustWait()) return;
  const GestureState wanted = *pending_;
  pending_.reset();
  SetState(wanted);
}

void GestureRecognizer::OtherRecognized() {
  // Another's success makes this one fail if it was waiting or was still tracking or holding in
  // the possible state.
  if (pending_ || (state_ == GestureState::kPossible && (window_ || holding_))) Fail();
}

void GestureRecognizer::NotifyDependents(bool recognized) {
  // The loop walks a copy, because a callback can change dependents_.
  const auto dependents = dependents_;
  for (const auto& ref : dependents) {
    GestureRecognizer* d = ref.get();
    if (!d) continue;
    if (recognized) {
      d->OtherRecognized();
    } else {
      d->OtherFailed();
    }
  }
}

}  // namespace qvt::ui
