/*
 * Computes the viewer's picture frames as pure functions: the opening frame, one frame per pinch
 * or pan step, and the ordered spring-back frames when a gesture ends. Each correction starts from
 * the frame the previous one left, so later checks see the earlier moves.
 */
#include "app/records/viewer_geometry.h"

namespace qvt::viewer_geometry {

using ui::Point;
using ui::Rect;
using ui::Size;

Rect OpenFrame(Size picture, Size screen) {
  Size size = picture;
  if (picture.width > screen.width && picture.width > 0 && picture.height > 0) {
    // Example: a 2000x1000 picture on a 400x800 screen has aspect 2, so it opens at 400x200 with
    // origin (0, 300).
    size = {screen.width, screen.width / (picture.width / picture.height)};
  }
  return {(screen.width - size.width) / 2, (screen.height - size.height) / 2, size.width, size.height};
}

Rect Pinched(const Rect& frame, double scale) {
  const Point c = frame.Center();
  const double w = frame.width() * scale;
  const double h = frame.height() * scale;
  return {c.x - w / 2, c.y - h / 2, w, h};
}

std::vector<Rect> PinchEndCorrections(const Rect& start, Size original, Size screen) {
  const double W = screen.width, H = screen.height;
  const double W0 = original.width, H0 = original.height;
  std::vector<Rect> steps;
  Rect f = start;
  // A picture shrunk below its opening size snaps back to the opening frame, and the later checks
  // then find nothing to do.
  if (f.width() < W0) {
    f = {(W - W0) / 2, (H - H0) / 2, W0, H0};
    steps.push_back(f);
  }
  if (W0 < f.width() && f.width() < W) {
    f.origin.x = (W - f.width()) / 2;
    steps.push_back(f);
  }
  if (f.width() > W0 || f.height() > H0) {
    const double w = f.width(), h = f.height();
    // A picture off both the left and the top edge only has the right or bottom edge pulled back,
    // and only where that edge left a gap.
    if (f.x() < 0 && f.y() < 0) {
      if (f.x() + w < W) f.origin.x = W - w;
      if (f.y() + h < H) f.origin.y = H - h;
    } else {
      if (w > W) {
        if (f.x() > 0) {
          f.origin.x = 0;
        } else if (h > H || f.x() + w < W) {
          f.origin.x = W - w;
        }
      }
      // Vertically, a picture that fits is centred; otherwise it is aligned to the top or the
      // bottom edge.
      if (h <= H) {
        f.origin.y = (H - h) / 2;
      } else if (f.y() > 0) {
        f.origin.y = 0;
      } else {
        f.origin.y = H - h;
      }
    }
    steps.push_back(f);
  }
  return steps;
}

Rect Panned(const Rect& frame, Point translation, Size screen) {
  if (frame.width() <= screen.width) return frame;
  Rect f = frame;
  f.origin.x += translation.x;
  if (f.height() > screen.height) f.origin.y += translation.y;
  return f;
}

std::vector<Rect> PanEndCorrections(const Rect& start, Size screen) {
  const double W = screen.width, H = screen.height;
  std::vector<Rect> steps;
  // A picture no wider than the screen takes no part in a pan, its end
  // included.
  if (start.width() <= W) return steps;
  Rect f = start;
  const double w = f.width(), h = f.height();
  // The picture is wider than the screen here, so closing a left gap cannot open a right one; at
  // most one horizontal step applies, and the vertical pair works the same way for a taller
  // picture.
  if (f.x() > 0) {
    f.origin.x = 0;
    steps.push_back(f);
  }
  if (f.x() + w < W) {
    f.origin.x = W - w;
    steps.push_back(f);
  }
  if (f.y() > 0 && h > H) {
    f.origin.y = 0;
    steps.push_back(f);
  }
  if (f.y() + h < H && h > H) {
    f.origin.y = H - h;
    steps.push_back(f);
  }
  return steps;
}

}  // namespace qvt::viewer_geometry
