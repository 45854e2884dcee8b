// The about tab and the screens it opens: app settings, the alarm-sound
// picker, feedback and help, in the launched app on a manual clock, with
// pictures of each in build/pictures/app/shell/.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/about_view_controller.h"
#include "app/shell/help_controller.h"
#include "app/shell/mail_feedback_controller.h"
#include "app/shell/push_switch.h"
#include "app/shell/shared_cells.h"
#include "app/shell/system_set_controller.h"
#include "app/shell/system_sound_controller.h"
#include "device/app_keys.h"
#include "platform/core/bundle.h"
#include "platform/core/image.h"
#include "platform/ui/sound.h"
#include "platform/ui/ui.h"
#include "testing/app_harness/app_harness.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
namespace fs = std::filesystem;

// Builds the picture folder under the build tree on every call, so SavePicture needs no setup
// step; create_directories leaves an existing folder as it is and throws filesystem_error if the
// folder cannot be made.
fs::path AboutPictureDir() {
  const fs::path dir = fs::path(QVT_BINARY_DIR) / "pictures" / "app" / "shell";
  fs::create_directories(dir);
  return dir;
}

// Sets first_run to false and registers only MakeAboutScreen for the about tab role; the language
// list defaults to British English, and HelpTest passes its own list because the help page is
// chosen from it.
qvt_testing::AppHarnessOptions AboutApp(std::vector<std::string> languages = {"en-GB"}) {
  qvt_testing::AppHarnessOptions options;
  options.first_run = false;
  options.languages = std::move(languages);
  options.screens = [](ScreenRouter& screens) { screens.Register(ScreenRole::kAboutTab, MakeAboutScreen); };
  return options;
}

// The app launched to its tabs with the about tab selected.
class AboutTest : public ::testing::Test {
 protected:
  // Each test gets its own harness, built from moved options, so no defaults, sound log entries or
  // screens carry over between tests except process-wide state such as Device::Current.
  explicit AboutTest(qvt_testing::AppHarnessOptions options = AboutApp()) : app(std::move(options)) {}
  void SetUp() override {
    // The sound log is cleared before launch, so any sound the launch plays is also recorded and
    // tests that check SoundLog clear it again just before their step.
    ClearSoundLog();
    app.LaunchToTabs();
    // The driver finds the tab item by the query QVTItemView#2; the first test then checks that
    // the about screen is what comes to the front.
    d().Tap("QVTItemView#2");
    d().FinishAnimations();
  }

  Driver& d() { return app.driver(); }
  QVTAboutViewController& about() {
    // Throws logic_error instead of returning null, so a wrong screen registration fails the test
    // at its first use rather than crashing on a null reference.
    auto* vc = dynamic_cast<QVTAboutViewController*>(app.app().aboutVC());
    if (!vc) throw std::logic_error("the about tab is not the about screen");
    return *vc;
  }
  template <class T>
  T& Front() {
    // Gives the visible screen as T, or throws when a push failed or another controller type is in
    // front.
    auto* vc = dynamic_cast<T*>(d().VisibleScreen());
    if (!vc) throw std::logic_error("another screen is in front");
    return *vc;
  }
  // Opens row `section` of the about list.
  void OpenAboutRow(int section) {
    // Each about section holds exactly one row at index 0, so the section number alone picks the
    // screen: 0 settings, 1 feedback, 2 help.
    d().SelectRow(*about().tblDataView(), section, 0);
    d().FinishAnimations();
  }
  QVTSystemSetController& OpenSettings() {
    OpenAboutRow(0);
    return Front<QVTSystemSetController>();
  }
  QVTSystemSoundController& OpenSoundPicker() {
    // Row 0 of section 0 on settings is the alarm sound row. The picker ends up two pushes deep,
    // so callers need two Back calls to reach the about tab again.
    d().SelectRow(*OpenSettings().table(), 0, 0);
    d().FinishAnimations();
    return Front<QVTSystemSoundController>();
  }
  void Back() {
    // Finishing the pop animation is needed before checking VisibleScreen, which would otherwise
    // still report the screen being removed.
    d().PressBack();
    d().FinishAnimations();
  }
  QVTMailSwitchCell& SwitchCell(QVTSystemSetController& vc, int section) {
    // Switch cells sit at row 0 of sections 1 to 5; section 0 holds the sound cell, so calling
    // this with 0 throws.
    auto* cell = dynamic_cast<QVTMailSwitchCell*>(vc.table()->CellForRow({section, 0}));
    if (!cell) throw std::logic_error("no switch cell in section " + std::to_string(section));
    return *cell;
  }
  std::vector<TableViewCellAccessory> Marks(QVTSystemSoundController& vc) {
    std::vector<TableViewCellAccessory> marks;
    // Reads each row's accessory in row order. For example, with the first sound chosen the result
    // is {kCheck, kNone, kNone}.
    for (int r = 0; r < vc.table()->NumberOfRows(0); ++r) marks.push_back(vc.table()->CellForRow({0, r})->accessory_type());
    return marks;
  }
  void SavePicture(const char* name) {
    const fs::path file = AboutPictureDir() / name;
    // The image is saved, then reloaded from disk and checked to be 640 pixels wide, twice the
    // 320-point frame width. ASSERT_TRUE inside this void helper only returns from the helper, not
    // from the calling test.
    d().SavePicture(file);
    auto picture = qvt::LoadImageFile(file);
    ASSERT_TRUE(picture) << name;
    EXPECT_EQ(picture->width, 640) << name;
  }

