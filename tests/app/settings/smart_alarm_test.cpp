// The alarm camera's smart-alarm screens: the button rows (titles and
// colours by state, learning with its blink, the 15-second end and the
// wait warning), the learned-code lists (the next free code, the full
// zone, the remote-control panel, the 2-second poll under the pairing
// page), the pairing page's count-down, clear-all and the sound commands,
// and the end of every timer when a screen closes; with fake cameras, and
// end to end with the simulated camera over the LAN. Pictures go to
// build/pictures/app/settings/.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/kit/intelligent_cell.h"
#include "app/settings/code_animation_controller.h"
#include "app/settings/new_smart_alarm_controller.h"
#include "app/settings/settings_menus.h"
#include "app/settings/smart_alarm_controller.h"
#include "app/shell/mytoast.h"
#include "app/shell/vep_hud.h"
#include "device/device_codes.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_api_types.h"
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

// Matches the list read that each screen sends on opening, which the fake logs as "GetParam
// 10003"; kSound and kLearn are the codes of the sound and learn set results.
constexpr DeviceParamType kList = 10003;
constexpr DeviceParamType kSound = 10004;
constexpr DeviceParamType kLearn = 10005;

using fakes::RecordOf;

// Builds a zero-filled list and sets alarmCam for each (zone, code, state) triple, so every code
// not named keeps state 0. For example, List({{2, 0, 2}}) sets only list[2][0]. Each zone and code
// must lie inside the record's arrays, because nothing checks them.
tagSTRU_ALARM_CAM_LIST List(std::initializer_list<std::tuple<int, int, int32_t>> states) {
  tagSTRU_ALARM_CAM_LIST list{};
  for (const auto& [zone, code, state] : states) list.list[zone][code].alarmCam = state;
  return list;
}

using settings_test::LastToast;

// Scales each channel from 0..1 to 0..255, adding 0.5 and truncating to round, so 0.5 gives 128. "
// clear" is added only when alpha is exactly 0, which is how the tests tell a button with no fill
// apart from a black one.
std::string Rgb(const ui::Color& c) {
  const auto byte = [](double v) { return std::to_string(static_cast<int>(v * 255 + 0.5)); };
  return byte(c.red) + "," + byte(c.green) + "," + byte(c.blue) + (c.alpha == 0 ? " clear" : "");
}

// Each test starts with one alarm camera named "Hall", which the fake pages open against.
class SmartAlarmTest : public settings_test::FakeCameraPages {
 protected:
  void SetUp() override { AddCamera(kDeviceAlarmCamera, "Hall"); }
  // Pops every screen without animation and drains the loop first, so the screens close and end
  // their timers before the shared HUD views are reset for the next test.
  void TearDown() override {
    stack_.nav->PopToRootViewController(false);
    world_.driver().RunUntilIdle();
    VepHUD::ResetSharedViews();
  }
  // Plays the list answer from a worker thread, as the camera client would, and then runs the main
  // loop until idle so the screen has handled it before the next check.
  void Answer(const tagSTRU_ALARM_CAM_LIST& list) {
    fakes::OnWorkerThread([&] { camera_->PlayAnswer(&QVTIpcParamDelegate::AlarmCamParam, list); });
    world_.driver().RunUntilIdle();
  }
  // The same for a set result, such as a learn accepted with result 1.
  void Result(DeviceParamType code, int32_t result) {
    fakes::OnWorkerThread([&] { camera_->PlaySetResult(code, result); });
    world_.driver().RunUntilIdle();
  }
  // The button tags used below equal zone * 4 + code. For example, tag 9 is zone 2, code 1, and
  // tag 12 is zone 3, code 0.
  ui::Button& CodeButton(int tag) { return world_.driver().Get<ui::Button>("TableView/QVTIntelligentCell/Button#" + std::to_string(tag)); }
  void Press(int tag) {
    world_.driver().Tap(CodeButton(tag));
    world_.driver().RunUntilIdle();
  }
  // Opens the navigation bar's set-up sheet and presses the entry with the given key.
  void Sheet(const char* key) {
    world_.driver().Tap("NavigationBar/Button[loc_SetUP]");
    world_.driver().PressAlertButton(key);
    world_.driver().RunUntilIdle();
  }
  // Counts the list reads the fake has logged so far.
  size_t Reads() { return camera_->CallsOf("GetParam").size(); }
};

