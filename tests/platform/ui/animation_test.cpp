// Model and presentation: inside an animation the model values change at
// once while the picture moves between the old and the new ones on the
// main loop's clock; the layer's own transitions are seen moving too.
#include <cmath>
#include <filesystem>
#include <numbers>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/animation.h"
#include "platform/ui/driver.h"
#include "platform/ui/render.h"
#include "platform/ui/ui.h"

namespace {

using namespace qvt::ui;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

Rgb At(const qvt::Image& img, double x, double y) {
  const uint8_t* p =
      &img.pixels[(static_cast<size_t>(y) * img.width + static_cast<size_t>(x)) * img.channels()];
  return {p[0], p[1], p[2]};
}

MATCHER_P2(IsRgb, expected, tolerance, "") {
  *result_listener << "is " << arg;
  return std::abs(arg.r - expected.r) <= tolerance && std::abs(arg.g - expected.g) <= tolerance &&
         std::abs(arg.b - expected.b) <= tolerance;
}

const Rgb kRed{255, 0, 0}, kWhite{255, 255, 255}, kBlue{0, 0, 255};

fs::path PictureDir() {
  const fs::path dir = fs::path(QVT_BINARY_DIR) / "pictures" / "ui";
  fs::create_directories(dir);
  return dir;
}

// A white page on the window with one red box on it.
struct Page {
  explicit Page(Driver& d) : page(std::make_shared<View>(d.window().bounds())) {
    page->SetBackgroundColor(Color::White());
    d.window().AddSubview(page);
    box = std::make_shared<Label>(Rect(0, 100, 40, 40), "");
    box->SetBackgroundColor(Color::Red());
    box->SetUserInteractionEnabled(true);
    page->AddSubview(box);
  }
  std::shared_ptr<View> page;
  std::shared_ptr<Label> box;
};

qvt::Image Shot(Driver& d) { return RenderWindow(d.window(), 1); }

TEST(Presentation, AFadeIsDrawnAlongItsCurveAndTheCompletionRunsOnceAtTheEnd) {
  Driver d;
  Page p(d);
  int completions = 0;
  Animate(1s, [&] { p.box->SetAlpha(0); }, [&](bool finished) { completions += finished ? 1 : 100; });
  // The model is at its end at once: screens and tests read it back.
  EXPECT_EQ(p.box->alpha(), 0);
  EXPECT_THAT(At(Shot(d), 20, 120), IsRgb(kRed, 2));

  d.Advance(250ms);  // slow at first: ease in and out
  EXPECT_NEAR(p.box->PresentedLook().alpha, 1 - AnimationProgress(AnimationCurve::kEaseInOut, 0.25), 1e-9);
  EXPECT_GT(p.box->PresentedLook().alpha, 0.8);
  d.Advance(250ms);
  EXPECT_NEAR(p.box->PresentedLook().alpha, 0.5, 0.01);
  EXPECT_THAT(At(Shot(d), 20, 120), IsRgb((Rgb{255, 128, 128}), 4));
  EXPECT_EQ(completions, 0);

  d.Advance(500ms);
  EXPECT_EQ(completions, 1);
  EXPECT_THAT(At(Shot(d), 20, 120), IsRgb(kWhite, 0));
  EXPECT_FALSE(p.box->PresentedLook().shown);
  d.Advance(2s);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(PendingAnimationCount(), 0);
  EXPECT_FALSE(AnimationsRunning());

  // A linear fade is half way at half time and a quarter at a quarter.
  Animate(1s, [&] { p.box->SetAlpha(1); }, {}, nullptr, 0s, AnimationCurve::kLinear);
  d.Advance(250ms);
  EXPECT_NEAR(p.box->PresentedLook().alpha, 0.25, 1e-9);
  d.FinishAnimations();
  EXPECT_EQ(p.box->PresentedLook().alpha, 1);
}

TEST(Presentation, AFrameAnimationIsDrawnBetweenItsFramesAfterItsDelayWhileTouchesFollowTheModel) {
  Driver d;
  Page p(d);
  Animate(1s, [&] { p.box->SetFrame({200, 100, 40, 40}); }, {}, nullptr, 200ms);
  EXPECT_EQ(p.box->frame(), Rect(200, 100, 40, 40));
  d.Advance(100ms);  // still waiting: drawn where it was
  qvt::Image shot = Shot(d);
  EXPECT_THAT(At(shot, 20, 120), IsRgb(kRed, 0));
  EXPECT_THAT(At(shot, 220, 120), IsRgb(kWhite, 0));

  d.Advance(600ms);  // half way
  EXPECT_NEAR(p.box->PresentedLook().Frame().x(), 100, 1);
  shot = Shot(d);
  EXPECT_THAT(At(shot, 20, 120), IsRgb(kWhite, 0));
  EXPECT_THAT(At(shot, 120, 120), IsRgb(kRed, 0));
  EXPECT_THAT(At(shot, 220, 120), IsRgb(kWhite, 0));
  // Touches land where the model is, as on a phone.
  EXPECT_EQ(p.page->HitTest({220, 120}), p.box.get());
  EXPECT_EQ(p.page->HitTest({120, 120}), p.page.get());
  d.SavePicture(PictureDir() / "animation_frame_half_way.png", 1);

  d.FinishAnimations();
  shot = Shot(d);
  EXPECT_THAT(At(shot, 120, 120), IsRgb(kWhite, 0));
  EXPECT_THAT(At(shot, 220, 120), IsRgb(kRed, 0));
}

TEST(Presentation, ASecondAnimationStartsWhereTheFirstIsDrawnAndEachCompletionRunsOnce) {
  Driver d;
  Page p(d);
  int first = 0, second = 0;
  Animate(1s, [&] { p.box->SetAlpha(0); }, [&](bool) { ++first; });
  d.Advance(500ms);
  Animate(1s, [&] { p.box->SetAlpha(1); }, [&](bool) { ++second; });
  EXPECT_NEAR(p.box->PresentedLook().alpha, 0.5, 0.01);  // no jump to either end
  d.Advance(500ms);
  EXPECT_NEAR(p.box->PresentedLook().alpha, 0.75, 0.01);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  d.FinishAnimations();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(p.box->PresentedLook().alpha, 1);

  // A value set outside any animation is on screen at once.
  Animate(1s, [&] { p.box->SetCenter({300, 120}); });
  d.Advance(300ms);
  p.box->SetCenter({50, 50});
  EXPECT_EQ(p.box->PresentedLook().center, Point(50, 50));
  d.FinishAnimations();
}

TEST(Presentation, HiddenChangesFadeAndTurnsColoursAndSizesMoveSmoothly) {
  Driver d;
  Page p(d);
  Animate(1s, [&] { p.box->SetHidden(true); });
  EXPECT_FALSE(d.Exists("Label"));  // the model: gone from the dump at once
  d.Advance(500ms);
  EXPECT_TRUE(p.box->PresentedLook().shown);
  EXPECT_NEAR(p.box->PresentedLook().alpha, 0.5, 0.01);
  d.FinishAnimations();
  EXPECT_FALSE(p.box->PresentedLook().shown);

  Animate(1s, [&] { p.box->SetHidden(false); });
  EXPECT_FALSE(p.box->PresentedLook().shown);  // fading in from nothing
  d.Advance(500ms);
  EXPECT_NEAR(p.box->PresentedLook().alpha, 0.5, 0.01);
  d.FinishAnimations();

  // A quarter turn is an eighth turn half way, not a squashed box.
  Animate(1s, [&] { p.box->SetTransform(Transform::Rotation(std::numbers::pi / 2)); });
  d.Advance(500ms);
  const Transform t = p.box->PresentedLook().transform;
  EXPECT_NEAR(t.RotationAngle(), std::numbers::pi / 4, 0.01);
  EXPECT_NEAR(std::hypot(t.a, t.b), 1, 1e-9);
  d.FinishAnimations();

  // From clear, a colour comes in without passing through black.
  auto tint = std::make_shared<View>(Rect(100, 200, 40, 40));
  p.page->AddSubview(tint);
  Animate(1s, [&] { tint->SetBackgroundColor(Color::Blue()); });
  d.Advance(500ms);
  EXPECT_THAT(At(Shot(d), 120, 220), IsRgb((Rgb{128, 128, 255}), 4));
  d.FinishAnimations();

  // A box that grows is drawn at its size on the way.
  Animate(1s, [&] { tint->SetFrame({100, 200, 120, 40}); });
  d.Advance(500ms);
  EXPECT_NEAR(tint->PresentedLook().bounds.width(), 80, 1);
  const qvt::Image shot = Shot(d);
  EXPECT_THAT(At(shot, 170, 220), IsRgb(kBlue, 0));
  EXPECT_THAT(At(shot, 200, 220), IsRgb(kWhite, 0));
  d.FinishAnimations();
}

TEST(Presentation, TheRendererDrawsEveryFrameWhileSomethingMovesAndStopsAfter) {
  Driver d;
  Page p(d);
  Renderer renderer;
  EXPECT_TRUE(renderer.RenderIfChanged(d.window()));
  EXPECT_FALSE(renderer.RenderIfChanged(d.window()));
  Animate(500ms, [&] { p.box->SetCenter({200, 120}); });
  for (int i = 0; i < 4; ++i) {
    d.Advance(100ms);
    EXPECT_TRUE(renderer.RenderIfChanged(d.window())) << i;
  }
  d.Advance(200ms);
  EXPECT_TRUE(renderer.RenderIfChanged(d.window()));  // the end state
  EXPECT_FALSE(renderer.RenderIfChanged(d.window()));
  EXPECT_FALSE(AnimationsRunning());
}

// Two plain screens in a navigation controller: red under a blue one.
class Colored : public ViewController {
 public:
  explicit Colored(Color c) : color_(c) {}
  void ViewDidLoad() override { view()->SetBackgroundColor(color_); }

