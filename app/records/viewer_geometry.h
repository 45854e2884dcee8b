// Where the full-screen picture viewer puts its picture, as pure functions
// of the picture's frame and the screen: the size it opens at, each step of
// a pinch or a pan, and the corrections that spring it back when the
// gesture ends. Each correction is its own animation and reads the frame
// the one before left, so the corrections come as the frames in order.
#pragma once

#include <vector>

#include "platform/ui/geometry.h"

namespace qvt::viewer_geometry {

// The opening animation's and the closing one's length.
inline constexpr double kOpenSeconds = 0.5;
// Each correction after a gesture.
inline constexpr double kSpringSeconds = 0.3;

// Centred on the screen at the picture's own size in points, or at the
// screen's width and the height that keeps its aspect when it is wider.
ui::Rect OpenFrame(ui::Size picture, ui::Size screen);

// One step of a pinch: the size times `scale` about the same centre.
ui::Rect Pinched(const ui::Rect& frame, double scale);

// The frames after each correction that applies when a pinch ends, in
// order; `original` is the size the viewer opened at.
std::vector<ui::Rect> PinchEndCorrections(const ui::Rect& frame, ui::Size original, ui::Size screen);

// One step of a pan: nothing unless the picture is wider than the screen;
// then its centre moves across by the translation, and up or down too
// when it is also taller than the screen.
ui::Rect Panned(const ui::Rect& frame, ui::Point translation, ui::Size screen);

// The frames after each correction that applies when a pan ends, in order.
std::vector<ui::Rect> PanEndCorrections(const ui::Rect& frame, ui::Size screen);

}  // namespace qvt::viewer_geometry