  qvt_testing::AppHarness app;
};

constexpr auto kNone = TableViewCellAccessory::kNone;
constexpr auto kCheck = TableViewCellAccessory::kCheckmark;

TEST_F(AboutTest, TheTabShowsItsTitleThreeRowsAndTheBuildVersionWithoutABackItem) {
  QVTAboutViewController& vc = about();
  EXPECT_EQ(d().VisibleScreen(), &vc);
  EXPECT_EQ(vc.tab_bar_item().image().name(), "index_bottom_icon_info_default");
  EXPECT_EQ(vc.tab_bar_item().selected_image().name(), "index_bottom_icon_info_over");
  ASSERT_EQ(vc.navBar()->items().size(), 1u);
  EXPECT_EQ(vc.navBar()->back_button(), nullptr);
  EXPECT_EQ(vc.lbTitle()->text(), Localized("loc_About"));
  EXPECT_EQ(vc.lbTitle()->frame().size, Size(120, 30));

  TableView& table = *vc.tblDataView();
  EXPECT_EQ(table.style(), TableViewStyle::kGrouped);
  // The table starts under the 64-point bar and leaves out the 50-point tab bar: 568 - 64 - 50 =
  // 454 points high.
  EXPECT_EQ(table.frame(), Rect(0, 64, 320, 568 - 64 - 50));
  ASSERT_EQ(table.NumberOfSections(), 3);
  const char* texts[] = {"loc_SystemSet", "loc_MailToAuth", "loc_Help"};
  const char* icons[] = {"info_systemset", "info_mail", "info_help"};
  for (int s = 0; s < 3; ++s) {
    ASSERT_EQ(table.NumberOfRows(s), 1);
    EXPECT_EQ(table.RectForRow({s, 0}).height(), 60);
    auto* cell = dynamic_cast<QVTAboutCell*>(table.CellForRow({s, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuse_identifier(), "AboutCellIdentity");
    EXPECT_EQ(cell->lblMsg->text(), Localized(texts[s])) << s;
    EXPECT_EQ(cell->imgView->image().name(), icons[s]) << s;
    EXPECT_FALSE(cell->imgView->image().empty()) << icons[s] << " is in the image table";
    EXPECT_EQ(cell->accessory_type(), TableViewCellAccessory::kDisclosureIndicator);
  }

  // The build version, not the short version the guide compares.
  const std::string build = Bundle::Main().InfoValue("CFBundleVersion").get<std::string>();
  const std::string short_version = Bundle::Main().InfoValue("CFBundleShortVersionString").get<std::string>();
  // The two versions must differ, or the test could not tell which of them the label shows.
  ASSERT_NE(build, short_version);
  Label& version = *vc.VLabel();
  EXPECT_EQ(version.text(), Localized("loc_VersionNum") + ":V" + build);
  EXPECT_EQ(version.superview(), &table);
  EXPECT_EQ(version.font(), Font::System(10));
  EXPECT_EQ(version.frame().size, Size(320, 20));
  // The label is a subview of the table, centred at 97% of the table's height. For example, bounds
  // 454 high give a centre y of 440.38.
  EXPECT_DOUBLE_EQ(version.center().y, table.bounds().height() * 0.97);
  EXPECT_DOUBLE_EQ(version.center().x, 160);
}

TEST_F(AboutTest, EachRowPushesItsScreenWhoseBackItemPopsIt) {
  struct Case {
    int section;
    std::string type;
    const char* title_key;
  };
  const Case cases[] = {
      {0, "QVTSystemSetController", "loc_SystemSet"},
      {1, "QVTMailFeedbackController", "loc_MailToAuth"},
      {2, "QVTHelpController", "loc_Help"},
  };
  // Each case pushes and then pops, so the navigation stack is back to one controller before the
  // next row is opened.
  for (const Case& c : cases) {
    OpenAboutRow(c.section);
    ViewController* front = d().VisibleScreen();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->TypeName(), c.type);
    // The about row is deselected once its screen is pushed; IndexPathForSelectedRow is empty.
    EXPECT_FALSE(about().tblDataView()->IndexPathForSelectedRow()) << "deselected";
    // The driver path checks that the pushed screen's navigation bar holds a label with the
    // localized title key.
    EXPECT_TRUE(d().Exists("<" + c.type + ">/NavigationBar/Label[" + c.title_key + "]")) << c.type;
    EXPECT_EQ(app.app().navigationController()->view_controllers().size(), 2u);
    Back();
    EXPECT_EQ(d().VisibleScreen(), &about()) << c.type;
    EXPECT_EQ(app.app().navigationController()->view_controllers().size(), 1u);
  }
}

TEST_F(AboutTest, TheFeedbackRowShowsTheSupportAddress) {
  OpenAboutRow(1);
  auto& vc = Front<QVTMailFeedbackController>();
  // The shown contact comes from the app services' support address, and the next line pins it to
  // the harness value.
  EXPECT_EQ(vc.ContactInfo(), app.app().services().app.support_address);
  EXPECT_EQ(vc.ContactInfo(), "support@example.org");
  TableView& table = *vc.FeedbackTable();
  EXPECT_EQ(table.style(), TableViewStyle::kGrouped);
  // There is no tab bar on this pushed screen, so the table runs to the bottom: 568 - 64 = 504
  // points.
  EXPECT_EQ(table.frame(), Rect(0, 64, 320, 568 - 64));
  ASSERT_EQ(table.NumberOfRows(0), 1);
  EXPECT_EQ(table.RectForRow({0, 0}).height(), 80);
  auto* cell = dynamic_cast<FeedbackCell*>(table.CellForRow({0, 0}));
  ASSERT_TRUE(cell && cell->InfoLabel && cell->InfoBtn1 && cell->InfoBtn2 && cell->InfoTextView);
  EXPECT_EQ(cell->reuse_identifier(), "FeedCell");
  EXPECT_EQ(cell->InfoTextView->text(), Localized("loc_Feedback") + ": support@example.org");
  EXPECT_FALSE(cell->InfoTextView->editable());
  // Selecting the only row neither pushes a screen nor stays selected.
  d().SelectRow(table, 0, 0);
  EXPECT_FALSE(table.IndexPathForSelectedRow());
  EXPECT_EQ(d().VisibleScreen(), &vc);
}

TEST_F(AboutTest, AFreshInstallationShowsEverySwitchOnAndEachSwitchWritesItsKey) {
  QVTSystemSetController& vc = OpenSettings();
  TableView& table = *vc.table();
  EXPECT_EQ(table.frame(), Rect(0, 64, 320, 568 - 64));
  ASSERT_EQ(table.NumberOfSections(), 6);
  auto* sound = dynamic_cast<QVTAboutCell*>(table.CellForRow({0, 0}));
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->lblMsg->text(), Localized("loc_SystemSetMusic"));
  EXPECT_EQ(sound->imgView->image().name(), "info_systemset_music");
  EXPECT_EQ(sound->accessory_type(), TableViewCellAccessory::kDisclosureIndicator);

  struct Case {
    int section;
    const char* label_key;
    std::string_view key;
  };
  const Case cases[] = {
      {1, "loc_WhetherPlaySound", UserDefaultKey::kWhetherPlaySound},
      {2, "loc_EnableRepeatPlayAlarmSound", UserDefaultKey::kPlayRepeatSound},
      {3, "loc_WhetherShowWindow", UserDefaultKey::kWhetherShowWindow},
      {4, "loc_AlarmVibration", UserDefaultKey::kAlarmVibration},
      {5, "loc_EnableBackgroundPushNotification", UserDefaultKey::kRemotePush},
  };
  UserDefaults& defaults = app.defaults();
  for (const Case& c : cases) {
    // On a fresh installation none of the five keys is stored yet.
    EXPECT_FALSE(defaults.Has(c.key)) << c.key;
    QVTMailSwitchCell& cell = SwitchCell(vc, c.section);
    EXPECT_EQ(cell.reuse_identifier(), "SwitchCell");
    EXPECT_EQ(cell.MailLabel->text(), Localized(c.label_key));
    EXPECT_EQ(cell.selection_style(), TableViewCellSelectionStyle::kNone);
    EXPECT_EQ(cell.MailSwitch->tag(), c.section);
    // An absent key is shown as an on switch, so a missing value counts as true.
    EXPECT_TRUE(cell.MailSwitch->on()) << c.key << ": missing shows as on";
  }
  // Only the sound row responds to selection.
  d().SelectRow(table, 3, 0);
  EXPECT_EQ(d().VisibleScreen(), &vc);

  // The sound switches first (tags 1 to 4); each writes its key alone, and
  // the screen made again shows what was stored.
  for (const Case& c : cases) {
    // Section 5 is skipped: its action sends push steps to the server, and the next test covers
    // those steps.
    if (c.section == QVTSystemSetController::kPushTag) continue;
    d().Tap(*SwitchCell(vc, c.section).MailSwitch);
    ASSERT_TRUE(defaults.Has(c.key)) << c.key;
    // A default of true means this only passes when false was really stored.
    EXPECT_FALSE(defaults.GetBool(c.key, true)) << c.key;
  }
  EXPECT_FALSE(defaults.Has(UserDefaultKey::kRemotePush));
  // A second tap on section 2 turns repeat back on, so the keys end at 1 false, 2 true, 3 false
  // and 4 false.
  d().Tap(*SwitchCell(vc, 2).MailSwitch);
  EXPECT_TRUE(defaults.GetBool(UserDefaultKey::kPlayRepeatSound, false));
  // The defaults reached the file.
  UserDefaults reread;
  // A separate UserDefaults opened on the same file sees the stored vibration value, which shows
  // the write reached the file and not just memory.
  ASSERT_TRUE(reread.Open(defaults.File()));
  EXPECT_FALSE(reread.GetBool(UserDefaultKey::kAlarmVibration, true));

  // The weak pointer expires once the popped controller is released after the loop goes idle, so
  // the next OpenSettings builds a new controller that must read the stored values.
  const std::weak_ptr<ViewController> first = vc.weak_from_this();
  Back();
  d().RunUntilIdle();
  EXPECT_TRUE(first.expired());
  QVTSystemSetController& again = OpenSettings();
  // Sections 1, 3 and 4 were stored false, section 2 true, and section 5 was never written, so it
  // shows as on.
  const bool shown[] = {false, true, false, false, true};
  for (int s = 1; s <= 5; ++s) EXPECT_EQ(SwitchCell(again, s).MailSwitch->on(), shown[s - 1]) << s;
  // A switch keeps one action however often its cell is made.
  again.table()->ReloadData();
  // After the reload, one tap on switch 1 (stored false) must store true; a second action attached
  // to the remade cell would run again on the same tap.
  d().Tap(*SwitchCell(again, 1).MailSwitch);
  EXPECT_TRUE(defaults.GetBool(UserDefaultKey::kWhetherPlaySound, false));
}

