// A terminal front end for an app built on the interface layer: it shows
// what the window shows as text, with the controls numbered, and takes
// commands on a line each, while the app's main loop runs in real time.
// A person types the commands; a script sends them (tmux send-keys, or a
// pipe: the end of the input quits once what came before is done).
//
// Commands:
//   tap N            tap control N (a button, switch, field...)
//   tap PATH         tap the view a ui::Driver path names ("QVTItemView#2")
//   drag X1 Y1 X2 Y2 [SECONDS]
//                    one finger across the window (points) over SECONDS
//                    (0.3 unless given) of the app's clock, then lifted;
//                    the next command waits until it is
//   expect PATH      fails unless the path names a view on show
//   await PATH [SECONDS]
//                    lets the app run until the path names a view on show,
//                    failing when SECONDS (5 unless said) pass first
//   type N TEXT      type TEXT into text field N
//   type PATH TEXT   type TEXT into the text field a path names (one word)
//   return           the return key of the field being edited
//   row S R          select row R of section S of the first table
//   back             the back button of the navigation bar
//   alert N          press button N of the alert on show
//   wait SECONDS     let the app run before the next command
//   shot FILE [SCALE]  save a PNG of what the window shows (2 pixels a
//                    point unless SCALE says)
//   video FILE       save the latest video picture on show as PNG
//   dump             the whole view tree
//   echo TEXT        says TEXT (a script marks its progress with it)
//   help, quit
// and the commands the app adds (AddCommand). A command that fails says
// why; with SetExitOnError the front end then quits with status 1, so a
// script stops at its first miss.
#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/driver.h"

namespace qvt::terminal {

class TerminalFrontEnd {
 public:
  // What an added command did: its text, and whether it failed.
  struct Result {
    std::string text;
    bool failed = false;
  };
  using Command = std::function<Result(const std::string& arguments)>;

  TerminalFrontEnd(std::shared_ptr<ui::Window> window, std::ostream& out);

  // An app's own command (its arguments are the rest of the line).
  void AddCommand(const std::string& name, const std::string& usage, Command command);
  // Quit with status 1 at the first failed command.
  void SetExitOnError(bool on) { exit_on_error_ = on; }
  // Whether the end of the input quits (yes by default; an app that also
  // shows a window goes on until the window closes).
  void SetQuitAtEndOfInput(bool on) { quit_at_end_of_input_ = on; }
  // Whether the last command failed.
  bool last_failed() const { return last_failed_; }

  // The screen as text; numbers the controls that commands name.
  std::string Render();
  // Runs one command line and says what came of it ("" when nothing to say).
  std::string Execute(const std::string& line);
  // Reads commands from `in` on a thread of its own and runs the main loop
  // until "quit" or the end of the input. Returns 0, or 1 when it quit at a
  // failed command.
  int Run(std::istream& in);

  bool quit_requested() const { return quit_; }

 private:
  void Pump();
  void Show(bool always);
  ui::View* Control(int number, std::string* error);
  std::string RunCommand(const std::string& command, std::istringstream& words);
  std::string Failed(std::string text);
  void Drag(ui::Point from, ui::Point to, Duration duration);

  std::shared_ptr<ui::Window> window_;
  ui::Driver driver_;
  std::ostream& out_;
  std::vector<ui::View*> controls_;  // numbered by the last Render
  std::string last_shown_;
  bool quit_ = false;
  bool exit_on_error_ = false;
  bool quit_at_end_of_input_ = true;
  bool last_failed_ = false;
  bool stopped_on_error_ = false;
  struct Added {
    std::string usage;
    Command command;
  };
  std::map<std::string, Added> commands_;

  std::mutex mutex_;  // guards the lines the reader hands over
  std::deque<std::string> lines_;
  bool input_ended_ = false;
  Clock::TimePoint wait_until_{};
  // An "await" under way: its path and deadline.
  std::string await_path_;
  Clock::TimePoint await_until_{};
  double await_seconds_ = 0;
  Timer pump_timer_;
  TimerOwner drag_steps_;  // cancelled with the front end
};

}  // namespace qvt::terminal
