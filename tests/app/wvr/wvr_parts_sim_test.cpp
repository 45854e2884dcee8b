// The WVR's accessories end to end: the simulated WVR by its DID over P2P
// on loopback, its accessories screen opened from the settings menu. Empty
// groups, a camera deleted and its channel freed, a remote control with one
// coded key deleted, a door contact renamed and read back, and found cameras
// bound to the free channels. The pictures go to build/pictures/app/wvr/.
#include <gtest/gtest.h>

#include <string>

#include "app/kit/form_text.h"
#include "app/shell/vep_hud.h"
#include "app/wvr/wvr_cells.h"
#include "app/wvr/wvr_coding_controller.h"
#include "app/wvr/wvr_remote_code_controller.h"
#include "app/wvr/wvr_parts_manage_controller.h"
#include "app/wvr/wvr_search_camera_controller.h"
#include "app/wvr/wvr_set_up_controller.h"
#include "device/device_codes.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "platform/ui/alert.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/common/did_family.h"
#include "sdk/wvr/nas_api_types.h"
#include "sdk/wvr/nas_command.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_p2p_server.h"
#include "tests/app/wvr/parts_screen_probe.h"
#include "tests/app/wvr/wvr_p2p_sim.h"
#include "tests/app/wvr/wvr_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;

// Fixture over the P2P simulation whose SetUp leaves device 0 online; it adds helpers that open
// the accessories screen and drive its long-press menus, and keeps a pointer to the opened screen
// for them.
class WVRPartsSim : public wvr_test::WVRP2PSim {
 protected:
  // The accessories screen from the menu's last row, every answer in.
  QVTWVRPartsManageController& Open() {
    // The menu is built for device index 0, the device the inherited SetUp stored and waited on;
    // selecting section 0, row 8 is what pushes the accessories screen.
    auto menu = std::make_shared<QVTWVRSetUpController>(world_.services(), 0);
    stack_.Push(menu);
    world_.driver().SelectRow(*menu->SetUpTable(), 0, 8);
    world_.driver().FinishAnimations();
    // The cast yields null if some other controller ended up on top. EXPECT is used here rather
    // than ASSERT because gtest's ASSERT macros return void and cannot be used in a function that
    // returns a reference; the driver dump is printed on failure.
    screen_ = dynamic_cast<QVTWVRPartsManageController*>(stack_.Top());
    EXPECT_NE(screen_, nullptr) << world_.driver().Dump();
    // Open returns only after the screen's first camera, paired-camera and status reads have all
    // been answered, so callers can read headers and lists at once.
    EXPECT_TRUE(Settled());
    return *screen_;
  }
  // Polls for up to 10 s and returns false on timeout, or at once while screen_ is still null, so
  // it is only meaningful after Open.
  bool Settled() {
    return world_.RunUntil(
        [&] {
          // Every one of these conditions must hold together: the screen must not be waiting, and
          // none of its three kinds of read may be in flight.
          return screen_ && !screen_->IsWaiting() && screen_->Outstanding(kNasGetCamera) == 0 &&
                 screen_->Outstanding(kNasGetAlarmPnpCam) == 0 && screen_->Outstanding(kNasGetStatus) == 0;
        },
        10s);
  }
  // A fresh probe is built on each call over the driver and the current screen, so it dereferences
  // screen_ and needs Open first.
  wvr_test::PartsScreenProbe Probe() { return {world_.driver(), *screen_}; }
  std::string HeaderText(int section) { return Probe().HeaderText(section); }
  ui::Button& AddButton(int section) { return Probe().AddButton(section); }
  void OpenGroup(int section) { Probe().OpenGroup(section); }
  // Long press on a row, a menu row, and the alert's Determine (with a new
  // name for a rename).
  void Edit(int section, int row, int menu_row, const std::string& name = "", const char* picture = nullptr) {
    Probe().LongPress(section, row);
    // A failed ASSERT here returns from Edit only, not from the test, so the caller's later checks
    // still run against whatever state was left.
    ASSERT_NE(screen_->Popup(), nullptr);
    // The picture is taken while the long-press menu is still showing, before a row is chosen.
    if (picture) world_.driver().SavePicture(wvr_test::PictureDir() / picture);
    // In these tests menu row 1 deletes the entry and menu row 2 renames it.
    world_.driver().SelectRow(*screen_->Popup()->PopupTable(), 0, menu_row);
    world_.driver().RunUntilIdle();
    auto* alert = dynamic_cast<ui::AlertView*>(world_.driver().TopDialog());
    ASSERT_NE(alert, nullptr);
    // The text is set only for a non-empty name, so this helper cannot rename an entry to the
    // empty string.
    if (!name.empty()) alert->TextFieldAtIndex(0)->SetText(name);
    world_.driver().PressAlertButton(Localized("loc_Determine"));
    world_.driver().RunUntilIdle();
  }
  // Blanks the five per-channel camera settings on the simulated WVR, which frees that channel;
  // for example, channel 2 gives the keys "cameraalia2" through "camerahost2".
  void ClearChannel(int channel) {
    for (const char* k : {"cameraalia%d", "cameradeviceid%d", "cameramac%d", "camerauser%d", "camerahost%d"}) {
      // 32 bytes is enough for the longest key, "cameradeviceid" plus the channel digit.
      char key[32];
      std::snprintf(key, sizeof(key), k, channel);
      wvr_.SetSetting(key, "");
    }
  }