// ---------------------------------------------------------------- button rows

TEST_F(SmartAlarmTest, ButtonsAreTitledAndColouredByState) {
  auto page = Open<QVTSmartAlarmController>();
  // Opening sends exactly one list read, and the screen waits until its answer comes back.
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 10003"});
  EXPECT_TRUE(page->IsWaiting());
  world_.driver().SavePicture(settings_test::PictureDir() / "smart_alarm_waiting.png");
  world_.driver().Tap("NavigationBar/Button[loc_SetUP]");
  EXPECT_EQ(world_.driver().TopDialog(), nullptr) << "no sheet before the list";

  // Zone 0 gets codes 1, 2 and 3 with states 2, 1 and 7. Zone 3 gets codes 0, 1 and 3 with states
  // 2, 1 and 9. Every other code stays at 0.
  Answer(List({{0, 1, 2}, {0, 2, 1}, {0, 3, 7}, {3, 0, 2}, {3, 1, 1}, {3, 3, 9}}));
  ASSERT_FALSE(page->IsWaiting());
  EXPECT_EQ(page->table()->tag(), QVTSmartAlarmPage::kTableTag);
  for (int zone = 0; zone < kSmartZones; ++zone) EXPECT_EQ(page->table()->NumberOfRows(zone), 0);
  world_.driver().SavePicture(settings_test::PictureDir() / "smart_alarm_collapsed.png");

  // Section headers are tagged 100 + zone. Opening a header turns its arrow to "90", while a
  // closed header stays at "0".
  for (int zone : {0, 3}) world_.driver().Tap("TableView/Button#" + std::to_string(100 + zone));
  world_.driver().FinishAnimations();
  EXPECT_EQ(page->Angle(0), "90");
  EXPECT_EQ(page->Angle(1), "0");
  // State 2 is green, state 1 is amber, state 0 is grey, and an unknown state (7 or 9) has no
  // fill. Zone 0 buttons keep key names; zone 3 buttons show code + 1 followed by the state word,
  // or nothing for an unknown state.
  const std::string green = "100,185,56", amber = "207,130,20", grey = "202,202,202";
  const struct {
    int tag;
    std::string title;
    std::string colour;
  } cases[] = {
      {0, Localized("loc_Deployment"), grey},
      {1, Localized("loc_Disarm"), green},
      {2, Localized("loc_Doorbell"), amber},
      {3, Localized("loc_EmergencyCall"), "0,0,0 clear"},
      {12, "1" + Localized("loc_Connected"), green},
      {13, "2" + Localized("loc_Connecting"), amber},
      {14, "3" + Localized("loc_NotConnected"), grey},
      {15, "", "0,0,0 clear"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    ui::Button& b = CodeButton(c.tag);
    EXPECT_EQ(b.current_title(), c.title);
    EXPECT_EQ(Rgb(b.background_color()), c.colour);
    // The placement of button n in a row as wide as the view.
    const int n = c.tag % 4 + 1;
    EXPECT_EQ(b.frame(), QVTIntelligentCell::ButtonFrame(n, 320));
  }
  // Buttons are 70 wide and step 80 apart, so their left edges are 5, 85, 165 and 245 in a
  // 320-wide view.
  EXPECT_EQ(QVTIntelligentCell::ButtonFrame(1, 320), ui::Rect(5, 5, 70, 40));
  EXPECT_EQ(QVTIntelligentCell::ButtonFrame(4, 320), ui::Rect(245, 5, 70, 40));
  world_.driver().SavePicture(settings_test::PictureDir() / "smart_alarm_open.png");

  // Learned, learning and unknown buttons do nothing.
  for (int tag : {1, 2, 3, 12, 13, 15}) Press(tag);
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u);
  EXPECT_EQ(Alert(), nullptr);
  // A header closes again.
  world_.driver().Tap("TableView/Button#103");
  world_.driver().FinishAnimations();
  EXPECT_EQ(page->table()->NumberOfRows(3), 0);
  EXPECT_EQ(page->Angle(3), "0");
}

