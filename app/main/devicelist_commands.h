// Terminal commands for the device list's screens that no screen of the
// app opens yet, for the screenshot tour:
//   type-picker       the device type picker, pushed over the tabs
//   sonic-connection  the one-key sound-wave setup screen
//   smart-connection  the one-key smart-connection setup screen
#pragma once

#include "app/shell/app_delegate.h"
#include "platform/ui/terminal/terminal_front_end.h"

namespace qvt {

void AddDeviceListCommands(terminal::TerminalFrontEnd& front, QVTAppDelegate& app);

}  // namespace qvt
