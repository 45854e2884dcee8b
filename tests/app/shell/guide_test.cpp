// The first-run guide and the launch picture: pictures by language, and the
// guide's paging through ui::Driver on a manual clock.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "app/shell/guide_view_controller.h"
#include "app/shell/launch_image_controller.h"
#include "device/app_keys.h"
#include "platform/core/files.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/driver.h"
#include "platform/ui/ui.h"
#include "tests/platform/core/temp_dir.h"

namespace {

using namespace qvt;
using namespace qvt::ui;

// A home of its own, so the languages a test sets stay in it.
class GuideTest : public ::testing::Test {
 protected:
  // Runs before each test body, so the defaults that SetLanguage writes go into this test's own
  // temporary home.
  void SetUp() override { AppPaths::SetHome(home_.path()); }
  void SetLanguage(const std::string& language) {
    // The preferred languages: the given one first, then "en".
    UserDefaults::Standard().SetStringArray(UserDefaultKey::kAppleLanguages, {language, "en"});
  }

  TempDir home_;
};

// Counts how often the guide reports that it finished and the main view should take over.
struct Ending : GuideViewDelegate {
  void ChangeMainView() override { ++calls; }
  int calls = 0;
};

// Simplified Chinese, with or without a region, gives the "chi" set. Traditional Chinese and zh-HK
// give the traditional set. Any other language falls back to the English set.
TEST_F(GuideTest, PicturesFollowTheFirstPreferredLanguage) {
  struct Case {
    const char* language;
    const char* launch;
    const char* first_page;
  };
  const Case cases[] = {
      {"zh-Hans-CN", "640x960chi", "new_function_ explain1"},
      {"zh-Hans", "640x960chi", "new_function_ explain1"},
      {"zh-Hant-TW", "繁体启动页", "繁体引导页1"},
      {"zh-HK", "繁体启动页", "繁体引导页1"},
      {"en-GB", "640x960eng", "640x960eng1"},
      {"de", "640x960eng", "640x960eng1"},
      {"ja", "640x960eng", "640x960eng1"},
  };
  for (const Case& c : cases) {
    SetLanguage(c.language);
    EXPECT_EQ(QVTLaunchImageController::LaunchImageName(), c.launch) << c.language;
    const auto pages = QVTGuideViewController::GuideImageNames();
    EXPECT_EQ(pages[0], c.first_page) << c.language;
    // The four pictures of one set, in order.
    std::string last = pages[3];
    EXPECT_EQ(last.back(), '4') << c.language;
  }
  // The English names stay English whatever language is preferred.
  SetLanguage("zh-Hant-TW");
  EXPECT_EQ(QVTGuideViewController::EnglishGuideImageNames()[2], "640x960eng3");
}

// The guide as the window's root on a 320 x 568 screen.
struct GuideWorld {
  // The delegate and the first flag are set before the guide becomes the root, so they are in
  // place before its views are built and before it can finish.
  explicit GuideWorld(Driver& d, std::string first = QVTGuideViewController::kFirst) {
    guide->setDelegate(&ending);
    guide->setIsFirst(std::move(first));
    d.SetRoot(guide);
  }
  QVTGuideView& view() { return *guide->guideView(); }
  ScrollView& scroll() { return *view().qvtScrollView(); }
  // The horizontal scroll offset; each page is 320 points wide.
  double offset() { return scroll().content_offset().x; }

