// The device management screen over fake devices on a manual clock, with the
// push server on loopback: its rows and status texts, the edit button, and
// deleting by type and status (token stop, pending deletion, the covered
// second, the terminal delete request, the row going).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/devicelist/add_device_view_controller.h"
#include "app/devicelist/edit_device_view_controller.h"
#include "app/shell/push_client.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/core/http_client.h"
#include "platform/ui/alert.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "testing/peers/push_server/push_server.h"
#include "tests/app/devicelist/device_list_test_support.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
using devicelist_test::PictureDir;

// Drives the device management screen in a screen world with fake devices and a push server peer
// on loopback. ManageFixture starts the peer, wires a PushClient to it through the world's
// services, counts kEditDeviceRefresh notifications and stores a device token. Tests add devices,
// call Show once, then reach cells through Row and delete through Delete. The tests check
// StatusKey by status and type, the rows and the edit form, the timed deletion of an online
// camera, what each type and status leaves behind, and cancel followed by Done.
constexpr uint16_t kEditPushPort = 20020;

class ManageFixture {
 public:
  ManageFixture() {
    // The peer listens on loopback at this file's fixed port; each fixture starts it afresh.
    EXPECT_TRUE(server_.Start({"127.0.0.1"}, kEditPushPort));
    http_ = std::make_unique<HttpClient>(HttpSettings{}, &world_.loop());
    PushServerSettings settings;
    settings.port = kEditPushPort;
    // The client gets the peer's port, an HTTP client on the world's loop, the world's defaults
    // and a phone id, which later appears as uuid in the delete request.
    push_ = std::make_unique<PushClient>(settings, http_.get(), &world_.defaults(), [] { return std::string("PHONE-1"); });
    // Set before Show, because the screen is built from these services.
    world_.services().push = push_.get();
    // The lambda captures this, so the destructor removes the observer before the counter goes.
    world_.notifications().AddObserver(this, std::string(AppNotification::kEditDeviceRefresh),
                                       [this](const Notification&) { ++refreshes_; });
    // This stored token is what the stop command carries; one case removes it to show that nothing
    // is sent without it.
    world_.defaults().SetString(UserDefaultKey::kOldDeviceToken, "TOKEN-1");
  }
  ~ManageFixture() { world_.notifications().RemoveObserver(this); }

  int32_t Add(int32_t type, const std::string& name, const std::string& did) {
    // The DID goes into the failure message so a failed add names its device.
    const int32_t id = world_.AddDevice(type, name, did, "", 0, 1, "user", "pw1x");
    EXPECT_GT(id, 0) << did;
    // A smart switch is followed by a reload of the world, still before any screen exists.
    if (type == kDeviceSmartSwitch) world_.Reload();
    return id;
  }
  void Show() {
    // A new screen is built on each Show, after the devices are added, so its rows reflect them.
    screen_ = std::make_shared<QVTEditDeviceViewController>(world_.services());
    nav_ = std::make_shared<NavigationController>(std::make_shared<QVTViewController>());
    nav_->SetNavigationBarHidden(true);
    driver().SetRoot(nav_);
    nav_->PushViewController(screen_, false);
    driver().RunUntilIdle();
  }
  Driver& driver() { return world_.driver(); }
  // The camera fake is tried first, then the recorder fake, which is dereferenced unchecked, so
  // the id must belong to one of the two.
  fakes::FakeDeviceBase& Fake(int32_t id) {
    if (auto camera = world_.devices().Camera(id)) return *camera;
    return *world_.devices().Recorder(id);
  }
  QVTEditDeviceCell& Row(int row) {
    TableView& table = *screen_->EditDeviceView();
    // The row is scrolled to the top and the driver run before its cell is fetched.
    table.ScrollToRow({0, row}, TableViewScrollPosition::kTop, false);
    driver().RunUntilIdle();
    auto* cell = dynamic_cast<QVTEditDeviceCell*>(table.CellForRow({0, row}));
    // ASSERT cannot be used in a function that returns a reference, so a missing cell throws
    // instead and fails the test.
    if (!cell) throw std::runtime_error("no row " + std::to_string(row));
    return *cell;
  }
  // Delete at `row`, confirmed (or cancelled).
  void Delete(int row, bool confirm = true) {
    // ASSERT in this void helper returns from Delete only; the calling test goes on.
    driver().Tap(*Row(row).DeleteDeviceBtn);
    ASSERT_NE(driver().TopDialog(), nullptr);
    // loc_Determine confirms and loc_Cancel dismisses.
    driver().PressAlertButton(confirm ? "loc_Determine" : "loc_Cancel");
    driver().RunUntilIdle();
  }
  bool OnTop() const { return nav_->top_view_controller() == screen_.get(); }
  // Counts the DELETE requests on the terminal delete path that the peer has received.
  size_t Deletes() const { return server_.Count("DELETE", PushClient::kTerminalDeletePath); }
  // Reloads the manager's pending deletions before counting them.
  size_t Pending() {
    world_.manager().GetAllDelDevice();
    return static_cast<size_t>(world_.manager().GetDelDeviceCount());
  }

