// The device information page: the status record's rows with a fake
// camera (every answer shown again, a Wi-Fi state other than 0 or 1 shows
// nothing), a device that never answers, and the simulated camera over the
// LAN on loopback. Its pictures go to build/pictures/app/settings/.
#include "app/settings/cam_status_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/kit/form_text.h"
#include "app/kit/settings_cells.h"
#include "device/device_codes.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/camera/camera_commands.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "tests/app/settings/settings_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;

// Reads the text each row of section 0 shows. Each row is scrolled into sight and laid out first
// so CellForRow has a cell to return. A row whose cell is missing, or is not a
// QVTSDCardStatusCell, gives "?", so the comparison fails on that entry instead of the test
// crashing.
std::vector<std::string> Values(QVTCamStatusController& page) {
  std::vector<std::string> values;
  ui::TableView& table = *page.table();
  for (int row = 0; row < table.NumberOfRows(0); ++row) {
    table.ScrollToRow({0, row}, ui::TableViewScrollPosition::kNone, false);
    table.LayoutIfNeeded();
    auto* cell = dynamic_cast<QVTSDCardStatusCell*>(table.CellForRow({0, row}));
    values.push_back(cell ? cell->StatusLabel->text() : "?");
  }
  // Back to the top, so a picture or query made after this sees the page as it opened.
  table.SetContentOffset({0, 0});
  table.LayoutIfNeeded();
  return values;
}

// A full record: s{} zeroes every field not set here. With wifi_status 1 and batstatus 0 the page
// shows the connected text and the charging text, as ShowsTheStatusRecord checks.
tag_STRU_STATUS_PARAMS Status() {
  tag_STRU_STATUS_PARAMS s{};
  std::strcpy(s.sys_ver, "48.1.2.3");
  std::strcpy(s.alias, "Porch");
  std::strcpy(s.deviceid, "CAM-000001-AAAAA");
  std::strcpy(s.mac, "00:11:22:33:44:55");
  std::strcpy(s.wifimac, "00:11:22:33:44:56");
  s.wifi_status = 1;
  s.mcuversion = 17;
  s.batcapacity = 80;
  s.batstatus = 0;
  return s;
}

class CamStatusTest : public settings_test::FakeCameraPages {
 protected:
  void SetUp() override {
    AddCamera(kDeviceBatteryCamera);
    // A failing ASSERT inside AddCamera only returns from AddCamera, so SetUp stops here instead
    // of opening a page with no camera.
    if (HasFatalFailure()) return;
    page_ = std::make_shared<QVTCamStatusController>(world_.services(), 0);
    stack_.Push(page_);
  }
  // The reply is played on a worker thread, and RunUntilIdle then drains the main loop, so the
  // page has taken the record in before the caller checks it.
  void Answer(const tag_STRU_STATUS_PARAMS& s) {
    fakes::OnWorkerThread([&] { camera_->PlayAnswer(&QVTIpcParamDelegate::DeviceStatusParam, s); });
    world_.driver().RunUntilIdle();
  }

  std::shared_ptr<QVTCamStatusController> page_;
};

TEST_F(CamStatusTest, ShowsTheStatusRecord) {
  // Opening the page sends exactly one read and nothing else under GetParam.
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 9985"});
  // No Done button: the page only reads.
  EXPECT_FALSE(world_.driver().Exists("NavigationBar/Button[loc_Done]"));
  EXPECT_TRUE(world_.driver().Exists("NavigationBar/Label[loc_DeviceInfo]"));
  Answer(Status());
  // Asserted so that Values is not read from a page still showing its spinner.
  ASSERT_FALSE(page_->IsWaiting());
  EXPECT_EQ(Values(*page_),
            (std::vector<std::string>{"48.1.2.3", "Porch", "CAM-000001-AAAAA", "00:11:22:33:44:55",
                                      "00:11:22:33:44:56", qvt::JoinText("WiFi", Localized("loc_ConnectionSuccess")), "17", "80%",
                                      Localized("loc_charging")}));
  std::vector<std::string> titles;
  // Titles come from the row models, so unlike Values no scrolling is needed. The 9 matches the
  // number of values checked above.
  for (int row = 0; row < 9; ++row) titles.push_back(page_->RowAt({0, row})->ShownTitle());
  EXPECT_EQ(titles, (std::vector<std::string>{Localized("loc_SystemFirmwareVersion"), Localized("loc_DeviceName"),
                                              Localized("loc_DeviceID"), Localized("loc_MACAddress"), "WiFi MAC",
                                              qvt::JoinText("WiFi", Localized("loc_Status")), "MCU", Localized("loc_battery"),
                                              Localized("loc_battery_status")}));
}

