// Terminal commands that hold a finger on the screen for as long as the
// script waits, for the screenshot tour's long presses (the terminal's own
// gestures run at once on the app's real clock):
//   hold X Y     a finger goes down at the window point and stays
//   lift         the finger held lifts where it went down
#pragma once

#include "app/shell/app_delegate.h"
#include "platform/ui/terminal/terminal_front_end.h"

namespace qvt {

void AddTouchCommands(terminal::TerminalFrontEnd& front, QVTAppDelegate& app);

}  // namespace qvt
