// The WVR settings end to end: the simulated WVR by its DID over P2P on
// loopback (the link that checks the login and reports the WVR online),
// reached through the menu. Its information, a Wi-Fi network picked from
// its scan and written (then the restart), its users read back, a new
// administrator password after which the app still logs in, and a second
// simulated WVR stored as a smart plug switched on. The pictures go to
// build/pictures/app/wvr/.
#include <gtest/gtest.h>

#include <string>

#include "app/settings/form_text.h"
#include "app/settings/settings_cells.h"
#include "app/shell/vep_hud.h"
#include "app/wvr/wifi_switch_controller.h"
#include "app/wvr/wvr_set_up_controller.h"
#include "app/settings/option_tables.h"
#include "app/shell/shared_cells.h"
#include "app/wvr/wvr_option_page.h"
#include "app/wvr/wvr_service_pages.h"
#include "app/wvr/wvr_settings_pages.h"
#include "platform/ui/alert.h"
#include "app/wvr/wvr_wifi_set_controller.h"
#include "device/db_helper.h"
#include "device/device_codes.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "sdk/common/did_family.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_api_types.h"
#include "sdk/wvr/nas_command.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_lan_server.h"
#include "testing/peers/sim_wvr/wvr_p2p_server.h"
#include "tests/app/wvr/wvr_p2p_sim.h"
#include "tests/app/wvr/wvr_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;

// Builds simulator options for another device: the given DID and the fixed password "pw", which is
// the password the smart-plug test stores for that device when it adds it.
peers::SimWvrOptions Options(const char* did) {
  peers::SimWvrOptions o;
  o.device_id = did;
  o.password = "pw";
  return o;
}

// Fixture that opens the WVR setup menu on top of the P2P simulator base and pushes it on the test
// stack, so every test starts from that menu. The helpers reach pages by menu row, read the login
// the app's store holds, and poll the simulated WVR for written values.
class WVRSettingsSim : public wvr_test::WVRP2PSim {
 protected:
  void SetUp() override {
    WVRP2PSim::SetUp();
    // Stops if the base set-up already failed fatally, so no menu is built on an incomplete world.
    if (HasFatalFailure()) return;
    // The menu addresses the device at list index 0; the pages it opens receive that same index.
    menu_ = std::make_shared<QVTWVRSetUpController>(world_.services(), 0);
    stack_.Push(menu_);
  }
  // The menu's row, its page answered.
  template <class Page>
  Page& OpenRow(int row) {
    // Selects the row in section 0 of the menu table. FinishAnimations lets the push complete, so
    // the new page is on top before the cast below.
    world_.driver().SelectRow(*menu_->SetUpTable(), 0, row);
    world_.driver().FinishAnimations();
    // A failed cast means the row opened nothing or a page of another class; the UI dump goes with
    // the failure. The wait that follows lasts until the page has its first answer, up to 10 s, so
    // callers see filled rows.
    auto* page = dynamic_cast<Page*>(stack_.Top());
    EXPECT_NE(page, nullptr) << world_.driver().Dump();
    EXPECT_TRUE(world_.RunUntil([&] { return page && !page->IsWaiting(); }, 10s));
    return *page;
  }
  // The WVR's user name and password as the store holds them.
  std::pair<std::string, std::string> StoredLogin() {
    // Opens the device store afresh on each call and scans every row for the one whose ID equals
    // the WVR device's ID. It returns an empty pair when the store will not open or no row
    // matches, and callers compare that pair with the expected one.
    QVTDBHelper store;
    if (!store.Open()) return {};
    StoreRows rows;
    store.GetAllDevices(rows);
    for (const auto& row : rows) {
      if (row.Int(StoreKey::kID) == Device()->ID()) return {row.Text(StoreKey::kUser), row.Text(StoreKey::kPwd)};
    }
    return {};
  }
  // Polls the simulator's stored value for the key until it equals the value, or until 10 s pass.
  // Writes travel over the loopback P2P link, so a setting is not there yet right after Done.
  bool AwaitSetting(const std::string& key, const std::string& value) {
    return world_.RunUntil([&] { return wvr_.Setting(key) == value; }, 10s);
  }

