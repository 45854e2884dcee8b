// Gesture recognisers fed by synthetic touches, raw touches with their tap
// count, and the shake motion.
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/driver.h"
#include "platform/ui/ui.h"

namespace {

using namespace qvt::ui;
using ::testing::ElementsAre;

struct Video {
  explicit Video(Driver& d) : view(std::make_shared<View>(Rect(0, 100, 320, 240))) {
    view->SetUserInteractionEnabled(true);
    d.window().AddSubview(view);
  }
  template <class T>
  std::shared_ptr<T> Add(std::vector<std::string>& log, std::string name) {
    auto g = std::make_shared<T>();
    g->AddTarget(nullptr, [&log, name](GestureRecognizer& r) {
      static const char* states[] = {"possible", "began", "changed", "ended", "cancelled", "failed"};
      log.push_back(name + " " + states[static_cast<int>(r.state())]);
    });
    view->AddGestureRecognizer(g);
    return g;
  }
  std::shared_ptr<View> view;
};

TEST(Gestures, SingleTapWaitsForTheDoubleTapToFail) {
  Driver d;
  Video video(d);
  std::vector<std::string> log;
  auto single = video.Add<TapGestureRecognizer>(log, "single");
  auto twice = video.Add<TapGestureRecognizer>(log, "double");
  twice->SetNumberOfTapsRequired(2);
  single->RequireGestureRecognizerToFail(twice.get());

  // A double tap fires only the double tap.
  d.DoubleTap(*video.view);
  d.Advance(Seconds(1));
  EXPECT_THAT(log, ElementsAre("double ended"));

  // A single tap fires once the double tap gave up waiting for a second.
  log.clear();
  d.Tap(*video.view);
  EXPECT_TRUE(log.empty());
  d.Advance(Window::kMultiTapInterval + Seconds(0.01));
  EXPECT_THAT(log, ElementsAre("single ended"));
  EXPECT_EQ(single->LocationInView(video.view.get()), (Point{160, 120}));

  // Two taps too far apart in time are two single taps.
  log.clear();
  d.Tap(*video.view);
  d.Advance(Seconds(0.5));
  d.Tap(*video.view);
  d.Advance(Seconds(0.5));
  EXPECT_THAT(log, ElementsAre("single ended", "single ended"));

  // Without the requirement both fire on a double tap.
  log.clear();
  auto other = std::make_shared<View>(Rect(0, 400, 100, 100));
  d.window().AddSubview(other);
  auto plain = std::make_shared<TapGestureRecognizer>();
  int plain_taps = 0;
  plain->AddTarget(nullptr, [&](GestureRecognizer&) { ++plain_taps; });
  other->AddGestureRecognizer(plain);
  d.DoubleTap(*other);
  EXPECT_EQ(plain_taps, 2);
}

TEST(Gestures, TapThatDoesNotCancelTouchesLetsTheButtonWork) {
  Driver d;
  auto button = std::make_shared<Button>(Rect(100, 100, 100, 44));
  int clicks = 0;
  button->AddTarget(nullptr, ControlEvent::kTouchUpInside, [&] { ++clicks; });
  auto tap = std::make_shared<TapGestureRecognizer>();
  int taps = 0;
  tap->AddTarget(nullptr, [&](GestureRecognizer&) { ++taps; });
  tap->SetCancelsTouchesInView(false);
  d.window().AddGestureRecognizer(tap);
  d.window().AddSubview(button);
  d.Tap(*button);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(clicks, 1);
}

TEST(Gestures, PanAndPinchReportTranslationAndScale) {
  Driver d;
  Video video(d);
  std::vector<std::string> log;
  auto pan = video.Add<PanGestureRecognizer>(log, "pan");
  std::vector<Point> translations;
  Point velocity, location;
  pan->AddTarget(nullptr, [&](GestureRecognizer&) {
    translations.push_back(pan->TranslationInView(video.view.get()));
    velocity = pan->VelocityInView(video.view.get());
    location = pan->LocationInView(video.view.get());
  });
  // 100 points right and 40 down in 0.2 s.
  d.Drag({100, 200}, {200, 240}, Seconds(0.2), 4);
  EXPECT_EQ(log.front(), "pan began");
  EXPECT_EQ(log.back(), "pan ended");
  EXPECT_EQ(translations.back(), (Point{100, 40}));
  EXPECT_NEAR(velocity.x, 500, 1);
  EXPECT_NEAR(velocity.y, 200, 1);
  EXPECT_EQ(location, (Point{200, 140}));
  // A move under the hysteresis is no pan.
  log.clear();
  d.Drag({100, 200}, {105, 203}, Seconds(0.1), 2);
  EXPECT_TRUE(log.empty());
  // A view turned to landscape sees the translation in its own axes, and
  // resetting the translation makes the next steps relative.
  video.view->SetTransform(Transform::Rotation(M_PI / 2));
  std::vector<Point> steps;
  pan->AddTarget(nullptr, [&](GestureRecognizer&) {
    steps.push_back(pan->TranslationInView(video.view.get()));
    pan->SetTranslation({}, video.view.get());
  });
  d.Drag({160, 220}, {160, 280}, Seconds(0.2), 3);
  ASSERT_FALSE(steps.empty());
  double total = 0;
  for (const Point& p : steps) total += p.x;
  EXPECT_NEAR(total, 60, 1e-9);
  video.view->SetTransform({});

  // A pinch spreading two fingers from 100 to 250 points apart: scale 2.5,
  // or the product of the steps when the handler resets it each time.
  auto pinch = video.Add<PinchGestureRecognizer>(log, "pinch");
  pan->SetEnabled(false);
  double scale = 0, product = 1;
  pinch->AddTarget(nullptr, [&](GestureRecognizer&) { scale = pinch->scale(); });
  d.Pinch(*video.view, 2.5);
  EXPECT_DOUBLE_EQ(scale, 2.5);
  EXPECT_EQ(log.back(), "pinch ended");
  pinch->AddTarget(nullptr, [&](GestureRecognizer&) {
    product *= pinch->scale();
    pinch->SetScale(1);
  });
  d.Pinch(*video.view, 0.5);
  EXPECT_NEAR(product, 0.5, 1e-9);
}

TEST(Gestures, LongPressSwipesRawTapCountsAndShake) {
  Driver d;
  Video video(d);
  std::vector<std::string> log;
  auto press = video.Add<LongPressGestureRecognizer>(log, "press");
  d.LongPress(*video.view, Seconds(0.3));
  EXPECT_TRUE(log.empty());
  d.LongPress(*video.view, Seconds(0.6));
  EXPECT_THAT(log, ElementsAre("press began", "press ended"));
  press->SetEnabled(false);

  // Four swipe recognisers, one per direction, as the live view has them.
  log.clear();
  std::vector<int> swipes;
  for (int direction : {SwipeDirection::kUp, SwipeDirection::kDown, SwipeDirection::kLeft, SwipeDirection::kRight}) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    swipe->SetDirection(direction);
    swipe->AddTarget(nullptr, [&swipes](GestureRecognizer& g) {
      swipes.push_back(static_cast<SwipeGestureRecognizer&>(g).recognized_direction());
    });
    video.view->AddGestureRecognizer(swipe);
  }
  for (int direction : {SwipeDirection::kLeft, SwipeDirection::kUp, SwipeDirection::kRight, SwipeDirection::kDown}) {
    d.Swipe(*video.view, direction);
  }
  EXPECT_THAT(swipes, ElementsAre(SwipeDirection::kLeft, SwipeDirection::kUp, SwipeDirection::kRight,
                                  SwipeDirection::kDown));
  // A slow stroke is no swipe.
  d.Drag({40, 220}, {280, 220}, Seconds(4), 10);
  EXPECT_EQ(swipes.size(), 4u);

