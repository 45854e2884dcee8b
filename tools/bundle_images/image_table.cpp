#include "tools/bundle_images/image_table.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

#include "platform/core/files.h"
#include "platform/ui/canvas.h"
#include "platform/ui/render.h"

namespace qvt::bundle_images {

using ui::Color;
using ui::Point;
using ui::Rect;

namespace {

// Every arc angle below is in radians; in cairo's y-down space, pi/2 points down and -pi/2 points
// up.
constexpr double kPi = std::numbers::pi;

// Strips spaces, tabs and carriage returns at both ends, so CRLF line endings and padding around
// bars never reach a cell; an all-blank string gives an empty one.
std::string Trim(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(" \t\r") - a + 1));
}

// "-" or an empty cell means no colour and is not an error. Otherwise the text must be '#'
// followed by six or eight hex digits. For example, #1E78D2 gives red 30, green 120, blue 210 with
// alpha 1, and #1E78D280 adds alpha 128/255, about 0.5. *ok turns false only for a malformed
// value.
std::optional<Color> ParseColour(const std::string& s, bool* ok) {
  *ok = true;
  if (s == "-" || s.empty()) return std::nullopt;
  // stoi reads the two hex digits starting at index i; it is only called after the check below has
  // passed, so it always gets valid digits.
  auto hex = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16); };
  // The search starts at index 1, which skips the '#'.
  if (s[0] != '#' || (s.size() != 7 && s.size() != 9) ||
      s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
    *ok = false;
    return std::nullopt;
  }
  return Color::RGB(hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) / 255.0 : 1.0);
}

// ---------------------------------------------------------------- pictograms

// A pictogram fills the square (x, y, s, s) in the current source colour.
using Painter = std::function<void(cairo_t* cr, double x, double y, double s)>;

