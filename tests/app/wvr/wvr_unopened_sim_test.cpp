// The WVR screens no other screen opens, end to end: the simulated WVR by its
// DID over P2P on loopback. The smart-alarm screen pairs an entry and shows
// the WVR's state after the pairing time, and links a zone to a channel;
// the channel screen adds a found camera to the open channel and saves the
// table, and refuses one whose address another channel holds. The pictures
// go to build/pictures/app/wvr/.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/kit/intelligent_cell.h"
#include "app/shell/vep_hud.h"
#include "app/wvr/wvr_channel_manage_controller.h"
#include "app/wvr/wvr_option_page.h"
#include "app/wvr/wvr_search_device_controller.h"
#include "app/wvr/wvr_smart_alarm_controller.h"
#include "device/device_codes.h"
#include "platform/ui/alert.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_api_types.h"
#include "sdk/wvr/nas_command.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "tests/app/wvr/wvr_p2p_sim.h"
#include "tests/app/wvr/wvr_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using ui::Localized;

// Base for the smart-alarm and channel suites; DialogMessage reads the text of the alert the
// driver shows, so a test can tell which outcome an action led to.
class WVRUnopenedSim : public wvr_test::WVRP2PSim {
 protected:
  std::string DialogMessage() { return wvr_test::DialogMessage(world_.driver()); }
};

// ---------------------------------------------------------------- smart alarm

class WVRSmartAlarmSim : public WVRUnopenedSim {
 protected:
  // Builds a controller for WVR index 0, pushes it and waits for its first read; calling it again
  // replaces screen_, so the earlier screen must be popped first, as the linked-channel test does.
  QVTWVRSmartAlarmController& Open() {
    screen_ = std::make_shared<QVTWVRSmartAlarmController>(world_.services(), 0);
    stack_.Push(screen_);
    EXPECT_TRUE(Settled());
    return *screen_;
  }
  // Ready means the screen is not waiting and has no alarm-list read outstanding, with ten seconds
  // allowed; it is used after opening and again after a pairing ends.
  bool Settled() {
    return world_.RunUntil(
        [&] { return !screen_->IsWaiting() && screen_->Outstanding(kNasGetAlarmPnpCam) == 0; }, 10s);
  }
  void OpenZone(int zone) { wvr_test::OpenSmartAlarmZone(world_.driver(), *screen_, zone); }
  ui::Button& Btn(int zone, int n) { return wvr_test::SmartAlarmButton(*screen_, zone, n); }

  std::shared_ptr<QVTWVRSmartAlarmController> screen_;
};

TEST_F(WVRSmartAlarmSim, APairingBlinksThenShowsTheWVRsState) {
  wvr_.SetPairingDelay(0ms);  // coded from the WVR's next request on
  // The entry at index 0 of zone 2 shows on button 1, so button n reads entry n-1: button 1 starts
  // paired and button 3 unpaired.
  wvr_.SetSetting("alarmcam[2][0]", "2");
  Open();
  OpenZone(2);
  EXPECT_EQ(Btn(2, 1).current_title(), Localized("loc_HasTheCode"));
  EXPECT_EQ(Btn(2, 3).current_title(), Localized("loc_NotForCode"));

  // Tapping button 3 pairs entry index 2, hence sit=2 in the request checked below.
  world_.driver().Tap(Btn(2, 3));
  ASSERT_TRUE(wvr_.AwaitRequests("set_alarm_cam.cgi", 1, 5000));
  const auto sets = Logged("set_alarm_cam.cgi");
  EXPECT_NE(sets[0].find("zone=2&sit=2&clearall=0"), std::string::npos) << sets[0];
  // While pairing, the button alternates between two colours; 800 ms later it has flipped from the
  // first to the second.
  EXPECT_EQ(Btn(2, 3).current_title(), "3 " + Localized("loc_TheCodeing"));
  EXPECT_EQ(Btn(2, 3).background_color(), ui::Color::RGB(207, 130, 20));
  world_.driver().Advance(800ms);
  EXPECT_EQ(Btn(2, 3).background_color(), ui::Color::RGB(240, 200, 70));
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_smart_alarm_pairing.png");
  // The list is read again when the pairing time is up.
  EXPECT_EQ(wvr_.Requests("get_alarmpnp_cam.cgi"), 1);
  // Pairing ends between 14.8 s and 15 s after the tap (800 ms plus 14 s still pairing, 200 ms
  // more and it is over), and only then is the second list read sent.
  world_.driver().Advance(14s);
  EXPECT_TRUE(screen_->isCodeing());
  world_.driver().Advance(200ms);
  EXPECT_FALSE(screen_->isCodeing());
  ASSERT_TRUE(wvr_.AwaitRequests("get_alarmpnp_cam.cgi", 2, 5000));
  ASSERT_TRUE(Settled());
  // The simulator recorded entry 2 as paired and the fresh read shows it: button 3 takes the
  // paired title and green, while button 2, index 1, stays unpaired.
  EXPECT_EQ(wvr_.Setting("alarmcam[2][2]"), "2");
  EXPECT_EQ(screen_->State(2, 2), 2);
  EXPECT_EQ(Btn(2, 3).current_title(), Localized("loc_HasTheCode"));
  EXPECT_EQ(Btn(2, 3).background_color(), ui::Color::RGB(100, 185, 56));
  EXPECT_EQ(Btn(2, 2).current_title(), Localized("loc_NotForCode"));
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_smart_alarm.png");
}

