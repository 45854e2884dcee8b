/*
 * Lays out and measures text the same way on every machine. Shape decodes the UTF-8 into glyphs,
 * each holding its byte span, its width from the table, its line height and the width of the
 * ellipsis in the font in force at that byte. BreakLines splits the glyphs into line ranges at
 * line feeds, at spaces and around wide characters. Layout keeps as many lines as max_lines and
 * max_height allow, puts an ellipsis on the last one when asked, and cuts the shown text back out
 * of the original bytes. LayoutText and MeasureText both feed this one pipeline and differ only in
 * the height limit and the ellipsis.
 */
#include "platform/ui/text.h"

#include <algorithm>

namespace qvt::ui {

namespace {

// Widths of ' ' (32) to '~' (126) in thousandths of the font size.
constexpr int kRegularWidths[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // ' ' to '/'
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556,                                // '0' to '9'
    278, 278, 584, 584, 584, 556, 1015,                                              // ':' to '@'
    667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,                 // 'A' to 'M'
    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,                 // 'N' to 'Z'
    278, 278, 278, 469, 556, 333,                                                    // '[' to '`'
    556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,                 // 'a' to 'm'
    556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500,                 // 'n' to 'z'
    334, 260, 334, 584,                                                              // '{' to '~'
};
// Laid out like the regular table and indexed the same way, by code point minus 32.
constexpr int kBoldWidths[95] = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556,
    333, 333, 584, 584, 584, 611, 975,
    722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833,
    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,
    333, 278, 333, 584, 556, 333,
    556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889,
    611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500,
    389, 280, 389, 584,
};
// The width, in thousandths of the font size, of every narrow character outside ASCII that no
// other rule in WidthUnits covers.
constexpr int kOtherWidth = 556;
constexpr int kWideWidth = 1000;
constexpr char32_t kEllipsis = U'\u2026';
constexpr std::string_view kEllipsisUtf8 = "\xE2\x80\xA6";

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Picks a width in thousandths of the font size. A tab measures as a space; other control
// characters, DEL, U+200B and U+FEFF take no room; the ellipsis is 1000 in either table. For
// example, 'A' is at index 33, which gives 667 in the regular table, so at size 17 GlyphWidth
// gives 11.339 points.
int WidthUnits(char32_t c, bool bold) {
  if (c >= 32 && c <= 126) return (bold ? kBoldWidths : kRegularWidths)[c - 32];
  if (c == '\t') return (bold ? kBoldWidths : kRegularWidths)[0];
  if (c < 32 || c == 0x7F || c == 0x200B || c == 0xFEFF) return 0;
  if (c == kEllipsis) return 1000;
  return IsWide(c) ? kWideWidth : kOtherWidth;
}

// BreakLines and WidestWordWidth check this before IsWide, so U+3000, which also falls in an
// IsWide range, is treated as a breakable space.
bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// One decoded code point; offset and length are its bytes in the source text, which Layout uses to
// cut lines back out.
struct Glyph {
  char32_t c;
  size_t offset;
  size_t length;
  double width;
  double line_height;
  double ellipsis;  // the width of "…" in this glyph's font
};

double GlyphWidth(char32_t c, const Font& font) { return WidthUnits(c, font.bold) * font.size / 1000; }

// Each glyph's font is looked up at its first byte, and only when the text has runs; otherwise
// every glyph uses `base`.
std::vector<Glyph> Shape(const AttributedText& text, const Font& base) {
  std::vector<Glyph> glyphs;
  for (const CodePoint& cp : DecodeUtf8(text.text)) {
    const Font f = text.runs.empty() ? base : text.FontAt(cp.offset, base);
    glyphs.push_back({cp.value, cp.offset, cp.length, GlyphWidth(cp.value, f), f.LineHeight(),
                      GlyphWidth(kEllipsis, f)});
  }
  return glyphs;
}

// A half-open range of glyphs; a line feed that ends the line is not inside it.
struct Line {
  size_t begin;  // glyph indexes
  size_t end;
};

double LineWidth(const std::vector<Glyph>& g, size_t begin, size_t end) {
  while (end > begin && IsSpace(g[end - 1].c)) --end;  // trailing spaces take no room
  double w = 0;
  for (size_t i = begin; i < end; ++i) w += g[i].width;
  return w;
}

// Fills each line greedily. Spaces always fit and mark a break after them. A non-space that would
// overflow ends the line at the last break. For example, with glyphs 10 wide, "ab cd" and a limit
// of 35: the space makes brk 3, then 'c' would reach 40, so the first line is glyphs {0,3} and the
// second starts at 'c'. A max_width of 0 splits only at line feeds.
std::vector<Line> BreakLines(const std::vector<Glyph>& g, double max_width) {
  std::vector<Line> lines;
  const size_t n = g.size();
  size_t pos = 0;
  bool ended_with_feed = false;
  while (pos < n) {
    const size_t start = pos;
    size_t brk = start;  // last place the line may end, after `start`
    double width = 0;
    size_t i = start;
    bool wrapped = false;
    for (; i < n && g[i].c != '\n'; ++i) {
      if (IsSpace(g[i].c)) {
        width += g[i].width;
        brk = i + 1;
        continue;
      }
      const bool wide = IsWide(g[i].c);
      // `i > start` keeps at least one glyph on every line, so a glyph wider than the limit goes
      // on a line of its own instead of looping forever; 1e-9 absorbs rounding.
      if (max_width > 0 && i > start && width + g[i].width > max_width + 1e-9) {
        // The line breaks right before the overflowing glyph when that glyph is wide, or when the
        // line has no break yet (a word longer than the line).
        const size_t end = (wide || brk == start) ? i : brk;
        lines.push_back({start, end});
        pos = end;
        while (pos < n && IsSpace(g[pos].c)) ++pos;  // a wrap swallows the spaces there
        wrapped = true;
        break;
      }
      width += g[i].width;
      // A break may come after a wide character and before one, so wide characters need no spaces
      // between them to wrap.
      if (wide) brk = i + 1;
      if (i + 1 < n && IsWide(g[i + 1].c)) brk = i + 1;
    }
    // A wrapped line did not reach a line feed, so the feed bookkeeping below is skipped.
    if (wrapped) {
      ended_with_feed = false;
      continue;
    }
    lines.push_back({start, i});
    // True when this line stopped at a line feed; at the end of the loop it means the text ended
    // with one, and an empty last line is added. For example, "a\n" gives {0,1} and {2,2}.
    ended_with_feed = i < n;
    pos = i < n ? i + 1 : n;
  }
  if (ended_with_feed) lines.push_back({n, n});
  return lines;
}

// `ellipsize`: the last line shown ends in "…" when text was left out.
TextLayout Layout(const std::vector<Glyph>& g, std::string_view bytes, const Font& base, double max_width,
                  int max_lines, double max_height, bool ellipsize) {
  // The source bytes are needed only to cut the kept lines out as UTF-8.
  TextLayout out;
  // A single line shown in a box is cut short, not wrapped.
  const bool one_line = ellipsize && max_lines == 1;
  // In one-line mode the width is passed as 0 so nothing wraps; the ellipsis step below cuts the
  // overflow instead. Empty text yields no lines and a zero size.
  std::vector<Line> lines = g.empty() ? std::vector<Line>{} : BreakLines(g, one_line ? 0 : max_width);
  // A line is as tall as its tallest glyph; an empty line takes the base font's height.
  auto height_of = [&](const Line& l) {
    double h = 0;
    for (size_t i = l.begin; i < l.end; ++i) h = std::max(h, g[i].line_height);
    return h > 0 ? h : base.LineHeight();
  };
  size_t keep = lines.size();
  if (max_lines > 0) keep = std::min(keep, static_cast<size_t>(max_lines));
  // Keeps lines while their summed heights fit, but always keeps at least one when there are any,
  // even if that one is taller than max_height.
  if (max_height > 0) {
    double h = 0;
    size_t fit = 0;
    while (fit < keep && h + height_of(lines[fit]) <= max_height + 1e-9) h += height_of(lines[fit++]);
    keep = std::max<size_t>(fit, keep > 0 ? 1 : 0);
  }
  out.truncated = keep < lines.size();
  // Drops trailing spaces, then copies the bytes from the first glyph's start to the end of the
  // last glyph; an empty or all-space line gives "".
  auto slice = [&](size_t begin, size_t end) {
    while (end > begin && IsSpace(g[end - 1].c)) --end;
    if (end == begin) return std::string();
    return std::string(bytes.substr(g[begin].offset, g[end - 1].offset + g[end - 1].length - g[begin].offset));
  };
  for (size_t k = 0; k < keep; ++k) {
    const Line l = lines[k];
    size_t end = l.end;
    double w = LineWidth(g, l.begin, end);
    std::string text;
    const bool too_wide = max_width > 0 && w > max_width + 1e-9;
    // Only the last kept line gets the ellipsis, and only when lines were dropped or, in one-line
    // mode, the line overflows.
    if (ellipsize && k + 1 == keep && (out.truncated || too_wide)) {
      out.truncated = true;
      // Drop characters from the end until the ellipsis fits too.
      const double ellipsis = l.end > l.begin ? g[l.end - 1].ellipsis : GlyphWidth(kEllipsis, base);
      while (end > l.begin && max_width > 0 && LineWidth(g, l.begin, end) + ellipsis > max_width + 1e-9) --end;
      text = slice(l.begin, end) + std::string(kEllipsisUtf8);
      w = LineWidth(g, l.begin, end) + ellipsis;
    } else {
      text = slice(l.begin, end);
    }
    out.lines.push_back(std::move(text));
    // The layout width is the widest line shown, including its ellipsis, and the height is the sum
    // of the kept lines' heights.
    out.size.width = std::max(out.size.width, w);
    out.size.height += height_of(l);
  }
  return out;
}

}  // namespace

