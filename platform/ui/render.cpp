/*
 * Draws the view tree with cairo. PaintTree walks a view and its subviews using their presented,
 * possibly animating, geometry, and View::Draw sends each built-in view class to its drawing
 * function here. Renderer first paints into a recording Canvas to build a Signature and skips the
 * frame when nothing differs. Otherwise it paints pixels, and when only live pictures changed it
 * paints in two parts around the first full-cover video view, leaving the covered pixels alone.
 * PictureOf turns cairo's premultiplied pixels into straight RGBA, and SavePicture writes those as
 * PNG.
 */
#include "platform/ui/render.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/core/files.h"
#include "platform/core/main_loop.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/video_view.h"

namespace qvt::ui {

namespace {

constexpr std::string_view kEllipsisBytes = "\xE2\x80\xA6";
const Color kSeparator = Color::RGB(200, 199, 204);
const Color kBarBackground = Color::RGB(247, 247, 247);
const Color kBarHairline = Color::RGB(178, 178, 178);
const Color kSwitchOn = Color::RGB(76, 217, 100);
const Color kDestructive = Color::RGB(255, 59, 48);
const Color kPlaceholder = Color::White(0.7);

// ---------------------------------------------------------------- text

// The part of `full` that a shown line (ellipsis and all) comes from, with
// the runs that fall on it; `cursor` moves past it.
AttributedText LineOf(const AttributedText& full, const std::string& line, size_t& cursor) {
  // Without runs, the plain line is returned as it is and the cursor does not move.
  AttributedText out(line);
  if (full.runs.empty()) return out;
  std::string_view core = line;
  // A line the layout cut ends with the ellipsis bytes, which are not in the full text, so they
  // are stripped before searching.
  const bool cut = core.ends_with(kEllipsisBytes);
  if (cut) core.remove_suffix(kEllipsisBytes.size());
  // The search starts at the previous line's end, so a repeated line maps to its own place. If the
  // line is not found, its runs are read as if it began at the cursor.
  size_t at = full.text.find(core, cursor);
  if (at == std::string::npos) at = cursor;
  const size_t end = at + core.size();
  // Each run is intersected with [at, end) and shifted to the line's own offsets: a run over 5..15
  // on a line at 10..20 becomes 0..5.
  for (const AttributedText::Run& r : full.runs) {
    const size_t from = std::max(r.start, at);
    const size_t to = std::min(r.start + r.length, end);
    if (from >= to) continue;
    AttributedText::Run shifted = r;
    shifted.start = from - at;
    shifted.length = to - from;
    // The ellipsis looks like the last character shown.
    if (cut && to == end) shifted.length += kEllipsisBytes.size();
    out.runs.push_back(shifted);
  }
  // The cursor moves past the core only, since the ellipsis bytes never occur in the full text.
  cursor = end;
  return out;
}

double LineHeightOf(const AttributedText& line, const Font& base) {
  // The tallest font used anywhere in the line sets its height. A line with no code points takes
  // the base font's height.
  double h = 0;
  for (const CodePoint& cp : DecodeUtf8(line.text)) h = std::max(h, line.FontAt(cp.offset, base).LineHeight());
  return h > 0 ? h : base.LineHeight();
}

TextAlignment Shown(TextAlignment a) {
  // Any alignment other than centre or right draws as left.
  return a == TextAlignment::kCenter || a == TextAlignment::kRight ? a : TextAlignment::kLeft;
}

// Lines laid out by the layer, centred as a block in `box` (as labels
// place their text); clipped at the sides, not above or below.
void DrawLines(Canvas& c, const std::vector<std::string>& lines, const AttributedText* full, const Font& font,
               const Color& color, const Rect& box, TextAlignment align) {
  if (lines.empty() || box.width() <= 0) return;
  std::vector<AttributedText> shown;
  std::vector<double> heights;
  double total = 0;
  size_t cursor = 0;
  for (const std::string& line : lines) {
    shown.push_back(full ? LineOf(*full, line, cursor) : AttributedText(line));
    // Attributed lines are measured run by run; plain ones all take the base line height.
    heights.push_back(full ? LineHeightOf(shown.back(), font) : font.LineHeight());
    total += heights.back();
  }
  // The clip extends one base line height above and below the box, so a block taller than the box
  // spills a little before being cut.
  const double spare = font.LineHeight();
  c.Save();
  c.ClipRect({box.MinX(), box.MinY() - spare, box.width(), box.height() + 2 * spare});
  // The block is centred: three 20-point lines in a box from 0 to 100 start at 50 - 30 = 20.
  double y = box.MidY() - total / 2;
  for (size_t i = 0; i < shown.size(); ++i) {
    c.DrawTextLine(shown[i], font, color, {box.MinX(), y, box.width(), heights[i]}, Shown(align));
    y += heights[i];
  }
  c.Restore();
}

// ---------------------------------------------------------------- little shapes

void Chevron(Canvas& c, Point tip, double size, bool pointing_right, const Color& color, double width) {
  // Both arms reach back half the size horizontally and the full size vertically; a right-pointing
  // chevron has them to the left of its tip.
  const double dx = pointing_right ? -size / 2 : size / 2;
  const Point pts[3] = {{tip.x + dx, tip.y - size}, tip, {tip.x + dx, tip.y + size}};
  c.StrokePolyline(pts, color, width);
}

void Check(Canvas& c, Point center, double size, const Color& color, double width) {
  const Point pts[3] = {{center.x - size * 0.5, center.y}, {center.x - size * 0.15, center.y + size * 0.4},
                        {center.x + size * 0.55, center.y - size * 0.45}};
  c.StrokePolyline(pts, color, width);
}

void Spinner(Canvas& c, Point center, double radius, const Color& color, int phase) {
  // Twelve spokes run from half the radius to the radius, the first pointing up. The spoke whose
  // index equals phase is brightest, and the ones behind it fade: age 0 gives alpha 1 and age 11
  // gives 0.25.
  constexpr int kSpokes = 12;
  for (int i = 0; i < kSpokes; ++i) {
    const double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
    // The double modulo keeps age in 0..11 when phase - i is negative.
    const int age = ((phase - i) % kSpokes + kSpokes) % kSpokes;
    const double alpha = 1.0 - 0.75 * age / (kSpokes - 1);
    const Point a{center.x + std::cos(angle) * radius * 0.5, center.y + std::sin(angle) * radius * 0.5};
    const Point b{center.x + std::cos(angle) * radius, center.y + std::sin(angle) * radius};
    c.Line(a, b, color.WithAlpha(color.alpha * alpha), std::max(1.0, radius * 0.2), true);
  }
}

// Twelve steps a second while spinning, on the main loop's clock.
int SpinnerPhase(bool spinning) {
  if (!spinning) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      MainLoop::Main().clock().Now().time_since_epoch())
                      .count();
  // 83 ms per step, wrapping every twelve steps; with the clock at 1000 ms the phase is 12 % 12 =
  // 0.
  return static_cast<int>((ms / 83) % 12);
}

Rect Placed(Size image, const Rect& b, ContentMode mode) {
  // The fixed placements keep the image's own size and may spill out of the bounds; scale-to-fill
  // and redraw stretch it to the bounds.
  switch (mode) {
    case ContentMode::kScaleAspectFit:
      return AspectFitted(image, b, false);
    case ContentMode::kScaleAspectFill:
      return AspectFitted(image, b, true);
    case ContentMode::kCenter:
      return {b.MidX() - image.width / 2, b.MidY() - image.height / 2, image.width, image.height};
    case ContentMode::kTop:
      return {b.MidX() - image.width / 2, b.MinY(), image.width, image.height};
    case ContentMode::kBottom:
      return {b.MidX() - image.width / 2, b.MaxY() - image.height, image.width, image.height};
    case ContentMode::kLeft:
      return {b.MinX(), b.MidY() - image.height / 2, image.width, image.height};
    case ContentMode::kRight:
      return {b.MaxX() - image.width, b.MidY() - image.height / 2, image.width, image.height};
    case ContentMode::kScaleToFill:
    case ContentMode::kRedraw:
      break;
  }
  return b;
}

// ---------------------------------------------------------------- the classes

void DrawLabel(Canvas& c, Label& l) {
  // Draws the lines the label itself laid out, at its effective font size, so the drawing matches
  // what the label measured.
  const TextLayout layout = l.ShownLayout();
  const Font font = l.font().WithSize(l.EffectiveFontSize());
  DrawLines(c, layout.lines, l.attributed_text() ? &*l.attributed_text() : nullptr, font, l.CurrentTextColor(),
            l.bounds(), l.text_alignment());
}

void DrawImageView(Canvas& c, ImageView& v) {
  const Image& image = v.DisplayedImage();
  if (!image) return;
  c.DrawImage(image, Placed(image.size(), v.bounds(), v.content_mode()));
}

void DrawTextField(Canvas& c, TextField& f) {
  const Rect b = f.bounds();
  double inset = 0;
  // Each border style sets the text inset. A shown clear button takes 22 more points on the right.
  switch (f.border_style()) {
    case TextBorderStyle::kNone:
      break;
    case TextBorderStyle::kLine:
      c.StrokeRect(b, Color::Black(), 1);
      inset = 4;
      break;
    case TextBorderStyle::kBezel:
      c.StrokeRect(b, Color::Gray(), 1);
      inset = 4;
      break;
    case TextBorderStyle::kRoundedRect:
      c.FillRect(b, Color::White(), 5);
      c.StrokeRect(b, Color::RGB(204, 204, 204), 1, 5);
      inset = 7;
      break;
  }
  const std::string text = f.DisplayText();
  const bool placeholder = text.empty();
  const std::string& shown = placeholder ? f.placeholder() : text;
  // The clear button needs text; its mode only decides whether editing matters.
  const bool clear_button = !placeholder && (f.clear_button_mode() == FieldViewMode::kAlways ||
                                             (f.clear_button_mode() == FieldViewMode::kWhileEditing && f.editing()) ||
                                             (f.clear_button_mode() == FieldViewMode::kUnlessEditing && !f.editing()));
  Rect box{b.MinX() + inset, b.MinY(), std::max(0.0, b.width() - 2 * inset - (clear_button ? 22 : 0)), b.height()};
  const Font& font = f.font();
  c.Save();
  // The clip is one point wider than the text box, so the two-point caret, placed at most at MaxX
  // - 1, shows whole.
  c.ClipRect({box.MinX(), b.MinY(), box.width() + 1, b.height()});
  const Rect line{box.MinX(), box.MidY() - font.LineHeight() / 2, box.width(), font.LineHeight()};
  if (!shown.empty()) {
    c.DrawTextLine(shown, font, placeholder ? kPlaceholder : f.text_color(), line, Shown(f.text_alignment()));
  }
  if (f.editing()) {
    // The caret after the text as drawn (the text is in the signature, so
    // a recording need not measure it).
    const double w = placeholder || c.recording() ? 0 : c.DrawnTextWidth(text, font);
    double x = box.MinX() + w;
    // Centred text ends half its width right of the middle. With right alignment the caret goes to
    // the box's edge.
    if (f.text_alignment() == TextAlignment::kCenter) x = box.MidX() + w / 2;
    if (f.text_alignment() == TextAlignment::kRight) x = box.MaxX();
    x = std::min(x, box.MaxX() - 1);
    c.FillRect({x, line.MinY() + 1, 2, line.height() - 2}, f.tint_color());
  }
  c.Restore();
  // Drawn after Restore, so the text clip does not cut the button.
  if (clear_button) {
    const Point center{b.MaxX() - inset - 9, b.MidY()};
    c.FillCircle(center, 7, Color::White(0.75));
    c.Line({center.x - 3, center.y - 3}, {center.x + 3, center.y + 3}, Color::White(), 1.5);
    c.Line({center.x - 3, center.y + 3}, {center.x + 3, center.y - 3}, Color::White(), 1.5);
  }
}

void DrawTextView(Canvas& c, TextView& v) {
  const Rect b = v.bounds();
  // Text is laid out 10 points narrower than the view, leaving 5 points on each side.
  const double inner = std::max(0.0, b.width() - 10);
  const TextLayout layout = LayoutText(v.text(), v.font(), inner);
  const double lh = v.font().LineHeight();
  // Content coordinates: the bounds' origin is the scroll offset.
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const Rect line{5, 8 + lh * static_cast<double>(i), inner, lh};
    // Lines wholly above or below the visible bounds are skipped, so a long text draws only the
    // part scrolled into view.
    if (line.MaxY() < b.MinY() || line.MinY() > b.MaxY()) continue;
    c.DrawTextLine(layout.lines[i], v.font(), v.text_color(), line, Shown(v.text_alignment()));
  }
}

