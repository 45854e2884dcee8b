// The picture viewer's geometry on a 375 x 667 screen.
#include <gtest/gtest.h>

#include "app/records/viewer_geometry.h"

namespace {

using namespace qvt::viewer_geometry;
using qvt::ui::Rect;
using qvt::ui::Size;

constexpr Size kScreen{375, 667};

void ExpectRect(const Rect& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.x(), x, 0.01);
  EXPECT_NEAR(r.y(), y, 0.01);
  EXPECT_NEAR(r.width(), w, 0.01);
  EXPECT_NEAR(r.height(), h, 0.01);
}

TEST(ViewerGeometry, OpensAtThePicturesSizeOrTheScreensWidthCentred) {
  ExpectRect(OpenFrame({320, 240}, kScreen), 27.5, 213.5, 320, 240);
  ExpectRect(OpenFrame({1280, 720}, kScreen), 0, (667 - 210.9375) / 2, 375, 210.9375);
  ExpectRect(OpenFrame({375, 100}, kScreen), 0, 283.5, 375, 100);
  // Nothing to show opens at nothing, without dividing by zero.
  ExpectRect(OpenFrame({0, 0}, kScreen), 187.5, 333.5, 0, 0);
}

TEST(ViewerGeometry, APinchScalesAboutTheCentreAndSpringsBackWhenItEnds) {
  const Rect open = OpenFrame({320, 240}, kScreen);
  const Size original = open.size;

  // Smaller than the opening size: back to it, centred.
  const Rect small = Pinched(Pinched(open, 0.8), 0.9);
  ExpectRect(small, 27.5 + 160 * (1 - 0.72), 213.5 + 120 * (1 - 0.72), 320 * 0.72, 240 * 0.72);
  auto steps = PinchEndCorrections(small, original, kScreen);
  ASSERT_FALSE(steps.empty());
  ExpectRect(steps.back(), 27.5, 213.5, 320, 240);

  // Larger, still narrower than the screen and moved: centred across, and
  // vertically since it is not taller than the screen.
  Rect larger = Pinched(open, 1.1);
  larger.origin.x -= 12;
  larger.origin.y += 40;
  steps = PinchEndCorrections(larger, original, kScreen);
  ASSERT_EQ(steps.size(), 2u);
  ExpectRect(steps[0], (375 - 352) / 2.0, larger.y(), 352, 264);
  ExpectRect(steps[1], (375 - 352) / 2.0, (667 - 264) / 2.0, 352, 264);

  // Wider than the screen with its left edge inside: to x 0, centred
  // vertically.
  steps = PinchEndCorrections(Rect(20, 100, 640, 480), original, kScreen);
  ASSERT_EQ(steps.size(), 1u);
  ExpectRect(steps[0], 0, (667 - 480) / 2.0, 640, 480);

  // Beyond the top left with its right and bottom edges inside: pulled to
  // the right and bottom edges.
  steps = PinchEndCorrections(Rect(-400, -300, 700, 900), original, kScreen);
  ASSERT_EQ(steps.size(), 1u);
  ExpectRect(steps[0], 375 - 700, 667 - 900, 700, 900);

  // The opening size itself needs nothing.
  EXPECT_TRUE(PinchEndCorrections(open, original, kScreen).empty());
}

TEST(ViewerGeometry, APanMovesOnlyAPictureWiderThanTheScreenAndSpringsBackToTheEdges) {
  // Not wider than the screen: it stays put, the pan's end included.
  const Rect narrow = OpenFrame({320, 240}, kScreen);
  ExpectRect(Panned(narrow, {80, 50}, kScreen), 27.5, 213.5, 320, 240);
  EXPECT_TRUE(PanEndCorrections(narrow, kScreen).empty());

  // Wider, not taller: moves across only; pulled right past the left edge
  // it springs back to x 0.
  const Rect wide(-100, 200, 600, 300);
  const Rect moved = Panned(wide, {150, 40}, kScreen);
  ExpectRect(moved, 50, 200, 600, 300);
  auto steps = PanEndCorrections(moved, kScreen);
  ASSERT_EQ(steps.size(), 1u);
  ExpectRect(steps[0], 0, 200, 600, 300);

  // Pulled left past the right edge: the right edges meet.
  steps = PanEndCorrections(Panned(wide, {-200, 0}, kScreen), kScreen);
  ASSERT_EQ(steps.size(), 1u);
  ExpectRect(steps[0], 375 - 600, 200, 600, 300);

  // Wider and taller: moves both ways and springs back on both.
  const Rect big(-50, -50, 800, 1000);
  const Rect down = Panned(big, {100, 120}, kScreen);
  ExpectRect(down, 50, 70, 800, 1000);
  steps = PanEndCorrections(down, kScreen);
  ASSERT_EQ(steps.size(), 2u);
  ExpectRect(steps[0], 0, 70, 800, 1000);
  ExpectRect(steps[1], 0, 0, 800, 1000);
  steps = PanEndCorrections(Panned(big, {-500, -400}, kScreen), kScreen);
  ASSERT_EQ(steps.size(), 2u);
  ExpectRect(steps[1], 375 - 800, 667 - 1000, 800, 1000);
}

}  // namespace
