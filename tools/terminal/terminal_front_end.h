// A terminal front end for an app built on the interface layer: it shows
// what the window shows as text, with the controls numbered, and takes
// commands on a line each, while the app's main loop runs in real time.
// A person types the commands; a script sends them (tmux send-keys, or a
// pipe: the end of the input quits once what came before is done).
//
// Commands:
//   tap N            tap control N (a button, switch, field...)
//   type N TEXT      type TEXT into text field N
//   return           the return key of the field being edited
//   row S R          select row R of section S of the first table
//   back             the back button of the navigation bar
//   alert N          press button N of the alert on show
//   wait SECONDS     let the app run before the next command
//   shot FILE [SCALE]  save a PNG of what the window shows (2 pixels a
//                    point unless SCALE says)
//   video FILE       save the latest video picture on show as PNG
//   dump             the whole view tree
//   help, quit
#pragma once

#include <deque>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/driver.h"

namespace qvt::terminal {

class TerminalFrontEnd {
 public:
  TerminalFrontEnd(std::shared_ptr<ui::Window> window, std::ostream& out);

  // The screen as text; numbers the controls that commands name.
  std::string Render();
  // Runs one command line and says what came of it ("" when nothing to say).
  std::string Execute(const std::string& line);
  // Reads commands from `in` on a thread of its own and runs the main loop
  // until "quit" or the end of the input. Returns 0.
  int Run(std::istream& in);

  bool quit_requested() const { return quit_; }

 private:
  void Pump();
  void Show(bool always);
  ui::View* Control(int number, std::string* error);

  std::shared_ptr<ui::Window> window_;
  ui::Driver driver_;
  std::ostream& out_;
  std::vector<ui::View*> controls_;  // numbered by the last Render
  std::string last_shown_;
  bool quit_ = false;

  std::mutex mutex_;  // guards the lines the reader hands over
  std::deque<std::string> lines_;
  bool input_ended_ = false;
  Clock::TimePoint wait_until_{};
  Timer pump_timer_;
};

}  // namespace qvt::terminal
