// Points, sizes, rectangles and affine transforms in points, with the
// platform's conventions: the origin is the top left corner and y grows
// downwards.
#pragma once

#include <span>
#include <string>

namespace qvt::ui {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(Point o, Size s) : origin(o), size(s) {}
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  double MinX() const { return origin.x; }
  double MinY() const { return origin.y; }
  double MidX() const { return origin.x + size.width / 2; }
  double MidY() const { return origin.y + size.height / 2; }
  double MaxX() const { return origin.x + size.width; }
  double MaxY() const { return origin.y + size.height; }
  Point Center() const { return {MidX(), MidY()}; }
  bool IsEmpty() const { return size.width <= 0 || size.height <= 0; }

  // Half-open: the right and bottom edges are outside.
  bool Contains(Point p) const {
    return p.x >= MinX() && p.x < MaxX() && p.y >= MinY() && p.y < MaxY();
  }
  bool Intersects(const Rect& r) const {
    return !IsEmpty() && !r.IsEmpty() && r.MinX() < MaxX() && MinX() < r.MaxX() &&
           r.MinY() < MaxY() && MinY() < r.MaxY();
  }
  Rect Inset(const EdgeInsets& in) const {
    return {origin.x + in.left, origin.y + in.top, size.width - in.left - in.right,
            size.height - in.top - in.bottom};
  }
  Rect Offset(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Transform Identity() { return {}; }
  // Positive angles turn clockwise on screen (y grows downwards).
  static Transform Rotation(double radians);
  static Transform Scale(double sx, double sy);
  static Transform Translation(double tx, double ty);

  bool IsIdentity() const { return *this == Transform(); }
  // This transform followed by `then`.
  Transform Concat(const Transform& then) const;
  Transform Rotated(double radians) const { return Rotation(radians).Concat(*this); }
  Transform Scaled(double sx, double sy) const { return Scale(sx, sy).Concat(*this); }
  Transform Translated(double x, double y) const { return Translation(x, y).Concat(*this); }
  // Nothing sensible for a singular transform: it returns the identity.
  Transform Inverted() const;
  Point Apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The bounding box of the transformed rectangle.
  Rect Apply(const Rect& r) const;
  // The rotation angle in radians, in (-pi, pi].
  double RotationAngle() const;

  friend bool operator==(const Transform&, const Transform&) = default;
};

// The smallest rectangle holding the points.
Rect BoundingBox(std::span<const Point> points);

// `content` scaled by one factor and centred in `box`: whole inside it, or
// with `fill` covering it. An empty content keeps the box.
Rect AspectFitted(Size content, const Rect& box, bool fill);

// Numbers as the text dump shows them: at most two decimals, no trailing
// zeros, no "-0" ("10", "10.5", "0.33").
std::string FormatNumber(double v);
std::string ToString(Point p);
std::string ToString(Size s);
std::string ToString(const Rect& r);

}  // namespace qvt::ui
