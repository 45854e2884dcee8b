// The message tab against fake devices: a row per device drawn from the
// device list as it is now, the tab's own status and icon tables, the
// snapshot until a status event, and where a tap leads.
#include <gtest/gtest.h>

#include <memory>

#include "app/records/cloud_cells.h"
#include "app/records/cloud_view_controller.h"
#include "app/records/new_cloud_controller.h"
#include "app/shell/placeholder_controller.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar.h"
#include "records_test_util.h"
#include "testing/screen_world/screen_world.h"

namespace {

using namespace qvt;
using namespace qvt::ui;

// The fixture uses a default ScreenWorld, whose screen is 320x568 as the frame test shows, and
// shows the message tab as the root of its own navigation stack.
class CloudTabTest : public ::testing::Test {
 protected:
  // The router gets its services before the tab is built with it; the tab is then the stack's root
  // and the stack is made the screen's root.
  void Show() {
    router_.SetServices(&world.services());
    tab = std::make_shared<QVTCloudViewController>(world.services(), &router_);
    nav = std::make_shared<NavigationController>(tab);
    nav->SetNavigationBarHidden(true, false);
    world.driver().SetRoot(nav);
  }
  // EXPECT rather than ASSERT, so the helper can still return the id; a failed add still fails the
  // test.
  int32_t Add(int32_t type, const std::string& name, const std::string& did) {
    const int32_t id = world.AddDevice(type, name, did);
    EXPECT_GT(id, 0) << name;
    return id;
  }
  // Scrolls the row into view and lays the table out, so a cell exists for rows off screen. Throws
  // when the cell is missing or is not a QVTCloudCell, which gtest reports as a failure.
  QVTCloudCell& Row(int row) {
    tab->CloudTable()->ScrollToRow({0, row}, TableViewScrollPosition::kNone, false);
    tab->CloudTable()->LayoutIfNeeded();
    auto* cell = dynamic_cast<QVTCloudCell*>(tab->CloudTable()->CellForRow({0, row}));
    if (!cell) throw std::logic_error("no cell for row " + std::to_string(row));
    return *cell;
  }
  // The tab's table uses section 0 only.
  int RowCount() { return tab->CloudTable()->NumberOfRows(0); }

