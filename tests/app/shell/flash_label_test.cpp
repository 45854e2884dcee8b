// The flashing slide label on a manual clock: its timer, the spot's steps,
// when it redraws, and what its pixels show while the spot runs and after
// it stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/cus_flash_label.h"
#include "platform/ui/driver.h"
#include "platform/ui/render.h"
#include "platform/ui/ui.h"

namespace {

namespace fs = std::filesystem;
using namespace qvt;
using namespace qvt::ui;

// One tick of the label's timer as a clock duration; the comment on the second-start test shows 32
// of these make one second.
constexpr Duration kTick = Seconds(CUSFlashLabel::kTickSeconds);

// Pictures go under the build directory. create_directories does nothing if the folders already
// exist, so calling this once for each saved frame is harmless.
fs::path FlashPictureDir() {
  const fs::path dir = fs::path(QVT_BINARY_DIR) / "pictures" / "app" / "shell";
  fs::create_directories(dir);
  return dir;
}

// A 320 by 100 window on the driver's manual clock, with a stage view in it. Labels are added to
// the stage, so their timer runs only when the driver's clock is advanced.
struct World {
  Driver driver{Size{320, 100}};
  std::shared_ptr<View> stage = std::make_shared<View>(Rect(0, 0, 320, 100));

  World() { driver.window().AddSubview(stage); }
  // Every label made here has the same text, font, colour and alignment unless the arguments say
  // otherwise. This is why a second, never-started label renders the same pixels and can serve as
  // the reference.
  std::shared_ptr<CUSFlashLabel> Label(Rect frame = {10, 35, 300, 30}, std::string text = "Slide right to view",
                                       TextAlignment align = TextAlignment::kCenter) {
    auto label = std::make_shared<CUSFlashLabel>(frame);
    label->SetText(std::move(text));
    label->SetFont(Font::System(20));
    label->SetTextColor(Color::Gray());
    label->SetTextAlignment(align);
    stage->AddSubview(label);
    return label;
  }
  // Advances the clock one tick per call, n times, so the label's timer handles each tick in turn.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) driver.Advance(kTick);
  }
};

// The sum of a picture's RGB values, and the x of its weight's centre.
struct Light {
  double total = 0;
  double centre_x = 0;
};
// Both images must have the same size and format, because b is read at a's offsets. Each pixel
// counts the absolute differences of its first three channels and skips alpha on RGBA. For
// example, pixels at x 10 differing by 30 and at x 20 differing by 10 give a total of 40 and a
// centre of (300 + 200) / 40 = 12.5.
Light Difference(const qvt::Image& a, const qvt::Image& b) {
  Light light;
  double weighted = 0;
  const int channels = a.format == qvt::PixelFormat::kRgba ? 4 : 3;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * a.width + x) * channels;
      double d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs(static_cast<int>(a.pixels[at + c]) - static_cast<int>(b.pixels[at + c]));
      light.total += d;
      weighted += d * x;
    }
  }
  // Identical images give a total of 0, and the centre is set to 0 rather than dividing by zero.
  light.centre_x = light.total > 0 ? weighted / light.total : 0;
  return light;
}

TEST(FlashLabelTest, DefaultsAreASmallDarkGreyCentredTextWithAWhiteSpot) {
  CUSFlashLabel label;
  EXPECT_EQ(label.text(), "");
  EXPECT_EQ(label.font(), Font::System(16));
  EXPECT_EQ(label.text_color(), Color::White(0.25));
  EXPECT_EQ(label.background_color(), Color::Clear());
  EXPECT_EQ(label.content_mode(), ContentMode::kCenter);
  EXPECT_EQ(label.spotlightColor(), Color::White());
  EXPECT_FALSE(label.isAnimating());
}

// A start while already animating must neither reset the spot nor add a second timer. With two
// timers, 32 ticks would move the spot 64 steps and redraw 64 times. Each tick moves the spot by
// kSpotStep from -0.5 and redraws once.
TEST(FlashLabelTest, ASecondStartKeepsOneTimerAndTheSpotsPlace) {
  World w;
  auto label = w.Label();
  label->startAnimating();
  w.Ticks(10);
  const double spot = label->spotlightPoint();
  EXPECT_NEAR(spot, -0.5 + 10 * CUSFlashLabel::kSpotStep, 1e-9);
  const int64_t redraws = label->redraws();
  label->startAnimating();
  EXPECT_EQ(label->spotlightPoint(), spot);
  w.Ticks(32);  // a second: one timer moves the spot 32 steps, not 64
  EXPECT_NEAR(label->spotlightPoint(), spot + 32 * CUSFlashLabel::kSpotStep, 1e-9);
  EXPECT_EQ(label->redraws(), redraws + 32);
}

// A full cycle is 61 ticks: 49 ticks of sweep, each redrawn, then 12 ticks of rest with no redraw.
// Tick 62 starts the next sweep with the spot back at kSpotStart, both as stored and as drawn.
TEST(FlashLabelTest, ASweepRedrawsFortyNineTimesThenRestsTwelveTicks) {
  World w;
  auto label = w.Label();
  label->startAnimating();
  std::string pattern;  // one letter a tick: R redrawn, - resting
  for (int tick = 1; tick <= 62; ++tick) {
    const int64_t before = label->redraws();
    w.Ticks(1);
    pattern += label->redraws() > before ? 'R' : '-';
  }
  EXPECT_EQ(pattern, std::string(49, 'R') + std::string(12, '-') + "R");
  EXPECT_EQ(label->spotlightPoint(), CUSFlashLabel::kSpotStart);  // back at the start
  EXPECT_EQ(label->shownSpotlightPoint(), CUSFlashLabel::kSpotStart);
}

