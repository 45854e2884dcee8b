// Drawing in points with Cairo and Pango: what the renderer paints views
// with, and what a view that draws itself (View::Draw) is handed.
//
// Text is drawn with pinned fonts (Liberation Sans, whose widths are the
// ones the layer's text metrics assume, then DejaVu Sans for symbols and
// Droid Sans Fallback for CJK), loaded through a fontconfig set-up of the
// renderer's own, without hinting and with grey antialiasing, so a picture
// comes out the same on every machine whatever fonts the host has. Pango
// only draws: where lines break and what is cut is decided by the layer's
// deterministic layout (text.h).
//
// A canvas either paints into a Cairo surface or records what it is asked
// to draw as a signature; two equal signatures paint the same pixels, which
// is how the renderer knows nothing changed. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/image.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

typedef struct _cairo cairo_t;

namespace qvt::ui {

class ImageCache;

// The font files the renderer draws with, in fallback order.
std::vector<std::string> PinnedFontFiles();
// False (and why in `error`) when a pinned font file is missing.
bool PinnedFontsAvailable(std::string* error = nullptr);

// What the canvas remembers about a signature: the bytes, and the pictures
// it names by address (held, so no address is reused while compared).
struct Signature {
  std::string bytes;
  // What changes with every live picture (NoteLive), apart: a renderer
  // whose tree is otherwise the same may repaint less.
  std::string live;
  std::vector<std::shared_ptr<const void>> held;
  bool operator==(const Signature& o) const { return bytes == o.bytes && live == o.live; }
};

class Canvas {
 public:
  // Paints on `cr` (its current transform maps points to pixels). The
  // cache keeps converted pictures between renders (may be null).
  Canvas(cairo_t* cr, ImageCache* cache);
  // Records into `signature` instead of painting.
  explicit Canvas(Signature* signature);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool recording() const { return signature_ != nullptr; }
  // Null while recording: a view that draws with Cairo itself checks, and
  // records what its drawing depends on with Note().
  cairo_t* cairo() const { return cr_; }
  // Adds state a view's own drawing depends on to the signature.
  void Note(std::string_view what);
  void Note(double value);
  // The serial of a live picture a view shows.
  void NoteLive(double serial);

  // ---- State
  void Save();
  void Restore();
  void Translate(double dx, double dy);
  void Concat(const Transform& t);
  // Clips further drawing to the rectangle (rounded with `radius`).
  void ClipRect(const Rect& r, double radius = 0);
  // Draws everything until PopGroup() as one layer, then lays it down at
  // `alpha`.
  void PushGroup();
  void PopGroup(double alpha);

  // ---- Shapes
  void FillRect(const Rect& r, const Color& c, double radius = 0);
  // The line runs inside the rectangle's edge.
  void StrokeRect(const Rect& r, const Color& c, double width, double radius = 0);
  void FillCircle(Point center, double radius, const Color& c);
  void StrokeCircle(Point center, double radius, const Color& c, double width);
  void Line(Point a, Point b, const Color& c, double width, bool round_caps = false);
  void FillPolygon(std::span<const Point> points, const Color& c);
  void StrokePolyline(std::span<const Point> points, const Color& c, double width, bool closed = false);
  // Top to bottom.
  void FillGradient(const Rect& r, const Color& top, const Color& bottom, double radius = 0);

  // ---- Pictures
  // The whole picture scaled into `dest`.
  void DrawImage(const Image& image, const Rect& dest, double alpha = 1);
  // A decoded picture (video, a GL read-back) scaled into `dest`. `serial`
  // tells pictures at the same address apart in a signature.
  void DrawPixels(const std::shared_ptr<const qvt::Image>& pixels, const Rect& dest, int64_t serial = 0);
  // As a template: the picture's alpha filled with `color` (tinted icons).
  void DrawImageTinted(const Image& image, const Rect& dest, const Color& color);

  // ---- Text
  // One line in `box`: horizontally by `align`, the font's line centred
  // vertically. Runs of `text` set fonts and colours over `base` and
  // `color`. Nothing is wrapped or cut here.
  void DrawTextLine(const AttributedText& text, const Font& base, const Color& color, const Rect& box,
                    TextAlignment align);
  void DrawTextLine(std::string_view text, const Font& font, const Color& color, const Rect& box,
                    TextAlignment align);
  // The width Pango draws the line at (0 while recording).
  double DrawnTextWidth(std::string_view text, const Font& font);

 private:
  template <class... A>
  bool Record(char op, const A&... args);
  void Hold(std::shared_ptr<const void> p);
  void Paint(const std::shared_ptr<const qvt::Image>& pixels, int64_t serial, const Rect& dest, double alpha,
             const Color* tint);

  cairo_t* cr_ = nullptr;
  ImageCache* cache_ = nullptr;
  Signature* signature_ = nullptr;
  struct Text;
  std::unique_ptr<Text> text_;
};

// Converted pictures kept between renders, by the pixels they came from.
class ImageCache {
 public:
  explicit ImageCache(size_t max_entries = 256);
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // A Cairo image surface (cairo_surface_t*) of the pixels, made on first
  // use; owned by the cache.
  void* SurfaceFor(const std::shared_ptr<const qvt::Image>& pixels, int64_t serial);
  size_t size() const;

 private:
  struct Entry;
  size_t max_;
  uint64_t tick_ = 0;
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace qvt::ui
