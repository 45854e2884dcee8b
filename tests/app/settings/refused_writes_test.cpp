// Every camera page that writes on its own (outside the form's Done), over a
// camera whose client refuses the write (as it refuses a record with a
// control character, or with no connection): the page stays on top as it
// was, says "The settings were not saved", and nothing that follows a save
// happens (a pop, a re-read, a learning, a HUD, a switch left flipped). The
// pictures go to build/pictures/app/settings/.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/device_clock_controller.h"
#include "app/settings/doorbell_settings.h"
#include "app/settings/form_text.h"
#include "app/settings/new_smart_alarm_controller.h"
#include "app/settings/sd_card_set_up_controller.h"
#include "app/settings/settings_cells.h"
#include "app/settings/smart_alarm_controller.h"
#include "app/settings/user_pages.h"
#include "app/shell/vep_hud.h"
#include "device/device_codes.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_records.h"
#include "tests/app/settings/settings_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using ui::Localized;

// The texts of the toasts on the window, oldest first.
std::vector<std::string> Toasts(ui::Driver& driver) {
  std::vector<std::string> out;
  for (const auto& v : driver.window().subviews()) {
    if (dynamic_cast<mytoast*>(v.get())) {
      for (const auto& part : v->subviews()) out.push_back(part->DisplayText());
    }
  }
  return out;
}

class CameraRefusedWrites : public settings_test::FakeCameraPages {
 protected:
  void SetUp() override { AddCamera(kDeviceAlarmCamera, "Hall"); }
  void TearDown() override {
    stack_.nav->PopToRootViewController(false);
    world_.driver().RunUntilIdle();
    VepHUD::ResetSharedViews();
  }
  size_t Reads() { return camera_->CallsOf("GetParam").size(); }
  void Sheet(const char* key) {
    world_.driver().Tap("NavigationBar/Button[loc_SetUP]");
    world_.driver().PressAlertButton(key);
    world_.driver().RunUntilIdle();
  }
};

struct RefusedCase {
  const char* page;
  // Pushes the page and plays what it reads; returns it.
  std::function<std::shared_ptr<ui::ViewController>()> open;
  // The save, refused.
  std::function<void()> save;
  // What else stays as it was.
  std::function<void()> unchanged;
};

