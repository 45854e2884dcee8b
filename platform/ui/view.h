// The retained view tree: responders, touches, views and the base of
// gesture recognisers.
//
// Views are held by std::shared_ptr: a superview owns its subviews, a view
// knows its superview and the screen whose root it is without owning them.
// Geometry follows the platform: `frame` is the box in the superview's
// coordinates, `bounds` the view's own coordinate space (its origin moves
// when content scrolls), `center` and `transform` place it; the frame of a
// transformed view is the bounding box of its transformed bounds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/object.h"

namespace qvt::ui {

class Canvas;
class GestureRecognizer;
class View;
class ViewController;
class Window;

namespace internal {
struct ViewAnimations;
struct AnimationAccess;
}  // namespace internal

enum class TouchPhase { kBegan, kMoved, kStationary, kEnded, kCancelled };

// One finger on the screen, from touch-down to lift-off.
struct Touch {
  int id = 0;
  TouchPhase phase = TouchPhase::kBegan;
  Point location;           // in window coordinates
  Point previous_location;  // in window coordinates
  int tap_count = 1;
  Window* window = nullptr;
  std::shared_ptr<View> view;  // the view hit when the touch began

  Point LocationIn(const View* view) const;
  Point PreviousLocationIn(const View* view) const;
};
using Touches = std::vector<const Touch*>;

// Motion events: the shake of the phone.
enum class MotionType { kNone, kShake };

// An object in the responder chain: it gets the touches that reach it (by
// default it hands them to the next responder) and may hold the focus of
// typed text as the first responder of its window.
class Responder : public Trackable {
 public:
  ~Responder() override = default;

  virtual Responder* NextResponder() const { return nullptr; }

  virtual void TouchesBegan(const Touches& touches);
  virtual void TouchesMoved(const Touches& touches);
  virtual void TouchesEnded(const Touches& touches);
  virtual void TouchesCancelled(const Touches& touches);

  // Motion reaches the first responder (the key window when none) and goes
  // up the responder chain unless handled.
  virtual void MotionBegan(MotionType motion);
  virtual void MotionEnded(MotionType motion);
  virtual void MotionCancelled(MotionType motion);

  virtual bool CanBecomeFirstResponder() const { return false; }
  virtual bool CanResignFirstResponder() const { return true; }
  // Text input: the keyboard comes up while it is the first responder.
  virtual bool UsesKeyboard() const { return false; }
  // False when this responder cannot take the focus, is in no window, or
  // the current first responder refuses to give it up.
  bool BecomeFirstResponder();
  bool ResignFirstResponder();
  bool IsFirstResponder() const;

  // The window whose first responder this would be.
  virtual Window* ResponderWindow() const { return nullptr; }

 protected:
  friend class Window;
  virtual void DidBecomeFirstResponder() {}
  virtual void DidResignFirstResponder() {}
};

enum class ContentMode {
  kScaleToFill,
  kScaleAspectFit,
  kScaleAspectFill,
  kRedraw,
  kCenter,
  kTop,
  kBottom,
  kLeft,
  kRight,
};

class View : public Responder, public TimerHost, public std::enable_shared_from_this<View> {
 public:
  explicit View(Rect frame = {});
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // ---- Geometry
  Rect frame() const;
  void SetFrame(const Rect& frame);
  const Rect& bounds() const { return bounds_; }
  void SetBounds(const Rect& bounds);
  Point center() const { return center_; }
  void SetCenter(Point center);
  const Transform& transform() const { return transform_; }
  void SetTransform(const Transform& t);