// Read-only: every later answer shows again, asked or not; a Wi-Fi state
// other than 0 or 1 shows nothing rather than the text before it.
TEST_F(CamStatusTest, EveryAnswerShowsAgain) {
  // Wi-Fi states 7 and -1 fall outside 0 and 1 and show empty text. Only batstatus 1 shows the
  // not-charging text; 0 and 2 both show charging.
  const struct {
    int32_t wifi;
    int32_t charging;
    std::string wifi_text;
    std::string charging_text;
  } cases[] = {
      {1, 1, qvt::JoinText("WiFi", Localized("loc_ConnectionSuccess")), Localized("loc_not_charging")},
      {7, 0, "", Localized("loc_charging")},
      {0, 2, qvt::JoinText("WiFi", Localized("loc_NotConnected")), Localized("loc_charging")},
      {-1, 1, "", Localized("loc_not_charging")},
  };
  for (const auto& c : cases) {
    // Each case has a different Wi-Fi value, so the trace names the failing case.
    SCOPED_TRACE(c.wifi);
    tag_STRU_STATUS_PARAMS s = Status();
    s.wifi_status = c.wifi;
    s.batstatus = c.charging;
    Answer(s);
    // Entries 5 and 8 are the Wi-Fi state row and the charging row, in the order
    // ShowsTheStatusRecord checks.
    const std::vector<std::string> values = Values(*page_);
    EXPECT_EQ(values[5], c.wifi_text);
    EXPECT_EQ(values[8], c.charging_text);
  }
}

TEST_F(CamStatusTest, ADeviceThatNeverAnswersLeavesTheSpinner) {
  // 120 simulated seconds pass with no answer, and the page neither gives up nor shows its table:
  // only the spinner is there.
  world_.driver().Advance(120s);
  EXPECT_TRUE(page_->IsWaiting());
  EXPECT_TRUE(page_->spinner()->IsAnimating());
  EXPECT_FALSE(world_.driver().Exists("<QVTCamStatusController>/TableView"));
  world_.driver().SavePicture(settings_test::PictureDir() / "info_waiting.png");
}

// End to end: the simulated camera's own status over the LAN link.
TEST(CamStatusSim, ShowsTheSimulatedCamerasFirmwareDidAndMacs) {
  namespace sim = peers::sim_camera;
  // With fake_devices off, the stored device is reached through the real link to the LAN server.
  ScreenWorld world{{.fake_devices = false}};
  sim::SimCameraOptions options;
  options.identity.admin_password = "pw";
  sim::SimCamera camera(options);
  sim::LanServer server(camera);
  ASSERT_TRUE(server.Start());
  // The device is stored with the loopback address and the port the server got when it started, so
  // Start must succeed first.
  ASSERT_GE(world.AddDevice(kDeviceCamera, "Porch", options.identity.device_id, "127.0.0.1", server.port(),
                            kCameraLinkTcp),
            1);
  Stack stack(world);
  auto page = std::make_shared<QVTCamStatusController>(world.services(), 0);
  stack.Push(page);
  // Waits up to 10 seconds for the read to cross the socket and be answered.
  ASSERT_TRUE(world.RunUntil([&] { return !page->IsWaiting(); }, 10s));
  const std::vector<std::string> values = Values(*page);
  // These texts are what SimCamera reports with these options, not the record Status() builds.
  // Only the device ID is set through the options here.
  EXPECT_EQ(values[0], "48.53.64.1");
  EXPECT_EQ(values[2], options.identity.device_id);
  EXPECT_EQ(values[3], "00:11:22:33:44:55");
  EXPECT_EQ(values[4], "00:11:22:33:44:56");
  // The record the page keeps holds the same ID it shows.
  EXPECT_EQ(std::string(page->InfoParam().deviceid), options.identity.device_id);
  world.driver().SavePicture(settings_test::PictureDir() / "info_page.png");
  // The page leaves the stack before the server stops, the same order CameraLanSim::TearDown
  // keeps.
  stack.Pop();
  server.Stop();
}

}  // namespace
