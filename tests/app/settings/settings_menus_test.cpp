// The two settings menus on the screen world with fake devices: the rows by
// device type, what each row opens, leaving on the way to the background,
// and the battery menu's keep-awake across the screens it pushes. Pictures
// of both menus go to build/pictures/app/settings/.
#include "app/settings/settings_menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/alarm_set_up_controller.h"
#include "app/settings/cam_status_controller.h"
#include "app/settings/device_clock_controller.h"
#include "app/settings/onvif_ap_pages.h"
#include "app/settings/sd_card_set_up_controller.h"
#include "app/settings/doorbell_settings.h"
#include "app/shell/shared_cells.h"
#include "device/device_codes.h"
#include "device/socket_manager.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_commands.h"
#include "tests/app/settings/settings_test_util.h"

namespace {

using namespace std::chrono_literals;
using qvt::SettingsScreen;
using screen_world::ScreenWorld;
using settings_test::Stack;

// Fourteen localization keys in the order the plain camera menu must list its rows; Titles() is
// compared with it whole, and the row loops below run to 14 to match its size.
const std::vector<std::string> kCameraTitles = {
    "loc_DeviceInfo",   "loc_WiFiSetup",  "loc_UserSetup",   "loc_TimeSetup",         "loc_AlarmSetup",
    "loc_FTPSetup",     "loc_EmailSetup", "loc_SDcardSetup", "loc_OnvifSetup",        "loc_DDNSSet",
    "loc_AliasSet",     "loc_SpeechLanguageSetting",          "loc_IndicatorLightSwitch", "loc_PushCertUpdate"};

// Takes the list by value, so kCameraTitles stays untouched. Inserting at index 2 shifts every
// later title by one: "loc_UserSetup" moves from index 2 to 3, which the alarm-camera case checks.
std::vector<std::string> WithSmartAlarm(std::vector<std::string> titles) {
  titles.insert(titles.begin() + 2, "loc_IntelligentAlarm");
  return titles;
}

// The battery doorbell expects all eight keys; the battery camera case expects only the first six,
// that is, without the landscape and message rows.
const std::vector<std::string> kBatteryTitles = {"loc_DeviceInfo", "loc_WiFiSetup", "loc_UserSetup",
                                                 "loc_AlarmSetup", "loc_SDcardSetup", "loc_AliasSet",
                                                 "loc_LandscapeSettings", "loc_MessageSetPictures"};

// Each test gets one world and one navigation stack; Open and TapRow both act on that pair, so
// every pushed screen lands on stack_.
class SettingsMenus : public ::testing::Test {
 protected:
  // A device of the type at list position 0 and its menu, pushed.
  std::shared_ptr<qvt::QVTSettingsMenu> Open(int32_t type, const char* did = "CAM-000001-AAAAA") {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_GE(world_.AddDevice(type, "Porch", did), 1);
    std::shared_ptr<qvt::QVTSettingsMenu> menu;
    // The battery controller takes no type; the set-up controller is given the type so it can
    // choose its rows.
    if (qvt::IsBatteryDeviceType(type)) {
      menu = std::make_shared<qvt::QVTBatteryDoorbellController>(world_.services(), 0);
    } else {
      menu = std::make_shared<qvt::QVTDeviceSetUpController>(world_.services(), 0, type);
    }
    stack_.Push(menu);
    return menu;
  }
  // Taps the row and returns what was pushed.
  qvt::ui::ViewController* TapRow(qvt::QVTSettingsMenu& menu, int row) {
    // Section 0 holds every row; finishing the animations lets the push complete, so Top() returns
    // the screen the tap opened.
    world_.driver().SelectRow(*menu.table(), 0, row);
    world_.driver().FinishAnimations();
    return stack_.Top();
  }
  // Maps the pushed screen to the SettingsScreen it stands for. A placeholder reports its own
  // screen, and the real controllers are recognised by type. Anything else, such as the menu
  // itself when a tap pushed nothing, gives nullopt.
  static std::optional<SettingsScreen> Opened(qvt::ui::ViewController* screen) {
    if (auto* p = dynamic_cast<qvt::QVTSettingsPlaceholder*>(screen)) return p->screen();
    if (dynamic_cast<qvt::QVTCamStatusController*>(screen)) return SettingsScreen::kCamStatus;
    if (dynamic_cast<qvt::QVTAlarmSetUpController*>(screen)) return SettingsScreen::kAlarmSetUp;
    if (dynamic_cast<qvt::QVTBatAlarmSetController*>(screen)) return SettingsScreen::kBatAlarmSet;
    if (dynamic_cast<qvt::QVTDeviceClockController*>(screen)) return SettingsScreen::kDeviceClock;
    if (dynamic_cast<qvt::QVTSDCardSetUpController*>(screen)) return SettingsScreen::kSDCardSetUp;
    if (dynamic_cast<qvt::QVTOnvifSetUpController*>(screen)) return SettingsScreen::kOnvifSetUp;
    return std::nullopt;
  }

