#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <numbers>

#include "platform/ui/driver.h"
#include "platform/ui/ui.h"
#include "platform/core/bundle.h"
#include "platform/core/files.h"
#include "platform/ui/driver.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt::ui;
using ::testing::ElementsAre;

std::vector<int> Tags(const View& v) {
  std::vector<int> tags;
  for (const auto& s : v.subviews()) tags.push_back(s->tag());
  return tags;
}

std::shared_ptr<View> Tagged(int tag, Rect frame = {}) {
  auto v = std::make_shared<View>(frame);
  v->SetTag(tag);
  return v;
}

TEST(ViewTree, OrderTagsAndRemoval) {
  auto root = Tagged(100);
  auto a = Tagged(1), b = Tagged(2), c = Tagged(3);
  root->AddSubview(a);
  root->AddSubview(b);
  root->AddSubview(c);
  EXPECT_THAT(Tags(*root), ElementsAre(1, 2, 3));
  root->AddSubview(a);  // already there: to the front
  EXPECT_THAT(Tags(*root), ElementsAre(2, 3, 1));
  root->InsertSubview(a, 0);
  EXPECT_THAT(Tags(*root), ElementsAre(1, 2, 3));
  root->InsertSubviewAbove(a, c.get());
  EXPECT_THAT(Tags(*root), ElementsAre(2, 3, 1));
  root->InsertSubviewBelow(a, b.get());
  EXPECT_THAT(Tags(*root), ElementsAre(1, 2, 3));
  root->SendSubviewToBack(c.get());
  root->BringSubviewToFront(a.get());
  EXPECT_THAT(Tags(*root), ElementsAre(3, 2, 1));

  // Lookup by tag: the view itself first, then depth first.
  auto deep = Tagged(7);
  b->AddSubview(deep);
  EXPECT_EQ(root->ViewWithTag(7), deep);
  EXPECT_EQ(root->ViewWithTag(100), root);
  EXPECT_EQ(b->ViewWithTag(3), nullptr);
  EXPECT_EQ(root->ViewWithTag<Label>(7), nullptr);  // not a label

  // Moving a view to another superview takes it from the first.
  c->AddSubview(deep);
  EXPECT_TRUE(b->subviews().empty());
  EXPECT_EQ(deep->superview(), c.get());
  // No cycles: a view cannot go under its own descendant.
  deep->AddSubview(root);
  EXPECT_EQ(root->superview(), nullptr);

  b->RemoveFromSuperview();
  EXPECT_THAT(Tags(*root), ElementsAre(3, 1));
  EXPECT_EQ(b->superview(), nullptr);
  b->RemoveFromSuperview();  // twice is harmless
}

TEST(ViewGeometry, FrameBoundsCenterAndQuarterTurn) {
  View v(Rect(10, 20, 100, 50));
  EXPECT_EQ(v.bounds(), Rect(0, 0, 100, 50));
  EXPECT_EQ(v.center(), (Point{60, 45}));
  v.SetCenter({160, 284});
  EXPECT_EQ(v.frame(), Rect(110, 259, 100, 50));

  // A landscape screen on a portrait window: bounds H x W turned a quarter.
  View turned;
  turned.SetCenter({160, 284});
  turned.SetBounds({0, 0, 568, 320});
  turned.SetTransform(Transform::Rotation(std::numbers::pi / 2));
  EXPECT_EQ(turned.frame(), Rect(0, 0, 320, 568));
  turned.SetFrame({0, 0, 320, 568});  // the bounds keep their turned size
  EXPECT_EQ(turned.bounds().size, (Size{568, 320}));

  // A point at the top left of the turned view is at the top right of the window.
  auto window = std::make_shared<View>(Rect(0, 0, 320, 568));
  auto rotated = std::make_shared<View>();
  rotated->SetCenter({160, 284});
  rotated->SetBounds({0, 0, 568, 320});
  rotated->SetTransform(Transform::Rotation(std::numbers::pi / 2));
  window->AddSubview(rotated);
  const Point p = rotated->ConvertPointTo({0, 0}, nullptr);
  EXPECT_NEAR(p.x, 320, 1e-9);
  EXPECT_NEAR(p.y, 0, 1e-9);
  const Point back = rotated->ConvertPointFrom(p, nullptr);
  EXPECT_NEAR(back.x, 0, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);

  // Scrolled content: the bounds origin moves what is shown.
  auto scroller = std::make_shared<View>(Rect(0, 64, 320, 400));
  auto row = std::make_shared<View>(Rect(0, 300, 320, 60));
  window->AddSubview(scroller);
  scroller->AddSubview(row);
  scroller->SetBounds({0, 200, 320, 400});
  EXPECT_EQ(row->ConvertRectTo(row->bounds(), nullptr), Rect(0, 164, 320, 60));
  EXPECT_EQ(window->ConvertRectFrom(row->bounds(), row.get()), Rect(0, 164, 320, 60));
}

