// Terminal commands for the device list's screens that no screen of the
// app opens yet, for the screenshot tour:
//   type-picker    the device type picker, pushed over the tabs
#pragma once

#include "app/shell/app_delegate.h"
#include "tools/terminal/terminal_front_end.h"

namespace qvt {

void AddDeviceListCommands(terminal::TerminalFrontEnd& front, QVTAppDelegate& app);

}  // namespace qvt
