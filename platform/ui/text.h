// Fonts and deterministic text measuring.
//
// Glyph widths come from a fixed table of widths per character (in
// thousandths of the font size, one table for regular and one for bold
// faces), so every size computed from a text is the same on every machine
// and every run: tests can state them exactly. Wide characters (CJK, kana,
// hangul, full-width forms, emoji) are one em wide; other characters beyond
// ASCII count as 0.556 em. A line is 1.2 times the font size high.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace qvt::ui {

struct Font {
  std::string name;  // empty for the system font
  double size = 17;
  bool bold = false;

  static Font System(double size) { return {"", size, false}; }
  static Font BoldSystem(double size) { return {"", size, true}; }
  // A named face; it measures as the bold table when its name says "Bold".
  static Font Named(std::string name, double size);

  Font WithSize(double s) const { return {name, s, bold}; }
  double LineHeight() const { return size * 6 / 5; }
  // "system 17", "bold 20", "Courier 14".
  std::string Describe() const;

  friend bool operator==(const Font&, const Font&) = default;
};

enum class TextAlignment { kLeft, kCenter, kRight, kJustified, kNatural };
enum class LineBreakMode { kWordWrap, kCharWrap, kClip, kTruncateHead, kTruncateTail, kTruncateMiddle };

// A text with fonts and colours over byte ranges of it. Ranges are byte
// offsets into the UTF-8 text; a later run wins where runs overlap.
struct AttributedText {
  struct Run {
    size_t start = 0;
    size_t length = 0;
    std::optional<Font> font;
    std::optional<Color> color;
  };

  std::string text;
  std::vector<Run> runs;

  AttributedText() = default;
  explicit AttributedText(std::string t) : text(std::move(t)) {}

  AttributedText& SetFont(size_t start, size_t length, const Font& font);
  AttributedText& SetColor(size_t start, size_t length, const Color& color);
  // The font and colour at a byte offset, `base` where no run says.
  Font FontAt(size_t offset, const Font& base) const;
  Color ColorAt(size_t offset, const Color& base) const;

  friend bool operator==(const AttributedText&, const AttributedText&) = default;
};

struct TextLayout {
  std::vector<std::string> lines;  // as shown, with "…" where cut
  Size size;                       // exact, not rounded
  bool truncated = false;          // text was left out
};

// Breaks the text into lines no wider than `max_width` (0: only at line
// feeds), at spaces and around wide characters, a word longer than a line
// at any character. With `max_lines` (0: any number) the last line shown
// ends in "…" when text was left out.
TextLayout LayoutText(std::string_view text, const Font& font, double max_width, int max_lines = 0);
TextLayout LayoutText(const AttributedText& text, const Font& base, double max_width, int max_lines = 0);

// The width of the text on one line (line feeds count as nothing).
double TextWidth(std::string_view text, const Font& font);
// The width of the widest piece LayoutText keeps on one line when it can
// (a word; wide characters stand alone): a line narrower than it breaks
// inside a word.
double WidestWordWidth(std::string_view text, const Font& font);

// The size the text takes within `constraint` (a width or height of 0 is
// unbounded): the bounding rectangle of the laid-out lines, like measuring
// with line-fragment-origin layout. Lines below the height are dropped.
Size MeasureText(std::string_view text, const Font& font, Size constraint = {});
Size MeasureText(const AttributedText& text, const Font& base, Size constraint = {});

// Decodes UTF-8, invalid bytes as U+FFFD. Each entry is a code point and
// the byte offset where it starts.
struct CodePoint {
  char32_t value;
  size_t offset;
  size_t length;
};
std::vector<CodePoint> DecodeUtf8(std::string_view text);
// Where the last whole UTF-8 character of the text starts (0 when empty):
// what the delete key removes.
size_t LastCharacterStart(std::string_view text);

}  // namespace qvt::ui
