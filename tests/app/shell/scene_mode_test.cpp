// The scene-mode screen the app delegate keeps, and pictures of the
// overlays over the app's tabs (toast, loading and success HUD, the date
// sheet) and of the scene-mode prompt, in build/pictures/app/shell/.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/shell/bl_date_picker_view.h"
#include "app/shell/mytoast.h"
#include "app/shell/scene_mode_view_controller.h"
#include "app/shell/shared_cells.h"
#include "app/shell/vep_hud.h"
#include "platform/core/image.h"
#include "platform/ui/driver.h"
#include "platform/ui/ui.h"
#include "testing/app_harness/app_harness.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
namespace fs = std::filesystem;

// The folder is created on every call, so a clean build directory does not make SavePicture fail.
fs::path ScenePictureDir() {
  const fs::path dir = fs::path(QVT_BINARY_DIR) / "pictures" / "app" / "shell";
  fs::create_directories(dir);
  return dir;
}

// The harness starts as a non-first run, which lets LaunchToTabs reach the tabs directly.
qvt_testing::AppHarnessOptions NoGuide() {
  qvt_testing::AppHarnessOptions options;
  options.first_run = false;
  return options;
}

class SceneModeTest : public ::testing::Test {
 protected:
  void SetUp() override { app.LaunchToTabs(); }

  // A missing or wrongly typed screen throws, so the failing test stops here instead of
  // dereferencing null.
  QVTSceneModeViewController& screen() {
    auto* vc = dynamic_cast<QVTSceneModeViewController*>(app.app().sceneModeVC());
    if (!vc) throw std::logic_error("the delegate keeps no scene-mode screen");
    return *vc;
  }
  // Push and Pop animate and then let up to half a second of manual time pass, which counts toward
  // the prompt timer.
  void Push() {
    app.app().navigationController()->PushViewController(screen().shared_from_this(), true);
    app.driver().FinishAnimations(Seconds(0.5));
  }
  void Pop() {
    app.app().navigationController()->PopViewController(true);
    app.driver().FinishAnimations(Seconds(0.5));
  }
  // Only direct subviews of the screen's view carrying the prompt tag are counted, so two stacked
  // prompts count as two.
  int Prompts() {
    int n = 0;
    for (const auto& v : screen().view()->subviews()) n += v->tag() == QVTSceneModeViewController::kPromptTag;
    return n;
  }
  Clock::TimePoint Now() { return app.clock().Now(); }

  qvt_testing::AppHarness app{NoGuide()};
};

// Building the delegate makes the screen without loading its view; going to the background and
// back must not load it either.
TEST_F(SceneModeTest, MadeInTheSecondStageItHasOnlyItsTabItem) {
  QVTSceneModeViewController& vc = screen();
  EXPECT_FALSE(vc.IsViewLoaded());
  EXPECT_EQ(vc.tab_bar_item().image().name(), "index_bottom_icon_model_default");
  EXPECT_EQ(vc.tab_bar_item().selected_image().name(), "index_bottom_icon_model_over");
  EXPECT_EQ(vc.tab_bar_item().title(), Localized("loc_SceneMode"));
  // It is not one of the tabs.
  for (const auto& tab : app.app().myTabViewController()->view_controllers()) EXPECT_NE(tab.get(), &vc);
  app.Background();
  app.Foreground();
  EXPECT_FALSE(vc.IsViewLoaded());
}

