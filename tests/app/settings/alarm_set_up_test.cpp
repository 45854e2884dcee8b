// The camera's alarm page and its motion-area picker. With a fake camera:
// the rows and what they edit, the edge cases of what Done sends (one
// table), the sound switch's sensitivity and the picker's controls. End to
// end over the LAN with the simulated camera: edits reach set_alarm.cgi and
// set_area_alarm_switch.cgi and come back on the next visit, and the picker
// shows the camera's own snapshot. Pictures go to build/pictures/app/settings/.
#include "app/settings/alarm_set_up_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/option_page.h"
#include "app/settings/alarm_cells.h"
#include "app/settings/cloth_picture_controller.h"
#include "app/settings/settings_menus.h"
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

// Every word starts as `off`, and then each listed area is set to 1. For example, Areas({}, 2)
// fills all words with 2, so no word equals 1. Indices must lie within the array's 16 words.
tagAreaAlarmSwitch Areas(std::initializer_list<int> on, int32_t off = 0) {
  tagAreaAlarmSwitch a{};
  std::fill(std::begin(a.alarmswitch), std::end(a.alarmswitch), off);
  for (int n : on) a.alarmswitch[n] = 1;
  return a;
}

// Copied into a vector so records compare with kAllOn and kAllOff and print on failure.
std::vector<int32_t> Words(const tagAreaAlarmSwitch& a) {
  return std::vector<int32_t>(std::begin(a.alarmswitch), std::end(a.alarmswitch));
}

const std::vector<int32_t> kAllOn(16, 1);
const std::vector<int32_t> kAllOff(16, 0);

// Fields that rows show get distinct values, so each row's text can be told apart. alarm_temp,
// call_sound and snapshot belong to no row, so Done can be checked to send them back unchanged.
// The schedule starts disabled with one partial word, so Done's rewrite of it shows.
tag_STRU_ALARM_PARAMS Alarm(int32_t motion) {
  tag_STRU_ALARM_PARAMS a{};
  a.motion_armed = motion;
  a.motion_sensitivity = 4;
  a.ioin_level = 1;
  a.alarmpresetsit = 3;
  a.iolinkage_level = 0;
  a.upload_interval = 2;
  a.alarm_audio = 2;
  a.alarm_temp = 7;
  a.call_sound = 9;
  a.snapshot = 5;
  a.schedule_enable = 0;
  a.schedule_mon_1 = 0x00FF;
  return a;
}

// The text a row shows as its value (its cell scrolled into view).
std::string ShownValue(QVTSettingsForm& page, ui::IndexPath path) {
  // Cells exist only for rows in view, hence the scroll and layout first. "?" marks a row whose
  // cell is not a value cell, which is distinct from an empty value.
  ui::TableView& table = *page.table();
  table.ScrollToRow(path, ui::TableViewScrollPosition::kNone, false);
  table.LayoutIfNeeded();
  auto* cell = dynamic_cast<QVTValueRowCell*>(table.CellForRow(path));
  return cell ? cell->RowValue()->text() : "?";
}

// Flips the switch with this tag (its row scrolled into view).
void Flip(ScreenWorld& world, QVTSettingsForm& page, int tag) {
  // An ASSERT here returns from the helper only. The switch is found through a path carrying its
  // tag, so its cell must be on screen.
  FormRow* row = page.RowTagged(tag);
  ASSERT_NE(row, nullptr);
  page.table()->ScrollToRow(*page.PathOf(*row), ui::TableViewScrollPosition::kNone, false);
  page.table()->LayoutIfNeeded();
  world.driver().Toggle("<QVTAlarmSetUpController>/TableView/Switch#" + std::to_string(tag));
}

// Picks row `row` of the option page that the choice row at `path` opens.
void Pick(ScreenWorld& world, QVTSettingsForm& page, ui::IndexPath path, int row) {
  page.table()->ScrollToRow(path, ui::TableViewScrollPosition::kNone, false);
  page.table()->LayoutIfNeeded();
  // Selecting the row pushes the option page. Animations finish before the pick and again after
  // it, when the option page has closed.
  world.driver().SelectRow(*page.table(), path.section, path.row);
  world.driver().FinishAnimations();
  world.driver().SelectRow("<QVTSetUpOptionController>/TableView", 0, row);
  world.driver().FinishAnimations();
}

// ---------------------------------------------------------------- fake camera