  // Null until Open runs; Settled, Probe and Edit all read it.
  QVTWVRPartsManageController* screen_ = nullptr;
};

// With all four channels cleared and the only paired alarm device left uncoded, each group's
// header must end in " 0/4" and each group must show its add button.
TEST_F(WVRPartsSim, AnEmptyWVRShowsSixEmptyGroupsWithAddButtons) {
  for (int ch = 0; ch < 4; ++ch) ClearChannel(ch);
  wvr_.SetSetting("alarmcam[0][0]", "1");  // paired, not coded: not listed
  Open();
  for (int s = 0; s < kWVRGroupCount; ++s) {
    SCOPED_TRACE(s);
    EXPECT_TRUE(HeaderText(s).ends_with(" 0/4")) << HeaderText(s);
    EXPECT_FALSE(AddButton(s).hidden());
  }
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_parts_empty.png");
}

TEST_F(WVRPartsSim, DeletingChannelTwosCameraFreesItsChannelOnly) {
  // Channel 1 is reported offline, so its cell (row 1) must show the offline image while still
  // showing its MAC as the subtitle.
  wvr_.SetChannelOffline(1, true);
  auto& screen = Open();
  // All four channels are bound, so the camera header reads 4/4 and the add button is hidden.
  EXPECT_EQ(HeaderText(kWVRCameraGroup), Localized("loc_VideoCamera") + " 4/4");
  EXPECT_TRUE(AddButton(kWVRCameraGroup).hidden());
  OpenGroup(kWVRCameraGroup);
  auto* offline = dynamic_cast<QVTWVRCameraCell*>(screen.ManagerTable()->CellForRow({0, 1}));
  ASSERT_NE(offline, nullptr);
  EXPECT_EQ(offline->WVRHeaderImage->image().name(), "离线");
  EXPECT_EQ(offline->WVRSubtitle->text(), "02:00:00:00:01:01");
  // The MACs of the other three channels are taken before the delete, so the test can prove that
  // only channel 2 changes.
  const std::string kept[] = {wvr_.Setting("cameramac0"), wvr_.Setting("cameramac1"), wvr_.Setting("cameramac3")};

  // Deletes row 2, channel 2's camera; exactly one set_camera.cgi must reach the WVR.
  Edit(kWVRCameraGroup, 2, 1);
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Setting("cameramac2").empty(); }, 10s));
  EXPECT_EQ(Logged("set_camera.cgi").size(), 1u);
  EXPECT_EQ(wvr_.Setting("cameraalia2"), "");
  EXPECT_EQ(wvr_.Setting("cameramac0"), kept[0]);
  EXPECT_EQ(wvr_.Setting("cameramac1"), kept[1]);
  EXPECT_EQ(wvr_.Setting("cameramac3"), kept[2]);
  EXPECT_EQ(wvr_.Setting("cameraalia3"), "cam3");
  // The re-read a second later shows the add button again.
  const int reads = wvr_.Requests("get_camera.cgi");
  // Advancing the fake clock by one second triggers the screen's re-read; the wait below requires
  // exactly one more get_camera.cgi, not several.
  world_.driver().Advance(1s);
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Requests("get_camera.cgi") == reads + 1 && Settled(); }, 10s));
  // After the re-read one channel is free, so the header drops to 3/4 and the add button returns.
  EXPECT_EQ(HeaderText(kWVRCameraGroup), Localized("loc_VideoCamera") + " 3/4");
  EXPECT_FALSE(AddButton(kWVRCameraGroup).hidden());
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_parts_cameras.png");
}