TEST(ViewGeometry, HitTestingPicksTheFrontmostShownInteractiveView) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 568));
  auto back = Tagged(1, Rect(0, 0, 200, 200));
  auto front = Tagged(2, Rect(100, 100, 200, 200));
  auto child = Tagged(3, Rect(150, 150, 100, 100));  // reaches outside `back`
  root->AddSubview(back);
  root->AddSubview(front);
  back->AddSubview(child);
  EXPECT_EQ(root->HitTest({50, 50})->tag(), 1);
  EXPECT_EQ(root->HitTest({150, 150})->tag(), 2);
  EXPECT_EQ(root->HitTest({250, 250})->tag(), 2);  // child's part outside its parent is not hit
  front->SetHidden(true);
  EXPECT_EQ(root->HitTest({160, 160})->tag(), 3);
  front->SetHidden(false);
  front->SetAlpha(0);
  EXPECT_EQ(root->HitTest({160, 160})->tag(), 3);
  front->SetAlpha(1);
  front->SetUserInteractionEnabled(false);
  EXPECT_EQ(root->HitTest({160, 160})->tag(), 3);
  back->SetUserInteractionEnabled(false);
  EXPECT_EQ(root->HitTest({160, 160})->tag(), 0);  // the root itself
  EXPECT_EQ(root->HitTest({400, 10}), nullptr);
}

TEST(Animation, ValuesChangeAtOnceAndTheCompletionRunsAfterTheDuration) {
  Driver d;
  auto box = std::make_shared<View>(Rect(0, 0, 10, 10));
  box->SetAlpha(0);
  bool done = false;
  box->Animate(Seconds(0.3), [&] { box->SetAlpha(1); }, [&](bool finished) { done = finished; });
  EXPECT_EQ(box->alpha(), 1);
  EXPECT_EQ(PendingAnimationCount(), 1);
  d.Advance(299ms);
  EXPECT_FALSE(done);
  d.Advance(1ms);
  EXPECT_TRUE(done);
  EXPECT_EQ(PendingAnimationCount(), 0);

  // Chained phases (come, stay, go) each start when the one before ends.
  std::vector<std::string> phases;
  Animate(Seconds(0.15), {}, [&](bool) {
    phases.push_back("come");
    Animate(Seconds(1.0), {}, [&](bool) {
      phases.push_back("stay");
      Animate(Seconds(0.15), {}, [&](bool) { phases.push_back("go"); });
    });
  });
  d.Advance(1299ms);
  EXPECT_THAT(phases, ElementsAre("come", "stay"));
  d.FinishAnimations();
  EXPECT_THAT(phases, ElementsAre("come", "stay", "go"));
}