class AlarmSetUpTest : public settings_test::FakeCameraPages {
 protected:
  // Every test starts with one fake camera at index 0, which the page is opened on.
  void SetUp() override { AddCamera(); }
  std::shared_ptr<QVTAlarmSetUpController> Open() {
    auto page = std::make_shared<QVTAlarmSetUpController>(world_.services(), 0);
    stack_.Push(page);
    return page;
  }
  // Played on the worker thread like a real answer. The idle run lets the page handle it before
  // the caller checks anything.
  void Answer(const tag_STRU_ALARM_PARAMS& a) {
    fakes::OnWorkerThread([&] { camera_->PlayAnswer(&QVTIpcParamDelegate::AlarmParam, a); });
    world_.driver().RunUntilIdle();
  }
  void Answer(const tagAreaAlarmSwitch& a) {
    fakes::OnWorkerThread([&] { camera_->PlayAnswer(&QVTIpcParamDelegate::areaAlarm, a); });
    world_.driver().RunUntilIdle();
  }
};

TEST_F(AlarmSetUpTest, ShowsTheRecordInThirteenRows) {
  auto page = Open();
  // Opening asks for the alarm record, then the area record.
  EXPECT_EQ(camera_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8216", "GetParam 24837"}));
  // Until the camera answers, every area counts as on.
  EXPECT_EQ(Words(page->areaAlarm()), kAllOn) << "all areas until the camera says otherwise";
  Answer(Alarm(1));
  ASSERT_FALSE(page->IsWaiting());
  ui::TableView& table = *page->table();
  ASSERT_EQ(table.NumberOfSections(), 2);
  EXPECT_EQ(table.NumberOfRows(0), 6);
  EXPECT_EQ(table.NumberOfRows(1), 7);
  EXPECT_EQ(page->TitleForHeader(table, 1), Localized("loc_AlarmTriggerEvent"));
  EXPECT_EQ(page->HeightForHeader(table, 0), 25);
  EXPECT_EQ(page->HeightForFooter(table, 1), 10);
  const std::vector<std::string> titles = {"loc_MotionDetection", "loc_DetectionSensitivity", "loc_AlarmJoin",
                                           "loc_TriggerLevel",    "loc_SoundDetection",       "loc_Sensitivity",
                                           "loc_PresetLinkage",   "loc_IOLinkage",            "loc_OutputLevel",
                                           "loc_MailNotification", "loc_PictureCount",        "loc_AlarmVideo",
                                           "loc_PIRDetection"};
  for (size_t i = 0; i < titles.size(); ++i) {
    // The first six titles are in section 0 and the rest in section 1 at i - 6. For example, i 9
    // (mail) is {1, 3}.
    const ui::IndexPath path{i < 6 ? 0 : 1, static_cast<int>(i < 6 ? i : i - 6)};
    EXPECT_EQ(page->RowAt(path)->ShownTitle(), Localized(titles[i])) << i;
  }
  // Switches carry the tags 1 to 7 in table order.
  const int tags[] = {1, 2, 3, 4, 5, 6, 7};
  const ui::IndexPath switch_rows[] = {{0, 0}, {0, 2}, {0, 4}, {1, 1}, {1, 3}, {1, 5}, {1, 6}};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(page->PathOf(*page->RowTagged(tags[i])), switch_rows[i]);
  // Values: the number itself, the labels by position, the sound by value.
  EXPECT_EQ(ShownValue(*page, {0, 1}), "4");
  EXPECT_EQ(ShownValue(*page, {0, 3}), Localized("loc_HighLevel"));
  EXPECT_EQ(ShownValue(*page, {0, 5}), Localized("loc_MiddleSensitivity"));
  EXPECT_EQ(ShownValue(*page, {1, 0}), "3");
  EXPECT_EQ(ShownValue(*page, {1, 2}), Localized("loc_Low"));
  EXPECT_EQ(ShownValue(*page, {1, 4}), "2");
  // The area label is hidden on every switch row, the motion row's too.
  table.SetContentOffset({0, 0});
  table.LayoutIfNeeded();
  auto* motion = dynamic_cast<QVTSwitchSetUpCell*>(table.CellForRow({0, 0}));
  ASSERT_NE(motion, nullptr);
  EXPECT_TRUE(motion->areaLabel->hidden());
  EXPECT_TRUE(motion->SetUpSwitch->on());
  world_.driver().SavePicture(settings_test::PictureDir() / "alarm_page.png");
}

// A value beyond a list shows nothing rather than a row outside it.
TEST_F(AlarmSetUpTest, AValueBeyondItsListShowsNothing) {
  auto page = Open();
  tag_STRU_ALARM_PARAMS a = Alarm(1);
  // Each value lies outside what its row's list covers, and an empty text is expected for each
  // rather than the nearest label.
  a.ioin_level = 2;
  a.alarmpresetsit = 17;
  a.iolinkage_level = -1;
  a.upload_interval = 11;
  a.alarm_audio = 4;
  Answer(a);
  for (ui::IndexPath path : {ui::IndexPath{0, 3}, {0, 5}, {1, 0}, {1, 2}, {1, 4}}) {
    EXPECT_EQ(ShownValue(*page, path), "") << path.section << "," << path.row;
  }
}

TEST_F(AlarmSetUpTest, SwitchesAndOptionPagesEditTheirFields) {
  auto page = Open();
  // All fields are zero, so every switch starts off and a single flip must turn each on.
  tag_STRU_ALARM_PARAMS a{};
  Answer(a);
  for (int tag = 1; tag <= 7; ++tag) Flip(world_, *page, tag);
  const tag_STRU_ALARM_PARAMS& p = page->AlarmParams();
  EXPECT_EQ(std::vector<int32_t>({p.motion_armed, p.input_armed, p.alarm_audio, p.iolinkage, p.mail, p.record,
                                  p.pirenable}),
            std::vector<int32_t>(7, 1));
  // Sensitivity option row 6 writes 7, so that list counts from 1. Every other pick writes its row
  // index itself.
  const struct {
    ui::IndexPath path;
    int row;
    int32_t tag_STRU_ALARM_PARAMS::*field;
    int32_t value;
  } picks[] = {
      {{0, 1}, 6, &tag_STRU_ALARM_PARAMS::motion_sensitivity, 7},
      {{0, 3}, 1, &tag_STRU_ALARM_PARAMS::ioin_level, 1},
      {{0, 5}, 3, &tag_STRU_ALARM_PARAMS::alarm_audio, 3},
      {{1, 0}, 16, &tag_STRU_ALARM_PARAMS::alarmpresetsit, 16},
      {{1, 2}, 1, &tag_STRU_ALARM_PARAMS::iolinkage_level, 1},
      {{1, 4}, 10, &tag_STRU_ALARM_PARAMS::upload_interval, 10},
  };
  for (const auto& pick : picks) {
    Pick(world_, *page, pick.path, pick.row);
    // After each pick the option page has closed.
    EXPECT_EQ(stack_.Top(), page.get());
    EXPECT_EQ(page->AlarmParams().*pick.field, pick.value) << pick.path.section << "," << pick.path.row;
  }
  // alarm_audio 3, picked above, reads as low.
  EXPECT_EQ(ShownValue(*page, {0, 5}), Localized("loc_LowSensitivity"));
  EXPECT_EQ(ShownValue(*page, {1, 0}), "16");
}

// Sound detection and its sensitivity share one field: on picks high.
TEST_F(AlarmSetUpTest, TheSoundSwitchShowsHighOnAndOffOff) {
  auto page = Open();
  // alarm_audio 0 reads as off. The switch sets 1, which the sensitivity row then reads as high.
  Answer(tag_STRU_ALARM_PARAMS{});
  EXPECT_EQ(ShownValue(*page, {0, 5}), Localized("loc_Ban"));
  Flip(world_, *page, 3);
  EXPECT_EQ(page->AlarmParams().alarm_audio, 1);
  EXPECT_EQ(ShownValue(*page, {0, 5}), Localized("loc_HighSensitivity"));
  Flip(world_, *page, 3);
  EXPECT_EQ(page->AlarmParams().alarm_audio, 0);
  EXPECT_EQ(ShownValue(*page, {0, 5}), Localized("loc_Ban"));
}

// What Done sends, case by case: the areas as the camera's answer, the
// "area" default and motion detection leave them; the schedule is always
// every day, every hour; the other fields go back as they came.
TEST_F(AlarmSetUpTest, DoneSendsTheRecordThenTheAreas) {
  const struct {
    const char* name;
    bool area_saved;
    bool answer_record;
    std::optional<tagAreaAlarmSwitch> answer_areas;
    int32_t motion;
    // This field holds the expected area words.
    std::optional<std::vector<int32_t>> sent;  // none: Done does nothing
  } cases[] = {
      {"no record yet", false, false, Areas({1}), 1, std::nullopt},
      {"silent on the areas", false, true, std::nullopt, 1, kAllOn},
      {"all off, never saved", false, true, Areas({}), 1, kAllOn},
      {"all off, saved before", true, true, Areas({}), 1, kAllOff},
      {"some areas", false, true, Areas({0, 5, 15}), 1, Words(Areas({0, 5, 15}))},
      {"motion off", true, true, Areas({2}), 0, kAllOn},
      {"no word is 1", false, true, Areas({}, 2), 1, kAllOn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Done sets kArea and the cases share one world, so each case restores its own starting value.
    world_.defaults().Remove(UserDefaultKey::kArea);
    if (c.area_saved) world_.defaults().SetBool(UserDefaultKey::kArea, true);
    camera_->ClearCalls();
    // SetRecords keeps every case's records, so only those after this count belong to the case.
    const size_t records_before = camera_->SetRecords().size();
    auto page = Open();
    if (c.answer_areas) Answer(*c.answer_areas);
    // The page stays waiting until the alarm record arrives, whatever the area answer says.
    EXPECT_TRUE(page->IsWaiting() || c.answer_record) << "the areas alone show nothing";
    if (c.answer_record) Answer(Alarm(c.motion));
    Done();
    const auto all_records = camera_->SetRecords();
    const std::vector<std::vector<uint8_t>> records(all_records.begin() + static_cast<std::ptrdiff_t>(records_before),
                                                    all_records.end());
    // With no record, Done sends nothing, stays and leaves kArea unset. Back then pops the page so
    // the next case starts from depth 1.
    if (!c.sent) {
      EXPECT_EQ(camera_->CountOf("SetParam"), 0u);
      EXPECT_EQ(stack_.Top(), page.get());
      EXPECT_FALSE(world_.defaults().GetBool(UserDefaultKey::kArea));
      world_.driver().PressBack();
      world_.driver().FinishAnimations();
      EXPECT_EQ(stack_.Depth(), 1u);
      continue;
    }
    // The alarm record goes first, then the areas.
    EXPECT_EQ(camera_->CallsOf("SetParam"), (std::vector<std::string>{"SetParam 8215 148", "SetParam 24836 64"}));
    ASSERT_EQ(records.size(), 2u);
    const auto sent = RecordOf<tag_STRU_ALARM_PARAMS>(records[0]);
    EXPECT_EQ(sent.schedule_enable, 1);
    // The test reads 21 consecutive words from schedule_sun_0, three per day for seven days. Each
    // is expected to be all ones, whatever the camera sent.
    const auto* words = &sent.schedule_sun_0;
    for (int w = 0; w < 21; ++w) EXPECT_EQ(static_cast<uint32_t>(words[w]), 0xFFFFFFFFu) << w;
    EXPECT_EQ(sent.alarm_temp, 7);
    EXPECT_EQ(sent.call_sound, 9);
    EXPECT_EQ(sent.snapshot, 5);
    EXPECT_EQ(sent.motion_armed, c.motion);
    EXPECT_EQ(Words(RecordOf<tagAreaAlarmSwitch>(records[1])), *c.sent);
    // After any send kArea is true. This is what lets the "all off, saved before" case send all
    // off.
    EXPECT_TRUE(world_.defaults().GetBool(UserDefaultKey::kArea));
    EXPECT_EQ(stack_.Depth(), 1u) << "Done leaves at once";
  }
}

// The records come only from asked answers: a late area answer after Done
// has nothing to tear, and an unasked alarm record changes nothing.
TEST_F(AlarmSetUpTest, TakesOnlyAnswersItAskedFor) {
  auto page = Open();
  // Only the first area answer is taken; the second finds no open request.
  Answer(Alarm(1));
  Answer(Areas({3}));
  Answer(Areas({4}));
  EXPECT_EQ(Words(page->areaAlarm()), Words(Areas({3}))) << "one request, one answer";
  Flip(world_, *page, 2);
  // input_armed was flipped on. An unasked Alarm(0) must then change neither it nor motion_armed.
  Answer(Alarm(0));
  EXPECT_EQ(page->AlarmParams().motion_armed, 1);
  EXPECT_EQ(page->AlarmParams().input_armed, 1);
}

TEST_F(AlarmSetUpTest, ThePickerTogglesChecksAllOrNoneAndHandsBackOnSure) {
  auto page = Open();
  Answer(Alarm(1));
  Answer(Areas({0, 1}));
  // Opening the picker sends one more request, GetParam 9998.
  page->areaTap();
  world_.driver().FinishAnimations();
  auto* picker = dynamic_cast<ClothPictureController*>(stack_.Top());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(camera_->CallsOf("GetParam").back(), "GetParam 9998");
  // The picker's view is turned a quarter turn, so its bounds are landscape on a portrait screen.
  EXPECT_NEAR(picker->view()->transform().RotationAngle(), std::numbers::pi / 2, 1e-9);
  EXPECT_GT(picker->view()->bounds().width(), picker->view()->bounds().height()) << "landscape inside";
  // Button n stands for area n. Areas 0 and 1 came on in the answer.
  EXPECT_TRUE(picker->buttons[0]->selected());
  EXPECT_FALSE(picker->buttons[2]->selected());

  // Taps toggle: area 2 turns on and area 0 off, leaving {1, 2}.
  world_.driver().Tap(*picker->buttons[2]);
  world_.driver().Tap(*picker->buttons[0]);
  EXPECT_EQ(Words(picker->areaAlarm()), Words(Areas({1, 2})));
  EXPECT_TRUE(picker->buttons[2]->selected());
  world_.driver().Tap(*picker->checkCancleButton);
  EXPECT_EQ(Words(picker->areaAlarm()), kAllOff);
  EXPECT_FALSE(picker->buttons[1]->selected());
  world_.driver().Tap(*picker->checkAllButton);
  EXPECT_EQ(Words(picker->areaAlarm()), kAllOn);
  world_.driver().Tap(*picker->buttons[15]);
  // Sure hands the picker's words back to the page and closes the picker.
  world_.driver().Tap(*picker->sureButton);
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), page.get());
  std::vector<int32_t> expected = kAllOn;
  expected[15] = 0;
  EXPECT_EQ(Words(page->areaAlarm()), expected);

  // Back leaves the areas as they were.
  page->areaTap();
  world_.driver().FinishAnimations();
  picker = dynamic_cast<ClothPictureController*>(stack_.Top());
  ASSERT_NE(picker, nullptr);
  // The areas are cleared and then Back is pressed, so the clearing must be discarded.
  world_.driver().Tap(*picker->checkCancleButton);
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), page.get());
  EXPECT_EQ(Words(page->areaAlarm()), expected);
  // The closed picker must leave no answer listener behind.
  EXPECT_EQ(camera_->AnswerListenerCount(), 1u) << "the alarm page listens, the picker no more";
}