void DrawSwitch(Canvas& c, Switch& s) {
  const Rect b = s.bounds();
  const double r = b.height() / 2;
  // A disabled switch draws its track at half opacity.
  const double fade = s.enabled() ? 1 : 0.5;
  // 0 off, 1 on; between, the on colour comes in as the knob slides over.
  const double on = std::clamp(s.presented_position(), 0.0, 1.0);
  if (on < 1) {
    c.FillRect(b, Color::White().WithAlpha(fade), r);
    c.StrokeRect(b, Color::RGB(229, 229, 234).WithAlpha(fade * (1 - on)), 1.5, r);
  }
  if (on > 0) c.FillRect(b, s.on_tint_color().value_or(kSwitchOn).WithAlpha(fade * on), r);
  // The knob travels from r to width - r. On a 51 by 31 switch at position 0.5, it sits at 15.5 +
  // 20 × 0.5 = 25.5.
  const Point knob{b.MinX() + r + (b.width() - 2 * r) * on, b.MidY()};
  c.FillCircle({knob.x, knob.y + 1}, r - 1.5, Color::Black().WithAlpha(0.12 * fade));
  c.FillCircle(knob, r - 2, Color::White());
  c.StrokeCircle(knob, r - 2, Color::Black().WithAlpha(0.08), 0.5);
}