 private:
  Color color_;
};

TEST(Transitions, APushSlidesTheNewScreenInAndAPopSlidesItOut) {
  Driver d;
  auto nav = std::make_shared<NavigationController>(std::make_shared<Colored>(Color::Red()));
  d.SetRoot(nav);
  auto blue = std::make_shared<Colored>(Color::Blue());
  nav->PushViewController(blue, true);
  d.RunUntilIdle();
  // The stack and the tree change at once.
  EXPECT_EQ(nav->top_view_controller(), blue.get());
  EXPECT_EQ(d.VisibleScreen(), blue.get());
  EXPECT_EQ(nav->view()->subviews().front().get(), blue->view().get());

  qvt::Image shot = Shot(d);
  EXPECT_THAT(At(shot, 160, 300), IsRgb(kRed, 0));  // not in yet
  d.Advance(ViewController::kTransitionDuration / 2);
  shot = Shot(d);
  d.SavePicture(PictureDir() / "animation_push_half_way.png");
  EXPECT_THAT(At(shot, 300, 300), IsRgb(kBlue, 0));  // coming in from the right
  EXPECT_THAT(At(shot, 20, 300), IsRgb(kRed, 0));    // the old one, drifting left
  d.FinishAnimations();
  EXPECT_THAT(At(Shot(d), 20, 300), IsRgb(kBlue, 0));
  EXPECT_FALSE(AnimationsRunning());

  nav->PopViewController(true);
  d.RunUntilIdle();
  d.Advance(ViewController::kTransitionDuration / 2);
  shot = Shot(d);
  EXPECT_THAT(At(shot, 20, 300), IsRgb(kRed, 0));    // revealed under it
  EXPECT_THAT(At(shot, 300, 300), IsRgb(kBlue, 0));  // going off to the right
  d.FinishAnimations();
  EXPECT_THAT(At(Shot(d), 300, 300), IsRgb(kRed, 0));

  // Pushed and popped at once, the screen under it is drawn once, in place.
  auto green = std::make_shared<Colored>(Color::Green());
  nav->PushViewController(green, true);
  nav->PopViewController(true);
  d.FinishAnimations();
  EXPECT_THAT(At(Shot(d), 160, 300), IsRgb(kRed, 0));
  EXPECT_FALSE(AnimationsRunning());
}

TEST(Transitions, AModalScreenSlidesUpOverTheOneItCoversAndDownWhenDismissed) {
  Driver d;
  auto red = std::make_shared<Colored>(Color::Red());
  d.SetRoot(red);
  auto blue = std::make_shared<Colored>(Color::Blue());
  red->PresentViewController(blue, true);
  d.RunUntilIdle();
  EXPECT_EQ(d.VisibleScreen(), blue.get());
  d.Advance(ViewController::kTransitionDuration / 2);
  qvt::Image shot = Shot(d);
  EXPECT_THAT(At(shot, 160, 100), IsRgb(kRed, 0));
  EXPECT_THAT(At(shot, 160, 500), IsRgb(kBlue, 0));
  d.FinishAnimations();
  EXPECT_THAT(At(Shot(d), 160, 100), IsRgb(kBlue, 0));

  red->DismissViewController(true);
  d.RunUntilIdle();
  EXPECT_EQ(d.VisibleScreen(), red.get());
  d.Advance(ViewController::kTransitionDuration / 2);
  shot = Shot(d);
  EXPECT_THAT(At(shot, 160, 100), IsRgb(kRed, 0));
  EXPECT_THAT(At(shot, 160, 500), IsRgb(kBlue, 0));
  d.FinishAnimations();
  EXPECT_THAT(At(Shot(d), 160, 500), IsRgb(kRed, 0));
}

TEST(Transitions, AnAlertComesUpAndFadesAwayAndASwitchSlidesItsKnob) {
  Driver d;
  Page p(d);
  p.box->SetFrame({0, 0, 320, 568});
  auto alert = std::make_shared<AlertView>("Delete?", "", nullptr, "Cancel", std::vector<std::string>{});
  alert->Show();
  d.RunUntilIdle();
  EXPECT_NE(d.TopDialog(), nullptr);
  d.Advance(125ms);
  const double coming = alert->PresentedLook().alpha;
  EXPECT_GT(coming, 0.2);
  EXPECT_LT(coming, 0.8);
  d.FinishAnimations();
  const Rgb dimmed = At(Shot(d), 5, 5);
  EXPECT_THAT(dimmed, IsRgb((Rgb{153, 0, 0}), 3));

  d.PressAlertButton("Cancel");
  EXPECT_EQ(d.TopDialog(), nullptr);  // gone from the tree at once
  EXPECT_THAT(At(Shot(d), 5, 5), IsRgb(dimmed, 1));  // still seen
  d.Advance(100ms);
  const Rgb fading = At(Shot(d), 5, 5);
  EXPECT_GT(fading.r, dimmed.r + 20);
  EXPECT_LT(fading.r, 250);
  d.FinishAnimations();
  EXPECT_THAT(At(Shot(d), 5, 5), IsRgb(kRed, 0));

  auto power = std::make_shared<Switch>(Rect(100, 200, 0, 0));
  p.page->AddSubview(power);
  power->SetOn(true, true);
  EXPECT_TRUE(power->on());
  EXPECT_EQ(power->presented_position(), 0);
  d.Advance(Switch::kSlideTime / 2);
  EXPECT_NEAR(power->presented_position(), 0.5, 0.01);
  power->SetOn(false, true);  // back from where it is
  EXPECT_NEAR(power->presented_position(), 0.5, 0.01);
  d.FinishAnimations();
  EXPECT_EQ(power->presented_position(), 0);
  power->SetOn(true);  // not animated: over at once
  EXPECT_EQ(power->presented_position(), 1);
}

}  // namespace
