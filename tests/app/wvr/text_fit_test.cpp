// The WVR screens whose texts are longest, in English and in German: the
// remote's key labels, the smart-alarm buttons, the channel rows, the scene
// editor's title, the pop-up list, the record plan, the option pages and
// the live view's alarm notices on their tiles.
// Nothing cut, drawn over another text or off the screen; their pictures go
// to build/pictures/app/wvr/text_fit/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/vep_hud.h"
#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/wvr/wvr_channel_manage_controller.h"
#include "app/wvr/wvr_option_page.h"
#include "app/wvr/wvr_parts_models.h"
#include "app/wvr/wvr_popup_view_controller.h"
#include "app/wvr/wvr_remote_code_controller.h"
#include "app/wvr/wvr_scene_controller.h"
#include "app/wvr/wvr_scene_edit_controller.h"
#include "app/wvr/wvr_service_pages.h"
#include "app/wvr/wvr_smart_alarm_controller.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "testing/screen_world/screen_world.h"
#include "testing/screen_world/text_fit.h"
#include "tests/app/settings/settings_test_util.h"
#include "tests/app/wvr/wvr_test_util.h"

namespace {

using namespace qvt;
using screen_world::Look;
using screen_world::ScreenWorld;
using settings_test::Stack;

// A screen over a fake WVR stored as device 0.
struct WVRPage {
  // The shared HUD views are reset on the way in and out, so nothing drawn for one case remains in
  // the next. The recorder is marked online before any screen is pushed.
  WVRPage() {
    VepHUD::ResetSharedViews();
    wvr = world.devices().Recorder(world.AddDevice(kDeviceWVR, "Garage WVR", "WVRSIM-000001-QVTQA"));
    wvr->setStatus(kStatusOnline);
  }
  ~WVRPage() { VepHUD::ResetSharedViews(); }
  template <class R>
  void Answer(void (QVTWVRParamDelegate::*method)(const R&), const R& record) {
    fakes::OnWorkerThread([&] { wvr->PlayAnswer(method, record); });
    world.driver().RunUntilIdle();
  }

