// A one-line label across whose text a soft spot of light runs from left to
// right over and over: the alarm banner's slide hint.
//
// While it animates, a timer of the label's own moves the spot every 1/32 s
// by 0.040625 of the text's width, from -0.5 to 2.0, then back to -0.5. The
// label is redrawn only while the spot is at most 1.5 (about 49 ticks, the
// spot's centre running from half a text width before the text to half a
// width past it), then rests for about 12 ticks; a cycle takes about 1.9 s.
// The text is drawn in the text colour, then again in the spotlight colour
// through a radial mask: opaque at the spot, clear at twice the line height.
// The mask is as large as the label was when the animation started.
//
// Main thread; the timer runs on the main loop and goes with the label.
#pragma once

#include <cstdint>

#include "platform/ui/label.h"

typedef struct _cairo_surface cairo_surface_t;

namespace qvt {

class CUSFlashLabel : public ui::Label {
 public:
  static constexpr double kTickSeconds = 0.03125;
  static constexpr double kSpotStep = 0.040625;
  static constexpr double kSpotStart = -0.5;
  static constexpr double kSpotEnd = 2.0;
  // The last position that is drawn; past it the spot rests.
  static constexpr double kLastDrawnSpot = 1.5;

  // Empty text, the 16-point system font, dark grey text (white 0.25),
  // a clear background, centred content and a white spotlight.
  explicit CUSFlashLabel(ui::Rect frame = {});
  ~CUSFlashLabel() override;

  const ui::Color& spotlightColor() const { return spotlight_color_; }
  void setSpotlightColor(const ui::Color& c) { spotlight_color_ = c; }

  // Starts the timer with the spot at -0.5 and a mask of the label's size;
  // nothing when it runs already.
  void startAnimating();
  // Stops the timer and frees the mask when running; in every case redraws,
  // which shows the plain text.
  void stopAnimating();
  bool isAnimating() const { return static_cast<bool>(timer_); }

  // The spot's position as a fraction of the text's width.
  double spotlightPoint() const { return spotlight_point_; }
  // The position the label was last redrawn with (what it shows).
  double shownSpotlightPoint() const { return shown_point_; }
  // Redraws asked for since the label was made.
  int64_t redraws() const { return redraws_; }
  // The mask's size in points (zero while stopped).
  ui::Size maskSize() const;

  void Draw(ui::Canvas& canvas) override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

 private:
  void updateSpotlight();
  void setNeedsDisplay();
  void newMask();
  void releaseMask();

  ui::Color spotlight_color_ = ui::Color::White();
  Timer timer_;
  double spotlight_point_ = kSpotStart;
  double shown_point_ = kSpotStart;
  int64_t redraws_ = 0;
  cairo_surface_t* mask_ = nullptr;
};

}  // namespace qvt