  // Kept for the fixture's whole life, so tests can compare stack_.Top() with it after a page pops
  // back to the menu.
  std::shared_ptr<QVTWVRSetUpController> menu_;
};

TEST_F(WVRSettingsSim, InformationShowsTheWVRsOwnStatus) {
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_menu.png");
  auto& page = OpenRow<QVTWVRDeviceInfoController>(0);
  std::vector<std::string> values;
  // Reads the value column of the eight rows of section 0 in order: firmware, name, serial number,
  // alarm state (shown as loc_None), wired MAC, Wi-Fi MAC, disk count and partition count, all as
  // the simulator reports them.
  for (int row = 0; row < 8; ++row) values.push_back(wvr_test::ValueRow(*page.table(), {0, row}).second);
  EXPECT_EQ(values, (std::vector<std::string>{"48.2.64.117", "sim-wvr", "WVRSIM-000001-QVTQA", Localized("loc_None"),
                                              "02:00:00:00:00:01", "02:00:00:00:00:02", "1", "1"}));
  // Scrolls back to the top so the picture shows the first rows.
  page.table()->SetContentOffset({0, 0});
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_info.png");
}

TEST_F(WVRSettingsSim, WifiRoundTrip) {
  // Held by pointer because the page is opened a second time below and this variable is then
  // reseated to the new page.
  auto* page = &OpenRow<QVTWVRWIFISetController>(1);
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_wifi.png");
  // Section 1, row 0 starts a scan, and the spinner stops once the result arrives. One scan costs
  // exactly one wifi_scan.cgi and one get_wifi_scan_result.cgi on the WVR.
  world_.driver().SelectRow(*page->table(), 1, 0);
  ASSERT_TRUE(world_.RunUntil([&] { return !page->spinner()->IsAnimating(); }, 10s));
  EXPECT_EQ(wvr_.Requests("wifi_scan.cgi"), 1);
  EXPECT_EQ(wvr_.Requests("get_wifi_scan_result.cgi"), 1);
  ASSERT_EQ(page->table()->NumberOfRows(2), 3);
  world_.driver().SelectRow(*page->table(), 2, 0);
  world_.driver().FinishAnimations();
  ASSERT_EQ(FieldText(page->WifiParam().ssid), "LoopNet");
  // Field tag 103 is the password field shown for a secured network. The key holds a space and an
  // ampersand, both of which need encoding in a CGI query.
  world_.driver().Type("TableView/TextField#103", "loop pass&1");
  world_.driver().PressReturn();
  world_.driver().FinishAnimations();
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_wifi_picked.png");
  // Done sends the write and returns to the menu without waiting for the WVR, so the settings are
  // polled afterwards.
  Done();
  EXPECT_EQ(stack_.Top(), menu_.get());
  ASSERT_TRUE(AwaitSetting("wifi_psk", "loop pass&1")) << wvr_.Setting("wifi_psk");
  EXPECT_EQ(wvr_.Setting("wifi_ssid"), "LoopNet");
  EXPECT_EQ(wvr_.Setting("wifi_encrypt"), "4");
  EXPECT_EQ(wvr_.Setting("wifi_channel"), "1");
  // A Wi-Fi write is followed by exactly one restart request from the app.
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Reboots() == 1; }, 10s)) << "the client restarts the WVR";

  // Opened again: connected to LoopNet. The open neighbour goes with an
  // empty key.
  page = &OpenRow<QVTWVRWIFISetController>(1);
  // Row 0 of section 0 is a status cell: its title is the SSID the WVR now reports, and its status
  // label is the connection state.
  auto* status = dynamic_cast<QVTSDCardStatusCell*>(page->table()->CellForRow({0, 0}));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->TitleLabel->text(), "LoopNet");
  EXPECT_EQ(status->StatusLabel->text(), Localized("loc_AlreadyConnected"));
  world_.driver().SelectRow(*page->table(), 1, 0);
  ASSERT_TRUE(world_.RunUntil([&] { return !page->spinner()->IsAnimating(); }, 10s));
  // Row 2 of the new scan is the open network. After picking it, section 0 has three rows, because
  // no password row is shown.
  world_.driver().SelectRow(*page->table(), 2, 2);
  world_.driver().FinishAnimations();
  EXPECT_EQ(page->table()->NumberOfRows(0), 3) << "no password row";
  Done();
  ASSERT_TRUE(AwaitSetting("wifi_ssid", "Neighbour"));
  // The open network goes to the WVR with an empty psk, not the LoopNet key written before. Its
  // encrypt value is "0".
  EXPECT_TRUE(AwaitSetting("wifi_psk", ""));
  EXPECT_EQ(wvr_.Setting("wifi_encrypt"), "0");
}