// The version pair picks the path for turning push on. A system version of 9.3 takes the settings
// path; 10.3 with foundation 1348 asks for authorization and registers only when the user grants
// it; 10.3 with foundation 1299 takes the types path.
TEST_F(AboutTest, ThePushSwitchTellsTheServerAndLeavesOrJoinsThePushServiceByItsSystemsPath) {
  struct Case {
    double system;
    double foundation;
    bool granted;
    std::vector<std::string> on_steps;
  };
  const Case cases[] = {
      {9.3, 1240.1, true, {"pushStatus 1", "settings 7"}},
      {10.3, 1348, true, {"pushStatus 1", "authorise 7", "register"}},
      {10.3, 1348, false, {"pushStatus 1", "authorise 7"}},
      {10.3, 1299, true, {"pushStatus 1", "types 7"}},
  };
  for (const Case& c : cases) {
    // The trace names the case, so a failure inside the loop shows which version pair and answer
    // it came from.
    SCOPED_TRACE(std::to_string(c.system) + " / " + std::to_string(c.foundation) + (c.granted ? "" : " refused"));
    std::vector<std::string> steps;
    PushSwitchActions push;
    push.send_push_status = [&](bool on) { steps.push_back("pushStatus " + std::to_string(on ? 1 : 0)); };
    push.unregister = [&] { steps.push_back("unregister"); };
    push.register_settings = [&](int types) { steps.push_back("settings " + std::to_string(types)); };
    push.register_types = [&](int types) { steps.push_back("types " + std::to_string(types)); };
    push.request_authorization = [&](int options, std::function<void(bool)> answer) {
      steps.push_back("authorise " + std::to_string(options));
      // The user answers on the main loop's next pass.
      app.loop().RunAsync([answer, granted = c.granted] { answer(granted); });
    };
    push.register_remote = [&] { steps.push_back("register"); };
    push.system_version = [&] { return c.system; };
    push.foundation_version = [&] { return c.foundation; };
    // The controller is built directly with the injected actions and pushed by hand, instead of
    // through the about row, so every step it takes is recorded.
    auto vc = std::make_shared<QVTSystemSetController>(&app.app().services().app, push);
    app.app().navigationController()->PushViewController(vc, true);
    d().FinishAnimations();
    Switch& sw = *SwitchCell(*vc, QVTSystemSetController::kPushTag).MailSwitch;

    d().Tap(sw);
    // Turning push off gives the same two steps, in this order, whatever the versions are.
    EXPECT_EQ(steps, (std::vector<std::string>{"pushStatus 0", "unregister"}));
    ASSERT_TRUE(app.defaults().Has(UserDefaultKey::kRemotePush));
    EXPECT_FALSE(app.defaults().GetBool(UserDefaultKey::kRemotePush, true));

    steps.clear();
    d().Tap(sw);
    // The loop has to run so that the queued authorization answer arrives; "register" is only
    // recorded after a granted answer.
    d().RunUntilIdle();
    EXPECT_EQ(steps, c.on_steps);
    EXPECT_TRUE(app.defaults().GetBool(UserDefaultKey::kRemotePush, false));
    // The other keys stay untouched.
    EXPECT_FALSE(app.defaults().Has(UserDefaultKey::kWhetherPlaySound));
    // One Back pops the hand-pushed controller, so each case starts again from the about tab.
    Back();
  }
}