  // Members are destroyed in reverse order, so push_ goes before the http_ it points to, and both
  // go before world_, whose loop and defaults they use.
  screen_world::ScreenWorld world_;
  peers::PushServerPeer server_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<PushClient> push_;
  std::shared_ptr<NavigationController> nav_;
  std::shared_ptr<QVTEditDeviceViewController> screen_;
  int refreshes_ = 0;
};

TEST(EditDeviceStatusTest, OnlyTheBatteryDoorbellHasWordsOfItsOwn) {
  struct Case {
    int32_t status;
    int32_t type;
    const char* key;
  };
  // Only type 9 gets words of its own: 0 gives loc_WakingUp and 11 gives loc_Dormancy. Status 9
  // with type 9 stays loc_DeviceStatusOffLine here, unlike DeviceStatusKey in the list rules.
  // Statuses 6 to 8 and 55 give an empty key.
  const Case cases[] = {
      {0, 9, "loc_WakingUp"},         {0, 8, "loc_DeviceStatusConnecting"},
      {11, 9, "loc_Dormancy"},        {11, 8, "loc_DeviceStatusDisconnect"},
      {9, 9, "loc_DeviceStatusOffLine"}, {10, 8, "loc_DeviceStatusConnectTimeout"},
      {1, 0, "loc_DeviceStatusErrUserPwd"}, {5, 21, "loc_DeviceStatusInvalidID"},
      {12, 1, "loc_DeviceStatusCheckAccount"}, {100, 9, "loc_DeviceStatusConnected"},
      {101, 9, "loc_DeviceStatusConnectError"}, {6, 0, ""}, {7, 9, ""}, {8, 1, ""}, {55, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVTEditDeviceViewController::StatusKey(c.status, c.type), c.key) << c.status << " " << c.type;
  }
}

