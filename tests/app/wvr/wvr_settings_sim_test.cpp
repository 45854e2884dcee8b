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
#include "app/wvr/wvr_settings_pages.h"
#include "app/wvr/wvr_wifi_set_controller.h"
#include "device/device_codes.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "sdk/common/did_family.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_api_types.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_lan_server.h"
#include "testing/peers/sim_wvr/wvr_p2p_server.h"
#include "tests/app/wvr/wvr_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;

peers::SimWvrOptions Options(const char* did) {
  peers::SimWvrOptions o;
  o.device_id = did;
  o.password = "pw";
  return o;
}

class WVRSettingsSim : public ::testing::Test {
 protected:
  void SetUp() override {
    VepHUD::ResetSharedViews();
    ASSERT_TRUE(p2p_.configured);
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
    started_ = true;
    ASSERT_GE(world_.AddDevice(kDeviceWVR, "Garage", wvr_.options().device_id, "", 0, kNasLinkP2p, "admin", "pw"), 1);
    ASSERT_TRUE(world_.RunUntil([&] { return Device()->Status() == kStatusOnline; }, 20s))
        << Device()->Status();
    menu_ = std::make_shared<QVTWVRSetUpController>(world_.services(), 0);
    stack_.Push(menu_);
  }
  void TearDown() override {
    stack_.nav->PopToRootViewController(false);
    world_.driver().RunUntilIdle();
    world_.manager().stopAllDevice();
    if (started_) server_.Stop();
    VepHUD::ResetSharedViews();
  }
  DevicePtr Device() { return world_.manager().DeviceAtIndex(0); }
  // The menu's row, its page answered.
  template <class Page>
  Page& OpenRow(int row) {
    world_.driver().SelectRow(*menu_->SetUpTable(), 0, row);
    world_.driver().FinishAnimations();
    auto* page = dynamic_cast<Page*>(stack_.Top());
    EXPECT_NE(page, nullptr) << world_.driver().Dump();
    EXPECT_TRUE(world_.RunUntil([&] { return page && !page->IsWaiting(); }, 10s));
    return *page;
  }
  void Done() {
    world_.driver().Tap("NavigationBar/Button[loc_Done]");
    world_.driver().FinishAnimations();
  }
  void Retype(int tag, const std::string& text) {
    ui::TextField& field = world_.driver().Get<ui::TextField>("TableView/TextField#" + std::to_string(tag));
    world_.driver().Tap(field);
    while (!field.text().empty()) field.DeleteBackward();
    world_.driver().Type(field, text);
    world_.driver().PressReturn();
    world_.driver().FinishAnimations();
  }
  bool AwaitSetting(const std::string& key, const std::string& value) {
    return world_.RunUntil([&] { return wvr_.Setting(key) == value; }, 10s);
  }

  peers::SimWvrDevice wvr_{Options("WVRSIM-000001-QVTQA")};
  peers::SimWvrP2pServer server_{wvr_, [] {
                                   peers::SimWvrP2pConfig c;
                                   c.bind_address = "127.0.0.22";
                                   return c;
                                 }()};
  bool started_ = false;
  // The client's P2P engine searches the loopback LAN; set before the world
  // starts the clients, undone after it has released them.
  struct P2PSetup {
    P2PSetup() {
      P2PDefaultEngine().DeInitialize();
      P2PEngineSettings settings;
      settings.interfaces = P2PFixedInterfaces::One("eth0", "127.0.0.9");
      configured = P2PDefaultEngine().Configure(settings) && SetDidFamilyInitString(0, kP2PDefaultInitString);
    }
    ~P2PSetup() {
      ResetDidFamilies();
      P2PDefaultEngine().Configure({});
    }
    bool configured = false;
  } p2p_;
  ScreenWorld world_{{.fake_devices = false}};
  Stack stack_{world_};
  std::shared_ptr<QVTWVRSetUpController> menu_;
};

TEST_F(WVRSettingsSim, InformationShowsTheWVRsOwnStatus) {
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_menu.png");
  auto& page = OpenRow<QVTWVRDeviceInfoController>(0);
  std::vector<std::string> values;
  for (int row = 0; row < 8; ++row) values.push_back(wvr_test::ValueRow(*page.table(), {0, row}).second);
  EXPECT_EQ(values, (std::vector<std::string>{"48.2.64.117", "sim-wvr", "WVRSIM-000001-QVTQA", Localized("loc_None"),
                                              "02:00:00:00:00:01", "02:00:00:00:00:02", "1", "1"}));
  page.table()->SetContentOffset({0, 0});
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_info.png");
}

