// The doorbell and battery-device pages. With fake devices: the indicator
// writes at every flip, the language waits for its own write's verdict, the
// message and battery-alarm pages change only their own fields of the
// shared record, the battery alarm's rows by type and state (one table),
// and the orientation kept beside other devices'. End to end over the LAN
// with the simulated camera: each page's writes reach it and come back on
// the next visit. Pictures go to build/pictures/app/settings/.
#include "app/settings/doorbell_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings/alarm_cells.h"
#include "app/settings/settings_menus.h"
#include "app/shell/mytoast.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_records.h"
#include "testing/fakes/record_of.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "tests/app/settings/camera_lan_sim.h"
#include "tests/app/settings/settings_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;
namespace sim = peers::sim_camera;

using fakes::RecordOf;

// Flattens the seven compared fields into a fixed order; Status reads the same order, so the two
// round-trip.
std::vector<int32_t> Fields(const tagBatDoorStatus& s) {
  return {s.messagerecord, s.messagerecord_times, s.pir_enable, s.pir_alarm_count,
          s.broenable,     s.bat_low_alert,       s.pir_alarm_record};
}

// Reads f by index without a check, so f needs seven entries; every other field of the record
// stays zero.
tagBatDoorStatus Status(std::vector<int32_t> f) {
  tagBatDoorStatus s{};
  s.messagerecord = f[0];
  s.messagerecord_times = f[1];
  s.pir_enable = f[2];
  s.pir_alarm_count = f[3];
  s.broenable = f[4];
  s.bat_low_alert = f[5];
  s.pir_alarm_record = f[6];
  return s;
}

// The shown titles of each section, a check mark as " *".
std::vector<std::vector<std::string>> Rows(QVTSettingsForm& page) {
  std::vector<std::vector<std::string>> sections;
  ui::TableView& table = *page.table();
  for (int s = 0; s < table.NumberOfSections(); ++s) {
    std::vector<std::string> rows;
    // Each row is scrolled into view and laid out first, because CellForRow may give null for a
    // row off screen, and then the marks would be missed.
    for (int r = 0; r < table.NumberOfRows(s); ++r) {
      table.ScrollToRow({s, r}, ui::TableViewScrollPosition::kNone, false);
      table.LayoutIfNeeded();
      ui::TableViewCell* cell = table.CellForRow({s, r});
      std::string row = page.RowAt({s, r})->ShownTitle();
      if (cell && cell->accessory_type() == ui::TableViewCellAccessory::kCheckmark) row += " *";
      // Switch rows also add their state, as " [on]" or " [off]".
      if (auto* on = dynamic_cast<QVTSwitchRowCell*>(cell)) row += on->RowSwitch()->on() ? " [on]" : " [off]";
      rows.push_back(row);
    }
    sections.push_back(rows);
  }
  // Scrolls back to the top so later taps and pictures see the first rows.
  table.SetContentOffset({0, 0});
  table.LayoutIfNeeded();
  return sections;
}

// Scrolls the row into view so it has a cell to select; running until idle lets the page's
// reaction, such as reloaded sections, finish.
void Select(ScreenWorld& world, QVTSettingsForm& page, int section, int row) {
  page.table()->ScrollToRow({section, row}, ui::TableViewScrollPosition::kNone, false);
  page.table()->LayoutIfNeeded();
  world.driver().SelectRow(*page.table(), section, row);
  world.driver().RunUntilIdle();
}

// Looks the switch row up by tag, fails at once if it is absent, and scrolls to it before toggling
// the switch with that tag.
void FlipTag(ScreenWorld& world, QVTSettingsForm& page, int tag) {
  FormRow* row = page.RowTagged(tag);
  ASSERT_NE(row, nullptr);
  page.table()->ScrollToRow(*page.PathOf(*row), ui::TableViewScrollPosition::kNone, false);
  page.table()->LayoutIfNeeded();
  world.driver().Toggle("TableView/Switch#" + std::to_string(tag));
}

class DoorbellSettingsTest : public settings_test::FakeCameraPages {
 protected:
  void Add(int32_t type, const char* did = "DBL-000001-AAAAA") { AddCamera(type, "Door", did); }
  template <class R, class M>
  void Answer(M method, const R& r) {
    fakes::OnWorkerThread([&] { camera_->PlayAnswer(method, r); });
    world_.driver().RunUntilIdle();
  }
};