// Strokes the current path with round caps and joins. cairo_stroke clears the path, so the next
// shape a painter builds starts fresh.
void Stroke(cairo_t* cr, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// Four quarter arcs run clockwise from the top-right corner, and cairo joins them with straight
// edges. The new sub-path keeps the rectangle from being joined to a point left by earlier
// drawing.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Draws a triangle pointing up about the square's centre, then rotates it by angle: 0 points up,
// pi/2 right, pi down and -pi/2 left. save/restore keeps the translation and rotation from
// reaching the caller.
void Triangle(cairo_t* cr, double x, double y, double s, double angle) {
  cairo_save(cr);
  cairo_translate(cr, x + s / 2, y + s / 2);
  cairo_rotate(cr, angle);
  cairo_move_to(cr, 0, -s * 0.36);
  cairo_line_to(cr, s * 0.38, s * 0.28);
  cairo_line_to(cr, -s * 0.38, s * 0.28);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

void Chevron(cairo_t* cr, double x, double y, double s, bool right) {
  const double dx = right ? 1 : -1;
  cairo_move_to(cr, x + s / 2 - dx * s * 0.18, y + s * 0.12);
  cairo_line_to(cr, x + s / 2 + dx * s * 0.18, y + s / 2);
  cairo_line_to(cr, x + s / 2 - dx * s * 0.18, y + s * 0.88);
  Stroke(cr, s * 0.12);
}

// A filled box from 0.12 s to 0.3 s, plus a cone that widens to its mouth at 0.52 s; speaker and
// mute draw their marks to the right of it.
void Speaker(cairo_t* cr, double x, double y, double s) {
  cairo_move_to(cr, x + s * 0.12, y + s * 0.38);
  cairo_line_to(cr, x + s * 0.3, y + s * 0.38);
  cairo_line_to(cr, x + s * 0.52, y + s * 0.18);
  cairo_line_to(cr, x + s * 0.52, y + s * 0.82);
  cairo_line_to(cr, x + s * 0.3, y + s * 0.62);
  cairo_line_to(cr, x + s * 0.12, y + s * 0.62);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Built once on first use and keyed by name. Label clears the path and sets the ink before calling
// a painter, so each painter only builds and fills or strokes.
const std::map<std::string, Painter>& PathPictograms() {
  static const std::map<std::string, Painter> painters = {
      {"camera",
       [](cairo_t* cr, double x, double y, double s) {
         // The body with the lens cut out (even-odd), then the lens.
         cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
         RoundRect(cr, x + s * 0.05, y + s * 0.25, s * 0.9, s * 0.6, s * 0.08);
         cairo_new_sub_path(cr);
         cairo_arc(cr, x + s / 2, y + s * 0.55, s * 0.2, 0, 2 * kPi);
         cairo_fill(cr);
         // The fill rule goes back to winding so the viewfinder and lens fill solid; Label's
         // cairo_restore would also reset it after the painter.
         cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
         cairo_rectangle(cr, x + s * 0.35, y + s * 0.15, s * 0.3, s * 0.12);
         cairo_fill(cr);
         // The lens, of radius 0.12 s, sits inside the 0.2 s hole, leaving a ring of background
         // between it and the body.
         cairo_arc(cr, x + s / 2, y + s * 0.55, s * 0.12, 0, 2 * kPi);
         cairo_fill(cr);
       }},
      {"video",
       [](cairo_t* cr, double x, double y, double s) {
         RoundRect(cr, x + s * 0.05, y + s * 0.28, s * 0.6, s * 0.44, s * 0.07);
         cairo_fill(cr);
         cairo_move_to(cr, x + s * 0.68, y + s * 0.5);
         cairo_line_to(cr, x + s * 0.95, y + s * 0.3);
         cairo_line_to(cr, x + s * 0.95, y + s * 0.7);
         cairo_close_path(cr);
         cairo_fill(cr);
       }},
      {"mic",
       [](cairo_t* cr, double x, double y, double s) {
         RoundRect(cr, x + s * 0.37, y + s * 0.08, s * 0.26, s * 0.5, s * 0.13);
         cairo_fill(cr);
         cairo_arc_negative(cr, x + s / 2, y + s * 0.45, s * 0.25, kPi, 0);
         cairo_new_sub_path(cr);
         cairo_arc(cr, x + s / 2, y + s * 0.45, s * 0.25, 0, kPi);
         Stroke(cr, s * 0.07);
         cairo_move_to(cr, x + s / 2, y + s * 0.72);
         cairo_line_to(cr, x + s / 2, y + s * 0.9);
         cairo_move_to(cr, x + s * 0.35, y + s * 0.9);
         cairo_line_to(cr, x + s * 0.65, y + s * 0.9);
         Stroke(cr, s * 0.07);
       }},
      {"speaker",
       [](cairo_t* cr, double x, double y, double s) {
         Speaker(cr, x, y, s);
         // Two sound waves, arcs of radius 0.18 s and 0.33 s about the cone's mouth, each spanning
         // 90 degrees centred on the right; new_sub_path stops a line from joining them.
         cairo_arc(cr, x + s * 0.52, y + s / 2, s * 0.18, -kPi / 4, kPi / 4);
         cairo_new_sub_path(cr);
         cairo_arc(cr, x + s * 0.52, y + s / 2, s * 0.33, -kPi / 4, kPi / 4);
         Stroke(cr, s * 0.07);
       }},
      {"mute",
       [](cairo_t* cr, double x, double y, double s) {
         Speaker(cr, x, y, s);
         cairo_move_to(cr, x + s * 0.64, y + s * 0.36);
         cairo_line_to(cr, x + s * 0.9, y + s * 0.64);
         cairo_move_to(cr, x + s * 0.9, y + s * 0.36);
         cairo_line_to(cr, x + s * 0.64, y + s * 0.64);
         Stroke(cr, s * 0.08);
       }},
      {"bell",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_move_to(cr, x + s * 0.15, y + s * 0.75);
         // Two curves meet at the top middle to make the bell's body; the clapper below is a
         // separate filled circle.
         cairo_curve_to(cr, x + s * 0.3, y + s * 0.6, x + s * 0.22, y + s * 0.15, x + s / 2, y + s * 0.15);
         cairo_curve_to(cr, x + s * 0.78, y + s * 0.15, x + s * 0.7, y + s * 0.6, x + s * 0.85, y + s * 0.75);
         cairo_close_path(cr);
         cairo_fill(cr);
         cairo_arc(cr, x + s / 2, y + s * 0.8, s * 0.09, 0, 2 * kPi);
         cairo_fill(cr);
       }},
      {"wifi",
       [](cairo_t* cr, double x, double y, double s) {
         // Three arcs share one centre near the bottom, each running from -135 to -45 degrees, a
         // quarter circle opening upward. new_sub_path keeps them apart so that one stroke draws
         // all three.
         for (double r : {0.2, 0.38, 0.56}) {
           cairo_new_sub_path(cr);
           cairo_arc(cr, x + s / 2, y + s * 0.82, s * r, -kPi * 0.75, -kPi * 0.25);
         }
         Stroke(cr, s * 0.09);
         cairo_arc(cr, x + s / 2, y + s * 0.8, s * 0.07, 0, 2 * kPi);
         cairo_fill(cr);
       }},
      {"lock",
       [](cairo_t* cr, double x, double y, double s) {
         RoundRect(cr, x + s * 0.2, y + s * 0.45, s * 0.6, s * 0.45, s * 0.06);
         cairo_fill(cr);
         // The shackle is a half circle from the left end (pi) over the top to the right end (0).
         // A straight line then drops from its right end at 0.68 s into the body, and a second
         // line drops from its left end.
         cairo_arc(cr, x + s / 2, y + s * 0.4, s * 0.18, kPi, 0);
         cairo_line_to(cr, x + s * 0.68, y + s * 0.47);
         cairo_move_to(cr, x + s * 0.32, y + s * 0.47);
         cairo_line_to(cr, x + s * 0.32, y + s * 0.4);
         Stroke(cr, s * 0.08);
       }},
      {"unlock",
       [](cairo_t* cr, double x, double y, double s) {
         RoundRect(cr, x + s * 0.2, y + s * 0.45, s * 0.6, s * 0.45, s * 0.06);
         cairo_fill(cr);
         // The shackle's centre is moved right to 0.68 s, so only its left end at 0.5 s drops into
         // the body and the right end stays free.
         cairo_arc(cr, x + s * 0.68, y + s * 0.3, s * 0.18, kPi, 0);
         cairo_move_to(cr, x + s * 0.5, y + s * 0.3);
         cairo_line_to(cr, x + s * 0.5, y + s * 0.47);
         Stroke(cr, s * 0.08);
       }},
      {"shield",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_move_to(cr, x + s / 2, y + s * 0.08);
         cairo_line_to(cr, x + s * 0.85, y + s * 0.22);
         cairo_curve_to(cr, x + s * 0.85, y + s * 0.6, x + s * 0.7, y + s * 0.8, x + s / 2, y + s * 0.94);
         cairo_curve_to(cr, x + s * 0.3, y + s * 0.8, x + s * 0.15, y + s * 0.6, x + s * 0.15, y + s * 0.22);
         cairo_close_path(cr);
         cairo_fill(cr);
       }},
      {"person",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_arc(cr, x + s / 2, y + s * 0.3, s * 0.18, 0, 2 * kPi);
         cairo_fill(cr);
         // Because the arc runs from pi to 2 pi it is the upper half of a circle centred at 0.95
         // s; the shoulders therefore reach up to 0.59 s.
         cairo_arc(cr, x + s / 2, y + s * 0.95, s * 0.36, kPi, 2 * kPi);
         cairo_fill(cr);
       }},
      {"picture",
       [](cairo_t* cr, double x, double y, double s) {
         // The frame is only stroked; the mountain outline and the sun inside it are filled.
         RoundRect(cr, x + s * 0.08, y + s * 0.18, s * 0.84, s * 0.64, s * 0.06);
         Stroke(cr, s * 0.07);
         cairo_move_to(cr, x + s * 0.15, y + s * 0.75);
         cairo_line_to(cr, x + s * 0.4, y + s * 0.45);
         cairo_line_to(cr, x + s * 0.58, y + s * 0.62);
         cairo_line_to(cr, x + s * 0.7, y + s * 0.52);
         cairo_line_to(cr, x + s * 0.85, y + s * 0.75);
         cairo_close_path(cr);
         cairo_fill(cr);
         cairo_arc(cr, x + s * 0.7, y + s * 0.34, s * 0.07, 0, 2 * kPi);
         cairo_fill(cr);
       }},
      {"card",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_move_to(cr, x + s * 0.25, y + s * 0.08);
         cairo_line_to(cr, x + s * 0.75, y + s * 0.08);
         cairo_line_to(cr, x + s * 0.75, y + s * 0.92);
         cairo_line_to(cr, x + s * 0.25, y + s * 0.92);
         cairo_line_to(cr, x + s * 0.25, y + s * 0.3);
         cairo_close_path(cr);
         cairo_fill(cr);
       }},
      {"plug",
       [](cairo_t* cr, double x, double y, double s) {
         RoundRect(cr, x + s * 0.25, y + s * 0.3, s * 0.5, s * 0.35, s * 0.08);
         cairo_fill(cr);
         cairo_move_to(cr, x + s * 0.38, y + s * 0.1);
         cairo_line_to(cr, x + s * 0.38, y + s * 0.3);
         cairo_move_to(cr, x + s * 0.62, y + s * 0.1);
         cairo_line_to(cr, x + s * 0.62, y + s * 0.3);
         cairo_move_to(cr, x + s / 2, y + s * 0.65);
         cairo_line_to(cr, x + s / 2, y + s * 0.92);
         Stroke(cr, s * 0.08);
       }},
      {"door",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_rectangle(cr, x + s * 0.25, y + s * 0.08, s * 0.5, s * 0.84);
         Stroke(cr, s * 0.08);
         cairo_arc(cr, x + s * 0.64, y + s * 0.52, s * 0.05, 0, 2 * kPi);
         cairo_fill(cr);
       }},
      {"eye",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_move_to(cr, x + s * 0.05, y + s / 2);
         cairo_curve_to(cr, x + s * 0.3, y + s * 0.15, x + s * 0.7, y + s * 0.15, x + s * 0.95, y + s / 2);
         cairo_curve_to(cr, x + s * 0.7, y + s * 0.85, x + s * 0.3, y + s * 0.85, x + s * 0.05, y + s / 2);
         cairo_close_path(cr);
         Stroke(cr, s * 0.07);
         cairo_arc(cr, x + s / 2, y + s / 2, s * 0.14, 0, 2 * kPi);
         cairo_fill(cr);
       }},
      {"search",
       [](cairo_t* cr, double x, double y, double s) {
         // The lens ring and the handle are stroked separately so the handle can get the thicker
         // line.
         cairo_arc(cr, x + s * 0.42, y + s * 0.42, s * 0.26, 0, 2 * kPi);
         Stroke(cr, s * 0.09);
         cairo_move_to(cr, x + s * 0.62, y + s * 0.62);
         cairo_line_to(cr, x + s * 0.88, y + s * 0.88);
         Stroke(cr, s * 0.12);
       }},
      {"pause",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_rectangle(cr, x + s * 0.25, y + s * 0.2, s * 0.17, s * 0.6);
         cairo_rectangle(cr, x + s * 0.58, y + s * 0.2, s * 0.17, s * 0.6);
         cairo_fill(cr);
       }},
      {"play", [](cairo_t* cr, double x, double y, double s) { Triangle(cr, x + s * 0.05, y, s, kPi / 2); }},
      {"record",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_arc(cr, x + s / 2, y + s / 2, s * 0.3, 0, 2 * kPi);
         cairo_fill(cr);
       }},
      {"trash",
       [](cairo_t* cr, double x, double y, double s) {
         // The tapering bin is filled; the lid and its handle are then stroked together.
         cairo_move_to(cr, x + s * 0.25, y + s * 0.3);
         cairo_line_to(cr, x + s * 0.3, y + s * 0.9);
         cairo_line_to(cr, x + s * 0.7, y + s * 0.9);
         cairo_line_to(cr, x + s * 0.75, y + s * 0.3);
         cairo_close_path(cr);
         cairo_fill(cr);
         cairo_move_to(cr, x + s * 0.15, y + s * 0.2);
         cairo_line_to(cr, x + s * 0.85, y + s * 0.2);
         cairo_move_to(cr, x + s * 0.4, y + s * 0.1);
         cairo_line_to(cr, x + s * 0.6, y + s * 0.1);
         Stroke(cr, s * 0.08);
       }},
      {"up", [](cairo_t* cr, double x, double y, double s) { Triangle(cr, x, y, s, 0); }},
      {"right", [](cairo_t* cr, double x, double y, double s) { Triangle(cr, x, y, s, kPi / 2); }},
      {"down", [](cairo_t* cr, double x, double y, double s) { Triangle(cr, x, y, s, kPi); }},
      {"left", [](cairo_t* cr, double x, double y, double s) { Triangle(cr, x, y, s, -kPi / 2); }},
      {"chevron-left", [](cairo_t* cr, double x, double y, double s) { Chevron(cr, x, y, s, false); }},
      {"chevron-right", [](cairo_t* cr, double x, double y, double s) { Chevron(cr, x, y, s, true); }},
      {"plus",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_move_to(cr, x + s / 2, y + s * 0.2);
         cairo_line_to(cr, x + s / 2, y + s * 0.8);
         cairo_move_to(cr, x + s * 0.2, y + s / 2);
         cairo_line_to(cr, x + s * 0.8, y + s / 2);
         Stroke(cr, s * 0.12);
       }},
      {"close",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_move_to(cr, x + s * 0.25, y + s * 0.25);
         cairo_line_to(cr, x + s * 0.75, y + s * 0.75);
         cairo_move_to(cr, x + s * 0.75, y + s * 0.25);
         cairo_line_to(cr, x + s * 0.25, y + s * 0.75);
         Stroke(cr, s * 0.12);
       }},
      {"check",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_move_to(cr, x + s * 0.18, y + s * 0.52);
         cairo_line_to(cr, x + s * 0.42, y + s * 0.75);
         cairo_line_to(cr, x + s * 0.82, y + s * 0.28);
         Stroke(cr, s * 0.12);
       }},
      {"info",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_arc(cr, x + s / 2, y + s / 2, s * 0.4, 0, 2 * kPi);
         Stroke(cr, s * 0.08);
         cairo_arc(cr, x + s / 2, y + s * 0.3, s * 0.06, 0, 2 * kPi);
         cairo_fill(cr);
         cairo_move_to(cr, x + s / 2, y + s * 0.45);
         cairo_line_to(cr, x + s / 2, y + s * 0.72);
         Stroke(cr, s * 0.1);
       }},
      {"clock",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_arc(cr, x + s / 2, y + s / 2, s * 0.4, 0, 2 * kPi);
         Stroke(cr, s * 0.08);
         cairo_move_to(cr, x + s / 2, y + s * 0.25);
         cairo_line_to(cr, x + s / 2, y + s / 2);
         cairo_line_to(cr, x + s * 0.68, y + s * 0.6);
         Stroke(cr, s * 0.08);
       }},
      {"globe",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_arc(cr, x + s / 2, y + s / 2, s * 0.4, 0, 2 * kPi);
         cairo_move_to(cr, x + s * 0.1, y + s / 2);
         cairo_line_to(cr, x + s * 0.9, y + s / 2);
         // The meridian is a circle squeezed to 0.45 of its width. The scale applies to the path
         // as it is built, and the restore before Stroke keeps the line width from being squeezed
         // too.
         cairo_save(cr);
         cairo_translate(cr, x + s / 2, y + s / 2);
         cairo_scale(cr, 0.45, 1);
         cairo_new_sub_path(cr);
         cairo_arc(cr, 0, 0, s * 0.4, 0, 2 * kPi);
         cairo_restore(cr);
         Stroke(cr, s * 0.07);
       }},
      {"key",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_arc(cr, x + s * 0.3, y + s * 0.5, s * 0.17, 0, 2 * kPi);
         Stroke(cr, s * 0.09);
         cairo_move_to(cr, x + s * 0.47, y + s * 0.5);
         cairo_line_to(cr, x + s * 0.9, y + s * 0.5);
         cairo_move_to(cr, x + s * 0.8, y + s * 0.5);
         cairo_line_to(cr, x + s * 0.8, y + s * 0.66);
         cairo_move_to(cr, x + s * 0.68, y + s * 0.5);
         cairo_line_to(cr, x + s * 0.68, y + s * 0.62);
         Stroke(cr, s * 0.09);
       }},
      {"bulb",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_arc(cr, x + s / 2, y + s * 0.4, s * 0.27, 0, 2 * kPi);
         cairo_fill(cr);
         cairo_rectangle(cr, x + s * 0.38, y + s * 0.62, s * 0.24, s * 0.2);
         cairo_fill(cr);
         cairo_move_to(cr, x + s * 0.4, y + s * 0.9);
         cairo_line_to(cr, x + s * 0.6, y + s * 0.9);
         Stroke(cr, s * 0.07);
       }},
      {"tree",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_move_to(cr, x + s / 2, y + s * 0.08);
         cairo_line_to(cr, x + s * 0.82, y + s * 0.68);
         cairo_line_to(cr, x + s * 0.18, y + s * 0.68);
         cairo_close_path(cr);
         cairo_fill(cr);
         cairo_rectangle(cr, x + s * 0.43, y + s * 0.68, s * 0.14, s * 0.24);
         cairo_fill(cr);
       }},
      {"flame",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_move_to(cr, x + s / 2, y + s * 0.06);
         cairo_curve_to(cr, x + s * 0.95, y + s * 0.45, x + s * 0.85, y + s * 0.92, x + s / 2, y + s * 0.94);
         cairo_curve_to(cr, x + s * 0.15, y + s * 0.92, x + s * 0.1, y + s * 0.5, x + s * 0.35, y + s * 0.35);
         cairo_curve_to(cr, x + s * 0.38, y + s * 0.5, x + s * 0.45, y + s * 0.5, x + s / 2, y + s * 0.06);
         cairo_close_path(cr);
         cairo_fill(cr);
       }},
      {"smoke",
       [](cairo_t* cr, double x, double y, double s) {
         // The three circles share one path and one fill. A rectangle under them then flattens the
         // bottom of the cloud.
         for (auto [cx, cy, r] : {std::tuple{0.32, 0.6, 0.18}, {0.55, 0.45, 0.22}, {0.72, 0.62, 0.16}}) {
           cairo_new_sub_path(cr);
           cairo_arc(cr, x + s * cx, y + s * cy, s * r, 0, 2 * kPi);
         }
         cairo_fill(cr);
         cairo_rectangle(cr, x + s * 0.32, y + s * 0.62, s * 0.4, s * 0.16);
         cairo_fill(cr);
       }},
      {"power",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_arc(cr, x + s / 2, y + s * 0.55, s * 0.32, -kPi * 0.3, kPi * 1.3);
         Stroke(cr, s * 0.09);
         cairo_move_to(cr, x + s / 2, y + s * 0.1);
         cairo_line_to(cr, x + s / 2, y + s * 0.5);
         Stroke(cr, s * 0.09);
       }},
      {"expand",
       [](cairo_t* cr, double x, double y, double s) {
         // Each tuple is one short line. Pairs of lines meet at a corner such as (a, a), so the
         // eight lines draw four L-shaped brackets whose corners sit at 0.15 s and 0.85 s.
         const double a = 0.15, b = 0.4, c = 0.85, d = 0.6;
         for (auto [px, py, qx, qy] : {std::tuple{a, b, a, a}, {b, a, a, a}, {d, a, c, a}, {c, b, c, a},
                                      {a, d, a, c}, {b, c, a, c}, {d, c, c, c}, {c, d, c, c}}) {
           cairo_move_to(cr, x + s * px, y + s * py);
           cairo_line_to(cr, x + s * qx, y + s * qy);
         }
         Stroke(cr, s * 0.08);
       }},
      {"mirror-h",
       [](cairo_t* cr, double x, double y, double s) {
         // The left triangle is filled and its mirror on the right is only outlined, with a gap
         // between them around 0.5 s.
         cairo_move_to(cr, x + s * 0.44, y + s * 0.2);
         cairo_line_to(cr, x + s * 0.44, y + s * 0.8);
         cairo_line_to(cr, x + s * 0.1, y + s * 0.8);
         cairo_close_path(cr);
         cairo_fill(cr);
         cairo_move_to(cr, x + s * 0.56, y + s * 0.2);
         cairo_line_to(cr, x + s * 0.56, y + s * 0.8);
         cairo_line_to(cr, x + s * 0.9, y + s * 0.8);
         cairo_close_path(cr);
         Stroke(cr, s * 0.06);
       }},
      {"mirror-v",
       [](cairo_t* cr, double x, double y, double s) {
         // The same pair as mirror-h, turned to lie above and below a gap at 0.5 s.
         cairo_move_to(cr, x + s * 0.2, y + s * 0.44);
         cairo_line_to(cr, x + s * 0.8, y + s * 0.44);
         cairo_line_to(cr, x + s * 0.8, y + s * 0.1);
         cairo_close_path(cr);
         cairo_fill(cr);
         cairo_move_to(cr, x + s * 0.2, y + s * 0.56);
         cairo_line_to(cr, x + s * 0.8, y + s * 0.56);
         cairo_line_to(cr, x + s * 0.8, y + s * 0.9);
         cairo_close_path(cr);
         Stroke(cr, s * 0.06);
       }},
      {"window",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_rectangle(cr, x + s * 0.15, y + s * 0.15, s * 0.7, s * 0.7);
         cairo_move_to(cr, x + s / 2, y + s * 0.15);
         cairo_line_to(cr, x + s / 2, y + s * 0.85);
         cairo_move_to(cr, x + s * 0.15, y + s / 2);
         cairo_line_to(cr, x + s * 0.85, y + s / 2);
         Stroke(cr, s * 0.07);
       }},
      {"remote",
       [](cairo_t* cr, double x, double y, double s) {
         // The outline is stroked; the three buttons share one path so a single fill draws them
         // all.
         RoundRect(cr, x + s * 0.3, y + s * 0.08, s * 0.4, s * 0.84, s * 0.1);
         Stroke(cr, s * 0.07);
         for (double cy : {0.3, 0.5, 0.7}) {
           cairo_new_sub_path(cr);
           cairo_arc(cr, x + s / 2, y + s * cy, s * 0.06, 0, 2 * kPi);
         }
         cairo_fill(cr);
       }},
      {"phone-down",
       [](cairo_t* cr, double x, double y, double s) {
         cairo_save(cr);
         // Coordinates are relative to the point (0.5 s, 0.55 s). cairo converts them as the path
         // is built, so filling before the restore keeps the shape in place.
         cairo_translate(cr, x + s / 2, y + s * 0.55);
         cairo_move_to(cr, -s * 0.42, 0);
         cairo_curve_to(cr, -s * 0.2, -s * 0.25, s * 0.2, -s * 0.25, s * 0.42, 0);
         cairo_line_to(cr, s * 0.38, s * 0.12);
         cairo_line_to(cr, s * 0.18, s * 0.08);
         cairo_line_to(cr, s * 0.16, -s * 0.04);
         cairo_curve_to(cr, s * 0.05, -s * 0.07, -s * 0.05, -s * 0.07, -s * 0.16, -s * 0.04);
         cairo_line_to(cr, -s * 0.18, s * 0.08);
         cairo_line_to(cr, -s * 0.38, s * 0.12);
         cairo_close_path(cr);
         cairo_fill(cr);
         cairo_restore(cr);
       }},
  };
  return painters;
}