TEST(Animation, ImageViewCyclesItsFramesOnTheClock) {
  Driver d;
  std::vector<Image> frames;
  for (int i = 0; i < 4; ++i) {
    qvt::Image pixels{2, 2, qvt::PixelFormat::kRgb, std::vector<uint8_t>(12, static_cast<uint8_t>(i))};
    frames.push_back(Image::FromPixels(pixels));
  }
  ImageView bell;
  bell.SetImage(frames[0]);
  bell.SetAnimationImages(frames);
  bell.SetAnimationDuration(2s);
  bell.SetAnimationRepeatCount(2);
  bell.StartAnimating();
  EXPECT_TRUE(bell.IsAnimating());
  EXPECT_EQ(bell.current_frame(), 0u);
  d.Advance(500ms);
  EXPECT_EQ(bell.current_frame(), 1u);
  EXPECT_EQ(bell.DisplayedImage(), frames[1]);
  d.Advance(1000ms);
  EXPECT_EQ(bell.current_frame(), 3u);
  d.Advance(2000ms);  // the second cycle
  EXPECT_TRUE(bell.IsAnimating());
  d.Advance(500ms);
  EXPECT_FALSE(bell.IsAnimating());  // two cycles done
  EXPECT_EQ(bell.DisplayedImage(), frames[0]);
}

// A tap recogniser as a screen would add one: recognised when a touch ends
// near where it began.
class TestTap : public GestureRecognizer {
 public:
  void TouchesBegan(const Touches& t) override { start_ = t.front()->location; }
  void TouchesEnded(const Touches& t) override {
    const Point end = t.front()->location;
    SetState(std::abs(end.x - start_.x) < 10 && std::abs(end.y - start_.y) < 10 ? kGestureRecognized
                                                                                 : GestureState::kFailed);
  }

 private:
  Point start_;
};

TEST(Gestures, ARecognizerSeesTouchesFirstAndCancelsThemInTheView) {
  Driver d;
  auto item = std::make_shared<View>(Rect(5, 500, 95, 45));
  auto icon = std::make_shared<ImageView>(Rect(29, 4, 37, 30));
  icon->SetUserInteractionEnabled(true);
  item->AddSubview(icon);
  auto tap = std::make_shared<TestTap>();
  std::vector<Point> taps;
  tap->AddTarget(nullptr, [&](GestureRecognizer& g) { taps.push_back(g.LocationInView(item.get())); });
  item->AddGestureRecognizer(tap);
  d.window().AddSubview(item);

  d.Tap(*icon);  // on a subview: the superview's recogniser sees it
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0], (Point{47.5, 19}));
  EXPECT_EQ(tap->state(), GestureState::kPossible);  // ready for the next

  // A drag is no tap.
  const int id = d.TouchDown({50, 510});
  d.TouchMove(id, {90, 540});
  d.TouchUp(id, {90, 540});
  EXPECT_EQ(taps.size(), 1u);

  // A button under a recognised tap gets its touch cancelled, not a click.
  auto button = std::make_shared<Button>(Rect(0, 0, 95, 45));
  std::vector<std::string> events;
  button->AddTarget(nullptr, ControlEvent::kTouchUpInside, [&] { events.push_back("up inside"); });
  button->AddTarget(nullptr, ControlEvent::kTouchCancel, [&] { events.push_back("cancel"); });
  item->AddSubview(button);
  d.Tap(*button);
  EXPECT_THAT(events, ElementsAre("cancel"));
  EXPECT_EQ(taps.size(), 2u);
  tap->SetCancelsTouchesInView(false);
  d.Tap(*button);
  EXPECT_THAT(events, ElementsAre("cancel", "up inside"));
}

