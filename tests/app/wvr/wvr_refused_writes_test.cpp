// Every WVR page that writes on its own, over a recorder whose client
// refuses the write (as it refuses a record with a control character, or
// with no connection): the page stays on top as it was, says "The settings
// were not saved", and nothing that follows a save happens (a pop, a
// re-read, a pairing, a list that shows the change). The pictures go to
// build/pictures/app/wvr/.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/form_text.h"
#include "app/wvr/wifi_switch_controller.h"
#include "app/wvr/wvr_channel_manage_controller.h"
#include "app/wvr/wvr_coding_controller.h"
#include "app/wvr/wvr_parts_manage_controller.h"
#include "app/wvr/wvr_search_camera_controller.h"
#include "app/wvr/wvr_service_pages.h"
#include "app/wvr/wvr_smart_alarm_controller.h"
#include "device/device_codes.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_command.h"
#include "tests/app/wvr/parts_screen_probe.h"
#include "tests/app/wvr/wvr_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using ui::Localized;

// Fills one entry per listed channel, with a MAC ending in the channel digit, IP 127.0.1.(c+1),
// user admin and port 81. Unlisted channels stay zeroed.
tagNasCameraParam BoundChannels(std::vector<int> bound) {
  tagNasCameraParam p{};
  for (int c : bound) {
    QVTWVRCameraModel m;
    m.CamName = "channel " + std::to_string(c);
    m.CamMac = "02:00:00:00:01:0" + std::to_string(c);
    m.CamIP = "127.0.1." + std::to_string(c + 1);
    m.CamUser = "admin";
    m.CamPort = 81;
    FillCameraEntry(m, p.cameras[c]);
  }
  return p;
}

// Acts as both the search screen's and the learning screen's delegate. Either callback bumps
// told_, so a case can check that a refused write told its opener nothing.
class WVRRefusedWrites : public wvr_test::FakeWVRPages, public SearchCameraDelegate, public WVRCodingDelegate {
 protected:
  void UpdateCameraList() override { ++told_; }
  void UpdateCodeStatus() override { ++told_; }

  template <class Page>
  std::shared_ptr<Page> Push(std::shared_ptr<Page> page) {
    stack_.Push(page);
    return page;
  }
  template <class Page>
  std::shared_ptr<Page> Push() {
    return Push(std::make_shared<Page>(world_.services(), 0));
  }
  void Determine() {
    world_.driver().PressAlertButton(Localized("loc_Determine"));
    world_.driver().RunUntilIdle();
  }
  // Counts the reads the recorder has logged since calls were last cleared.
  size_t Reads() { return wvr_->CallsOf("GetParam").size(); }

  int told_ = 0;
};

struct RefusedCase {
  const char* page;
  // Pushes the page and plays what it reads; returns it.
  std::function<std::shared_ptr<ui::ViewController>()> open;
  // The save, refused.
  std::function<void()> save;
  // What else stays as it was.
  std::function<void()> unchanged;
};