// Pictograms the pinned fonts carry as one character.
const std::map<std::string, std::string>& GlyphPictograms() {
  // Label looks in the path map first, so a name listed in both maps would draw as a path.
  static const std::map<std::string, std::string> glyphs = {
      {"gear", "\u2699"},    {"mail", "\u2709"},    {"music", "\u266A"},   {"star", "\u2605"},
      {"sun", "\u2600"},     {"moon", "\u263E"},    {"warning", "\u26A0"}, {"refresh", "\u21BB"},
      {"edit", "\u270E"},    {"list", "\u2630"},    {"house", "\u2302"},   {"phone", "\u260E"},
      {"contrast", "\u25D0"}, {"move-h", "\u21C6"}, {"move-v", "\u21C5"},  {"rotate", "\u27F3"},
      {"cloud", "\u2601"},
  };
  return glyphs;
}

// ---------------------------------------------------------------- drawing

void Label(ui::Canvas& canvas, cairo_t* cr, const std::string& label, const Color& ink, const Rect& box,
           double share) {
  // Draws the label centred in box, sized from the box's smaller side times share. A label
  // starting with ':' names a pictogram. A path pictogram fills a side-by-side square at the box's
  // centre, and a glyph pictogram is one character of that size. An unknown name draws nothing;
  // ParseImageTable refuses such names anyway.
  if (label.empty()) return;
  // For example, a 60x40 box with share 0.6 gives side 24.
  const double side = std::min(box.width(), box.height()) * share;
  if (label[0] == ':') {
    const std::string name = label.substr(1);
    if (auto it = PathPictograms().find(name); it != PathPictograms().end()) {
      // save/restore around the painter keeps its source colour, fill rule and transforms from
      // reaching later drawing done through the canvas.
      cairo_save(cr);
      cairo_set_source_rgba(cr, ink.red, ink.green, ink.blue, ink.alpha);
      // Clears any path left on the context so the painter's first segment is not joined to it.
      cairo_new_path(cr);
      it->second(cr, box.MidX() - side / 2, box.MidY() - side / 2, side);
      cairo_restore(cr);
      return;
    }
    if (auto it = GlyphPictograms().find(name); it != GlyphPictograms().end()) {
      const ui::Font font = ui::Font::System(side);
      canvas.DrawTextLine(it->second, font, ink, {box.MinX(), box.MidY() - font.LineHeight() / 2, box.width(),
                                                  font.LineHeight()},
                          ui::TextAlignment::kCenter);
    }
    return;
  }
  // Text: as large as fits the box's width and the share of its height.
  ui::Font font = ui::Font::BoldSystem(side * 0.8);
  const double wide = canvas.DrawnTextWidth(label, font);
  // Text wider than 90% of the box shrinks in proportion. For a 100-wide box and side 24, the font
  // starts at 19.2; if that measures 120, the size becomes 19.2 × 90 / 120 = 14.4. This relies on
  // text width growing linearly with font size.
  if (wide > box.width() * 0.9) font = font.WithSize(font.size * box.width() * 0.9 / wide);
  // The line box is one line height tall and centred vertically on the box.
  canvas.DrawTextLine(label, font, ink, {box.MinX(), box.MidY() - font.LineHeight() / 2, box.width(), font.LineHeight()},
                      ui::TextAlignment::kCenter);
}