// Whatever the key holds, the WVR decodes once what the client encoded once
// and stores the key as typed.
TEST_F(WVRSettingsSim, TheWVRStoresTheKeyAsTyped) {
  // Each key holds a character that URL query encoding treats specially: a space, &, %, an already
  // written percent escape, +, =, or bytes outside ASCII. Decoding twice would turn "a%20b" into
  // "a b", and an unencoded "a&b" would split the query.
  const std::string keys[] = {"a b", "a&b", "a%b", "a%20b", "a+b", "a=b", "cl\xC3\xA9"};
  // Counts the writes so far, so each round waits for exactly one more set_wifi.cgi.
  int writes = 0;
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    auto* page = &OpenRow<QVTWVRWIFISetController>(1);
    world_.driver().SelectRow(*page->table(), 1, 0);
    ASSERT_TRUE(world_.RunUntil([&] { return !page->spinner()->IsAnimating(); }, 10s));
    // Picks row 1 of the scan, the network the WVR then stores as LoopNet-5G.
    world_.driver().SelectRow(*page->table(), 2, 1);
    world_.driver().FinishAnimations();
    // Scrolls to the top so the password field in section 0 is laid out before the driver types
    // into it by tag.
    page->table()->SetContentOffset({0, 0});
    world_.driver().Type("TableView/TextField#103", key);
    world_.driver().PressReturn();
    world_.driver().FinishAnimations();
    Done();
    ASSERT_EQ(stack_.Top(), menu_.get());
    // Waiting on the request count first makes the psk check read this round's write, not a value
    // left by the previous round.
    ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Requests("set_wifi.cgi") == writes + 1; }, 10s));
    ++writes;
    ASSERT_TRUE(AwaitSetting("wifi_psk", key)) << wvr_.Setting("wifi_psk");
    EXPECT_EQ(wvr_.Setting("wifi_ssid"), "LoopNet-5G");
  }
}