TEST_F(DoorbellSettingsTest, TheIndicatorWritesAtEveryFlip) {
  Add(kDeviceCamera);
  auto page = Open<IndicatorSwitchController>();
  // There is no Done button; this page writes at every flip instead.
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8209"});
  EXPECT_FALSE(world_.driver().Exists("NavigationBar/Button[loc_Done]"));
  // The answer has led_mode 0 plus other fields set, to check that each write keeps them.
  tag_STRU_PTZ_PARAMS misc{};
  misc.led_mode = 0;
  misc.ptz_patrol_rate = 6;
  misc.ptz_preset_on_off[3] = 1;
  Answer(&QVTIpcParamDelegate::IndicatorParam, misc);
  EXPECT_EQ(Rows(*page), (std::vector<std::vector<std::string>>{{Localized("loc_IndicatorLightSwitch")}}));
  world_.driver().SavePicture(settings_test::PictureDir() / "indicator_page.png");
  world_.driver().Toggle("TableView/Switch");
  world_.driver().Toggle("TableView/Switch");
  // Two flips give two whole-record writes, led_mode 0 → 1 and then 1 → 0.
  EXPECT_EQ(camera_->CallsOf("SetParam"), (std::vector<std::string>{"SetParam 8208 56", "SetParam 8208 56"}));
  const auto records = camera_->SetRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(RecordOf<tag_STRU_PTZ_PARAMS>(records[0]).led_mode, 1);
  EXPECT_EQ(RecordOf<tag_STRU_PTZ_PARAMS>(records[1]).led_mode, 0);
  EXPECT_EQ(RecordOf<tag_STRU_PTZ_PARAMS>(records[0]).ptz_patrol_rate, 6);
  EXPECT_EQ(RecordOf<tag_STRU_PTZ_PARAMS>(records[1]).ptz_preset_on_off[3], 1);
  EXPECT_EQ(stack_.Top(), page.get());
}

TEST_F(DoorbellSettingsTest, TheLanguageLeavesOnlyOnItsOwnWritesSuccess) {
  Add(kDeviceWiredDoorbell);
  auto page = Open<QVTLanguageSetController>();
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 10012"});
  tagSTRU_DOOR_BELL_VOICE_LANGUAGE language{};
  // Language 5 lies past the three rows; the reserve text checks that the write keeps bytes the
  // page does not show.
  language.language = 5;
  std::strcpy(language.reserve, "kept");
  Answer(&QVTIpcParamDelegate::DBSoundParam, language);
  const std::vector<std::string> none = {Localized("loc_Mute"), Localized("loc_Chinese"), Localized("loc_English")};
  EXPECT_EQ(Rows(*page)[0], none) << "a language beyond the list marks no row";
  EXPECT_EQ(page->HeightForRow(*page->table(), {0, 0}), 44);
  // The row index is the language value, so row 2 gives 2.
  Select(world_, *page, 0, 2);
  EXPECT_EQ(Rows(*page)[0][2], Localized("loc_English") + " *");
  world_.driver().SavePicture(settings_test::PictureDir() / "language_page.png");
  Done();
  EXPECT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 10011 36"});
  const auto sent = RecordOf<tagSTRU_DOOR_BELL_VOICE_LANGUAGE>(camera_->SetRecords()[0]);
  EXPECT_EQ(sent.language, 2);
  EXPECT_STREQ(sent.reserve, "kept");
  EXPECT_EQ(stack_.Top(), page.get()) << "it waits for the verdict";
  EXPECT_TRUE(page->spinner()->IsAnimating());

  // Someone else's success is not this page's.
  fakes::OnWorkerThread([&] { camera_->PlaySetResult(CGI_SET_MISC, 1); });
  world_.driver().RunUntilIdle();
  EXPECT_EQ(stack_.Top(), page.get());
  // A failure keeps the page and its spinner; Done writes again.
  fakes::OnWorkerThread([&] { camera_->PlaySetResult(CGI_DOOR_BELL_SET_LANGUAGE, 0); });
  world_.driver().RunUntilIdle();
  EXPECT_EQ(stack_.Top(), page.get());
  EXPECT_TRUE(page->spinner()->IsAnimating());
  EXPECT_FALSE(world_.driver().Exists("[loc_SettingSuccess]"));
  // After a failure, Done writes again, making two set calls in all.
  Done();
  EXPECT_EQ(camera_->CountOf("SetParam"), 2u);
  fakes::OnWorkerThread([&] { camera_->PlaySetResult(CGI_DOOR_BELL_SET_LANGUAGE, 1); });
  world_.driver().RunUntilIdle();
  // Success shows the toast, and once its animation ends the page is popped.
  EXPECT_TRUE(world_.driver().Exists("[loc_SettingSuccess]"));
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
}

