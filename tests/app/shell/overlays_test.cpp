// The overlays every screen may use: the toast, the HUD on the window and
// the date sheet, through ui::Driver on a manual clock. Their pictures over
// the app's tabs are saved by pieces_pictures_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/bl_date_picker_view.h"
#include "app/shell/mytoast.h"
#include "app/shell/vep_hud.h"
#include "platform/ui/driver.h"
#include "platform/ui/ui.h"

namespace {

using namespace qvt;
using namespace qvt::ui;

// The toasts among the window's direct subviews, back to front, so a later toast comes after an
// earlier one.
std::vector<mytoast*> Toasts(Driver& d) {
  std::vector<mytoast*> out;
  for (const auto& v : d.window().subviews()) {
    if (auto* t = dynamic_cast<mytoast*>(v.get())) out.push_back(t);
  }
  return out;
}

// ---------------------------------------------------------------- toast

TEST(ToastTest, AOneLineBoxIs38HighWithItsLowerEdge65AboveTheBottom) {
  // 465 is 568 - 65 - 38. The box spans the 300 points between 10-point margins.
  Driver d({320, 568});
  mytoast::showWithText("Saved to the album");
  auto toasts = Toasts(d);
  ASSERT_EQ(toasts.size(), 1u);
  mytoast& toast = *toasts[0];
  EXPECT_EQ(toast.frame(), Rect(10, 465, 300, 38));
  EXPECT_EQ(toast.alpha(), 1);  // the fade-in's end value, at once
  EXPECT_EQ(toast.corner_radius(), 10);
  EXPECT_EQ(toast.background_color(), Color::Black().WithAlpha(0.8));
  ASSERT_EQ(toast.subviews().size(), 1u);
  auto& label = dynamic_cast<Label&>(*toast.subviews()[0]);
  EXPECT_EQ(label.font(), Font::System(14));
  EXPECT_EQ(label.text_color(), Color::White());
  // Measured in bold 14 within 280 points: its width plus 10, centred.
  const Size measured = MeasureText("Saved to the album", Font::BoldSystem(14), {280, 9999});
  EXPECT_EQ(label.frame().size, Size(measured.width + 10, measured.height));
  EXPECT_DOUBLE_EQ(label.frame().origin.x, std::floor((300 - measured.width - 10) / 2));
  EXPECT_EQ(label.ShownLayout().lines.size(), 1u);
}

// The box grows upward by whole lines: three lines of bold-14 height plus 20. Its top is floored,
// so its bottom lands within 1 point of 65 above the screen's edge.
TEST(ToastTest, ALongTextGrowsUpwardLineByLine) {
  Driver d({320, 568});
  const std::string text =
      "The recording could not be saved because the phone has no room left for it; free some space and try again";
  mytoast::showWithText(text);
  auto toasts = Toasts(d);
  ASSERT_EQ(toasts.size(), 1u);
  const Rect box = toasts[0]->frame();
  const auto& label = dynamic_cast<Label&>(*toasts[0]->subviews()[0]);
  ASSERT_EQ(label.ShownLayout().lines.size(), 3u);
  EXPECT_DOUBLE_EQ(box.height(), 3 * Font::BoldSystem(14).LineHeight() + 20);
  EXPECT_EQ(box.MinY(), std::floor(568 - box.height() - 65));
  EXPECT_NEAR(box.MaxY(), 568 - 65, 1);
  // Nothing of the text is cut in the regular face it is drawn in.
  EXPECT_FALSE(label.ShownLayout().truncated);
}

// The 38-point height is kept even when there is no text to measure.
TEST(ToastTest, AnEmptyTextGivesThe38PointBox) {
  Driver d({320, 568});
  mytoast::showWithText("");
  ASSERT_EQ(Toasts(d).size(), 1u);
  EXPECT_EQ(Toasts(d)[0]->frame(), Rect(10, 465, 300, 38));
}

// The second toast takes the same frame and lies above the first. Each is removed exactly 2
// seconds after its own show: the first at 2.0 seconds, the second at 2.5.
TEST(ToastTest, TwoToastsStackAndEachLeavesTwoSecondsAfterItBegan) {
  Driver d({320, 568});
  mytoast::showWithText("first");
  d.Advance(Seconds(0.5));
  mytoast::showWithText("second");
  auto toasts = Toasts(d);
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[0]->frame(), toasts[1]->frame());  // the second on top of the first
  EXPECT_EQ(toasts[1]->subviews()[0]->DisplayText(), "second");

