#include "platform/ui/animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "platform/core/main_loop.h"
#include "platform/ui/animation_state.h"
#include "platform/ui/canvas.h"

namespace qvt::ui {

namespace internal {

// The layer's way into a view's animation state and raw bounds.
struct AnimationAccess {
  static std::unique_ptr<ViewAnimations>& State(View& v) { return v.animations_; }
  static const ViewAnimations* Peek(const View& v) { return v.animations_.get(); }
  static Rect& Bounds(View& v) { return v.bounds_; }
};

}  // namespace internal

namespace {

using internal::AnimationAccess;
using internal::Animatable;
using internal::DepartingView;
using internal::Track;
using internal::ViewAnimations;

Clock::TimePoint Now() { return MainLoop::Main().clock().Now(); }

// ---------------------------------------------------------------- curves

// A cubic Bézier from (0, 0) to (1, 1) through (x1, y1) and (x2, y2), as
// the platform defines its curves; y at x.
double Bezier(double x1, double y1, double x2, double y2, double x) {
  auto at = [](double p1, double p2, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  // x(t) only grows: bisection finds t to well below a pixel.
  double lo = 0, hi = 1, t = x;
  for (int i = 0; i < 40; ++i) {
    t = (lo + hi) / 2;
    if (at(x1, x2, t) < x) {
      lo = t;
    } else {
      hi = t;
    }
  }
  return at(y1, y2, t);
}

double Lerp(double a, double b, double p) { return a + (b - a) * p; }
Point Lerp(Point a, Point b, double p) { return {Lerp(a.x, b.x, p), Lerp(a.y, b.y, p)}; }
Rect Lerp(const Rect& a, const Rect& b, double p) {
  return {Lerp(a.x(), b.x(), p), Lerp(a.y(), b.y(), p), Lerp(a.width(), b.width(), p), Lerp(a.height(), b.height(), p)};
}

// ---------------------------------------------------------------- transforms

// x' = a x + c y + tx as a turn after a scale with shear: [a c; b d] =
// R(angle) * [sx k; 0 sy].
struct Parts {
  double angle = 0, sx = 1, sy = 1, shear = 0, tx = 0, ty = 0;
};

Parts Decompose(const Transform& t) {
  Parts p;
  p.tx = t.tx;
  p.ty = t.ty;
  p.sx = std::hypot(t.a, t.b);
  if (p.sx < 1e-12) {
    p.sx = 0;
    p.shear = t.c;
    p.sy = t.d;
    return p;
  }
  p.angle = std::atan2(t.b, t.a);
  p.shear = (t.a * t.c + t.b * t.d) / p.sx;
  p.sy = (t.a * t.d - t.b * t.c) / p.sx;
  return p;
}

Transform Compose(const Parts& p) {
  const double cs = std::cos(p.angle), sn = std::sin(p.angle);
  Transform t;
  t.a = cs * p.sx;
  t.b = sn * p.sx;
  t.c = cs * p.shear - sn * p.sy;
  t.d = sn * p.shear + cs * p.sy;
  t.tx = p.tx;
  t.ty = p.ty;
  return t;
}

// ---------------------------------------------------------------- the values drawn

// The presentation of a view's values at `now`; `shown` is how far it is
// shown (1 shown, 0 hidden, between while it fades for a change of hidden).
struct Values {
  Rect bounds;
  Point center;
  Transform transform;
  Color color;
  double alpha = 1;
  double shown = 1;
};

// Progress of a running track (0 while it waits for its delay); none once
// it has ended.
std::optional<double> ProgressOf(const Track& t, Clock::TimePoint now) {
  if (now >= t.end()) return std::nullopt;
  if (now <= t.start) return 0.0;
  const double f = std::chrono::duration<double>(now - t.start) / std::chrono::duration<double>(t.duration);
  return AnimationProgress(t.curve, std::clamp(f, 0.0, 1.0));
}

Values Present(const View& v, Clock::TimePoint now) {
  Values out{v.bounds(), v.center(), v.transform(), v.background_color(), v.alpha(), v.hidden() ? 0.0 : 1.0};
  const ViewAnimations* state = AnimationAccess::Peek(v);
  if (!state) return out;
  for (const Track& t : state->tracks) {
    const auto p = ProgressOf(t, now);
    if (!p) continue;
    switch (t.what) {
      case Animatable::kBounds: out.bounds = Lerp(t.bounds, v.bounds(), *p); break;
      case Animatable::kCenter: out.center = Lerp(t.center, v.center(), *p); break;
      case Animatable::kTransform: out.transform = InterpolateTransform(t.transform, v.transform(), *p); break;
      case Animatable::kBackground: out.color = InterpolateColor(t.color, v.background_color(), *p); break;
      case Animatable::kAlpha: out.alpha = Lerp(t.value, v.alpha(), *p); break;
      case Animatable::kShown: out.shown = Lerp(t.value, v.hidden() ? 0.0 : 1.0, *p); break;
      case Animatable::kContent: break;
    }
  }
  return out;
}

// ---------------------------------------------------------------- state

// Views with running animations or departures (main thread only).
std::vector<View*>& Animated() {
  static std::vector<View*> views;
  return views;
}

ViewAnimations& StateOf(View& v) {
  auto& state = AnimationAccess::State(v);
  if (!state) {
    state = std::make_unique<ViewAnimations>();
    Animated().push_back(&v);
  }
  return *state;
}

// Drops what has ended; departing views are handed to `released` so they
// are let go after the caller's walk.
void Purge(View& v, Clock::TimePoint now, std::vector<std::shared_ptr<View>>& released) {
  auto& state = AnimationAccess::State(v);
  if (!state) return;
  std::erase_if(state->tracks, [&](const Track& t) { return now >= t.end(); });
  for (auto it = state->departures.begin(); it != state->departures.end();) {
    if (now >= it->end()) {
      released.push_back(std::move(it->view));
      it = state->departures.erase(it);
    } else {
      ++it;
    }
  }
  if (state->empty()) {
    state.reset();
    std::erase(Animated(), &v);
  }
}

void SetTrack(View& v, Track track) {
  ViewAnimations& state = StateOf(v);
  std::erase_if(state.tracks, [&](const Track& t) { return t.what == track.what; });
  state.tracks.push_back(track);
}

void DropTrack(View& v, Animatable what) {
  auto& state = AnimationAccess::State(v);
  if (!state) return;
  std::erase_if(state->tracks, [&](const Track& t) { return t.what == what; });
}

// ---------------------------------------------------------------- Animate blocks

// A view changed inside a block: its model values and what was drawn of it
// just before the first change.
struct Seen {
  std::weak_ptr<View> view;
  const View* raw = nullptr;
  Rect bounds;
  Point center;
  Transform transform;
  Color color;
  double alpha = 1;
  bool hidden = false;
  Values drawn;
};

struct Block {
  Duration duration{};
  Duration delay{};
  AnimationCurve curve = AnimationCurve::kEaseInOut;
  std::vector<Seen> seen;
};

std::vector<Block*>& Blocks() {
  static std::vector<Block*> blocks;
  return blocks;
}

// Turns what a block changed into tracks from what was drawn to the new
// model values; the number of tracks made.
int EndBlock(const Block& block) {
  int made = 0;
  const Clock::TimePoint start = Now() + block.delay;
  for (const Seen& s : block.seen) {
    const std::shared_ptr<View> v = s.view.lock();
    if (!v) continue;
    auto track = [&](Animatable what) {
      if (block.duration <= Duration::zero()) {
        DropTrack(*v, what);
        return;
      }
      Track t;
      t.what = what;
      t.start = start;
      t.duration = block.duration;
      t.curve = block.curve;
      t.bounds = s.drawn.bounds;
      t.center = s.drawn.center;
      t.transform = s.drawn.transform;
      t.color = s.drawn.color;
      t.value = what == Animatable::kShown ? s.drawn.shown : s.drawn.alpha;
      SetTrack(*v, t);
      ++made;
    };
    if (v->bounds() != s.bounds) track(Animatable::kBounds);
    if (v->center() != s.center) track(Animatable::kCenter);
    if (v->transform() != s.transform) track(Animatable::kTransform);
    if (v->background_color() != s.color) track(Animatable::kBackground);
    if (v->alpha() != s.alpha) track(Animatable::kAlpha);
    if (v->hidden() != s.hidden) track(Animatable::kShown);
  }
  return made;
}

AnimationObserver& Observer() {
  static AnimationObserver observer;
  return observer;
}

class BlockScope {
 public:
  explicit BlockScope(Block& block) { Blocks().push_back(&block); }
  ~BlockScope() { Blocks().pop_back(); }
  BlockScope(const BlockScope&) = delete;
  BlockScope& operator=(const BlockScope&) = delete;
};

// Holds FinishAnimations() until `total` has passed.
void CountAsPending(Duration total) {
  MainLoop::Main().PerformAfter(total, [pending = std::make_shared<AnimationToken>()] {});
}

}  // namespace

// ---------------------------------------------------------------- public

double AnimationProgress(AnimationCurve curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (curve) {
    case AnimationCurve::kLinear: return t;
    case AnimationCurve::kEaseIn: return Bezier(0.42, 0, 1, 1, t);
    case AnimationCurve::kEaseOut: return Bezier(0, 0, 0.58, 1, t);
    case AnimationCurve::kEaseInOut: return Bezier(0.42, 0, 0.58, 1, t);
  }
  return t;
}

Transform InterpolateTransform(const Transform& from, const Transform& to, double progress) {
  if (from == to) return to;
  Parts a = Decompose(from), b = Decompose(to);
  // The shorter way round.
  double turn = b.angle - a.angle;
  while (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
  while (turn < -std::numbers::pi) turn += 2 * std::numbers::pi;
  Parts p;
  p.angle = a.angle + turn * progress;
  p.sx = Lerp(a.sx, b.sx, progress);
  p.sy = Lerp(a.sy, b.sy, progress);
  p.shear = Lerp(a.shear, b.shear, progress);
  p.tx = Lerp(a.tx, b.tx, progress);
  p.ty = Lerp(a.ty, b.ty, progress);
  return Compose(p);
}

Color InterpolateColor(const Color& from, const Color& to, double progress) {
  // Premultiplied, so a fade from clear does not pass through black.
  const double alpha = Lerp(from.alpha, to.alpha, progress);
  if (alpha <= 0) return Color::Clear();
  auto channel = [&](double f, double t) { return Lerp(f * from.alpha, t * to.alpha, progress) / alpha; };
  return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue), alpha};
}

bool AnimationsRunning() {
  const Clock::TimePoint now = Now();
  std::vector<std::shared_ptr<View>> released;
  const std::vector<View*> views = Animated();
  for (View* v : views) Purge(*v, now, released);
  released.clear();
  return !Animated().empty();
}

void StopAllAnimations() {
  std::vector<std::unique_ptr<ViewAnimations>> ended;
  const std::vector<View*> views = std::move(Animated());
  Animated().clear();
  for (View* v : views) ended.push_back(std::move(AnimationAccess::State(*v)));
  // Departing views may go now; none of them is listed any more.
}

void AnimateDeparture(View& container, std::shared_ptr<View> departing, const View* in_front_of,
                      const Departure& how) {
  if (!departing || how.duration <= Duration::zero() || departing->superview()) return;
  DepartingView d;
  d.view = std::move(departing);
  if (in_front_of && in_front_of->superview() == &container) {
    d.in_front_of = const_cast<View*>(in_front_of)->weak_from_this();
    d.on_top = d.in_front_of.expired();
  }
  d.how = how;
  d.start = Now();
  StateOf(container).departures.push_back(std::move(d));
  CountAsPending(how.duration);
}

void SetAnimationObserver(AnimationObserver observer) { Observer() = std::move(observer); }

Timer Animate(Duration duration, const std::function<void()>& changes, std::function<void(bool finished)> completion,
              TimerOwner* owner, Duration delay, AnimationCurve curve, const SourceLocation& where) {
  duration = std::max(duration, Duration::zero());
  delay = std::max(delay, Duration::zero());
  if (changes) {
    Block block{duration, delay, curve, {}};
    {
      BlockScope scope(block);
      changes();
    }
    if (EndBlock(block) > 0 && Observer()) Observer()(where, delay + duration / 2);
  }
  // Counted from its start until its completion runs or is dropped with the
  // job that holds it.
  auto pending = std::make_shared<AnimationToken>();
  return MainLoop::Main().PerformAfter(
      duration + delay,
      [pending = std::move(pending), completion = std::move(completion)]() mutable {
        if (completion) completion(true);
        pending.reset();
      },
      owner);
}

// ---------------------------------------------------------------- View

Rect View::Look::Frame() const {
  const double w = bounds.width(), h = bounds.height();
  if (transform.IsIdentity()) return {center.x - w / 2, center.y - h / 2, w, h};
  return transform.Apply(Rect(-w / 2, -h / 2, w, h)).Offset(center.x, center.y);
}

View::Look View::PresentedLook() const {
  if (!animations_ || animations_->tracks.empty()) {
    return {bounds_, center_, transform_, background_color_, alpha_, IsShown()};
  }
  const Values v = Present(*this, Now());
  const double alpha = v.alpha * v.shown;
  return {v.bounds, v.center, v.transform, v.color, alpha, v.shown > 0 && alpha > 0.01};
}

double View::PresentedContent(double model) const {
  if (!animations_) return model;
  const Clock::TimePoint now = Now();
  for (const Track& t : animations_->tracks) {
    if (t.what != Animatable::kContent) continue;
    if (const auto p = ProgressOf(t, now)) return Lerp(t.value, model, *p);
  }
  return model;
}

void View::AnimateContent(double from, Duration duration, AnimationCurve curve) {
  Duration delay{};
  // Inside an animation block a plain change moves as the block says.
  if (duration <= Duration::zero() && !Blocks().empty()) {
    const Block& block = *Blocks().back();
    duration = block.duration;
    delay = block.delay;
    curve = block.curve;
  }
  if (duration <= Duration::zero()) {
    DropTrack(*this, Animatable::kContent);
    return;
  }
  Track t;
  t.what = Animatable::kContent;
  t.start = Now() + delay;
  t.duration = duration;
  t.curve = curve;
  t.value = from;
  SetTrack(*this, t);
  CountAsPending(duration + delay);
}

// ---------------------------------------------------------------- the layer's hooks

namespace internal {

void WillChange(View& view, Animatable what) {
  auto& blocks = Blocks();
  if (blocks.empty()) {
    // Set outside any block: on screen at once.
    DropTrack(view, what);
    return;
  }
  Block& block = *blocks.back();
  for (const Seen& s : block.seen) {
    if (s.raw == &view) return;
  }
  // A view being made (or not held by a shared pointer) is drawn as set.
  std::weak_ptr<View> weak = view.weak_from_this();
  if (weak.expired()) return;
  block.seen.push_back({std::move(weak), &view, view.bounds(), view.center(), view.transform(),
                        view.background_color(), view.alpha(), view.hidden(), Present(view, Now())});
}

void PaintDepartures(Canvas& canvas, View& container, const View* next, void (*paint)(Canvas&, View&)) {
  const ViewAnimations* state = AnimationAccess::Peek(container);
  if (!state || state->departures.empty()) return;
  const Clock::TimePoint now = Now();
  // Copied: painting never changes the list, but stays safe if it did.
  const std::vector<DepartingView> departures = state->departures;
  for (const DepartingView& d : departures) {
    if (now >= d.end()) continue;
    const View* anchor = d.on_top ? nullptr : d.in_front_of.lock().get();
    if (anchor && anchor->superview() != &container) anchor = nullptr;
    if (anchor != next) continue;
    double p = 0;
    if (now > d.start) {
      p = AnimationProgress(d.how.curve, std::chrono::duration<double>(now - d.start) /
                                             std::chrono::duration<double>(d.how.duration));
    }
    const Point offset = Lerp(d.how.from_offset, d.how.to_offset, p);
    const double alpha = std::clamp(Lerp(d.how.from_alpha, d.how.to_alpha, p), 0.0, 1.0);
    if (alpha <= 0.01) continue;
    canvas.Save();
    canvas.Translate(offset.x, offset.y);
    if (alpha < 1) canvas.PushGroup();
    paint(canvas, *d.view);
    if (alpha < 1) canvas.PopGroup(alpha);
    canvas.Restore();
  }
}

bool HasDepartures(const View& container) {
  const ViewAnimations* state = AnimationAccess::Peek(container);
  return state && !state->departures.empty();
}

void ForgetDeparture(const View& view) {
  if (Animated().empty()) return;
  std::vector<std::shared_ptr<View>> released;
  const std::vector<View*> views = Animated();
  for (View* v : views) {
    auto& state = AnimationAccess::State(*v);
    if (!state) continue;
    for (auto it = state->departures.begin(); it != state->departures.end();) {
      if (it->view.get() == &view) {
        released.push_back(std::move(it->view));
        it = state->departures.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void ViewGone(View& view) {
  std::erase(Animated(), &view);
  // Its departures go with it (their views may go now too).
  std::unique_ptr<ViewAnimations> state = std::move(AnimationAccess::State(view));
}

void DrawAtBounds(Canvas& canvas, View& view, const Rect& bounds) {
  Rect& raw = AnimationAccess::Bounds(view);
  const Rect model = raw;
  raw = bounds;
  view.Draw(canvas);
  raw = model;
}

}  // namespace internal

}  // namespace qvt::ui