TEST_F(DoorbellSettingsTest, TheMessagePageChangesOnlyItsOwnFields) {
  Add(kDeviceBatteryDoorbell);
  auto page = Open<QVTMessageSetController>();
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 10057"});
  // messagerecord_times 2 is shown as Sec60, since row = times + 1 with the heading at row 0.
  Answer(&QVTIpcParamDelegate::MessageRecord, Status({1, 2, 1, 0, 1, 33, 3}));
  EXPECT_EQ(Rows(*page), (std::vector<std::vector<std::string>>{
                             {Localized("loc_MsgFunction")},
                             {Localized("loc_MsgTime"), Localized("loc_Sec20"), Localized("loc_Sec40"),
                              Localized("loc_Sec60") + " *"}}));
  EXPECT_EQ(page->HeightForHeader(*page->table(), 1), 5);
  EXPECT_EQ(page->HeightForFooter(*page->table(), 1), 1);
  world_.driver().SavePicture(settings_test::PictureDir() / "message_page.png");
  Select(world_, *page, 1, 0);
  EXPECT_EQ(page->record().messagerecord_times, 2) << "the heading changes nothing";
  // Row 2 gives times 1.
  Select(world_, *page, 1, 2);
  EXPECT_EQ(page->record().messagerecord_times, 1);
  // The only switch turns messagerecord from 1 to 0; every other field is written as answered.
  world_.driver().Toggle("TableView/Switch");
  Done();
  EXPECT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 10056 28"});
  EXPECT_EQ(Fields(RecordOf<tagBatDoorStatus>(camera_->SetRecords()[0])),
            (std::vector<int32_t>{0, 1, 1, 0, 1, 33, 3}));
  EXPECT_EQ(stack_.Depth(), 1u);
}

// Which rows the battery alarm shows, by type and state.
TEST_F(DoorbellSettingsTest, TheBatteryAlarmRowsFollowTypeAndState) {
  const std::string tamper = Localized("loc_TamperAlarm");
  const std::string arming = Localized("loc_PIRAlarmArming");
  const std::string record = Localized("loc_Record_Pir");
  const std::vector<std::string> sensitivity = {Localized("loc_PIRSensitivity"), Localized("loc_HighSensitivity"),
                                                Localized("loc_MiddleSensitivity") + " *",
                                                Localized("loc_LowSensitivity")};
  // Sensitivity rows run high to low after a heading, and the check lands on Middle for
  // pir_alarm_count 1; time rows map value = row + 1, so Sec30 is checked for pir_alarm_record 2.
  const std::vector<std::string> times = {Localized("loc_Pir_Sec20"), Localized("loc_Pir_Sec30") + " *",
                                          Localized("loc_Pir_Sec40")};
  using Sections = std::vector<std::vector<std::string>>;
  const struct {
    int32_t type;
    int32_t pir;
    int32_t pir_record;
    // The doorbell has a section of its own before arming that the battery camera lacks; an empty
    // vector is a section shown with no rows.
    Sections rows;
  } cases[] = {
      {kDeviceBatteryDoorbell, 1, 2,
       {{tamper + " [on]"}, {arming + " [on]"}, sensitivity, {record + " [on]"}, times}},
      {kDeviceBatteryDoorbell, 1, 0, {{tamper + " [on]"}, {arming + " [on]"}, sensitivity, {record + " [off]"}, {}}},
      {kDeviceBatteryDoorbell, 0, 0, {{tamper + " [on]"}, {arming + " [off]"}, {}, {}, {}}},
      // Armed off with a recording time still shows the times alone.
      {kDeviceBatteryDoorbell, 0, 2, {{tamper + " [on]"}, {arming + " [off]"}, {}, {}, times}},
      {kDeviceBatteryCamera, 1, 2, {{arming + " [on]"}, sensitivity, {record + " [on]"}, times}},
      {kDeviceBatteryCamera, 0, 0, {{arming + " [off]"}, {}, {}, {}}},
      {kDeviceBatteryCamera, 0, 2, {{arming + " [off]"}, {}, {}, times}},
  };
  // index gives each case its own DID and is also the camera index that Open binds to, because
  // every case adds another camera.
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " pir " + std::to_string(c.pir) + " record " + std::to_string(c.pir_record));
    Add(c.type, ("BAT-00000" + std::to_string(index) + "-AAAAA").c_str());
    auto page = Open<QVTBatAlarmSetController>(index++);
    // Only pir and pir_record vary between cases; the other fields are the same in each.
    Answer(&QVTIpcParamDelegate::MessageRecord, Status({1, 1, c.pir, 1, 1, 20, c.pir_record}));
    EXPECT_EQ(Rows(*page), c.rows);
    if (c.type == kDeviceBatteryDoorbell && c.pir == 1 && c.pir_record == 2) {
      world_.driver().SavePicture(settings_test::PictureDir() / "battery_alarm_doorbell.png");
    }
    // The page is popped so the next case's page is the only one above the root.
    stack_.Pop();
  }
}