// The alarm row of the camera menu opens this page, not a stand-in.
TEST_F(AlarmSetUpTest, TheMenusAlarmRowOpensIt) {
  // The menu is opened for the camera at index 0 as a camera-type device.
  auto menu = std::make_shared<QVTDeviceSetUpController>(world_.services(), 0, kDeviceCamera);
  stack_.Push(menu);
  world_.driver().Tap("<QVTDeviceSetUpController>/TableView/[loc_AlarmSetup]");
  world_.driver().FinishAnimations();
  EXPECT_NE(dynamic_cast<QVTAlarmSetUpController*>(stack_.Top()), nullptr);
}

// ---------------------------------------------------------------- simulated camera

class AlarmSim : public settings_test::CameraLanSim {
 protected:
  // Closing leaves only the bottom screen of the stack.
  void CloseScreens() override {
    while (stack_.Depth() > 1) stack_.Pop();
  }
  std::shared_ptr<QVTAlarmSetUpController> Open() {
    auto page = std::make_shared<QVTAlarmSetUpController>(world_.services(), 0);
    stack_.Push(page);
    // LAN answers arrive asynchronously, so Open waits up to 10 s for the record and for the area
    // request to be answered.
    EXPECT_TRUE(world_.RunUntil([&] { return !page->IsWaiting() && page->Outstanding(CGI_GET_AREA_ALARM_SWITCH) == 0; },
                                10s));
    return page;
  }
};