void DrawSlider(Canvas& c, Slider& s) {
  const Rect b = s.bounds();
  const Point thumb = s.ThumbCenterForValue(s.presented_value());
  const Point start = s.ThumbCenterForValue(s.minimum_value());
  const Point end = s.ThumbCenterForValue(s.maximum_value());
  const Color min = s.minimum_track_tint_color().value_or(s.tint_color());
  const Color max = s.maximum_track_tint_color().value_or(Color::RGB(183, 183, 183));
  // The whole track is drawn in the maximum colour first, then the part from the minimum to the
  // thumb in the minimum colour over it. A thumb image replaces the drawn circle.
  c.FillRect({start.x, b.MidY() - 1, std::max(0.0, end.x - start.x), 2}, max, 1);
  c.FillRect({start.x, b.MidY() - 1, std::max(0.0, thumb.x - start.x), 2}, min, 1);
  if (const Image& image = s.thumb_image()) {
    const Size z = image.size();
    c.DrawImage(image, {thumb.x - z.width / 2, thumb.y - z.height / 2, z.width, z.height});
    return;
  }
  const double r = std::min(14.0, b.height() / 2);
  c.FillCircle({thumb.x, thumb.y + 1}, r, Color::Black().WithAlpha(0.15));
  c.FillCircle(thumb, r, Color::White());
  c.StrokeCircle(thumb, r, Color::Black().WithAlpha(0.1), 0.5);
}

void DrawSegments(Canvas& c, SegmentedControl& s) {
  const Rect b = s.bounds();
  const Color tint = s.enabled() ? s.tint_color() : Color::Gray();
  constexpr double kRadius = 4;
  c.Save();
  // Selected fills and divider lines are clipped to the rounded outline drawn last. Each segment
  // after the first gets a divider at its left edge, and a disabled segment draws at 0.4 alpha.
  c.ClipRect(b, kRadius);
  for (int i = 0; i < s.number_of_segments(); ++i) {
    const Rect f = s.SegmentFrame(i);
    const bool selected = i == s.selected_segment_index();
    if (selected) c.FillRect(f, tint);
    if (i > 0) c.Line({f.MinX(), b.MinY()}, {f.MinX(), b.MaxY()}, tint, 1);
    const Color ink = (selected ? Color::White() : tint).WithAlpha(s.IsEnabledForSegment(i) ? 1 : 0.4);
    if (const Image image = s.ImageForSegment(i)) {
      const Size z = image.size();
      c.DrawImageTinted(image, {f.MidX() - z.width / 2, f.MidY() - z.height / 2, z.width, z.height}, ink);
    } else {
      // A title too wide for its segment takes a smaller font, then two
      // lines where the segment is high enough, cut with "…" beyond.
      const std::string title = s.TitleForSegment(i);
      const double room = std::max(0.0, f.width() - 4);
      Font font = Font::System(13);
      // 13 points first, 11 if the title is wider than the room; a 60-wide segment leaves 56
      // points of room.
      if (TextWidth(title, font) > room) font = Font::System(11);
      const double line = font.LineHeight();
      // Two lines only when the segment is at least two line heights plus 4 points high.
      const TextLayout layout = LayoutText(title, font, room, f.height() >= 2 * line + 4 ? 2 : 1);
      const double top = f.MidY() - static_cast<double>(layout.lines.size()) * line / 2;
      for (size_t n = 0; n < layout.lines.size(); ++n) {
        c.DrawTextLine(layout.lines[n], font, ink, {f.MinX() + 2, top + static_cast<double>(n) * line, room, line},
                       TextAlignment::kCenter);
      }
    }
  }
  c.Restore();
  c.StrokeRect(b, tint, 1, kRadius);
}