TEST_F(DoorbellSettingsTest, TheBatteryAlarmEditsItsFieldsAndKeepsTheOthers) {
  Add(kDeviceBatteryDoorbell);
  auto page = Open<QVTBatAlarmSetController>();
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 10057"});
  // The answer starts at {1,2,1,2,0,44,3}.
  Answer(&QVTIpcParamDelegate::MessageRecord, Status({1, 2, 1, 2, 0, 44, 3}));
  // Recording off, then on again: 20 s.
  FlipTag(world_, *page, 3);
  // Turning recording off sets it to 0 and empties section 4.
  EXPECT_EQ(page->record().pir_alarm_record, 0);
  EXPECT_EQ(page->table()->NumberOfRows(4), 0);
  // Turning it back on gives 1, which is shown with Sec20 checked at row 0.
  FlipTag(world_, *page, 3);
  EXPECT_EQ(page->record().pir_alarm_record, 1);
  EXPECT_EQ(Rows(*page)[4][0], Localized("loc_Pir_Sec20") + " *");
  // Row 2 gives value 3, that is row + 1.
  Select(world_, *page, 4, 2);
  EXPECT_EQ(page->record().pir_alarm_record, 3);
  // Sensitivity row 3, the lowest, gives count 0, down from 2; row 1 would give 2.
  Select(world_, *page, 2, 3);
  EXPECT_EQ(page->record().pir_alarm_count, 0);
  Select(world_, *page, 2, 0);
  EXPECT_EQ(page->record().pir_alarm_count, 0) << "the heading changes nothing";
  // Switch tag 1 sets broenable from 0 to 1.
  FlipTag(world_, *page, 1);
  EXPECT_EQ(page->record().broenable, 1);
  // Arming off also stops the recording and hides its rows.
  FlipTag(world_, *page, 2);
  EXPECT_EQ(page->record().pir_enable, 0);
  EXPECT_EQ(page->record().pir_alarm_record, 0);
  for (int s : {2, 3, 4}) EXPECT_EQ(page->table()->NumberOfRows(s), 0) << s;
  Done();
  EXPECT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 10056 28"});
  // Written as {1,2,0,0,1,44,0}: the message fields and bat_low_alert keep their answered values.
  EXPECT_EQ(Fields(RecordOf<tagBatDoorStatus>(camera_->SetRecords()[0])),
            (std::vector<int32_t>{1, 2, 0, 0, 1, 44, 0}));
  EXPECT_EQ(stack_.Depth(), 1u);
}

TEST_F(DoorbellSettingsTest, TheOrientationKeepsOtherDevicesEntries) {
  Add(kDeviceBatteryDoorbell, "DBL-000001-AAAAA");
  // The seed holds another device's entry, which must survive the save.
  world_.defaults().SetDictionary(UserDefaultKey::kLandscape, {{"DBL-000009-ZZZZZ", 1}});
  auto page = Open<QVTLandscapeSetController>();
  // No camera traffic at all: the orientation lives in user defaults, keyed by DID.
  EXPECT_EQ(camera_->CountOf("GetParam"), 0u);
  EXPECT_FALSE(page->IsWaiting()) << "nothing to wait for";
  EXPECT_FALSE(page->spinner()->IsAnimating());
  EXPECT_EQ(page->TitleForHeader(*page->table(), 0), Localized("loc_DefaultInterface"));
  EXPECT_EQ(page->HeightForHeader(*page->table(), 0), 30);
  // With no entry for this DID, the vertical row is the one checked.
  EXPECT_EQ(Rows(*page)[0], (std::vector<std::string>{Localized("loc_VerticalScreen") + " *",
                                                       Localized("loc_HorizontalScreen")}));
  // Row 1 stores the value 1 under this device's DID.
  Select(world_, *page, 0, 1);
  world_.driver().SavePicture(settings_test::PictureDir() / "landscape_page.png");
  Done();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u);
  const nlohmann::json saved = world_.defaults().GetDictionary(UserDefaultKey::kLandscape);
  EXPECT_EQ(saved, (nlohmann::json{{"DBL-000009-ZZZZZ", 1}, {"DBL-000001-AAAAA", 1}}));
  // Written through: a fresh read of the file has it.
  UserDefaults reread(world_.defaults().File());
  EXPECT_EQ(reread.GetDictionary(UserDefaultKey::kLandscape), saved);

  // The page opened again shows horizontal checked, and leaving with Back does not change what was
  // stored.
  auto again = Open<QVTLandscapeSetController>();
  EXPECT_EQ(Rows(*again)[0][1], Localized("loc_HorizontalScreen") + " *");
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_EQ(world_.defaults().GetDictionary(UserDefaultKey::kLandscape), saved) << "back keeps it";
}

