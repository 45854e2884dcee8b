/*
 * Holds a control's enabled, selected and highlighted flags and turns its touches into control
 * events. One touch is followed at a time, by id, from TouchesBegan to its end or cancel;
 * tracking_ records whether the tracking hooks still want updates, and every event goes out
 * through SendActionsForControlEvents.
 */
#include "platform/ui/control.h"

namespace qvt::ui {

Control::Control(Rect frame) : View(frame) {}

void Control::SetEnabled(bool on) {
  // Each setter calls StateDidChange only on a real change, so repeating a value notifies once.
  if (enabled_ == on) return;
  enabled_ = on;
  StateDidChange();
}

void Control::SetSelected(bool on) {
  if (selected_ == on) return;
  selected_ = on;
  StateDidChange();
}

void Control::SetHighlighted(bool on) {
  if (highlighted_ == on) return;
  highlighted_ = on;
  StateDidChange();
}

ControlState Control::state() const {
  // Flags combine: a disabled, selected control reports kDisabled | kSelected.
  ControlState s = ControlStates::kNormal;
  if (highlighted_) s |= ControlStates::kHighlighted;
  if (!enabled_) s |= ControlStates::kDisabled;
  if (selected_) s |= ControlStates::kSelected;
  return s;
}

void Control::SendActionsForControlEvents(ControlEvents events) {
  // A strong reference keeps this control alive while its actions run.
  auto keep = weak_from_this().lock();  // an action may remove the control
  actions_.Run(events, *this);
}

// A disabled control swallows its touches: they do not reach the views
// behind or above it.
void Control::TouchesBegan(const Touches& touches) {
  if (!enabled_ || tracking_ || touches.empty()) return;
  auto keep = weak_from_this().lock();
  // Only the first touch in the set is followed; its id filters all later events.
  const Touch& t = *touches.front();
  touch_id_ = t.id;
  tracking_ = BeginTracking(t);
  touch_inside_ = true;
  SetHighlighted(true);
  ControlEvents events = ControlEvent::kTouchDown;
  if (t.tap_count > 1) events |= ControlEvent::kTouchDownRepeat;
  SendActionsForControlEvents(events);
}

void Control::TouchesMoved(const Touches& touches) {
  if (!enabled_ || touch_id_ < 0) return;
  auto keep = weak_from_this().lock();
  for (const Touch* t : touches) {
    if (t->id != touch_id_) continue;
    const bool inside = PointInside(t->LocationIn(this));
    ControlEvents events = inside ? ControlEvent::kTouchDragInside : ControlEvent::kTouchDragOutside;
    // Enter and exit are added only when the touch crosses the edge, next to the inside or outside
    // drag event.
    if (inside != touch_inside_) events |= inside ? ControlEvent::kTouchDragEnter : ControlEvent::kTouchDragExit;
    touch_inside_ = inside;
    SetHighlighted(inside);
    // Once ContinueTracking returns false it is not asked again, but drag events still go out.
    if (tracking_) tracking_ = ContinueTracking(*t);
    SendActionsForControlEvents(events);
  }
}

void Control::TouchesEnded(const Touches& touches) {
  if (touch_id_ < 0) return;
  auto keep = weak_from_this().lock();
  for (const Touch* t : touches) {
    if (t->id != touch_id_) continue;
    const bool inside = PointInside(t->LocationIn(this));
    // State is cleared even when disabled, but a control disabled mid-touch sends no touch-up
    // event.
    touch_id_ = -1;
    if (tracking_) EndTracking(*t);
    tracking_ = false;
    touch_inside_ = false;
    SetHighlighted(false);
    if (enabled_) SendActionsForControlEvents(inside ? ControlEvent::kTouchUpInside : ControlEvent::kTouchUpOutside);
  }
}

void Control::TouchesCancelled(const Touches& touches) {
  if (touch_id_ < 0) return;
  auto keep = weak_from_this().lock();
  for (const Touch* t : touches) {
    if (t->id != touch_id_) continue;
    touch_id_ = -1;
    if (tracking_) CancelTracking();
    tracking_ = false;
    touch_inside_ = false;
    SetHighlighted(false);
    // Unlike touch-up, cancel is sent whether or not the control is enabled.
    SendActionsForControlEvents(ControlEvent::kTouchCancel);
  }
}

void Control::DescribeAttributes(std::vector<std::string>& out) const {
  View::DescribeAttributes(out);
  if (!enabled_) out.push_back("disabled");
  if (selected_) out.push_back("selected");
  if (highlighted_) out.push_back("highlighted");
}

}  // namespace qvt::ui
