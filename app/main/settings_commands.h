// Terminal commands that open settings screens nothing in the app opens
// yet, for the screenshot tour:
//   option PAGE      the option page of that name (app/kit/option_tables.h),
//                    pushed without anyone to hand the pick to
//   wvr-option PAGE  a WVR page's option page by its name, likewise
//   page CLASS INDEX a settings page by its class name for the device at
//                    INDEX (one the device's own menu does not offer)
//   wvr-page CLASS INDEX  a WVR page nothing opens (the smart-alarm screen,
//                    the channel screen) for the WVR at INDEX
//   area-picker      the motion-area picker of the alarm page on top (its
//                    entry on the page is hidden)
#pragma once

#include "app/shell/app_delegate.h"
#include "platform/ui/terminal/terminal_front_end.h"

namespace qvt {

void AddSettingsCommands(terminal::TerminalFrontEnd& front, QVTAppDelegate& app);

}  // namespace qvt