// "Bold" or "bold" anywhere in the name selects the bold width table.
Font Font::Named(std::string name, double size) {
  const bool bold = name.find("Bold") != std::string::npos || name.find("bold") != std::string::npos;
  return {std::move(name), size, bold};
}

std::string Font::Describe() const {
  // A named face is described by its name even when it is bold.
  std::string face = name.empty() ? (bold ? "bold" : "system") : name;
  return face + " " + FormatNumber(size);
}

AttributedText& AttributedText::SetFont(size_t start, size_t length, const Font& font) {
  runs.push_back({start, length, font, std::nullopt});
  return *this;
}

AttributedText& AttributedText::SetColor(size_t start, size_t length, const Color& color) {
  runs.push_back({start, length, std::nullopt, color});
  return *this;
}

// Later runs overwrite earlier ones, so the last run that covers the offset wins. Writing `offset
// - r.start < r.length` avoids overflow in `start + length`.
Font AttributedText::FontAt(size_t offset, const Font& base) const {
  Font f = base;
  for (const Run& r : runs) {
    if (r.font && offset >= r.start && offset - r.start < r.length) f = *r.font;
  }
  return f;
}

Color AttributedText::ColorAt(size_t offset, const Color& base) const {
  Color c = base;
  for (const Run& r : runs) {
    if (r.color && offset >= r.start && offset - r.start < r.length) c = *r.color;
  }
  return c;
}