TEST(PushSwitchTest, TheAppsOwnStepsTakeTheVersionsOfThePhone) {
  Driver d;
  // Default actions are built with nullptr. Only their two version readers are used here: the
  // system version follows Device::Current, and the foundation version is the value listed for
  // each system string.
  const PushSwitchActions actions = DefaultPushSwitchActions(nullptr);
  struct Case {
    const char* system;
    double foundation;
  };
  for (const Case& c : {Case{"9.3", 1240.1}, Case{"10.3", 1348}, Case{"8.4", 1140.11}}) {
    Device::Current().SetSystemVersion(c.system);
    EXPECT_DOUBLE_EQ(actions.system_version(), Device::Current().SystemVersionNumber());
    EXPECT_DOUBLE_EQ(actions.foundation_version(), c.foundation) << c.system;
  }
  // Device::Current is process-wide, so the version is set back to 10.3 and the loop's last value,
  // 8.4, does not stay in place for other tests.
  Device::Current().SetSystemVersion("10.3");
}

TEST_F(AboutTest, PickingTheThirdSoundPlaysItOnceStoresItAndMovesTheMark) {
  QVTSystemSoundController& vc = OpenSoundPicker();
  EXPECT_EQ(vc.lbTitle()->text(), Localized("loc_SoundSelect"));
  EXPECT_EQ(vc.audioFileList(), (std::vector<std::string>{"loc_AlarmSound1", "loc_AlarmSound2", "loc_AlarmSound3"}));
  TableView& table = *vc.table();
  ASSERT_EQ(table.NumberOfRows(0), 3);
  EXPECT_EQ(table.CellForRow({0, 2})->text_label().text(), Localized("loc_AlarmSound3"));
  EXPECT_EQ(table.CellForRow({0, 2})->text_label().font(), Font::System(17));
  // With no stored sound, the first row carries the mark.
  EXPECT_EQ(Marks(vc), (std::vector{kCheck, kNone, kNone})) << "a fresh installation: the first sound";

  // The log is cleared again, so only the sound played by this selection is recorded.
  ClearSoundLog();
  d().SelectRow(table, 0, 2);
  // A log entry is "system " followed by the file name; the third row plays and stores the same
  // file name.
  EXPECT_EQ(SoundLog(), std::vector<std::string>{"system sms-received3.caf"});
  EXPECT_EQ(app.defaults().GetString(UserDefaultKey::kAlarmSound), "sms-received3.caf");
  EXPECT_EQ(vc.row(), 2);
  EXPECT_EQ(Marks(vc), (std::vector{kNone, kNone, kCheck}));
  EXPECT_FALSE(table.IndexPathForSelectedRow());
  // A .caf file is played as a system sound, so no audio player object is created.
  EXPECT_EQ(vc.avAudioPlayer(), nullptr) << "a caf plays as a system sound";

  d().SelectRow(table, 0, 1);
  // The second row plays its own file right away, and the mark moves with the selection.
  EXPECT_EQ(SoundLog(), (std::vector<std::string>{"system sms-received3.caf", "system photoShutter.caf"}));
  EXPECT_EQ(Marks(vc), (std::vector{kNone, kCheck, kNone}));
  Back();
  // One Back returns to settings, not to the about tab.
  EXPECT_EQ(d().VisibleScreen()->TypeName(), "QVTSystemSetController");
}

