// The settings screens whose texts are longest, in English and in German:
// nothing cut, drawn over another text or off the screen; their pictures
// go to build/pictures/app/settings/text_fit/ for a look.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/settings/alarm_set_up_controller.h"
#include "app/settings/cloth_picture_controller.h"
#include "app/settings/device_clock_controller.h"
#include "app/settings/new_smart_alarm_controller.h"
#include "app/settings/onvif_ap_pages.h"
#include "app/settings/option_page.h"
#include "app/settings/option_tables.h"
#include "app/settings/push_certificate_controller.h"
#include "app/settings/smart_alarm_controller.h"
#include "app/settings/user_pages.h"
#include "sdk/camera/camera_commands.h"
#include "testing/screen_world/text_fit.h"
#include "tests/app/settings/settings_test_util.h"

namespace {

using namespace qvt;
using screen_world::Look;
using screen_world::ScreenWorld;
using settings_test::Stack;

// A page over a fake camera, its answers played as its client would.
struct CameraPage {
  // Adds one device of the given type and marks it online before any page opens, so pages start
  // out against a camera that is online.
  explicit CameraPage(int32_t type = kDeviceCamera) {
    camera = world.devices().Camera(world.AddDevice(type, "Front door", "CAM-000001-AAAAA"));
    camera->PlayStatus(kStatusOnline);
  }
  // The record type is deduced from the delegate method, so a record that does not match its
  // answer does not compile. The answer is played on a worker thread, and the loop is drained
  // afterwards.
  template <class R, class... Id>
  void Answer(void (QVTIpcParamDelegate::*method)(const R&, Id...), const R& record) {
    fakes::OnWorkerThread([&] { camera->PlayAnswer(method, record); });
    world.driver().RunUntilIdle();
  }
  void Result(int32_t code, int32_t result) {
    fakes::OnWorkerThread([&] { camera->PlaySetResult(code, result); });
    world.driver().RunUntilIdle();
  }