TEST(Responders, FirstResponderAndTheKeyboard) {
  Driver d;
  auto a = std::make_shared<TextField>(Rect(10, 100, 200, 30));
  auto b = std::make_shared<TextField>(Rect(10, 140, 200, 30));
  d.window().AddSubview(a);
  d.window().AddSubview(b);
  std::vector<std::string> keyboard;
  int key = 0;
  auto& center = qvt::NotificationCenter::Default();
  for (auto name : {SystemNotification::kKeyboardWillShow, SystemNotification::kKeyboardWillHide}) {
    center.AddObserver(&key, std::string(name), [&](const qvt::Notification& n) {
      keyboard.push_back(n.name.substr(10) + " " + n.user_info["frame"].dump());
    });
  }
  EXPECT_TRUE(a->BecomeFirstResponder());
  EXPECT_TRUE(b->BecomeFirstResponder());  // the keyboard stays up
  EXPECT_FALSE(a->IsFirstResponder());
  EXPECT_TRUE(d.window().EndEditing(false));
  EXPECT_EQ(d.window().first_responder(), nullptr);
  EXPECT_FALSE(d.window().EndEditing(false));
  center.RemoveObserver(&key);
  EXPECT_THAT(keyboard, ElementsAre("WillShowNotification [0,352.0,320.0,216.0]",
                                    "WillHideNotification [0,352.0,320.0,216.0]"));

  // A field that leaves the window gives up the focus.
  a->BecomeFirstResponder();
  a->RemoveFromSuperview();
  EXPECT_EQ(d.window().first_responder(), nullptr);
  EXPECT_FALSE(a->editing());
}

}  // namespace

namespace {

TEST(Images, NamedPicturesHaveTheirSizeInPointsAndDataDecodes) {
  const auto dir = std::filesystem::temp_directory_path() / ("qvt-ui-images-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto old_bundle = qvt::Bundle::Main().Directory();
  qvt::Bundle::Main().SetDirectory(dir);
  Image::ClearCache();

  qvt::Image icon{74, 60, qvt::PixelFormat::kRgba, std::vector<uint8_t>(74 * 60 * 4, 200)};
  ASSERT_TRUE(qvt::WriteFileAtomically(dir / "index_bottom_icon_kits@2x.png", *qvt::EncodePng(icon)));
  qvt::Image photo{64, 48, qvt::PixelFormat::kRgb, std::vector<uint8_t>(64 * 48 * 3, 90)};
  const auto jpeg = *qvt::EncodeJpeg(photo, 0.8);

  const Image named = Image::Named("index_bottom_icon_kits");
  ASSERT_TRUE(named);
  EXPECT_EQ(named.size(), (Size{37, 30}));
  EXPECT_EQ(named.scale(), 2);
  EXPECT_EQ(Image::Named("index_bottom_icon_kits").pixels(), named.pixels());  // cached
  ImageView view(named);
  EXPECT_EQ(view.frame(), Rect(0, 0, 37, 30));

  const Image data = Image::FromData(jpeg);
  ASSERT_TRUE(data);
  EXPECT_EQ(data.size(), (Size{64, 48}));
  EXPECT_EQ(data.Describe(), "<data 64x48>");
  EXPECT_FALSE(Image::FromData(std::vector<uint8_t>{1, 2, 3}));

  const Image missing = Image::Named("index_noicon");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.Describe(), "index_noicon (missing)");
  std::vector<std::string> words;
  view.SetImage(missing);
  view.DescribeAttributes(words);
  EXPECT_THAT(words, ::testing::Contains("image=index_noicon (missing)"));

  qvt::Bundle::Main().SetDirectory(old_bundle);
  Image::ClearCache();
  std::filesystem::remove_all(dir);
}

TEST(NavigationBarItems, ItemsOutliveTheirBarAndALeftItemReplacesBack) {
  auto done = std::make_shared<BarButtonItem>("Done", BarButtonItem::Style::kDone);
  int taps = 0;
  done->SetAction(nullptr, [&] { ++taps; });
  auto top = std::make_shared<NavigationItem>("Title");
  {
    auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 320, 64));
    bar->SetItems({std::make_shared<NavigationItem>("Back"), top});
    EXPECT_NE(bar->back_button(), nullptr);
    top->SetRightBarButtonItem(done);
    top->SetRightBarButtonItem(nullptr);
    top->SetRightBarButtonItem(done);
    auto* shown = dynamic_cast<Button*>(bar->subviews().back().get());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->current_title(), "Done");
    shown->SendActionsForControlEvents(ControlEvent::kTouchUpInside);
    EXPECT_EQ(taps, 1);
    top->SetLeftBarButtonItem(std::make_shared<BarButtonItem>("Edit"));
    EXPECT_EQ(bar->back_button(), nullptr);
  }
  done->SetTitle("Save");  // the bar is gone: nothing to redraw
  top->SetTitle("Other");
}