  // The world is declared before the stack that takes it, so it is built first and destroyed last.
  ScreenWorld world;
  Stack stack{world};
  std::shared_ptr<fakes::FakeRecorder> wvr;
};

class NoPopupDelegate : public PopupDelegate {};
// The override does nothing, so a request from the live view to remove itself leaves the view in
// place while it is looked at.
class NoVideoDelegate : public WVRVideoDelegate {
 public:
  void RemoveWVRPlayView() override {}
};

// The four-channel live view of the fake WVR, its channels named, and an
// alarm of `type` on `channel` written on that channel's tile (full screen
// first when `full_screen`).
void LiveViewAlarm(const Look& look, int32_t type, int32_t channel, bool full_screen) {
  WVRPage p;
  NoVideoDelegate delegate;
  auto screen = std::make_shared<QVTWVRVideoController>(p.world.services());
  screen->setWVRIndex(0);
  screen->setDelegate(&delegate);
  p.world.LayOver(screen->view());
  tagNasCameraParam cameras{};
  const char* aliases[] = {"cam1", "Front garden gate", "Garage", "Back yard"};
  // All four channels get aliases, and "Front garden gate" is the long one the door-sensor cases
  // write on a tile. Every channel uses the same MAC text.
  for (int i = 0; i < 4; ++i) {
    std::strcpy(cameras.cameras[i].alias, aliases[i]);
    std::strcpy(cameras.cameras[i].MacAddr, "00:11:22:33:44:55");
  }
  tagSTRU_WVR_ALARM_DEVICE_LIST accessories{};
  // Only one accessory is named, with a long alias, for the accessory alarm case.
  std::strcpy(accessories.list[1][2].alias, "Living room window");
  p.Answer(&QVTWVRParamDelegate::WVRCameraParam, cameras);
  p.Answer(&QVTWVRParamDelegate::WVRSmartAlarm, accessories);
  // Full screen is entered before the alarm, so the notice lands on the enlarged tile.
  if (full_screen) {
    screen->EnlargeFullScreenWith(channel);
    p.world.driver().FinishAnimations();
  }
  p.wvr->setAlarmType(type);
  p.wvr->setAlarmChannel(channel);
  // The posted notice makes the screen read the type and channel that were just stored on the
  // recorder.
  p.world.services().notifications->Post(AppNotification::kWVRShowAlarmMsg);
  p.world.driver().RunUntilIdle();
  look(p.world.driver());
  // Taking the view off the window leaves it empty before `p` is destroyed.
  screen->view()->RemoveFromSuperview();
}

struct Case {
  std::string name;
  std::function<void(const Look&)> scenario;
};

// Every scenario builds its own world inside its lambda, so cases share no state and can run once
// per language.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"remote_keys", [](const Look& look) {
                     WVRPage p;
                     auto screen = std::make_shared<QVTRemoteCodeController>(p.world.services(), 0);
                     screen->setRemoteSection(kWVRRemoteGroup);
                     // Row -1 and an empty code list give the remote group's key screen with
                     // nothing learned yet.
                     screen->setRemoteRow(-1);
                     screen->setRemoteArray(std::make_shared<WVRCodeStatusList>());
                     p.stack.Push(screen);
                     look(p.world.driver());
                   }});
  cases.push_back({"smart_alarm_open", [](const Look& look) {
                     WVRPage p;
                     auto screen = std::make_shared<QVTWVRSmartAlarmController>(p.world.services(), 0);
                     p.stack.Push(screen);
                     tagSTRU_WVR_ALARM_DEVICE_LIST list{};
                     list.list[0][1].alarmCam = 2;
                     list.list[2][0].alarmCam = 2;
                     list.list[2][1].alarmCam = 1;
                     p.Answer(&QVTWVRParamDelegate::WVRSmartAlarm, list);
                     // Zone 2 is opened first and then zone 0, so the picture shows the buttons of
                     // both opened zones.
                     wvr_test::OpenSmartAlarmZone(p.world.driver(), *screen, 2);
                     wvr_test::OpenSmartAlarmZone(p.world.driver(), *screen, 0);
                     look(p.world.driver());
                   }});
  cases.push_back({"channel_row_open", [](const Look& look) {
                     WVRPage p;
                     auto screen = std::make_shared<QVTWVRChannelManageController>(p.world.services(), 0);
                     p.stack.Push(screen);
                     tagNasCameraParam table{};
                     std::strcpy(table.cameras[0].alias, "Front gate");
                     std::strcpy(table.cameras[0].host, "192.168.100.123");
                     std::strcpy(table.cameras[0].MacAddr, "00:11:22:33:44:55");
                     table.cameras[0].port = 8080;
                     p.Answer(&QVTWVRParamDelegate::WVRCameraParam, table);
                     wvr_test::TapChannel(p.world.driver(), *screen->ChannelManageTable(), 0);
                     // The clock moves 0.6 s past the tap, so the row's opening has run before the
                     // look.
                     p.world.driver().Advance(ui::Seconds(0.6));
                     look(p.world.driver());
                   }});
  cases.push_back({"scene_editor_new", [](const Look& look) {
                     WVRPage p;
                     SceneEditRequest request;
                     request.EditChannel = 1;
                     p.stack.Push(std::make_shared<QVTSceneEditController>(p.world.services(), request));
                     look(p.world.driver());
                   }});
  // The row count is captured by value, because the lambda runs after this loop has ended.
  for (int rows : {2, 3}) {
    cases.push_back({"popup_list_" + std::to_string(rows) + "_rows", [rows](const Look& look) {
                       ScreenWorld world;
                       auto root = std::make_shared<ui::ViewController>();
                       world.driver().SetRoot(root);
                       NoPopupDelegate none;
                       auto popup = std::make_shared<QVTPopupViewController>();
                       popup->setPopTag(1);
                       popup->setPopRow(rows);
                       popup->setPopTitle("Garden remote control");
                       popup->setDelegate(&none);
                       // The popup covers the whole root view and is laid over it directly, not
                       // pushed onto a stack.
                       popup->view()->SetFrame(root->view()->bounds());
                       root->view()->AddSubview(popup->view());
                       look(world.driver());
                       popup->view()->RemoveFromSuperview();
                     }});
  }
  cases.push_back({"record_plan", [](const Look& look) {
                     WVRPage p;
                     p.stack.Push(std::make_shared<QVTWVRVideoProgramController>(p.world.services(), 0));
                     // A zero-filled schedule draws the record plan with no entries.
                     p.Answer(&QVTWVRParamDelegate::WVRRecordScheduleParam, tag_STRU_NAS_RECORDSCH_PARAM{});
                     look(p.world.driver());
                   }});
  for (const WVROptionPageInfo& info : WVROptionPages()) {
    // The name is copied into the lambda, which runs after Cases() has returned.
    cases.push_back({std::string("option_page_") + info.name, [name = std::string(info.name)](const Look& look) {
                       ScreenWorld world;
                       Stack stack(world);
                       stack.Push(std::make_shared<QVTWVROptionController>(name));
                       look(world.driver());
                     }});
  }
  // The alarm notice on a tile in the grid: a camera's own alarm text, the
  // generic one, an accessory's, and on a tile that fills the screen.
  const struct {
    const char* name;
    int32_t type;
    int32_t channel;
    bool full_screen;
  } alarms[] = {
      {"live_grid_alarm_generic", 34, 0, false},      // "cam1 triggered Alarm"
      {"live_grid_alarm_door_sensor", 38, 1, false},  // "Front garden gate Door sensor alarm"
      {"live_grid_alarm_accessory", 70, 3, false},    // "Living room window triggered Alarm"
      {"live_full_alarm_door_sensor", 38, 1, true},
  };
  for (const auto& a : alarms) {
    // Each table entry is captured by value, so the lambda does not refer to the local array after
    // Cases() returns.
    cases.push_back({a.name, [a](const Look& look) { LiveViewAlarm(look, a.type, a.channel, a.full_screen); }});
  }
  return cases;
}

TEST(WVRTextFit, KeysButtonsRowsTitlesAndMenusFit) {
  const std::filesystem::path dir = wvr_test::PictureDir() / "text_fit";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Each scenario runs with its name and the picture directory; the expectation is that
    // LookInLanguages returns nothing.
    EXPECT_THAT(screen_world::LookInLanguages(c.name, dir, c.scenario), ::testing::IsEmpty());
  }
}

}  // namespace