void DrawPageDots(Canvas& c, PageControl& p) {
  const int n = p.number_of_pages();
  // Nothing is drawn for zero pages, or for one page when single pages are hidden.
  if (n <= 0 || (p.hides_for_single_page() && n <= 1)) return;
  const Rect b = p.bounds();
  // Dots of radius 3.5 are spaced 16 apart and centred: three pages span 39, so the first dot sits
  // 16 left of the middle.
  const double width = 16.0 * n - 9;
  const double x0 = b.MidX() - width / 2 + 3.5;
  for (int i = 0; i < n; ++i) {
    const bool current = i == p.current_page();
    const Color color = current ? p.current_page_indicator_tint_color().value_or(Color::White())
                                : p.page_indicator_tint_color().value_or(Color::White(1, 0.3));
    c.FillCircle({x0 + 16.0 * i, b.MidY()}, 3.5, color);
  }
}

void DrawActivity(Canvas& c, ActivityIndicator& a) {
  const Rect b = a.bounds();
  const Color color =
      a.color().value_or(a.style() == ActivityIndicatorStyle::kGray ? Color::Gray() : Color::White());
  const int phase = SpinnerPhase(a.IsAnimating());
  // Noting the phase makes the recorded signature change with each step, so Prepare treats a
  // spinning indicator as changed.
  c.Note(phase);
  Spinner(c, b.Center(), std::min(b.width(), b.height()) / 2, color, phase);
}

void DrawPicker(Canvas& c, PickerView& p) {
  const Rect b = p.bounds();
  c.Save();
  c.ClipRect(b);
  // The band lines use the row height of the last component.
  double band = PickerView::kRowHeight;
  for (int comp = 0; comp < p.NumberOfComponents(); ++comp) {
    const Rect column = p.RectForComponent(comp);
    const int rows = p.NumberOfRows(comp);
    const int selected = p.SelectedRow(comp);
    const double h = p.RowHeight(comp);
    band = h;
    // A component with no rows draws nothing but still sets the band height.
    if (selected < 0) continue;
    // Rows reaching the view's edges on each side: 216 high at 32 gives 3 + 1 = 4 rows above and
    // below the selection.
    const int reach = static_cast<int>(b.height() / h / 2) + 1;
    for (int k = -reach; k <= reach; ++k) {
      const int row = selected + k;
      if (row < 0 || row >= rows) continue;
      const double y = b.MidY() + k * h - h / 2;
      const std::string title = p.TitleForRow(row, comp);
      const double room = std::max(0.0, column.width() - 8);
      Font font = Font::System(k == 0 ? 21 : 19);
      if (std::optional<Font> own = p.TitleFontForRow(row, comp)) {
        font = *own;
        // A delegate's font shrinks to fit its column.
        const double width = TextWidth(title, font);
        if (width > room && width > 0) font = font.WithSize(font.size * room / width);
      }
      // The selected row is fully black. Others fade by 0.25 per step down to 0.15, times 0.6: one
      // row away gives 0.45 alpha.
      const double fade = std::max(0.15, 1 - 0.25 * std::abs(k));
      c.DrawTextLine(title, font, Color::Black().WithAlpha(k == 0 ? 1 : fade * 0.6), {column.MinX() + 4, y, room, h},
                     TextAlignment::kCenter);
    }
  }
  c.Line({b.MinX(), b.MidY() - band / 2}, {b.MaxX(), b.MidY() - band / 2}, kSeparator, 0.5);
  c.Line({b.MinX(), b.MidY() + band / 2}, {b.MaxX(), b.MidY() + band / 2}, kSeparator, 0.5);
  c.Restore();
}

void DrawCell(Canvas& c, TableViewCell& cell) {
  const Rect b = cell.bounds();
  TableView* table = cell.table_view();
  const auto path = cell.index_path();
  // The grey selection fill is skipped when the selection style is none.
  if ((cell.selected() || cell.highlighted()) && cell.selection_style() != TableViewCellSelectionStyle::kNone) {
    c.FillRect(b, Color::RGB(217, 217, 217));
  }
  // Separators need the cell's table and index path. Grouped tables also draw a line over the
  // first row and run the last row's line edge to edge; other cells indent by 15. A separator
  // inset overrides both ends.
  if (table && path && table->separator_style() != TableViewCellSeparatorStyle::kNone) {
    const bool grouped = table->style() == TableViewStyle::kGrouped;
    const bool last = path->row + 1 >= table->NumberOfRows(path->section);
    if (grouped && path->row == 0) c.Line({b.MinX(), b.MinY() + 0.25}, {b.MaxX(), b.MinY() + 0.25}, kSeparator, 0.5);
    double left = grouped && last ? b.MinX() : b.MinX() + 15;
    double right = b.MaxX();
    if (const auto& inset = cell.separator_inset()) {
      left = b.MinX() + inset->left;
      right = b.MaxX() - inset->right;
    }
    if (right > left) c.Line({left, b.MaxY() - 0.25}, {right, b.MaxY() - 0.25}, kSeparator, 0.5);
  }
  const Color tint = cell.tint_color();
  if (cell.editing()) {
    const Point center{19, b.MidY()};
    // In editing, multiple selection shows a check circle, filled when selected. Otherwise a
    // destructive-coloured circle with a bar is drawn.
    if (table && table->allows_multiple_selection_during_editing()) {
      if (cell.selected()) {
        c.FillCircle(center, 11, tint);
        Check(c, center, 10, Color::White(), 1.8);
      } else {
        c.StrokeCircle(center, 11, Color::RGB(199, 199, 204), 1);
      }
    } else {
      c.FillCircle(center, 11, kDestructive);
      c.Line({center.x - 6, center.y}, {center.x + 6, center.y}, Color::White(), 2);
    }
  }
  // A custom accessory view draws itself, so no drawn accessory is added.
  if (cell.accessory_view()) return;
  const Point right{b.MaxX() - 15, b.MidY()};
  switch (cell.accessory_type()) {
    case TableViewCellAccessory::kNone:
      break;
    case TableViewCellAccessory::kDisclosureIndicator:
      Chevron(c, {right.x - 1, right.y}, 5, true, Color::RGB(199, 199, 204), 2);
      break;
    case TableViewCellAccessory::kCheckmark:
      Check(c, {right.x - 5, right.y}, 13, tint, 2);
      break;
    case TableViewCellAccessory::kDetailButton:
    case TableViewCellAccessory::kDetailDisclosureButton: {
      const bool chevron = cell.accessory_type() == TableViewCellAccessory::kDetailDisclosureButton;
      const Point center{chevron ? right.x - 22 : right.x - 8, right.y};
      c.StrokeCircle(center, 10, tint, 1);
      c.DrawTextLine("i", Font::BoldSystem(13), tint, {center.x - 10, center.y - 8, 20, 16}, TextAlignment::kCenter);
      if (chevron) Chevron(c, {right.x - 1, right.y}, 5, true, Color::RGB(199, 199, 204), 2);
      break;
    }
  }
}

