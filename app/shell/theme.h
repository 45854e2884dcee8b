// Colours the app's screens share.
#pragma once

#include "platform/ui/color.h"

namespace qvt {

// The app's green: pressed titles, selected buttons, the filled part of
// sliders.
inline ui::Color AppGreen() { return ui::Color::RGB(100, 185, 56); }

}  // namespace qvt