TEST_F(WVRRefusedWrites, ARefusedWriteKeepsThePageAndSaysSo) {
  // These pages are kept outside the cases so that a case's save and unchanged steps can reach the
  // page its open step built.
  std::shared_ptr<QVTWVRSmartAlarmController> smart;
  std::shared_ptr<QVTWVRPartsManageController> parts;
  std::shared_ptr<QVTWIFISwitchController> plug;
  size_t reads = 0;
  auto bound = std::make_shared<WVRCameraList>(BoundCameras(BoundChannels({1})));
  const RefusedCase cases[] = {
      {"clock: the phone's time",
       [&] {
         auto page = Push<QVTWVRDeviceClockController>();
         tag_STRU_NAS_DATETIME_PARAM t{};
         t.now = 1710022400;
         Answer(&QVTWVRParamDelegate::WVRDateParam, t);
         return page;
       },
       [&] { world_.driver().Tap("TableView/Button[loc_LocalTiming]"); }, [] {}},
      {"record plan: the disk format",
       [&] {
         auto page = Push<QVTWVRVideoProgramController>();
         tag_STRU_NAS_STATUS_PARAM s{};
         s.harddiskstatus = 1;
         Answer(&QVTWVRParamDelegate::WVRDeviceStatusParam, s);
         return page;
       },
       [&] {
         world_.driver().Tap("TableView/Button[loc_Format]");
         Determine();
       },
       [] {}},
      {"accessory learning: the binding",
       [&] {
         auto page = std::make_shared<QVTWVRCodingController>(world_.services(), 0);
         page->setCodingSection(kWVRDoorContactGroup);
         page->setCodingRow(-1);
         page->setAddRow(0);
         page->setDelegate(this);
         Push(page);
         world_.driver().Advance(1s);  // its first poll of what was heard
         tagSTRU_NAS_ALARM_DEVICE_LIST heard{};
         // One heard key, which the page lists as row 0 for the save step to pick.
         heard.KeyValue[0] = 4401;
         heard.count = 1;
         Answer(&QVTWVRParamDelegate::WVRDevListParam, heard);
         return page;
       },
       [&] {
         // Picking the heard key, then confirming, is the binding write that gets refused.
         world_.driver().SelectRow(*static_cast<QVTWVRCodingController*>(stack_.Top())->SmartCodeTable(), 0, 0);
         Determine();
       },
       [&] { EXPECT_EQ(told_, 0) << "the opener reads nothing again"; }},
      {"found cameras: Done",
       [&] { return Push(std::make_shared<QVTWVRSearchCameraController>(world_.services(), 0, bound, this)); },
       [&] { Done(); },
       [&] {
         EXPECT_EQ(told_, 0);
         // The shared list still equals a fresh read of the same record, so a refused Done leaves
         // it untouched.
         EXPECT_EQ(*bound, BoundCameras(BoundChannels({1}))) << "the opener's list keeps the binding";
       }},
      {"accessories: deleting a camera",
       [&] {
         parts = Push<QVTWVRPartsManageController>();
         Answer(&QVTWVRParamDelegate::WVRCameraParam, BoundChannels({0, 1, 2}));
         Answer(&QVTWVRParamDelegate::WVRSmartAlarm, tagSTRU_WVR_ALARM_DEVICE_LIST{});
         Answer(&QVTWVRParamDelegate::WVRDeviceStatusParam, tag_STRU_NAS_STATUS_PARAM{});
         wvr_test::PartsScreenProbe(world_.driver(), *parts).OpenGroup(kWVRCameraGroup);
         return parts;
       },
       [&] {
         wvr_test::PartsScreenProbe(world_.driver(), *parts).LongPress(kWVRCameraGroup, 1);
         // Row 1 of the camera menu is Delete; the confirmation that follows sends the write.
         world_.driver().SelectRow(*parts->Popup()->PopupTable(), 0, 1);
         world_.driver().RunUntilIdle();
         Determine();
       },
       [&] { EXPECT_EQ(parts->CountOf(kWVRCameraGroup), 3) << "still listed"; }},
      {"smart alarm: a pairing",
       [&] {
         smart = Push<QVTWVRSmartAlarmController>();
         Answer(&QVTWVRParamDelegate::WVRSmartAlarm, tagSTRU_WVR_ALARM_DEVICE_LIST{});
         wvr_test::OpenSmartAlarmZone(world_.driver(), *smart, 2);
         return smart;
       },
       [&] { world_.driver().Tap(wvr_test::SmartAlarmButton(*smart, 2, 1)); },
       [&] {
         EXPECT_FALSE(smart->isCodeing());
         EXPECT_FALSE(smart->IsBlinking());
         // A refused pairing leaves the page out of its coding state: nothing blinks and the slot
         // stays 0.
         EXPECT_EQ(smart->State(2, 0), 0);
       }},
      {"smart alarm: clear all",
       [&] {
         smart = Push<QVTWVRSmartAlarmController>();
         Answer(&QVTWVRParamDelegate::WVRSmartAlarm, tagSTRU_WVR_ALARM_DEVICE_LIST{});
         return smart;
       },
       [&] {
         // Counts reads just before the clear, to show that no re-read is added after it.
         reads = Reads();
         world_.driver().Tap(*smart->ClearAllButton());
       },
       [&] {
         world_.driver().Advance(2s);
         EXPECT_EQ(Reads(), reads) << "nothing to read again";
       }},
      {"smart plug: the switch",
       [&] {
         plug = Push<QVTWIFISwitchController>();
         Answer(&QVTWVRParamDelegate::SmartPlugStatus, tagSmartPlugRelay{1});
         return plug;
       },
       [&] { world_.driver().Tap(*plug->SwitchBtn()); },
       [&] {
         EXPECT_TRUE(plug->SwitchBtn()->selected()) << "the relay is still on";
         EXPECT_EQ(plug->SwitchStatus()->text(), Localized("loc_OpenStatus"));
       }},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.page);
    // Each case starts from the root with calls cleared, and writes are accepted while the page
    // opens and reads what it needs.
    stack_.nav->PopToRootViewController(false);
    world_.driver().FinishAnimations();
    wvr_->SetResult("SetParam", true);
    wvr_->ClearCalls();
    told_ = 0;
    const std::shared_ptr<ui::ViewController> page = c.open();
    ASSERT_EQ(stack_.Top(), page.get());
    // Three seconds clear the toasts from opening, so the failure toast is the only one left to
    // count.
    world_.driver().Advance(3s);  // earlier toasts gone
    // Only the save step's write is refused.
    wvr_->SetResult("SetParam", false);
    c.save();
    // Half a second is long enough for a pop or re-read that follows a save, yet the failure toast
    // is still showing.
    world_.driver().Advance(500ms);  // what follows a save would be over; the message still shows
    EXPECT_FALSE(wvr_->CallsOf("SetParam").empty()) << "the write was tried";
    EXPECT_EQ(stack_.Top(), page.get()) << "the page stays";
    EXPECT_EQ(wvr_test::ToastTexts(world_.driver()), std::vector<std::string>{Localized("loc_SettingFailed")});
    c.unchanged();
    if (std::string(c.page) == "accessories: deleting a camera") {
      world_.driver().SavePicture(wvr_test::PictureDir() / "refused_camera_delete.png");
    }
  }
  stack_.nav->PopToRootViewController(false);
  world_.driver().RunUntilIdle();
}