TEST_F(SmartAlarmTest, LearningBlinksUntilTheCodeIsLearnedAndASecondPressOnlyWarns) {
  auto page = Open<QVTSmartAlarmController>();
  // Zone 2 has code 0 learned, which leaves code 1 (tag 9) free.
  Answer(List({{2, 0, 2}}));
  world_.driver().Tap("TableView/Button#102");
  world_.driver().FinishAnimations();
  Press(9);
  // The learn record carries the zone and the code as sit, here 2 and 1, with clearAll 0.
  ASSERT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 10005 12"});
  const auto learn = RecordOf<tagSTRU_ALARM_CAM_CODE>(camera_->SetRecords().back());
  EXPECT_EQ(std::vector<int32_t>({learn.zone, learn.sit, learn.clearAll}), std::vector<int32_t>({2, 1, 0}));
  EXPECT_TRUE(page->isCodeing());
  EXPECT_EQ(page->ClickBtn(), 9);
  EXPECT_EQ(Rgb(CodeButton(9).background_color()), "207,130,20");

  // Another grey button while learning: the warning, nothing sent.
  Press(10);
  ASSERT_NE(Alert(), nullptr);
  EXPECT_EQ(Alert()->message(), Localized("loc_PleaseWait"));
  world_.driver().PressAlertButton("loc_Determine");
  EXPECT_EQ(camera_->CountOf("SetParam"), 1u);

  // Blinking and the reads start only once the camera accepts the learn.
  Result(kLearn, 1);
  ASSERT_TRUE(page->IsBlinking());
  EXPECT_EQ(CodeButton(9).current_title(), "2" + Localized("loc_Connecting"));
  const size_t reads = Reads();
  // The button swaps between amber and a lighter amber each second, and a list read goes out with
  // each tick.
  world_.driver().Advance(1s);
  EXPECT_EQ(Rgb(CodeButton(9).background_color()), "207,130,20");
  world_.driver().SavePicture(settings_test::PictureDir() / "smart_alarm_learning.png");
  world_.driver().Advance(1s);
  EXPECT_EQ(Rgb(CodeButton(9).background_color()), "240,200,70");
  EXPECT_EQ(Reads(), reads + 2) << "a read each second";
  // An answer still learning leaves the rows alone.
  Answer(List({{2, 0, 2}, {2, 1, 1}}));
  EXPECT_EQ(Rgb(CodeButton(9).background_color()), "240,200,70");

  // State 2 at the pressed code ends learning and blinking. The green colour and "Connected" title
  // show only after a further 500 ms.
  Answer(List({{2, 0, 2}, {2, 1, 2}}));
  EXPECT_FALSE(page->isCodeing());
  EXPECT_FALSE(page->IsBlinking());
  EXPECT_TRUE(world_.Sleeps().empty()) << "the main thread never sleeps";
  world_.driver().Advance(500ms);
  EXPECT_EQ(Rgb(CodeButton(9).background_color()), "100,185,56");
  EXPECT_EQ(CodeButton(9).current_title(), "2" + Localized("loc_Connected"));
  const size_t after = Reads();
  world_.driver().Advance(20s);
  EXPECT_EQ(Reads(), after) << "no read once learned, the 15 s end included";
}

TEST_F(SmartAlarmTest, FifteenSecondsEndLearningAndShowTheCamerasStates) {
  auto page = Open<QVTSmartAlarmController>();
  // With an empty list, every code is grey. The camera keeps answering state 1 for code 2 during
  // the first 14 seconds.
  Answer(List({}));
  world_.driver().Tap("TableView/Button#100");
  world_.driver().FinishAnimations();
  Press(2);
  Result(kLearn, 1);
  for (int s = 0; s < 14; ++s) {
    world_.driver().Advance(1s);
    Answer(List({{0, 2, 1}}));
  }
  EXPECT_TRUE(page->isCodeing());
  EXPECT_EQ(CodeButton(2).current_title(), Localized("loc_Doorbell")) << "zone 0 keeps its key labels";
  const size_t reads = Reads();
  // The fifteenth second ends learning even without state 2. One more read then fetches the
  // camera's own states.
  world_.driver().Advance(1s);
  EXPECT_FALSE(page->isCodeing());
  EXPECT_FALSE(page->IsBlinking());
  EXPECT_GE(Reads(), reads + 1) << "read again at the end";
  // State 0 now paints the button grey, and no further reads follow.
  Answer(List({{0, 2, 0}}));
  EXPECT_EQ(Rgb(CodeButton(2).background_color()), "202,202,202") << "the camera's own state";
  const size_t after = Reads();
  world_.driver().Advance(10s);
  EXPECT_EQ(Reads(), after);
  // Grey again: a new press learns at once.
  Press(2);
  EXPECT_EQ(camera_->CountOf("SetParam"), 2u);
  EXPECT_EQ(Alert(), nullptr);
}

