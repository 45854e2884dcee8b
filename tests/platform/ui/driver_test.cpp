/*
 * Checks the test driver itself against a settings-like screen: its text dump, its path syntax for
 * finding views, its refusal to tap covered or untouchable views, its manual clock and the
 * localized string table. SampleScreen builds its views in ViewDidLoad, and every check reads them
 * only after the screen has been set as the driver's root. Texts appear localized in the dump and
 * in Text, while paths can also match a view by its localization key in brackets.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/bundle.h"
#include "platform/core/files.h"
#include "sample_screens.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt::ui;
using sample::BarScreen;
using ::testing::HasSubstr;

// A settings-like screen: a bar with Done, a status label, a switch, a
// slider, a segmented control and a spinner.
class SampleScreen : public BarScreen {
 public:
  SampleScreen() : BarScreen("Settings", nullptr) {}
  // The base class runs first so that bar() and its top item exist before the Done button is
  // placed on it.
  void ViewDidLoad() override {
    BarScreen::ViewDidLoad();
    auto done = std::make_shared<Button>(Rect(0, 0, 48, 40));
    done->SetTitle(Localized("loc_Done"));
    done->title_label().SetFont(Font::BoldSystem(17));
    done->SetTitleColor(Color::Green(), ControlStates::kHighlighted);
    // The screen is the target's owner, and saves counts each tap that reaches the button.
    done->AddTarget(this, ControlEvent::kTouchUpInside, [this] { ++saves; });
    // In the dump the button appears inside the NavigationBar at (264,22), keeping its 48 by 40
    // size.
    bar().top_item()->SetRightBarButtonItem(std::make_shared<BarButtonItem>(done));

    auto status = std::make_shared<Label>(Rect(15, 80, 290, 20), Localized("loc_DeviceStatusConnected"));
    status->SetTag(2);
    status->SetFont(Font::System(14));
    status->SetTextColor(Color::RGB(100, 185, 56));
    view()->AddSubview(status);

    auto push = std::make_shared<Switch>(Rect(254, 110, 0, 0));
    push->SetTag(100);
    push->SetOn(true);
    view()->AddSubview(push);

    auto volume = std::make_shared<Slider>(Rect(15, 160, 290, 31));
    volume->SetMaximumValue(100);
    volume->SetValue(50);
    view()->AddSubview(volume);

    auto mode = std::make_shared<SegmentedControl>(
        std::vector<std::string>{Localized("loc_HD"), Localized("loc_SD"), Localized("loc_Fluent")},
        Rect(25, 210, 270, 40));
    mode->SetSelectedSegmentIndex(0);
    view()->AddSubview(mode);

    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray);
    // Centering a 20 by 20 indicator at (160,300) puts its frame at (150,290), as the dump
    // expects.
    spinner->SetCenter({160, 300});
    spinner->StartAnimating();
    view()->AddSubview(spinner);

    // A hidden view is left out of the default dump and out of path lookups, but shows with
    // include_hidden.
    auto hidden = std::make_shared<Label>(Rect(15, 400, 290, 20), "not shown");
    hidden->SetHidden(true);
    view()->AddSubview(hidden);
  }
  int saves = 0;
};

// The dump is the screen as a person reads it; it must stay exactly this.
TEST(Driver, TextDumpOfASampleScreenIsStableAndReadable) {
  Driver d;
  auto screen = std::make_shared<SampleScreen>();
  d.SetRoot(screen);
  // Each line is type, optional #tag, text in quotes, frame as x,y,width,height and properties;
  // children are indented two spaces under their parent.
  const std::string expected =
      "Window (0,0,320,568) key\n"
      "  View <SampleScreen> (0,0,320,568) bg=#FFFFFF\n"
      "    NavigationBar (0,0,320,64) background=index_top_bg tint=#FFFFFF\n"
      "      Button \"Back\" (8,27,54,30) font=system 17 color=#FFFFFF\n"
      "      Label \"Settings\" (100,27,120,30) font=bold 20 color=#FFFFFF align=center\n"
      "      Button \"Done\" (264,22,48,40) font=bold 17 color=#FFFFFF\n"
      "    Label#2 \"Online\" (15,80,290,20) font=system 14 color=#64B938\n"
      "    Switch#100 (254,110,51,31) on\n"
      "    Slider (15,160,290,31) value=50 range=0..100\n"
      "    SegmentedControl \"HD|SD|Smooth\" (25,210,270,40) selected=0\n"
      "    ActivityIndicator (150,290,20,20) spinning\n";
  EXPECT_EQ(d.Dump(), expected);
  // A second dump must match exactly, so dumping changes no state.
  EXPECT_EQ(d.Dump(), expected);  // and the same again

  DumpOptions all;
  all.include_hidden = true;
  all.frames = false;
  // Without frames the line has no rectangle; the dump starts at the screen's view, so its
  // children are indented by two spaces.
  EXPECT_THAT(d.Dump(screen->view().get(), all), HasSubstr("\n  Label \"not shown\" hidden font=system 17"));
}

TEST(Driver, PathsFindViewsByTypeTagTextAndScreen) {
  Driver d;
  auto screen = std::make_shared<SampleScreen>();
  d.SetRoot(screen);
  EXPECT_EQ(d.Get<Label>("#2").text(), "Online");
  EXPECT_EQ(d.Text("Label#2"), "Online");
  // A bracketed key matches the view whose text came from that key, so both paths return the same
  // label.
  EXPECT_EQ(&d.Get("[loc_DeviceStatusConnected]"), &d.Get("#2"));
  EXPECT_EQ(d.FindAll("NavigationBar/Button").size(), 2u);
  EXPECT_EQ(d.FindAll("Control").size(), 5u);  // back, Done, switch, slider, segments
  EXPECT_TRUE(d.Exists("<SampleScreen>/NavigationBar/[loc_Done]"));
  EXPECT_FALSE(d.Exists("<OtherScreen>"));
  EXPECT_FALSE(d.Exists("[not shown]"));  // hidden views are not found
  EXPECT_FALSE(d.Exists("Button/Label"));  // a button's own label is part of it
  // Get<T> throws when the found view is not of the requested type, and Find throws on the
  // unclosed bracket.
  EXPECT_THROW(d.Get<Switch>("#2"), DriverError);
  EXPECT_THROW(d.Find("Button[Done"), DriverError);

  d.Tap("Button[loc_Done]");
  EXPECT_EQ(screen->saves, 1);

  // A view laid over the button keeps it from being tapped.
  auto cover = std::make_shared<View>(Rect(200, 0, 120, 100));
  d.window().AddSubview(cover);
  // Tap refuses a view whose touch point another view would receive, and its error names the
  // covering view and appends the window's dump.
  try {
    d.Tap("Button[loc_Done]");
    FAIL() << "the covered button was tapped";
  } catch (const DriverError& e) {
    EXPECT_THAT(e.what(), HasSubstr("covered by View"));
    EXPECT_THAT(e.what(), HasSubstr("--- the window shows:"));
  }
  EXPECT_EQ(screen->saves, 1);
  // A window that takes no touches (a HUD with Enabled NO) lets nothing through.
  cover->RemoveFromSuperview();
  // With the window refusing touches, no view can be tapped, so the tap throws and saves stays at
  // 1.
  d.window().SetUserInteractionEnabled(false);
  EXPECT_THROW(d.Tap("Button[loc_Done]"), DriverError);
}

TEST(Driver, TimeMovesOnlyWhenTheTestSaysSo) {
  Driver d;
  int fired = 0;
  d.loop().PerformAfter(2s, [&] { ++fired; });
  // Running until idle runs pending work without moving the clock, so the delayed block has not
  // fired.
  d.RunUntilIdle();
  EXPECT_EQ(fired, 0);
  d.Advance(2s);
  EXPECT_EQ(fired, 1);
  // The driver's clock starts at the epoch, so after the single advance it reads exactly two
  // seconds.
  EXPECT_EQ(d.clock().Now().time_since_epoch(), qvt::Duration(2s));
}

TEST(Localization, EveryKeyHasAnEnglishTextAndAMissingKeyShowsItself) {
  auto path = qvt::Bundle::Main().PathForResource("en.lproj/InfoPlist.strings");
  ASSERT_TRUE(path);
  const auto bytes = qvt::ReadTextFile(*path);
  ASSERT_TRUE(bytes);
  std::string error;
  // The parser returns an empty result and fills error on a parse failure, which the assertion
  // message shows.
  auto table = qvt::ParseStringsTable(*bytes, &error);
  ASSERT_TRUE(table) << error;
  EXPECT_GT(table->size(), 480u);
  for (const auto& [key, text] : *table) {
    EXPECT_TRUE(key.starts_with("loc_")) << key;
    EXPECT_FALSE(text.empty()) << key;
    // A text must not begin with "loc_", as it would if a key had been copied in as its text.
    EXPECT_NE(text.find("loc_"), 0u) << key;
  }
  // Keys made of a prefix and a number, as the count-down pages build them.
  for (int n = 0; n <= 15; ++n) {
    // Pages build keys from a prefix and a number from 0 to 15, so each key must exist and its
    // text must contain the number.
    const std::string text = Localized("loc_CountDown" + std::to_string(n));
    EXPECT_NE(text.find(std::to_string(n)), std::string::npos) << text;
  }
  EXPECT_EQ(Localized("loc_Back"), "Back");
  EXPECT_EQ(Localized("loc_Determine"), "OK");
  // A key missing from the table comes back as the key itself.
  EXPECT_EQ(Localized("loc_NoSuchKey"), "loc_NoSuchKey");
}

}  // namespace
