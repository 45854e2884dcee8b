// Model and presentation, as a phone's interface keeps them apart.
//
// A view's values (frame, bounds, centre, transform, background colour,
// alpha, hidden) are its model: Animate() sets them at once, and screens,
// tests, hit testing and the text dump read them. For every view changed
// inside an Animate() block the layer also keeps what the view showed
// before, and while the animation runs the renderer draws the presentation:
// each changed value on its way from there to the model value, on the main
// loop's clock, by the call's curve, after its delay. A view hidden in the
// block fades out before it is gone; one shown in the block fades in.
//
// A value set outside any block takes effect on screen at once (a running
// animation of that value is dropped); a new animation of a value starts
// from what is on screen, so a fade reversed midway turns back smoothly.
//
// The layer's own transitions (a push or pop, a modal screen, an alert) also
// draw a view that has already left the tree while it slides or fades away:
// a departure. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "base/source_location.h"
#include "platform/ui/view.h"

namespace qvt::ui {

class Canvas;

// The curve's progress at `t` (0 at the start, 1 at the end).
double AnimationProgress(AnimationCurve curve, double t);

// Whether any view is being drawn between two values now (departures
// included): the renderer draws again, the desktop window presents frames.
bool AnimationsRunning();

// Ends every animation at once: each view is drawn at its model values and
// departures are let go (a test world starting or ending on a new clock).
void StopAllAnimations();

// Told of every animation that moves a view, where it was asked for and
// when it will be half way (from now): for tools that take a picture of
// each animation as a person sees it. One at a time; empty to stop.
using AnimationObserver = std::function<void(const SourceLocation& where, Duration half_way)>;
void SetAnimationObserver(AnimationObserver observer);

// Values a transform is made of, interpolated one by one so a turn stays a
// turn half way through.
Transform InterpolateTransform(const Transform& from, const Transform& to, double progress);
Color InterpolateColor(const Color& from, const Color& to, double progress);

// A view drawn for a while after it left `container` (already out of the
// tree): moved by `from_offset` to `to_offset` (in the container's points)
// and faded from `from_alpha` to `to_alpha`. It is drawn just below
// `in_front_of` (one of the container's subviews; on top of them all when
// null or gone). Counts as a running animation for FinishAnimations().
struct Departure {
  Point from_offset;
  Point to_offset;
  double from_alpha = 1;
  double to_alpha = 1;
  Duration duration{};
  AnimationCurve curve = AnimationCurve::kEaseInOut;
};
void AnimateDeparture(View& container, std::shared_ptr<View> departing, const View* in_front_of,
                      const Departure& departure);

namespace internal {

// The animated values of a view, as View's setters report them.
enum class Animatable { kBounds, kCenter, kTransform, kBackground, kAlpha, kShown, kContent };

// Called by a view before one of its values changes (only when it does).
void WillChange(View& view, Animatable what);
// Paints the departures of `container` that go just below `next` (null:
// those on top).
void PaintDepartures(Canvas& canvas, View& container, const View* next,
                     void (*paint)(Canvas&, View&));
bool HasDepartures(const View& container);
// A view put back into a tree is no longer drawn as a departure.
void ForgetDeparture(const View& view);
// The view is going: its animations go with it.
void ViewGone(View& view);
// Draws the view's own content (View::Draw) as if its bounds were `bounds`:
// a view whose bounds animate is drawn at its presented size.
void DrawAtBounds(Canvas& canvas, View& view, const Rect& bounds);

}  // namespace internal

}  // namespace qvt::ui