  d.Advance(Seconds(1.49));  // 1.99 s after the first began
  EXPECT_EQ(Toasts(d).size(), 2u);
  // This reaches 2.0 seconds after the first toast began.
  d.Advance(Seconds(0.01));
  ASSERT_EQ(Toasts(d).size(), 1u);
  EXPECT_EQ(Toasts(d)[0]->subviews()[0]->DisplayText(), "second");
  d.Advance(Seconds(0.49));
  EXPECT_EQ(Toasts(d).size(), 1u);
  // This reaches 2.0 seconds after the second toast began: 1.49 + 0.01 + 0.49 + 0.01.
  d.Advance(Seconds(0.01));
  EXPECT_TRUE(Toasts(d).empty());
}

// Like the fade-in, the hide sets its end alpha at once while its animation is still pending. The
// toast does not catch taps meant for the button under it.
TEST(ToastTest, TheToastFadesInThenOutAndLetsTouchesThrough) {
  Driver d({320, 568});
  int taps = 0;
  auto button = std::make_shared<Button>(Rect(0, 400, 320, 160));
  button->AddTarget(nullptr, ControlEvent::kTouchUpInside, [&] { ++taps; });
  d.window().AddSubview(button);
  mytoast::showWithText("hello");
  EXPECT_EQ(PendingAnimationCount(), 1);  // "show"
  d.Tap(*button);  // under the toast
  EXPECT_EQ(taps, 1);
  d.Advance(Seconds(1.2));
  EXPECT_EQ(Toasts(d)[0]->alpha(), 0);  // "hide" has begun
  EXPECT_EQ(PendingAnimationCount(), 1);
}

TEST(ToastTest, NothingShowsWithoutAKeyWindow) {
  Driver d({320, 568});
  { std::make_shared<Window>()->MakeKeyAndVisible(); }  // the key window is gone
  ASSERT_EQ(Application::Shared().key_window(), nullptr);
  mytoast::showWithText("nobody sees this");
  mytoast::showWithImage(ui::Image::Named("HUD_YES"));
  // Neither form adds a view or starts an animation when there is no key window.
  EXPECT_TRUE(Toasts(d).empty());
  EXPECT_EQ(PendingAnimationCount(), 0);
}

TEST(ToastTest, ThePictureFormSitsItsPicture15AboveTheBottom) {
  Driver d({320, 568});
  const ui::Image picture = ui::Image::Named("HUD_YES");
  ASSERT_FALSE(picture.empty());
  mytoast::showWithImage(picture);
  ASSERT_EQ(Toasts(d).size(), 1u);
  const mytoast& toast = *Toasts(d)[0];
  // The picture form is at least 38 high and 15 points above the bottom. A 35-point picture gives
  // a 55-point box at y floor(568 - 55 - 15) = 498.
  const double height = std::max(picture.size().height + 20, 38.0);
  EXPECT_EQ(toast.frame(), Rect(10, std::floor(568 - height - 15), 300, height));
  EXPECT_EQ(toast.corner_radius(), 5);
  EXPECT_EQ(toast.subviews()[0]->frame().size, picture.size());
}

// ---------------------------------------------------------------- HUD

class HudTest : public ::testing::Test {
 protected:
  // The HUD views are shared, so they are reset on both sides of every test to keep one test's
  // state out of the next.
  void SetUp() override { VepHUD::ResetSharedViews(); }
  void TearDown() override { VepHUD::ResetSharedViews(); }