TEST_F(WVRSettingsSim, UsersRoundTripAndANewAdministratorPassword) {
  // Row 3 of the menu opens the users page. Field tag 1 holds the administrator's name as read
  // from the WVR.
  OpenRow<QVTWVRUserSetController>(3);
  EXPECT_EQ(world_.driver().Get<ui::TextField>("TableView/TextField#1").text(), "admin");
  // Tags 3 and 4 are the operator's name and password; the WVR stores them as user2_name and
  // user2_pwd.
  Retype(3, "operator");
  Retype(4, "op pw");
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_users.png");
  Done();
  EXPECT_EQ(stack_.Top(), menu_.get());
  ASSERT_TRUE(AwaitSetting("user2_pwd", "op pw"));
  EXPECT_EQ(wvr_.Setting("user2_name"), "operator");

  OpenRow<QVTWVRUserSetController>(3);
  EXPECT_EQ(world_.driver().Get<ui::TextField>("TableView/TextField#3").text(), "operator") << "read back";
  // Tag 2 is the administrator password, which the WVR stores as user3_pwd. Changing it makes Done
  // wait for the WVR's verdict instead of popping at once.
  Retype(2, "n3w pw");
  // Each accepted users write is followed by a restart; the first one's may
  // still be on its way.
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Reboots() == 1; }, 10s));
  Done();
  // Because the page stays until the WVR answers, the return to the menu is polled rather than
  // checked right away.
  ASSERT_TRUE(world_.RunUntil([&] { return stack_.Top() == menu_.get(); }, 10s)) << "waits for the verdict";
  EXPECT_EQ(wvr_.Setting("user3_pwd"), "n3w pw");
  // The store holds the new login the WVR took.
  EXPECT_EQ(Device()->Password(), "n3w pw");
  // The name stays "admin" because only the password was retyped.
  EXPECT_EQ(StoredLogin(), (std::pair<std::string, std::string>{"admin", "n3w pw"}));
  // The restart that follows goes with the login in use, and the WVR takes
  // the new accounts with it.
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Reboots() == 2; }, 10s))
      << "restarts asked: " << wvr_.Requests("reboot.cgi");
  // The second reboot request, as the client logged it, carries user=admin with the password
  // masked. The simulator's own log must show every reboot as authorized, so neither restart went
  // with a password the WVR would refuse.
  const auto restarts = Logged("reboot.cgi");
  ASSERT_EQ(restarts.size(), 2u);
  EXPECT_NE(restarts[1].find("user=admin&pwd=***&"), std::string::npos) << restarts[1];
  for (const auto& e : wvr_.RequestLog()) {
    if (e.cgi == "reboot.cgi") {
      EXPECT_TRUE(e.authorized);
    }
  }

  // Once the WVR is back, the app logs in with the new login: online, and a
  // page answers.
  const size_t before = wvr_.RequestLog().size();
  // The count of log entries taken just before is the mark after which the reconnection's requests
  // are searched.
  bool restarted = false;
  // Advances simulated time one second at a time, at most 60 times, until the device's isModify
  // flag clears, which shows the device model has moved past the restart.
  for (int i = 0; i < 60 && !restarted; ++i) {
    world_.driver().Advance(1s);
    restarted = world_.RunUntil([&] { return !Device()->isModify(); }, 100ms);
  }
  ASSERT_TRUE(restarted);
  ASSERT_TRUE(world_.RunUntil([&] { return Device()->Status() == kStatusOnline && Device()->Auth(); }, 20s))
      << Device()->Status();
  const auto log = wvr_.RequestLog();
  bool new_login = false;
  // Only requests after the mark count. One authorized check_user.cgi there means the WVR accepted
  // the new password.
  for (size_t i = before; i < log.size(); ++i) {
    if (log[i].cgi == "check_user.cgi") new_login = new_login || log[i].authorized;
  }
  EXPECT_TRUE(new_login) << "the new connection logs in";
  // The information page opening without a pending request shows that a page request was answered
  // over the new connection.
  auto& info = OpenRow<QVTWVRDeviceInfoController>(0);
  EXPECT_FALSE(info.IsWaiting());
}

// The page goes (the app to the background) as soon as Done has sent the
// new administrator password, before the WVR's answer: the WVR still takes
// it at its restart, and the app still logs in once the WVR is back, with
// the login the device model stored as the answer came.
TEST_F(WVRSettingsSim, ANewAdministratorPasswordIsStoredWhenThePageWentFirst) {
  auto& page = OpenRow<QVTWVRUserSetController>(3);
  // Only this address is used afterwards, to compare with the top of the stack once the page has
  // gone.
  const ui::ViewController* users = &page;
  Retype(2, "gone pw");
  // Calls the Done handler directly, then sends the app to the background and back at once, so the
  // page leaves before the WVR's answer arrives.
  page.btnDoneClick();
  ui::Application::Shared().EnterBackground();
  ui::Application::Shared().EnterForeground();
  ASSERT_NE(stack_.Top(), users);
  // Polled because the store takes the new password when the acceptance comes back, not when the
  // page sends it.
  ASSERT_TRUE(world_.RunUntil([&] { return StoredLogin().second == "gone pw"; }, 10s)) << StoredLogin().second;
  EXPECT_EQ(Device()->Password(), "gone pw");
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Reboots() == 1; }, 10s));
  EXPECT_EQ(wvr_.Setting("user3_pwd"), "gone pw");
  bool restarted = false;
  for (int i = 0; i < 60 && !restarted; ++i) {
    world_.driver().Advance(1s);
    restarted = world_.RunUntil([&] { return !Device()->isModify(); }, 100ms);
  }
  ASSERT_TRUE(restarted);
  ASSERT_TRUE(world_.RunUntil([&] { return Device()->Status() == kStatusOnline && Device()->Auth(); }, 20s))
      << Device()->Status();
}