TEST_F(CameraRefusedWrites, ARefusedWriteKeepsThePageAndSaysSo) {
  std::shared_ptr<IndicatorSwitchController> indicator;
  std::shared_ptr<QVTSmartAlarmController> smart;
  std::shared_ptr<QVTNewSmartAlarmController> parts;
  size_t reads = 0;
  const auto smart_list = [this] {
    fakes::OnWorkerThread([&] { camera_->PlayAnswer(&QVTIpcParamDelegate::AlarmCamParam, tagSTRU_ALARM_CAM_LIST{}); });
    world_.driver().RunUntilIdle();
  };
  const RefusedCase cases[] = {
      {"clock: the phone's time",
       [&] {
         auto page = Open<QVTDeviceClockController>();
         Answer(&QVTIpcParamDelegate::DeviceDateParam, tag_STRU_DATETIME_PARAMS{});
         return page;
       },
       [&] { world_.driver().Tap("TableView/Button[loc_LocalTiming]"); }, [] {}},
      {"SD card: the format",
       [&] {
         auto page = Open<QVTSDCardSetUpController>();
         tag_STRU_RECORDSCH_PARAMS sd{};
         sd.sdcard_status = 1;
         Answer(&QVTIpcParamDelegate::RecordSchedule, sd);
         return page;
       },
       [&] {
         reads = Reads();
         world_.driver().SelectRow(*static_cast<QVTSettingsPage*>(stack_.Top())->table(), 2, 0);
         world_.driver().FinishAnimations();
         world_.driver().PressAlertButton("loc_Determine");
       },
       [&] { EXPECT_EQ(Reads(), reads) << "the card is as it was: nothing read again"; }},
      {"indicator light: the switch",
       [&] {
         indicator = Open<IndicatorSwitchController>();
         tag_STRU_PTZ_PARAMS misc{};
         misc.led_mode = 1;
         Answer(&QVTIpcParamDelegate::IndicatorParam, misc);
         return indicator;
       },
       [&] { world_.driver().Toggle("TableView/Switch"); },
       [&] {
         EXPECT_EQ(indicator->record().led_mode, 1);
         EXPECT_TRUE(world_.driver().Get<ui::Switch>("TableView/Switch").on()) << "the light is still on";
       }},
      {"alias: Done",
       [&] {
         auto page = Open<QVTAliasSetController>();
         tag_STRU_STATUS_PARAMS status{};
         StoreText("Porch cam", status.alias);
         Answer(&QVTIpcParamDelegate::DeviceStatusParam, status);
         return page;
       },
       [&] {
         Retype(1, "Garden");
         Done();
       },
       [&] {
         Result(CGI_SET_ALIAS, 1);  // an answer to nothing it sent
         EXPECT_EQ(world_.manager().DeviceAtIndex(0)->DeviceName(), "Hall");
       }},
      {"smart alarm: a learn",
       [&] {
         smart = Open<QVTSmartAlarmController>();
         smart_list();
         world_.driver().Tap("TableView/Button#103");
         world_.driver().FinishAnimations();
         return smart;
       },
       [&] { world_.driver().Tap("TableView/QVTIntelligentCell/Button#13"); },
       [&] {
         EXPECT_FALSE(smart->isCodeing());
         EXPECT_EQ(smart->State(3, 1), 0) << "not shown as learning";
         world_.driver().Tap("TableView/QVTIntelligentCell/Button#14");
         EXPECT_EQ(world_.driver().TopDialog(), nullptr) << "no wait: nothing is learning";
       }},
      {"smart alarm: clear all",
       [&] {
         smart = Open<QVTSmartAlarmController>();
         smart_list();
         return smart;
       },
       [&] { Sheet("loc_ClearAll"); },
       [&] {
         EXPECT_FALSE(smart->isClear());
         EXPECT_FALSE(VepHUD::IsLoading());
       }},
      {"smart alarm: the sound, eight commands, one message",
       [&] {
         smart = Open<QVTSmartAlarmController>();
         smart_list();
         return smart;
       },
       [&] { Sheet("loc_OpenSound"); },
       [&] { EXPECT_EQ(camera_->CallsOf("SetParam").size(), 8u); }},
      {"accessories: a learn",
       [&] {
         parts = Open<QVTNewSmartAlarmController>();
         smart_list();
         return parts;
       },
       [&] { world_.driver().Tap("TableView/Button#1001"); },
       [&] { EXPECT_FALSE(parts->isCodeing()) << "no pairing page either"; }},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.page);
    stack_.nav->PopToRootViewController(false);
    world_.driver().FinishAnimations();
    camera_->SetResult("SetParam", true);
    camera_->ClearCalls();
    const std::shared_ptr<ui::ViewController> page = c.open();
    ASSERT_EQ(stack_.Top(), page.get());
    world_.driver().Advance(3s);  // earlier toasts gone
    camera_->SetResult("SetParam", false);
    c.save();
    world_.driver().Advance(500ms);  // what follows a save would be over; the message still shows
    EXPECT_FALSE(camera_->CallsOf("SetParam").empty()) << "the write was tried";
    EXPECT_EQ(stack_.Top(), page.get()) << "the page stays";
    EXPECT_EQ(Toasts(world_.driver()), std::vector<std::string>{Localized("loc_SettingFailed")});
    if (std::string(c.page) == "indicator light: the switch") {
      world_.driver().SavePicture(settings_test::PictureDir() / "refused_indicator.png");
    }
    c.unchanged();
  }
}

}  // namespace