TEST_F(SmartAlarmTest, TheMenusAlarmIpcRowOpensTheButtonScreen) {
  auto menu = std::make_shared<QVTDeviceSetUpController>(world_.services(), 0, kDeviceAlarmCamera);
  stack_.Push(menu);
  // Section 0, row 2 of the device menu opens the button screen for device 0.
  world_.driver().SelectRow(*menu->table(), 0, 2);
  world_.driver().FinishAnimations();
  auto* page = dynamic_cast<QVTSmartAlarmController*>(stack_.Top());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->SmartIndex(), 0);
}

// ---------------------------------------------------------------- lists

TEST_F(SmartAlarmTest, ListsShowLearnedCodesAndAddLearnsTheLowestFreeCode) {
  auto page = Open<QVTNewSmartAlarmController>();
  // Only state 2 counts as learned. Zone 5's code 0 in state 1 is left out, and zone 4 has all
  // four codes learned.
  Answer(List({{0, 1, 2}, {0, 3, 2}, {1, 0, 2}, {1, 2, 2}, {4, 0, 2}, {4, 1, 2}, {4, 2, 2}, {4, 3, 2}, {5, 0, 1}}));
  EXPECT_EQ(page->Codes(1), (std::vector<int>{0, 2}));
  EXPECT_EQ(page->Codes(5), std::vector<int>{});
  EXPECT_EQ(page->NextFreeCode(1), 1);
  EXPECT_EQ(page->NextFreeCode(4), 0);
  // The header shows the zone name and then "learned/4".
  EXPECT_EQ(page->HeaderText(1), Localized("loc_Doorbell") + "  2/4");
  EXPECT_TRUE(world_.driver().Find("TableView/Button#1004") == nullptr) << "a full zone has no add button";
  EXPECT_NE(world_.driver().Find("TableView/Button#1001"), nullptr);
  world_.driver().SavePicture(settings_test::PictureDir() / "new_smart_alarm_collapsed.png");
  for (int zone : {0, 1}) world_.driver().Tap("TableView/Button#" + std::to_string(100 + zone));
  world_.driver().FinishAnimations();
  EXPECT_EQ(page->table()->NumberOfRows(1), 2);
  // Zone 1's second row is code 2, labelled code + 1, that is "3". Zone 0's row for code 1 shows
  // its key name, as the button screen does.
  EXPECT_EQ(page->table()->CellForRow({1, 1})->text_label().text(), Localized("loc_Doorbell") + "3");
  EXPECT_EQ(page->table()->CellForRow({0, 0})->text_label().text(), Localized("loc_Disarm"));
  world_.driver().SavePicture(settings_test::PictureDir() / "new_smart_alarm_open.png");

  // Add buttons are tagged 1000 + zone. This one learns zone 1's lowest free code, 1, and pushes
  // the pairing page.
  world_.driver().Tap("TableView/Button#1001");
  world_.driver().FinishAnimations();
  const auto learn = RecordOf<tagSTRU_ALARM_CAM_CODE>(camera_->SetRecords().back());
  EXPECT_EQ(std::vector<int32_t>({learn.zone, learn.sit, learn.clearAll}), std::vector<int32_t>({1, 1, 0}));
  auto* pairing = dynamic_cast<QVTCodeAnimationController*>(stack_.Top());
  ASSERT_NE(pairing, nullptr);
  // The pairing page counts down from 15, with an 8-frame animation lasting 2 s.
  EXPECT_EQ(pairing->Count(), 15);
  EXPECT_EQ(pairing->AnimationView()->animation_images().size(), 8u);
  EXPECT_EQ(pairing->AnimationView()->animation_duration(), 2s);
  EXPECT_TRUE(pairing->AnimationView()->IsAnimating());
  world_.driver().SavePicture(settings_test::PictureDir() / "pairing_page.png");

  // The camera takes the learn while the pairing page shows: the list is
  // read every 2 s, the page listening for each read.
  Result(kLearn, 1);
  ASSERT_TRUE(page->IsPolling());
  const size_t reads = Reads();
  world_.driver().Advance(2s);
  EXPECT_EQ(Reads(), reads + 1);
  EXPECT_GE(camera_->AnswerListenerCount(), 1u);
  EXPECT_EQ(camera_->IpcParamDelegate(), nullptr) << "no slot taken";
  world_.driver().Advance(2s);
  EXPECT_EQ(Reads(), reads + 2);
  // After 4 s the count shows 15 - 4 = 11.
  EXPECT_EQ(pairing->CountLabel()->text(), "11");
  // Code 1 reaching state 2 stops the learn and the polling, but the pairing page stays open.
  Answer(List({{1, 0, 2}, {1, 1, 2}, {1, 2, 2}}));
  EXPECT_FALSE(page->isCodeing());
  EXPECT_FALSE(page->IsPolling());
  EXPECT_EQ(page->Codes(1), (std::vector<int>{0, 1, 2}));

  // The page counts on to 0 and closes itself all the same.
  world_.driver().Advance(10s);
  // 14 s after it opened, the count reads 1, and the page closes one second later.
  EXPECT_EQ(pairing->CountLabel()->text(), "1");
  EXPECT_EQ(stack_.Top(), pairing);
  world_.driver().Advance(1s);
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), page.get());
  // No read goes out after the code is learned.
  EXPECT_EQ(Reads(), reads + 2);
}

