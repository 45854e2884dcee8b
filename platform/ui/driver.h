// A driver for tests and tools: finds views the way a person reads the
// screen, works them with simulated touches through the window (so a view
// that is hidden or covered cannot be tapped), reads what a screen shows as
// a text dump, and moves time on.
//
// Paths name shown views step by step, each step below the one before at
// any depth, separated by "/":
//   Button            by class (base classes count: "Control" finds buttons)
//   #12               by tag
//   [Done]            by the text shown; "[loc_Done]" matches the key's text
//   <SettingsScreen>  the root view of a screen of that class
//   @lblMsg           by the outlet name a nib connected it by
//   *                 any view
// Parts combine: "NavigationBar/Button[loc_Back]", "Label#3", "<AddScreen>/#12".
// The first match in dump order (back to front, depth first) is used.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/core/main_loop.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace qvt::ui {

class ScrollView;
class TableView;

class DriverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DumpOptions {
  bool include_hidden = false;  // hidden and transparent views, marked "hidden"
  bool frames = true;
};

// One line per view, indented by depth:
//   <Class>[#tag] [<Screen>] ["text"] (x,y,w,h) attributes...
// Parts of controls are left out; hidden subtrees too unless asked for.
std::string DumpViewTree(const View& root, const DumpOptions& options = {});

// Lets path steps name a class of views by a base class: after
// RegisterViewType<TableView>("TableView"), "TableView" also finds views of
// classes derived from it. The layer's own classes are registered already.
void RegisterViewType(std::string name, std::function<bool(const View&)> is_a);
template <class T>
void RegisterViewType(std::string name) {
  RegisterViewType(std::move(name), [](const View& v) { return dynamic_cast<const T*>(&v) != nullptr; });
}

class Driver {
 public:
  // A world of its own for a test: a manual clock and a main loop on it
  // installed as the main loop, a fresh application, the screen at
  // `screen` size, and a shown key window. Its end releases the window
  // quietly (no disappear calls) and drops queued jobs; what screens
  // report into must be declared before the driver so it outlives them.
  // With QVT_ANIMATION_PICTURES set to a folder, every animation the test
  // runs leaves a PNG of the window half way through it there, named by
  // the source file and line that asked for it.
  explicit Driver(Size screen = Screen::kDefaultSize);
  // Drives a window on the current main loop (tools); time moves only when
  // the loop's clock is a ManualClock.
  explicit Driver(std::shared_ptr<Window> window);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  Window& window() const { return *window_; }
  const std::shared_ptr<Window>& window_ptr() const { return window_; }
  MainLoop& loop() const;
  // Throws when the loop's clock is not a ManualClock.
  ManualClock& clock() const;

  // Makes `vc` the window's root screen and runs the loop until idle.
  void SetRoot(std::shared_ptr<ViewController> vc);
  // The screen in front: the topmost screen view on the window, followed
  // down presented screens, navigation tops and selected tabs.
  ViewController* VisibleScreen() const;

  // ---- Finding (root: the window by default)
  View* Find(std::string_view path, const View* root = nullptr) const;
  std::vector<View*> FindAll(std::string_view path, const View* root = nullptr) const;
  bool Exists(std::string_view path) const { return Find(path) != nullptr; }
  // The view, which must be a T; throws DriverError otherwise.
  template <class T = View>
  T& Get(std::string_view path) const {
    View* v = Find(path);
    if (!v) Fail("no view matches " + Quote(path));
    auto* t = dynamic_cast<T*>(v);
    if (!t) Fail(Quote(path) + " is a " + v->TypeName() + ", not the kind asked for");
    return *t;
  }
  // What the view shows as text.
  std::string Text(std::string_view path) const { return Get(path).DisplayText(); }

  // ---- Actions: each ends by running the loop until idle, and throws
  // DriverError when its view is missing, hidden or covered.
  void Tap(std::string_view path);
  void Tap(View& view);
  // A tap at a point of the view (its own coordinates).
  void TapAt(View& view, Point point);
  // Taps the text field or text view, then types the text one character
  // at a time.
  void Type(std::string_view path, std::string_view text);
  void Type(View& view, std::string_view text);
  // The return key of the field (or text view) being edited.
  void PressReturn();
  // Turns a picker's (or a date picker's) column to a row.
  void PickRow(std::string_view path, int component, int row);
  void Toggle(std::string_view path);
  void Slide(std::string_view path, double value);
  void SelectSegment(std::string_view path, int index);
  // The back button of the frontmost navigation bar that has one.
  void PressBack();
  // A button of the frontmost alert or action sheet, by title (or "loc_"
  // key) or by index.
  void PressAlertButton(std::string_view title);
  void PressAlertButton(int index);
  DialogView* TopDialog() const;

  // Raw touches in window coordinates, for gestures of one's own (a tap
  // count of 0 lets the window count repeated taps).
  int TouchDown(Point window_point, int tap_count = 0);
  void TouchMove(int id, Point window_point);
  void TouchUp(int id, Point window_point);

  // ---- Gestures. Between the steps of a gesture the clock moves on (on a
  // manual clock; a real one is only run), so speeds come out as a finger
  // would make them.
  void DoubleTap(View& view);
  void DoubleTap(std::string_view path) { DoubleTap(Get(path)); }
  // Holds one finger on the view's centre for `hold`, then lifts it.
  void LongPress(View& view, Duration hold = Seconds(0.8));
  // One finger from `from` to `to` (window points) in `steps` even moves
  // over `duration`, then lifted there.
  void Drag(Point from, Point to, Duration duration = Seconds(0.3), int steps = 10);
  // A quick 120-point stroke across the view's centre in a SwipeDirection.
  void Swipe(View& view, int direction);
  // Two fingers 100 points apart around the view's centre, moved to
  // 100 x `scale` apart.
  void Pinch(View& view, double scale, Duration duration = Seconds(0.3), int steps = 10);
  // Shakes the phone: a motion to the key window's first responder.
  void Shake();

  // ---- Tables and scroll views
  // Scrolls the row into view and taps it.
  void SelectRow(TableView& table, int section, int row);
  void SelectRow(std::string_view table_path, int section, int row);
  // Pulls the content down past the refresh control's trigger and lets go.
  void PullToRefresh(ScrollView& scroll_view);
  // Drags the content by (dx, dy) from the view's centre (content moves
  // with the finger) and lets go with little speed.
  void ScrollBy(ScrollView& scroll_view, double dx, double dy);

  // ---- Reading
  std::string Dump(const View* root = nullptr, const DumpOptions& options = {}) const;
  // A PNG of what the window shows now (laid out first) at `scale` times
  // the screen's size (see render.h): while something animates, as it is
  // drawn at this moment of the clock. Throws DriverError when it cannot be
  // written.
  void SavePicture(const std::filesystem::path& path, double scale = 2) const;

  // ---- Time
  int RunUntilIdle();
  // Moves the clock on, running every timer on the way at its moment.
  int Advance(Duration d);
  // Moves the clock on until no animation is pending (its completion, a
  // transition, a sliding switch; at most `limit`).
  int FinishAnimations(Duration limit = Seconds(10));
  // Advance() on a manual clock, else runs what is due.
  int Pass(Duration d);

 private:
  struct World;
  [[noreturn]] void Fail(const std::string& message) const;
  static std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }
  Point CheckedCenter(View& view, Point local) const;

  std::unique_ptr<World> world_;
  std::shared_ptr<Window> window_;
  int next_touch_ = 1;
};

}  // namespace qvt::ui