void Landscape(ui::Canvas& canvas, cairo_t* cr, const ImageSpec& spec, const Rect& b) {
  const Color sky = spec.colour.value_or(Color::RGB(120, 170, 220));
  const Color deep = spec.ink.value_or(Color::RGB(30, 60, 90));
  // The colour cell gives the sky and the ink cell the deep end of the gradient, each with its own
  // default when left empty. The hills and sun are then drawn over it in translucent white.
  canvas.FillGradient(b, sky, deep);
  // Two hills and a sun.
  cairo_save(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
  cairo_move_to(cr, b.MinX(), b.MaxY());
  cairo_curve_to(cr, b.MinX() + b.width() * 0.25, b.MaxY() - b.height() * 0.45, b.MinX() + b.width() * 0.45,
                 b.MaxY() - b.height() * 0.2, b.MinX() + b.width() * 0.6, b.MaxY());
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
  cairo_move_to(cr, b.MinX() + b.width() * 0.35, b.MaxY());
  cairo_curve_to(cr, b.MinX() + b.width() * 0.6, b.MaxY() - b.height() * 0.35, b.MinX() + b.width() * 0.85,
                 b.MaxY() - b.height() * 0.3, b.MaxX(), b.MaxY() - b.height() * 0.1);
  cairo_line_to(cr, b.MaxX(), b.MaxY());
  cairo_close_path(cr);
  cairo_fill(cr);
  // The sun's radius is 8% of the smaller side; it is centred 78% across and 25% down.
  cairo_arc(cr, b.MinX() + b.width() * 0.78, b.MinY() + b.height() * 0.25, std::min(b.width(), b.height()) * 0.08, 0,
            2 * kPi);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
  cairo_fill(cr);
  cairo_restore(cr);
  // A ':' label draws a pictogram in 85% white at 0.45 of the smaller side; any other label
  // becomes a caption.
  if (spec.label.empty()) return;
  if (spec.label[0] == ':') {
    Label(canvas, cr, spec.label, Color::White(1, 0.85), b, 0.45);
    return;
  }
  // A caption band across the middle.
  const double h = std::min(b.height() * 0.18, 40.0);
  ui::Font font = ui::Font::BoldSystem(h * 0.55);
  const double wide = canvas.DrawnTextWidth(spec.label, font);
  if (wide > b.width() * 0.9) font = font.WithSize(font.size * b.width() * 0.9 / wide);
  canvas.FillRect({b.MinX(), b.MidY() - h / 2, b.width(), h}, Color::Black().WithAlpha(0.25));
  canvas.DrawTextLine(spec.label, font, Color::White(), {b.MinX(), b.MidY() - h / 2, b.width(), h},
                      ui::TextAlignment::kCenter);
}

// The label is either "charging" or a percentage.
void Battery(ui::Canvas& canvas, const ImageSpec& spec, const Rect& b) {
  const Color fill = spec.colour.value_or(Color::RGB(100, 185, 56));
  // The cell stops 3 points short of the right edge, leaving room for the 2-point terminal drawn
  // just past its right side.
  const Rect cell{b.MinX() + 1, b.MinY() + 1, b.width() - 4, b.height() - 2};
  canvas.StrokeRect(cell, Color::White(0.35), 1.2, b.height() * 0.18);
  canvas.FillRect({cell.MaxX(), b.MidY() - b.height() * 0.17, 2, b.height() * 0.34}, Color::White(0.35), 0.8);
  const Rect inner{cell.MinX() + 2, cell.MinY() + 2, cell.width() - 4, cell.height() - 4};
  // When charging, the whole cell is filled and a six-point white bolt is drawn around its centre.
  if (spec.label == "charging") {
    canvas.FillRect(inner, fill, 1);
    const Point bolt[6] = {{inner.MidX() + 1.5, inner.MinY() - 0.5}, {inner.MidX() - 3, inner.MidY() + 0.5},
                           {inner.MidX() - 0.2, inner.MidY() + 0.5}, {inner.MidX() - 1.5, inner.MaxY() + 0.5},
                           {inner.MidX() + 3, inner.MidY() - 0.5},   {inner.MidX() + 0.2, inner.MidY() - 0.5}};
    canvas.FillPolygon(bolt, Color::White());
    return;
  }
  // atof reads the percentage, so "45" fills 45% of the inner width. Text that is not a number
  // reads as 0, and values outside 0 to 100 are clamped. The max below keeps at least a 1-point
  // sliver even at 0.
  const double level = std::clamp(std::atof(spec.label.c_str()) / 100.0, 0.0, 1.0);
  canvas.FillRect({inner.MinX(), inner.MinY(), std::max(1.0, inner.width() * level), inner.height()}, fill, 1);
}

void Wave(ui::Canvas& canvas, cairo_t* cr, const ImageSpec& spec, const Rect& b) {
  const Color ink = spec.colour.value_or(Color::RGB(30, 120, 210));
  // The label is the step; atoi gives 0 for text that does not start with a number.
  const int step = std::atoi(spec.label.c_str());
  // Bars rising and falling, shifted by the step.
  const int bars = 17;
  // Each bar takes 1/1.6 of its slot, so a 136-point-wide box gives bars 5 points wide, 8 apart.
  const double w = b.width() / (bars * 1.6);
  for (int i = 0; i < bars; ++i) {
    // Each step moves the phase by 1.4 radians, the same as shifting two bars. Heights run between
    // 20% and 80% of the box.
    const double phase = (i + step * 2) * 0.7;
    const double h = b.height() * (0.2 + 0.6 * (0.5 + 0.5 * std::sin(phase)));
    const double x = b.MinX() + w * 0.3 + i * w * 1.6;
    // A bar is fully opaque when its index matches the step modulo 4; step 1 lights bars 1, 5, 9
    // and 13. The others are at 35% alpha.
    canvas.FillRect({x, b.MidY() - h / 2, w, h}, ink.WithAlpha(0.35 + 0.65 * (i % 4 == step % 4)), w / 2);
  }
  (void)cr;
}

}  // namespace