TEST_F(AlarmSim, EditsReachTheCameraAndComeBack) {
  auto page = Open();
  Flip(world_, *page, 1);  // motion on
  Flip(world_, *page, 2);  // alarm input on
  Flip(world_, *page, 3);  // sound on: high
  // Option row 7 is sensitivity 8, since that list counts from 1.
  Pick(world_, *page, {0, 1}, 7);   // sensitivity 8
  Pick(world_, *page, {1, 0}, 12);  // preset 12
  Flip(world_, *page, 5);  // mail on
  Pick(world_, *page, {1, 4}, 3);   // three pictures
  world_.driver().SavePicture(settings_test::PictureDir() / "alarm_page_edited.png");
  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
  // The area setter goes second, so waiting for it also covers the record.
  ASSERT_TRUE(camera_->AwaitLog("set_area_alarm_switch.cgi", 1, 10s));
  std::vector<std::string> sets;
  for (const std::string& line : camera_->LogLines()) {
    // Only the two setter calls are kept, in the order the camera logged them.
    if (line.find("set_alarm.cgi") != std::string::npos || line.find("set_area_alarm_switch.cgi") != std::string::npos) {
      sets.push_back(line);
    }
  }
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_NE(sets[0].find("set_alarm.cgi"), std::string::npos) << "the record first";
  // On the wire the preset field is named preset, and an all-ones schedule word is sent signed as
  // -1.
  for (const char* pair : {"motion_armed=1", "motion_sensitivity=8", "input_armed=1", "alarm_audio=1", "preset=12",
                           "mail=1", "upload_interval=3", "schedule_enable=1", "schedule_sun_0=-1",
                           "schedule_sat_2=-1", "ioout_level=1", "ioin_level=1"}) {
    EXPECT_NE(sets[0].find(pair), std::string::npos) << pair << " in " << sets[0];
  }
  for (int n = 0; n < 16; ++n) {
    const std::string key = "alarmswitch[" + std::to_string(n) + "]=1";
    // The brackets may arrive raw or percent-encoded as %5B and %5D.
    const std::string encoded = "alarmswitch%5B" + std::to_string(n) + "%5D=1";
    EXPECT_TRUE(sets[1].find(key) != std::string::npos || sets[1].find(encoded) != std::string::npos) << sets[1];
  }
  EXPECT_TRUE(world_.defaults().GetBool(UserDefaultKey::kArea));
  // The camera's own stored value confirms the sensitivity took effect, not just the request.
  EXPECT_EQ(camera_->SettingNumber("alarm_motion_sensitivity"), 8);

  // A fresh page reads everything back from the camera.
  auto again = Open();
  const tag_STRU_ALARM_PARAMS& a = again->AlarmParams();
  EXPECT_EQ(a.motion_armed, 1);
  EXPECT_EQ(a.input_armed, 1);
  EXPECT_EQ(a.alarm_audio, 1);
  EXPECT_EQ(a.alarmpresetsit, 12);
  EXPECT_EQ(a.mail, 1);
  EXPECT_EQ(a.upload_interval, 3);
  EXPECT_EQ(ShownValue(*again, {0, 1}), "8");
  EXPECT_EQ(ShownValue(*again, {0, 5}), Localized("loc_HighSensitivity"));
}