// A long back title is cut short where the centred title's text begins;
// a short one keeps its width.
TEST(NavigationBarItems, ALongBackTitleGivesWayToTheTitleView) {
  for (const char* back : {"Back", "A rather long title of the page below"}) {
    SCOPED_TRACE(back);
    auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 320, 64));
    auto top = std::make_shared<NavigationItem>();
    auto title = std::make_shared<Label>(Rect(0, 0, 200, 30), "Time zone");
    title->SetFont(Font::BoldSystem(20));
    title->SetTextAlignment(TextAlignment::kCenter);
    top->SetTitleView(title);
    bar->SetItems({std::make_shared<NavigationItem>(back), top});
    bar->LayoutIfNeeded();
    ASSERT_NE(bar->back_button(), nullptr);
    const Rect button = bar->back_button()->frame();
    const double text_left = 160 - TextWidth("Time zone", Font::BoldSystem(20)) / 2;
    EXPECT_LE(button.MaxX(), text_left);
    // The text starts clear of the chevron, whole or truncated.
    bar->back_button()->LayoutIfNeeded();
    EXPECT_GE(bar->back_button()->title_label().frame().MinX(), 8);
    if (std::string(back) == "Back") {
      EXPECT_EQ(button.width(), bar->back_button()->SizeThatFits({}).width);
      EXPECT_EQ(bar->back_button()->title_label().frame().width(), bar->back_button()->title_label().SizeThatFits({}).width);
    }
  }
}

// A title label whose text is wider than the width it was given takes the
// room the bar's items leave, moving off the middle rather than cutting
// the back item; it shrinks (to 10 points at least) only when that room is
// too narrow, and is cut only below that.
TEST(NavigationBarItems, ATitleTooWideForItsLabelTakesTheRoomBetweenTheItems) {
  struct Case {
    const char* back;  // null: no back item
    const char* title;
    double title_width;
    bool done;  // a Done item on the right
    bool shrinks;
    bool cut;
  };
  const Case cases[] = {
      {"Back", "Time zone", 100, false, false, false},
      {"Time settings", "Time zone", 100, false, false, false},
      {"Back", "One-key Wi-Fi setup", 200, false, false, false},
      {"Back", "Alarm messages", 120, true, false, false},
      {"Back", "Access point settings", 120, true, true, false},
      {"Alarm settings", "Detection sensitivity", 100, false, true, false},
      {nullptr, "Garden battery camera", 120, false, false, false},
      {"Back", "A title far longer than any bar could ever show at all", 120, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 320, 64));
    auto top = std::make_shared<NavigationItem>();
    auto title = std::make_shared<Label>(Rect(0, 0, c.title_width, 30), c.title);
    title->SetFont(Font::BoldSystem(20));
    title->SetTextAlignment(TextAlignment::kCenter);
    top->SetTitleView(title);
    if (c.done) top->SetRightBarButtonItem(std::make_shared<BarButtonItem>("Done", BarButtonItem::Style::kDone));
    std::vector<std::shared_ptr<NavigationItem>> items;
    if (c.back) items.push_back(std::make_shared<NavigationItem>(c.back));
    items.push_back(top);
    bar->SetItems(items);
    bar->LayoutIfNeeded();

    double left = 0, right = 320;
    if (Button* back = bar->back_button()) {
      EXPECT_EQ(back->frame().width(), back->SizeThatFits({}).width);  // never cut here
      left = back->frame().MaxX();
    }
    if (c.done) right = bar->subviews().back()->frame().MinX();
    const Rect shown = title->frame();
    EXPECT_GE(shown.MinX(), left);
    EXPECT_LE(shown.MaxX(), right);
    EXPECT_EQ(title->ShownLayout().truncated, c.cut);
    EXPECT_EQ(title->EffectiveFontSize() < 20, c.shrinks);
    EXPECT_GE(title->EffectiveFontSize(), NavigationBar::kMinimumTitleFontSize);
    // A title that fits where it was given, clear of the items by their
    // 8-point gap, keeps its own frame, centred.
    const double text = TextWidth(c.title, Font::BoldSystem(20));
    if (text <= c.title_width && 160 - text / 2 >= left + 8 && 160 + text / 2 <= right - 8) {
      EXPECT_EQ(shown, Rect(160 - c.title_width / 2, 27, c.title_width, 30));
    }
  }
}