TEST_F(WVRSettingsSim, TheSmartPlugSwitchesTheRelay) {
  // A second simulated device served by a LAN server on loopback, rather than over P2P.
  peers::SimWvrDevice plug(Options("PLUGSIM-000002-QVTQA"));
  peers::SimWvrLanServer plug_server(plug);
  ASSERT_TRUE(plug_server.Start());
  // A result of 1 or more counts as added. The port is the one the started server took.
  ASSERT_GE(world_.AddDevice(kDeviceSmartSwitch, "Lamp", plug.options().device_id, "127.0.0.1", plug_server.port(),
                             kNasLinkTcp, "admin", "pw"),
            1);
  // Clears the stack and releases the fixture's menu before the device list is reloaded.
  stack_.nav->PopToRootViewController(false);
  menu_.reset();
  world_.Reload();  // a plug gets its object when the list loads
  int32_t index = -1;
  // Searches the first two list entries for the smart-switch type; if both matched, the later one
  // would win.
  for (int32_t i = 0; i < 2; ++i) {
    if (world_.manager().DeviceAtIndex(i) && world_.manager().DeviceAtIndex(i)->DeviceType() == kDeviceSmartSwitch) {
      index = i;
    }
  }
  ASSERT_GE(index, 0);
  const DevicePtr device = world_.manager().DeviceAtIndex(index);
  // The LAN link reports no status: the plug is asked at once.
  auto open = [&] {
    // Each call builds a fresh switch screen for the plug's list index and pushes it, returning
    // the screen so the test can hold it and later release it.
    auto screen = std::make_shared<QVTWIFISwitchController>(world_.services(), index);
    stack_.Push(screen);
    return screen;
  };
  auto screen = open();
  // The screen asks for the relay state on open, and one get request shows that this ask arrived.
  // RunUntilIdle then lets the answer reach the labels; the new plug reports off.
  ASSERT_TRUE(world_.RunUntil([&] { return plug.Requests("get_smart_plug_relay.cgi") == 1; }, 10s));
  world_.driver().RunUntilIdle();
  EXPECT_EQ(screen->SwitchStatus()->text(), Localized("loc_CloseStatus"));
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_plug_off.png");
  // The tap shows the new state before the plug confirms it. Then the simulator's status becomes
  // "1", and the screen asks again, which makes two gets in all.
  world_.driver().Tap(*screen->SwitchBtn());
  EXPECT_EQ(screen->SwitchStatus()->text(), Localized("loc_OpenStatus")) << "at once";
  ASSERT_TRUE(world_.RunUntil([&] { return plug.Setting("status") == "1"; }, 10s));
  ASSERT_TRUE(world_.RunUntil([&] { return plug.Requests("get_smart_plug_relay.cgi") == 2; }, 10s));
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_plug_on.png");
  // Pops and releases the screen, so the one opened next must read the state from the plug.
  stack_.Pop();
  screen.reset();

  screen = open();
  // The reopened screen's button becomes selected only once its first ask returns the relay as on.
  ASSERT_TRUE(world_.RunUntil([&] { return screen->SwitchBtn()->selected(); }, 10s));
  EXPECT_EQ(screen->SwitchStatus()->text(), Localized("loc_OpenStatus"));
  stack_.Pop();
  plug_server.Stop();
}

// ---------------------------------------------------------------- the service pages

