/*
 * Drives an app's window from a text terminal: it prints the shown view tree as indented text with
 * numbered controls, and runs typed commands against it through the driver. Render walks the
 * window with Renderer, which refills controls_ so that "[3]" in the last screen names
 * controls_[2] for "tap 3" or "type 3". Run starts a reader thread that queues input lines under
 * mutex_ and posts Pump to the main loop. Pump runs the queued lines one at a time on the loop,
 * holding back while wait_until_ lies ahead or an awaited path is not yet shown. Execute clears
 * last_failed_ and Failed sets it; Pump reads it to stop early when exit_on_error_ is set.
 */
#include "platform/ui/terminal/terminal_front_end.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/core/files.h"
#include "platform/ui/driver.h"
#include "platform/ui/render.h"
#include "platform/ui/ui.h"

namespace qvt::terminal {

using namespace qvt::ui;

namespace {

// How often an "await" looks again.
constexpr Duration kAwaitPoll = std::chrono::milliseconds(50);

// Only these kinds of control get a number in the rendered screen, so only they can be reached by
// "tap N" or "type N".
bool Numbered(const View& v) {
  return dynamic_cast<const Button*>(&v) || dynamic_cast<const TextField*>(&v) || dynamic_cast<const TextView*>(&v) ||
         dynamic_cast<const Switch*>(&v) || dynamic_cast<const SegmentedControl*>(&v);
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The texts of the labels inside a view (a nib cell's outlets).
void LabelTexts(const View& v, std::string& out) {
  // Depth first; a hidden subview is skipped together with everything inside it, while a label
  // with empty text is skipped but its children are still searched.
  for (const auto& s : v.subviews()) {
    if (!s->IsShown()) continue;
    if (auto* label = dynamic_cast<const Label*>(s.get()); label && !label->text().empty()) {
      out += (out.empty() ? "" : " | ") + label->text();
    }
    LabelTexts(*s, out);
  }
}

// controls is a reference so that a nested Renderer, used for table rows, keeps adding to the same
// numbering; tables counts the tables printed by this renderer only.
struct Renderer {
  std::vector<View*>& controls;
  std::ostringstream text;
  int tables = 0;

  void Line(int depth, const std::string& s) { text << std::string(static_cast<size_t>(depth) * 2, ' ') << s << '\n'; }

  // Hidden and internal views are skipped with their whole subtree; dialogs and tables print
  // themselves and their subviews are not walked here. Children of other views are printed at the
  // same depth as their parent, so plain nesting adds no indent.
  void Walk(View& v, int depth) {
    for (const auto& sub : v.subviews()) {
      View& s = *sub;
      if (!s.IsShown() || s.is_internal()) continue;
      if (auto* dialog = dynamic_cast<DialogView*>(&s)) {
        Dialog(*dialog, depth);
        continue;
      }
      if (auto* table = dynamic_cast<TableView*>(&s)) {
        Table(*table, depth);
        continue;
      }
      int next = depth;
      // The number is the control's position in controls after it is added, counting from 1, e.g.
      // the third control, a disabled one showing OK, prints as [3] followed by its type name,
      // "OK" and disabled.
      if (Numbered(s)) {
        controls.push_back(&s);
        std::string line = "[" + std::to_string(controls.size()) + "] " + s.TypeName() + " " + Quoted(s.DisplayText());
        if (auto* field = dynamic_cast<TextField*>(&s); field && !field->placeholder().empty()) {
          line += " (" + field->placeholder() + ")";
        }
        if (auto* sw = dynamic_cast<Switch*>(&s)) line += sw->on() ? " on" : " off";
        if (auto* c = dynamic_cast<ui::Control*>(&s); c && !c->enabled()) line += " disabled";
        Line(depth, line);
      } else if (auto* video = dynamic_cast<VideoView*>(&s)) {
        auto picture = video->Picture();
        Line(depth, "Video " + (picture ? std::to_string(picture->width) + "x" + std::to_string(picture->height)
                                        : std::string("(no picture)")));
      } else if (!s.DisplayText().empty() && dynamic_cast<NavigationBar*>(&s) == nullptr) {
        Line(depth, s.TypeName() + " " + Quoted(s.DisplayText()));
      }
      Walk(s, next);
    }
  }

  // For each section: the header text, then the visible cells of that section in the order
  // VisibleCells gives them, then how many rows have no cell; e.g. 20 rows with 9 cells shown
  // prints "(11 more rows off screen)".
  void Table(TableView& table, int depth) {
    Line(depth, "Table " + std::to_string(tables++) + ":");
    const std::vector<TableViewCell*> cells = table.VisibleCells();
    for (int section = 0; section < table.NumberOfSections(); ++section) {
      std::string header;
      if (View* h = table.HeaderViewForSection(section)) header = h->DisplayText();
      Line(depth + 1, "-- section " + std::to_string(section) + (header.empty() ? "" : " " + Quoted(header)) + " --");
      for (TableViewCell* cell : cells) {
        const auto path = cell->index_path();
        if (!path || path->section != section) continue;
        std::string shown = cell->DisplayText();
        // A cell whose style labels show nothing falls back to the texts of any labels inside it.
        if (shown.empty()) LabelTexts(*cell, shown);
        if (cell->accessory_type() == TableViewCellAccessory::kDisclosureIndicator) shown += " >";
        if (cell->accessory_type() == TableViewCellAccessory::kCheckmark) shown += " (checked)";
        Line(depth + 2, "(" + std::to_string(path->section) + " " + std::to_string(path->row) + ") " + shown);
        // Controls inside rows are numbered as well.
        Renderer inner{controls, {}, 0};
        // The inner text is thrown away except lines holding '[', which are the numbered control
        // lines; they are re-indented under their row. The numbers themselves are already in the
        // shared controls.
        inner.Walk(*cell, 0);
        std::istringstream lines(inner.text.str());
        for (std::string l; std::getline(lines, l);) {
          if (l.find('[') != std::string::npos) Line(depth + 3, l.substr(l.find_first_not_of(' ')));
        }
      }
      const int rows = table.NumberOfRows(section);
      const auto shown_rows = static_cast<int>(
          std::count_if(cells.begin(), cells.end(), [&](TableViewCell* c) { return c->index_path()->section == section; }));
      if (shown_rows < rows) Line(depth + 2, "(" + std::to_string(rows - shown_rows) + " more rows off screen)");
    }
  }

  // Alert buttons are numbered in braces from 0 for "alert N", apart from the control numbers; an
  // alert's text fields, at most two, do get control numbers.
  void Dialog(DialogView& dialog, int depth) {
    std::string line = "Alert " + Quoted(dialog.title());
    if (auto* alert = dynamic_cast<AlertView*>(&dialog); alert && !alert->message().empty()) {
      line += " " + Quoted(alert->message());
    }
    Line(depth, line);
    for (int i = 0; i < dialog.number_of_buttons(); ++i) {
      Line(depth + 1, "{" + std::to_string(i) + "} " + dialog.ButtonTitleAtIndex(i));
    }
    if (auto* alert = dynamic_cast<AlertView*>(&dialog)) {
      for (int i = 0; i < 2; ++i) {
        if (TextField* f = alert->TextFieldAtIndex(i)) {
          controls.push_back(f);
          Line(depth + 1, "[" + std::to_string(controls.size()) + "] TextField " + Quoted(f->DisplayText()));
        }
      }
    }
  }
};

// What the app shows may hold control characters (a device's name, a
// typed text): on a terminal an escape, a carriage return or a bell would
// act instead of showing. Each is printed as an escape such as \x1B; line
// ends stay.
std::string Printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass unchanged, so multibyte UTF-8 text stays whole; only C0 controls
    // other than newline, and DEL, are escaped. E.g. ESC, 0x1B, gives high nibble 1 and low nibble
    // B, printed as \x1B.
    if (ch == '\n' || (b >= 0x20 && b != 0x7F)) {
      out += ch;
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\t') {
      out += "\\t";
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

// An all-blank string gives empty; e.g. "  tap 3\r" gives "tap 3".
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(std::shared_ptr<Window> window, std::ostream& out)
    : window_(std::move(window)), driver_(window_), out_(out) {}

std::string TerminalFrontEnd::Render() {
  // Layout first, so table cells and geometry match the current state; controls_ is cleared so
  // that numbers refer to this render only.
  window_->LayoutIfNeeded();
  controls_.clear();
  Renderer r{controls_, {}, 0};
  std::string title;
  if (ViewController* top = driver_.VisibleScreen()) {
    title = top->TypeName();
    if (!top->title().empty()) title += " " + Quoted(top->title());
  }
  r.text << "=== " << (title.empty() ? "(no screen)" : title) << " ===\n";
  r.Walk(*window_, 0);
  // At most one "(back)" line, however many navigation bars have a back button.
  for (View* v : driver_.FindAll("NavigationBar")) {
    if (static_cast<NavigationBar*>(v)->back_button()) {
      r.text << "(back)\n";
      break;
    }
  }
  return Printable(r.text.str());
}

// Renders again so that the number means what the screen shows now, not at the last Show; error
// must point to a string.
View* TerminalFrontEnd::Control(int number, std::string* error) {
  Render();
  if (number < 1 || number > static_cast<int>(controls_.size())) {
    *error = "no control " + std::to_string(number);
    return nullptr;
  }
  return controls_[static_cast<size_t>(number - 1)];
}

void TerminalFrontEnd::AddCommand(const std::string& name, const std::string& usage, Command command) {
  // A second registration under the same name replaces the first. RunCommand checks the built-in
  // names first, so an added command with a built-in name is never reached.
  commands_[name] = {usage, std::move(command)};
}

std::string TerminalFrontEnd::Failed(std::string text) {
  last_failed_ = true;
  return text;
}

std::string TerminalFrontEnd::Execute(const std::string& raw) {
  last_failed_ = false;
  const std::string line = Trim(raw);
  std::istringstream words(line);
  std::string command;
  words >> command;
  // Blank lines and lines starting with '#' do nothing and do not count as failures.
  if (command.empty() || command[0] == '#') return {};
  try {
    return RunCommand(command, words);
  } catch (const DriverError& e) {
    const std::string what = e.what();
    // Only a DriverError is caught, and only the first line of its message is reported; any other
    // exception leaves Execute.
    return Failed("error: " + what.substr(0, what.find('\n')));
  }
}

std::string TerminalFrontEnd::RunCommand(const std::string& command, std::istringstream& words) {
  std::string rest;
  std::getline(words >> std::ws, rest);
  rest = Trim(rest);
  std::istringstream args(rest);
  std::string error;
  if (command == "tap" || command == "type") {
    int n = 0;
    // A first character that is not a digit means a path. "tap" takes the whole rest as the path,
    // blanks included; "type" takes only its first word.
    if (!rest.empty() && !std::isdigit(static_cast<unsigned char>(rest[0]))) {
      if (command == "tap") {
        driver_.Tap(rest);
        return {};
      }
      // type PATH TEXT: the path is one word.
      std::string path;
      args >> path;
      std::string text;
      std::getline(args, text);
      // getline keeps the blank after the path; substr(1) drops exactly that one blank, e.g. "type
      // 2 hello world" types "hello world".
      driver_.Type(path, text.empty() ? text : text.substr(1));
      return {};
    }
    if (!(args >> n)) return Failed("usage: " + command + (command == "tap" ? " N|PATH" : " N TEXT"));
    View* v = Control(n, &error);
    if (!v) return Failed(error);
    if (command == "tap") {
      driver_.Tap(*v);
    } else {
      std::string text;
      std::getline(args, text);
      driver_.Type(*v, text.empty() ? text : text.substr(1));
    }
  } else if (command == "drag") {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, seconds = 0.3;
    if (!(args >> x1 >> y1 >> x2 >> y2)) return Failed("usage: drag X1 Y1 X2 Y2 [SECONDS]");
    // A missing fifth number leaves the 0.3 s default in place.
    args >> seconds;
    if (seconds <= 0 || seconds > 10) return Failed("usage: drag X1 Y1 X2 Y2 [SECONDS]");
    Drag({x1, y1}, {x2, y2}, Seconds(seconds));
  } else if (command == "expect") {
    if (rest.empty()) return Failed("usage: expect PATH");
    if (!driver_.Exists(rest)) return Failed("not on show: " + rest);
  } else if (command == "await") {
    // The path may hold blanks (a label's text); a number after the last
    // one is the time.
    std::string path = rest;
    double seconds = 5;
    // E.g. "await Label Ready 12" waits 12 s for "Label Ready"; in "await Label Done 3x" the tail
    // is not wholly a number, so the whole rest is the path and the time is 5 s. find_last_not_of
    // drops any further blanks before the number.
    if (const size_t blank = rest.find_last_of(' '); blank != std::string::npos) {
      std::istringstream tail(rest.substr(blank + 1));
      double given = 0;
      if (tail >> given && tail.peek() == std::char_traits<char>::eof()) {
        path = rest.substr(0, rest.find_last_not_of(' ', blank) + 1);
        seconds = given;
      }
    }
    if (path.empty() || seconds <= 0 || seconds > 600) return Failed("usage: await PATH [SECONDS]");
    // A path already shown sets nothing and the next line runs at once; otherwise Pump polls for
    // it before taking any later line.
    if (!driver_.Exists(path)) {
      await_path_ = path;
      await_until_ = MainLoop::Main().clock().Now() + Seconds(seconds);
      await_seconds_ = seconds;
    }
  } else if (command == "echo") {
    return rest;
  } else if (command == "return") {
    driver_.PressReturn();
  } else if (command == "row") {
    int section = 0, row = 0;
    if (!(args >> section >> row)) return Failed("usage: row SECTION ROW");
    driver_.SelectRow("TableView", section, row);
  } else if (command == "back") {
    driver_.PressBack();
  } else if (command == "alert") {
    int n = 0;
    if (!(args >> n)) return Failed("usage: alert N");
    driver_.PressAlertButton(n);
  } else if (command == "wait") {
    double seconds = 0;
    if (!(args >> seconds) || seconds < 0) return Failed("usage: wait SECONDS");
    // Zero is allowed; Pump holds the next line until the loop's clock reaches wait_until_.
    wait_until_ = MainLoop::Main().clock().Now() + Seconds(seconds);
  } else if (command == "shot") {
    std::string file;
    double scale = 2;
    // A missing scale keeps 2; a given scale must lie in (0, 4]. The reported size is in pixels,
    // e.g. a 320 by 480 window at scale 2 reports 640x960.
    if (!(args >> file) || ((args >> scale) && (scale <= 0 || scale > 4))) return Failed("usage: shot FILE [SCALE]");
    if (!SavePicture(*window_, file, scale, &error)) return Failed(error);
    const Size size = window_->bounds().size;
    return "saved " + FormatNumber(size.width * scale) + "x" + FormatNumber(size.height * scale) + " to " + file;
  } else if (command == "video") {
    const std::string& file = rest;
    if (file.empty()) return Failed("usage: video FILE");
    std::shared_ptr<const qvt::Image> picture;
    // When several video views have a picture, the last one found is saved.
    for (View* v : driver_.FindAll("VideoView")) {
      if (auto p = static_cast<VideoView*>(v)->Picture()) picture = p;
    }
    if (!picture) return Failed("no video picture on show");
    auto png = EncodePng(*picture);
    std::error_code ec;
    if (!png || !WriteFileAtomically(file, std::span<const uint8_t>(*png), &ec)) {
      return Failed("cannot write " + file + (ec ? ": " + ec.message() : ""));
    }
    return "saved " + std::to_string(picture->width) + "x" + std::to_string(picture->height) + " to " + file;
  } else if (command == "dump") {
    return driver_.Dump();
  } else if (command == "help") {
    std::string help =
        "tap N|PATH | type N|PATH TEXT | return | row S R | back | alert N | drag X1 Y1 X2 Y2 [S] | expect PATH | "
        "await PATH [SECONDS] | wait SECONDS | shot FILE [SCALE] | video FILE | dump | echo TEXT | quit";
    for (const auto& [name, added] : commands_) help += " | " + added.usage;
    return help;
  } else if (command == "quit") {
    quit_ = true;
  } else if (auto it = commands_.find(command); it != commands_.end()) {
    Result result = it->second.command(rest);
    // The failed flag goes through Failed, so exit_on_error_ stops on an added command's failure
    // too.
    return result.failed ? Failed(std::move(result.text)) : std::move(result.text);
  } else {
    return Failed("unknown command \"" + command + "\" (help lists them)");
  }
  // Commands with nothing to say return empty, and Pump prints no line for them.
  return {};
}

// The moves are timed on the loop's clock as a finger would make them, so
// the app sees the speed it is given (a slow drag springs back where a
// flick would page on).
void TerminalFrontEnd::Drag(ui::Point from, ui::Point to, Duration duration) {
  // Ten moves at equal fractions of the time and distance; e.g. a 0.3 s drag moves every 30 ms,
  // reaching halfway at 150 ms, and lifts the finger at the target with the tenth move.
  constexpr int kSteps = 10;
  MainLoop& loop = MainLoop::Main();
  const int id = driver_.TouchDown(from);
  for (int i = 1; i <= kSteps; ++i) {
    loop.PerformAfter(
        duration * i / kSteps,
        [this, id, from, to, i] {
          const double f = static_cast<double>(i) / kSteps;
          const ui::Point at{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
          driver_.TouchMove(id, at);
          if (i == kSteps) driver_.TouchUp(id, at);
        },
        &drag_steps_);
  }
  // The next command once the finger is up.
  wait_until_ = loop.clock().Now() + duration + std::chrono::milliseconds(1);
}

// The refresh timer calls this with always false, which prints only when the screen text changed
// since the last print; each print ends with the "> " prompt.
void TerminalFrontEnd::Show(bool always) {
  const std::string screen = Render();
  if (!always && screen == last_shown_) return;
  last_shown_ = screen;
  out_ << screen << "> " << std::flush;
}

// Runs on the main loop. When it must wait it schedules itself again and returns, invalidating
// pump_timer_ first so only one pending call exists.
void TerminalFrontEnd::Pump() {
  MainLoop& loop = MainLoop::Main();
  while (!quit_) {
    const Clock::TimePoint now = loop.clock().Now();
    if (now < wait_until_) {
      pump_timer_.Invalidate();
      pump_timer_ = loop.PerformAfter(wait_until_ - now, [this] { Pump(); });
      return;
    }
    if (!await_path_.empty()) {
      if (!driver_.Exists(await_path_)) {
        if (now < await_until_) {
          pump_timer_.Invalidate();
          // Polls every 50 ms, or just the time left when that is shorter, so the timeout is met
          // exactly.
          pump_timer_ = loop.PerformAfter(std::min<Duration>(kAwaitPoll, await_until_ - now), [this] { Pump(); });
          return;
        }
        // A timed-out await counts as a failed command, like any other, for exit_on_error_.
        out_ << Failed("not on show after " + FormatNumber(await_seconds_) + " s: " + await_path_) << "\n";
        await_path_.clear();
        if (exit_on_error_) {
          out_ << "stopped: the command failed\n";
          stopped_on_error_ = true;
          quit_ = true;
          break;
        }
        continue;
      }
      await_path_.clear();
      Show(true);
    }
    std::string line;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The queue is shared with the reader thread, hence the lock. An empty queue ends this pass;
      // the reader posts another Pump for each new line.
      if (lines_.empty()) {
        // End of input quits only when quit_at_end_of_input_ is set; otherwise the loop keeps
        // running and refreshing the screen.
        if (input_ended_ && quit_at_end_of_input_) quit_ = true;
        break;
      }
      line = std::move(lines_.front());
      lines_.pop_front();
    }
    // The command is echoed before its output, so a log reads like a session.
    out_ << Printable(line) << "\n";
    const std::string said = Execute(line);
    if (!said.empty()) out_ << Printable(said) << "\n";
    if (last_failed_ && exit_on_error_) {
      out_ << "stopped: the command failed\n";
      stopped_on_error_ = true;
      quit_ = true;
      break;
    }
    Show(true);
  }
  // Quitting the loop makes loop.Run in Run return.
  if (quit_) loop.Quit();
}

int TerminalFrontEnd::Run(std::istream& in) {
  MainLoop& loop = MainLoop::Main();
  // The first screen is shown before any input is read.
  Show(true);
  std::thread reader([this, &in, &loop] {
    for (std::string line; std::getline(in, line);) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
      }
      loop.RunAsync([this] { Pump(); });
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      input_ended_ = true;
    }
    // One last Pump after end of input, so quitting at end of input takes effect even when no line
    // is left queued.
    loop.RunAsync([this] { Pump(); });
  });
  // What the app changes by itself shows too.
  Timer refresh = loop.ScheduleTimer(std::chrono::milliseconds(500), true, [this] { Show(false); });
  loop.Run();
  refresh.Invalidate();
  pump_timer_.Invalidate();
  out_ << "bye\n" << std::flush;
  // The reader may still wait for a line: the process ends without it.
  reader.detach();
  // Exit status 1 only when a failed command stopped the run.
  return stopped_on_error_ ? 1 : 0;
}

}  // namespace qvt::terminal