void DrawBarBackground(Canvas& c, const Rect& b, const std::optional<Color>& tint, BarStyle style, bool bottom_line) {
  // A non-default style switches to a fixed darker fill, and a tint overrides both. The hairline
  // goes at the bottom for navigation bars and at the top for tab bars.
  Color fill = kBarBackground;
  if (style != BarStyle::kDefault) fill = Color::RGB(17, 17, 17);
  if (tint) fill = *tint;
  c.FillRect(b, fill);
  const double y = bottom_line ? b.MaxY() - 0.25 : b.MinY() + 0.25;
  c.Line({b.MinX(), y}, {b.MaxX(), y}, kBarHairline, 0.5);
}

void DrawButton(Canvas& c, Button& button) {
  const Rect b = button.bounds();
  // Hairlines between the buttons of an alert or action sheet.
  if (View* panel = button.superview(); panel && dynamic_cast<DialogView*>(panel->superview())) {
    c.Line({b.MinX(), b.MinY() + 0.25}, {b.MaxX(), b.MinY() + 0.25}, kSeparator, 0.5);
    // Buttons not at the panel's left edge also get a vertical hairline, separating buttons placed
    // side by side.
    if (button.frame().MinX() > 0.5) {
      c.Line({b.MinX() + 0.25, b.MinY()}, {b.MinX() + 0.25, b.MaxY()}, kSeparator, 0.5);
    }
  }
  // The navigation bar's back button leads with a chevron.
  if (auto* bar = dynamic_cast<NavigationBar*>(button.superview()); bar && bar->back_button() == &button) {
    Chevron(c, {b.MinX() + 1, b.MidY()}, 7, false, button.current_title_color(), 2.5);
  }
  // A button with an image draws nothing more here.
  if (button.current_image()) return;
  const Color tint = button.state() & ControlStates::kDisabled ? Color::Gray() : button.tint_color();
  switch (button.button_type()) {
    case ButtonType::kDetailDisclosure:
    case ButtonType::kInfoLight:
    case ButtonType::kInfoDark: {
      const Color ink = button.button_type() == ButtonType::kInfoLight ? Color::White() : tint;
      c.StrokeCircle(b.Center(), 10, ink, 1);
      c.DrawTextLine("i", Font::BoldSystem(13), ink, {b.MidX() - 10, b.MidY() - 8, 20, 16}, TextAlignment::kCenter);
      break;
    }
    case ButtonType::kContactAdd:
      c.StrokeCircle(b.Center(), 10, tint, 1);
      c.Line({b.MidX() - 5, b.MidY()}, {b.MidX() + 5, b.MidY()}, tint, 1.5);
      c.Line({b.MidX(), b.MidY() - 5}, {b.MidX(), b.MidY() + 5}, tint, 1.5);
      break;
    default:
      break;
  }
}

void DrawRefresh(Canvas& c, RefreshControl& r) {
  const Rect b = r.bounds();
  const int phase = SpinnerPhase(r.refreshing());
  c.Note(phase);
  // The spinner sits 22 points below the top, with the title under it.
  Spinner(c, {b.MidX(), b.MinY() + 22}, 10, Color::Gray(), phase);
  if (!r.title().empty()) {
    c.DrawTextLine(r.title(), Font::System(12), Color::Gray(), {b.MinX(), b.MinY() + 36, b.width(), 16},
                   TextAlignment::kCenter);
  }
}

void PaintTree(Canvas& c, View& v, bool root);

// Passed to PaintDepartures so departing views paint as ordinary non-root subtrees.
void PaintDeparted(Canvas& c, View& v) { PaintTree(c, v, false); }

// A paint in two parts around one view (the first video view that covers
// its pixels whole): what comes before it, or it and what comes after.
// Transforms, clips and layers are always applied; drawing only in the part
// being painted.
struct PaintSplit {
  const View* at = nullptr;
  bool until = false;  // the part before `at`; else `at` and after
  bool reached = false;
};
// Set only during Paint's two-part paint; while it is null, every view draws.
PaintSplit* g_split = nullptr;

// With no split, views always draw. In the before-part (until true), a view draws until `at` is
// reached; in the after-part, only from `at` on.
bool Drawing() { return !g_split || g_split->reached != g_split->until; }