TEST_F(SmartAlarmTest, TheRemotePanelMarksLearnedKeysAndLearnsAFreeOne) {
  auto page = Open<QVTNewSmartAlarmController>();
  Answer(List({{0, 1, 2}, {0, 3, 2}}));
  // The add button for zone 0 opens the key panel instead of learning, and sends nothing.
  world_.driver().Tap("TableView/Button#1000");
  ASSERT_TRUE(page->IsPanelShown());
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u);
  std::vector<bool> selected;
  // Key buttons 100 to 103 stand for codes 0 to 3, and a learned key is shown selected.
  for (int tag = 100; tag < 104; ++tag) {
    selected.push_back(world_.driver().Get<ui::Button>("@PartsBgView/Button#" + std::to_string(tag)).selected());
  }
  EXPECT_EQ(selected, (std::vector<bool>{false, true, false, true}));
  world_.driver().SavePicture(settings_test::PictureDir() / "new_smart_alarm_remote_panel.png");
  world_.driver().Tap("@PartsBgView/Button#101");
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u) << "a learned key does nothing";
  // "loc_SetUP" closes the panel first.
  world_.driver().Tap("NavigationBar/Button[loc_SetUP]");
  EXPECT_FALSE(page->IsPanelShown());
  world_.driver().PressAlertButton("loc_Cancel");

  world_.driver().Tap("TableView/Button#1000");
  // A free key closes the panel, learns that code (zone 0, sit 2) and pushes the pairing page.
  world_.driver().Tap("@PartsBgView/Button#102");
  world_.driver().FinishAnimations();
  EXPECT_FALSE(page->IsPanelShown());
  const auto learn = RecordOf<tagSTRU_ALARM_CAM_CODE>(camera_->SetRecords().back());
  EXPECT_EQ(std::vector<int32_t>({learn.zone, learn.sit, learn.clearAll}), std::vector<int32_t>({0, 2, 0}));
  EXPECT_NE(dynamic_cast<QVTCodeAnimationController*>(stack_.Top()), nullptr);
  // Back on the pairing page closes it.
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), page.get());
  // A tap on the shade closes the panel.
  world_.driver().Tap("TableView/Button#1000");
  ASSERT_TRUE(page->IsPanelShown());
  // The touch goes down and up at the same point on the shade below the panel.
  world_.driver().TouchUp(world_.driver().TouchDown({160, 540}), {160, 540});
  EXPECT_FALSE(page->IsPanelShown());
}

// ---------------------------------------------------------------- sheet

