/*
 * Drives a user interface from tests. Owning a Driver installs a world with a manual clock, a main
 * loop, the reset application and screen, and a key window. Views are found with small path
 * expressions: ParsePath splits them into steps, and Matches checks each step's type (through the
 * type registry), screen, tag, text and outlet against the shown views. Each gesture checks with
 * CheckedCenter that the target can really be touched, then sends touch phases to the window and
 * runs the loop until idle after each phase. Any failure throws DriverError carrying a text dump
 * of the window.
 */
#include "platform/ui/driver.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/render.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_view.h"
#include "platform/ui/video_view.h"
#include "platform/ui/web_view.h"
#include "platform/ui/text_field.h"

namespace qvt::ui {

// ---------------------------------------------------------------- view types

namespace {

// The mutex guards the map because RegisterViewType can add entries at any time. std::less<> lets
// find take a string_view without building a string.
struct TypeRegistry {
  std::mutex mutex;
  std::map<std::string, std::function<bool(const View&)>, std::less<>> types;
};

TypeRegistry& Types() {
  // The registry is built once on first use and is never deleted.
  static TypeRegistry* registry = [] {
    auto* r = new TypeRegistry;
    // The null pointer argument only carries the type T into the lambda.
    auto add = [r]<class T>(const char* name, T*) {
      r->types[name] = [](const View& v) {
        if constexpr (std::is_same_v<T, View>) {
          // Every view is a View, so no cast is needed for that name.
          return true;
        } else {
          return dynamic_cast<const T*>(&v) != nullptr;
        }
      };
    };
    add("View", static_cast<View*>(nullptr));
    add("Control", static_cast<Control*>(nullptr));
    add("Label", static_cast<Label*>(nullptr));
    add("Button", static_cast<Button*>(nullptr));
    add("ImageView", static_cast<ImageView*>(nullptr));
    add("TextField", static_cast<TextField*>(nullptr));
    add("Switch", static_cast<Switch*>(nullptr));
    add("Slider", static_cast<Slider*>(nullptr));
    add("SegmentedControl", static_cast<SegmentedControl*>(nullptr));
    add("PageControl", static_cast<PageControl*>(nullptr));
    add("ActivityIndicator", static_cast<ActivityIndicator*>(nullptr));
    add("NavigationBar", static_cast<NavigationBar*>(nullptr));
    add("TabBar", static_cast<TabBar*>(nullptr));
    add("Window", static_cast<Window*>(nullptr));
    add("DialogView", static_cast<DialogView*>(nullptr));
    add("AlertView", static_cast<AlertView*>(nullptr));
    add("ActionSheet", static_cast<ActionSheet*>(nullptr));
    add("ScrollView", static_cast<ScrollView*>(nullptr));
    add("RefreshControl", static_cast<RefreshControl*>(nullptr));
    add("TableView", static_cast<TableView*>(nullptr));
    add("TableViewCell", static_cast<TableViewCell*>(nullptr));
    add("TextView", static_cast<TextView*>(nullptr));
    add("PickerView", static_cast<PickerView*>(nullptr));
    add("DatePicker", static_cast<DatePicker*>(nullptr));
    add("WebView", static_cast<WebView*>(nullptr));
    add("VideoView", static_cast<VideoView*>(nullptr));
    return r;
  }();
  return *registry;
}

bool IsOfType(const View& v, std::string_view name) {
  // An exact type name matches without the registry. Otherwise the registered test applies, so
  // "Control" also matches a Slider. An unregistered name matches only views of exactly that name.
  if (v.TypeName() == name) return true;
  TypeRegistry& r = Types();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.types.find(name);
  return it != r.types.end() && it->second(v);
}

// One step of a path.
struct Step {
  std::string type;  // empty or "*": any
  std::string screen;
  bool has_tag = false;
  int tag = 0;
  bool has_text = false;
  std::string text;
  std::string outlet;
};

// Steps are separated by '/'. Within a step, [text] sets the text, <name> the screen, #n
// (optionally negative) the tag, @name the outlet, and a bare word the type. Spaces separate
// parts. For example, "Label#-3 @title" is one step and "NavigationBar/Button[Back]" is two. A
// later part of the same kind replaces an earlier one.
std::vector<Step> ParsePath(std::string_view path) {
  std::vector<Step> steps;
  Step step;
  bool any = false;
  size_t i = 0;
  auto finish = [&] {
    // A step with no parts, as in a leading or doubled '/', is dropped rather than matching
    // everything.
    if (any) steps.push_back(step);
    step = Step();
    any = false;
  };
  while (i < path.size()) {
    const char c = path[i];
    if (c == '/') {
      finish();
      ++i;
    } else if (c == '[') {
      const size_t end = path.find(']', i + 1);
      if (end == std::string_view::npos) throw DriverError("unclosed [ in path \"" + std::string(path) + "\"");
      step.has_text = true;
      step.text = std::string(path.substr(i + 1, end - i - 1));
      any = true;
      i = end + 1;
    } else if (c == '<') {
      const size_t end = path.find('>', i + 1);
      if (end == std::string_view::npos) throw DriverError("unclosed < in path \"" + std::string(path) + "\"");
      step.screen = std::string(path.substr(i + 1, end - i - 1));
      any = true;
      i = end + 1;
    } else if (c == '#') {
      size_t end = i + 1;
      if (end < path.size() && path[end] == '-') ++end;
      while (end < path.size() && path[end] >= '0' && path[end] <= '9') ++end;
      const std::string digits(path.substr(i + 1, end - i - 1));
      // A '#' followed by nothing, or by a bare '-', is an error rather than tag 0.
      if (digits.empty() || digits == "-") throw DriverError("no number after # in path \"" + std::string(path) + "\"");
      step.has_tag = true;
      step.tag = std::stoi(digits);
      any = true;
      i = end;
    } else if (c == '@') {
      size_t end = i + 1;
      while (end < path.size() && path[end] != '/' && path[end] != '[' && path[end] != '#' && path[end] != '<' &&
             path[end] != ' ' && path[end] != '@') {
        ++end;
      }
      step.outlet = std::string(path.substr(i + 1, end - i - 1));
      if (step.outlet.empty()) throw DriverError("no name after @ in path \"" + std::string(path) + "\"");
      any = true;
      i = end;
    } else if (c == ' ') {
      ++i;
    } else {
      size_t end = i;
      while (end < path.size() && path[end] != '/' && path[end] != '[' && path[end] != '#' && path[end] != '<' &&
             path[end] != ' ' && path[end] != '@') {
        ++end;
      }
      step.type = std::string(path.substr(i, end - i));
      any = true;
      i = end;
    }
  }
  finish();
  return steps;
}

bool TextMatches(const View& v, const std::string& wanted) {
  const std::string shown = v.DisplayText();
  if (shown == wanted) return true;
  // Text that starts with "loc_" also matches the localized string for that key.
  return wanted.starts_with("loc_") && shown == Localized(wanted);
}

bool Matches(const View& v, const Step& s) {
  // Only the parts a step sets are checked, so an empty step would match every view.
  if (!s.type.empty() && s.type != "*" && !IsOfType(v, s.type)) return false;
  if (!s.screen.empty() && (!v.view_controller() || v.view_controller()->TypeName() != s.screen)) return false;
  if (s.has_tag && v.tag() != s.tag) return false;
  if (s.has_text && !TextMatches(v, s.text)) return false;
  if (!s.outlet.empty() && v.outlet_name() != s.outlet) return false;
  return true;
}

// Shown, non-internal descendants of `root` (not `root` itself), in dump order.
void Descendants(const View& root, std::vector<View*>& out) {
  for (const auto& s : root.subviews()) {
    // A hidden view is skipped together with its whole subtree, so nothing inside it can be found.
    if (s->is_internal() || !s->IsShown()) continue;
    out.push_back(s.get());
    Descendants(*s, out);
  }
}

std::string Escape(const std::string& s) {
  // Only newlines and double quotes are escaped, which keeps each dumped view on one line with its
  // text quoted.
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out;
}

void DumpInto(const View& v, int depth, const DumpOptions& options, std::string& out) {
  // Each line is indented two spaces per depth and holds type, #tag, @outlet, <screen>, "text",
  // the frame if asked for, then attributes. For example, a line at depth 2 reads `    Button#3
  // @ok "OK"`.
  std::string line(static_cast<size_t>(depth) * 2, ' ');
  line += v.TypeName();
  if (v.tag() != 0) line += "#" + std::to_string(v.tag());
  if (!v.outlet_name().empty()) line += " @" + v.outlet_name();
  if (const ViewController* vc = v.view_controller()) line += " <" + vc->TypeName() + ">";
  const std::string text = v.DisplayText();
  if (!text.empty()) line += " \"" + Escape(text) + "\"";
  if (options.frames) line += " " + ToString(v.frame());
  std::vector<std::string> attributes;
  v.DescribeAttributes(attributes);
  // "hidden" goes first so it stands out before the other attributes.
  if (!v.IsShown()) attributes.insert(attributes.begin(), "hidden");
  for (const std::string& a : attributes) line += " " + a;
  out += line;
  out += '\n';
  for (const auto& s : v.subviews()) {
    if (s->is_internal()) continue;
    // Internal views are never dumped. Hidden ones are dumped with their subtrees only when
    // include_hidden is set.
    if (!s->IsShown() && !options.include_hidden) continue;
    DumpInto(*s, depth + 1, options, out);
  }
}

}  // namespace

void RegisterViewType(std::string name, std::function<bool(const View&)> is_a) {
  TypeRegistry& r = Types();
  std::lock_guard<std::mutex> lock(r.mutex);
  // A name that is already registered, including a built-in one, has its test replaced.
  r.types[std::move(name)] = std::move(is_a);
}

std::string DumpViewTree(const View& root, const DumpOptions& options) {
  std::string out;
  DumpInto(root, 0, options, out);
  return out;
}

// ---------------------------------------------------------------- Driver

struct Driver::World {
  // Members are built in this order and destroyed in reverse. The loop needs the clock first, and
  // the installed loop is removed before the loop and clock go.
  ManualClock clock;
  MainLoop loop{clock};
  ScopedMainLoop installed{loop};
};

Driver::Driver(Size screen) : world_(std::make_unique<World>()) {
  // Nothing moves on from another world's clock.
  StopAllAnimations();
  // The application and screen are reset before the window is made, so the window sees the
  // requested screen size.
  Application::Shared().Reset();
  Screen::Main().SetSize(screen);
  window_ = std::make_shared<Window>();
  window_->MakeKeyAndVisible();
  // For a person to look at every animation a test runs: with
  // QVT_ANIMATION_PICTURES set to a folder, a PNG of the window half way
  // through each, named by the source line that asked for it.
  if (const char* folder = std::getenv("QVT_ANIMATION_PICTURES"); folder && *folder) {
    // A weak pointer, so the observer does not keep the window alive after the driver goes.
    std::weak_ptr<Window> shown = window_;
    SetAnimationObserver([shown, folder = std::filesystem::path(folder)](const SourceLocation& where,
                                                                         Duration half_way) {
      // The counter is shared by every driver in the process. The process id keeps files from
      // parallel test processes apart.
      static int taken = 0;
      const std::string name = std::filesystem::path(where.file_name()).stem().string() + "-" +
                               std::to_string(where.line()) + "-" + std::to_string(::getpid()) + "-" +
                               std::to_string(++taken) + ".png";
      MainLoop::Main().PerformAfter(half_way, [shown, path = folder / name] {
        // The picture is taken from the loop half way through the animation, and is skipped if the
        // window has gone by then.
        if (auto window = shown.lock()) ui::SavePicture(*window, path);
      });
    });
  }
}

Driver::Driver(std::shared_ptr<Window> window) : window_(std::move(window)) {
  // An adopted window gets no world of its own, so the driver runs on the main loop and its
  // destructor resets nothing.
  if (!window_) throw DriverError("no window to drive");
}

// The world goes quietly: no screen is told it disappears, and jobs still
// queued are dropped with the loop.
Driver::~Driver() {
  if (!world_) return;
  // The observer is removed first, so no picture is scheduled while the world is torn down.
  SetAnimationObserver({});
  window_.reset();
  StopAllAnimations();
  Application::Shared().Reset();
  Screen::Main().SetSize(Screen::kDefaultSize);
  Screen::Main().SetScale(2.0);
}

// A driver that owns a world uses that world's loop. One that adopted a window uses the main loop.
MainLoop& Driver::loop() const { return world_ ? world_->loop : MainLoop::Main(); }

ManualClock& Driver::clock() const {
  auto* manual = dynamic_cast<ManualClock*>(&loop().clock());
  // Time can only be advanced on a manual clock. An adopted window on another clock makes Advance
  // throw here.
  if (!manual) throw DriverError("the main loop does not run on a manual clock");
  return *manual;
}

void Driver::Fail(const std::string& message) const {
  // This always throws. The message carries the window's whole dump, so a failing test shows what
  // was on screen.
  throw DriverError(message + "\n--- the window shows:\n" + Dump());
}

void Driver::SetRoot(std::shared_ptr<ViewController> vc) {
  window_->SetRootViewController(std::move(vc));
  // Running to idle lets the work queued by showing the new root finish before the test goes on.
  RunUntilIdle();
}

ViewController* Driver::VisibleScreen() const {
  ViewController* vc = nullptr;
  const auto& subs = window_->subviews();
  // The first screen is taken from the topmost shown window subview that has a view controller.
  // Shown views without one are passed over.
  for (auto it = subs.rbegin(); it != subs.rend() && !vc; ++it) {
    if ((*it)->IsShown()) vc = (*it)->view_controller();
  }
  // The chain is followed down: a presented screen first, then a navigation stack's top, then a
  // tab's selected screen. It stops at the first screen with none of these.
  while (vc) {
    if (ViewController* p = vc->presented_view_controller()) {
      vc = p;
    } else if (auto* nav = dynamic_cast<NavigationController*>(vc); nav && nav->top_view_controller()) {
      vc = nav->top_view_controller();
    } else if (auto* tabs = dynamic_cast<TabBarController*>(vc); tabs && tabs->selected_view_controller()) {
      vc = tabs->selected_view_controller();
    } else {
      break;
    }
  }
  return vc;
}

std::vector<View*> Driver::FindAll(std::string_view path, const View* root) const {
  window_->LayoutIfNeeded();
  const std::vector<Step> steps = ParsePath(path);
  // Each step searches below every view found by the previous step, starting from the root or the
  // window.
  std::vector<const View*> scope{root ? root : window_.get()};
  std::vector<View*> found;
  for (size_t k = 0; k < steps.size(); ++k) {
    found.clear();
    for (const View* s : scope) {
      std::vector<View*> all;
      Descendants(*s, all);
      for (View* v : all) {
        // A view reached through two scopes is kept only once, in the order it was first found.
        if (Matches(*v, steps[k]) && std::find(found.begin(), found.end(), v) == found.end()) found.push_back(v);
      }
    }
    // A step that finds nothing empties the scope, so later steps find nothing too. An empty path
    // also returns nothing.
    scope.assign(found.begin(), found.end());
  }
  return found;
}

View* Driver::Find(std::string_view path, const View* root) const {
  auto all = FindAll(path, root);
  // The first match is the first in dump order.
  return all.empty() ? nullptr : all.front();
}

Point Driver::CheckedCenter(View& view, Point local) const {
  window_->LayoutIfNeeded();
  if (view.window() != window_.get()) Fail(view.TypeName() + " \"" + view.DisplayText() + "\" is not in the window");
  if (!view.IsShownInTree()) Fail(view.TypeName() + " \"" + view.DisplayText() + "\" is hidden");
  // The point is converted into window coordinates, which are also the coordinates in which
  // touches are sent.
  const Point p = view.ConvertPointTo(local, nullptr);
  View* hit = window_->HitTest(p);
  // The hit may be the view, something inside it, or a view containing it (for a view that takes
  // no touches itself). Anything else means the touch would land elsewhere.
  if (!hit || !(hit == &view || hit->IsDescendantOf(&view) || view.IsDescendantOf(hit))) {
    Fail(view.TypeName() + " \"" + view.DisplayText() + "\" at " + ToString(p) + " cannot be touched: " +
         (hit ? "covered by " + hit->TypeName() + " \"" + hit->DisplayText() + "\" " + ToString(hit->frame())
              : std::string("nothing there takes touches")));
  }
  return p;
}

void Driver::Tap(std::string_view path) {
  View* v = Find(path);
  if (!v) Fail("no view matches " + Quote(path));
  Tap(*v);
}

void Driver::Tap(View& view) { TapAt(view, view.bounds().Center()); }

void Driver::TapAt(View& view, Point point) {
  // A reference is held for the whole tap, so an action that removes the view does not destroy it
  // while the tap is still in progress.
  auto keep = view.weak_from_this().lock();
  const Point p = CheckedCenter(view, point);
  const int id = TouchDown(p);
  TouchUp(id, p);
}

int Driver::TouchDown(Point window_point, int tap_count) {
  // Each touch gets a fresh id. The loop runs to idle after every phase, so actions and queued
  // work finish before the next phase.
  const int id = next_touch_++;
  window_->SendTouch(id, TouchPhase::kBegan, window_point, tap_count);
  RunUntilIdle();
  return id;
}

void Driver::TouchMove(int id, Point window_point) {
  window_->SendTouch(id, TouchPhase::kMoved, window_point);
  RunUntilIdle();
}

void Driver::TouchUp(int id, Point window_point) {
  window_->SendTouch(id, TouchPhase::kEnded, window_point);
  RunUntilIdle();
}

void Driver::Type(std::string_view path, std::string_view text) { Type(Get(path), text); }

void Driver::Type(View& view, std::string_view text) {
  auto* input = dynamic_cast<TextInput*>(&view);
  if (!input) Fail(view.TypeName() + " takes no typing");
  auto keep = view.weak_from_this().lock();
  // Editing begins with a tap, as a person would start it, and fails if the view does not become
  // the editor.
  if (!input->IsEditing()) Tap(view);
  if (!input->IsEditing()) Fail(view.TypeName() + " \"" + view.DisplayText() + "\" did not take the keyboard");
  // The text is inserted one UTF-8 code point at a time, so handling for each typed character
  // runs.
  for (const CodePoint& cp : DecodeUtf8(text)) input->InsertText(text.substr(cp.offset, cp.length));
  RunUntilIdle();
}

void Driver::PressReturn() {
  Responder* focus = window_->first_responder();
  // A text field gets its return action. A text view gets a newline inserted.
  if (auto* field = dynamic_cast<TextField*>(focus)) {
    field->Return();
  } else if (auto* text_view = dynamic_cast<TextView*>(focus)) {
    text_view->InsertText("\n");
  } else {
    Fail("no text field or text view is being edited");
  }
  RunUntilIdle();
}

void Driver::PickRow(std::string_view path, int component, int row) {
  View& view = Get(path);
  PickerView* picker = dynamic_cast<PickerView*>(&view);
  // A date picker is driven through the picker it contains.
  if (auto* date = dynamic_cast<DatePicker*>(&view)) picker = &date->picker();
  if (!picker) Fail(Quote(path) + " is a " + view.TypeName() + ", not a picker");
  auto keep = view.weak_from_this().lock();
  if (row < 0 || row >= picker->NumberOfRows(component)) {
    Fail(Quote(path) + " has no row " + std::to_string(row) + " in column " + std::to_string(component));
  }
  const int current = picker->SelectedRow(component);
  // If the row is already selected, no touch is sent.
  if (current == row) return;
  const Rect column = picker->RectForComponent(component);
  const Point from = CheckedCenter(*picker, column.Center());
  // The wheel follows the finger: dragging down shows earlier rows.
  const double dy = (current - row) * picker->RowHeight(component);
  // The column's centre is dragged by the row difference. For example, going from row 5 to row 2
  // with 32-point rows drags 96 points down, in 6 moves over 0.3 s.
  Drag(from, {from.x, from.y + dy}, Seconds(0.3), 6);
}

void Driver::Toggle(std::string_view path) { Tap(Get<Switch>(path)); }

void Driver::Slide(std::string_view path, double value) {
  auto& slider = Get<Slider>(path);
  auto keep = slider.weak_from_this().lock();
  // The drag starts on the thumb's current centre, which must be touchable, so BeginTracking
  // accepts it.
  const Point from = CheckedCenter(slider, slider.ThumbCenterForValue(slider.value()));
  const Point to = slider.ConvertPointTo(slider.ThumbCenterForValue(value), nullptr);
  const int id = TouchDown(from);
  // A midpoint move before the final one gives a continuous slider an intermediate value.
  TouchMove(id, {(from.x + to.x) / 2, (from.y + to.y) / 2});
  TouchMove(id, to);
  TouchUp(id, to);
}

void Driver::SelectSegment(std::string_view path, int index) {
  auto& control = Get<SegmentedControl>(path);
  if (index < 0 || index >= control.number_of_segments()) {
    Fail(Quote(path) + " has no segment " + std::to_string(index));
  }
  // The tap goes to the centre of the segment's equal-width box.
  TapAt(control, control.SegmentFrame(index).Center());
}

void Driver::PressBack() {
  window_->LayoutIfNeeded();
  Button* back = nullptr;
  for (View* v : FindAll("NavigationBar")) {
    auto* bar = static_cast<NavigationBar*>(v);
    // Of all shown back buttons, the last in dump order is used.
    if (bar->back_button() && bar->back_button()->IsShownInTree()) back = bar->back_button();
  }
  if (!back) Fail("no navigation bar with a back button is shown");
  Tap(*back);
}

DialogView* Driver::TopDialog() const {
  DialogView* top = nullptr;
  for (View* v : FindAll("DialogView")) {
    auto* d = static_cast<DialogView*>(v);
    // The last visible dialog in dump order is taken as the top one.
    if (d->visible()) top = d;
  }
  return top;
}

void Driver::PressAlertButton(std::string_view title) {
  DialogView* dialog = TopDialog();
  if (!dialog) Fail("no alert is shown");
  int index = dialog->IndexOfButton(title);
  // A "loc_" key that matches no button title is tried again as its localized text.
  if (index == DialogView::kNoButton && title.starts_with("loc_")) index = dialog->IndexOfButton(Localized(title));
  if (index == DialogView::kNoButton) Fail("the alert has no button " + Quote(title));
  PressAlertButton(index);
}

void Driver::PressAlertButton(int index) {
  DialogView* dialog = TopDialog();
  if (!dialog) Fail("no alert is shown");
  Button* button = dialog->ButtonAtIndex(index);
  if (!button) Fail("the alert has no button " + std::to_string(index));
  Tap(*button);
}

std::string Driver::Dump(const View* root, const DumpOptions& options) const {
  window_->LayoutIfNeeded();
  return DumpViewTree(root ? *root : *window_, options);
}

void Driver::SavePicture(const std::filesystem::path& path, double scale) const {
  std::string error;
  if (!ui::SavePicture(*window_, path, scale, &error)) throw DriverError("cannot save a picture: " + error);
}

int Driver::RunUntilIdle() { return loop().RunUntilIdle(); }

int Driver::Advance(Duration d) {
  // Called only for its check: without a manual clock this throws.
  clock();  // a manual clock is needed
  return loop().AdvanceAndRun(d);
}

int Driver::Pass(Duration d) {
  // On a manual clock, time is advanced. On any other clock, the loop only runs until idle,
  // without waiting.
  if (dynamic_cast<ManualClock*>(&loop().clock())) return loop().AdvanceAndRun(d);
  return RunUntilIdle();
}

// ---------------------------------------------------------------- gestures

void Driver::DoubleTap(View& view) {
  auto keep = view.weak_from_this().lock();
  const Point p = CheckedCenter(view, view.bounds().Center());
  // Each touch is held 50 ms, with 100 ms between the two taps.
  for (int i = 0; i < 2; ++i) {
    const int id = TouchDown(p);
    Pass(std::chrono::milliseconds(50));
    TouchUp(id, p);
    if (i == 0) Pass(std::chrono::milliseconds(100));
  }
}

void Driver::LongPress(View& view, Duration hold) {
  auto keep = view.weak_from_this().lock();
  const Point p = CheckedCenter(view, view.bounds().Center());
  const int id = TouchDown(p);
  // The touch is held down while the clock advances by the hold time, so timers waiting on a held
  // touch fire.
  Pass(hold);
  TouchUp(id, p);
}

void Driver::Drag(Point from, Point to, Duration duration, int steps) {
  // A step count below 1 becomes 1.
  if (steps < 1) steps = 1;
  const int id = TouchDown(from);
  for (int i = 1; i <= steps; ++i) {
    // Time passes before each move. For example, 0.3 s in 6 steps gives 50 ms per move, and the
    // last move lands exactly on `to`.
    Pass(duration / steps);
    const double f = static_cast<double>(i) / steps;
    TouchMove(id, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
  }
  TouchUp(id, to);
}

void Driver::Swipe(View& view, int direction) {
  auto keep = view.weak_from_this().lock();
  const Point c = CheckedCenter(view, view.bounds().Center());
  Point d;
  // Each test replaces the last, so with several flags set, Down wins over Up, then Left, then
  // Right. No flag gives a drag in place.
  if (direction & SwipeDirection::kRight) d = {60, 0};
  if (direction & SwipeDirection::kLeft) d = {-60, 0};
  if (direction & SwipeDirection::kUp) d = {0, -60};
  if (direction & SwipeDirection::kDown) d = {0, 60};
  // The direction is the view's own: a turned view is swiped along its axes.
  const Point a = view.ConvertPointTo({0, 0}, nullptr), b = view.ConvertPointTo(d, nullptr);
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  // The direction is mapped into window coordinates and scaled back to 60 points. The swipe is 120
  // points through the centre in 0.1 s.
  if (length > 0) d = {(b.x - a.x) * 60 / length, (b.y - a.y) * 60 / length};
  Drag({c.x - d.x, c.y - d.y}, {c.x + d.x, c.y + d.y}, Seconds(0.1), 4);
}

void Driver::Pinch(View& view, double scale, Duration duration, int steps) {
  auto keep = view.weak_from_this().lock();
  const Point c = CheckedCenter(view, view.bounds().Center());
  if (steps < 1) steps = 1;
  // The two fingers start 100 points apart on a horizontal line through the centre.
  const int a = TouchDown({c.x - 50, c.y});
  const int b = TouchDown({c.x + 50, c.y});
  double half = 50;
  for (int i = 1; i <= steps; ++i) {
    Pass(duration / steps);
    // The spread grows linearly to 50 * scale on each side. For example, scale 2 ends with the
    // fingers 200 points apart.
    half = 50 * (1 + (scale - 1) * i / steps);
    TouchMove(a, {c.x - half, c.y});
    TouchMove(b, {c.x + half, c.y});
  }
  TouchUp(a, {c.x - half, c.y});
  TouchUp(b, {c.x + half, c.y});
}

void Driver::Shake() {
  window_->SendMotion(MotionType::kShake);
  RunUntilIdle();
}

// ---------------------------------------------------------------- tables

void Driver::SelectRow(std::string_view table_path, int section, int row) {
  SelectRow(Get<TableView>(table_path), section, row);
}

void Driver::SelectRow(TableView& table, int section, int row) {
  auto keep = table.weak_from_this().lock();
  const IndexPath path{section, row};
  if (row < 0 || row >= table.NumberOfRows(section)) {
    Fail("the table has no row " + path.ToString());
  }
  // The row is scrolled into view without animation, and the loop runs so its cell exists before
  // the tap.
  table.ScrollToRow(path, TableViewScrollPosition::kNone, false);
  RunUntilIdle();
  TableViewCell* cell = table.CellForRow(path);
  // A row with no cell after scrolling is reported rather than tapped.
  if (!cell) Fail("row " + path.ToString() + " has no cell on show");
  Tap(*cell);
}

void Driver::PullToRefresh(ScrollView& scroll_view) {
  auto keep = scroll_view.weak_from_this().lock();
  // The drag starts 20 points below the top of the visible area.
  const Point top = CheckedCenter(scroll_view, {scroll_view.bounds().MidX(), scroll_view.bounds().MinY() + 20});
  // Half the pull shows as the content follows at half speed past the top.
  Drag(top, {top.x, top.y + 3 * RefreshControl::kTriggerDistance}, Seconds(0.6), 12);
  // The extra wait lets the refresh control react after the finger lifts.
  Pass(Seconds(0.5));
}

void Driver::ScrollBy(ScrollView& scroll_view, double dx, double dy) {
  auto keep = scroll_view.weak_from_this().lock();
  const Point c = CheckedCenter(scroll_view, scroll_view.bounds().Center());
  // Slow enough not to decelerate, and a short rest before lifting.
  const int id = TouchDown(c);
  // Ten moves, 0.1 s apart, spread the scroll over one second.
  const int steps = 10;
  for (int i = 1; i <= steps; ++i) {
    Pass(Seconds(0.1));
    TouchMove(id, {c.x + dx * i / steps, c.y + dy * i / steps});
  }
  Pass(Seconds(0.2));
  // The final point is sent again after the rest, so the last movement seen before lifting is
  // nothing.
  TouchMove(id, {c.x + dx, c.y + dy});
  TouchUp(id, {c.x + dx, c.y + dy});
}

int Driver::FinishAnimations(Duration limit) {
  int ran = RunUntilIdle();
  const Duration step = std::chrono::milliseconds(50);
  // Time moves in 50 ms steps while animations remain, up to the limit. For example, a limit of 1
  // s allows at most 20 steps. Advance throws without a manual clock.
  for (Duration spent{0}; PendingAnimationCount() > 0 && spent < limit; spent += step) ran += Advance(step);
  return ran;
}

}  // namespace qvt::ui
