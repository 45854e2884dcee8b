// The device list's screens with long names and texts, in English and in
// German: nothing cut, drawn over another text or off the screen; their
// pictures are saved for a look.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/devicelist/device_list_view_controller.h"
#include "app/devicelist/edit_device_view_controller.h"
#include "app/devicelist/smart_connection_controller.h"
#include "app/devicelist/sonic_connection_controller.h"
#include "app/shell/screen_router.h"
#include "device/device_codes.h"
#include "testing/screen_world/screen_world.h"
#include "testing/screen_world/text_fit.h"
#include "tests/app/devicelist/device_list_test_support.h"

namespace {

using namespace qvt;
using screen_world::Look;
using screen_world::ScreenWorld;

struct Case {
  const char* name;
  std::function<void(const Look&)> scenario;
};

// Sets each device's status and login state as a connection would.
void Online(ScreenWorld& world, int32_t id, int32_t status = kStatusOnline) {
  auto device = world.manager().GetDeviceByID(id);
  // ASSERT_NE returns only from Online, not from the calling scenario, so a missing device is
  // recorded as a failure while the scenario still goes on to build and look at its screen.
  ASSERT_NE(device, nullptr);
  device->setStatus(status);
  device->setAuth(true);
}

TEST(DeviceListTextFit, LongNamesStatusesAndWarningsFitTheirRows) {
  const Case cases[] = {
      {"device_list_alarm_camera_weak_login",
       [](const Look& look) {
         ScreenWorld world;
         // An alarm camera with a weak login shows all four buttons.
         Online(world, world.AddDevice(kDeviceAlarmCamera, "Hall", "CAM-000001-AAAAA", "", 0, 1, "admin", "abc1"));
         // The other cameras vary the password (empty, six digits, four characters), so the list
         // shows rows in several states beside the alarm camera.
         Online(world, world.AddDevice(kDeviceCamera, "Front door", "CAM-000002-AAAAA", "", 0, 1, "u", ""));
         Online(world, world.AddDevice(kDeviceCamera, "Back yard", "CAM-000003-AAAAA", "", 0, 1, "u", "123456"));
         // The longest name in this list goes with a second argument, kStatusTimeout, so this
         // row's text has to fit together with a timeout status.
         Online(world, world.AddDevice(kDeviceCamera, "Garden battery camera", "CAM-000004-AAAAA", "", 0, 1, "u",
                                       "pw1x"),
                kStatusTimeout);
         ScreenRouter router;
         devicelist_test::RecordingListDelegate delegate;
         // The router and the recording delegate are locals of this lambda, and the list keeps
         // pointers to them. They outlive the list's use here because look runs before the lambda
         // returns.
         auto list = std::make_shared<QVTDeviceListViewController>(world.services(), &router, &delegate);
         auto nav = std::make_shared<ui::NavigationController>(list);
         nav->SetNavigationBarHidden(true);
         world.driver().SetRoot(nav);
         // RefreshView runs after the root is set, so the rows are built from the four devices
         // added above before look checks the texts.
         list->RefreshView();
         look(world.driver());
       }},
      {"device_management_long_names",
       [](const Look& look) {
         ScreenWorld world;
         // Each row pairs a name with a different status (wrong password, timeout, checking
         // login), so every status text is checked at its row's width.
         Online(world, world.AddDevice(kDeviceCamera, "Front door", "CAM-000001-AAAAA"), kStatusWrongPassword);
         Online(world, world.AddDevice(kDeviceBatteryCamera, "Garden battery camera", "CAM-000002-AAAAA"),
                kStatusTimeout);
         Online(world, world.AddDevice(kDeviceWVR, "Garage WVR", "WVR-000003-AAAAA"), kStatusCheckingLogin);
         // What ShowPushed returns is held in nav until the lambda ends, so the pushed screen is
         // still there when look runs.
         auto nav = screen_world::ShowPushed(world.driver(),
                                             std::make_shared<QVTEditDeviceViewController>(world.services()));
         look(world.driver());
       }},
      {"smart_connection_input",
       [](const Look& look) {
         ScreenWorld world;
         // The Wi-Fi name is set before the controller is built and pushed.
         world.SetWifiName("HomeNet");
         auto nav = screen_world::ShowPushed(world.driver(),
                                             std::make_shared<QVTSmartConnectionController>(world.services()));
         look(world.driver());
       }},
      {"sonic_connection_input",
       [](const Look& look) {
         ScreenWorld world;
         world.SetWifiName("HomeNet");
         auto nav = screen_world::ShowPushed(world.driver(),
                                             std::make_shared<QVTSonicConnectionController>(world.services()));
         look(world.driver());
       }},
  };
  // Every case's pictures go under the text_fit folder of the shared picture directory.
  const std::filesystem::path dir = devicelist_test::PictureDir() / "text_fit";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LookInLanguages gives back a collection of findings for the case. IsEmpty passes only when
    // no language had a finding, and otherwise prints what it found.
    EXPECT_THAT(screen_world::LookInLanguages(c.name, dir, c.scenario), ::testing::IsEmpty());
  }
}

}  // namespace
