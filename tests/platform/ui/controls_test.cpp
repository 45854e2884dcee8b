/*
 * Exercises the control widgets through the test driver: buttons, switches, sliders, segmented and
 * page controls, the activity indicator and a secure text field with a vetoing delegate. Record
 * attaches a logging target for each control event, so a test can compare the exact event order a
 * driver gesture produces. The driver's gestures go through the window, so each control is added
 * as a subview before it is tapped, toggled, slid or typed into. Each test then checks
 * state-dependent values, target lifetime and delegate decisions against what the control reports.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/driver.h"
#include "platform/ui/driver.h"
#include "platform/ui/ui.h"

namespace {

using namespace qvt::ui;
using ::testing::ElementsAre;

// Records every event a control sends.
std::shared_ptr<std::vector<std::string>> Record(Control& c) {
  // The log is shared so that it outlives this function: every registered lambda holds its own
  // copy of the pointer, and the test holds the returned one.
  auto log = std::make_shared<std::vector<std::string>>();
  // Each event gets a short name so the expectations can list sequences such as "down", "up
  // inside".
  const std::pair<ControlEvents, const char*> names[] = {
      {ControlEvent::kTouchDown, "down"},           {ControlEvent::kTouchUpInside, "up inside"},
      {ControlEvent::kTouchUpOutside, "up outside"}, {ControlEvent::kTouchCancel, "cancel"},
      {ControlEvent::kValueChanged, "changed"},      {ControlEvent::kTouchDragExit, "exit"},
      {ControlEvent::kEditingDidBegin, "begin"},     {ControlEvent::kEditingChanged, "edit"},
      {ControlEvent::kEditingDidEnd, "end"},         {ControlEvent::kEditingDidEndOnExit, "exit on return"},
  };
  for (auto [event, name] : names) {
    // Targets are added with a null owner, so they stay until removed. RemoveTarget(nullptr) later
    // in the button test clears exactly these.
    c.AddTarget(nullptr, event, [log, n = std::string(name)] { log->push_back(n); });
  }
  return log;
}

TEST(Button, StateValuesFallBackToNormal) {
  // A title or colour set without a state belongs to the normal state, and any state without its
  // own value shows the normal one.
  Button b(Rect(0, 0, 100, 40));
  b.SetTitle("Done");
  b.SetTitleColor(Color::White());
  b.SetTitleColor(Color::Green(), ControlStates::kHighlighted);
  b.SetBackgroundImage(Image::Named("arm_off"));
  b.SetBackgroundImage(Image::Named("arm_on"), ControlStates::kSelected);
  EXPECT_EQ(b.current_title(), "Done");
  EXPECT_EQ(b.current_title_color(), Color::White());
  b.SetHighlighted(true);
  EXPECT_EQ(b.current_title_color(), Color::Green());
  EXPECT_EQ(b.current_title(), "Done");  // no highlighted title: the normal one
  b.SetHighlighted(false);
  b.SetSelected(true);
  EXPECT_EQ(b.current_background_image().name(), "arm_on");
  // Selected outranks highlighted here: the combined state still shows the image set for
  // kSelected.
  b.SetHighlighted(true);  // selected and highlighted: the selected value
  EXPECT_EQ(b.current_background_image().name(), "arm_on");
  EXPECT_EQ(b.title_label().text(), "Done");
  // As wide as its title in the bold 17-point font plus 5 (a bar's Done button).
  Button done;
  done.SetTitle("Done");
  done.title_label().SetFont(Font::BoldSystem(17));
  // SizeThatFits with an empty size gives the title's natural width: 43 here, since 43 + 5 = 48,
  // the width the driver test gives its Done button.
  EXPECT_EQ(done.SizeThatFits({}).width + 5, 48);
}

TEST(Button, TouchSequencesSendTheirEvents) {
  Driver d;
  auto b = std::make_shared<Button>(Rect(20, 100, 100, 44));
  b->SetTitle("Go");
  d.window().AddSubview(b);
  auto log = Record(*b);

  // A tap is a touch down and up inside the bounds, so the button is highlighted only during the
  // touch.
  d.Tap(*b);
  EXPECT_THAT(*log, ElementsAre("down", "up inside"));
  EXPECT_FALSE(b->highlighted());

  log->clear();
  // (70, 122) lies inside the frame (20..120 by 100..144), so the touch starts on the button; x =
  // 300 later lies outside it.
  const int id = d.TouchDown({70, 122});
  EXPECT_TRUE(b->highlighted());
  d.TouchMove(id, {300, 122});  // dragged off the button
  EXPECT_FALSE(b->highlighted());
  d.TouchUp(id, {300, 122});
  EXPECT_THAT(*log, ElementsAre("down", "exit", "up outside"));

  log->clear();
  const int id2 = d.TouchDown({70, 122});
  // A cancelled phase sent straight to the window ends the touch with "cancel" instead of any "up"
  // event.
  d.window().SendTouch(id2, TouchPhase::kCancelled, {70, 122});
  EXPECT_THAT(*log, ElementsAre("down", "cancel"));

  // Disabled: nothing, and the touch does not reach the view behind.
  log->clear();
  b->SetEnabled(false);
  d.Tap(*b);
  EXPECT_TRUE(log->empty());

  // A target that is gone is not called.
  b->SetEnabled(true);
  int calls = 0;
  {
    // The target is tied to this owner's lifetime: after the block the owner is destroyed, so only
    // the first of the two taps counts.
    Trackable owner;
    b->AddTarget(&owner, ControlEvent::kTouchUpInside, [&] { ++calls; });
    d.Tap(*b);
  }
  d.Tap(*b);
  EXPECT_EQ(calls, 1);
  // Removes every target added with a null owner, which is all of Record's, so the next tap logs
  // nothing.
  b->RemoveTarget(nullptr);
  log->clear();
  d.Tap(*b);
  EXPECT_TRUE(log->empty());
}

TEST(Controls, SwitchSliderSegmentsAndPages) {
  Driver d;
  // A zero size is replaced by the switch's fixed size, checked below as 51 by 31.
  auto sw = std::make_shared<Switch>(Rect(200, 80, 0, 0));
  auto slider = std::make_shared<Slider>(Rect(10, 150, 300, 31));
  auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"ID", "Shake", "LAN"},
                                                     Rect(25, 200, 270, 40));
  auto pages = std::make_shared<PageControl>(Rect(60, 260, 200, 37));
  for (const std::shared_ptr<View>& v : std::vector<std::shared_ptr<View>>{sw, slider, segments, pages}) {
    d.window().AddSubview(v);
  }
  EXPECT_EQ(sw->frame().size, (Size{51, 31}));
  auto sw_log = Record(*sw);
  // Toggle finds the switch by its type name and taps it, producing down, changed and up inside
  // per toggle.
  d.Toggle("Switch");
  EXPECT_TRUE(sw->on());
  d.Toggle("Switch");
  EXPECT_FALSE(sw->on());
  EXPECT_THAT(*sw_log, ElementsAre("down", "changed", "up inside", "down", "changed", "up inside"));
  // Only user touches send events; setting the value from code leaves the log at six entries.
  sw->SetOn(true);  // from code: no event
  EXPECT_EQ(sw_log->size(), 6u);

  slider->SetMaximumValue(1048576);  // a file position in bytes
  auto slider_log = Record(*slider);
  d.Slide("Slider", 262144);
  EXPECT_EQ(slider->value(), 262144);
  EXPECT_EQ(slider_log->front(), "down");
  EXPECT_EQ(slider_log->back(), "up inside");
  EXPECT_EQ(std::count(slider_log->begin(), slider_log->end(), "changed"), 2);  // halfway, then there
  // With continuous updates off, one "changed" is sent when the drag ends instead of one per step.
  slider->SetContinuous(false);
  slider_log->clear();
  d.Slide("Slider", 1048576);
  EXPECT_EQ(slider->value(), 1048576);
  EXPECT_THAT(*slider_log, ElementsAre("down", "changed", "up inside"));

  auto seg_log = Record(*segments);
  EXPECT_EQ(segments->selected_segment_index(), SegmentedControl::kNoSegment);
  d.SelectSegment("SegmentedControl", 2);
  EXPECT_EQ(segments->selected_segment_index(), 2);
  d.SelectSegment("SegmentedControl", 2);  // the selected one again: no event
  EXPECT_EQ(std::count(seg_log->begin(), seg_log->end(), "changed"), 1);
  // A disabled segment ignores selection, so the index stays 2 after the attempt below.
  segments->SetEnabledForSegment(false, 0);
  d.SelectSegment("SegmentedControl", 0);
  EXPECT_EQ(segments->selected_segment_index(), 2);

  pages->SetNumberOfPages(3);
  // TapAt takes control-local points: the control is 200 wide, so x = 190 is right of the middle
  // at 100, and x = 10 is left of it.
  d.TapAt(*pages, {190, 18});  // right of the middle: next page
  d.TapAt(*pages, {190, 18});
  d.TapAt(*pages, {190, 18});  // already on the last
  EXPECT_EQ(pages->current_page(), 2);
  d.TapAt(*pages, {10, 18});
  EXPECT_EQ(pages->current_page(), 1);

  ActivityIndicator spinner(ActivityIndicatorStyle::kGray);
  // The gray style has a fixed 20 by 20 size, and the indicator is hidden whenever it is not
  // animating.
  EXPECT_EQ(spinner.bounds().size, (Size{20, 20}));
  EXPECT_TRUE(spinner.hidden());
  spinner.StartAnimating();
  EXPECT_FALSE(spinner.hidden());
  spinner.StopAnimating();
  EXPECT_TRUE(spinner.hidden());
}

// Takes digits only, at most four, and ends editing on return.
class PinDelegate : public TextFieldDelegate, public Trackable {
 public:
  // Each call is recorded as location+length=inserted text. The check accepts only digits and only
  // if the resulting length stays at most four: for "5" at 4+0, 4 - 0 + 1 = 5 exceeds it and the
  // insertion is refused.
  bool ShouldChangeCharacters(TextField& f, TextRange range, std::string_view s) override {
    calls.push_back(std::to_string(range.location) + "+" + std::to_string(range.length) + "=" + std::string(s));
    return s.find_first_not_of("0123456789") == std::string_view::npos &&
           f.text().size() - range.length + s.size() <= 4;
  }
  bool ShouldReturn(TextField& f) override {
    // Resigning here ends editing before the field sends its exit-on-return event, which is why
    // "end" precedes "exit on return" in the log.
    f.ResignFirstResponder();
    return true;
  }
  std::vector<std::string> calls;
};

TEST(TextField, TypingAsksTheDelegateForEveryCharacter) {
  Driver d;
  auto field = std::make_shared<TextField>(Rect(10, 100, 300, 30));
  field->SetTag(14);
  field->SetPlaceholder("Password");
  field->SetSecureTextEntry(true);
  PinDelegate pin;
  field->SetDelegate(&pin);
  d.window().AddSubview(field);
  auto log = Record(*field);

  // "#14" finds the field by its tag. 'a' is refused at location 2, so the next digit is offered
  // at 2 again, and "5" fails the length limit.
  d.Type("#14", "12a345");
  EXPECT_EQ(field->text(), "1234");
  EXPECT_EQ(field->DisplayText(), "••••");
  EXPECT_THAT(pin.calls, ElementsAre("0+0=1", "1+0=2", "2+0=a", "2+0=3", "3+0=4", "4+0=5"));
  EXPECT_TRUE(field->editing());
  field->DeleteBackward();
  EXPECT_EQ(field->text(), "123");
  d.PressReturn();
  EXPECT_FALSE(field->editing());
  // Type taps the field first (down, begin, up inside). The five edits are the four accepted
  // digits plus DeleteBackward.
  EXPECT_THAT(*log, ElementsAre("down", "begin", "up inside", "edit", "edit", "edit", "edit", "edit", "end",
                                "exit on return"));
  EXPECT_FALSE(field->InsertText("9"));  // not editing
}

}  // namespace
