// The base of controls: enabled, selected and highlighted state, touch
// tracking and target-action pairs by event.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

#include "platform/ui/view.h"

namespace qvt::ui {

using ControlEvents = uint32_t;
namespace ControlEvent {
inline constexpr ControlEvents kTouchDown = 1u << 0;
inline constexpr ControlEvents kTouchDownRepeat = 1u << 1;
inline constexpr ControlEvents kTouchDragInside = 1u << 2;
inline constexpr ControlEvents kTouchDragOutside = 1u << 3;
inline constexpr ControlEvents kTouchDragEnter = 1u << 4;
inline constexpr ControlEvents kTouchDragExit = 1u << 5;
inline constexpr ControlEvents kTouchUpInside = 1u << 6;
inline constexpr ControlEvents kTouchUpOutside = 1u << 7;
inline constexpr ControlEvents kTouchCancel = 1u << 8;
inline constexpr ControlEvents kValueChanged = 1u << 12;
inline constexpr ControlEvents kEditingDidBegin = 1u << 16;
inline constexpr ControlEvents kEditingChanged = 1u << 17;
inline constexpr ControlEvents kEditingDidEnd = 1u << 18;
inline constexpr ControlEvents kEditingDidEndOnExit = 1u << 19;
inline constexpr ControlEvents kAllTouchEvents = 0x0FFFu;
inline constexpr ControlEvents kAllEditingEvents = 0xF0000u;
inline constexpr ControlEvents kAllEvents = 0xFFFFFFFFu;
}  // namespace ControlEvent

// A control state is a set of these bits; kNormal is none of them.
using ControlState = uint32_t;
namespace ControlStates {
inline constexpr ControlState kNormal = 0;
inline constexpr ControlState kHighlighted = 1u << 0;
inline constexpr ControlState kDisabled = 1u << 1;
inline constexpr ControlState kSelected = 1u << 2;
}  // namespace ControlStates

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;

  explicit Control(Rect frame = {});

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool selected() const { return selected_; }
  void SetSelected(bool on);
  bool highlighted() const { return highlighted_; }
  void SetHighlighted(bool on);
  ControlState state() const;
  bool tracking() const { return tracking_; }
  bool touch_inside() const { return touch_inside_; }

  // `action` runs for each of `events` unless `target` (when not null) is
  // gone by then; it may take the sender or nothing:
  //   button->AddTarget(this, ControlEvent::kTouchUpInside, [this] { Done(); });
  //   button->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { Open(b.tag()); });
  template <class F>
  void AddTarget(Trackable* target, ControlEvents events, F&& action) {
    if constexpr (std::is_invocable_v<F&, Control&>) {
      actions_.Add(target, Action(std::forward<F>(action)), events);
    } else {
      actions_.Add(target, [a = std::forward<F>(action)](Control&) mutable { a(); }, events);
    }
  }
  // Every action of `target` (of any target when null) for `events`.
  void RemoveTarget(const Trackable* target, ControlEvents events = ControlEvent::kAllEvents) {
    actions_.Remove(target, events);
  }
  bool HasActionsFor(ControlEvents events) const { return actions_.Answers(events); }
  void SendActionsForControlEvents(ControlEvents events);

  void TouchesBegan(const Touches& touches) override;
  void TouchesMoved(const Touches& touches) override;
  void TouchesEnded(const Touches& touches) override;
  void TouchesCancelled(const Touches& touches) override;

  void DescribeAttributes(std::vector<std::string>& out) const override;

 protected:
  // Tracking hooks of a control's own touch handling; Begin and Continue
  // return whether to keep tracking.
  virtual bool BeginTracking(const Touch& /*touch*/) { return true; }
  virtual bool ContinueTracking(const Touch& /*touch*/) { return true; }
  virtual void EndTracking(const Touch& /*touch*/) {}
  virtual void CancelTracking() {}
  // After enabled, selected or highlighted changed.
  virtual void StateDidChange() {}

 private:
  ActionList<Control&> actions_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touch_inside_ = false;
  int touch_id_ = -1;
};

}  // namespace qvt::ui