// The view and everything in it, in the coordinates of its superview's
// bounds (or, for the root, at the origin), as presented: while the view
// animates, with the values on their way.
void PaintTree(Canvas& c, View& v, bool root) {
  // A hidden view stops the walk here, so none of its subviews paint either.
  const View::Look look = v.PresentedLook();
  if (!look.shown) return;
  // Set before this view draws, so `at` itself belongs to the after-part.
  if (g_split && &v == g_split->at) g_split->reached = true;
  const Rect b = look.bounds;
  c.Save();
  // The root's bounds are moved to the origin. Other views go to their centre, are transformed
  // about it, and are shifted so the middle of their bounds meets it.
  if (root) {
    c.Translate(-b.MinX(), -b.MinY());
  } else {
    c.Translate(look.center.x, look.center.y);
    if (!look.transform.IsIdentity()) c.Concat(look.transform);
    c.Translate(-b.MidX(), -b.MidY());
  }
  // Partial alpha applies to the subtree as one group, so overlapping children do not show through
  // each other.
  const bool layer = look.alpha < 1;
  if (layer) c.PushGroup();
  const double radius = v.corner_radius();
  if (v.clips_to_bounds()) c.ClipRect(b, radius);
  // A view that draws its own background skips the generic fill, but only when its presented
  // bounds equal its bounds.
  const bool own_background = b == v.bounds() && v.DrawsOwnBackground();
  if (Drawing()) {
    if (!look.background_color.IsClear() && !own_background) c.FillRect(b, look.background_color, radius);
    if (b == v.bounds()) {
      v.Draw(c);
    } else {
      internal::DrawAtBounds(c, v, b);
    }
  }
  const bool departures = internal::HasDepartures(v);
  const auto subviews = v.subviews();
  for (const auto& s : subviews) {
    if (departures) internal::PaintDepartures(c, v, s.get(), &PaintDeparted);
    // Off a clipping view's bounds: nothing of it shows.
    if (v.clips_to_bounds() && (s->subviews().empty() || s->clips_to_bounds()) &&
        !s->PresentedLook().Frame().Intersects(b)) {
      continue;
    }
    PaintTree(c, *s, false);
  }
  if (departures) internal::PaintDepartures(c, v, nullptr, &PaintDeparted);
  // The border is drawn after the subviews, over them.
  if (v.border_width() > 0 && Drawing()) c.StrokeRect(b, v.border_color(), v.border_width(), radius);
  if (layer) c.PopGroup(look.alpha);
  c.Restore();
}

}  // namespace

// The layer's own classes, most derived first.
void View::Draw(Canvas& c) {
  if (auto* label = dynamic_cast<Label*>(this)) return DrawLabel(c, *label);
  if (auto* image = dynamic_cast<ImageView*>(this)) return DrawImageView(c, *image);
  if (auto* button = dynamic_cast<Button*>(this)) return DrawButton(c, *button);
  if (auto* field = dynamic_cast<TextField*>(this)) return DrawTextField(c, *field);
  if (auto* text = dynamic_cast<TextView*>(this)) return DrawTextView(c, *text);
  if (auto* sw = dynamic_cast<Switch*>(this)) return DrawSwitch(c, *sw);
  if (auto* slider = dynamic_cast<Slider*>(this)) return DrawSlider(c, *slider);
  if (auto* segments = dynamic_cast<SegmentedControl*>(this)) return DrawSegments(c, *segments);
  if (auto* dots = dynamic_cast<PageControl*>(this)) return DrawPageDots(c, *dots);
  if (auto* spinner = dynamic_cast<ActivityIndicator*>(this)) return DrawActivity(c, *spinner);
  if (auto* picker = dynamic_cast<PickerView*>(this)) return DrawPicker(c, *picker);
  if (auto* cell = dynamic_cast<TableViewCell*>(this)) return DrawCell(c, *cell);
  if (auto* refresh = dynamic_cast<RefreshControl*>(this)) return DrawRefresh(c, *refresh);
  if (auto* bar = dynamic_cast<NavigationBar*>(this)) {
    if (!bar->background_image()) DrawBarBackground(c, bounds(), bar->bar_tint_color(), bar->bar_style(), true);
    return;
  }
  if (auto* tabs = dynamic_cast<TabBar*>(this)) {
    if (const Image& bg = tabs->background_image()) {
      c.DrawImage(bg, bounds());
    } else {
      DrawBarBackground(c, bounds(), std::nullopt, BarStyle::kDefault, false);
    }
    return;
  }
  // Section headers get the bar background only in plain tables.
  if (auto* header = dynamic_cast<TableViewHeaderFooterView*>(this)) {
    auto* table = dynamic_cast<TableView*>(header->superview());
    if (table && table->style() == TableViewStyle::kPlain) c.FillRect(bounds(), kBarBackground);
    return;
  }
}

void PaintView(Canvas& canvas, View& view) { PaintTree(canvas, view, true); }

void PaintStatusBar(Canvas& c, Size screen) {
  const Application& app = Application::Shared();
  // The notes put the bar's visibility and style into the signature, so changing either repaints.
  c.Note(app.status_bar_hidden() ? "bar:hidden" : "bar:shown");
  if (app.status_bar_hidden()) return;
  const Color ink = app.status_bar_style() == StatusBarStyle::kLightContent ? Color::White() : Color::Black();
  c.Note(app.status_bar_style() == StatusBarStyle::kLightContent ? "bar:light" : "bar:dark");
  const double mid = Screen::kStatusBarHeight / 2;
  // Five dots, the last one faded.
  for (int i = 0; i < 5; ++i) c.FillCircle({7.0 + 6.5 * i, mid}, 2.75, ink.WithAlpha(i < 4 ? 1 : 0.35));
  c.DrawTextLine("qvt", Font::System(12), ink, {40, mid - 7.2, 60, 14.4}, TextAlignment::kLeft);
  // The battery, nearly full.
  const Rect cell{screen.width - 31, mid - 5, 24, 10};
  c.StrokeRect(cell, ink, 1, 2.5);
  c.FillRect({cell.MinX() + 2, cell.MinY() + 2, 17, 6}, ink, 1);
  c.FillRect({cell.MaxX() + 1, mid - 2, 1.5, 4}, ink, 0.75);
}

// ---------------------------------------------------------------- Renderer

struct Renderer::Surface {
  // Owned by the Surface and destroyed with it.
  cairo_surface_t* surface = nullptr;
  int width = 0;
  int height = 0;
  // Pixels of someone else's to render into (SetTarget), and whether
  // `surface` is made on them.
  uint8_t* target = nullptr;
  int target_width = 0;
  int target_height = 0;
  int target_stride = 0;
  bool on_target = false;
  // The video views that covered their pixels whole in the last paint, in
  // the order they were painted.
  std::vector<internal::VideoCover> covers;
  // Only the cairo surface is released; target pixels belong to the caller.
  ~Surface() {
    if (surface) cairo_surface_destroy(surface);
  }
};