TEST_F(WVRSettingsSim, WifiRoundTrip) {
  auto* page = &OpenRow<QVTWVRWIFISetController>(1);
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_wifi.png");
  world_.driver().SelectRow(*page->table(), 1, 0);
  ASSERT_TRUE(world_.RunUntil([&] { return !page->spinner()->IsAnimating(); }, 10s));
  EXPECT_EQ(wvr_.Requests("wifi_scan.cgi"), 1);
  EXPECT_EQ(wvr_.Requests("get_wifi_scan_result.cgi"), 1);
  ASSERT_EQ(page->table()->NumberOfRows(2), 3);
  world_.driver().SelectRow(*page->table(), 2, 0);
  world_.driver().FinishAnimations();
  ASSERT_EQ(FieldText(page->WifiParam().ssid), "LoopNet");
  world_.driver().Type("TableView/TextField#103", "loop pass&1");
  world_.driver().PressReturn();
  world_.driver().FinishAnimations();
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_wifi_picked.png");
  Done();
  EXPECT_EQ(stack_.Top(), menu_.get());
  ASSERT_TRUE(AwaitSetting("wifi_psk", "loop pass&1")) << wvr_.Setting("wifi_psk");
  EXPECT_EQ(wvr_.Setting("wifi_ssid"), "LoopNet");
  EXPECT_EQ(wvr_.Setting("wifi_encrypt"), "4");
  EXPECT_EQ(wvr_.Setting("wifi_channel"), "1");
  ASSERT_TRUE(world_.RunUntil([&] { return wvr_.Reboots() == 1; }, 10s)) << "the client restarts the WVR";

  // Opened again: connected to LoopNet. The open neighbour goes with an
  // empty key.
  page = &OpenRow<QVTWVRWIFISetController>(1);
  auto* status = dynamic_cast<QVTSDCardStatusCell*>(page->table()->CellForRow({0, 0}));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->TitleLabel->text(), "LoopNet");
  EXPECT_EQ(status->StatusLabel->text(), Localized("loc_AlreadyConnected"));
  world_.driver().SelectRow(*page->table(), 1, 0);
  ASSERT_TRUE(world_.RunUntil([&] { return !page->spinner()->IsAnimating(); }, 10s));
  world_.driver().SelectRow(*page->table(), 2, 2);
  world_.driver().FinishAnimations();
  EXPECT_EQ(page->table()->NumberOfRows(0), 3) << "no password row";
  Done();
  ASSERT_TRUE(AwaitSetting("wifi_ssid", "Neighbour"));
  EXPECT_TRUE(AwaitSetting("wifi_psk", ""));
  EXPECT_EQ(wvr_.Setting("wifi_encrypt"), "0");
}

TEST_F(WVRSettingsSim, UsersRoundTripAndANewAdministratorPassword) {
  OpenRow<QVTWVRUserSetController>(3);
  EXPECT_EQ(world_.driver().Get<ui::TextField>("TableView/TextField#1").text(), "admin");
  Retype(3, "operator");
  Retype(4, "op pw");
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_users.png");
  Done();
  EXPECT_EQ(stack_.Top(), menu_.get());
  ASSERT_TRUE(AwaitSetting("user2_pwd", "op pw"));
  EXPECT_EQ(wvr_.Setting("user2_name"), "operator");

  OpenRow<QVTWVRUserSetController>(3);
  EXPECT_EQ(world_.driver().Get<ui::TextField>("TableView/TextField#3").text(), "operator") << "read back";
  Retype(2, "n3w pw");
  const int logins = wvr_.Requests("check_user.cgi");
  Done();
  ASSERT_TRUE(world_.RunUntil([&] { return stack_.Top() == menu_.get(); }, 10s)) << "waits for the verdict";
  EXPECT_EQ(wvr_.Setting("user3_pwd"), "n3w pw");
  EXPECT_EQ(Device()->Password(), "n3w pw");
  // The app logs in again, with the new password: online, and a page answers.
  ASSERT_TRUE(world_.RunUntil(
      [&] { return wvr_.Requests("check_user.cgi") > logins && Device()->Status() == kStatusOnline && Device()->Auth(); },
      20s))
      << Device()->Status();
  auto& info = OpenRow<QVTWVRDeviceInfoController>(0);
  EXPECT_FALSE(info.IsWaiting());

}

TEST_F(WVRSettingsSim, TheSmartPlugSwitchesTheRelay) {
  peers::SimWvrDevice plug(Options("PLUGSIM-000002-QVTQA"));
  peers::SimWvrLanServer plug_server(plug);
  ASSERT_TRUE(plug_server.Start());
  ASSERT_GE(world_.AddDevice(kDeviceSmartSwitch, "Lamp", plug.options().device_id, "127.0.0.1", plug_server.port(),
                             kNasLinkTcp, "admin", "pw"),
            1);
  stack_.nav->PopToRootViewController(false);
  menu_.reset();
  world_.Reload();  // a plug gets its object when the list loads
  int32_t index = -1;
  for (int32_t i = 0; i < 2; ++i) {
    if (world_.manager().DeviceAtIndex(i) && world_.manager().DeviceAtIndex(i)->DeviceType() == kDeviceSmartSwitch) {
      index = i;
    }
  }
  ASSERT_GE(index, 0);
  const DevicePtr device = world_.manager().DeviceAtIndex(index);
  // The LAN link reports no status: the plug is asked at once.
  auto open = [&] {
    auto screen = std::make_shared<QVTWIFISwitchController>(world_.services(), index);
    stack_.Push(screen);
    return screen;
  };
  auto screen = open();
  ASSERT_TRUE(world_.RunUntil([&] { return plug.Requests("get_smart_plug_relay.cgi") == 1; }, 10s));
  world_.driver().RunUntilIdle();
  EXPECT_EQ(screen->SwitchStatus()->text(), Localized("loc_CloseStatus"));
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_plug_off.png");
  world_.driver().Tap(*screen->SwitchBtn());
  EXPECT_EQ(screen->SwitchStatus()->text(), Localized("loc_OpenStatus")) << "at once";
  ASSERT_TRUE(world_.RunUntil([&] { return plug.Setting("status") == "1"; }, 10s));
  ASSERT_TRUE(world_.RunUntil([&] { return plug.Requests("get_smart_plug_relay.cgi") == 2; }, 10s));
  world_.driver().SavePicture(wvr_test::PictureDir() / "sim_plug_on.png");
  stack_.Pop();
  screen.reset();

  screen = open();
  ASSERT_TRUE(world_.RunUntil([&] { return screen->SwitchBtn()->selected(); }, 10s));
  EXPECT_EQ(screen->SwitchStatus()->text(), Localized("loc_OpenStatus"));
  stack_.Pop();
  plug_server.Stop();
}

}  // namespace