TEST_F(WVRPartsSim, ARemoteWithItsDoorbellKeyGoesInOneRequestAndARenameIsReadBack) {
  // Slot 6 of zone 0 is remote 1's key 2 (4 × 1 + 2); the value "2" marks it coded, while "1" in
  // the empty test marked a device paired but not listed.
  wvr_.SetSetting("alarmcam[0][6]", "2");  // remote 1, doorbell key
  wvr_.SetSetting("alarmkey[0][6]", "4242");
  wvr_.SetSetting("alarmalias[0][6]", "Bell remote");
  // Zone 1, slot 0 holds the door contact that the rename below works on.
  wvr_.SetSetting("alarmcam[1][0]", "2");
  wvr_.SetSetting("alarmkey[1][0]", "500");
  wvr_.SetSetting("alarmalias[1][0]", "Front door");
  auto& screen = Open();
  OpenGroup(kWVRRemoteGroup);
  OpenGroup(kWVRDoorContactGroup);
  // The remote group lists one remote, and exactly one of its keys is coded.
  ASSERT_EQ(screen.CodeListOf(kWVRRemoteGroup).size(), 1u);
  EXPECT_EQ(screen.CodeListOf(kWVRRemoteGroup)[0].Coded, 1);
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_parts_accessories.png");

  // The door contact renamed: a blank and "&" go encoded, and the list
  // shows what the WVR kept a second later.
  const std::string name = "Back door & hall";
  Edit(kWVRDoorContactGroup, 0, 2, name, "sim_parts_menu.png");
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Setting("alarmalias[1][0]") == name; }, 10s));
  // A rename must leave the coded state of the slot as it was.
  EXPECT_EQ(wvr_.Setting("alarmcam[1][0]"), "2");
  // The screen's own list keeps the old alias until its re-read a second later; the wait below
  // then requires the new name.
  EXPECT_EQ(screen.CodeListOf(kWVRDoorContactGroup)[0].Alias, "Front door") << "until the re-read";
  world_.driver().Advance(1s);
  ASSERT_TRUE(world_.RunUntil(
      [&] { return Settled() && screen.CodeListOf(kWVRDoorContactGroup).size() == 1 &&
                   screen.CodeListOf(kWVRDoorContactGroup)[0].Alias == name; },
      10s));

  // The remote: one request for its one coded key, at sit 4 x 1 + 2.
  Edit(kWVRRemoteGroup, 0, 1);
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Setting("alarmcam[0][6]") == "0"; }, 10s));
  const auto sets = Logged("set_alarm_value.cgi");
  // Two writes in all: entry 0 is the rename, entry 1 the remote's delete, which clears key 4242
  // at zone 0, sit 6 in a single request.
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_NE(sets[1].find("clear=1&modulevalue=4242&zone=0&sit=6&"), std::string::npos) << sets[1];
  // The remote is dropped from the list at once, without waiting for a re-read.
  EXPECT_TRUE(screen.CodeListOf(kWVRRemoteGroup).empty());
}

