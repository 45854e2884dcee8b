// The live views and the doorbell's call screen with long device names, in
// English and in German, on a 320-point phone: nothing cut, drawn over
// another text or off the screen; their pictures go to
// build/pictures/app/liveview/text_fit/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/liveview/liveview_screens.h"
#include "app/liveview/qvt_battery_db_controller.h"
#include "app/liveview/qvt_db_alarm_notice_controller.h"
#include "app/liveview/qvt_doorbell_controller.h"
#include "app/liveview/qvt_panorama_controller.h"
#include "app/shell/screen_router.h"
#include "device/device_codes.h"
#include "platform/core/dispatch.h"
#include "platform/ui/application.h"
#include "testing/screen_world/screen_world.h"
#include "testing/screen_world/text_fit.h"
#include "tests/app/liveview/test_pictures.h"

namespace {

using namespace qvt;
using screen_world::Look;
using screen_world::ScreenWorld;

// Built fresh on each call from QVT_BINARY_DIR, so the pictures land in the build tree and not
// next to the sources.
std::filesystem::path PictureDir() {
  return std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "app" / "liveview" / "text_fit";
}

// A device of `type` named `name`, online, at index 0.
std::shared_ptr<fakes::FakeCamera> OnlineCamera(ScreenWorld& world, int32_t type, const char* name,
                                                const char* did) {
  // Each scenario makes a new ScreenWorld and adds only this one device, which is why every screen
  // below is given index 0.
  auto camera = world.devices().Camera(world.AddDevice(type, name, did));
  // The device is set online before any screen is made, so each screen is built against an online
  // device.
  camera->setStatus(kStatusOnline);
  return camera;
}

void Picture(ScreenWorld& world, fakes::FakeCamera& camera, int width, int height) {
  // A uniform frame of the requested size; its Y, U and V values are the same for every pixel.
  const auto yuv = qvt::testing::FlatPicture(width, height, 150, 90, 170);
  // `yuv` is captured by reference, so it has to outlive this call.
  fakes::OnWorkerThread([&] { camera.PlayPicture(yuv.data(), width, height); });
  // Drains pending work so the frame has been handled before the caller looks at the screen.
  world.driver().RunUntilIdle();
}

// No overrides: one object can stand in as both the doorbell delegate and the alarm-notice
// delegate.
class NoDelegate : public DoorbellDelegate, public DBAlarmNoticeDelegate {};

// The name labels the trace and is passed to LookInLanguages together with the picture directory.
struct Case {
  const char* name;
  std::function<void(const Look&)> scenario;
};

TEST(LiveViewTextFit, NamesControlsAndPanelsStayOnTheScreen) {
  const Case cases[] = {
      {"wired_doorbell_live_view",
       [](const Look& look) {
         ScreenWorld world;
         auto camera = OnlineCamera(world, kDeviceWiredDoorbell, "Front door", "DOOR-000001-AAAAA");
         // Declared before `screen`, so it is destroyed after the screen that points at it.
         NoDelegate none;
         ScreenArgs args;
         args.index = 0;
         args.services = &world.services();
         args.delegates.doorbell = &none;
         auto screen = MakeWiredDoorbellLiveView(args);
         // The view is laid over the world before the frame arrives, so the picture is drawn into
         // a screen that is already on display.
         world.LayOver(screen->view());
         Picture(world, *camera, 640, 360);
         look(world.driver());
         // Takes the screen off while the world and `none` still exist.
         screen_world::TakeOff(screen);
       }},
      {"doorbell_call_long_name",
       [](const Look& look) {
         ScreenWorld world;
         OnlineCamera(world, kDeviceBatteryDoorbell, "Garden battery doorbell", "BDR-000001-AAAAA");
         NoDelegate none;
         ScreenArgs args;
         args.index = 0;
         args.services = &world.services();
         args.delegates.db_alarm_notice = &none;
         auto screen = MakeDoorbellCallScreen(args);
         // The call screen is presented over a bare root controller without animation instead of
         // being pushed.
         auto root = std::make_shared<ui::ViewController>();
         world.driver().SetRoot(root);
         root->PresentViewController(screen, false);
         look(world.driver());
         // Dismissed and drained here, so nothing presented outlives the world at the end of the
         // lambda.
         root->DismissViewController(false);
         world.driver().RunUntilIdle();
       }},
      {"battery_doorbell_live_view_long_name",
       [](const Look& look) {
         ScreenWorld world;
         auto camera = OnlineCamera(world, kDeviceBatteryDoorbell, "Garden battery doorbell", "BDR-000001-AAAAA");
         auto screen = std::make_shared<QVTBatteryDBController>(world.services());
         screen->setDBIndex(0);
         // `nav` holds the navigation stack until the lambda returns, so the screen stays on
         // screen through `look`.
         auto nav = screen_world::ShowPushed(world.driver(), screen);
         Picture(world, *camera, 640, 360);
         look(world.driver());
       }},
      {"panorama_extension_panel",
       [](const Look& look) {
         ScreenWorld world;
         auto camera = OnlineCamera(world, kDevicePanoramaCamera, "Hall panorama", "PAN-000001-AAAAA");
         auto screen = std::make_shared<QVTPanoramaController>(world.services());
         screen->setPanoramaIndex(0);
         auto nav = screen_world::ShowPushed(world.driver(), screen);
         Picture(world, *camera, 1280, 720);
         // Opens the extension panel by tapping the view tagged kExtensionTag, so the look covers
         // the open panel.
         world.driver().Tap("#" + std::to_string(QVTPanoramaController::kExtensionTag));
         look(world.driver());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Passes only when LookInLanguages returns an empty collection for this case.
    EXPECT_THAT(screen_world::LookInLanguages(c.name, PictureDir(), c.scenario), ::testing::IsEmpty());
    // The global queue must reach idle after each case, so no queued work carries into the next
    // one.
    EXPECT_TRUE(ConcurrentQueue::Global().WaitIdle());
  }
  // Switched back off after all cases, so later tests in the process start with the idle timer
  // enabled.
  ui::Application::Shared().SetIdleTimerDisabled(false);
}

}  // namespace