TEST_F(AboutTest, AStoredNameTheTableDoesNotKnowLeavesTheFirstRowChecked) {
  struct Case {
    const char* stored;
    std::vector<TableViewCellAccessory> marks;
  };
  const Case cases[] = {
      {"photoShutter.caf", {kNone, kCheck, kNone}},
      {"doorbell.wav", {kCheck, kNone, kNone}},
      {"", {kCheck, kNone, kNone}},
      {"alarm", {kCheck, kNone, kNone}},
  };
  for (const Case& c : cases) {
    // The name is stored before the picker opens, so the controller reads it when it builds its
    // rows.
    app.defaults().SetString(UserDefaultKey::kAlarmSound, c.stored);
    QVTSystemSoundController& vc = OpenSoundPicker();
    EXPECT_EQ(Marks(vc), c.marks) << c.stored;
    // Two Back calls undo the two pushes made by OpenSoundPicker.
    Back();
    Back();
  }
  // On the same screen an unknown name keeps the mark where it was.
  app.defaults().SetString(UserDefaultKey::kAlarmSound, "sms-received3.caf");
  QVTSystemSoundController& vc = OpenSoundPicker();
  // The stored name is changed to an unknown one while the screen is open. After the reload the
  // mark stays on row 2, so an unknown name does not move the controller's current row.
  app.defaults().SetString(UserDefaultKey::kAlarmSound, "gone.caf");
  vc.table()->ReloadData();
  EXPECT_EQ(Marks(vc), (std::vector{kNone, kNone, kCheck}));
}