// The bar lays its title out again when the label's text changes, from the
// width the label was given.
TEST(NavigationBarItems, ATitleLaidOutAgainWhenItsTextChanges) {
  auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 320, 64));
  auto top = std::make_shared<NavigationItem>();
  auto title = std::make_shared<Label>(Rect(0, 0, 120, 30), "Devices");
  title->SetFont(Font::BoldSystem(20));
  title->SetTextAlignment(TextAlignment::kCenter);
  top->SetTitleView(title);
  bar->SetItems({std::make_shared<NavigationItem>("Back"), top});
  bar->LayoutIfNeeded();
  EXPECT_EQ(title->frame().width(), 120);
  title->SetText("One-key Wi-Fi setup");
  bar->LayoutIfNeeded();
  EXPECT_FALSE(title->ShownLayout().truncated);
  EXPECT_GT(title->frame().width(), 120);
  title->SetText("Devices");
  bar->LayoutIfNeeded();
  EXPECT_EQ(title->frame(), Rect(100, 27, 120, 30));
}

}  // namespace

namespace {

// A message box that fades in, stays a second, fades out and removes
// itself, held by nothing but the window and its own pending work.
class FadingNote : public View {
 public:
  static void Show(Window& window, const std::string& text) {
    auto note = std::make_shared<FadingNote>();
    auto label = std::make_shared<Label>(Rect(), text);
    label->SetFont(Font::System(14));
    const Size s = label->SizeThatFits({280, 0});
    note->SetFrame({10, 568 - 65 - 38, 300, 38});
    label->SetFrame({150 - s.width / 2, 19 - s.height / 2, s.width, s.height});
    note->AddSubview(label);
    note->SetAlpha(0);
    window.AddSubview(note);
    note->Animate(Seconds(0.2), [n = note.get()] { n->SetAlpha(1); }, [n = note.get()](bool) {
      n->PerformAfter(Seconds(1.0), [n] {
        n->Animate(Seconds(0.8), [n] { n->SetAlpha(0); }, [n](bool) { n->RemoveFromSuperview(); });
      });
    });
  }
};

TEST(Animation, ASelfRemovingNoteRunsItsTimelineOnTheClock) {
  Driver d;
  FadingNote::Show(d.window(), "Saved");
  EXPECT_TRUE(d.Exists("FadingNote/Label[Saved]"));
  std::weak_ptr<View> note = d.Get("FadingNote").weak_from_this();
  d.Advance(Seconds(1.9));
  ASSERT_FALSE(note.expired());
  EXPECT_EQ(note.lock()->superview(), &d.window());
  EXPECT_EQ(note.lock()->alpha(), 0);  // fading out: the model value is 0 at once,
  EXPECT_FALSE(d.Exists("FadingNote"));  // so the dump and the finder no longer see it
  d.Advance(Seconds(0.1));
  EXPECT_TRUE(note.expired());
  EXPECT_EQ(d.window().subviews().size(), 0u);
}

}  // namespace