// The names ParseImageTable accepts; each has its own branch in DrawImage.
const std::vector<std::string>& Shapes() {
  static const std::vector<std::string> shapes = {"fill",  "gradient", "round", "pill",  "circle",  "ring", "frame",
                                                  "panel", "photo",    "battery", "wave", "glyph"};
  return shapes;
}

const std::vector<std::string>& Pictograms() {
  // The names from both maps, sorted and built once; ParseImageTable checks ':' labels against
  // this list.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const auto& [name, _] : PathPictograms()) all.push_back(name);
    for (const auto& [name, _] : GlyphPictograms()) all.push_back(name);
    std::sort(all.begin(), all.end());
    return all;
  }();
  return names;
}

std::string TableName(std::string_view asked) {
  std::string name(asked);
  if (name.size() > 4 && name.ends_with(".png")) name.resize(name.size() - 4);
  if (name.ends_with("@2x") || name.ends_with("@3x")) name.resize(name.size() - 3);
  return name;
}

// errors may be null. Numbering counts every line, including blank and comment lines, so the error
// messages and spec.line match the file's own line numbers.
std::vector<ImageSpec> ParseImageTable(std::string_view text, std::vector<std::string>* errors) {
  std::vector<ImageSpec> out;
  std::set<std::string> seen;
  std::istringstream in{std::string(text)};
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (errors) errors->push_back("line " + std::to_string(number) + ": " + why);
  };
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream cells(trimmed);
    for (std::string cell; std::getline(cells, cell, '|');) f.push_back(Trim(cell));
    // getline drops an empty last cell after a trailing bar, so one is added back. "a | 1x1 | fill
    // |" gives four cells, the fourth empty, which means no colour.
    if (trimmed.back() == '|') f.emplace_back();
    // Three to six cells are allowed. The resize pads missing trailing cells with empty ones, so
    // colour, ink and label default to none.
    if (f.size() < 3 || f.size() > 6) {
      fail("expected: name | size | shape | colour | ink | label");
      continue;
    }
    f.resize(6);
    ImageSpec spec;
    spec.line = number;
    spec.name = f[0];
    // The name becomes a file name in the output folder, so an empty name, a slash or a leading
    // dot is refused.
    if (spec.name.empty() || spec.name.find('/') != std::string::npos || spec.name.starts_with(".")) {
      fail("bad name \"" + spec.name + "\"");
      continue;
    }
    double w = 0, h = 0;
    char x = 0;
    std::istringstream size(f[1]);
    // The size is W, 'x', H in points, each above 0 and at most 2048. Fractions and spaces are
    // allowed, so "24.5 x 24" reads as 24.5 by 24.
    if (!(size >> w >> x >> h) || x != 'x' || w <= 0 || h <= 0 || w > 2048 || h > 2048) {
      fail("bad size \"" + f[1] + "\" of " + spec.name);
      continue;
    }
    spec.size = {w, h};
    spec.shape = f[2];
    if (std::find(Shapes().begin(), Shapes().end(), spec.shape) == Shapes().end()) {
      fail("unknown shape \"" + spec.shape + "\" of " + spec.name);
      continue;
    }
    // Both colours are parsed before either is judged, so one message covers both cells.
    bool ok1 = true, ok2 = true;
    spec.colour = ParseColour(f[3], &ok1);
    spec.ink = ParseColour(f[4], &ok2);
    if (!ok1 || !ok2) {
      fail("bad colour of " + spec.name);
      continue;
    }
    spec.label = f[5];
    // Only ':' labels are checked here. Other labels are free text that each shape reads its own
    // way: battery as a percentage, wave as a step.
    if (spec.label.starts_with(":") &&
        std::find(Pictograms().begin(), Pictograms().end(), spec.label.substr(1)) == Pictograms().end()) {
      fail("unknown pictogram \"" + spec.label + "\" of " + spec.name);
      continue;
    }
    // The first line with a name is kept; a later duplicate is reported with its own line number
    // and skipped.
    if (!seen.insert(spec.name).second) {
      fail(spec.name + " is named twice");
      continue;
    }
    out.push_back(std::move(spec));
  }
  return out;
}

