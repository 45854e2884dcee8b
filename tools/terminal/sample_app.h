// A small app to drive from the terminal until the real app's screens
// exist: a home screen with a name field, a greeting, an alert and a
// table of cameras; a camera row (or the Watch button) opens a live
// screen with moving video.
#pragma once

#include <memory>

#include "platform/ui/ui.h"

namespace qvt::terminal {

// The root screen for the window (a navigation stack on the home screen).
std::shared_ptr<ui::ViewController> MakeSampleApp();

}  // namespace qvt::terminal
