// The alarm banner with a long name and the alarm texts joined with their
// spaces, in English and in German: nothing cut, drawn over another text or
// off the screen; the pictures go to build/pictures/app/shell/text_fit/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/alarm_notice_controller.h"
#include "app/shell/screen_router.h"
#include "device/device_codes.h"
#include "sdk/wvr/nas_records.h"
#include "testing/screen_world/screen_world.h"
#include "testing/screen_world/text_fit.h"

namespace {

using namespace qvt;
using screen_world::Look;
using screen_world::ScreenWorld;

class NoBannerDelegate : public AlarmNoticeDelegate {};

// The banner of the device with store id `id`, as the app lays it.
void ShowBanner(ScreenWorld& world, int32_t id, const Look& look) {
  NoBannerDelegate none;
  ScreenArgs args;
  args.device_id = id;
  args.text = "2024-05-01 07:30:00";
  args.delegates.alarm_notice = &none;
  args.services = &world.services();
  auto banner = MakeAlarmNoticeScreen(args);
  world.driver().SetRoot(banner);
  look(world.driver());
  world.driver().SetRoot(nullptr);
}

struct Case {
  const char* name;
  std::function<void(const Look&)> scenario;
};

TEST(ShellTextFit, TheAlarmBannersTextsFit) {
  const Case cases[] = {
      {"alarm_banner_long_name",
       [](const Look& look) {
         ScreenWorld world;
         const int32_t id = world.AddDevice(kDeviceCamera, "Garden battery camera", "CAM-000001-AAAAA");
         world.devices().Camera(id)->setAlarmType(32);
         ShowBanner(world, id, look);
       }},
      {"alarm_banner_wvr_remote",
       [](const Look& look) {
         ScreenWorld world;
         const int32_t id = world.AddDevice(kDeviceWVR, "Garage WVR", "WVR-000001-AAAAA");
         auto wvr = world.devices().Recorder(id);
         wvr->setAlarmType(67);
         ShowBanner(world, id, [&](ui::Driver& driver) {
           fakes::OnWorkerThread([&] { wvr->PlayAnswer(&QVTWVRParamDelegate::WVRCameraParam, tagNasCameraParam{}); });
           driver.RunUntilIdle();
           look(driver);
         });
       }},
  };
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "app" / "shell" / "text_fit";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(screen_world::LookInLanguages(c.name, dir, c.scenario), ::testing::IsEmpty());
  }
}

}  // namespace