// The menus open these pages rather than stand-ins.
TEST_F(DoorbellSettingsTest, TheMenusOpenThePages) {
  Add(kDeviceBatteryDoorbell);
  // A plain camera uses the device set-up menu; a battery doorbell has a menu of its own.
  for (int32_t type : {kDeviceCamera, kDeviceBatteryDoorbell}) {
    std::shared_ptr<QVTSettingsMenu> menu;
    if (type == kDeviceCamera) {
      menu = std::make_shared<QVTDeviceSetUpController>(world_.services(), 0, type);
    } else {
      menu = std::make_shared<QVTBatteryDoorbellController>(world_.services(), 0);
    }
    stack_.Push(menu);
    for (int row = 0; row < menu->table()->NumberOfRows(0); ++row) {
      // Rows without a screen are skipped, and only the listed screens must build real pages
      // rather than placeholders.
      const auto screen = menu->ScreenOfRow(row);
      if (!screen) continue;
      auto opened = MakeSettingsScreen(*screen, world_.services(), 0);
      const bool built = dynamic_cast<QVTSettingsPlaceholder*>(opened.get()) == nullptr;
      const bool ours = *screen == SettingsScreen::kAlarmSetUp || *screen == SettingsScreen::kLanguageSet ||
                        *screen == SettingsScreen::kIndicatorSwitch || *screen == SettingsScreen::kBatAlarmSet ||
                        *screen == SettingsScreen::kLandscapeSet || *screen == SettingsScreen::kMessageSet;
      if (ours) {
        EXPECT_TRUE(built) << SettingsScreenOf(*screen).class_name;
      }
    }
    // The alarm row opens the battery alarm page only for the battery doorbell.
    world_.driver().Tap("TableView/[loc_AlarmSetup]");
    world_.driver().FinishAnimations();
    if (type == kDeviceBatteryDoorbell) {
      EXPECT_NE(dynamic_cast<QVTBatAlarmSetController*>(stack_.Top()), nullptr);
    } else {
      EXPECT_EQ(dynamic_cast<QVTBatAlarmSetController*>(stack_.Top()), nullptr);
    }
    while (stack_.Depth() > 1) stack_.Pop();
  }
}

// ---------------------------------------------------------------- simulated camera

class DoorbellSim : public settings_test::CameraLanSim {
 protected:
  // Left empty so that each test starts the simulated camera with its own type through Start.
  void SetUp() override {}
  void Start(int32_t type) {
    // A battery device's DID has three parts of 3, 6 and 5 characters.
    if (IsBatteryDeviceType(type)) options_.identity.device_id = "BAT-000042-DOORB";
    CameraLanSim::Start(type, "Door");
    // Stops here when the start failed fatally, so no device is woken.
    if (HasFatalFailure()) return;
    // A battery device sleeps until the relay wakes it; here it is awake.
    if (IsBatteryDeviceType(type)) world_.manager().DeviceAtIndex(0)->Start();
  }
  // Pops every screen above the root.
  void CloseScreens() override {
    while (stack_.Depth() > 1) stack_.Pop();
  }
};