// The channel screen saves on its way back: refused, it stays and says so;
// back once more, with nothing added or deleted since, leaves without a
// second try (the write may never be possible); a change tries again.
TEST_F(WVRRefusedWrites, TheChannelScreenStaysOnceThenLeavesWithoutSaving) {
  auto screen = Push<QVTWVRChannelManageController>();
  Answer(&QVTWVRParamDelegate::WVRCameraParam, BoundChannels({0, 1}));
  // Tapping channel 1 shows its buttons; the wait lets them appear before the delete tap.
  wvr_test::TapChannel(world_.driver(), *screen->ChannelManageTable(), 1);
  world_.driver().Advance(500ms);
  world_.driver().Tap(*wvr_test::ChannelButtons(*screen->ChannelManageTable(), 1).QVTChannelDelBtn);
  wvr_->SetResult("SetParam", false);
  // Back saves the changed channels. The write is refused, so the screen stays.
  world_.driver().PressBack();
  world_.driver().Advance(500ms);
  EXPECT_EQ(stack_.Top(), screen.get());
  EXPECT_EQ(wvr_->CallsOf("SetParam").size(), 1u);
  EXPECT_EQ(wvr_test::ToastTexts(world_.driver()), std::vector<std::string>{Localized("loc_SettingFailed")});
  world_.driver().SavePicture(wvr_test::PictureDir() / "refused_channel_save.png");
  // Only the opening read is logged: a refused save is not read back.
  EXPECT_EQ(wvr_->CallsOf("GetParam").size(), 1u) << "nothing read back";

  // A change since: back tries again.
  world_.driver().Advance(3s);
  world_.driver().Tap(*wvr_test::ChannelButtons(*screen->ChannelManageTable(), 1).QVTChannelDelBtn);
  // Writes are still refused, so this second try fails too and the screen stays.
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), screen.get());
  EXPECT_EQ(wvr_->CallsOf("SetParam").size(), 2u);
  // Nothing since: back leaves without a write.
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_EQ(wvr_->CallsOf("SetParam").size(), 2u);
}

}  // namespace