  // ---- Look
  const Color& background_color() const { return background_color_; }
  void SetBackgroundColor(const Color& c);
  double alpha() const { return alpha_; }
  void SetAlpha(double a);
  bool hidden() const { return hidden_; }
  void SetHidden(bool hidden);
  bool clips_to_bounds() const { return clips_to_bounds_; }
  void SetClipsToBounds(bool clips) { clips_to_bounds_ = clips; }
  // The layer's corner radius and border.
  double corner_radius() const { return corner_radius_; }
  void SetCornerRadius(double r) { corner_radius_ = r; }
  double border_width() const { return border_width_; }
  void SetBorderWidth(double w) { border_width_ = w; }
  const Color& border_color() const { return border_color_; }
  void SetBorderColor(const Color& c) { border_color_ = c; }
  ContentMode content_mode() const { return content_mode_; }
  void SetContentMode(ContentMode m) { content_mode_ = m; }
  // Inherited from the superview unless set; the platform's blue at the top.
  Color tint_color() const;
  void SetTintColor(std::optional<Color> c) { tint_color_ = c; }
  // Not hidden and not fully transparent (what hit-testing and the dump
  // treat as shown).
  bool IsShown() const { return !hidden_ && alpha_ > 0.01; }
  // Shown, and every superview shown.
  bool IsShownInTree() const;

  // ---- Presentation (animation.h)
  // What the renderer draws now: the model values above, or while an
  // animation of the view runs, the values on their way to them.
  struct Look {
    Rect bounds;
    Point center;
    Transform transform;
    Color background_color;
    double alpha = 1;
    bool shown = true;  // not hidden (or still fading) and not transparent
    Rect Frame() const;
  };
  Look PresentedLook() const;

  int tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  bool user_interaction_enabled() const { return user_interaction_enabled_; }
  void SetUserInteractionEnabled(bool on) { user_interaction_enabled_ = on; }

  // ---- Tree
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  Window* window() const;
  // Adding a view that is already a subview brings it to the front; a
  // view of another superview moves here.
  void AddSubview(std::shared_ptr<View> view);
  void InsertSubview(std::shared_ptr<View> view, size_t index);
  void InsertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
  void InsertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
  void BringSubviewToFront(const View* view);
  void SendSubviewToBack(const View* view);
  void RemoveFromSuperview();
  // Index among the superview's subviews, or -1.
  int IndexInSuperview() const;
  bool IsDescendantOf(const View* view) const;  // true for the view itself
  // This view or the first descendant (depth first, back to front) with
  // the tag; null when none.
  std::shared_ptr<View> ViewWithTag(int tag);
  template <class T>
  std::shared_ptr<T> ViewWithTag(int tag) {
    return std::dynamic_pointer_cast<T>(ViewWithTag(tag));
  }
  // The screen whose root view this is (not owned), or null.
  ViewController* view_controller() const { return controller_; }

  // ---- Layout
  void SetNeedsLayout();
  void LayoutIfNeeded();
  bool needs_layout() const { return needs_layout_; }
  virtual void LayoutSubviews() {}
  // The size the view would like within `size` (the current size by default).
  virtual Size SizeThatFits(Size size) const;
  // Resizes to SizeThatFits(bounds size), keeping the frame's origin.
  void SizeToFit();
  // What the view shows changed its natural size (a label's text or font):
  // tells the superview, so one that sizes the view can lay out again.
  void InvalidateIntrinsicContentSize();

  // ---- Coordinates (a null view means window coordinates)
  Point ConvertPointTo(Point p, const View* to) const;
  Point ConvertPointFrom(Point p, const View* from) const;
  Rect ConvertRectTo(const Rect& r, const View* to) const;
  Rect ConvertRectFrom(const Rect& r, const View* from) const;