TEST_F(WVRSmartAlarmSim, AZonesLinkedChannelIsSetAndReadBack) {
  Open();
  OpenZone(5);
  // Row 1 of zone 5's section is the linked channel; selecting it pushes an option page, which the
  // cast below checks.
  world_.driver().SelectRow(*screen_->table(), 5, 1);
  world_.driver().FinishAnimations();
  auto* page = dynamic_cast<QVTWVROptionController*>(stack_.Top());
  ASSERT_NE(page, nullptr);
  // Option row 2 is channel index 2, sent as value=2 and stored in alarmlinkchnl[5][0]; the list
  // is zero-based while its label is one-based, so it reads back as loc_Channel3.
  world_.driver().SelectRow(*page->OptionTable(), 0, 2);
  world_.driver().FinishAnimations();
  ASSERT_TRUE(wvr_.AwaitRequests("alarmcam_control.cgi", 1, 5000));
  EXPECT_NE(Logged("alarmcam_control.cgi")[0].find("command=25&value=2"), std::string::npos)
      << Logged("alarmcam_control.cgi")[0];
  EXPECT_EQ(wvr_.Setting("alarmlinkchnl[5][0]"), "2");

  // A new screen reads what the WVR kept.
  stack_.Pop();
  Open();
  OpenZone(5);
  EXPECT_EQ(screen_->LinkChannel(5), 2);
  EXPECT_EQ(wvr_test::ValueRow(*screen_->table(), {5, 1}).second, Localized("loc_Channel3"));
}

// ---------------------------------------------------------------- channels

class WVRChannelsSim : public WVRUnopenedSim {
 protected:
  // Waits up to ten seconds for the channel table to be read before the screen is used.
  QVTWVRChannelManageController& Open() {
    screen_ = std::make_shared<QVTWVRChannelManageController>(world_.services(), 0);
    stack_.Push(screen_);
    EXPECT_TRUE(world_.RunUntil([&] { return screen_->HasRead(); }, 10s));
    return *screen_;
  }
  // Blanks the five keys of one channel, each formatted with its number (channel 1 gives
  // cameramac1), so the channel starts free.
  void ClearChannel(int channel) {
    for (const char* k : {"cameraalia%d", "cameradeviceid%d", "cameramac%d", "camerauser%d", "camerahost%d"}) {
      char key[32];
      std::snprintf(key, sizeof(key), k, channel);
      wvr_.SetSetting(key, "");
    }
  }
  // Opens the channel's row and picks a found camera from the list.
  void Pick(int channel, int found) {
    // The half second lets the row open before its cell's segmented control is reached; segment 2
    // pushes the search list.
    wvr_test::TapChannel(world_.driver(), *screen_->ChannelManageTable(), channel);
    world_.driver().Advance(500ms);
    ui::SegmentedControl& seg = *screen_->OpenCell()->QVTSegmented();
    world_.driver().TapAt(seg, seg.SegmentFrame(2).Center());
    world_.driver().FinishAnimations();
    auto* list = dynamic_cast<QVTWVRSearchDeviceController*>(stack_.Top());
    ASSERT_NE(list, nullptr);
    // The simulator offers two found cameras; waiting for both and for the spinner to stop makes
    // sure row `found` exists when it is selected.
    ASSERT_TRUE(world_.RunUntil([&] { return list->FoundCount() == 2 && !list->SearchAct()->IsAnimating(); }, 10s));
    if (found == 0) world_.driver().SavePicture(wvr_test::PictureDir() / "sim_channel_found_list.png");
    world_.driver().SelectRow(*list->WVRSearchTable(), 0, found);
    world_.driver().FinishAnimations();
    // Choosing a row pops the list and returns to the channel screen with the open row filled in.
    ASSERT_EQ(stack_.Top(), screen_.get());
  }
  void Add() {
    world_.driver().Tap(*wvr_test::ChannelButtons(*screen_->ChannelManageTable(), screen_->Section()).QVTChannelAddBtn);
  }