TEST(FlashLabelTest, AStopDrawsThePlainText) {
  World w;
  auto plain = w.Label();
  auto flashing = w.Label();
  // The reference label never animates, so any pixel that differs from it is light from the spot.
  const qvt::Image reference = RenderView(*plain);
  flashing->startAnimating();
  w.Ticks(25);  // the spot on the middle of the text
  const Light lit = Difference(RenderView(*flashing), reference);
  EXPECT_GT(lit.total, 0);

  const int64_t redraws = flashing->redraws();
  flashing->stopAnimating();
  EXPECT_FALSE(flashing->isAnimating());
  // Stopping clears the mask size, redraws once, and lets no later tick redraw.
  EXPECT_EQ(flashing->maskSize(), Size{});
  EXPECT_EQ(flashing->redraws(), redraws + 1);
  EXPECT_EQ(Difference(RenderView(*flashing), reference).total, 0);
  w.Ticks(40);
  EXPECT_EQ(flashing->redraws(), redraws + 1);

  // Stopping a stopped label only redraws.
  flashing->stopAnimating();
  EXPECT_EQ(flashing->redraws(), redraws + 2);
  EXPECT_FALSE(flashing->isAnimating());
}

// Each alignment gets a fresh world. The spot's lit area must sit in the left half of the text
// near the start of the sweep and in the right half near its end.
TEST(FlashLabelTest, TheSpotRunsAcrossTheTextWhateverTheAlignment) {
  for (TextAlignment align : {TextAlignment::kLeft, TextAlignment::kCenter, TextAlignment::kRight}) {
    World w;
    auto plain = w.Label({10, 35, 300, 30}, "Slide right to view", align);
    auto label = w.Label({10, 35, 300, 30}, "Slide right to view", align);
    const qvt::Image reference = RenderView(*plain);
    // The text's natural width, measured in the label's own coordinates, like the rendered label
    // images.
    const double tw = label->SizeThatFits({0, 0}).width;
    // Where the text begins inside the 300-point label. For a 180-point text centred, x is
    // ceil(150 - 90) = 60, so the start centre must fall between 60 and 150 and the end centre
    // between 150 and 240.
    const double x = align == TextAlignment::kLeft ? 0 : align == TextAlignment::kCenter ? std::ceil(150 - tw / 2) : 300 - tw;
    label->startAnimating();
    w.Ticks(12);  // the spot at the text's start (-0.0125)
    const Light start = Difference(RenderView(*label), reference);
    w.Ticks(25);  // at its end (1.003)
    const Light end = Difference(RenderView(*label), reference);
    EXPECT_GT(start.centre_x, x) << static_cast<int>(align);
    EXPECT_LT(start.centre_x, x + tw / 2) << static_cast<int>(align);
    EXPECT_GT(end.centre_x, x + tw / 2) << static_cast<int>(align);
    EXPECT_LT(end.centre_x, x + tw) << static_cast<int>(align);
    // Resting past the text, the sweep's last frame stays.
    w.Ticks(12);  // tick 49: 1.49
    const qvt::Image last = RenderView(*label);
    // Eight more ticks stay inside the 12-tick rest that follows tick 49. The image must not
    // change, and the drawn point stays at the value from tick 49.
    w.Ticks(8);
    EXPECT_EQ(Difference(RenderView(*label), last).total, 0) << static_cast<int>(align);
    EXPECT_NEAR(label->shownSpotlightPoint(), -0.5 + 49 * CUSFlashLabel::kSpotStep, 1e-9);
  }
}

// The mask is sized from the frame only at start. A frame change while running leaves it alone,
// and only a restart picks up the new 300 by 40.
TEST(FlashLabelTest, TheMaskKeepsTheSizeTheLabelHadWhenItStarted) {
  World w;
  auto label = w.Label({10, 35, 200, 30});
  EXPECT_EQ(label->maskSize(), Size{});
  label->startAnimating();
  EXPECT_EQ(label->maskSize(), (Size{200, 30}));
  label->SetFrame({10, 35, 300, 40});
  w.Ticks(3);
  EXPECT_EQ(label->maskSize(), (Size{200, 30}));
  label->stopAnimating();
  label->startAnimating();
  EXPECT_EQ(label->maskSize(), (Size{300, 40}));
}

// Checks every 12 ticks, four times, so both the sweep and the rest are covered; with no text,
// nothing lights.
TEST(FlashLabelTest, AnEmptyTextLightsNothing) {
  World w;
  auto plain = w.Label({10, 35, 300, 30}, "");
  auto label = w.Label({10, 35, 300, 30}, "");
  const qvt::Image reference = RenderView(*plain);
  label->startAnimating();
  for (int i = 0; i < 4; ++i) {
    w.Ticks(12);
    EXPECT_EQ(Difference(RenderView(*label), reference).total, 0);
  }
}

// The tick counts add up to 12, 25 and 38 ticks, the three spot positions named below. Each frame
// is rendered from the stage at scale 2 on a dark background.
TEST(FlashLabelTest, PicturesOfTheMovingSpot) {
  World w;
  w.stage->SetBackgroundColor(Color::RGB(32, 32, 32));
  auto label = w.Label({60, 35, 200, 30});
  label->startAnimating();
  int frame = 0;
  for (int ticks : {12, 13, 13}) {  // the spot at the start, the middle and the end of the text
    w.Ticks(ticks);
    SavePicture(RenderView(*w.stage, 2), FlashPictureDir() / ("flash_label_" + std::to_string(++frame) + ".png"));
  }
  EXPECT_EQ(frame, 3);
}

}  // namespace
