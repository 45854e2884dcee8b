/*
 * Tests alerts and action sheets through the UI driver. A screen that is its own delegate shows
 * them. The driver finds the top dialog, presses its buttons by title or by index, and types into
 * its text field. The screen's answers list records, in order, the tag, the button index, any
 * typed text and the dismissal. A further test checks that an alert closes even after its delegate
 * is gone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sample_screens.h"
#include "platform/ui/driver.h"

namespace {

using namespace qvt::ui;
using sample::BarScreen;
using ::testing::ElementsAre;

// A screen that confirms with the platform's two-button alert and renames
// with a one-field alert, answering both as their alert delegate.
class ConfirmScreen : public BarScreen, public AlertViewDelegate, public ActionSheetDelegate {
 public:
  ConfirmScreen() : BarScreen("Confirm", nullptr) {}

  // Tag 1 tells the delegate which alert answered. Cancel is button 0 and the single other button
  // is 1.
  void AskDelete() {
    auto alert = std::make_shared<AlertView>("", Localized("loc_SureDeleteDevice"), this, Localized("loc_Cancel"),
                                             std::vector<std::string>{Localized("loc_Determine")});
    alert->SetTag(1);
    alert->Show();
  }
  void AskName() {
    auto alert = std::make_shared<AlertView>("", Localized("loc_Rename"), this, Localized("loc_Cancel"),
                                             std::vector<std::string>{Localized("loc_Determine")});
    // The plain-text style gives the alert one field at index 0, prefilled with "Hall". Typing "
    // 2" later appends to it, giving "Hall 2".
    alert->SetAlertViewStyle(AlertViewStyle::kPlainTextInput);
    alert->TextFieldAtIndex(0)->SetText("Hall");
    alert->SetTag(4);
    alert->Show();
  }
  void AskSound() {
    // The cancel title is given apart from the three other titles. The sheet lists those three
    // first, at 0 to 2, and puts cancel last, at 3.
    auto sheet = std::make_shared<ActionSheet>("", this, Localized("loc_Cancel"), "",
                                               std::vector<std::string>{Localized("loc_OpenSound"),
                                                                        Localized("loc_CloseSound"),
                                                                        Localized("loc_ClearAll")});
    sheet->ShowInView(view().get());
  }

  // A text part is added only when the alert has a field at index 0. The plain delete alert
  // records no text part, as "alert 1 button 1" shows.
  void ClickedButtonAtIndex(AlertView& alert, int index) override {
    std::string entry = "alert " + std::to_string(alert.tag()) + " button " + std::to_string(index);
    if (TextField* field = alert.TextFieldAtIndex(0)) entry += " text " + field->text();
    answers.push_back(entry);
  }
  // Records the dismissal after the click, so each answer pair shows the order in which they
  // arrive.
  void DidDismissWithButtonIndex(AlertView& alert, int) override {
    answers.push_back("dismissed " + std::to_string(alert.tag()));
  }
  void ClickedButtonAtIndex(ActionSheet&, int index) override { answers.push_back("sheet " + std::to_string(index)); }

  std::vector<std::string> answers;
};

TEST(Alerts, TheButtonReachesTheDelegateWithTheAlertsTagAndTheButtonIndex) {
  Driver d;
  auto screen = std::make_shared<ConfirmScreen>();
  d.SetRoot(screen);

  screen->AskDelete();
  DialogView* alert = d.TopDialog();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->number_of_buttons(), 2);
  EXPECT_EQ(alert->cancel_button_index(), 0);
  EXPECT_TRUE(d.Exists("AlertView/Label[loc_SureDeleteDevice]"));
  // The alert covers the screen: its bar cannot be used meanwhile.
  EXPECT_THROW(d.PressBack(), DriverError);
  d.PressAlertButton("loc_Determine");
  EXPECT_THAT(screen->answers, ElementsAre("alert 1 button 1", "dismissed 1"));
  EXPECT_EQ(d.TopDialog(), nullptr);

  screen->answers.clear();
  screen->AskDelete();
  // Pressing by index: 0 is Cancel, and it is still reported and dismissed like any other button.
  d.PressAlertButton(0);
  EXPECT_THAT(screen->answers, ElementsAre("alert 1 button 0", "dismissed 1"));

  // The text field of an input alert takes the focus and the typing.
  screen->answers.clear();
  screen->AskName();
  ASSERT_NE(d.TopDialog(), nullptr);
  EXPECT_TRUE(static_cast<AlertView*>(d.TopDialog())->TextFieldAtIndex(0)->editing());
  d.Type("AlertView/TextField", " 2");
  d.PressAlertButton("loc_Determine");
  EXPECT_THAT(screen->answers, ElementsAre("alert 4 button 1 text Hall 2", "dismissed 4"));
  // Once the input alert is dismissed, its text field no longer holds the focus.
  EXPECT_EQ(d.window().first_responder(), nullptr);

  // An action sheet puts its cancel button last.
  screen->answers.clear();
  screen->AskSound();
  auto* sheet = dynamic_cast<ActionSheet*>(d.TopDialog());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->cancel_button_index(), 3);
  EXPECT_EQ(sheet->first_other_button_index(), 0);
  d.PressAlertButton("loc_ClearAll");
  // The check waits until the driver has run pending work. Only "sheet 2" is expected, since this
  // screen records no dismissal for sheets.
  d.RunUntilIdle();
  EXPECT_THAT(screen->answers, ElementsAre("sheet 2"));
  // The sheet is already gone, so there is no button to press.
  EXPECT_THROW(d.PressAlertButton("loc_Cancel"), DriverError);  // nothing shown any more
}

TEST(Alerts, AnAlertWhoseDelegateWentAwayStillCloses) {
  Driver d;
  auto screen = std::make_shared<ConfirmScreen>();
  // The alert is shown without the screen ever being set as root. Dropping the only owner then
  // destroys its delegate while the alert is still up.
  screen->AskDelete();
  screen.reset();  // the delegate slot is not owning
  d.PressAlertButton("loc_Cancel");
  EXPECT_EQ(d.TopDialog(), nullptr);
}

}  // namespace
