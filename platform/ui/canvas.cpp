/*
 * Draws with cairo and pango, or, for a canvas built over a Signature, records each call as an op
 * byte followed by the raw bytes of its arguments instead of drawing. Each drawing method first
 * calls Record, which returns true only when recording, so a recording canvas never touches cairo.
 * Images are recorded by pixel-buffer address and held by the signature. Text uses one
 * process-wide pango font map over a fixed list of font files and a per-canvas context made on
 * first use. ImageCache keeps converted cairo surfaces keyed by pixel buffer and serial, evicting
 * the least recently used.
 */
#include "platform/ui/canvas.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>

namespace qvt::ui {

// ---------------------------------------------------------------- fonts

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype";

// The shared font map and every file that failed to load, joined by "; ".
struct PinnedFonts {
  PangoFontMap* map = nullptr;
  std::string error;
};

// Fontconfig sees these files and nothing else: no system configuration,
// no user fonts, no substitution rules.
PinnedFonts& Fonts() {
  // Built on the first call only; made with new and never deleted, so it lives for the whole
  // process.
  static PinnedFonts* fonts = [] {
    auto* f = new PinnedFonts;
    FcConfig* config = FcConfigCreate();
    for (const std::string& file : PinnedFontFiles()) {
      if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
        f->error += (f->error.empty() ? "" : "; ") + std::string("cannot load ") + file;
      }
    }
    f->map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(f->map), config);
    FcConfigDestroy(config);
    return f;
  }();
  return *fonts;
}

// A name containing Courier, Mono or Menlo selects the mono family, e.g. "Menlo-Bold" gives
// "Liberation Mono,DejaVu Sans,Droid Sans Fallback"; the two later families are fallbacks.
std::string FamilyFor(const Font& font) {
  const std::string& n = font.name;
  const bool mono = n.find("Courier") != std::string::npos || n.find("Mono") != std::string::npos ||
                    n.find("Menlo") != std::string::npos;
  return std::string(mono ? "Liberation Mono" : "Liberation Sans") + ",DejaVu Sans,Droid Sans Fallback";
}

PangoFontDescription* Describe(const Font& font) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, FamilyFor(font).c_str());
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // The absolute size is in device units; sizes below 0.1, including zero and negatives, become
  // 0.1. The caller frees the description.
  pango_font_description_set_absolute_size(d, std::max(0.1, font.size) * PANGO_SCALE);
  return d;
}

// Clamps to 0..1 and scales to 0..65535 with rounding: 0.5 gives 32768.
uint16_t Channel16(double v) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

void RoundedRectPath(cairo_t* cr, const Rect& r, double radius) {
  // The radius is limited to half the shorter side, e.g. a 10 x 40 rect with radius 8 gets 5; a
  // radius of zero or less gives a plain rectangle.
  radius = std::min({radius, r.width() / 2, r.height() / 2});
  if (radius <= 0) {
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    return;
  }
  const double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.MaxX() - radius, r.MinY() + radius, radius, -pi / 2, 0);
  cairo_arc(cr, r.MaxX() - radius, r.MaxY() - radius, radius, 0, pi / 2);
  cairo_arc(cr, r.MinX() + radius, r.MaxY() - radius, radius, pi / 2, pi);
  cairo_arc(cr, r.MinX() + radius, r.MinY() + radius, radius, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

void SetColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// ---- signature bytes

void Put(std::string& out, double v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
// Values go in as native raw bytes: ints widened to 64 bits, bools as one byte, strings and point
// lists after a 64-bit length, so ("ab", "c") and ("a", "bc") never give the same bytes.
void Put(std::string& out, int64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
void Put(std::string& out, int v) { Put(out, static_cast<int64_t>(v)); }
void Put(std::string& out, bool v) { out.push_back(v ? 1 : 0); }
void Put(std::string& out, std::string_view s) {
  Put(out, static_cast<int64_t>(s.size()));
  out.append(s);
}
void Put(std::string& out, const std::string& s) { Put(out, std::string_view(s)); }
void Put(std::string& out, const Color& c) {
  Put(out, c.red), Put(out, c.green), Put(out, c.blue), Put(out, c.alpha);
}
void Put(std::string& out, Point p) { Put(out, p.x), Put(out, p.y); }
void Put(std::string& out, const Rect& r) { Put(out, r.origin), Put(out, r.size.width), Put(out, r.size.height); }
void Put(std::string& out, const Transform& t) {
  for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty}) Put(out, v);
}
void Put(std::string& out, const Font& f) { Put(out, f.name), Put(out, f.size), Put(out, f.bold); }
void Put(std::string& out, TextAlignment a) { Put(out, static_cast<int>(a)); }
// A pointer is written as its address, so two images match only when they share the same pixel
// buffer, not merely equal pixels.
void Put(std::string& out, const void* p) { Put(out, static_cast<int64_t>(reinterpret_cast<intptr_t>(p))); }
void Put(std::string& out, std::span<const Point> points) {
  Put(out, static_cast<int64_t>(points.size()));
  for (Point p : points) Put(out, p);
}
// Each optional font or colour of a run is preceded by a presence byte.
void Put(std::string& out, const AttributedText& t) {
  Put(out, t.text);
  Put(out, static_cast<int64_t>(t.runs.size()));
  for (const auto& r : t.runs) {
    Put(out, static_cast<int64_t>(r.start)), Put(out, static_cast<int64_t>(r.length));
    Put(out, r.font.has_value());
    if (r.font) Put(out, *r.font);
    Put(out, r.color.has_value());
    if (r.color) Put(out, *r.color);
  }
}

}  // namespace

