#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text.h"

namespace {

using namespace qvt::ui;
using ::testing::ElementsAre;

struct WidthCase {
  const char* text;
  Font font;
  double width;
};

// Exact widths from the table: the same on every machine and every run.
TEST(TextMetrics, WidthsComeFromTheTable) {
  const WidthCase cases[] = {
      {"", Font::System(17), 0},
      {"Back", Font::System(17), (667 + 556 + 500 + 500) * 17 / 1000.0},
      {"Done", Font::BoldSystem(17), (722 + 611 + 611 + 556) * 17 / 1000.0},
      {"iiii", Font::System(10), 8.88},
      {"WWWW", Font::System(10), 37.76},
      {"设备列表", Font::System(14), 56},       // four wide characters, one em each
      {"é", Font::System(20), 11.12},            // other characters: 0.556 em
      {"a\nb", Font::System(10), 11.12},         // line feeds take no width
      {"\xFF", Font::System(10), 5.56},          // a broken byte counts as one character
      {"Helvetica-Bold", Font::Named("Helvetica-Bold", 10), 69.46},
  };
  for (const WidthCase& c : cases) {
    EXPECT_NEAR(TextWidth(c.text, c.font), c.width, 1e-9) << c.text;
  }
  EXPECT_EQ(Font::System(14).LineHeight(), 14 * 6 / 5.0);
}

TEST(TextMetrics, WrapsAtSpacesAndAroundWideCharactersAndCutsLongWords) {
  const Font f = Font::System(10);  // "aaaa" is 22.24 wide, a space 2.78
  TextLayout l = LayoutText("aaaa aaaa aaaa", f, 50);
  EXPECT_THAT(l.lines, ElementsAre("aaaa aaaa", "aaaa"));
  EXPECT_NEAR(l.size.width, 47.26, 1e-9);
  EXPECT_NEAR(l.size.height, 24, 1e-9);
  EXPECT_FALSE(l.truncated);

  l = LayoutText("aaaaaaaaaaaa", f, 30);  // no space: cut between characters
  EXPECT_THAT(l.lines, ElementsAre("aaaaa", "aaaaa", "aa"));

  l = LayoutText("设备设备设备", Font::System(10), 25);  // wide characters break anywhere
  EXPECT_THAT(l.lines, ElementsAre("设备", "设备", "设备"));

  l = LayoutText("one\n\ntwo\n", f, 0);
  EXPECT_THAT(l.lines, ElementsAre("one", "", "two", ""));

  // Limited lines: the last one shown ends in an ellipsis that fits.
  l = LayoutText("aaaa aaaa aaaa", f, 50, 1);
  EXPECT_TRUE(l.truncated);
  EXPECT_THAT(l.lines, ElementsAre("aaaa aa…"));
  EXPECT_LE(l.size.width, 50);
}

TEST(TextMetrics, MeasuringLikeTheToast) {
  // The toast's label: 14-point bold within the screen width less 40.
  const Size one_line = MeasureText("Saved", Font::BoldSystem(14), {280, 9999});
  EXPECT_NEAR(one_line.width, (667 + 556 + 556 + 556 + 611) * 14 / 1000.0, 1e-9);
  EXPECT_NEAR(one_line.height, 16.8, 1e-9);
  // 21 bold Ws fill a line; the last 18 and the x-word do not fit together.
  const Size four = MeasureText(std::string(60, 'W') + " " + std::string(10, 'x'), Font::BoldSystem(14), {280, 9999});
  EXPECT_NEAR(four.height, 4 * 16.8, 1e-9);
  EXPECT_NEAR(four.width, 21 * 0.944 * 14, 1e-9);
  // A height limit keeps the lines that fit.
  const Size cut = MeasureText("a\nb\nc\nd", Font::System(10), {100, 30});
  EXPECT_NEAR(cut.height, 24, 1e-9);
}

TEST(TextMetrics, AttributedRunsMeasureInTheirOwnFonts) {
  AttributedText t("Seconds left: 15");
  t.SetFont(0, t.text.size(), Font::BoldSystem(18)).SetColor(0, t.text.size(), Color::Gray());
  t.SetFont(14, 2, Font::BoldSystem(30)).SetColor(14, 2, Color::RGB(30, 144, 134));
  EXPECT_EQ(t.FontAt(15, Font::System(17)), Font::BoldSystem(30));
  EXPECT_EQ(t.FontAt(3, Font::System(17)), Font::BoldSystem(18));
  EXPECT_EQ(t.ColorAt(14, Color::Black()), Color::RGB(30, 144, 134));
  const Size s = MeasureText(t, Font::System(17));
  const double head = TextWidth("Seconds left: ", Font::BoldSystem(18));
  EXPECT_NEAR(s.width, head + 2 * 0.556 * 30, 1e-9);
  EXPECT_NEAR(s.height, 36, 1e-9);  // the tallest run sets the line
}

TEST(Label, SizeToFitShrinkAndTruncation) {
  Label title(Rect(0, 0, 120, 30), "Device list");
  title.SetFont(Font::BoldSystem(20));
  title.SizeToFit();
  EXPECT_EQ(title.frame(), Rect(0, 0, 99, 24));  // 98.94 wide, rounded up

  Label name(Rect(0, 0, 100, 20), "A long device name here");
  name.SetFont(Font::System(17));
  EXPECT_TRUE(name.ShownLayout().truncated);
  EXPECT_EQ(name.ShownLayout().lines.front(), "A long dev…");
  name.SetAdjustsFontSizeToFitWidth(true);
  EXPECT_DOUBLE_EQ(name.EffectiveFontSize(), 9);  // 17 x 100 / 188.04, down to a tenth
  EXPECT_FALSE(name.ShownLayout().truncated);
  name.SetMinimumScaleFactor(0.75);
  EXPECT_DOUBLE_EQ(name.EffectiveFontSize(), 12.7);
  EXPECT_TRUE(name.ShownLayout().truncated);

  // "one two three" | "four five six" | "seven eight" in 100 points.
  Label message(Rect(0, 0, 100, 0), "one two three four five six seven eight");
  message.SetNumberOfLines(0);
  message.SetFont(Font::System(14));
  EXPECT_EQ(message.SizeThatFits({100, 0}), (Size{85, 51}));
  message.SetNumberOfLines(2);
  EXPECT_EQ(message.SizeThatFits({100, 0}), (Size{85, 34}));
}

// Shrinking stops at a floor in points; a label of several lines shrinks
// until no word is broken inside and no line is left out; a button's title
// of several lines wraps within the button.
TEST(Label, ShrinkFloorAndShrinkingOverSeveralLines) {
  struct Case {
    const char* text;
    Size size;
    int lines;
    double shown_size;
    size_t shown_lines;
    bool truncated;
  };
  const Case cases[] = {
      {"A long device name here", {100, 20}, 1, 10, 1, true},  // 9 without the floor
      {"Emergency", {70, 40}, 0, 13.8, 1, false},              // one word, 70.8 wide at 14
      {"1Not connected", {70, 40}, 0, 14, 2, false},          // wraps, no need to shrink
      {"Wrong user name or password", {120, 34}, 2, 14, 2, false},
      {"Wrong user name or password here too", {120, 34}, 2, 13.1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Label label(Rect({0, 0}, c.size), c.text);
    label.SetFont(Font::System(c.lines == 1 ? 17 : 14));
    label.SetNumberOfLines(c.lines);
    label.SetAdjustsFontSizeToFitWidth(true);
    label.SetMinimumFontSize(10);
    EXPECT_DOUBLE_EQ(label.EffectiveFontSize(), c.shown_size);
    const TextLayout shown = label.ShownLayout();
    EXPECT_EQ(shown.lines.size(), c.shown_lines);
    EXPECT_EQ(shown.truncated, c.truncated);
  }

  Button button(Rect(0, 0, 70, 40));
  button.SetTitle("1Not connected");
  button.title_label().SetFont(Font::System(14));
  button.title_label().SetNumberOfLines(0);
  button.LayoutIfNeeded();
  button.LayoutSubviews();
  EXPECT_THAT(button.title_label().ShownLayout().lines, ::testing::ElementsAre("1Not", "connected"));
  EXPECT_LE(button.title_label().frame().MaxY(), 40);
}

}  // namespace
