// The app's colours, its font sizes and the layout numbers several
// screens share, each named once; a number of one screen stays in that
// screen, named there.
#pragma once

#include "platform/ui/color.h"
#include "platform/ui/label.h"

namespace qvt {

// The app's green: pressed titles, selected buttons, the filled part of
// sliders.
inline ui::Color AppGreen() { return ui::Color::RGB(100, 185, 56); }
// The app's blue: filled buttons in rows, values beside a row's title, the
// WVR's bordered buttons and segments.
inline ui::Color AppBlue() { return ui::Color::RGB(0x1E, 0x78, 0xD2); }
// The platform's tint of alert buttons.
inline ui::Color AlertButtonBlue() { return ui::Color::SystemBlue(); }

// Backgrounds.
// Grouped lists (adding and editing devices).
inline ui::Color GroupedBackground() { return ui::Color::RGB(0xEF, 0xEF, 0xF4); }
// Headings of the doorbell's settings rows.
inline ui::Color HeadingGrey() { return ui::Color::RGB(0xF0, 0xF0, 0xF0); }
// The date sheet's wheels.
inline ui::Color WheelGrey() { return ui::Color::RGB(244, 244, 244); }
// The battery doorbell's waiting screen.
inline ui::Color DoorbellWaitGrey() { return ui::Color::RGB(236, 236, 236); }
// Behind the cloth picture, where the picture does not reach.
inline ui::Color PictureMatt() { return ui::Color::RGB(0x30, 0x30, 0x30); }
// A cloud video's thumbnail before its picture comes.
inline ui::Color ThumbnailBackground() { return ui::Color::RGB(38, 38, 43); }
// The cloud lists' bottom bar of list switches.
inline ui::Color SwitchBarGrey() { return ui::Color::RGB(200, 200, 205); }
// The date badge over a record list.
inline ui::Color BadgeBackground() { return ui::Color::RGB(242, 242, 247); }
inline ui::Color BadgeBorder() { return ui::Color::RGB(199, 199, 204); }

// Lines and disabled borders.
inline ui::Color DisabledGrey() { return ui::Color::RGB(0xD0, 0xD0, 0xD0); }
inline ui::Color DividerGrey() { return ui::Color::RGB(0xDD, 0xDD, 0xDD); }
inline ui::Color AlertLineGrey() { return ui::Color::RGB(210, 210, 210); }

// Over live video: the control bars and toasts, the PTZ panel, the battery
// bar of the doorbell's full screen, the panorama's panel and the titles
// on the preset panel.
inline ui::Color ControlBarColor() { return ui::Color::Black().WithAlpha(0.8); }
inline ui::Color PanelColor() { return ui::Color{0.11, 0.11, 0.12, 0.88}; }
inline ui::Color BatteryBarColor() { return ui::Color::Black().WithAlpha(0.6); }
inline ui::Color PanoramaPanelColor() { return ui::Color::Black().WithAlpha(0.7); }
inline ui::Color PanelTitleBackground() { return ui::Color::Black().WithAlpha(0.4); }
// The video frame of the cloth picture's areas.
inline ui::Color AreaBorder() { return ui::Color::White().WithAlpha(0.6); }
// The border of the preset panel's keys.
inline ui::Color PresetKeyBorder() { return ui::Color::White().WithAlpha(0.5); }

// The battery doorbell's dark screen: its ground, its strips and the
// voice text's field, and the prompt over it.
inline ui::Color DarkScreen() { return ui::Color::RGB(28, 28, 30); }
inline ui::Color DarkStrip() { return ui::Color::RGB(44, 44, 46); }
inline ui::Color DarkField() { return ui::Color::RGB(58, 58, 60); }
inline ui::Color DarkPromptText() { return ui::Color::RGB(174, 174, 178); }

// States of an alarm zone's button: off, learning (and the blink's first
// phase), and the blink's second phase.
inline ui::Color ZoneOffGrey() { return ui::Color::RGB(202, 202, 202); }
inline ui::Color ZoneLearningOrange() { return ui::Color::RGB(207, 130, 20); }
inline ui::Color ZoneBlinkYellow() { return ui::Color::RGB(240, 200, 70); }

// Countdowns while a device joins: the text and its number.
inline ui::Color CountdownText() { return ui::Color::White(0.4); }
inline ui::Color CountdownNumber() { return ui::Color::RGB(30, 144, 134); }
// The running text of the flash label.
inline ui::Color FlashText() { return ui::Color::White(0.25); }
// Warnings in a row (a device's wrong password).
inline ui::Color WarningRed() { return ui::Color::RGB(224, 70, 60); }

// Layout several screens share.
// The width rows and cells are laid out for (the narrow phone's); the
// table stretches them to its own width.
inline constexpr double kCellLayoutWidth = 320;
// A list's row, and the side margin of a row's texts.
inline constexpr double kListRowHeight = 60;
inline constexpr double kCellMargin = 15;
// A device's row in the device lists.
inline constexpr double kDeviceRowHeight = 70;
// The gap between a list's sections; a section header with a title; a
// section header that folds its section open and shut; the footers that
// only end a section.
inline constexpr double kSectionGap = 15;
inline constexpr double kTitledHeaderHeight = 30;
inline constexpr double kFoldingHeaderHeight = 50;
inline constexpr double kLineFooterHeight = 1;
inline constexpr double kHairlineFooterHeight = 0.5;
// The bars of buttons over live video and playback and under the record
// lists.
inline constexpr double kToolBarHeight = 50;
// A button on those bars (the bars over video centre it).
inline constexpr double kBarButtonWidth = 50;
inline constexpr double kBarButtonHeight = 44;
// The spinner that covers a screen while it waits.
inline constexpr double kCoverSpinnerSize = 100;
// The keyboard, and how far below the top of the field being edited it
// must stay.
inline constexpr double kPhoneKeyboardHeight = 216;
inline constexpr double kKeyboardClearance = 50;

// Font sizes, smallest first: tab items and the version; warnings in a
// row; small print; values and small buttons; row texts; titles of rows
// and buttons; the platform's body and bar titles; notices over video;
// titles of notices; big titles; a countdown's number.
inline constexpr double kTinyFontSize = 10;
inline constexpr double kCaptionFontSize = 12;
inline constexpr double kFootnoteFontSize = 13;
inline constexpr double kSmallFontSize = 14;
inline constexpr double kSubheadFontSize = 15;
inline constexpr double kCalloutFontSize = 16;
inline constexpr double kBodyFontSize = 17;
inline constexpr double kLargeFontSize = 18;
inline constexpr double kTitleFontSize = 20;
inline constexpr double kBigTitleFontSize = 22;
inline constexpr double kCountdownFontSize = 30;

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