TEST_F(SceneModeTest, ShownItListsTheDefaultModeAndAPromptThatLeavesAfterTwoSeconds) {
  // The time is taken before Push, because Push itself lets up to half a second pass.
  const Clock::TimePoint shown = Now();
  Push();
  Driver& d = app.driver();
  QVTSceneModeViewController& vc = screen();
  ASSERT_EQ(Prompts(), 1);
  EXPECT_EQ(vc.lbTitle()->text(), Localized("loc_SceneMode"));
  EXPECT_EQ(vc.lbTitle()->frame().size, Size(100, 30));
  EXPECT_EQ(vc.PromptLabel()->text(), Localized("loc_PromptText"));
  EXPECT_EQ(vc.PromptLabel()->font(), Font::BoldSystem(17));
  // On a 320-point screen the bar is 0.8 x 0.7 of its picture, centred.
  const Size picture = ui::Image::Named("model_barbg").size();
  View* bar = vc.PromptLabel()->superview();
  EXPECT_EQ(bar->bounds().size, Size(picture.width * 0.8, picture.height * 0.7));
  EXPECT_EQ(bar->center(), vc.view()->bounds().Center());
  EXPECT_EQ(vc.PromptLabel()->center(), Point(bar->bounds().width() / 2 + 30, bar->bounds().height() / 2));

  TableView& table = *vc.SceneModeTab();
  EXPECT_EQ(table.style(), TableViewStyle::kGrouped);
  EXPECT_EQ(table.frame(), Rect(0, 64, 320, 568 - 64));
  ASSERT_EQ(table.NumberOfRows(0), 1);
  EXPECT_EQ(table.RectForRow({0, 0}).height(), 60);
  auto* cell = dynamic_cast<QVTSceneModeCell*>(table.CellForRow({0, 0}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->reuse_identifier(), "ModeCell");
  EXPECT_EQ(cell->ModeLabel->text(), Localized("loc_DefaultMode"));
  EXPECT_TRUE(cell->ModeLabel->adjusts_font_size_to_fit_width());
  EXPECT_EQ(cell->ModeImage->image().name(), "model_default_icon");
  // The prompt covers the screen while it shows.
  EXPECT_THROW(d.SelectRow(table, 0, 0), DriverError);

  // Advancing to ten milliseconds before kPromptTime, less the time Push already used, leaves the
  // prompt in place; the next ten milliseconds remove it.
  d.Advance(QVTSceneModeViewController::kPromptTime - (Now() - shown) - Seconds(0.01));
  EXPECT_EQ(Prompts(), 1);
  d.Advance(Seconds(0.01));
  EXPECT_EQ(Prompts(), 0);
  // The row only deselects; the manage button does nothing.
  d.SelectRow(table, 0, 0);
  EXPECT_FALSE(table.IndexPathForSelectedRow());
  d.Tap("NavigationBar/Button[loc_Manage]");
  EXPECT_EQ(d.VisibleScreen(), &vc);
  EXPECT_EQ(Prompts(), 0);
}

// Each appearance adds a prompt and starts a timer. The first timer removes both, counted from the
// first appearance.
TEST_F(SceneModeTest, TwoAppearancesWithinTwoSecondsLeaveTogetherAtTheFirstTimer) {
  const Clock::TimePoint first = Now();
  Push();
  Pop();
  Push();
  ASSERT_LT(Now() - first, QVTSceneModeViewController::kPromptTime);
  EXPECT_EQ(Prompts(), 2);
  // Pop and Push use part of kPromptTime, so only the remainder is advanced.
  app.driver().Advance(QVTSceneModeViewController::kPromptTime - (Now() - first));
  EXPECT_EQ(Prompts(), 0);
  // The second timer finds nothing more to take.
  app.driver().Advance(Seconds(2));
  EXPECT_EQ(Prompts(), 0);
}

TEST(SceneModeCellTest, ItsNibConnectsFourOutletsAndKeepsButtonAndMarkAtTheRightEnd) {
  // At 375 points the mark ends 14 points from the content's right edge, and the 34-point button
  // ends 10 points left of the mark. The label stays clear of the button and is still wider than
  // 170 points.
  Driver d({375, 667});
  RegisterSharedCellNibs();
  auto cell = Nib::Named(QVTSceneModeCell::kNibName)->InstantiateFirst<QVTSceneModeCell>();
  ASSERT_TRUE(cell && cell->ModeImage && cell->ModeLabel && cell->SettingButton && cell->SelectImage);
  EXPECT_EQ(cell->ModeLabel->outlet_name(), "ModeLabel");
  EXPECT_TRUE(cell->ModeLabel->adjusts_font_size_to_fit_width());
  cell->SetFrame({0, 0, 375, 60});
  cell->LayoutIfNeeded();
  const double width = cell->content_view()->bounds().width();
  EXPECT_DOUBLE_EQ(cell->SelectImage->frame().MaxX(), width - 14);
  EXPECT_DOUBLE_EQ(cell->SettingButton->frame().MaxX(), cell->SelectImage->frame().MinX() - 10);
  EXPECT_EQ(cell->SettingButton->frame().width(), 34);
  EXPECT_LT(cell->ModeLabel->frame().MaxX(), cell->SettingButton->frame().MinX());
  EXPECT_GT(cell->ModeLabel->frame().width(), 170);
}

TEST_F(SceneModeTest, PicturesOfTheOverlaysAndThePrompt) {
  Driver& d = app.driver();
  const fs::path dir = ScenePictureDir();
  // Each picture is read back from disk to show it was written as a 640-pixel-wide image. The
  // ASSERT inside the lambda ends only the lambda, so later pictures are still taken.
  auto saved = [&](const char* name) {
    d.SavePicture(dir / name);
    auto picture = qvt::LoadImageFile(dir / name);
    ASSERT_TRUE(picture) << name;
    EXPECT_EQ(picture->width, 640) << name;
  };

  mytoast::showWithText(Localized("loc_ClearSuccess"));
  // The toast is pictured 0.3 seconds in; the extra two seconds let it leave before the HUD is
  // shown.
  d.Advance(Seconds(0.3));
  saved("toast.png");
  d.Advance(Seconds(2));

  // The HUD's views are shared, so they are reset before and after use; otherwise state would
  // carry over between tests.
  VepHUD::ResetSharedViews();
  VepHUD hud(d.window());
  hud.showHUDWithText(Localized("loc_ClearData"), kVepHUDLoading, true);
  d.Advance(Seconds(0.2));
  saved("hud_loading.png");
  // The success HUD replaces the loading one on the same shared views, and it is gone two seconds
  // later.
  hud.showHUDWithText(Localized("loc_ClearSuccess"), kVepHUDSuccess, true);
  d.Advance(Seconds(0.2));
  saved("hud_success.png");
  d.Advance(Seconds(2));
  EXPECT_FALSE(VepHUD::IsVisible());
  VepHUD::ResetSharedViews();

  auto sheet = std::make_shared<BLDatePickerView>();
  sheet->bl_setUpDefaultDateWithYear(2024, 3, 9);
  sheet->bl_show();
  d.FinishAnimations();
  saved("date_sheet.png");
  // Cancel closes the sheet, so the scene-mode pictures are taken without it on top.
  d.Tap("BLDatePickerView/Button[loc_Cancel]");
  d.FinishAnimations();

  Push();
  saved("scene_mode_prompt.png");
  // Two seconds after Push, the prompt timer has run, so the second picture shows the screen
  // without the prompt.
  d.Advance(Seconds(2));
  saved("scene_mode.png");
}

}  // namespace