TEST(EditDeviceScreenTest, RowsShowEachDeviceAndEditOpensTheFormInEditMode) {
  ManageFixture f;
  f.Add(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
  const int32_t wvr = f.Add(kDeviceWVR, "Garage", "WVR-000001-AAAAA");
  f.Add(kDeviceBatteryCamera, "Shed", "BAT-000001-AAAAA");
  f.Show();
  // Only the WVR goes online before RefreshView rereads the statuses, so row 1 alone shows
  // connected.
  f.Fake(wvr).PlayStatus(kStatusOnline);
  f.driver().RunUntilIdle();
  f.screen_->RefreshView();
  EXPECT_EQ(f.driver().Text("<QVTEditDeviceViewController>/NavigationBar/Label"), Localized("loc_DeviceManage"));
  struct Row {
    const char* name;
    const char* icon;
    const char* picture;
  };
  // The WVR row has its own device picture, the others show index_noicon; the battery camera,
  // never set online, shows the gray icon.
  const Row rows[] = {{"Porch", "index_icon_ipc", "index_noicon"},
                      {"Garage", "index_icon_wvr", "index_wvr_icon"},
                      {"Shed", "index_icon_bat_gray", "index_noicon"}};
  for (int i = 0; i < 3; ++i) {
    QVTEditDeviceCell& cell = f.Row(i);
    EXPECT_EQ(cell.NameLabel->text(), rows[i].name);
    EXPECT_EQ(cell.TypeImage->image().name(), rows[i].icon);
    EXPECT_EQ(cell.DeviceImage->image().name(), rows[i].picture);
    // The two buttons identify a device differently: Edit carries the row index, Delete carries
    // the device ID.
    EXPECT_EQ(cell.EditDeviceBtn->tag(), i);
    EXPECT_EQ(cell.DeleteDeviceBtn->tag(), f.world_.manager().DeviceAtIndex(i)->ID());
  }
  EXPECT_EQ(f.Row(1).StatusLabel->text(), Localized("loc_DeviceStatusConnected"));
  f.driver().SavePicture(PictureDir() / "device_management.png");

  // Edit pushes the add-device form in "Edit" mode, carrying the device's ID, DID and row index 1.
  f.driver().Tap(*f.Row(1).EditDeviceBtn);
  f.driver().RunUntilIdle();
  auto* form = dynamic_cast<QVTAddDeviceViewController*>(f.nav_->top_view_controller());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ViewController(), "Edit");
  EXPECT_EQ(form->ID(), wvr);
  EXPECT_EQ(form->DeviceID(), "WVR-000001-AAAAA");
  EXPECT_EQ(form->Index(), 1);
}

TEST(EditDeviceScreenTest, DeletingAnOnlineCameraStopsItsPushesThenTellsTheServerASecondLater) {
  ManageFixture f;
  const int32_t camera = f.Add(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
  f.Add(kDeviceWVR, "Garage", "WVR-000001-AAAAA");
  f.Show();
  f.Fake(camera).PlayStatus(kStatusOnline);
  f.driver().RunUntilIdle();
  // Clearing the calls leaves only those made by the deletion to check.
  f.Fake(camera).ClearCalls();

  f.driver().Tap(*f.Row(0).DeleteDeviceBtn);
  auto* alert = dynamic_cast<AlertView*>(f.driver().TopDialog());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), Localized("loc_SureDeleteDevice"));
  f.driver().SavePicture(PictureDir() / "device_management_delete_alert.png");
  f.driver().PressAlertButton("loc_Determine");
  f.driver().RunUntilIdle();

  // At once: the token stop with the stored token; the list is covered.
  EXPECT_EQ(f.Fake(camera).CallsOf("SetParam"), std::vector<std::string>{"SetParam 10002 104"});
  // The last SetParam record's bytes, read as a C string, are the token stored by the fixture.
  const auto record = f.Fake(camera).SetRecords().back();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "TOKEN-1");
  // While the deletion waits, the screen is flagged and covered by a view tagged kCoverTag; the
  // camera was online, so no pending deletion is recorded.
  EXPECT_TRUE(f.screen_->isDeleting());
  ASSERT_NE(f.screen_->bgView(), nullptr);
  EXPECT_EQ(f.screen_->bgView()->tag(), QVTEditDeviceViewController::kCoverTag);
  EXPECT_EQ(f.Pending(), 0u);

  // Back and Done do nothing meanwhile.
  f.driver().PressBack();
  f.driver().Tap("<QVTEditDeviceViewController>/NavigationBar/Button[loc_Done]");
  f.driver().RunUntilIdle();
  EXPECT_TRUE(f.OnTop());
  EXPECT_EQ(f.refreshes_, 0);
  EXPECT_EQ(f.Deletes(), 0u);

  // A second later: the terminal delete request, then the row goes.
  f.driver().Advance(QVTEditDeviceViewController::kDeleteTime);
  ASSERT_TRUE(f.server_.AwaitRequest(1, 5000));
  const auto request = f.server_.Requests().back();
  EXPECT_EQ(request.method, "DELETE");
  EXPECT_EQ(request.path, PushClient::kTerminalDeletePath);
  // The body names the deleted device's DID as terminalNos and the fixture's phone id as uuid.
  EXPECT_EQ(request.Json().value("terminalNos", ""), "CAM-000001-AAAAA");
  EXPECT_EQ(request.Json().value("uuid", ""), "PHONE-1");
  EXPECT_FALSE(f.screen_->isDeleting());
  EXPECT_EQ(f.screen_->bgView(), nullptr);
  EXPECT_EQ(f.world_.manager().DeviceCount(), 1u);
  EXPECT_EQ(f.screen_->EditDeviceView()->NumberOfRows(0), 1);
  EXPECT_EQ(f.Row(0).NameLabel->text(), "Garage");

  // Now back leaves, telling the list.
  f.driver().PressBack();
  f.driver().RunUntilIdle();
  EXPECT_FALSE(f.OnTop());
  EXPECT_EQ(f.refreshes_, 1);
}