// There are at most as many code points as bytes, so the reserve never needs to grow.
std::vector<CodePoint> DecodeUtf8(std::string_view s) {
  std::vector<CodePoint> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = 1;
    char32_t cp = 0xFFFD;
    if (b0 < 0x80) {
      cp = b0;
    } else {
      // The lead byte gives the length: F0–F4 means 4, E0–EF means 3, C2–DF means 2. Stray
      // continuation bytes, C0, C1 and F5 and above give 0, which is invalid.
      const size_t need = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? (b0 < 0xF0 ? 3 : 0) : b0 >= 0xC2 ? 2 : 0;
      // A sequence cut off by the end of the text is invalid.
      bool ok = need > 0 && i + need <= s.size();
      char32_t v = need == 2 ? (b0 & 0x1F) : need == 3 ? (b0 & 0x0F) : (b0 & 0x07);
      for (size_t k = 1; ok && k < need; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        ok = (b & 0xC0) == 0x80;
        v = (v << 6) | (b & 0x3F);
      }
      const char32_t min = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
      // Rejects overlong forms, values above U+10FFFF and surrogates. An invalid sequence becomes
      // U+FFFD and uses up only its first byte, so E0 80 80 gives three replacements.
      if (ok && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        len = need;
      }
    }
    out.push_back({cp, i, len});
    i += len;
  }
  return out;
}

TextLayout LayoutText(std::string_view text, const Font& font, double max_width, int max_lines) {
  return LayoutText(AttributedText(std::string(text)), font, max_width, max_lines);
}

// No height limit, with ellipsis.
TextLayout LayoutText(const AttributedText& text, const Font& base, double max_width, int max_lines) {
  return Layout(Shape(text, base), text.text, base, max_width, max_lines, 0, true);
}

// Sums widths on one line without wrapping; line feeds add nothing.
double TextWidth(std::string_view text, const Font& font) {
  double w = 0;
  for (const CodePoint& cp : DecodeUtf8(text)) {
    if (cp.value != '\n') w += GlyphWidth(cp.value, font);
  }
  return w;
}

// Matches BreakLines: runs of non-space, non-wide glyphs are summed, while each wide glyph stands
// alone and resets the word, because a break is allowed on either side of it.
double WidestWordWidth(std::string_view text, const Font& font) {
  double widest = 0, word = 0;
  for (const CodePoint& cp : DecodeUtf8(text)) {
    if (IsSpace(cp.value) || cp.value == '\n') {
      word = 0;
      continue;
    }
    const double w = GlyphWidth(cp.value, font);
    if (IsWide(cp.value)) {
      widest = std::max(widest, w);
      word = 0;
      continue;
    }
    word += w;
    widest = std::max(widest, word);
  }
  return widest;
}

Size MeasureText(std::string_view text, const Font& font, Size constraint) {
  return MeasureText(AttributedText(std::string(text)), font, constraint);
}

// No line limit and no ellipsis; a height constraint drops lines below it, but the first line
// always counts.
Size MeasureText(const AttributedText& text, const Font& base, Size constraint) {
  return Layout(Shape(text, base), text.text, base, constraint.width, 0, constraint.height, false).size;
}

// Steps back over continuation bytes (10xxxxxx) to the lead byte. For "né" (3 bytes) the result is
// 1.
size_t LastCharacterStart(std::string_view text) {
  if (text.empty()) return 0;
  size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace qvt::ui