class WVRServicePagesSim : public WVRSettingsSim {
 protected:
  // Table of the settings page on top of the stack; the cast expects that page to be a
  // QVTSettingsPage.
  ui::TableView& Table() { return *dynamic_cast<QVTSettingsPage*>(stack_.Top())->table(); }
  // Row counts by section, for example {6, 3, 1} for three sections. Tests compare it to see which
  // rows a switch shows or hides.
  std::vector<int> Rows() {
    std::vector<int> rows;
    for (int s = 0; s < Table().NumberOfSections(); ++s) rows.push_back(Table().NumberOfRows(s));
    return rows;
  }
  // Scrolls the path into view and lays out the table, so CellForRow has a cell to return. Returns
  // null when that cell is not a switch cell.
  QVTMailSwitchCell* SwitchAt(ui::IndexPath path) {
    Table().ScrollToRow(path, ui::TableViewScrollPosition::kNone, false);
    Table().LayoutIfNeeded();
    return dynamic_cast<QVTMailSwitchCell*>(Table().CellForRow(path));
  }
  // False both when the switch is off and when the row holds no switch cell.
  bool SwitchOn(ui::IndexPath path) {
    auto* cell = SwitchAt(path);
    return cell && cell->MailSwitch->on();
  }
  // Taps the switch, then runs until idle, so the page's row changes are done before Rows() is
  // read.
  void Toggle(ui::IndexPath path) {
    auto* cell = SwitchAt(path);
    ASSERT_NE(cell, nullptr);
    world_.driver().Tap(*cell->MailSwitch);
    world_.driver().RunUntilIdle();
  }
  std::string Value(ui::IndexPath path) { return wvr_test::ValueRow(Table(), path).second; }
  // Finds the form row with this tag and scrolls it into view, so the driver can reach its text
  // field by tag. It does nothing when the top page is not a form or no row has the tag.
  void ShowField(int tag) {
    auto* form = dynamic_cast<QVTSettingsForm*>(stack_.Top());
    FormRow* row = form ? form->RowTagged(tag) : nullptr;
    const auto path = row ? form->PathOf(*row) : std::nullopt;
    if (!path) return;
    Table().ScrollToRow(*path, ui::TableViewScrollPosition::kNone, false);
    Table().LayoutIfNeeded();
  }
  void Edit(int tag, const std::string& text) {
    ShowField(tag);
    Retype(tag, text);
  }
  std::string Field(int tag) {
    ShowField(tag);
    return world_.driver().Get<ui::TextField>("TableView/TextField#" + std::to_string(tag)).text();
  }
  // Opens the option list from a row, picks option_row in it, and checks that the list popped back
  // to the same page. A failed ASSERT here ends only this helper, not the test.
  void Pick(ui::IndexPath path, int option_row) {
    ui::ViewController* page = stack_.Top();
    Table().ScrollToRow(path, ui::TableViewScrollPosition::kNone, false);
    world_.driver().SelectRow(Table(), path.section, path.row);
    world_.driver().FinishAnimations();
    auto* options = dynamic_cast<QVTWVROptionController*>(stack_.Top());
    ASSERT_NE(options, nullptr);
    world_.driver().SelectRow(*options->OptionTable(), 0, option_row);
    world_.driver().FinishAnimations();
    ASSERT_EQ(stack_.Top(), page);
  }
  // Scrolls to the top before saving, so every picture starts at the first row.
  void Picture(const std::string& name) {
    Table().SetContentOffset({0, 0});
    world_.driver().SavePicture(wvr_test::PictureDir() / (name + ".png"));
  }
  // Returns the index in TimeZoneOptionTable of the entry whose value equals tz, or -1 when no
  // entry has that value.
  static int ZoneRow(int32_t tz) {
    for (size_t i = 0; i < TimeZoneOptionTable.size(); ++i) {
      if (TimeZoneOptionTable[i].value == tz) return static_cast<int>(i);
    }
    return -1;
  }
};

TEST_F(WVRServicePagesSim, AccessPointRoundTrip) {
  // Starts with the access point off, so the page shows only its switch row; turning the switch on
  // shows ten rows.
  wvr_.SetSetting("apenable", "0");
  OpenRow<QVTWVRAPSetController>(2);
  EXPECT_EQ(Rows(), std::vector<int>{1});
  Toggle({0, 0});
  ASSERT_EQ(Rows(), std::vector<int>{10});
  EXPECT_EQ(Field(1), "SIMWVR_AP");
  // Tags 1, 5, 7 and 8 are the network name, key, first address and last address; the WVR stores
  // them as apssid, appsk, apstartip and apendip.
  Edit(1, "Loop AP");
  Edit(5, "ap key&1");
  Edit(7, "127.0.8.10");
  Edit(8, "127.0.8.20");
  // Option 4 of row 4's list is the security that the WVR stores as apencrypt "4" and that reads
  // back as "WPA2-PSK AES".
  Pick({0, 4}, 4);
  Picture("sim_ap");
  Done();
  EXPECT_EQ(stack_.Top(), menu_.get());
  ASSERT_TRUE(AwaitSetting("apssid", "Loop AP")) << wvr_.Setting("apssid");
  EXPECT_EQ(wvr_.Setting("apenable"), "1");
  EXPECT_EQ(wvr_.Setting("appsk"), "ap key&1");
  EXPECT_EQ(wvr_.Setting("apencrypt"), "4");
  EXPECT_EQ(wvr_.Setting("apstartip"), "127.0.8.10");
  EXPECT_EQ(wvr_.Setting("apendip"), "127.0.8.20");
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Reboots() == 1; }, 10s)) << "the client restarts the WVR";

  OpenRow<QVTWVRAPSetController>(2);
  ASSERT_EQ(Rows(), std::vector<int>{10});
  EXPECT_EQ(Field(1), "Loop AP");
  EXPECT_EQ(Field(8), "127.0.8.20");
  EXPECT_EQ(Value({0, 4}), "WPA2-PSK AES");
}

