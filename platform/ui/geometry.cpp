/*
 * Builds the affine transforms declared in geometry.h and composes, inverts and applies them, and
 * also provides aspect fitting, bounding boxes and the number text used by the dump. A rectangle
 * is transformed by mapping its four corners and taking their BoundingBox. Every ToString goes
 * through FormatNumber, so dumped numbers round the same way.
 */
#include "platform/ui/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qvt::ui {

Transform Transform::Rotation(double radians) {
  double s = std::sin(radians);
  double c = std::cos(radians);
  // Quarter turns come out exact, so rotated frames stay whole numbers.
  auto snap = [](double v) { return std::abs(v) < 1e-12 ? 0.0 : (std::abs(std::abs(v) - 1) < 1e-12 ? std::copysign(1.0, v) : v); };
  s = snap(s);
  c = snap(c);
  // With s=1 and c=0 (a quarter turn), the point (1,0) maps to (0,1), which is downwards on screen
  // and so clockwise.
  return {c, s, -s, c, 0, 0};
}

Transform Transform::Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

Transform Transform::Translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }

Transform Transform::Concat(const Transform& t) const {
  // The result applies this transform first and `t` second; for example,
  // Translation(5,0).Concat(Scale(2,2)) has tx = 10.
  return {a * t.a + b * t.c,        a * t.b + b * t.d,        c * t.a + d * t.c,
          c * t.b + d * t.d,        tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

Transform Transform::Inverted() const {
  const double det = a * d - b * c;
  // Only an exactly zero determinant is caught here.
  if (det == 0) return {};
  return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect Transform::Apply(const Rect& r) const {
  // All four corners are needed because a rotation can carry any corner to an extreme.
  const Point corners[4] = {Apply(r.origin), Apply(Point{r.MaxX(), r.MinY()}), Apply(Point{r.MinX(), r.MaxY()}),
                            Apply(Point{r.MaxX(), r.MaxY()})};
  return BoundingBox(corners);
}

Rect AspectFitted(Size content, const Rect& box, bool fill) {
  if (content.width <= 0 || content.height <= 0) return box;
  const double sx = box.width() / content.width, sy = box.height() / content.height;
  // For content 200x100 in a 100x100 box, sx=0.5 and sy=1: a fit uses 0.5 and gives 100x50 at
  // y=25, while a fill uses 1 and gives 200x100 at x=-50.
  const double s = fill ? std::max(sx, sy) : std::min(sx, sy);
  const Size z{content.width * s, content.height * s};
  return {box.MidX() - z.width / 2, box.MidY() - z.height / 2, z.width, z.height};
}

Rect BoundingBox(std::span<const Point> points) {
  if (points.empty()) return {};
  // Seeding with the first point avoids infinite sentinels, and revisiting that point in the loop
  // changes nothing.
  double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
  for (const Point& p : points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

double Transform::RotationAngle() const { return std::atan2(b, a); }

std::string FormatNumber(double v) {
  double r = std::round(v * 100) / 100;
  // A rounded negative zero compares equal to 0, so assigning a literal 0 replaces it with +0
  // (-0.004 prints "0").
  if (r == 0) r = 0;  // no "-0"
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", r);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string ToString(Point p) { return "(" + FormatNumber(p.x) + "," + FormatNumber(p.y) + ")"; }

std::string ToString(Size s) { return FormatNumber(s.width) + "x" + FormatNumber(s.height); }

std::string ToString(const Rect& r) {
  return "(" + FormatNumber(r.x()) + "," + FormatNumber(r.y()) + "," + FormatNumber(r.width()) + "," +
         FormatNumber(r.height()) + ")";
}

}  // namespace qvt::ui
