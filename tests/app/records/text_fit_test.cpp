// The message tab's screens with their longest texts, in English and in
// German, on a 320-point phone: nothing cut, drawn over another text or off
// the screen; their pictures go to build/pictures/app/records/text_fit/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/records/cloud_news_controller.h"
#include "app/records/new_cloud_controller.h"
#include "device/app_keys.h"
#include "app/shell/screen_router.h"
#include "device/device_codes.h"
#include "platform/ui/navigation_controller.h"
#include "records_test_util.h"
#include "testing/screen_world/screen_world.h"
#include "testing/screen_world/text_fit.h"

namespace {

using namespace qvt;
using screen_world::Look;
using screen_world::ScreenWorld;
using List = QVTNewCloudController::List;

// The date comes from the world's clock, not the machine's, so files stamped with it fall on the
// day the screen treats as today.
std::string Today(Clock& clock) {
  const std::time_t t = std::chrono::system_clock::to_time_t(clock.WallNow());
  std::tm tm{};
  localtime_r(&t, &tm);
  // Sixteen characters hold the ten of "YYYY-MM-DD" and the terminator.
  char text[16];
  std::strftime(text, sizeof(text), "%Y-%m-%d", &tm);
  return text;
}

// The record browser of the device at index 0, its phone lists loaded.
struct Browser {
  // The router gets the services before the controller is built with it. The constructor then
  // waits until every phone list has loaded and runs the driver idle, so the lists are laid out
  // before any test looks.
  explicit Browser(ScreenWorld& world) : world(world) {
    router.SetServices(&world.services());
    browser = std::make_shared<QVTNewCloudController>(world.services(), &router);
    browser->setCloudIndex(0);
    nav = screen_world::ShowPushed(world.driver(), browser);
    EXPECT_TRUE(world.RunUntil([&] { return browser->LoadedLists() == QVTNewCloudController::kPhoneLists; }));
    world.driver().RunUntilIdle();
  }
  // The switch buttons carry their List value as tag. A missing tag records a failure without
  // stopping the scenario.
  void Switch(List list) {
    for (const auto& v : browser->BottomBgView()->subviews()) {
      if (v->tag() == list) return world.driver().Tap(*v);
    }
    ADD_FAILURE() << "no switch button " << list;
  }

  // Held by reference, so a Browser must not outlive the ScreenWorld it was made from.
  ScreenWorld& world;
  ScreenRouter router;
  std::shared_ptr<QVTNewCloudController> browser;
  // The pushed navigation stays held for the Browser's lifetime.
  std::shared_ptr<ui::NavigationController> nav;
};

struct Case {
  const char* name;
  // Each scenario builds its own world and screen, then calls `look` once the screen is ready.
  // LookInLanguages runs it once per language.
  std::function<void(const Look&)> scenario;
};

TEST(RecordsTextFit, TitlesRowsAndNoticesFit) {
  const Case cases[] = {
      {"record_browser_alarms",
       [](const Look& look) {
         ScreenWorld world;
         const int32_t id = world.AddDevice(kDeviceCamera, "Front door", "CAM-000001-ABCDE");
         // The first alarm names a real JPEG written for it; the second (code 33) names no
         // picture.
         records_test::WriteJpeg("1/alarm.jpg", 320, 240, 1);
         world.manager().InsertAlarmMsg(id, 32, "1/alarm.jpg", "Front door");
         world.manager().InsertAlarmMsg(id, 33, "", "Front door");
         Browser b(world);
         look(world.driver());
       }},
      {"record_browser_local_videos",
       [](const Look& look) {
         ScreenWorld world;
         const int32_t id = world.AddDevice(kDeviceCamera, "Front door", "CAM-000001-ABCDE");
         // The row names "1/a.mp4", which is not written here, so the row is laid out with no such
         // file present.
         world.manager().InsertLocalRecordMsg(id, "2026-12-13 09:12:00", "2026-12-13 09:12:30", "1/a.mp4", 0,
                                              "Front door");
         Browser b(world);
         b.Switch(List::kLocalList);
         look(world.driver());
       }},
      {"record_browser_card_date_label",
       [](const Look& look) {
         ScreenWorld world;
         const int32_t id = world.AddDevice(kDeviceCamera, "Front door", "CAM-000001-ABCDE");
         auto camera = world.devices().Camera(id);
         Browser b(world);
         b.Switch(List::kRemoteList);
         const std::string today = Today(world.clock());
         // The two remote files are played on the worker thread, as the camera would report them.
         fakes::OnWorkerThread([&] {
           camera->PlayRemoteFile("a.h264", 2, 1, today + " 08:00:00", today + " 08:00:00", 4096);
           camera->PlayRemoteFile("b.h264", 2, 2, today + " 09:12:00", today + " 09:12:00", 4096);
         });
         world.driver().RunUntilIdle();
         // Pull-to-refresh asks for the remote list again, and 0.6 seconds of the driver's time
         // lets it settle before the look.
         world.driver().PullToRefresh(*b.browser->TableOf(List::kRemoteList));
         world.driver().Advance(ui::Seconds(0.6));
         look(world.driver());
       }},
      {"wvr_record_search_disconnected",
       [](const Look& look) {
         ScreenWorld world;
         const int32_t id = world.AddDevice(kDeviceWVR, "Garage WVR", "WVR-000002-ABCDE");
         ScreenRouter router;
         router.SetServices(&world.services());
         auto page = std::make_shared<QVTCloudNewsController>(world.services(), &router);
         page->setdeviceId(0);
         auto nav = screen_world::ShowPushed(world.driver(), page);
         // The status is changed after the page is shown, and the refresh notification makes the
         // page redraw it.
         world.devices().Recorder(id)->setStatus(kStatusDisconnected);
         world.notifications().Post(AppNotification::kDeviceListRefresh);
         look(world.driver());
       }},
      {"record_list_long_name",
       [](const Look& look) {
         ScreenWorld world;
         const int32_t id = world.AddDevice(kDeviceBatteryCamera, "Garden battery camera", "CAM-000003-ABCDE");
         // Alarm code 1 is the PIR alarm, whose text carries no device name, so the long name is
         // tested in the title.
         world.manager().InsertAlarmMsg(id, 1, "", "Garden battery camera");
         ScreenRouter router;
         router.SetServices(&world.services());
         auto page = std::make_shared<QVTCloudNewsController>(world.services(), &router);
         page->setdeviceId(0);
         auto nav = screen_world::ShowPushed(world.driver(), page);
         // The condition is never true, so this simply lets 300 ms pass.
         world.RunUntil([] { return false; }, std::chrono::milliseconds(300));
         look(world.driver());
       }},
  };
  const std::filesystem::path dir = records_test::PictureDir() / "text_fit";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty result means no text was cut, overlapped or off screen in any language.
    EXPECT_THAT(screen_world::LookInLanguages(c.name, dir, c.scenario), ::testing::IsEmpty());
  }
}

}  // namespace
