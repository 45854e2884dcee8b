// Terminal commands that lay the shared overlays on the app's window and
// hand the app pushes, for the screenshot tour:
//   toast TEXT               a toast ("loc_" keys show their text)
//   hud TYPE [off] [TEXT]    the HUD's short form: 0 loading, 1 success,
//                            2 failure, 3 dismiss; "off": the window takes
//                            no touches until the next hud call
//   date-sheet [Y M D]       the date sheet, preset to that date
//   push foreground|tap SRC  a push arriving while the app is in front, or
//                            one the user tapped, through the notification
//                            centre; SRC is a file with the payload or the
//                            JSON object itself
#pragma once

#include "app/shell/app_delegate.h"
#include "platform/ui/terminal/terminal_front_end.h"

namespace qvt {

void AddOverlayCommands(terminal::TerminalFrontEnd& front, QVTAppDelegate& app);

}  // namespace qvt