  // ---- Touches
  // The deepest shown, interactive view under `p` (in this view's bounds
  // coordinates), front to back; null when the point is outside or the
  // view takes no touches.
  virtual View* HitTest(Point p);
  virtual bool PointInside(Point p) const;
  void AddGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
  void RemoveGestureRecognizer(const GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gesture_recognizers() const {
    return gesture_recognizers_;
  }
  // Makes the first responder give up the focus when it is this view or
  // one of its descendants (with `force` even when it would refuse).
  bool EndEditing(bool force);

  Responder* NextResponder() const override;
  Window* ResponderWindow() const override { return window(); }

  // ---- Text dump and driver
  // The class name as the dump shows it; by default the C++ class name
  // without namespaces, so a screen's own view classes name themselves.
  virtual std::string TypeName() const;
  // What the view shows as text (a label's text, a button's title); the
  // driver finds views by it.
  virtual std::string DisplayText() const { return {}; }
  // Extra "key=value" words for the dump line, after the frame.
  virtual void DescribeAttributes(std::vector<std::string>& out) const;
  // Parts of a control (a button's title label) are left out of the dump
  // and of searches; the control describes them itself.
  bool is_internal() const { return internal_; }
  void SetInternal(bool internal) { internal_ = internal; }

  // ---- Drawing (see canvas.h and render.h)
  // Paints the view's own content in its bounds' coordinates: after its
  // background colour, before its subviews and its border. The layer's
  // classes draw what they show here; a screen's view overrides it to draw
  // more (calling the base keeps the built-in content) or in its place.
  virtual void Draw(Canvas& canvas);
  // True when Draw() lays down the background colour itself (a picture
  // that covers the view need not be painted over it first).
  virtual bool DrawsOwnBackground() const { return false; }

  // ---- Nibs (see nib.h)
  // The outlet name a nib connected the view by ("lblMsg"); the driver
  // finds it as "@lblMsg" and the dump shows it.
  const std::string& outlet_name() const { return outlet_name_; }
  void SetOutletName(std::string name) { outlet_name_ = std::move(name); }
  // Called on every view a nib built, once all its outlets are connected.
  virtual void AwakeFromNib() {}

 protected:
  // For a view that draws an animated value of its own (a switch's knob, a
  // slider's thumb): the value to draw now for the model value `model`, and
  // a move from `from` (what was drawn before the model changed) to the
  // model value. A zero duration ends a running move.
  double PresentedContent(double model) const;
  void AnimateContent(double from, Duration duration, AnimationCurve curve = AnimationCurve::kEaseInOut);

  virtual void WillMoveToSuperview(View* /*new_superview*/) {}
  virtual void DidMoveToSuperview() {}
  virtual void WillMoveToWindow(Window* /*new_window*/) {}
  virtual void DidMoveToWindow() {}
  virtual void DidAddSubview(View* /*subview*/) {}
  virtual void WillRemoveSubview(View* /*subview*/) {}
  virtual void SubviewContentSizeDidChange(View& /*subview*/) {}
  virtual Window* AsWindow() { return nullptr; }

 private:
  friend class ViewController;
  friend class Window;
  friend struct internal::AnimationAccess;
  void Attach(std::shared_ptr<View> view, size_t index);
  void NotifyWindowChange(Window* new_window, bool did);

  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  ViewController* controller_ = nullptr;
  std::vector<std::shared_ptr<GestureRecognizer>> gesture_recognizers_;

  Rect bounds_;
  Point center_;
  Transform transform_;
  Color background_color_ = Color::Clear();
  double alpha_ = 1.0;
  bool hidden_ = false;
  bool clips_to_bounds_ = false;
  double corner_radius_ = 0;
  double border_width_ = 0;
  Color border_color_ = Color::Black();
  ContentMode content_mode_ = ContentMode::kScaleToFill;
  std::optional<Color> tint_color_;
  int tag_ = 0;
  bool user_interaction_enabled_ = true;
  bool needs_layout_ = true;
  bool internal_ = false;
  std::string outlet_name_;
  std::unique_ptr<internal::ViewAnimations> animations_;
};

// The class name of an object without namespaces (demangled).
std::string ClassNameOf(const std::type_info& type);

enum class GestureState { kPossible, kBegan, kChanged, kEnded, kCancelled, kFailed };
inline constexpr GestureState kGestureRecognized = GestureState::kEnded;

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool ShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }
  virtual bool ShouldReceiveTouch(GestureRecognizer& /*recognizer*/, const Touch& /*touch*/) { return true; }
  virtual bool ShouldRecognizeSimultaneously(GestureRecognizer& /*recognizer*/, GestureRecognizer& /*other*/) {
    return false;
  }
};