// Returns nullopt only when the file cannot be read. A readable file with bad lines returns the
// good specs and appends the errors.
std::optional<std::vector<ImageSpec>> LoadImageTable(const std::filesystem::path& path,
                                                     std::vector<std::string>* errors) {
  auto text = ReadTextFile(path);
  if (!text) {
    if (errors) errors->push_back("cannot read " + path.string());
    return std::nullopt;
  }
  return ParseImageTable(*text, errors);
}

qvt::Image DrawImage(const ImageSpec& spec, double scale) {
  // The pixel size is the point size times scale, rounded, and at least 1; 24.5 points at scale 2
  // gives 49 pixels. cairo_scale then lets all drawing use points.
  const int w = std::max(1, static_cast<int>(std::lround(spec.size.width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(spec.size.height * scale)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  {
    // The canvas lives in this block so it ends before the context it draws on is destroyed.
    ui::Canvas canvas(cr, nullptr);
    const Rect b{0, 0, spec.size.width, spec.size.height};
    const Color colour = spec.colour.value_or(Color::White());
    const Color ink = spec.ink.value_or(Color::White());
    const double small = std::min(b.width(), b.height());
    const std::string& s = spec.shape;
    if (s == "fill") {
      canvas.FillRect(b, colour);
      Label(canvas, cr, spec.label, ink, b, 0.6);
    } else if (s == "gradient") {
      // With no ink, the gradient runs from the colour to itself, giving a flat fill.
      canvas.FillGradient(b, colour, spec.ink.value_or(colour));
    } else if (s == "round" || s == "pill" || s == "panel") {
      // pill uses half the smaller side, panel uses 10% of it capped at 12, and round uses 18%. A
      // 200x80 panel gets 8; a 44x44 round gets 7.92.
      const double radius = s == "pill" ? small / 2 : s == "panel" ? std::min(12.0, small * 0.1) : small * 0.18;
      canvas.FillRect(b, colour, radius);
      // A panel takes the ink as its border colour and draws no label.
      if (s == "panel") {
        canvas.StrokeRect(b, ink, 1, radius);
      } else {
        Label(canvas, cr, spec.label, ink, b, 0.6);
      }
    } else if (s == "circle") {
      canvas.FillCircle(b.Center(), small / 2, colour);
      // The label's box is the square around the circle, not the whole image.
      Label(canvas, cr, spec.label, ink, {b.MidX() - small / 2, b.MidY() - small / 2, small, small}, 0.55);
    } else if (s == "ring") {
      const double line = std::max(1.0, small * 0.06);
      // The line is 6% of the smaller side, at least 1 point. The radius is reduced by half the
      // line so the stroke stays inside the image: 40 points gives a 2.4 line at radius 18.8.
      canvas.StrokeCircle(b.Center(), small / 2 - line / 2, colour, line);
      Label(canvas, cr, spec.label, ink, {b.MidX() - small / 2, b.MidY() - small / 2, small, small}, 0.5);
    } else if (s == "frame") {
      canvas.StrokeRect(b, colour, std::max(1.0, small * 0.05));
      Label(canvas, cr, spec.label, ink, b, 0.5);
    } else if (s == "photo") {
      Landscape(canvas, cr, spec, b);
    } else if (s == "battery") {
      Battery(canvas, spec, b);
    } else if (s == "wave") {
      Wave(canvas, cr, spec, b);
    } else if (s == "glyph") {
      // For glyph the colour cell is the ink, and the ink cell is not used.
      Label(canvas, cr, spec.label, colour, b, 0.85);
    }
  }
  cairo_destroy(cr);
  // The context is destroyed and the surface flushed before its pixels are read. The rows are
  // stride bytes apart, which can be more than 4 × w.
  cairo_surface_flush(surface);
  qvt::Image out = ui::PictureOf(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), w, h);
  cairo_surface_destroy(surface);
  return out;
}

bool WriteBundleImages(const std::vector<ImageSpec>& specs, const std::filesystem::path& dir, std::string* error) {
  std::error_code ec;
  // The error code absorbs a failure to create the folder; it then shows up as the first failed
  // write.
  std::filesystem::create_directories(dir, ec);
  for (const ImageSpec& spec : specs) {
    for (const auto& [suffix, scale] : {std::pair{"", 1.0}, {"@2x", 2.0}}) {
      const auto png = EncodePng(DrawImage(spec, scale));
      const std::filesystem::path file = dir / (spec.name + suffix + ".png");
      // Build output: written plainly, without a sync per file.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      if (png) out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
      // An encoding failure is reported like a write failure for that file. The stream has already
      // truncated it, and files written before it stay.
      if (!png || !out.good()) {
        if (error) *error = "cannot write " + file.string();
        return false;
      }
    }
  }
  return true;
}

}  // namespace qvt::bundle_images