TEST_F(WVRPartsSim, FoundCamerasAreBoundToTheFreeChannels) {
  // Channels 1 and 2 are freed; channels 0 and 3 keep their cameras.
  ClearChannel(1);
  ClearChannel(2);
  auto& screen = Open();
  world_.driver().Tap(AddButton(kWVRCameraGroup));
  world_.driver().FinishAnimations();
  auto* search = dynamic_cast<QVTWVRSearchCameraController*>(stack_.Top());
  ASSERT_NE(search, nullptr);
  ASSERT_TRUE(world_.RunUntil([&] { return search->FoundCount() == 2 && !search->spinner()->IsAnimating(); }, 10s));
  // Finding both cameras takes one search request and one result request, with no repeated
  // polling.
  EXPECT_EQ(wvr_.Requests("search_camera.cgi"), 1);
  EXPECT_EQ(wvr_.Requests("get_search_camera_result.cgi"), 1);
  world_.driver().SelectRow(*search->WVRSearchCamTable(), 0, 0);
  world_.driver().SelectRow(*search->WVRSearchCamTable(), 0, 1);
  // Two taps leave four entries in the selection, the same number as the channels.
  EXPECT_EQ(search->SelectedArray().size(), 4u);
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_found_cameras.png");
  // Done pops back to the accessories screen and binds the chosen cameras: found0 goes to channel
  // 1 and the second camera to channel 2, while channels 0 and 3 keep their MACs.
  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), &screen);
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Setting("cameramac2") == "02:00:00:00:02:01"; }, 10s));
  EXPECT_EQ(wvr_.Setting("cameramac1"), "02:00:00:00:02:00");
  EXPECT_EQ(wvr_.Setting("cameraalia1"), "found0");
  EXPECT_EQ(wvr_.Setting("camerahost2"), "127.0.2.2");
  EXPECT_EQ(wvr_.Setting("cameramac0"), "02:00:00:00:01:00");
  EXPECT_EQ(wvr_.Setting("cameramac3"), "02:00:00:00:01:03");
  // Read back, and the cameras' state 5 s later.
  ASSERT_TRUE(world_.RunUntil([&] { return Settled() && screen.CountOf(kWVRCameraGroup) == 4; }, 10s));
  EXPECT_EQ((*screen.WVRCameraArray())[1].CamName, "found0");
  // Once the list is read back, five seconds of fake time must bring exactly one status read.
  const int status_reads = wvr_.Requests("get_status.cgi");
  world_.driver().Advance(5s);
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Requests("get_status.cgi") == status_reads + 1; }, 10s));

  // A fifth tick shows the toast and changes nothing.
  EXPECT_TRUE(AddButton(kWVRCameraGroup).hidden()) << "four cameras";
  // The WVR now finds a camera it has not bound: the list opened directly.
  wvr_.SetSetting("recordmac[0]", "02:00:00:00:02:09");
  // The search screen is built directly over the accessories screen's camera array, so it sees all
  // four channels as taken.
  auto fifth = std::make_shared<QVTWVRSearchCameraController>(world_.services(), 0, screen.WVRCameraArray(), &screen);
  stack_.Push(fifth);
  ASSERT_TRUE(world_.RunUntil([&] { return fifth->FoundCount() == 2 && !fifth->spinner()->IsAnimating(); }, 10s));
  world_.driver().SelectRow(*fifth->WVRSearchCamTable(), 0, 0);
  // With four cameras bound, a further tap does not grow the selection; instead it shows the
  // "devices have been added" toast and leaves the row without a checkmark.
  EXPECT_EQ(fifth->SelectedArray().size(), 4u);
  EXPECT_EQ(wvr_test::ToastTexts(world_.driver()), std::vector<std::string>{Localized("loc_DevicesHaveBeenAdded")});
  EXPECT_EQ(fifth->WVRSearchCamTable()->CellForRow({0, 0})->accessory_type(), ui::TableViewCellAccessory::kNone);
  // Going back from this screen writes nothing: set_camera.cgi stays at the one request sent by
  // Done.
  stack_.Pop();
  EXPECT_EQ(Logged("set_camera.cgi").size(), 1u) << "back sends nothing";
  EXPECT_EQ(screen.CountOf(kWVRCameraGroup), 4);
}

// ---------------------------------------------------------------- learning