TEST_F(AboutTest, PicturesOfTheFiveScreens) {
  SavePicture("about.png");
  QVTSystemSetController& settings = OpenSettings();
  // The repeat switch is turned off and the third sound is picked, so the pictures show a changed
  // switch and a moved mark rather than only the defaults.
  d().Tap(*SwitchCell(settings, 2).MailSwitch);
  SavePicture("app_settings.png");
  d().SelectRow(*settings.table(), 0, 0);
  d().FinishAnimations();
  d().SelectRow(*Front<QVTSystemSoundController>().table(), 0, 2);
  d().FinishAnimations();
  SavePicture("alarm_sound.png");
  Back();
  Back();
  OpenAboutRow(1);
  SavePicture("feedback.png");
  Back();
  OpenAboutRow(2);
  // The loop runs until the help page has loaded, so the picture shows its content.
  d().RunUntilIdle();
  SavePicture("help.png");
}

TEST(HelpTest, ThePageFollowsTheFirstPreferredLanguage) {
  struct Case {
    const char* language;
    const char* page;
  };
  const Case cases[] = {
      {"zh-Hant-TW", "OrvixTraChineseHelp/TraChineseHelp.html"},
      {"zh-HK", "OrvixTraChineseHelp/TraChineseHelp.html"},
      {"zh-Hans-CN", "OrvixChineseHelp/ChineseHelp.html"},
      {"fr", "OrvixEnglishHelp/EnglishHelp.html"},
  };
  for (const Case& c : cases) {
    // The languages are fixed when the harness is built, so each case launches its own app with
    // the case's language first and English second.
    qvt_testing::AppHarness app(AboutApp({c.language, "en"}));
    app.LaunchToTabs();
    Driver& d = app.driver();
    d.Tap("QVTItemView#2");
    auto* about = dynamic_cast<QVTAboutViewController*>(app.app().aboutVC());
    ASSERT_NE(about, nullptr);
    d.SelectRow(*about->tblDataView(), 2, 0);
    d.FinishAnimations();
    auto* help = dynamic_cast<QVTHelpController*>(d.VisibleScreen());
    ASSERT_NE(help, nullptr) << c.language;
    WebView& web = *help->helpWeb();
    EXPECT_TRUE(web.scales_pages_to_fit());
    EXPECT_EQ(web.frame(), Rect(0, 64, 320, 568 - 64));
    d.RunUntilIdle();
    ASSERT_TRUE(web.loaded_file()) << c.language;
    // The loaded file is compared relative to the bundle directory; French has no page of its own
    // and falls back to the English page.
    EXPECT_EQ(fs::relative(*web.loaded_file(), Bundle::Main().Directory()), fs::path(c.page)) << c.language;
    // Every page, whichever language picks it, contains the same English heading text.
    EXPECT_NE(web.page_text().find("Adding a device"), std::string::npos) << "English text in each page";
    EXPECT_EQ(help->lbTitle()->text(), Localized("loc_Help"));

    // The second builder, which nothing calls, looks for a page the bundle
    // does not hold and shows nothing, unscaled.
    auto other = help->CreateOndravaWeb();
    // Running the loop gives any load from the second builder time to finish before the check that
    // nothing was loaded.
    d.RunUntilIdle();
    EXPECT_FALSE(other->scales_pages_to_fit());
    EXPECT_FALSE(other->loaded_file());
  }
}

TEST(MyQVTTableViewCellTest, ItMakesItsViewsInCodeAndKeepsTheButtonAtTheRightEnd) {
  // The driver uses a 375 by 667 screen, wider than the 320 used elsewhere, so the button's
  // position is tested against a different width.
  Driver d({375, 667});
  MyQVTTableViewCell cell(TableViewCellStyle::kDefault, "MyCell");
  ASSERT_TRUE(cell.imgView && cell.lblMsg && cell.RefreshBtn);
  EXPECT_EQ(cell.imgView->superview(), cell.content_view());
  EXPECT_EQ(cell.RefreshBtn->current_image().name(), "cell_refresh");
  cell.SetFrame({0, 0, 375, 60});
  cell.LayoutIfNeeded();
  // The button's right edge sits 18 points inside the content view. For example, a content view
  // the full 375 points wide puts that edge at 357.
  EXPECT_DOUBLE_EQ(cell.RefreshBtn->frame().MaxX(), cell.content_view()->bounds().width() - 18);
  // The message label ends before the button begins, so the two never overlap.
  EXPECT_LT(cell.lblMsg->frame().MaxX(), cell.RefreshBtn->frame().MinX());
}

}  // namespace