TEST_F(SmartAlarmTest, ClearAllShowsItsHUDUntilTheResultOrTenSeconds) {
  // Runs once with the camera never answering the clear and once with it answering.
  for (bool answered : {false, true}) {
    SCOPED_TRACE(answered);
    auto page = Open<QVTSmartAlarmController>();
    Answer(List({{1, 1, 2}}));
    // Clears the log, so the read checked after a clear result is the only one.
    camera_->ClearCalls();
    Sheet("loc_ClearAll");
    ASSERT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 10005 12"});
    // Clear all reuses the learn record, with clearAll set to 1.
    EXPECT_EQ(RecordOf<tagSTRU_ALARM_CAM_CODE>(camera_->SetRecords().back()).clearAll, 1);
    EXPECT_TRUE(page->isClear());
    world_.driver().Advance(300ms);  // the HUD has come in
    EXPECT_TRUE(VepHUD::IsVisible());
    EXPECT_TRUE(VepHUD::IsLoading());
    if (answered) {
      world_.driver().SavePicture(settings_test::PictureDir() / "smart_alarm_clearing.png");
      // An accepted clear reads the list again and shows the success toast, and the HUD then goes.
      Result(kLearn, 1);
      EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 10003"});
      EXPECT_EQ(LastToast(world_.driver()), Localized("loc_ClearSuccess"));
      world_.driver().FinishAnimations();
      EXPECT_FALSE(VepHUD::IsVisible());
    } else {
      // 300 + 9600 = 9900 ms after the clear, the HUD still shows. It goes at 10 s, with no toast.
      world_.driver().Advance(9600ms);
      EXPECT_TRUE(VepHUD::IsVisible());
      world_.driver().Advance(100ms);
      world_.driver().FinishAnimations();
      EXPECT_FALSE(VepHUD::IsVisible());
      EXPECT_EQ(LastToast(world_.driver()), "");
    }
    // The next learn is a learn, not a clear.
    world_.driver().Tap("TableView/Button#101");
    world_.driver().FinishAnimations();
    Press(4);
    Result(kLearn, 1);
    EXPECT_TRUE(page->IsBlinking());
    EXPECT_FALSE(page->isClear());
    stack_.Pop();
  }
}

TEST_F(SmartAlarmTest, SoundOnAndOffSendEightCommands) {
  auto page = Open<QVTNewSmartAlarmController>();
  Answer(List({}));
  for (int32_t on : {1, 0}) {
    camera_->ClearCalls();
    Sheet(on ? "loc_OpenSound" : "loc_CloseSound");
    // Each sheet entry sends eight set commands with code 10004, whatever the list says.
    ASSERT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>(8, "SetParam 10004 8"));
    const auto records = camera_->SetRecords();
    for (int32_t i = 0; i < 8; ++i) {
      // Takes the last eight records, which are this round's commands 20 to 27, each carrying the
      // chosen audio flag.
      const auto sound = RecordOf<tagSTRU_ALARM_PTZ_CONTROL>(records[records.size() - 8 + i]);
      EXPECT_EQ(sound.command, 20 + i);
      EXPECT_EQ(sound.audio_enable, on);
    }
  }
}

TEST_F(SmartAlarmTest, APullReadsAgainAndEndsASecondLater) {
  auto page = Open<QVTSmartAlarmController>();
  Answer(List({}));
  world_.driver().PullToRefresh(*page->table());
  // The pull adds one list read to the one sent on opening.
  EXPECT_EQ(Reads(), 2u);
  // The pull let go half a second ago.
  ASSERT_TRUE(page->table()->refresh_control()->refreshing());
  world_.driver().Advance(400ms);
  EXPECT_TRUE(page->table()->refresh_control()->refreshing());
  // The refresh ends one second after the pull was let go.
  world_.driver().Advance(100ms);
  EXPECT_FALSE(page->table()->refresh_control()->refreshing());
}

// ---------------------------------------------------------------- closing