TEST(EditDeviceScreenTest, WhatADeletionLeavesByTypeAndStatus) {
  struct Case {
    const char* name;
    int32_t type;
    bool online;
    bool token;
    const char* command;  // "" none
    size_t pending;
  };
  // Offline WVRs and offline battery cameras leave a pending deletion, but an offline panorama
  // camera does not. An online plug gets a stop command of its own, different from the camera's.
  // The battery doorbell gets neither, even online. Without a stored token, an online camera is
  // sent nothing.
  const Case cases[] = {
      {"offline WVR: a pending deletion, nothing sent", kDeviceWVR, false, true, "", 1},
      {"online plug: the WVR client's stop", kDeviceSmartSwitch, true, true, "SetParam 8219 104", 0},
      {"offline battery camera: pending", kDeviceBatteryCamera, false, true, "", 1},
      {"online battery camera: the camera stop", kDeviceBatteryCamera, true, true, "SetParam 10002 104", 0},
      {"battery doorbell: neither", kDeviceBatteryDoorbell, true, true, "", 0},
      {"online panorama camera: the camera stop", kDevicePanoramaCamera, true, true, "SetParam 10002 104", 0},
      {"offline panorama camera: nothing pending", kDevicePanoramaCamera, false, true, "", 0},
      {"online camera without a token: nothing sent", kDeviceAlarmCamera, true, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case; the previous one is destroyed at the end of its iteration,
    // which frees the fixed port for the next server.
    ManageFixture f;
    if (!c.token) f.world_.defaults().Remove(UserDefaultKey::kOldDeviceToken);
    const int32_t id = f.Add(c.type, "Dev", "DEV-300001-ABCDE");
    f.Show();
    f.Fake(id).PlayStatus(c.online ? kStatusOnline : kStatusOffline);
    f.driver().RunUntilIdle();
    f.Fake(id).ClearCalls();
    f.Delete(0);
    const auto sent = f.Fake(id).CallsOf("SetParam");
    // An empty command means no SetParam call is expected at all.
    EXPECT_EQ(sent, std::string(c.command).empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{c.command});
    // In every case the device leaves the manager after kDeleteTime; only what remains pending
    // differs.
    f.driver().Advance(QVTEditDeviceViewController::kDeleteTime);
    EXPECT_EQ(f.world_.manager().DeviceCount(), 0u);
    EXPECT_EQ(f.Pending(), c.pending);
  }
}

TEST(EditDeviceScreenTest, CancelKeepsTheDeviceAndDoneLeaves) {
  ManageFixture f;
  const int32_t camera = f.Add(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
  f.Show();
  f.Fake(camera).ClearCalls();
  // Cancelling starts no deletion: 2 s later the device remains, no stop was sent, and Done leaves
  // with one refresh and no DELETE request.
  f.Delete(0, false);
  EXPECT_FALSE(f.screen_->isDeleting());
  f.driver().Advance(std::chrono::seconds(2));
  EXPECT_EQ(f.world_.manager().DeviceCount(), 1u);
  EXPECT_TRUE(f.Fake(camera).CallsOf("SetParam").empty());
  f.driver().Tap("<QVTEditDeviceViewController>/NavigationBar/Button[loc_Done]");
  f.driver().RunUntilIdle();
  EXPECT_FALSE(f.OnTop());
  EXPECT_EQ(f.refreshes_, 1);
  EXPECT_EQ(f.Deletes(), 0u);
}

}  // namespace
