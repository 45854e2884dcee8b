/*
 * Keeps either plain or attributed text, never both, and invalidates the intrinsic size only on a
 * real change. EffectiveFontSize shrinks plain text in tenths of a point to fit the bounds width,
 * down to a floor. ShownLayout lays out at that size within the lines the height allows.
 * SizeThatFits measures at the unshrunk font.
 */
#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>

namespace qvt::ui {

Label::Label(Rect frame) : View(frame) { SetUserInteractionEnabled(false); }

Label::Label(Rect frame, std::string text) : Label(frame) { SetText(std::move(text)); }

const std::string& Label::text() const { return attributed_ ? attributed_->text : text_; }

void Label::SetText(std::string text) {
  // Dropping attributed text counts as a change even when the plain text is the same.
  const bool changed = attributed_ || text != text_;
  attributed_.reset();
  text_ = std::move(text);
  if (changed) InvalidateIntrinsicContentSize();
}

void Label::SetAttributedText(AttributedText text) {
  text_.clear();
  attributed_ = std::move(text);
  InvalidateIntrinsicContentSize();
}

void Label::SetFont(const Font& font) {
  if (font == font_) return;
  font_ = font;
  InvalidateIntrinsicContentSize();
}

double Label::EffectiveFontSize() const {
  // Shrinking is off, attributed text is set, or a width of zero or less means no shrinking.
  if (!shrink_ || attributed_ || bounds().width() <= 0) return font_.size;
  const double width = bounds().width();
  // The 1e-9 keeps products that land just below a whole tenth from losing a further tenth.
  const auto tenths = [](double size) { return std::floor(size * 10 + 1e-9) / 10; };
  // The floor is the lower of the font size and the minimum font size, raised to the scaled size
  // and never below 0.1. For example, size 17, minimum 0 and scale 0.5 give 8.5.
  double floor = std::min(font_.size, minimum_font_size_);
  if (minimum_scale_ > 0) floor = std::max(floor, tenths(font_.size * minimum_scale_));
  floor = std::max(0.1, floor);
  if (lines_ == 1) {
    const double text = TextWidth(text_, font_);
    if (text <= width) return font_.size;
    // One line scales in proportion: text 200 wide at 17 in a 150-wide label gives tenths(12.75) =
    // 12.7, unless the floor is higher.
    return std::max(floor, tenths(font_.size * width / text));
  }
  // Several lines: smaller until no word is broken inside and no line is
  // left out.
  const auto fits = [&](double size) {
    const Font f = font_.WithSize(size);
    // A size fits when the widest word fits the width and the layout is not truncated within the
    // lines shown.
    return WidestWordWidth(text_, f) <= width + 1e-9 && !LayoutText(text_, f, width, MaxShownLines(f)).truncated;
  };
  if (fits(font_.size)) return font_.size;
  const double word = WidestWordWidth(text_, font_);
  // The first guess scales an overwide word to just fit, or else goes a tenth below. The loop then
  // steps down by tenths, so at the floor the text may still not fit.
  double size = std::max(floor, word > width ? tenths(font_.size * width / word) : tenths(font_.size - 0.1));
  while (size > floor && !fits(size)) size = std::max(floor, tenths(size - 0.1));
  return size;
}

int Label::MaxShownLines(const Font& font) const {
  const double line = font.LineHeight();
  // This is the number of whole lines the height holds, at least 1, and 1 when the height or line
  // height is zero.
  const int fit = bounds().height() > 0 && line > 0 ? std::max(1, static_cast<int>(bounds().height() / line + 1e-9)) : 1;
  // With lines_ at 0, that count is used, or 0 when there is no height.
  if (lines_ == 0) return bounds().height() > 0 ? fit : 0;
  return lines_;
}

TextLayout Label::ShownLayout() const {
  const Font font = font_.WithSize(EffectiveFontSize());
  const int max_lines = MaxShownLines(font);
  if (attributed_) return LayoutText(*attributed_, font, bounds().width(), max_lines);
  return LayoutText(text_, font, bounds().width(), max_lines);
}

Color Label::CurrentTextColor() const {
  return highlighted_ && highlighted_text_color_ ? *highlighted_text_color_ : text_color_;
}

Size Label::SizeThatFits(Size size) const {
  if (text().empty()) return {0, 0};
  // One-line labels are measured at width 0, which does not wrap.
  const double width = lines_ == 1 ? 0 : size.width;
  const TextLayout layout =
      attributed_ ? LayoutText(*attributed_, font_, width, lines_) : LayoutText(text_, font_, width, lines_);
  // The 1e-9 keeps a width such as 50.0000000001 from rounding up to 51.
  return {std::ceil(layout.size.width - 1e-9), std::ceil(layout.size.height - 1e-9)};
}

void Label::DescribeAttributes(std::vector<std::string>& out) const {
  View::DescribeAttributes(out);
  out.push_back("font=" + font_.Describe());
  const double shown_size = EffectiveFontSize();
  if (shown_size != font_.size) out.push_back("shrunk=" + FormatNumber(shown_size));
  out.push_back("color=" + CurrentTextColor().Hex());
  switch (alignment_) {
    case TextAlignment::kCenter: out.push_back("align=center"); break;
    case TextAlignment::kRight: out.push_back("align=right"); break;
    case TextAlignment::kJustified: out.push_back("align=justified"); break;
    default: break;
  }
  if (lines_ != 1) out.push_back("lines=" + std::to_string(lines_));
  const TextLayout shown = ShownLayout();
  // The shown lines are listed, joined by '|', only when the text was cut.
  if (shown.truncated) {
    std::string joined;
    for (size_t i = 0; i < shown.lines.size(); ++i) joined += (i ? "|" : "") + shown.lines[i];
    out.push_back("shown=\"" + joined + "\"");
  }
  if (attributed_) {
    // Each run is described by its start and length, with its font and colour when set.
    for (const AttributedText::Run& r : attributed_->runs) {
      std::string run = "run[" + std::to_string(r.start) + "+" + std::to_string(r.length) + "]={";
      if (r.font) run += r.font->Describe();
      if (r.font && r.color) run += ", ";
      if (r.color) run += r.color->Hex();
      run += "}";
      out.push_back(run);
    }
  }
}

}  // namespace qvt::ui