TEST_F(SmartAlarmTest, ClosingMidLearningLeavesNoTimerAndNoRequest) {
  for (int screen = 0; screen < 2; ++screen) {
    SCOPED_TRACE(screen);
    std::shared_ptr<QVTSmartAlarmPage> page;
    // Screen 0 starts a learn on zone 1, code 1 and then a clear. Screen 1 adds in zone 3 and
    // leaves the pairing page by back.
    if (screen == 0) {
      page = Open<QVTSmartAlarmController>();
      Answer(List({}));
      world_.driver().Tap("TableView/Button#101");
      world_.driver().FinishAnimations();
      Press(5);
      Sheet("loc_ClearAll");
    } else {
      page = Open<QVTNewSmartAlarmController>();
      Answer(List({}));
      world_.driver().Tap("TableView/Button#1003");
      world_.driver().FinishAnimations();
      world_.driver().PressBack();  // the pairing page
      world_.driver().FinishAnimations();
    }
    // The accepted learn leaves each screen learning, with its timers running.
    Result(kLearn, 1);
    ASSERT_TRUE(page->isCodeing());
    world_.driver().Advance(1s);
    const size_t calls = camera_->Calls().size();
    // Popping must end the HUD, the answer listeners and every timer, even though the test still
    // holds the page.
    stack_.Pop();
    EXPECT_FALSE(VepHUD::IsVisible()) << "the clear HUD goes with the screen";
    EXPECT_EQ(camera_->AnswerListenerCount(), 0u);
    world_.driver().Advance(30s);
    EXPECT_EQ(camera_->Calls().size(), calls) << "still alive, but off its stack";
    EXPECT_EQ(camera_->AnswerListenerCount(), 0u);
    // Freeing the page afterwards must not start any request either.
    page.reset();
    world_.driver().Advance(30s);
    EXPECT_EQ(camera_->Calls().size(), calls);
  }
}

// ---------------------------------------------------------------- end to end

namespace sim = peers::sim_camera;

// Runs the screens against the simulated camera over the LAN. Requests show up in its log as CGI
// paths, and the waits use real time.
class SmartAlarmSim : public settings_test::CameraLanSim {
 protected:
  void SetUp() override { Start(kDeviceAlarmCamera, "Hall"); }
  void TearDown() override {
    // The base teardown runs first, so the screens are gone before the shared HUD views are reset.
    CameraLanSim::TearDown();
    VepHUD::ResetSharedViews();
  }
  // One virtual second, then the read it starts answered.
  void Second(QVTSmartAlarmController& page) {
    const size_t reads = camera_->CountLog("get_alarmpnp_cam.cgi");
    world_.driver().Advance(1s);
    if (!page.IsBlinking()) return;
    ASSERT_TRUE(camera_->AwaitLog("get_alarmpnp_cam.cgi", reads + 1));
    // The answer reaches the screen (state 1 or 2 at the code).
    world_.RunUntil([&] { return false; }, 100ms);
  }
};

TEST_F(SmartAlarmSim, LearningAZoneTwoCodeOverTheLan) {
  // The test expects learning to end on the third read after blinking starts.
  camera_->SetLearnAfterReads(3);
  auto page = std::make_shared<QVTSmartAlarmController>(world_.services(), 0);
  stack_.Push(page);
  ASSERT_TRUE(world_.RunUntil([&] { return !page->IsWaiting(); }, 10s));
  world_.driver().Tap("TableView/Button#102");
  world_.driver().FinishAnimations();
  auto& button = world_.driver().Get<ui::Button>("TableView/QVTIntelligentCell/Button#9");
  // Zone 2, code 1 starts unlearned, so its title is code + 1 with "NotConnected".
  EXPECT_EQ(button.current_title(), "2" + Localized("loc_NotConnected"));
  world_.driver().Tap(button);
  ASSERT_TRUE(camera_->AwaitLog("set_alarm_cam.cgi?zone=2&sit=1&clearall=0"));
  EXPECT_EQ(Rgb(button.background_color()), "207,130,20");
  ASSERT_TRUE(world_.RunUntil([&] { return page->IsBlinking(); }, 10s));
  const size_t reads = camera_->CountLog("get_alarmpnp_cam.cgi");
  // Bounded at ten seconds, so a camera that never reports learned ends the loop.
  for (int s = 0; s < 10 && page->isCodeing(); ++s) Second(*page);
  EXPECT_FALSE(page->isCodeing());
  EXPECT_EQ(camera_->CountLog("get_alarmpnp_cam.cgi"), reads + 3) << "one read a second until the camera reports 2";
  world_.driver().Advance(500ms);
  auto& learned = world_.driver().Get<ui::Button>("TableView/QVTIntelligentCell/Button#9");
  EXPECT_EQ(Rgb(learned.background_color()), "100,185,56");
  EXPECT_EQ(learned.current_title(), "2" + Localized("loc_Connected"));
  world_.driver().SavePicture(settings_test::PictureDir() / "smart_alarm_learned_sim.png");
  // Twenty virtual seconds plus 200 ms of real time must bring no further read.
  world_.driver().Advance(20s);
  world_.RunUntil([&] { return false; }, 200ms);
  EXPECT_EQ(camera_->CountLog("get_alarmpnp_cam.cgi"), reads + 3) << "polling stopped";
}

