/*
 * Each timer tick calls updateSpotlight, which moves the spot and, within the drawn range, asks
 * for a redraw through setNeedsDisplay. setNeedsDisplay records the position shown and counts the
 * redraw. Draw paints the text, then paints it again in the spotlight colour through the radial
 * mask held in mask_. startAnimating creates that mask, and stopAnimating or the destructor frees
 * it.
 */
#include "app/shell/cus_flash_label.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "app/shell/theme.h"
#include "platform/ui/canvas.h"

namespace qvt {

using namespace qvt::ui;

CUSFlashLabel::CUSFlashLabel(Rect frame) : Label(frame) {
  SetFont(Font::System(kCalloutFontSize));
  SetTextColor(FlashText());
  SetBackgroundColor(Color::Clear());
  SetContentMode(ContentMode::kCenter);
}

CUSFlashLabel::~CUSFlashLabel() {
  // The timer is invalidated first because its callback captures this.
  timer_.Invalidate();
  releaseMask();
}

void CUSFlashLabel::startAnimating() {
  // A running timer makes a second start do nothing, so there is only ever one timer and one mask.
  if (timer_) return;
  spotlight_point_ = kSpotStart;
  shown_point_ = kSpotStart;
  timer_ = ScheduleTimer(Seconds(kTickSeconds), true, [this] { updateSpotlight(); });
  newMask();
}

void CUSFlashLabel::stopAnimating() {
  if (timer_) {
    timer_.Invalidate();
    // Resetting to an empty Timer makes isAnimating false and lets startAnimating run again.
    timer_ = Timer();
    releaseMask();
  }
  setNeedsDisplay();
}

void CUSFlashLabel::updateSpotlight() {
  spotlight_point_ += kSpotStep;
  // Positions above 1.5 still advance but trigger no redraw, so the last frame stays on screen
  // until the wrap back to -0.5.
  if (spotlight_point_ > kSpotEnd) spotlight_point_ = kSpotStart;
  if (spotlight_point_ <= kLastDrawnSpot) setNeedsDisplay();
}

void CUSFlashLabel::setNeedsDisplay() {
  shown_point_ = spotlight_point_;
  ++redraws_;
}

void CUSFlashLabel::newMask() {
  releaseMask();
  const Rect f = frame();
  const int w = std::max(1, static_cast<int>(std::ceil(f.width())));
  const int h = std::max(1, static_cast<int>(std::ceil(f.height())));
  // The mask size comes from the frame at start, rounded up and at least 1 x 1.
  mask_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
}

void CUSFlashLabel::releaseMask() {
  if (!mask_) return;
  cairo_surface_destroy(mask_);
  mask_ = nullptr;
}

Size CUSFlashLabel::maskSize() const {
  if (!mask_) return {};
  return {static_cast<double>(cairo_image_surface_get_width(mask_)),
          static_cast<double>(cairo_image_surface_get_height(mask_))};
}

void CUSFlashLabel::Draw(Canvas& canvas) {
  const Rect r = bounds();
  const std::string& shown = text();
  const double tw = SizeThatFits({0, 0}).width;
  const double line_height = font().LineHeight();
  double x = 0;
  if (text_alignment() == TextAlignment::kCenter) {
    // For example, a width of 100 and text 40 wide centre the text at x = 30.
    x = std::ceil(frame().width() / 2 - tw / 2);
  } else if (text_alignment() == TextAlignment::kRight) {
    x = frame().width() - tw;
  }
  double y = 0;
  if (content_mode() == ContentMode::kCenter) {
    y = std::ceil(r.height() / 2 - line_height / 2);
  } else if (content_mode() == ContentMode::kBottom) {
    y = r.height() - line_height;
  }
  const Rect line{r.MinX() + x, r.MinY() + y, tw, line_height};
  canvas.DrawTextLine(shown, font(), text_color(), line, TextAlignment::kLeft);
  if (!mask_) return;

  // A recording canvas gets notes and a plain second text draw instead of cairo masking.
  if (canvas.recording()) {
    canvas.Note("spotlight");
    canvas.Note(shown_point_);
    canvas.DrawTextLine(shown, font(), spotlight_color_, line, TextAlignment::kLeft);
    return;
  }

  // The mask: clear, then the spot, in the mask's own coordinates (its
  // origin is the rectangle's).
  cairo_t* m = cairo_create(mask_);
  // CLEAR wipes the previous frame's spot before the new one is painted.
  cairo_set_operator(m, CAIRO_OPERATOR_CLEAR);
  cairo_paint(m);
  cairo_set_operator(m, CAIRO_OPERATOR_OVER);
  // For example, x = 30, a text width of 40 and a point of 0.5 put the centre at 50. The spot
  // fades out at twice the line height.
  const double cx = x + tw * shown_point_;
  cairo_pattern_t* spot = cairo_pattern_create_radial(cx, y, 0, cx, y, 2 * line_height);
  cairo_pattern_add_color_stop_rgba(spot, 0, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(spot, 1, 1, 1, 1, 0);
  cairo_set_source(m, spot);
  cairo_paint(m);
  cairo_pattern_destroy(spot);
  cairo_destroy(m);
  cairo_surface_flush(mask_);

  // The text again in the spotlight's colour, only where the mask lets it.
  cairo_t* cr = canvas.cairo();
  cairo_save(cr);
  cairo_rectangle(cr, r.MinX(), r.MinY(), r.width(), r.height());
  cairo_clip(cr);
  cairo_push_group(cr);
  canvas.DrawTextLine(shown, font(), spotlight_color_, line, TextAlignment::kLeft);
  cairo_pop_group_to_source(cr);
  // The mask is placed at the bounds' origin, which matches its own coordinates.
  cairo_mask_surface(cr, mask_, r.MinX(), r.MinY());
  cairo_restore(cr);
}

void CUSFlashLabel::DescribeAttributes(std::vector<std::string>& out) const {
  Label::DescribeAttributes(out);
  if (isAnimating()) out.push_back("flashing");
}

}  // namespace qvt
