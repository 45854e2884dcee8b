// A text label: one or more lines of plain or attributed text, measured
// with the deterministic metrics of text.h.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/text.h"
#include "platform/ui/view.h"

namespace qvt::ui {

class Label : public View {
 public:
  explicit Label(Rect frame = {});
  Label(Rect frame, std::string text);

  const std::string& text() const;
  // Replaces any attributed text.
  void SetText(std::string text);
  const std::optional<AttributedText>& attributed_text() const { return attributed_; }
  void SetAttributedText(AttributedText text);

  const Font& font() const { return font_; }
  void SetFont(const Font& font);
  const Color& text_color() const { return text_color_; }
  void SetTextColor(const Color& c) { text_color_ = c; }
  const std::optional<Color>& highlighted_text_color() const { return highlighted_text_color_; }
  void SetHighlightedTextColor(std::optional<Color> c) { highlighted_text_color_ = c; }
  bool highlighted() const { return highlighted_; }
  void SetHighlighted(bool on) { highlighted_ = on; }
  TextAlignment text_alignment() const { return alignment_; }
  void SetTextAlignment(TextAlignment a) { alignment_ = a; }
  // 0: as many lines as the height holds.
  int number_of_lines() const { return lines_; }
  void SetNumberOfLines(int n) { lines_ = n < 0 ? 0 : n; }
  LineBreakMode line_break_mode() const { return line_break_; }
  void SetLineBreakMode(LineBreakMode m) { line_break_ = m; }
  // Shrink-to-fit: a one-line text wider than the label is drawn smaller,
  // down to `minimum_scale_factor` of the font size (0: no limit).
  bool adjusts_font_size_to_fit_width() const { return shrink_; }
  void SetAdjustsFontSizeToFitWidth(bool on) { shrink_ = on; }
  double minimum_scale_factor() const { return minimum_scale_; }
  void SetMinimumScaleFactor(double f) { minimum_scale_ = f; }
  // A floor in points for shrinking, on top of the scale factor (0: none).
  double minimum_font_size() const { return minimum_font_size_; }
  void SetMinimumFontSize(double points) { minimum_font_size_ = points; }

  // The font size the text is drawn at (below font().size when shrunk),
  // rounded down to a tenth of a point.
  double EffectiveFontSize() const;
  // The lines as the label shows them within its bounds.
  TextLayout ShownLayout() const;
  // The colour the text is drawn in now.
  Color CurrentTextColor() const;

  // The text's size (rounded up to whole points) within `size`; a width
  // of 0 does not wrap.
  Size SizeThatFits(Size size) const override;
  std::string DisplayText() const override { return text(); }
  void DescribeAttributes(std::vector<std::string>& out) const override;

 private:
  int MaxShownLines(const Font& font) const;

  std::string text_;
  std::optional<AttributedText> attributed_;
  Font font_ = Font::System(17);
  Color text_color_ = Color::Black();
  std::optional<Color> highlighted_text_color_;
  bool highlighted_ = false;
  TextAlignment alignment_ = TextAlignment::kNatural;
  int lines_ = 1;
  LineBreakMode line_break_ = LineBreakMode::kTruncateTail;
  bool shrink_ = false;
  double minimum_scale_ = 0;
  double minimum_font_size_ = 0;
};

}  // namespace qvt::ui