TEST_F(SmartAlarmSim, ClearAllAndSoundOverTheLan) {
  // Passing -1 stops the simulated camera from ever finishing a learn on its own. CompleteLearning
  // does it further down.
  camera_->SetLearnAfterReads(-1);
  auto page = std::make_shared<QVTNewSmartAlarmController>(world_.services(), 0);
  stack_.Push(page);
  ASSERT_TRUE(world_.RunUntil([&] { return !page->IsWaiting(); }, 10s));
  // A learn in zone 5, read back learned.
  world_.driver().Tap("TableView/Button#1005");
  world_.driver().FinishAnimations();
  ASSERT_TRUE(camera_->AwaitLog("set_alarm_cam.cgi?zone=5&sit=0&clearall=0"));
  ASSERT_TRUE(world_.RunUntil([&] { return page->IsPolling(); }, 10s));
  // The accessory stays silent: the code stays at 1 read after read.
  for (int read = 1; read <= 2; ++read) {
    world_.driver().Advance(2s);
    // Reads come every 2 s while the page polls, and the camera keeps the code at state 1.
    ASSERT_TRUE(camera_->AwaitLog("get_alarmpnp_cam.cgi", read + 1));
  }
  world_.RunUntil([&] { return false; }, 100ms);
  EXPECT_TRUE(page->isCodeing());
  EXPECT_EQ(camera_->SettingNumber("alarmcam[5][0]"), 1);
  camera_->CompleteLearning();
  // The next poll sees state 2, which ends learning.
  world_.driver().Advance(2s);
  ASSERT_TRUE(world_.RunUntil([&] { return !page->isCodeing(); }, 10s));
  EXPECT_EQ(page->Codes(5), std::vector<int>{0});
  // Back closes the pairing page, so the sheet can be opened on the list screen.
  world_.driver().PressBack();
  world_.driver().FinishAnimations();

  for (int32_t on : {1, 0}) {
    const size_t sent = camera_->CountLog("alarmcam_control.cgi");
    world_.driver().Tap("NavigationBar/Button[loc_SetUP]");
    world_.driver().PressAlertButton(on ? "loc_OpenSound" : "loc_CloseSound");
    // Each sound entry sends eight control requests. The camera's audio flags at index 0 and index
    // 7 both follow the choice.
    ASSERT_TRUE(camera_->AwaitLog("alarmcam_control.cgi", sent + 8));
    ASSERT_TRUE(world_.RunUntil([&] { return camera_->SettingNumber("alarmaudio[7]") == on; }, 10s));
    EXPECT_EQ(camera_->SettingNumber("alarmaudio[0]"), on);
  }

  world_.driver().Tap("NavigationBar/Button[loc_SetUP]");
  world_.driver().PressAlertButton("loc_ClearAll");
  // The logged clear carries zone 5 and sit 0, the same values as the last learn, with clearall=1.
  ASSERT_TRUE(camera_->AwaitLog("set_alarm_cam.cgi?zone=5&sit=0&clearall=1"));
  ASSERT_TRUE(world_.RunUntil([&] { return LastToast(world_.driver()) == Localized("loc_ClearSuccess"); }, 10s));
  // After the success toast, a read shows zone 5 emptied.
  ASSERT_TRUE(world_.RunUntil([&] { return page->Codes(5).empty(); }, 10s));
  world_.driver().FinishAnimations();
  EXPECT_FALSE(VepHUD::IsVisible());
}

}  // namespace