  std::shared_ptr<QVTWVRChannelManageController> screen_;
};

TEST_F(WVRChannelsSim, AFoundCameraIsAddedToTheOpenChannelAndSaved) {
  ClearChannel(1);
  Open();
  Pick(1, 0);
  EXPECT_EQ(screen_->OpenCell()->Fields()[0], "found0");
  EXPECT_EQ(screen_->OpenCell()->Fields()[1], "127.0.2.1");
  EXPECT_TRUE(screen_->OpenCell()->AddEnabled());
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_channel_picked.png");
  wvr_test::ChannelButtons(*screen_->ChannelManageTable(), 1);
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_channel_buttons.png");
  Add();
  EXPECT_EQ(DialogMessage(), Localized("loc_AddSuccess"));
  world_.driver().PressAlertButton("loc_Determine");
  // Adding only changes the screen's copy of the table; the WVR sees it when the screen is left.
  EXPECT_EQ(wvr_.Requests("set_camera.cgi"), 0) << "nothing before the way back";

  // The read count is taken before back so the wait below proves a fresh read of the table after
  // the save.
  const int reads = wvr_.Requests("get_camera.cgi");
  world_.driver().PressBack();
  ASSERT_TRUE(wvr_.AwaitRequests("set_camera.cgi", 1, 5000));
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Setting("cameramac1") == "02:00:00:00:02:00"; }, 5s));
  EXPECT_EQ(wvr_.Setting("cameraalia1"), "found0");
  EXPECT_EQ(wvr_.Setting("camerahost1"), "127.0.2.1");
  // Channels 0 and 3 keep their values, so only channel 1 differs in the saved table.
  EXPECT_EQ(wvr_.Setting("cameraalia0"), "cam0");
  EXPECT_EQ(wvr_.Setting("cameramac3"), "02:00:00:00:01:03");
  world_.driver().Advance(500ms);
  world_.driver().FinishAnimations();
  ASSERT_TRUE(wvr_.AwaitRequests("get_camera.cgi", reads + 1, 5000));
  // After the way back a single screen is left on the stack, so the channel screen has gone.
  EXPECT_EQ(stack_.Depth(), 1u);
}

TEST_F(WVRChannelsSim, ACameraWhoseAddressAnotherChannelHoldsIsRefused) {
  ClearChannel(1);
  // Picking found1 for channel 1 now clashes with channel 2; channel 2's MAC is kept to prove the
  // refusal leaves it alone.
  wvr_.SetSetting("camerahost2", "127.0.2.2");  // found1's address
  const std::string kept = wvr_.Setting("cameramac2");
  Open();
  Pick(1, 1);
  Add();
  EXPECT_EQ(DialogMessage(), Localized("loc_DeviceAlreadyExists"));
  world_.driver().PressAlertButton("loc_Determine");
  world_.driver().PressBack();
  // The table is still saved on back, but without the refused camera: channel 1 stays blank and
  // channel 2 is as it was.
  ASSERT_TRUE(wvr_.AwaitRequests("set_camera.cgi", 1, 5000));
  world_.driver().Advance(500ms);
  world_.driver().FinishAnimations();
  EXPECT_EQ(wvr_.Setting("cameramac1"), "");
  EXPECT_EQ(wvr_.Setting("cameramac2"), kept);
  EXPECT_EQ(wvr_.Setting("camerahost2"), "127.0.2.2");
}

}  // namespace