TEST_F(AlarmSim, ThePickerShowsTheCamerasSnapshotAndSetsEveryArea) {
  auto page = Open();
  page->areaTap();
  world_.driver().FinishAnimations();
  auto* picker = dynamic_cast<ClothPictureController*>(stack_.Top());
  ASSERT_NE(picker, nullptr);
  // The snapshot arrives over the LAN, so the test waits for it. Its first two bytes, FF D8, mark
  // a JPEG.
  ASSERT_TRUE(world_.RunUntil([&] { return !picker->imageData().empty(); }, 10s));
  world_.driver().RunUntilIdle();
  EXPECT_EQ(picker->imageData()[0], 0xFF);
  EXPECT_EQ(picker->imageData()[1], 0xD8) << "a JPEG";
  EXPECT_FALSE(picker->backgroundImage->image().empty()) << "the picture decoded";
  // The spinner stops once the picture has come.
  EXPECT_FALSE(picker->spinner()->IsAnimating());
  world_.driver().Tap(*picker->buttons[5]);
  world_.driver().Tap(*picker->buttons[10]);
  world_.driver().SavePicture(settings_test::PictureDir() / "area_picker.png");
  // Whatever the two taps toggled, check-all leaves every area on.
  world_.driver().Tap(*picker->checkAllButton);
  world_.driver().Tap(*picker->sureButton);
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), page.get());
  EXPECT_EQ(Words(page->areaAlarm()), kAllOn);
}

}  // namespace