std::vector<std::string> PinnedFontFiles() {
  const std::string d = kFontDir;
  return {d + "/liberation2/LiberationSans-Regular.ttf", d + "/liberation2/LiberationSans-Bold.ttf",
          d + "/liberation2/LiberationMono-Regular.ttf", d + "/liberation2/LiberationMono-Bold.ttf",
          d + "/dejavu/DejaVuSans.ttf",                  d + "/dejavu/DejaVuSans-Bold.ttf",
          d + "/droid/DroidSansFallbackFull.ttf"};
}

// Missing files are reported before load errors; `error` may be null. Calling this builds the
// shared font map if it does not exist yet.
bool PinnedFontsAvailable(std::string* error) {
  std::string missing;
  std::error_code ec;
  for (const std::string& f : PinnedFontFiles()) {
    if (!std::filesystem::is_regular_file(f, ec)) missing += (missing.empty() ? "" : ", ") + f;
  }
  if (missing.empty() && Fonts().error.empty()) return true;
  if (error) *error = missing.empty() ? Fonts().error : "missing font files: " + missing;
  return false;
}

// ---------------------------------------------------------------- Canvas

// Made on the first text drawn: a frame of video alone draws none.
struct Canvas::Text {
  // Unreferenced with the canvas. Get sets grayscale antialiasing, no hinting and unrounded glyph
  // positions, so text widths are not snapped to whole pixels.
  PangoContext* context = nullptr;
  ~Text() {
    if (context) g_object_unref(context);
  }
  PangoContext* Get() {
    if (context) return context;
    context = pango_font_map_create_context(Fonts().map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    return context;
  }
};

// A drawing canvas; a signature canvas has no cairo context or text state, which is why the text
// methods record or return before using either.
Canvas::Canvas(cairo_t* cr, ImageCache* cache) : cr_(cr), cache_(cache), text_(std::make_unique<Text>()) {}

Canvas::Canvas(Signature* signature) : signature_(signature) {}

Canvas::~Canvas() = default;

// Writes the op byte and then each argument in order; true tells the caller to return before any
// cairo call.
template <class... A>
bool Canvas::Record(char op, const A&... args) {
  if (!signature_) return false;
  signature_->bytes.push_back(op);
  (Put(signature_->bytes, args), ...);
  return true;
}

// Keeps the buffer alive as long as the signature, so its recorded address cannot be taken by
// another buffer meanwhile.
void Canvas::Hold(std::shared_ptr<const void> p) {
  if (signature_ && p) signature_->held.push_back(std::move(p));
}

void Canvas::Note(std::string_view what) { Record('n', what); }
void Canvas::Note(double value) { Record('N', value); }
// Written to the separate live bytes, not the signature's bytes; a drawing canvas ignores it.
void Canvas::NoteLive(double serial) {
  if (signature_) Put(signature_->live, serial);
}

void Canvas::Save() {
  if (Record('s')) return;
  cairo_save(cr_);
}

void Canvas::Restore() {
  if (Record('r')) return;
  cairo_restore(cr_);
}

void Canvas::Translate(double dx, double dy) {
  if (Record('t', dx, dy)) return;
  cairo_translate(cr_, dx, dy);
}

void Canvas::Concat(const Transform& t) {
  if (Record('T', t)) return;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_transform(cr_, &m);
}

void Canvas::ClipRect(const Rect& r, double radius) {
  if (Record('c', r, radius)) return;
  cairo_new_path(cr_);
  RoundedRectPath(cr_, r, radius);
  cairo_clip(cr_);
}

void Canvas::PushGroup() {
  if (Record('g')) return;
  cairo_push_group(cr_);
}

void Canvas::PopGroup(double alpha) {
  if (Record('G', alpha)) return;
  cairo_pop_group_to_source(cr_);
  cairo_paint_with_alpha(cr_, alpha);
}

void Canvas::FillRect(const Rect& r, const Color& c, double radius) {
  if (Record('f', r, c, radius)) return;
  // Clear colours and empty rects are still recorded; they are skipped only when drawing.
  if (c.IsClear() || r.IsEmpty()) return;
  cairo_new_path(cr_);
  RoundedRectPath(cr_, r, radius);
  SetColor(cr_, c);
  cairo_fill(cr_);
}

void Canvas::StrokeRect(const Rect& r, const Color& c, double width, double radius) {
  if (Record('F', r, c, width, radius)) return;
  if (c.IsClear() || width <= 0 || r.IsEmpty()) return;
  const double h = width / 2;
  cairo_new_path(cr_);
  // The stroke straddles its path, so the path is inset by half the width to keep the line inside
  // r: r (0, 0, 10, 10), width 2 and radius 4 stroke the path (1, 1, 8, 8) with radius 3.
  RoundedRectPath(cr_, {r.x() + h, r.y() + h, r.width() - width, r.height() - width}, std::max(0.0, radius - h));
  SetColor(cr_, c);
  cairo_set_line_width(cr_, width);
  cairo_stroke(cr_);
}

void Canvas::FillCircle(Point center, double radius, const Color& c) {
  if (Record('o', center, radius, c)) return;
  if (c.IsClear() || radius <= 0) return;
  cairo_new_path(cr_);
  cairo_arc(cr_, center.x, center.y, radius, 0, 2 * std::numbers::pi);
  SetColor(cr_, c);
  cairo_fill(cr_);
}

void Canvas::StrokeCircle(Point center, double radius, const Color& c, double width) {
  if (Record('O', center, radius, c, width)) return;
  if (c.IsClear() || radius <= 0 || width <= 0) return;
  cairo_new_path(cr_);
  cairo_arc(cr_, center.x, center.y, radius, 0, 2 * std::numbers::pi);
  SetColor(cr_, c);
  cairo_set_line_width(cr_, width);
  cairo_stroke(cr_);
}

void Canvas::Line(Point a, Point b, const Color& c, double width, bool round_caps) {
  if (Record('l', a, b, c, width, round_caps)) return;
  if (c.IsClear() || width <= 0) return;
  cairo_new_path(cr_);
  cairo_move_to(cr_, a.x, a.y);
  cairo_line_to(cr_, b.x, b.y);
  SetColor(cr_, c);
  cairo_set_line_width(cr_, width);
  cairo_set_line_cap(cr_, round_caps ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_stroke(cr_);
  // The cap is put back to butt by hand, as there is no save/restore here, so later strokes do not
  // inherit round caps.
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

void Canvas::FillPolygon(std::span<const Point> points, const Color& c) {
  if (Record('p', points, c)) return;
  if (c.IsClear() || points.size() < 3) return;
  cairo_new_path(cr_);
  cairo_move_to(cr_, points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
  cairo_close_path(cr_);
  SetColor(cr_, c);
  cairo_fill(cr_);
}

void Canvas::StrokePolyline(std::span<const Point> points, const Color& c, double width, bool closed) {
  if (Record('P', points, c, width, closed)) return;
  if (c.IsClear() || points.size() < 2 || width <= 0) return;
  cairo_new_path(cr_);
  cairo_move_to(cr_, points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
  if (closed) cairo_close_path(cr_);
  SetColor(cr_, c);
  cairo_set_line_width(cr_, width);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr_);
  // Join and cap return to cairo's defaults for the same reason as in Line.
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

void Canvas::FillGradient(const Rect& r, const Color& top, const Color& bottom, double radius) {
  if (Record('d', r, top, bottom, radius)) return;
  if (r.IsEmpty()) return;
  // A vertical gradient from the rect's top edge to its bottom edge in the current user space.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, r.MinY(), 0, r.MaxY());
  cairo_pattern_add_color_stop_rgba(p, 0, top.red, top.green, top.blue, top.alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.red, bottom.green, bottom.blue, bottom.alpha);
  cairo_new_path(cr_);
  RoundedRectPath(cr_, r, radius);
  cairo_set_source(cr_, p);
  cairo_fill(cr_);
  cairo_pattern_destroy(p);
}

namespace {

// Paints `surface` (w x h pixels) into `dest`, optionally only as a mask
// of `tint`.
void PaintSurface(cairo_t* cr, cairo_surface_t* surface, int w, int h, const Rect& dest, double alpha,
                  const Color* tint) {
  // Clips to dest and scales the surface's pixels onto it. Pad extension stops the filtered edges
  // fading against transparency. With a tint, the image's alpha masks the tint colour and `alpha`
  // is not used. Save and restore keep all of this out of the caller's state.
  if (w <= 0 || h <= 0 || dest.IsEmpty()) return;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, dest.x(), dest.y(), dest.width(), dest.height());
  cairo_clip(cr);
  cairo_translate(cr, dest.x(), dest.y());
  cairo_scale(cr, dest.width() / w, dest.height() / h);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  if (tint) {
    SetColor(cr, *tint);
    cairo_mask(cr, pattern);
  } else {
    cairo_set_source(cr, pattern);
    if (alpha >= 1) {
      cairo_paint(cr);
    } else {
      cairo_paint_with_alpha(cr, alpha);
    }
  }
  cairo_pattern_destroy(pattern);
  cairo_restore(cr);
}

// Returns a new surface the caller must destroy; if creation fails, the error surface comes back
// unfilled. The pixels need at least three channels, and only four-channel images carry alpha.
// Premultiplying red 200 at alpha 128 gives (25600 + 127) / 255 = 100.
cairo_surface_t* Convert(const qvt::Image& img) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const int channels = img.channels();
  for (int y = 0; y < img.height; ++y) {
    const uint8_t* in = img.pixels.data() + img.stride() * static_cast<size_t>(y);
    auto* out = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(stride) * y);
    for (int x = 0; x < img.width; ++x, in += channels) {
      const uint32_t a = channels == 4 ? in[3] : 255;
      // Premultiplied, rounded.
      const uint32_t r = (in[0] * a + 127) / 255, g = (in[1] * a + 127) / 255, b = (in[2] * a + 127) / 255;
      out[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace

void Canvas::Paint(const std::shared_ptr<const qvt::Image>& pixels, int64_t serial, const Rect& dest, double alpha,
                   const Color* tint) {
  // Null, empty or invalid pixels, or alpha at or below zero, draw nothing.
  if (!pixels || pixels->empty() || !pixels->valid() || alpha <= 0) return;
  cairo_surface_t* owned = nullptr;
  // A cached surface belongs to the cache; without a cache the buffer is converted on each call
  // and the copy destroyed afterwards.
  auto* surface = cache_ ? static_cast<cairo_surface_t*>(cache_->SurfaceFor(pixels, serial))
                         : (owned = Convert(*pixels));
  PaintSurface(cr_, surface, pixels->width, pixels->height, dest, alpha, tint);
  if (owned) cairo_surface_destroy(owned);
}

void Canvas::DrawImage(const Image& image, const Rect& dest, double alpha) {
  if (Record('i', static_cast<const void*>(image.pixels()), dest, alpha)) {
    Hold(image.shared_pixels());
    return;
  }
  Paint(image.shared_pixels(), 0, dest, alpha, nullptr);
}

void Canvas::DrawPixels(const std::shared_ptr<const qvt::Image>& pixels, const Rect& dest, int64_t serial) {
  // The serial is recorded and keys the cache, so a buffer given a new serial is converted again
  // and changes the signature.
  if (Record('x', static_cast<const void*>(pixels.get()), dest, serial)) {
    Hold(pixels);
    return;
  }
  Paint(pixels, serial, dest, 1, nullptr);
}

void Canvas::DrawImageTinted(const Image& image, const Rect& dest, const Color& color) {
  if (Record('I', static_cast<const void*>(image.pixels()), dest, color)) {
    Hold(image.shared_pixels());
    return;
  }
  Paint(image.shared_pixels(), 0, dest, 1, &color);
}

void Canvas::DrawTextLine(std::string_view text, const Font& font, const Color& color, const Rect& box,
                          TextAlignment align) {
  DrawTextLine(AttributedText(std::string(text)), font, color, box, align);
}

void Canvas::DrawTextLine(const AttributedText& text, const Font& base, const Color& color, const Rect& box,
                          TextAlignment align) {
  if (Record('w', text, base, color, box, align)) return;
  // Single-paragraph mode keeps any newline from breaking the text into lines.
  if (text.text.empty()) return;
  PangoContext* context = text_->Get();
  pango_cairo_update_context(cr_, context);
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, text.text.data(), static_cast<int>(text.text.size()));
  PangoFontDescription* desc = Describe(base);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  // Plain advances, as the layer's metrics count them: no kerning, no
  // ligatures.
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
  for (const AttributedText::Run& run : text.runs) {
    // Runs are byte ranges clamped to the text's length; an empty or out-of-range run is skipped.
    const auto start = static_cast<guint>(std::min(run.start, text.text.size()));
    const auto end = static_cast<guint>(std::min(run.start + run.length, text.text.size()));
    if (start >= end) continue;
    auto add = [&](PangoAttribute* a) {
      a->start_index = start;
      a->end_index = end;
      pango_attr_list_insert(attrs, a);
    };
    if (run.font) {
      PangoFontDescription* d = Describe(*run.font);
      add(pango_attr_font_desc_new(d));
      pango_font_description_free(d);
    }
    if (run.color) {
      add(pango_attr_foreground_new(Channel16(run.color->red), Channel16(run.color->green),
                                    Channel16(run.color->blue)));
      // A run alpha of 0 is passed as 1 out of 65535.
      add(pango_attr_foreground_alpha_new(std::max<uint16_t>(1, Channel16(run.color->alpha))));
    }
  }
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);

  PangoRectangle logical;
  // The logical box is centred vertically in `box`, and its top-left is moved onto (x, y) by
  // subtracting its offset. Text wider than the box is not clipped; centred in 0..100, a 40-wide
  // line starts at 30.
  pango_layout_get_extents(layout, nullptr, &logical);
  const double w = static_cast<double>(logical.width) / PANGO_SCALE;
  const double h = static_cast<double>(logical.height) / PANGO_SCALE;
  double x = box.MinX();
  if (align == TextAlignment::kCenter) x = box.MidX() - w / 2;
  if (align == TextAlignment::kRight) x = box.MaxX() - w;
  const double y = box.MidY() - h / 2;
  SetColor(cr_, color);
  cairo_move_to(cr_, x - static_cast<double>(logical.x) / PANGO_SCALE, y - static_cast<double>(logical.y) / PANGO_SCALE);
  pango_cairo_show_layout(cr_, layout);
  // Clears the path so no current point is left for later drawing.
  cairo_new_path(cr_);
  g_object_unref(layout);
}

double Canvas::DrawnTextWidth(std::string_view text, const Font& font) {
  // A recording canvas and empty text measure 0; otherwise the same font and feature settings as
  // DrawTextLine apply.
  if (signature_ || text.empty()) return 0;
  PangoContext* context = text_->Get();
  pango_cairo_update_context(cr_, context);
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  PangoFontDescription* desc = Describe(font);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

// ---------------------------------------------------------------- ImageCache

struct ImageCache::Entry {
  std::shared_ptr<const qvt::Image> pixels;
  int64_t serial = 0;
  cairo_surface_t* surface = nullptr;
  uint64_t used = 0;
  ~Entry() {
    if (surface) cairo_surface_destroy(surface);
  }
};

// Holds at least one entry.
ImageCache::ImageCache(size_t max_entries) : max_(std::max<size_t>(1, max_entries)) {}

ImageCache::~ImageCache() = default;

size_t ImageCache::size() const { return entries_.size(); }

// Entries match by buffer pointer and serial; each call advances tick_, and a hit stamps its
// entry. When full, the entry with the smallest stamp goes: with A stamped 1 and B stamped 3 at
// max 2, adding C evicts A and destroys its surface. A returned surface is valid until evicted,
// and holding the pixels keeps a freed buffer's address from matching.
void* ImageCache::SurfaceFor(const std::shared_ptr<const qvt::Image>& pixels, int64_t serial) {
  ++tick_;
  for (auto& e : entries_) {
    if (e->pixels == pixels && e->serial == serial) {
      e->used = tick_;
      return e->surface;
    }
  }
  if (entries_.size() >= max_) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const auto& a, const auto& b) { return a->used < b->used; });
    entries_.erase(oldest);
  }
  auto e = std::make_unique<Entry>();
  e->pixels = pixels;
  e->serial = serial;
  e->surface = Convert(*pixels);
  e->used = tick_;
  entries_.push_back(std::move(e));
  return entries_.back()->surface;
}

}  // namespace qvt::ui