TEST_F(WVRServicePagesSim, ClockRoundTrip) {
  const std::string now = wvr_.Setting("now");
  OpenRow<QVTWVRDeviceClockController>(4);
  // The simulated WVR starts in the London zone.
  EXPECT_EQ(Value({0, 1}), Localized("loc_GMTLondonLisbonCasablanca"));
  // Looks the zone row up by its value, so the row number comes from the table rather than being
  // written into the test.
  const int row = ZoneRow(-28800);
  ASSERT_GE(row, 0);
  Pick({0, 1}, row);
  EXPECT_EQ(Value({0, 1}), Localized("loc_BeijingSingaporeTaipei"));
  Picture("sim_clock");
  Done();
  ASSERT_TRUE(AwaitSetting("tz", "-28800")) << wvr_.Setting("tz");
  // The NTP server and its enable flag are written along with the zone, although only the zone was
  // changed.
  EXPECT_EQ(wvr_.Setting("ntpsvr"), "time.loopback.test");
  EXPECT_EQ(wvr_.Setting("ntpenable"), "1");

  OpenRow<QVTWVRDeviceClockController>(4);
  EXPECT_EQ(Value({0, 1}), Localized("loc_BeijingSingaporeTaipei"));
  EXPECT_FALSE(Value({0, 0}).empty());
}

TEST_F(WVRServicePagesSim, MailRoundTrip) {
  // Presets a mail login and SSL mode 1, so the write below can be seen to clear the login and
  // keep the SSL mode.
  wvr_.SetSetting("mail_user", "old");
  wvr_.SetSetting("mail_pwd", "old pw");
  wvr_.SetSetting("mailssl", "1");
  OpenRow<QVTWVRMailSetController>(5);
  // Seven rows show in section 0 while the login is on. Turning the login switch at row 3 off
  // hides two of them, leaving five.
  EXPECT_EQ(Rows(), (std::vector<int>{7, 4}));
  // Option 0 of the SMTP list is a preset server. The WVR then stores its text as mail_svr and
  // port 465.
  Pick({0, 1}, 0);
  // Tag 5 is the receiver field, written as mail_receiver1.
  Edit(5, "me@loopback.test");
  Toggle({0, 3});
  EXPECT_EQ(Rows(), (std::vector<int>{5, 4}));
  Picture("sim_mail");
  Done();
  EXPECT_EQ(stack_.Top(), menu_.get());
  ASSERT_TRUE(AwaitSetting("mail_svr", SmtpServerOptionTable[0].text)) << wvr_.Setting("mail_svr");
  EXPECT_EQ(wvr_.Setting("mail_port"), "465");
  EXPECT_EQ(wvr_.Setting("mailssl"), "1") << "the preset leaves the SSL mode";
  // With the login off, the user name is sent empty.
  EXPECT_EQ(wvr_.Setting("mail_user"), "");
  EXPECT_EQ(wvr_.Setting("mail_receiver1"), "me@loopback.test");

  OpenRow<QVTWVRMailSetController>(5);
  EXPECT_EQ(Rows(), (std::vector<int>{5, 4}));
  EXPECT_FALSE(SwitchOn({0, 3})) << "login off reads back off";
  EXPECT_EQ(Value({0, 1}), SmtpServerOptionTable[0].text);
  EXPECT_EQ(Field(2), "465");
}

