// The text-fit check finds what a person would see wrong and nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "testing/screen_world/text_fit.h"

namespace {

using namespace qvt::ui;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Builds a label with the given frame and text in the system font at `size` points (17 by
// default), so each case sets only what it tests.
std::shared_ptr<Label> Text(Rect frame, std::string text, double size = 17) {
  auto label = std::make_shared<Label>(frame, std::move(text));
  label->SetFont(Font::System(size));
  return label;
}

// Each case builds views under a fresh root and lets the driver settle. It then requires
// TextFitProblems to report exactly the expected number of problems, in order, each starting with
// its expected prefix.
TEST(TextFit, FindsCutShrunkOverlappingAndOffScreenTextsAndControls) {
  struct Case {
    const char* what;
    std::function<void(View& root)> build;
    // An empty list means the built views must produce no problem at all.
    std::vector<std::string> found;  // the start of each problem, in order
  };
  const Case cases[] = {
      {"texts that fit", [](View& root) {
         root.AddSubview(Text({10, 100, 200, 30}, "Front door"));
         root.AddSubview(Text({10, 130, 200, 30}, "Online"));
       }, {}},
      {"a cut text", [](View& root) { root.AddSubview(Text({10, 100, 60, 30}, "Default user name")); },
       {"cut: Label \"Default user name\" shown \"Defa…\""}},
      {"shrunk to the floor and still cut", [](View& root) {
         // The label may shrink its font, but not below 10 points. The text still does not fit at
         // that size, so it is expected to be reported as cut rather than as shrunk.
         auto label = Text({10, 100, 60, 30}, "Default user name");
         label->SetAdjustsFontSizeToFitWidth(true);
         label->SetMinimumFontSize(10);
         root.AddSubview(label);
       }, {"cut: Label"}},
      {"shrunk below the floor", [](View& root) {
         // No minimum font size is set here. The expected report is a shrink down to a named point
         // size instead of a cut.
         auto label = Text({10, 100, 60, 30}, "Default user name");
         label->SetAdjustsFontSizeToFitWidth(true);
         root.AddSubview(label);
       }, {"shrunk to 7.3 pt: Label"}},
      {"two texts over each other", [](View& root) {
         // The second frame starts at x 60, y 105, inside the first one's 10 to 210 by 100 to 130.
         // Only the later-added label is expected to be named as overlapping.
         root.AddSubview(Text({10, 100, 200, 30}, "Recording:2026-12-13"));
         root.AddSubview(Text({60, 105, 180, 30}, "2026-12-12"));
       }, {"overlaps: Label \"2026-12-12\""}},
      {"a badge over a text", [](View& root) {
         root.AddSubview(Text({10, 100, 200, 30}, "Recording:2026-12-13"));
         // The same overlap as the case above, but the badge has an opaque background. Since it
         // covers the text beneath it, no problem is expected.
         auto badge = Text({60, 105, 180, 30}, "2026-12-12");
         badge->SetBackgroundColor(Color::White());
         root.AddSubview(badge);
       }, {}},
      {"a placeholder wider than its field", [](View& root) {
         // Both fields have the same 185-point width. Only the longer placeholder is expected to
         // be reported, so the check measures each field's own text.
         auto field = std::make_shared<TextField>(Rect(120, 100, 185, 34));
         field->SetBorderStyle(TextBorderStyle::kRoundedRect);
         field->SetPlaceholder("Please enter a new password");
         root.AddSubview(field);
         auto fits = std::make_shared<TextField>(Rect(120, 140, 185, 34));
         fits->SetBorderStyle(TextBorderStyle::kRoundedRect);
         fits->SetPlaceholder("Enter a new password");
         root.AddSubview(fits);
       }, {"cut placeholder: TextField"}},
      {"a text and a button off the screen", [](View& root) {
         // The label spans x 280 to 380 and the button starts at x -2, left of the origin. Each is
         // expected to be reported once, label first.
         root.AddSubview(Text({280, 100, 100, 30}, "Record"));
         root.AddSubview(std::make_shared<Button>(Rect(-2, 300, 100, 100)));
       }, {"off the screen: Label \"Record\"", "off the screen: Button"}},
      {"hidden, transparent and scrolled-away views", [](View& root) {
         // At 30 points wide this label would be cut. Because it is hidden, no problem is expected
         // from it.
         auto hidden = Text({10, 100, 30, 30}, "Default user name");
         hidden->SetHidden(true);
         root.AddSubview(hidden);
         auto faded = Text({10, 100, 30, 30}, "Default user name");
         // An alpha of zero is expected to exempt the label the same way hidden does.
         faded->SetAlpha(0);
         root.AddSubview(faded);
         // The scroll view shows 100 points of a 1000-point-tall content. A row at y 250 lies
         // wholly below that viewport, and a row at y 90 to 120 straddles its bottom edge. Neither
         // is expected to be reported.
         auto scroll = std::make_shared<ScrollView>(Rect(0, 200, 320, 100));
         scroll->SetContentSize({320, 1000});
         scroll->AddSubview(Text({10, 250, 300, 30}, "A row far down"));
         scroll->AddSubview(Text({10, 90, 300, 30}, "A row half shown"));
         root.AddSubview(scroll);
       }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver driver;
    // The root covers the window's bounds and is attached before the case builds into it, so the
    // case frames are measured within the window.
    auto root = std::make_shared<View>(driver.window().bounds());
    driver.window().AddSubview(root);
    c.build(*root);
    // Pending driver work runs before measuring, so the check sees the settled views.
    driver.RunUntilIdle();
    const std::vector<std::string> found = screen_world::TextFitProblems(driver.window());
    // Checking the count first, with a fatal assert, keeps the index loop below from reading past
    // c.found. The message prints every problem found.
    ASSERT_EQ(found.size(), c.found.size()) << ::testing::PrintToString(found);
    // StartsWith lets an expectation name only the leading part of a message, such as "cut:
    // Label".
    for (size_t i = 0; i < found.size(); ++i) EXPECT_THAT(found[i], ::testing::StartsWith(c.found[i]));
  }
}

}  // namespace