// The base of gesture recognisers (tap, long press, pan, pinch, swipe). A
// recogniser attached to a view sees the touches that begin on that view
// or its descendants before the view does. A subclass watches the touches
// and moves its state: a discrete gesture from possible to recognised (or
// failed), a continuous one through began, changed and ended. The actions
// run on every move to recognised, began, changed, ended or cancelled. When
// the gesture begins (or is recognised) and `cancels_touches_in_view` is
// set, the view gets its touches cancelled, and the other recognisers on
// those touches fail unless a delegate lets them run together.
class GestureRecognizer : public Trackable, public TimerHost, public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  ~GestureRecognizer() override = default;

  void AddTarget(Trackable* target, Action action) { actions_.Add(target, std::move(action)); }
  void SetDelegate(GestureRecognizerDelegate* delegate) { delegate_ = delegate; }
  GestureRecognizerDelegate* delegate() const { return delegate_.get(); }

  View* view() const { return view_; }
  GestureState state() const { return state_; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool cancels_touches_in_view() const { return cancels_touches_in_view_; }
  void SetCancelsTouchesInView(bool on) { cancels_touches_in_view_ = on; }

  // The centroid of the touches being tracked, in `view`'s coordinates.
  Point LocationInView(const View* view) const;
  // The location of one tracked touch.
  Point LocationOfTouch(size_t index, const View* view) const;
  size_t number_of_touches() const { return touches_.size(); }

  // This recogniser recognises only after `other` failed: while `other`
  // may still recognise, a recognition here waits, and it fails when
  // `other` recognises (a single tap waiting for a double tap).
  void RequireGestureRecognizerToFail(GestureRecognizer* other);

  virtual void TouchesBegan(const Touches& /*touches*/) {}
  virtual void TouchesMoved(const Touches& /*touches*/) {}
  virtual void TouchesEnded(const Touches& /*touches*/) {}
  virtual void TouchesCancelled(const Touches& /*touches*/) {}
  // Back to possible once the touches have ended; a subclass clears its
  // own state here.
  virtual void Reset() {}

  virtual std::string TypeName() const { return ClassNameOf(typeid(*this)); }

 protected:
  void SetState(GestureState state);
  const Touches& tracked_touches() const { return touches_; }
  // Keeps the recogniser's state after its touches ended (a tap waiting for
  // the next tap); it ends with a move to recognised or failed.
  void SetHolding(bool on) { holding_ = on; }
  bool holding() const { return holding_; }

 private:
  friend class View;
  friend class Window;
  // Takes touches now: possible, began or changed, and not waiting.
  bool Active() const;
  // Whether a recogniser this one waits for may still recognise.
  bool MustWait() const;
  void Fail();
  // Back to possible once no touch is tracked and nothing is awaited; an
  // undecided gesture counts as failed for those that wait on it.
  void FinishTouches();
  void OtherFailed();
  void OtherRecognized();
  void NotifyDependents(bool recognized);

  View* view_ = nullptr;
  Window* window_ = nullptr;  // while tracking
  GestureState state_ = GestureState::kPossible;
  std::optional<GestureState> pending_;  // a recognition waiting for others to fail
  bool holding_ = false;
  bool failure_told_ = false;
  std::vector<WeakRef<GestureRecognizer>> required_to_fail_;
  std::vector<WeakRef<GestureRecognizer>> dependents_;
  Point last_location_;  // window coordinates, for a recognition after the touches ended
  bool enabled_ = true;
  bool cancels_touches_in_view_ = true;
  WeakRef<GestureRecognizerDelegate> delegate_;
  ActionList<GestureRecognizer&> actions_;
  Touches touches_;
};

}  // namespace qvt::ui