  VepHUDBackgroundView& box() { return *VepHUDBackgroundView::shareHUDView(); }
  VepHUDImageView& picture() { return *VepHUDImageView::shareHUDView(); }
  VepHUDLabel& caption() { return *VepHUDLabel::shareHUDView(); }
  VepHUDIndicator& spinner() { return *VepHUDIndicator::shareHUDView(); }
  // The short form, with the default box.
  void Show(std::string_view text, int type, bool enabled = true) {
    VepHUD(d.window()).showHUDWithText(text, type, enabled);
  }

  Driver d{{320, 568}};
};

// What the shared views read after the steps of a case.
struct HudState {
  bool visible;
  bool loading;
  std::string caption;
  // Only the background's width is compared, so the test can tell the in-place size from the go
  // size.
  double box;  // the background's width (100 in place, 150 at the go size)
  std::string picture;
};

// Types as used here: 0 loading, 1 a picture with HUD_YES, 2 a picture with HUD_NO, 3 dismiss.
// Types 4 and -1 show nothing. A picture shown alone stays until 1.15 seconds and is hidden from
// then on. A picture over another picture is ignored, but the box jumps to the go size.
TEST_F(HudTest, TheCasesReadFromTheSharedViews) {
  struct Step {
    int type;  // -2: only let time pass
    const char* text;
    double then_wait;  // seconds
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    HudState expected;
  };
  const Case cases[] = {
      {"loading", {{0, "Clearing", 0.15}}, {true, true, "Clearing", 100, ""}},
      {"loading stays until dismissed", {{0, "Clearing", 30}}, {true, true, "Clearing", 100, ""}},
      {"loading over loading keeps the caption, at the go size",
       {{0, "first", 0.5}, {0, "second", 0.5}},
       {true, true, "first", 150, ""}},
      {"a picture over loading shrinks into place", {{0, "Clearing", 0.5}, {1, "Cleared", 0.15}},
       {true, false, "Cleared", 100, "HUD_YES"}},
      {"a picture over loading then leaves by itself", {{0, "Clearing", 0.5}, {1, "Cleared", 1.3}},
       {false, false, "Cleared", 150, "HUD_YES"}},
      {"a picture stays through its stay phase", {{2, "Failed", 1.14}}, {true, false, "Failed", 100, "HUD_NO"}},
      {"and fades from its go phase on", {{2, "Failed", 1.15}}, {false, false, "Failed", 150, "HUD_NO"}},
      {"a picture over a picture is ignored, the box jumps",
       {{1, "first", 0.5}, {2, "second", 0}},
       {true, false, "first", 150, "HUD_YES"}},
      {"and the first picture's phases run to their end", {{1, "first", 0.5}, {2, "second", 0.8}},
       {false, false, "first", 150, "HUD_YES"}},
      {"dismiss while loading", {{0, "Clearing", 1}, {3, "ignored", 0.15}}, {false, false, "", 150, ""}},
      {"dismiss while hidden", {{3, "ignored", 0.15}}, {false, false, "", 150, ""}},
      {"type 4", {{4, "four", 1}}, {false, false, "", 150, ""}},
      {"type -1", {{-1, "minus one", 1}}, {false, false, "", 150, ""}},
      {"an empty caption", {{0, "", 0.15}}, {true, true, "", 100, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from fresh shared views, so earlier cases leave no state behind.
    VepHUD::ResetSharedViews();
    for (const Step& s : c.steps) {
      Show(s.text, s.type);
      d.Advance(Seconds(s.then_wait));
    }
    EXPECT_EQ(VepHUD::IsVisible(), c.expected.visible);
    EXPECT_EQ(VepHUD::IsLoading(), c.expected.loading);
    EXPECT_EQ(caption().text(), c.expected.caption);
    EXPECT_DOUBLE_EQ(box().bounds().width(), c.expected.box);
    EXPECT_EQ(picture().image().name(), c.expected.picture);
    // The caption's alpha is only meaningful while the HUD is visible.
    if (c.expected.visible) {
      EXPECT_EQ(caption().alpha(), 1);
    }
  }
}

// The box is 100 points square, centred on the window's centre (160, 284), which gives the frame
// 110, 234. The four shared views are appended on top, in this order, above the cover.
TEST_F(HudTest, TheShortFormPlacesAHundredPointBoxInTheMiddleAboveEverything) {
  auto cover = std::make_shared<View>(d.window().bounds());
  d.window().AddSubview(cover);
  Show("Clearing", kVepHUDLoading);
  const auto& subviews = d.window().subviews();
  ASSERT_GE(subviews.size(), 5u);
  EXPECT_EQ(subviews[subviews.size() - 4].get(), &box());
  EXPECT_EQ(subviews[subviews.size() - 3].get(), &picture());
  EXPECT_EQ(subviews[subviews.size() - 2].get(), &caption());
  EXPECT_EQ(subviews[subviews.size() - 1].get(), &spinner());
  EXPECT_EQ(box().frame(), Rect(110, 234, 100, 100));
  EXPECT_EQ(box().alpha(), 1);
  EXPECT_EQ(box().corner_radius(), 5);
  EXPECT_EQ(box().bar_style(), BarStyle::kBlackTranslucent);
  EXPECT_EQ(caption().center(), Point(160, 284 + 100 / 3.5));
  EXPECT_EQ(caption().bounds().size, Size(100, 40));
  EXPECT_EQ(spinner().center(), Point(160, 284 - 100 / 6.0));
  EXPECT_EQ(picture().center(), spinner().center());
  EXPECT_EQ(picture().bounds().size, Size(35, 35));
  EXPECT_EQ(picture().alpha(), 0);
  // Another HUD call raises the views above what came since.
  d.window().AddSubview(std::make_shared<View>());
  // Even a dismiss moves the four views back to the top.
  Show("again", kVepHUDDismiss);
  EXPECT_EQ(d.window().subviews().back().get(), &spinner());
}

TEST_F(HudTest, APictureComesStaysAndGoesOnItsPhases) {
  // Long form: the bounds, the centre and the alpha, then three durations. The advances below show
  // they are the 0.5-second come, the 2-second stay and the 0.4-second go.
  VepHUD(d.window()).showHUDWithText("Saved", kVepHUDSuccess, true, {0, 0, 200, 120}, {100, 200}, 0.8, 0.5, 2,
                                      0.4);
  // Come: into place from the go size.
  EXPECT_EQ(box().bounds().size, Size(200, 120));
  EXPECT_EQ(box().center(), Point(100, 200));
  EXPECT_EQ(box().alpha(), 0.8);
  // The picture is the box size / 2.5 - 5 on each side, here 75 by 43.
  EXPECT_EQ(picture().bounds().size, Size(200 / 2.5 - 5, 120 / 2.5 - 5));
  EXPECT_EQ(picture().alpha(), 1);
  d.Advance(Seconds(0.5));
  EXPECT_DOUBLE_EQ(box().alpha(), 0.79);  // stay
  d.Advance(Seconds(2));
  EXPECT_EQ(box().alpha(), 0);  // go: growing by half as it fades
  EXPECT_EQ(box().bounds().size, Size(300, 180));
  EXPECT_EQ(PendingAnimationCount(), 1);
  d.Advance(Seconds(0.4));
  EXPECT_EQ(PendingAnimationCount(), 0);
}

// Passing NO shuts the whole window to touches, and the driver's tap throws. A dismiss with NO
// keeps it shut; only a call with YES opens it again.
TEST_F(HudTest, EnabledNoRefusesTouchesUntilACallWithYes) {
  int taps = 0;
  auto button = std::make_shared<Button>(Rect(0, 0, 320, 100));
  button->AddTarget(nullptr, ControlEvent::kTouchUpInside, [&] { ++taps; });
  d.window().AddSubview(button);
  Show("Clearing", kVepHUDLoading, false);
  EXPECT_FALSE(d.window().user_interaction_enabled());
  EXPECT_THROW(d.Tap(*button), DriverError);
  // A dismiss that passes NO keeps the window shut.
  Show("", kVepHUDDismiss, false);
  d.FinishAnimations();
  EXPECT_FALSE(VepHUD::IsVisible());
  EXPECT_THROW(d.Tap(*button), DriverError);
  Show("", kVepHUDDismiss, true);
  d.Tap(*button);
  EXPECT_EQ(taps, 1);
}

TEST_F(HudTest, TextWeightAndTheFifteenPointFontThatStays) {
  struct Case {
    const char* text;
    int weight;
  };
  const Case weights[] = {
      {"", 0},           {"a", 1},           {"ab", 1},         {"abcdefghij", 5}, {"abcdefghijk", 6},
      {"清除", 2},       {"六个汉字测试", 6}, {"é", 1},          {"清a", 2},        {"😀", 1},
      {"😀😀😀", 3},
  };
  // Each Chinese character and each emoji counts as one. Each ASCII letter or é counts as half,
  // and the total is rounded up: "abcdefghijk" is 5.5, giving 6, and "清a" is 1.5, giving 2.
  for (const Case& c : weights) EXPECT_EQ(VepHUD::textLength(c.text), c.weight) << c.text;

  // The 17-point font is kept while 17 times the weight plus 10 fits the box width.
  Show("abcdefghij", kVepHUDLoading);  // 17 x 5 + 10 = 95 < 100
  EXPECT_EQ(caption().font(), Font::System(17));
  Show("abcdefghijk", kVepHUDDismiss);  // 17 x 6 + 10 = 112
  EXPECT_EQ(caption().font(), Font::System(15));
  // Once the 15-point font is chosen, it stays, even for a short caption.
  Show("ab", kVepHUDLoading);
  EXPECT_EQ(caption().font(), Font::System(15));
  // A wider box takes longer captions in the default font.
  VepHUD::ResetSharedViews();
  // In a 120-point box, 17 x 6 + 10 = 112 fits, so the font stays at 17.
  VepHUD(d.window()).showHUDWithText("六个汉字测试", kVepHUDLoading, true, {0, 0, 120, 100}, {160, 284}, 1, 0.15, 1,
                                      0.15);
  EXPECT_EQ(caption().font(), Font::System(17));
}

// ---------------------------------------------------------------- date sheet

class Recorder : public BLDatePickerViewDelegate {
 public:
  // Records each confirmed date as year-month-day, using the strings as they come.
  void bl_selectedDateResultWithYear(const std::string& year, const std::string& month,
                                     const std::string& day) override {
    calls.push_back(year + "-" + month + "-" + day);
  }
  void bl_cancelButtonClicked() override { calls.push_back("cancel"); }
  std::vector<std::string> calls;
};

class DateSheetTest : public ::testing::Test {
 protected:
  // The titles of the selected rows of the year, month and day columns, joined with "-".
  std::string Selected() {
    PickerView& p = sheet->pickView();
    return p.TitleForRow(p.SelectedRow(0), 0) + "-" + p.TitleForRow(p.SelectedRow(1), 1) + "-" +
           p.TitleForRow(p.SelectedRow(2), 2);
  }
  // Finishes the slide-up, so that picks and taps reach the sheet where it will rest.
  void ShowSheet() {
    sheet->bl_show();
    d.FinishAnimations();
  }

  Recorder recorder;
  Driver d{{320, 568}};
  // Made for the main screen but in no window until bl_show.
  std::shared_ptr<BLDatePickerView> sheet = std::make_shared<BLDatePickerView>(qvt::ui::Screen::Main());
};

// A year divisible by 4 is a leap year, except a century year unless it is also divisible by 400.
// The year wheel has 101 rows, from 1950 to 2050.
TEST_F(DateSheetTest, MonthLengthsFollowTheLeapRules) {
  struct Case {
    long year, month;
    int days;
  };
  const Case cases[] = {{2000, 2, 29}, {1968, 2, 29}, {2023, 2, 28}, {2024, 2, 29}, {1900, 2, 28},
                        {2100, 2, 28}, {2024, 4, 30}, {2024, 11, 30}, {2024, 12, 31}, {2024, 7, 31}};
  for (const Case& c : cases) EXPECT_EQ(BLDatePickerView::DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  for (long year : {1968L, 2000L, 2023L}) {
    sheet->bl_setUpDefaultDateWithYear(year, 2, 1);
    EXPECT_EQ(sheet->pickView().NumberOfRows(2), year == 2023 ? 28 : 29) << year;
  }
  EXPECT_EQ(sheet->pickView().NumberOfRows(0), 101);
  EXPECT_EQ(sheet->pickView().TitleForRow(0, 0), "1950");
  EXPECT_EQ(sheet->pickView().TitleForRow(100, 0), "2050");
  EXPECT_EQ(sheet->pickView().NumberOfRows(1), 12);
}

TEST_F(DateSheetTest, APresetSelectsItsRows) {
  sheet->bl_setUpDefaultDateWithYear(2000, 2, 29);
  EXPECT_EQ(sheet->pickView().NumberOfRows(2), 29);
  // Rows count from zero, so day 29 is row 28 and the year 2000 is row 50.
  EXPECT_EQ(sheet->pickView().SelectedRow(2), 28);
  EXPECT_EQ(Selected(), "2000-2-29");
  EXPECT_EQ(sheet->yearSelectedRow(), 50);
}

// Each field is clamped in turn. The year goes into 1950 to 2050, the month into 1 to 12, and the
// day into 1 to the length of that month: 2023-2-30 becomes 2023-2-28.
TEST_F(DateSheetTest, APresetOutsideTheWheelIsBroughtIntoIt) {
  struct Case {
    long year, month, day;
    const char* shown;
  };
  const Case cases[] = {
      {1900, 13, 40, "1950-12-31"}, {2100, 0, 0, "2050-1-1"},  {2023, 2, 30, "2023-2-28"},
      {2024, 2, 30, "2024-2-29"},   {-5, -5, -5, "1950-1-1"},  {2024, 4, 31, "2024-4-30"},
  };
  for (const Case& c : cases) {
    sheet->bl_setUpDefaultDateWithYear(c.year, c.month, c.day);
    EXPECT_EQ(Selected(), c.shown) << c.year << "-" << c.month << "-" << c.day;
  }
}

// Picking a month sets the day to 1 and resizes the day column. Picking a year sets both the month
// and the day to 1. Row 73 of the years is 1950 + 73 = 2023.
TEST_F(DateSheetTest, TurningTheYearOrTheMonthResetsTheFinerColumns) {
  sheet->bl_setUpDefaultDateWithYear(2024, 3, 31);
  ShowSheet();
  d.PickRow("BLDatePickerView/PickerView", 1, 3);  // April
  EXPECT_EQ(Selected(), "2024-4-1");
  EXPECT_EQ(sheet->pickView().NumberOfRows(2), 30);
  EXPECT_EQ(sheet->dayArray().size(), 30u);
  d.PickRow("BLDatePickerView/PickerView", 2, 19);
  EXPECT_EQ(Selected(), "2024-4-20");
  d.PickRow("BLDatePickerView/PickerView", 0, 73);  // 2023
  EXPECT_EQ(Selected(), "2023-1-1");
  d.PickRow("BLDatePickerView/PickerView", 1, 1);
  EXPECT_EQ(sheet->pickView().NumberOfRows(2), 28);
}

// Confirm hands the same year, month and day strings to the delegate and to the block. The sheet
// stays in the window during its 0.3-second slide down and then leaves. Shown again, it keeps its
// selection.
TEST_F(DateSheetTest, ConfirmReportsTheDateToDelegateAndBlockThenTheSheetLeaves) {
  sheet->setPickViewDelegate(&recorder);
  std::string from_block;
  sheet->setSureButtonClickBlcok(
      [&](const std::string& y, const std::string& m, const std::string& day) { from_block = y + "/" + m + "/" + day; });
  sheet->bl_setUpDefaultDateWithYear(2024, 3, 9);
  ShowSheet();
  d.Tap("BLDatePickerView/Button[loc_Determine]");
  EXPECT_THAT(recorder.calls, ::testing::ElementsAre("2024-3-9"));
  EXPECT_EQ(from_block, "2024/3/9");
  EXPECT_EQ(sheet->selectedDayTitle(), "9");
  EXPECT_EQ(sheet->window(), &d.window());  // sliding down
  d.Advance(Seconds(0.3));
  d.RunUntilIdle();
  EXPECT_EQ(sheet->window(), nullptr);
  // Shown again, it keeps its selection.
  ShowSheet();
  EXPECT_EQ(Selected(), "2024-3-9");
}

// Cancel reaches only the delegate. With nothing confirmed, the selected titles stay empty.
TEST_F(DateSheetTest, CancelReportsNoDate) {
  sheet->setPickViewDelegate(&recorder);
  bool block_called = false;
  sheet->setSureButtonClickBlcok([&](const std::string&, const std::string&, const std::string&) { block_called = true; });
  ShowSheet();
  d.Tap("BLDatePickerView/Button[loc_Cancel]");
  d.FinishAnimations();
  EXPECT_THAT(recorder.calls, ::testing::ElementsAre("cancel"));
  EXPECT_FALSE(block_called);
  EXPECT_EQ(sheet->window(), nullptr);
  EXPECT_TRUE(sheet->selectedYearTitle().empty());
}

// Hidden, the 38-point top bar starts at 568, just below the screen, with the 150-point wheel
// under it. After the 0.3-second slide, both sit flush with the bottom: 568 - 150 - 38 = 380. Each
// of the three columns is a third of the width.
TEST_F(DateSheetTest, TheSheetSlidesUpFromBelowTheScreen) {
  EXPECT_EQ(sheet->frame(), Rect(0, 0, 320, 568));
  EXPECT_EQ(sheet->background_color(), Color::Black().WithAlpha(0.3));
  EXPECT_EQ(sheet->topView().frame(), Rect(0, 568, 320, 38));
  EXPECT_EQ(sheet->pickView().frame(), Rect(0, 606, 320, 150));
  EXPECT_EQ(sheet->window(), nullptr);
  sheet->bl_show();
  EXPECT_EQ(PendingAnimationCount(), 1);
  d.Advance(Seconds(0.3));
  EXPECT_EQ(PendingAnimationCount(), 0);
  EXPECT_EQ(sheet->topView().frame(), Rect(0, 380, 320, 38));
  EXPECT_EQ(sheet->pickView().frame(), Rect(0, 418, 320, 150));
  EXPECT_EQ(sheet->cancelButton().frame(), Rect(0, 0, 60, 38));
  EXPECT_EQ(sheet->sureButton().frame(), Rect(260, 0, 60, 38));
  EXPECT_EQ(sheet->chooseDateLabel().frame(), Rect(110, 0, 100, 38));
  EXPECT_EQ(sheet->pickView().RectForComponent(2), Rect(320 * 2 / 3.0, 0, 320 / 3.0, 150));
  // A taller wheel, and the setters.
  auto tall = std::make_shared<BLDatePickerView>(qvt::ui::Screen::Main(), Rect(0, 0, 320, 216));
  tall->setBackGAlpha(0.5);
  tall->setSureButtonColor(Color::Black());
  tall->bl_show();
  d.FinishAnimations();
  // A 216-point wheel puts the top bar at 568 - 38 - 216 = 314.
  EXPECT_EQ(tall->topView().frame().MinY(), 568 - 38 - 216);
  EXPECT_EQ(tall->background_color(), Color::Black().WithAlpha(0.5));
  EXPECT_EQ(tall->sureButton().current_title_color(), Color::Black());
}

TEST_F(DateSheetTest, NothingShowsWithoutAKeyWindow) {
  { std::make_shared<Window>()->MakeKeyAndVisible(); }
  // With no key window, showing the sheet adds it to no view.
  sheet->bl_show();
  EXPECT_EQ(sheet->window(), nullptr);
  EXPECT_EQ(sheet->superview(), nullptr);
}

}  // namespace