  Ending ending;
  std::shared_ptr<QVTGuideViewController> guide = std::make_shared<QVTGuideViewController>();
};

// Four pictures plus one blank page make the content five screens wide. Only image views with a
// named picture are counted, so the blank page is skipped. The dots are centred horizontally, 20
// points above the bottom of the 568-point screen.
TEST_F(GuideTest, FourPicturesThenABlankPageAndFourDots) {
  SetLanguage("de");
  Driver d;
  GuideWorld g(d);
  EXPECT_TRUE(Application::Shared().status_bar_hidden());
  EXPECT_EQ(g.guide->view()->background_color(), Color::Black());
  EXPECT_EQ(g.view().PageCount(), 4);
  EXPECT_EQ(g.scroll().content_size().width, 5 * 320);
  EXPECT_TRUE(g.scroll().paging_enabled());
  const auto& pages = g.scroll().subviews();
  int pictures = 0;
  for (const auto& page : pages) {
    if (auto* image = dynamic_cast<ImageView*>(page.get()); image && !image->image().name().empty()) {
      EXPECT_EQ(image->frame().origin.x, 320 * pictures);
      EXPECT_EQ(image->image().name(), "640x960eng" + std::to_string(pictures + 1));
      EXPECT_EQ(image->content_mode(), ContentMode::kScaleAspectFit);
      ++pictures;
    }
  }
  EXPECT_EQ(pictures, 4);
  PageControl& dots = *g.view().qvtPageControl();
  EXPECT_EQ(dots.number_of_pages(), 4);
  EXPECT_EQ(dots.current_page(), 0);
  EXPECT_EQ(dots.center().x, 160);
  EXPECT_EQ(dots.center().y, 568 - 20);
}

// Dragging right from the first page must neither scroll past offset 0 nor fade the guide.
TEST_F(GuideTest, DraggingRightOnTheFirstPictureMovesNothing) {
  Driver d;
  GuideWorld g(d);
  const int finger = d.TouchDown({100, 300});
  for (int x = 120; x <= 260; x += 20) {
    d.Advance(Seconds(0.02));
    d.TouchMove(finger, {static_cast<double>(x), 300});
    EXPECT_EQ(g.offset(), 0) << "at x " << x;
    EXPECT_EQ(g.view().alpha(), 1);
  }
  d.TouchUp(finger, {260, 300});
  d.FinishAnimations();
  EXPECT_EQ(g.offset(), 0);
  EXPECT_EQ(g.ending.calls, 0);
}

// The ten moves are 10 points each and 0.3 seconds apart, slow enough that the release counts as
// no fling. The alpha follows (1280 - offset) / 320, so an offset of 1040 gives 0.75. On release
// the view springs back to the last picture at 960, with full alpha and the guide kept.
TEST_F(GuideTest, ADragTowardTheBlankPageThatSpringsBackFadesAndRestores) {
  Driver d;
  GuideWorld g(d);
  g.scroll().SetContentOffset({3 * 320, 0});
  EXPECT_EQ(g.view().alpha(), 1);
  // Slowly, 100 points to the left: the last picture gives way to the blank
  // page and the guide fades with the offset.
  const int finger = d.TouchDown({250, 300});
  for (int step = 1; step <= 10; ++step) {
    d.Advance(Seconds(0.3));
    d.TouchMove(finger, {250.0 - 10 * step, 300});
  }
  const double dragged = g.offset();
  EXPECT_GT(dragged, 960);
  EXPECT_NEAR(g.view().alpha(), (4 * 320 - dragged) / 320, 1e-9);
  EXPECT_LT(g.view().alpha(), 1);
  d.Advance(Seconds(0.3));
  d.TouchUp(finger, {150, 300});
  d.FinishAnimations();
  EXPECT_EQ(g.offset(), 960);
  EXPECT_EQ(g.view().alpha(), 1);
  EXPECT_EQ(g.ending.calls, 0);
  EXPECT_NE(g.guide->guideView(), nullptr);
}

// Each drag of 240 points to the left turns one page. The fourth reaches the blank page, which
// calls the delegate once, drops the guide view and shows the status bar again.
TEST_F(GuideTest, TheBlankPageEndsTheGuide) {
  Driver d;
  GuideWorld g(d);
  for (int page = 1; page <= 4; ++page) {
    d.Drag({300, 300}, {60, 300});
    d.FinishAnimations();
    if (page < 4) {
      EXPECT_EQ(g.offset(), 320 * page);
      EXPECT_EQ(g.view().qvtPageControl()->current_page(), page);
    }
  }
  EXPECT_EQ(g.ending.calls, 1);
  EXPECT_EQ(g.guide->guideView(), nullptr);
  EXPECT_FALSE(Application::Shared().status_bar_hidden());
}

// Each tap right of the current dot advances one page, but only as far as page 3, the last
// picture. Taps four and five leave the offset at 960, so the dots never reach the blank page.
TEST_F(GuideTest, DotsMoveToTheirPictureButCannotEndTheGuide) {
  Driver d;
  GuideWorld g(d);
  View& dots = *g.view().qvtPageControl();
  for (int tap = 1; tap <= 5; ++tap) {
    // In the dots' own coordinates.
    d.TapAt(dots, {190, 25});  // right of the current dot
    d.Advance(Seconds(0.15));
    if (tap == 1) {
      EXPECT_GT(g.offset(), 0) << "on its way";
    }
    d.FinishAnimations();
    EXPECT_EQ(g.offset(), 320 * std::min(tap, 3)) << "tap " << tap;
  }
  d.FinishAnimations();
  EXPECT_EQ(g.ending.calls, 0);
}

// A guide whose first flag is "NO", pushed on a navigation controller, pops itself when it reaches
// the blank page and does not call its delegate.
TEST_F(GuideTest, AGuidePushedOnANavigationControllerPopsItself) {
  Driver d;
  auto root = std::make_shared<ViewController>();
  auto nav = std::make_shared<NavigationController>(root);
  d.SetRoot(nav);
  Ending ending;
  auto guide = std::make_shared<QVTGuideViewController>();
  guide->setDelegate(&ending);
  guide->setIsFirst("NO");
  nav->PushViewController(guide, false);
  d.RunUntilIdle();
  guide->guideView()->qvtScrollView()->SetContentOffset({3 * 320, 0});
  d.Drag({300, 300}, {60, 300});
  d.FinishAnimations();
  EXPECT_EQ(nav->top_view_controller(), root.get());
  EXPECT_EQ(ending.calls, 0);
}

}  // namespace