Renderer::Renderer(RenderOptions options)
    : options_(options), surface_(std::make_unique<Surface>()), cache_(std::make_unique<ImageCache>()) {
  // A scale of zero or less falls back to 1.
  if (options_.scale <= 0) options_.scale = 1;
}

Renderer::~Renderer() = default;

bool Renderer::Prepare(Window& window) {
  // Records the whole frame into a Signature without touching pixels. It returns false only when
  // the signature equals the last one and no animation is running.
  window.LayoutIfNeeded();
  // Something on its way draws differently from one frame to the next.
  const bool moving = AnimationsRunning();
  Signature now;
  {
    Canvas recorder(&now);
    // The window size is noted, so a resize changes the signature even if the tree draws the same.
    recorder.Note(window.bounds().width());
    recorder.Note(window.bounds().height());
    PaintView(recorder, window);
    if (options_.status_bar) PaintStatusBar(recorder, window.bounds().size);
  }
  if (has_last_ && now == last_ && !moving) return false;
  // Only live pictures changed: the video views that covered their pixels
  // whole last time will again.
  only_pictures_ = has_last_ && !moving && now.bytes == last_.bytes;
  // The live part holds one double per live view, so its size gives the count.
  live_views_ = now.live.size() / sizeof(double);
  last_ = std::move(now);
  has_last_ = true;
  return true;
}

void Renderer::Paint(Window& window) {
  const Size size = window.bounds().size;
  // Pixels are the window size times the scale, at least 1: 320 × 480 at scale 2 gives 640 × 960.
  // The target is used only when its size matches exactly.
  const int w = std::max(1, static_cast<int>(std::lround(size.width * options_.scale)));
  const int h = std::max(1, static_cast<int>(std::lround(size.height * options_.scale)));
  const bool on_target = surface_->target && surface_->target_width == w && surface_->target_height == h;
  // Rebuilt when the size changes or when painting must switch between the target pixels and the
  // renderer's own buffer.
  if (!surface_->surface || surface_->width != w || surface_->height != h || surface_->on_target != on_target) {
    if (surface_->surface) cairo_surface_destroy(surface_->surface);
    surface_->surface = on_target ? cairo_image_surface_create_for_data(surface_->target, CAIRO_FORMAT_ARGB32, w, h,
                                                                        surface_->target_stride)
                                  : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    surface_->width = w;
    surface_->height = h;
    surface_->on_target = on_target;
  }
  std::vector<internal::VideoCover> covers;
  // Video views report their covers, and when placing, their placements, during this paint through
  // these collectors.
  internal::ReportVideoCovers(&covers);
  std::vector<internal::VideoPlacement> placements;
  if (placing_) internal::ReportVideoPlacements(&placements);
  // A split needs Prepare to have seen only pictures change, and the last paint to have found
  // covers.
  const bool split = only_pictures_ && !surface_->covers.empty();
  // Used up here, so the next frame must qualify again.
  only_pictures_ = false;
  if (split) {
    // Nothing under the covered pixels is painted: first what comes before
    // the first covering view, everywhere else; then that view and what
    // comes after it, everywhere.
    PaintSplit part{surface_->covers.front().view, true, false};
    g_split = &part;
    cairo_t* cr = cairo_create(surface_->surface);
    // With even-odd filling, the full rectangle plus each cover clips the covers out of the first
    // part.
    cairo_rectangle(cr, 0, 0, w, h);
    for (const internal::VideoCover& r : surface_->covers) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    PaintOnto(cr, window, false);
    cairo_destroy(cr);
    // The second part starts unreached, so nothing draws until the covering view.
    part = {surface_->covers.front().view, false, false};
    cr = cairo_create(surface_->surface);
    PaintOnto(cr, window, true);
    cairo_destroy(cr);
    g_split = nullptr;
    // Compares the covers reported during this paint with those the split relied on.
    if (covers != surface_->covers) {
      // They did not (a picture of another size): a whole paint after all.
      covers.clear();
      placements.clear();
      PaintWhole(window);
    } else {
      ++partial_renders_;
    }
  } else {
    PaintWhole(window);
  }
  internal::ReportVideoCovers(nullptr);
  internal::ReportVideoPlacements(nullptr);
  placements_ = std::move(placements);
  // Covers that overlap are not known to hide each other's underside.
  surface_->covers = std::move(covers);
  const auto rect = [](const internal::VideoCover& c) { return Rect(c.x, c.y, c.width, c.height); };
  // Any overlap clears every cover, so the next frame paints whole.
  for (size_t i = 0; i < surface_->covers.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (rect(surface_->covers[i]).Intersects(rect(surface_->covers[j]))) {
        surface_->covers.clear();
        break;
      }
    }
  }
  // Flushed so readers of data() see the finished pixels.
  cairo_surface_flush(surface_->surface);
  ++renders_;
}

void Renderer::PaintWhole(Window& window) {
  cairo_t* cr = cairo_create(surface_->surface);
  PaintOnto(cr, window, true);
  cairo_destroy(cr);
}

// The black behind every view (unless only the part after a split), the
// tree and the status bar.
void Renderer::PaintOnto(cairo_t* cr, Window& window, bool after_split) {
  // Drawing() is false only in the after-part, which therefore keeps the black and what the first
  // part painted.
  if (Drawing()) {
    // Behind every view the phone's screen is black.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  cairo_scale(cr, options_.scale, options_.scale);
  Canvas canvas(cr, cache_.get());
  PaintView(canvas, window);
  // The status bar is painted by a whole paint or by the second part only.
  if (options_.status_bar && (after_split || !g_split)) PaintStatusBar(canvas, window.bounds().size);
}

void Renderer::SetTarget(uint8_t* pixels, int width, int height, int stride) {
  // The stride must hold a full ARGB32 row and be a multiple of 4. Unusable pixels clear the
  // target, so painting falls back to the renderer's own buffer.
  const bool usable = pixels && width > 0 && height > 0 &&
                      stride >= cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) && stride % 4 == 0;
  if (surface_->on_target && surface_->surface) {
    // What the old pixels held goes with them: the next frame renders.
    cairo_surface_destroy(surface_->surface);
    surface_->surface = nullptr;
    surface_->on_target = false;
  }
  surface_->target = usable ? pixels : nullptr;
  surface_->target_width = usable ? width : 0;
  surface_->target_height = usable ? height : 0;
  surface_->target_stride = usable ? stride : 0;
}