  ScreenWorld world_;
  // Declared after world_ so it is constructed after it, since Stack keeps a reference to the
  // world and sets the driver's root in its constructor.
  Stack stack_{world_};
};

struct MenuCase {
  int32_t type;
  std::vector<std::string> titles;
};

TEST_F(SettingsMenus, RowsByDeviceType) {
  const MenuCase cases[] = {
      {qvt::kDeviceCamera, kCameraTitles},
      {qvt::kDeviceAlarmCamera, WithSmartAlarm(kCameraTitles)},
      {qvt::kDeviceBatteryCamera, std::vector<std::string>(kBatteryTitles.begin(), kBatteryTitles.begin() + 6)},
      {qvt::kDeviceBatteryDoorbell, kBatteryTitles},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.type);
    // A fresh world and stack per case, so the device at list position 0 is always this case's own
    // device.
    ScreenWorld world;
    Stack stack(world);
    ASSERT_GE(world.AddDevice(c.type, "Porch", "CAM-000001-AAAAA"), 1);
    std::shared_ptr<qvt::QVTSettingsMenu> menu;
    if (qvt::IsBatteryDeviceType(c.type)) {
      menu = std::make_shared<qvt::QVTBatteryDoorbellController>(world.services(), 0);
    } else {
      menu = std::make_shared<qvt::QVTDeviceSetUpController>(world.services(), 0, c.type);
    }
    stack.Push(menu);
    EXPECT_EQ(menu->Titles(), c.titles);
    ASSERT_EQ(menu->table()->NumberOfRows(0), static_cast<int>(c.titles.size()));
    // The screen shows them with their icons, under "loc_SetUP".
    auto* first = dynamic_cast<qvt::QVTAboutCell*>(menu->table()->CellForRow({0, 0}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->lblMsg->text(), qvt::ui::Localized("loc_DeviceInfo"));
    EXPECT_FALSE(first->imgView->image().empty());
    EXPECT_EQ(first->accessory_type(), qvt::ui::TableViewCellAccessory::kDisclosureIndicator);
    EXPECT_TRUE(world.driver().Exists("NavigationBar/[loc_SetUP]"));
    // Only the alarm camera has the extra row: its icon at index 2 is "AlarmIpc", and the user
    // set-up row has shifted to index 3.
    if (c.type == qvt::kDeviceAlarmCamera) {
      EXPECT_EQ(menu->Icons()[2], "AlarmIpc");
      EXPECT_EQ(menu->Titles()[3], "loc_UserSetup");
    }
  }
}

TEST_F(SettingsMenus, CameraRowsOpenTheirScreensByIconKey) {
  auto menu = Open(qvt::kDeviceCamera);
  // Aligned index by index with kCameraTitles, so expected[3] pairs with "loc_TimeSetup" and
  // expected[4] with "loc_AlarmSetup".
  const SettingsScreen expected[] = {
      SettingsScreen::kCamStatus,   SettingsScreen::kWIFISetUp,    SettingsScreen::kUserSetUp,
      SettingsScreen::kDeviceClock, SettingsScreen::kAlarmSetUp,   SettingsScreen::kFTPSetUp,
      SettingsScreen::kMailSetUp,   SettingsScreen::kSDCardSetUp,  SettingsScreen::kOnvifSetUp,
      SettingsScreen::kDDNSSet,     SettingsScreen::kAliasSet,     SettingsScreen::kLanguageSet,
      SettingsScreen::kIndicatorSwitch, SettingsScreen::kPushCertificate};
  for (int row = 0; row < 14; ++row) EXPECT_EQ(menu->ScreenOfRow(row), expected[row]) << row;
  // The row titled "loc_TimeSetup" carries the icon "camera_set_alarm" and
  // opens the clock; "loc_AlarmSetup" the alarm.
  EXPECT_EQ(Opened(TapRow(*menu, 3)), SettingsScreen::kDeviceClock);
  EXPECT_EQ(stack_.Top()->title(), qvt::ui::Localized("loc_TimeSetup"));
  // Each pop returns to depth 2, so the next tap lands on the menu again.
  stack_.Pop();
  EXPECT_EQ(Opened(TapRow(*menu, 4)), SettingsScreen::kAlarmSetUp);
  stack_.Pop();
  EXPECT_EQ(Opened(TapRow(*menu, 0)), SettingsScreen::kCamStatus);
  // The status screen is expected to carry list position 0, the same one the menu was built with.
  EXPECT_EQ(dynamic_cast<qvt::QVTCamStatusController*>(stack_.Top())->InfoIndex(), 0);
  stack_.Pop();
  // The access point has a key but no row.
  EXPECT_EQ(menu->ScreenOfKey("0104"), SettingsScreen::kAPParameters);
  for (int row = 0; row < 14; ++row) EXPECT_NE(menu->ScreenOfRow(row), SettingsScreen::kAPParameters);
  EXPECT_EQ(menu->ScreenOfKey("nothing"), std::nullopt);
}

TEST_F(SettingsMenus, BatteryRowsOpenTheirScreensByTitleKey) {
  auto menu = Open(qvt::kDeviceBatteryDoorbell);
  // Row 3 of kBatteryTitles is "loc_AlarmSetup"; here it must open the battery alarm screen.
  EXPECT_EQ(Opened(TapRow(*menu, 3)), SettingsScreen::kBatAlarmSet) << "not the camera alarm";
  stack_.Pop();
  EXPECT_EQ(menu->ScreenOfRow(6), SettingsScreen::kLandscapeSet);
  EXPECT_EQ(menu->ScreenOfRow(7), SettingsScreen::kMessageSet);
  // The voice language is known to the dispatcher, on no row.
  EXPECT_EQ(menu->ScreenOfKey("loc_SpeechLanguageSetting"), SettingsScreen::kLanguageSet);
  for (int row = 0; row < 8; ++row) EXPECT_NE(menu->ScreenOfRow(row), SettingsScreen::kLanguageSet);
}

TEST_F(SettingsMenus, TheBackgroundTakesTheCameraMenuAndItsChildBackToTheList) {
  auto menu = Open(qvt::kDeviceCamera);
  // Row 1 is "loc_WiFiSetup". Depth 3 means the root, the menu and the WiFi child.
  TapRow(*menu, 1);
  ASSERT_EQ(stack_.Depth(), 3u);
  qvt::ui::Application::Shared().EnterBackground();
  // Running until idle lets the background handling finish before the depth is read.
  world_.driver().RunUntilIdle();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_EQ(stack_.Top(), stack_.root.get());
  // Returning to the foreground resets the application state before the battery half of the test.
  qvt::ui::Application::Shared().EnterForeground();

  // The battery menu and its child stay.
  auto battery = Open(qvt::kDeviceBatteryCamera, "BAT-000002-BBBBB");
  TapRow(*battery, 1);
  ASSERT_EQ(stack_.Depth(), 3u);
  qvt::ui::Application::Shared().EnterBackground();
  world_.driver().RunUntilIdle();
  // Still root, menu and child: going to the background leaves the battery menu's stack alone.
  EXPECT_EQ(stack_.Depth(), 3u);
  qvt::ui::Application::Shared().EnterForeground();
}

TEST_F(SettingsMenus, CloseSetUpViewLeavesOnlyForAnOfflineOrDisconnectedDevice) {
  auto base = Open(qvt::kDeviceCamera);
  auto* menu = dynamic_cast<qvt::QVTDeviceSetUpController*>(base.get());
  auto camera = world_.devices().Camera(1);
  ASSERT_NE(camera, nullptr);
  // Each of these statuses is played on the fake camera; after CloseSetUpView the menu must still
  // sit at depth 2.
  for (int32_t status : {qvt::kStatusOnline, qvt::kStatusConnecting, qvt::kStatusWrongPassword}) {
    camera->PlayStatus(status);
    menu->CloseSetUpView();
    world_.driver().FinishAnimations();
    EXPECT_EQ(stack_.Depth(), 2u) << status;
  }
  // Only the disconnected status makes CloseSetUpView pop back to the root, leaving depth 1.
  camera->PlayStatus(qvt::kStatusDisconnected);
  menu->CloseSetUpView();
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
}

// The battery menu keeps its device awake: 10055 with the value 2 at once
// and every 10 s of the clock, while the screens it pushes come and go (one
// of them holding a keep-awake of its own), until the menu goes.
TEST_F(SettingsMenus, TheBatteryMenuKeepsItsDeviceAwakeAcrossAChildScreen) {
  // A second, non-battery device is added so the end of the test can show it never receives
  // SetParam.
  const int32_t camera_id = world_.AddDevice(qvt::kDeviceCamera, "Porch", "CAM-000001-AAAAA");
  const int32_t battery_id = world_.AddDevice(qvt::kDeviceBatteryCamera, "Garden", "BAT-000002-BBBBB");
  ASSERT_GE(camera_id, 1);
  ASSERT_GE(battery_id, 1);
  auto battery = world_.devices().Camera(battery_id);
  ASSERT_NE(battery, nullptr);
  battery->PlayStatus(qvt::kStatusOnline);  // woken
  // Counts the SetParam calls the fake battery device has recorded; every keep-awake send adds
  // one.
  auto keep_awakes = [&] { return battery->CallsOf("SetParam").size(); };
  const auto relay = world_.services().relay;

  // List position 1, because the battery device was added second.
  auto menu = std::make_shared<qvt::QVTBatteryDoorbellController>(world_.services(), 1);
  // The weak pointer lets the test see the menu destroyed without keeping it alive; after the
  // move, the stack is the menu's only owner.
  std::weak_ptr<qvt::QVTBatteryDoorbellController> weak = menu;
  stack_.Push(std::move(menu));
  ASSERT_EQ(keep_awakes(), 1u);
  // rfind with position 0 is a prefix test: it returns 0 only when the call text starts with
  // "SetParam 10055". The text is printed on failure.
  EXPECT_EQ(battery->CallsOf("SetParam")[0].rfind("SetParam 10055", 0), 0u) << battery->CallsOf("SetParam")[0];
  int32_t value = 0;
  // Reads the first four bytes of the first recorded set as an int32, the value that was sent.
  std::memcpy(&value, battery->SetRecords()[0].data(), sizeof(value));
  EXPECT_EQ(value, 2);
  world_.driver().Advance(10s);
  EXPECT_EQ(keep_awakes(), 2u);

  // A child screen comes (the accounts page, which holds a keep-awake of
  // its own while it lives) and goes.
  TapRow(*weak.lock(), 2);
  // Two holders while the child lives: the menu and the accounts page.
  EXPECT_EQ(relay->KeepAwakeHolders(), 2);
  EXPECT_EQ(keep_awakes(), 3u);
  world_.driver().Advance(10s);
  // Two holders, yet 10 s adds just one call (3 to 4), so the sends do not double while both hold.
  EXPECT_EQ(keep_awakes(), 4u);
  stack_.Pop();
  world_.driver().Advance(10s);
  EXPECT_EQ(keep_awakes(), 5u) << "the child's end left the menu's keep-awake running";
  // The child's release drops the holders to 1 without stopping the ticks: 4 became 5.
  EXPECT_EQ(relay->KeepAwakeHolders(), 1);

  // The pop drops the last shared owner, so the menu is destroyed here and the relay has no
  // holders left.
  stack_.Pop();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(relay->KeepAwakeHolders(), 0);
  // Were the timer still running, 30 s would add three calls (5 to 8); the count must stay at 5.
  world_.driver().Advance(30s);
  EXPECT_EQ(keep_awakes(), 5u) << "it stops with the menu";
  EXPECT_TRUE(world_.devices().Camera(camera_id)->CallsOf("SetParam").empty());
}

TEST_F(SettingsMenus, PicturesOfBothMenus) {
  auto camera_menu = Open(qvt::kDeviceAlarmCamera);
  world_.driver().SavePicture(settings_test::PictureDir() / "camera_menu.png");
  stack_.Pop();
  // A separate world, so the battery doorbell sits at list position 0 for the menu built with
  // index 0.
  ScreenWorld world;
  Stack stack(world);
  ASSERT_GE(world.AddDevice(qvt::kDeviceBatteryDoorbell, "Door", "BAT-000003-CCCCC"), 1);
  stack.Push(std::make_shared<qvt::QVTBatteryDoorbellController>(world.services(), 0));
  world.driver().SavePicture(settings_test::PictureDir() / "battery_menu.png");
}

}  // namespace