TEST_F(WVRPartsSim, ADoorContactHeardAtTheThirdPollIsNamedAndListed) {
  // The simulated WVR reports key 5501 only when the third list poll arrives.
  wvr_.SetHeardAlarmDevices({5501}, 3);
  QVTWVRPartsManageController& screen = Open();
  const int before = screen.CountOf(kWVRDoorContactGroup);
  ASSERT_EQ(before, 0);
  // The add button of the door contact group opens the learning screen for that group at row 0.
  world_.driver().Tap(AddButton(kWVRDoorContactGroup));
  world_.driver().FinishAnimations();
  auto* coding = dynamic_cast<QVTWVRCodingController*>(stack_.Top());
  ASSERT_NE(coding, nullptr);
  EXPECT_EQ(coding->CodingSection(), kWVRDoorContactGroup);
  EXPECT_EQ(coding->AddRow(), 0);
  // Learning starts with one search request; each one-second advance then brings exactly one
  // get_alarm_list.cgi, and the screen keeps listening until the third poll's answer.
  ASSERT_TRUE(wvr_.AwaitRequests("search_alarm_device.cgi", 1, 5000));
  for (int poll = 1; poll <= 3; ++poll) {
    EXPECT_TRUE(coding->IsListening()) << poll;
    world_.driver().Advance(1s);
    ASSERT_TRUE(wvr_.AwaitRequests("get_alarm_list.cgi", poll, 5000)) << poll;
  }
  ASSERT_TRUE(world_.RunUntil([&] { return !coding->IsListening(); }, 10s));
  EXPECT_EQ(coding->Number(), 12);
  ASSERT_EQ(coding->SmartCodeTable()->NumberOfRows(0), 1);
  // The heard device is offered as the first door contact.
  EXPECT_EQ(coding->SmartCodeTable()->CellForRow({0, 0})->text_label().text(), Localized("loc_DoorContact") + "1");
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_coding_heard.png");

  // Choosing the row opens the naming alert; confirming it pops back to the accessories screen and
  // stores zone 1, slot 0 as coded with the typed alias and the heard key.
  world_.driver().SelectRow(*coding->SmartCodeTable(), 0, 0);
  auto* alert = dynamic_cast<ui::AlertView*>(world_.driver().TopDialog());
  ASSERT_NE(alert, nullptr);
  alert->TextFieldAtIndex(0)->SetText("Hall");
  world_.driver().PressAlertButton(Localized("loc_Determine"));
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), &screen);
  ASSERT_TRUE(wvr_.AwaitRequests("set_alarm_value.cgi", 1, 5000));
  EXPECT_EQ(wvr_.Setting("alarmcam[1][0]"), "2");
  EXPECT_EQ(wvr_.Setting("alarmalias[1][0]"), "Hall");
  EXPECT_EQ(wvr_.Setting("alarmkey[1][0]"), "5501");
  // The accessories screen reads its list again 1.5 s later.
  world_.driver().Advance(1500ms);
  ASSERT_TRUE(world_.RunUntil([&] { return screen.CountOf(kWVRDoorContactGroup) == 1; }, 10s));
  EXPECT_EQ(screen.CodeListOf(kWVRDoorContactGroup)[0].Alias, "Hall");
}

TEST_F(WVRPartsSim, NothingHeardPollsFifteenTimesInFifteenSeconds) {
  // No device is ever heard, so learning runs until it gives up.
  wvr_.SetHeardAlarmDevices({}, 1);
  auto coding = std::make_shared<QVTWVRCodingController>(world_.services(), 0);
  coding->setCodingSection(kWVRSmokeGroup);
  coding->setAddRow(0);
  stack_.Push(coding);
  ASSERT_TRUE(wvr_.AwaitRequests("search_alarm_device.cgi", 1, 5000));
  // One poll per second, exactly fifteen of them; the extra five seconds below must add none.
  for (int poll = 1; poll <= 15; ++poll) {
    world_.driver().Advance(1s);
    ASSERT_TRUE(wvr_.AwaitRequests("get_alarm_list.cgi", poll, 5000)) << poll;
  }
  world_.driver().Advance(5s);
  // Runs pending work for 200 ms with no stop condition, so that any late poll would be counted.
  world_.RunUntil([] { return false; }, 200ms);
  EXPECT_EQ(wvr_.Requests("get_alarm_list.cgi"), 15);
  EXPECT_FALSE(coding->IsListening());
  // When learning ends with nothing found, the title returns to its default text and the table is
  // empty.
  EXPECT_EQ(coding->lbTitle()->text(), Localized("loc_OptionalAccessories"));
  EXPECT_EQ(coding->SmartCodeTable()->NumberOfRows(0), 0);
}