  // Raw touches carry the count of quick taps in one place.
  struct Counter : View {
    using View::View;
    std::vector<int> counts;
    void TouchesBegan(const Touches& t) override { counts.push_back(t.front()->tap_count); }
  };
  auto counter = std::make_shared<Counter>(Rect(0, 400, 100, 100));
  d.window().AddSubview(counter);
  d.Tap(*counter);
  d.Tap(*counter);
  d.Advance(Seconds(0.1));
  d.Tap(*counter);
  d.Advance(Seconds(1));
  d.Tap(*counter);
  d.TapAt(*counter, {30, 30});  // near enough to the last
  d.TapAt(*counter, {95, 95});  // too far from it
  EXPECT_THAT(counter->counts, ElementsAre(1, 2, 3, 1, 2, 1));

  // A shake reaches the first responder, or the root screen.
  struct ShakeScreen : ViewController {
    int shakes = 0;
    bool CanBecomeFirstResponder() const override { return true; }
    void MotionEnded(MotionType m) override { shakes += m == MotionType::kShake; }
  };
  auto screen = std::make_shared<ShakeScreen>();
  d.SetRoot(screen);
  d.Shake();
  EXPECT_EQ(screen->shakes, 1);
  auto field = std::make_shared<TextField>(Rect(0, 100, 200, 30));
  screen->view()->AddSubview(field);
  ASSERT_TRUE(field->BecomeFirstResponder());
  d.Shake();  // up the chain from the field to its screen
  EXPECT_EQ(screen->shakes, 2);
}

}  // namespace