bool Renderer::renders_into_target() const { return surface_->on_target; }

void Renderer::SetPlacingVideo(bool on) {
  // Setting the same value again keeps the placements and the last signature.
  if (on == placing_) return;
  placing_ = on;
  // Cleared so RenderIfChanged cannot skip a paint on placements from before the switch.
  placements_.clear();
  // What the last paint left under the pictures no longer fits.
  has_last_ = false;
}

bool Renderer::RenderIfChanged(Window& window) {
  // Returns false only when nothing changed and a surface exists; the first call always paints.
  if (!Prepare(window) && surface_->surface) return false;
  // Needs a placing window, a frame where only pictures changed, and exactly one placement per
  // live view. Nothing is repainted, but true still asks the caller to present.
  if (placing_ && only_pictures_ && surface_->surface && !placements_.empty() &&
      placements_.size() == live_views_) {
    // Every new picture is placed: the window draws them over what it has.
    only_pictures_ = false;
    return true;
  }
  Paint(window);
  return true;
}

void Renderer::Render(Window& window) {
  // Always paints. Prepare still records the signature, so a later RenderIfChanged compares
  // against this frame.
  Prepare(window);
  Paint(window);
}

int Renderer::width() const { return surface_->width; }
int Renderer::height() const { return surface_->height; }
// 0 before the first paint, matching the null data().
int Renderer::stride() const { return surface_->surface ? cairo_image_surface_get_stride(surface_->surface) : 0; }
const uint8_t* Renderer::data() const {
  return surface_->surface ? cairo_image_surface_get_data(surface_->surface) : nullptr;
}

// Unpremultiplies cairo's native-endian ARGB32 words into straight RGBA bytes with rounding: alpha
// 128 and red 64 give (64 × 255 + 64)/128 = 128. Fully transparent pixels become 0 in every
// channel, and null data gives an empty image.
qvt::Image PictureOf(const uint8_t* data, int stride, int w, int h) {
  qvt::Image out;
  if (!data) return out;
  out.width = w;
  out.height = h;
  out.format = qvt::PixelFormat::kRgba;
  out.pixels.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(stride) * y);
    uint8_t* o = out.pixels.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = in[x];
      const uint32_t a = p >> 24;
      // The clamp keeps a channel above its alpha from passing 255.
      auto un = [a](uint32_t v) { return static_cast<uint8_t>(a == 0 ? 0 : a == 255 ? v : std::min(255u, (v * 255 + a / 2) / a)); };
      o[4 * x] = un(p >> 16 & 0xFF);
      o[4 * x + 1] = un(p >> 8 & 0xFF);
      o[4 * x + 2] = un(p & 0xFF);
      o[4 * x + 3] = static_cast<uint8_t>(a);
    }
  }
  return out;
}

qvt::Image Renderer::Picture() const { return PictureOf(data(), stride(), width(), height()); }

qvt::Image RenderWindow(Window& window, double scale) {
  // The window's picture includes the status bar.
  Renderer renderer({scale, true});
  renderer.Render(window);
  return renderer.Picture();
}

qvt::Image RenderView(View& view, double scale) {
  // A scale of zero or less falls back to 1. The view is painted as the root, on black, with a
  // cache of its own and no status bar.
  if (scale <= 0) scale = 1;
  const Size size = view.bounds().size;
  const int w = std::max(1, static_cast<int>(std::lround(size.width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(size.height * scale)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  {
    ImageCache cache;
    Canvas canvas(cr, &cache);
    PaintView(canvas, view);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  qvt::Image out = PictureOf(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), w, h);
  cairo_surface_destroy(surface);
  return out;
}

bool SavePicture(const qvt::Image& picture, const std::filesystem::path& path, std::string* error) {
  // Opaque pictures go out as RGB: smaller files, the same pixels.
  qvt::Image rgb;
  const qvt::Image* out = &picture;
  if (picture.format == qvt::PixelFormat::kRgba) {
    bool opaque = true;
    // Any alpha below 255 keeps RGBA; a picture with no pixels counts as opaque.
    for (size_t i = 3; i < picture.pixels.size() && opaque; i += 4) opaque = picture.pixels[i] == 255;
    if (opaque) {
      rgb = {picture.width, picture.height, qvt::PixelFormat::kRgb, {}};
      rgb.pixels.reserve(static_cast<size_t>(picture.width) * picture.height * 3);
      for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
        rgb.pixels.insert(rgb.pixels.end(), picture.pixels.begin() + static_cast<ptrdiff_t>(i),
                          picture.pixels.begin() + static_cast<ptrdiff_t>(i) + 3);
      }
      out = &rgb;
    }
  }
  auto png = EncodePng(*out);
  if (!png) {
    if (error) *error = "cannot encode the picture";
    return false;
  }
  std::error_code ec;
  // Written atomically; on failure, the message names the path and the system error when there is
  // one.
  if (!WriteFileAtomically(path, std::span<const uint8_t>(*png), &ec)) {
    if (error) *error = "cannot write " + path.string() + (ec ? ": " + ec.message() : "");
    return false;
  }
  return true;
}

bool SavePicture(Window& window, const std::filesystem::path& path, double scale, std::string* error) {
  // Renders the window, status bar included, at the given scale and saves the result.
  return SavePicture(RenderWindow(window, scale), path, error);
}

}  // namespace qvt::ui
