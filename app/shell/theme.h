// Colours and sizes the app's screens share.
#pragma once

#include "platform/ui/color.h"
#include "platform/ui/label.h"

namespace qvt {

// The app's green: pressed titles, selected buttons, the filled part of
// sliders.
inline ui::Color AppGreen() { return ui::Color::RGB(100, 185, 56); }

// The smallest size a label whose text does not fit its width shrinks to
// before the text is cut.
inline constexpr double kMinimumFontSize = 10;

// Lets a label of a fixed width draw a longer text smaller, down to
// kMinimumFontSize.
inline void ShrinkToFit(ui::Label& label) {
  label.SetAdjustsFontSizeToFitWidth(true);
  label.SetMinimumFontSize(kMinimumFontSize);
}

}  // namespace qvt