  // Declared before stack because stack is built from world, and members are built in declaration
  // order.
  ScreenWorld world;
  Stack stack{world};
  std::shared_ptr<fakes::FakeCamera> camera;
};

// A named scenario. It sets up one screen and then calls the given look, which checks that screen
// as it stands.
struct Case {
  std::string name;
  // Called once per language by LookInLanguages, so each call builds its own world.
  std::function<void(const Look&)> scenario;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Every option page, its title and its back item.
  for (const OptionPageInfo& info : OptionPages()) {
    // Copies the page name into the lambda, which runs after this loop has moved on.
    cases.push_back({std::string("option_page_") + info.name, [name = std::string(info.name)](const Look& look) {
                       ScreenWorld world;
                       Stack stack(world);
                       stack.Push(std::make_shared<QVTSetUpOptionController>(name));
                       look(world.driver());
                     }});
  }
  cases.push_back({"access_point", [](const Look& look) {
                     CameraPage p;
                     p.stack.Push(std::make_shared<QVTAPParametersController>(p.world.services(), 0));
                     // Encryption mode 4 and full address fields give the page its longest rows.
                     tag_STRU_APWIFI_PARAM ap{};
                     ap.apwifi_encrypt = 4;
                     std::strcpy(ap.apwifi_ssid, "FRONT-DOOR-AP");
                     std::strcpy(ap.apwifi_ipaddr, "192.168.100.1");
                     std::strcpy(ap.apwifi_mask, "255.255.255.0");
                     std::strcpy(ap.apwifi_startip, "192.168.100.100");
                     std::strcpy(ap.apwifi_endip, "192.168.100.200");
                     p.Answer(&QVTIpcParamDelegate::APWifiParam, ap);
                     look(p.world.driver());
                   }});
  cases.push_back({"clock", [](const Look& look) {
                     CameraPage p;
                     p.stack.Push(std::make_shared<QVTDeviceClockController>(p.world.services(), 0));
                     // A fixed time, a nonzero zone offset and NTP turned on, so the time-server
                     // row appears with a long host name.
                     tag_STRU_DATETIME_PARAMS t{};
                     t.now = 1700000000;
                     t.tz = -3600;
                     t.ntp_enable = 1;
                     std::strcpy(t.ntp_svr, "time.cloudflare.com");
                     p.Answer(&QVTIpcParamDelegate::DeviceDateParam, t);
                     look(p.world.driver());
                   }});
  cases.push_back({"alarm_settings", [](const Look& look) {
                     CameraPage p;
                     p.stack.Push(std::make_shared<QVTAlarmSetUpController>(p.world.services(), 0));
                     tag_STRU_ALARM_PARAMS a{};
                     a.motion_armed = 1;
                     a.motion_sensitivity = 5;
                     a.pirenable = 1;
                     a.alarm_audio = 2;
                     p.Answer(&QVTIpcParamDelegate::AlarmParam, a);
                     // Scrolls to section 1, row 6 at the bottom, so the lower rows are the ones
                     // checked.
                     p.world.driver().Get<ui::TableView>("TableView").ScrollToRow({1, 6}, ui::TableViewScrollPosition::kBottom, false);
                     look(p.world.driver());
                   }});
  cases.push_back({"area_picker", [](const Look& look) {
                     CameraPage p;
                     auto page = std::make_shared<QVTAlarmSetUpController>(p.world.services(), 0);
                     p.stack.Push(page);
                     p.Answer(&QVTIpcParamDelegate::AlarmParam, tag_STRU_ALARM_PARAMS{});
                     tagAreaAlarmSwitch areas{};
                     // Turns on several areas, so the picker shows a mix of selected and
                     // unselected cells.
                     for (int n : {0, 1, 4, 5, 10}) areas.alarmswitch[n] = 1;
                     p.Answer(&QVTIpcParamDelegate::areaAlarm, areas);
                     // Opens the area picker directly, then lets its animation finish before the
                     // look.
                     page->areaTap();
                     p.world.driver().FinishAnimations();
                     look(p.world.driver());
                   }});
  cases.push_back({"smart_alarm_open", [](const Look& look) {
                     CameraPage p(kDeviceAlarmCamera);
                     p.stack.Push(std::make_shared<QVTSmartAlarmController>(p.world.services(), 0));
                     // Zone 0 has one learned key. Zone 2 has one code learned and one learning,
                     // so both zone styles and the connected, connecting and not-connected titles
                     // appear.
                     tagSTRU_ALARM_CAM_LIST list{};
                     list.list[0][1].alarmCam = 2;
                     list.list[2][0].alarmCam = 2;
                     list.list[2][1].alarmCam = 1;
                     p.Answer(&QVTIpcParamDelegate::AlarmCamParam, list);
                     for (int zone : {0, 2}) p.world.driver().Tap("TableView/Button#" + std::to_string(100 + zone));
                     p.world.driver().FinishAnimations();
                     look(p.world.driver());
                   }});
  cases.push_back({"smart_alarm_remote_panel", [](const Look& look) {
                     CameraPage p(kDeviceAlarmCamera);
                     p.stack.Push(std::make_shared<QVTNewSmartAlarmController>(p.world.services(), 0));
                     // An empty list, so every key on the remote panel shows unselected.
                     p.Answer(&QVTIpcParamDelegate::AlarmCamParam, tagSTRU_ALARM_CAM_LIST{});
                     p.world.driver().Tap("TableView/Button#1000");
                     p.world.driver().FinishAnimations();
                     look(p.world.driver());
                   }});
  // Builds one scenario for each outcome. Both write a certificate and a checksum list under the
  // world's home directory and point the page at them.
  const auto push_cert = [](bool failed) {
    return [failed](const Look& look) {
      CameraPage p;
      const std::filesystem::path dir = p.world.home() / "cert";
      std::filesystem::create_directories(dir);
      std::ofstream(dir / "ck.pem") << "a certificate";
      std::ofstream(dir / "PUSH_MD5.plist")
          << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
             "\t<key>Cert1</key>\n\t<string>00112233445566778899aabbccddeeff</string>\n</dict>\n</plist>\n";
      auto page = std::make_shared<QVTPushCertificateController>(p.world.services(), 0);
      page->SetResources((dir / "ck.pem").string(), (dir / "PUSH_MD5.plist").string());
      p.stack.Push(page);
      if (failed) {
        // An empty certificate answer and alert button 1, followed by result 3 for the firmware
        // upgrade command, bring up the failed state that is checked.
        fakes::OnWorkerThread([&] { p.camera->PlayPushCert(""); });
        p.world.driver().RunUntilIdle();
        p.world.driver().PressAlertButton(1);
        p.Result(CGI_P2P_UPGRADE_FIRMWARE, 3);
        p.world.driver().FinishAnimations();
      }
      look(p.world.driver());
    };
  };
  cases.push_back({"push_certificate_checking", push_cert(false)});
  cases.push_back({"push_certificate_transfer_failed", push_cert(true)});
  cases.push_back({"doorbell_password_wrong_old_one", [](const Look& look) {
                     CameraPage p(kDeviceBatteryDoorbell);
                     p.stack.Push(std::make_shared<QVTPasswordSetController>(p.world.services(), 0));
                     tagSTRU_DOOR_BELL_USER old{};
                     // The camera reports "1234" as the old password. Typing "999" in field 1 and
                     // confirming should bring up the page's wrong-old-password message.
                     std::strcpy(old.password, "1234");
                     p.Answer(&QVTIpcParamDelegate::PasswordParam, old);
                     ui::Driver& d = p.world.driver();
                     d.Tap("TableView/TextField#1");
                     d.Type("TableView/TextField#1", "999");
                     d.PressReturn();
                     d.Tap("TableView/Button[loc_Determine]");
                     d.FinishAnimations();
                     look(d);
                   }});
  return cases;
}

TEST(SettingsTextFit, TitlesRowsButtonsAndMessagesFit) {
  const std::filesystem::path dir = settings_test::PictureDir() / "text_fit";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // LookInLanguages returns the problems it found across the languages, so the test passes only
    // when the list is empty.
    EXPECT_THAT(screen_world::LookInLanguages(c.name, dir, c.scenario), ::testing::IsEmpty());
  }
}

}  // namespace