TEST_F(DoorbellSim, TheIndicatorSetsTheLightAtEveryFlip) {
  Start(kDeviceCamera);
  auto page = Open<IndicatorSwitchController>();
  // The simulated camera starts with led_mode 1.
  EXPECT_EQ(page->record().led_mode, 1);
  world_.driver().Toggle("TableView/Switch");
  // AwaitLog waits for the nth request; the setting is checked afterwards because the camera
  // applies a request after logging it.
  ASSERT_TRUE(camera_->AwaitLog("set_misc.cgi", 1, 10s));
  EXPECT_TRUE(world_.RunUntil([&] { return camera_->SettingNumber("led_mode") == 0; }, 10s));
  world_.driver().Toggle("TableView/Switch");
  ASSERT_TRUE(camera_->AwaitLog("set_misc.cgi", 2, 10s));
  EXPECT_TRUE(world_.RunUntil([&] { return camera_->SettingNumber("led_mode") == 1; }, 10s));
  world_.driver().Toggle("TableView/Switch");
  // The third flip leaves the light at 0, and a new page reads that value.
  ASSERT_TRUE(camera_->AwaitLog("set_misc.cgi", 3, 10s));
  stack_.Pop();
  auto again = Open<IndicatorSwitchController>();
  EXPECT_EQ(again->record().led_mode, 0);
}

TEST_F(DoorbellSim, TheLanguageIsSavedAndTheSuccessShown) {
  Start(kDeviceWiredDoorbell);
  auto page = Open<QVTLanguageSetController>();
  // Language starts at 0, and row 2 sets it to 2.
  EXPECT_EQ(page->record().language, 0);
  Select(world_, *page, 0, 2);
  Done();
  // The page leaves only with the camera's verdict, which may already be in.
  EXPECT_TRUE(stack_.Top() == page.get() || world_.driver().Exists("[loc_SettingSuccess]"));
  ASSERT_TRUE(world_.RunUntil([&] { return world_.driver().Exists("[loc_SettingSuccess]"); }, 10s));
  world_.driver().SavePicture(settings_test::PictureDir() / "language_saved.png");
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_EQ(camera_->SettingNumber("language"), 2);
  auto again = Open<QVTLanguageSetController>();
  EXPECT_EQ(Rows(*again)[0][2], Localized("loc_English") + " *");
}

// The message and alarm pages of a battery doorbell share one record on
// the camera: each keeps what the other saved.
TEST_F(DoorbellSim, MessageAndAlarmSaveTheirOwnFields) {
  Start(kDeviceBatteryDoorbell);
  auto message = Open<QVTMessageSetController>();
  world_.driver().Toggle("TableView/Switch");
  // The switch toggles messaging, and row 1, Sec20, sets times to 0.
  Select(world_, *message, 1, 1);
  Done();
  ASSERT_TRUE(camera_->AwaitLog("set_bat_doorbell_param.cgi", 1, 10s));
  auto alarm = Open<QVTBatAlarmSetController>();
  // The alarm page reads times 0, as saved by the message page.
  EXPECT_EQ(alarm->record().messagerecord_times, 0);
  FlipTag(world_, *alarm, 2);  // arming on
  FlipTag(world_, *alarm, 3);  // recording on: 20 s
  FlipTag(world_, *alarm, 1);  // tamper on
  Select(world_, *alarm, 2, 1);  // high
  world_.driver().SavePicture(settings_test::PictureDir() / "battery_alarm_edited.png");
  Done();
  ASSERT_TRUE(camera_->AwaitLog("set_bat_doorbell_param.cgi", 2, 10s));
  // The alarm's fields arrive (count 2 for high); bat_low_alert stays at the camera's 20, and the
  // message page's times stays 0.
  ASSERT_TRUE(world_.RunUntil([&] { return camera_->SettingNumber("pir_enable") == 1; }, 10s));
  EXPECT_EQ(camera_->SettingNumber("pir_alarm_record"), 1);
  EXPECT_EQ(camera_->SettingNumber("pir_alarm_count"), 2);
  EXPECT_EQ(camera_->SettingNumber("broenable"), 1);
  EXPECT_EQ(camera_->SettingNumber("bat_low_alert"), 20);
  EXPECT_EQ(camera_->SettingNumber("messagerecord_times"), 0);

  auto again = Open<QVTMessageSetController>();
  // The message page sees the alarm's saved fields; messagerecord is compared with itself because
  // its value is not checked here.
  EXPECT_EQ(Fields(again->record()), (std::vector<int32_t>{again->record().messagerecord, 0, 1, 2, 1, 20, 1}));
  EXPECT_EQ(Rows(*again)[1][1], Localized("loc_Sec20") + " *");
  stack_.Pop();
  auto alarm_again = Open<QVTBatAlarmSetController>();
  EXPECT_EQ(Rows(*alarm_again)[4][0], Localized("loc_Pir_Sec20") + " *");
}

}  // namespace