TEST_F(WVRServicePagesSim, RecordPlanRoundTripAndAFormat) {
  // Held by pointer to query its outstanding requests. The page shows with the disk answer while
  // the schedule request is still out, so the wait for zero outstanding schedule requests makes
  // the row count below final.
  auto* first = &OpenRow<QVTWVRVideoProgramController>(6);
  // Shown with the first answer; the plan is the second.
  ASSERT_TRUE(world_.RunUntil([&] { return first->Outstanding(kNasGetRecordSchedule) == 0; }, 10s));
  // The size and the unformatted state are the simulator's disk.
  EXPECT_EQ(Value({0, 0}), "30436 G");
  EXPECT_EQ(Value({0, 1}), Localized("loc_PartitionUnformatted"));
  EXPECT_EQ(Rows(), std::vector<int>{9});
  // Row 8 is the timed-record switch, and turning it on adds row 9. Turning row 9 on sets every
  // slot, which the WVR stores as "-1" for each one, here checked at sun_0 and sat_2.
  Toggle({0, 8});
  Toggle({0, 9});
  Picture("sim_record_plan");
  Done();
  ASSERT_TRUE(AwaitSetting("record_time_enable", "1"));
  EXPECT_EQ(wvr_.Setting("record_schedule_sun_0"), "-1");
  EXPECT_EQ(wvr_.Setting("record_schedule_sat_2"), "-1");

  auto& page = OpenRow<QVTWVRVideoProgramController>(6);
  // Waits for the schedule answer before counting rows, so the ten rows are there.
  ASSERT_TRUE(world_.RunUntil([&] { return page.ScheduleParam().time_record_enable == 1; }, 10s));
  ASSERT_EQ(Rows(), std::vector<int>{10});
  EXPECT_TRUE(SwitchOn({0, 9})) << "every slot read back";
  Table().SetContentOffset({0, 0});
  Table().LayoutIfNeeded();
  // Format asks for confirmation: Cancel sends nothing, and Determine sends one set_formathd.cgi.
  // A further second of simulated time shows that no second request follows.
  world_.driver().Tap("TableView/Button[loc_Format]");
  world_.driver().PressAlertButton(Localized("loc_Cancel"));
  world_.driver().Tap("TableView/Button[loc_Format]");
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_record_plan_format.png");
  world_.driver().PressAlertButton(Localized("loc_Determine"));
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Requests("set_formathd.cgi") == 1; }, 10s));
  world_.driver().Pass(1s);
  EXPECT_EQ(wvr_.Requests("set_formathd.cgi"), 1);
  stack_.Pop();

  OpenRow<QVTWVRVideoProgramController>(6);
  // Once the page's answer arrives, the formatted disk reads loc_Normal.
  ASSERT_TRUE(world_.RunUntil([&] { return Value({0, 1}) == Localized("loc_Normal"); }, 10s)) << Value({0, 1});
}

TEST_F(WVRServicePagesSim, AlarmServiceRoundTrip) {
  OpenRow<QVTWVRAlarmServiceController>(7);
  EXPECT_EQ(Rows(), std::vector<int>{5});
  // Switch row 2 grows section 0 to six rows and adds two sections, with three rows and one row.
  Toggle({0, 2});
  ASSERT_EQ(Rows(), (std::vector<int>{6, 3, 1}));
  // The switch at section 1, row 2 and option 1 of row 1's list together lead the WVR to store
  // alarm_mail "1" and alarm_output_level "1", next to cameraenable2 "1".
  Toggle({1, 2});
  Pick({1, 1}, 1);
  EXPECT_EQ(Value({1, 1}), Localized("loc_High"));
  Picture("sim_alarm_service");
  Done();
  ASSERT_TRUE(AwaitSetting("cameraenable2", "1"));
  EXPECT_EQ(wvr_.Setting("alarm_mail"), "1");
  EXPECT_EQ(wvr_.Setting("alarm_output_level"), "1");

  OpenRow<QVTWVRAlarmServiceController>(7);
  ASSERT_EQ(Rows(), (std::vector<int>{6, 3, 1}));
  EXPECT_TRUE(SwitchOn({0, 2}));
  EXPECT_TRUE(SwitchOn({1, 2}));
  EXPECT_EQ(Value({1, 1}), Localized("loc_High"));
}

}  // namespace