  screen_world::ScreenWorld world;
  ScreenRouter router_;
  std::shared_ptr<QVTCloudViewController> tab;
  std::shared_ptr<NavigationController> nav;
};

// The tab item's title and images, and a grouped table that is empty and starts 64 points down:
// 504 points tall on the 568-point screen.
TEST_F(CloudTabTest, ItsTabItemAndAnEmptyTableWithoutDevices) {
  Show();
  EXPECT_EQ(tab->tab_bar_item().title(), Localized("loc_MyNews"));
  EXPECT_EQ(tab->tab_bar_item().image().name(), "index_bottom_icon_cloud_default");
  EXPECT_EQ(tab->tab_bar_item().selected_image().name(), "index_bottom_icon_cloud_over");
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(tab->CloudTable()->style(), TableViewStyle::kGrouped);
  EXPECT_EQ(tab->CloudTable()->frame(), Rect(0, 64, 320, 568 - 64));
}

TEST_F(CloudTabTest, StatusTwelveReadsCheckAccountForEveryTypeAndUnfilledRowsShowNothing) {
  // Eight types besides the switch; the device id's prefix follows IsBatteryDeviceType.
  const int32_t types[] = {kDeviceCamera, kDeviceAlarmCamera, kDeviceWiredDoorbell, kDeviceBulletCamera,
                           kDeviceBatteryCamera, kDeviceBatteryDoorbell, kDevicePanoramaCamera, kDeviceWVR};
  int n = 0;
  for (int32_t type : types) {
    const std::string did = IsBatteryDeviceType(type) ? "BAT-00000" + std::to_string(n) + "-ABCDE"
                                                      : "CAM-00000" + std::to_string(n) + "-ABCDE";
    Add(type, "Device " + std::to_string(type), did);
    ++n;
  }
  Add(kDeviceSmartSwitch, "Switch", "SWI-000009-ABCDE");
  world.Reload();  // a switch gets its object at the next load
  Show();
  // Nine rows: one for each device, the switch included.
  ASSERT_EQ(RowCount(), 9);
  // Every device is set to kStatusCheckingLogin, and RefreshCloudView redraws the rows.
  for (const DevicePtr& device : world.manager().getDeviceArr()) device->setStatus(kStatusCheckingLogin);
  tab->RefreshCloudView();
  for (int row = 0; row < 8; ++row) {
    const DevicePtr device = world.manager().DeviceAtIndex(row);
    EXPECT_EQ(Row(row).DeviceStatus->text(), Localized("loc_DeviceStatusCheckAccount")) << device->DeviceType();
    EXPECT_EQ(Row(row).DeviceName->text(), device->DeviceName());
    // The name sits at the same place in every type's row.
    EXPECT_EQ(Row(row).DeviceName->frame().origin, Point(91, 8));
  }
  // The wired doorbell has no icon: none, not a reused row's.
  EXPECT_TRUE(Row(2).DeviceTypeImage->image().empty());
  EXPECT_EQ(Row(2).DeviceImage->image().name(), "index_noicon");
  EXPECT_EQ(Row(7).DeviceImage->image().name(), "index_wvr_icon");
  EXPECT_EQ(Row(7).DeviceTypeImage->image().name(), "index_icon_wvr");
  // The switch's row is left empty.
  EXPECT_EQ(Row(8).DeviceName->text(), "");
  EXPECT_EQ(Row(8).DeviceStatus->text(), "");
  EXPECT_TRUE(Row(8).DeviceImage->image().empty());
  EXPECT_TRUE(Row(8).DeviceTypeImage->image().empty());
}

// A battery camera at rest reads as dormant with a grey icon; after an online status and a
// device-list refresh it reads as connected with the plain icon.
TEST_F(CloudTabTest, ABatteryCameraAsleepIsGreyAndOnlineShowsItsIcon) {
  const int32_t id = Add(kDeviceBatteryCamera, "Garden", "BAT-000001-ABCDE");
  Show();
  // Battery devices rest disconnected.
  EXPECT_EQ(Row(0).DeviceStatus->text(), Localized("loc_Dormancy"));
  EXPECT_EQ(Row(0).DeviceTypeImage->image().name(), "index_icon_bat_gray");
  // The status alone changes nothing on screen; the refresh notification redraws the row.
  world.devices().Camera(id)->PlayStatus(kStatusOnline);
  world.notifications().Post(AppNotification::kDeviceListRefresh);
  world.driver().RunUntilIdle();
  EXPECT_EQ(Row(0).DeviceStatus->text(), Localized("loc_DeviceStatusConnected"));
  EXPECT_EQ(Row(0).DeviceTypeImage->image().name(), "index_icon_bat");
}

// A snapshot replaces the row's icon. After a status change, the next refresh shows the
// placeholder icon and the disconnected text.
TEST_F(CloudTabTest, ASnapshotShowsUntilAStatusEventThenThePlaceholder) {
  const int32_t id = Add(kDeviceCamera, "Porch", "CAM-000001-ABCDE");
  Add(kDeviceBatteryDoorbell, "Front door", "BAT-000002-ABCDE");
  Add(kDeviceWVR, "Garage", "WVR-000003-ABCDE");
  Show();
  auto camera = world.devices().Camera(id);
  camera->PlayStatus(kStatusOnline);
  camera->PlaySnapshot(std::make_shared<qvt::Image>(records_test::Bands(320, 240, 1)));
  // All three add or edit notifications are posted before the queue is drained.
  for (std::string_view name : {AppNotification::kAddDeviceRefresh, AppNotification::kEditDeviceRefresh,
                                AppNotification::kAddEditRefresh}) {
    world.notifications().Post(name);
  }
  world.driver().RunUntilIdle();
  // An image with no name is the snapshot, not a named asset.
  EXPECT_FALSE(Row(0).DeviceImage->image().empty());
  EXPECT_EQ(Row(0).DeviceImage->image().name(), "");
  world.driver().SavePicture(records_test::PictureDir() / "messages_tab.png");

  camera->PlayStatus(kStatusDisconnected);
  // Not redrawn yet: the row still shows what it drew.
  EXPECT_EQ(Row(0).DeviceImage->image().name(), "");
  tab->RefreshCloudView();
  EXPECT_EQ(Row(0).DeviceImage->image().name(), "index_noicon");
  EXPECT_EQ(Row(0).DeviceStatus->text(), Localized("loc_DeviceStatusDisconnect"));
}

// A switch row pushes nothing and is deselected. A camera row pushes the record browser for its
// list position and is deselected too. A WVR row goes through the router to the record search role
// with its index.
TEST_F(CloudTabTest, ATapOpensTheBrowserOrTheWVRSearchPageAndASwitchNothing) {
  Add(kDeviceSmartSwitch, "Switch", "SWI-000001-ABCDE");
  Add(kDeviceCamera, "Porch", "CAM-000002-ABCDE");
  Add(kDeviceWVR, "Garage", "WVR-000003-ABCDE");
  // Reloaded so the switch has its object and its row.
  world.Reload();
  Show();
  Driver& d = world.driver();
  d.SelectRow(*tab->CloudTable(), 0, 0);
  d.FinishAnimations();
  EXPECT_EQ(nav->view_controllers().size(), 1u);
  EXPECT_FALSE(tab->CloudTable()->IndexPathForSelectedRow().has_value());

  d.SelectRow(*tab->CloudTable(), 0, 1);
  d.FinishAnimations();
  ASSERT_EQ(nav->view_controllers().size(), 2u);
  auto* browser = dynamic_cast<QVTNewCloudController*>(nav->top_view_controller());
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->CloudIndex(), 1);
  EXPECT_FALSE(tab->CloudTable()->IndexPathForSelectedRow().has_value());
  // Waits until the browser has loaded its phone lists before going back.
  ASSERT_TRUE(world.RunUntil([&] { return browser->LoadedLists() == QVTNewCloudController::kPhoneLists; }));
  d.PressBack();
  d.FinishAnimations();
  ASSERT_EQ(nav->view_controllers().size(), 1u);

  d.SelectRow(*tab->CloudTable(), 0, 2);
  d.FinishAnimations();
  ASSERT_EQ(nav->view_controllers().size(), 2u);
  auto* page = dynamic_cast<QVTPlaceholderController*>(nav->top_view_controller());
  ASSERT_NE(page, nullptr);
  // The router was given no page for the search role, so the placeholder stands in and keeps the
  // role and its arguments.
  EXPECT_EQ(page->role(), ScreenRole::kWVRRecordSearch);
  EXPECT_EQ(page->args().index, 2);
}

}  // namespace