TEST_F(WVRPartsSim, ANewRemotesKeyIsCodedAfterRemotesZeroAndOne) {
  // Remotes 0 and 1 each get key 0 coded, at slots 0 and 4 (4 × remote), so a new remote must take
  // index 2.
  for (int remote : {0, 1}) {
    const std::string at = "[0][" + std::to_string(4 * remote) + "]";
    wvr_.SetSetting("alarmcam" + at, "2");
    wvr_.SetSetting("alarmkey" + at, std::to_string(700 + remote));
    wvr_.SetSetting("alarmalias" + at, remote == 0 ? "Car" : "Bike");
  }
  wvr_.SetHeardAlarmDevices({6609}, 1);
  QVTWVRPartsManageController& screen = Open();
  ASSERT_EQ(screen.CountOf(kWVRRemoteGroup), 2);
  world_.driver().Tap(AddButton(kWVRRemoteGroup));
  world_.driver().FinishAnimations();
  auto* keys = dynamic_cast<QVTRemoteCodeController*>(stack_.Top());
  ASSERT_NE(keys, nullptr);
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_remote_keys_new.png");

  // Tapping key 1 opens learning for that key; the heard key 6609 is answered at the first poll.
  world_.driver().Tap(*keys->KeyButton(1));
  world_.driver().FinishAnimations();
  auto* coding = dynamic_cast<QVTWVRCodingController*>(stack_.Top());
  ASSERT_NE(coding, nullptr);
  world_.driver().Advance(1s);
  ASSERT_TRUE(world_.RunUntil([&] { return !coding->IsListening(); }, 10s));
  EXPECT_EQ(coding->RowText(0), Localized("loc_RemoteControl") + "1");
  world_.driver().SelectRow(*coding->SmartCodeTable(), 0, 0);
  auto* alert = dynamic_cast<ui::AlertView*>(world_.driver().TopDialog());
  ASSERT_NE(alert, nullptr);
  alert->TextFieldAtIndex(0)->SetText("Gate");
  world_.driver().PressAlertButton(Localized("loc_Determine"));
  world_.driver().FinishAnimations();
  // Naming the key returns to the key screen, not to the accessories screen.
  ASSERT_EQ(stack_.Top(), keys);
  ASSERT_TRUE(wvr_.AwaitRequests("set_alarm_value.cgi", 1, 5000));
  // The new key is written to slot 9 (4 × 2 + 1), that is remote 2, key 1.
  EXPECT_EQ(Logged("set_alarm_value.cgi").back().find("zone=0&sit=9") != std::string::npos, true)
      << Logged("set_alarm_value.cgi").back();
  EXPECT_EQ(wvr_.Setting("alarmcam[0][9]"), "2");

  world_.driver().Advance(1500ms);
  // After its 1.5 s re-read the key screen marks key 1 as coded, shows remote row 2, and the
  // shared list counts three remotes.
  ASSERT_TRUE(world_.RunUntil([&] { return keys->isGetRemoteCode() && !keys->IsBusy(); }, 10s));
  EXPECT_TRUE(keys->KeyButton(1)->selected());
  EXPECT_FALSE(keys->KeyButton(0)->selected());
  EXPECT_EQ(keys->RemoteRow(), 2);
  EXPECT_EQ(screen.CountOf(kWVRRemoteGroup), 3) << "the shared list is the accessories screen's";
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_remote_keys.png");

  // The next key passes the name given at the first coding.
  world_.driver().Tap(*keys->KeyButton(2));
  world_.driver().FinishAnimations();
  auto* next = dynamic_cast<QVTWVRCodingController*>(stack_.Top());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->RemoteName(), "Gate");
  EXPECT_EQ(next->CodingRow(), 2);
}

}  // namespace
