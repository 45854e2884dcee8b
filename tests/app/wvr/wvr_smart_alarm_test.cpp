// The WVR smart-alarm screen with a fake recorder on a manual clock: zones
// opening, a pairing with its blink and 15-second end, the wait alert, clear
// all and the linked channel. The pictures go to build/pictures/app/wvr/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/kit/intelligent_cell.h"
#include "app/wvr/wvr_cells.h"
#include "app/wvr/wvr_option_page.h"
#include "app/wvr/wvr_smart_alarm_controller.h"
#include "device/device_codes.h"
#include "platform/ui/alert.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_command.h"
#include "testing/fakes/record_of.h"
#include "tests/app/wvr/wvr_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using ui::Localized;

using fakes::RecordOf;

// Fixture that puts the smart-alarm screen for device slot 0 on the settings stack above the fake
// recorder from FakeWVRPages, and gives each test short helpers over the shared world.
class WVRSmartAlarm : public wvr_test::FakeWVRPages {
 protected:
  void SetUp() override {
    FakeWVRPages::SetUp();
    // The base SetUp stops on a failed ASSERT without ending the test, so this check keeps a test
    // from building the screen without a recorder.
    if (HasFatalFailure()) return;
    screen_ = std::make_shared<QVTWVRSmartAlarmController>(world_.services(), 0);
    stack_.Push(screen_);
  }
  // Plays the recorder's alarm-device list as its worker-thread answer, then runs the UI until
  // idle so the screen has redrawn before the next check.
  void AnswerList(const tagSTRU_WVR_ALARM_DEVICE_LIST& list) { Answer(&QVTWVRParamDelegate::WVRSmartAlarm, list); }
  void OpenZone(int zone) { wvr_test::OpenSmartAlarmZone(world_.driver(), *screen_, zone); }
  ui::Button& Btn(int zone, int n) { return wvr_test::SmartAlarmButton(*screen_, zone, n); }
  // Counts call strings that match `call` exactly, such as "GetParam 8474". The later checks use
  // it to see how many times the list has been reread.
  size_t Count(const std::string& call) {
    const auto calls = wvr_->Calls();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
  std::string DialogMessage() { return wvr_test::DialogMessage(world_.driver()); }

  std::shared_ptr<QVTWVRSmartAlarmController> screen_;
};

TEST_F(WVRSmartAlarm, APairingBlinksForFifteenSecondsThenShowsTheWVRsState) {
  // Building the screen reads the alarm-device list exactly once.
  EXPECT_EQ(wvr_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8474"}));
  tagSTRU_WVR_ALARM_DEVICE_LIST list{};
  list.list[2][0].alarmCam = 2;
  list.list[2][1].alarmCam = 1;
  list.list[2][3].alarmCam = 7;
  AnswerList(list);
  // A closed zone has no rows even after the list arrives.
  EXPECT_EQ(screen_->table()->NumberOfRows(2), 0);
  OpenZone(2);
  OpenZone(0);
  EXPECT_EQ(screen_->Angle(2), "90");
  ASSERT_EQ(screen_->table()->NumberOfRows(2), 2);
  // Button n shows entry n-1 of zone 2. For alarmCam 2, 1 and 0 it reads paired, pairing and not
  // paired. Entry 3 holds 7, which shows an empty title, so its colour is not checked.
  const std::vector<std::pair<std::string, std::optional<ui::Color>>> expected = {
      {Localized("loc_HasTheCode"), ui::Color::RGB(100, 185, 56)},
      {Localized("loc_TheCodeing"), ui::Color::RGB(207, 130, 20)},
      {Localized("loc_NotForCode"), ui::Color::RGB(202, 202, 202)},
      {"", std::nullopt},
  };
  for (int n = 1; n <= 4; ++n) {
    // Button tags run 9 to 12, always 8 plus the button number.
    EXPECT_EQ(Btn(2, n).tag(), 8 + n);
    EXPECT_EQ(Btn(2, n).current_title(), expected[n - 1].first) << n;
    if (expected[n - 1].second) {
      EXPECT_EQ(Btn(2, n).background_color(), *expected[n - 1].second) << n;
    }
  }
  EXPECT_EQ(Btn(0, 2).current_title(), Localized("loc_Disarm"));
  world_.driver().SavePicture(wvr_test::PictureDir() / "smart_alarm.png");

  // A paired or pairing button does nothing.
  world_.driver().Tap(Btn(2, 1));
  world_.driver().Tap(Btn(2, 2));
  EXPECT_TRUE(wvr_->CallsOf("SetParam").empty());

  // Only a button whose entry is not paired sends a code request. Button 3 maps to sit 2, so the
  // record holds zone 2, sit 2 and clearAll 0.
  world_.driver().Tap(Btn(2, 3));
  ASSERT_EQ(wvr_->CallsOf("SetParam"), (std::vector<std::string>{"SetParam 8215 12"}));
  const auto code = RecordOf<tagSTRU_WVR_ALARM_DEVICE_CODE>(wvr_->SetRecords().back());
  EXPECT_EQ(std::vector<int32_t>({code.zone, code.sit, code.clearAll}), std::vector<int32_t>({2, 2, 0}));
  EXPECT_TRUE(screen_->isCodeing());
  // BtnTag keeps the pressed button's tag, 8 + 3 = 11.
  EXPECT_EQ(screen_->BtnTag(), 11);
  EXPECT_EQ(Btn(2, 3).current_title(), "3 " + Localized("loc_TheCodeing"));
  EXPECT_EQ(Btn(2, 3).background_color(), ui::Color::RGB(207, 130, 20));
  // While pairing, the button switches between its orange and a lighter yellow every 800 ms.
  world_.driver().Advance(800ms);
  EXPECT_EQ(Btn(2, 3).background_color(), ui::Color::RGB(240, 200, 70));
  world_.driver().Advance(800ms);
  EXPECT_EQ(Btn(2, 3).background_color(), ui::Color::RGB(207, 130, 20));
  world_.driver().SavePicture(wvr_test::PictureDir() / "smart_alarm_pairing.png");

  // Meanwhile every press and row only asks to wait.
  world_.driver().Tap(Btn(0, 1));
  EXPECT_EQ(DialogMessage(), Localized("loc_PleaseWait"));
  world_.driver().PressAlertButton("loc_Determine");
  world_.driver().SelectRow(*screen_->table(), 2, 1);
  EXPECT_EQ(DialogMessage(), Localized("loc_PleaseWait"));
  world_.driver().PressAlertButton("loc_Determine");
  world_.driver().FinishAnimations();
  // Depth 2 means the row tap pushed no page. The second SetParam check shows that no request went
  // out either.
  EXPECT_EQ(stack_.Depth(), 2u);
  EXPECT_EQ(wvr_->CountOf("SetParam"), 1u);

  // 15 s after the press the list is read again.
  world_.driver().Advance(13s);
  EXPECT_TRUE(screen_->isCodeing());
  EXPECT_EQ(Count("GetParam 8474"), 1u);
  world_.driver().Advance(400ms);
  EXPECT_FALSE(screen_->isCodeing());
  EXPECT_FALSE(screen_->IsBlinking());
  EXPECT_EQ(Count("GetParam 8474"), 2u);
  // Until the new list arrives, the entry keeps its pairing state 2.
  EXPECT_EQ(screen_->State(2, 2), 2);
  list.list[2][2].alarmCam = 0;  // the WVR never confirmed it
  AnswerList(list);
  EXPECT_EQ(Btn(2, 3).current_title(), Localized("loc_NotForCode"));

  // Clear all keeps the last pairing's zone and entry; the list is read a
  // second later.
  world_.driver().Tap(*screen_->ClearAllButton());
  ASSERT_EQ(Count("SetParam 8215 12"), 2u);
  const auto clear = RecordOf<tagSTRU_WVR_ALARM_DEVICE_CODE>(wvr_->SetRecords().back());
  EXPECT_EQ(std::vector<int32_t>({clear.zone, clear.sit, clear.clearAll}), std::vector<int32_t>({2, 2, 1}));
  world_.driver().Advance(900ms);
  EXPECT_EQ(Count("GetParam 8474"), 2u);
  world_.driver().Advance(100ms);
  EXPECT_EQ(Count("GetParam 8474"), 3u);
}

TEST_F(WVRSmartAlarm, TheLinkedChannelIsChosenOnTheOptionPage) {
  tagSTRU_WVR_ALARM_DEVICE_LIST list{};
  // A link_channel of 0 shows as "Channel1". A link_channel of 9 shows an empty value.
  list.list[5][0].link_channel = 0;
  list.list[6][0].link_channel = 9;
  AnswerList(list);
  OpenZone(5);
  OpenZone(6);
  EXPECT_EQ(wvr_test::ValueRow(*screen_->table(), {5, 1}),
            std::make_pair(Localized("loc_LinkageChannel"), Localized("loc_Channel1")));
  EXPECT_EQ(wvr_test::ValueRow(*screen_->table(), {6, 1}).second, "");
  world_.driver().SelectRow(*screen_->table(), 5, 1);
  world_.driver().FinishAnimations();
  auto* page = dynamic_cast<QVTWVROptionController*>(stack_.Top());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->WVRPage(), "SmartAlarm");
  // Option row 2 sends command 25 with value 2 and pops back to the screen. The row then reads
  // Channel3, which is the value plus one.
  world_.driver().SelectRow(*page->OptionTable(), 0, 2);
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), screen_.get());
  ASSERT_EQ(wvr_->CallsOf("SetParam"), (std::vector<std::string>{"SetParam 8217 8"}));
  const auto r = RecordOf<NasAlarmCamControlParam>(wvr_->SetRecords().back());
  EXPECT_EQ(r.command, 25);
  EXPECT_EQ(r.value, 2);
  EXPECT_EQ(wvr_test::ValueRow(*screen_->table(), {5, 1}).second, Localized("loc_Channel3"));
  world_.driver().SavePicture(wvr_test::PictureDir() / "smart_alarm_linkage.png");
}

}  // namespace
