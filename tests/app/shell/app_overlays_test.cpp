// The app delegate's window overlays with stand-in screens for the live
// views, the banner and the doorbell call: what each operation lays on the
// window, what it brings back when a live view closes, the banner's and
// the notice's timers, and the alarm sound they stop.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app_delegate.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "platform/audio/fake_backend.h"
#include "platform/core/notification_center.h"
#include "platform/ui/sound.h"
#include "platform/ui/ui.h"
#include "testing/app_harness/app_harness.h"
#include "tests/app/shell/overlay_world.h"


namespace {

using namespace qvt;
using qvt_testing::OverlayWorld;
using qvt_testing::StandInScreen;
using namespace qvt_testing;
using Stack = std::vector<std::string>;
using std::chrono::seconds;

// ---------------------------------------------------------------- the window's stack

struct StackCase {
  // name labels the SCOPED_TRACE, and steps run against a fresh OverlayWorld. expected lists the
  // window's stack from back to front; each name carries the index its screen was given, and the
  // banner shows -1.
  const char* name;
  std::function<void(OverlayWorld&)> steps;
  Stack expected;
};

TEST(AppOverlaysTest, EachOperationLeavesTheWindowStackTheRulesGive) {
  // camera(i) builds a step that opens a non-alarm live view for index i, so cases can reuse it
  // inside their own lambdas.
  const auto camera = [](int32_t index) {
    return [index](OverlayWorld& w) { w.app().OpenNewPlayViewWith(index, false); };
  };
  const auto notice = [](OverlayWorld& w) { w.app().ShowDoorBellAlarmView(kWiredDoorbell, false); };
  // The banner takes the device's id, not its index, and no text.
  const auto banner = [](OverlayWorld& w) { w.app().ShowIPCNoticeViewWith(w.Id(kCameraB), std::nullopt); };
  const auto answer = [](OverlayWorld& w) { w.app().OpenDoorBellViewWith(kWiredDoorbell, true); };
  const std::vector<StackCase> cases = {
      {"a camera's live view over the tabs", camera(kCameraA), {"nav", "camera-live-view#0"}},
      {"a WVR's live view replaces the camera's",
       [&](OverlayWorld& w) {
         camera(kCameraA)(w);
         w.app().OpenNewPlayViewWith(kWvr, true);
       },
       {"nav", "wvr-live-view#2"}},
      {"a plug, a doorbell or a device gone opens nothing and closes the live view and banner",
       [&](OverlayWorld& w) {
         notice(w);
         camera(kCameraA)(w);
         banner(w);
         // None of these indexes opens a view. The first one already closes the camera's view and
         // the banner, while the doorbell's notice stays on the window.
         w.app().OpenNewPlayViewWith(kPlug, false);
         w.app().OpenNewPlayViewWith(kWiredDoorbell, false);
         w.app().OpenNewPlayViewWith(kBatteryDoorbell, false);
         w.app().OpenNewPlayViewWith(99, false);
       },
       {"nav", "doorbell-call#3"}},
      {"closing the camera's view brings a lone notice to the front",
       [&](OverlayWorld& w) {
         notice(w);
         camera(kCameraA)(w);
         // RemoveIPCPlayView checks what remains: a lone notice is raised above the tabs.
         w.app().RemoveIPCPlayView();
       },
       {"nav", "doorbell-call#3"}},
      {"closing the camera's view with nothing left brings the tabs to the front over a banner",
       [&](OverlayWorld& w) {
         camera(kCameraA)(w);
         banner(w);
         // With only the banner left, the tabs come to the front and the banner ends up behind
         // them.
         w.app().RemoveIPCPlayView();
       },
       {"alarm-banner#-1", "nav"}},
      {"closing the camera's view with the doorbell's view and a notice up adds nothing",
       [&](OverlayWorld& w) {
         notice(w);
         answer(w);
         camera(kCameraA)(w);
         notice(w);
         // With the doorbell's view up, closing the camera's view neither adds the tabs back nor
         // disturbs the doorbell's view and its later notice.
         w.app().RemoveIPCPlayView();
       },
       {"doorbell-live-view#3", "doorbell-call#3"}},
      {"closing the WVR's view brings a lone notice to the front",
       [&](OverlayWorld& w) {
         notice(w);
         w.app().OpenNewPlayViewWith(kWvr, false);
         w.app().RemoveWVRPlayView();
       },
       {"nav", "doorbell-call#3"}},
      {"answering a notice empties the window for the doorbell's view",
       [&](OverlayWorld& w) {
         camera(kCameraA)(w);
         notice(w);
         // Answering empties the window, tabs included, so the doorbell's view stands alone.
         answer(w);
       },
       {"doorbell-live-view#3"}},
      {"closing the doorbell's view restores the camera's view",
       [&](OverlayWorld& w) {
         camera(kCameraA)(w);
         notice(w);
         answer(w);
         // The camera's view was the live view before the answer, so closing the doorbell's view
         // brings it back on its own.
         w.app().CloseDoorbellView();
       },
       {"camera-live-view#0"}},
      {"closing the doorbell's view restores nothing when a banner was up too",
       [&](OverlayWorld& w) {
         camera(kCameraA)(w);
         banner(w);
         notice(w);
         answer(w);
         // A banner shown before the answer cancels that restore, leaving the window empty.
         w.app().CloseDoorbellView();
       },
       {}},
      {"closing the doorbell's view alone brings back the tabs",
       [&](OverlayWorld& w) {
         notice(w);
         answer(w);
         // With nothing opened before the doorbell's view, closing it puts the navigation view
         // back.
         w.app().CloseDoorbellView();
       },
       {"nav"}},
      {"answering a battery doorbell's notice opens nothing and leaves the tabs on the window",
       [&](OverlayWorld& w) {
         w.app().ShowDoorBellAlarmView(kBatteryDoorbell, false);
         // Answering a battery doorbell opens no view, and the tabs stay on the window.
         w.app().OpenDoorBellViewWith(kBatteryDoorbell, false);
       },
       {"nav"}},
      {"closing everything leaves the tabs where they were",
       [&](OverlayWorld& w) {
         notice(w);
         camera(kCameraA)(w);
         banner(w);
         // CloseOtherView removes the notice, the live view and the banner alike.
         w.app().CloseOtherView();
       },
       {"nav"}},
      {"the background leaves only the navigation view",
       [&](OverlayWorld& w) {
         notice(w);
         camera(kCameraA)(w);
         banner(w);
         // Backgrounding drops every overlay in the same way.
         w.harness().Background();
       },
       {"nav"}},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world per case keeps one case's overlays and timers from leaking into the next.
    OverlayWorld w;
    c.steps(w);
    // Removals take effect at the next pass of the loop, so the stack is read only once the loop
    // is idle.
    w.driver().RunUntilIdle();
    EXPECT_EQ(w.Stack(), c.expected);
  }
}

TEST(AppOverlaysTest, TheOverlayScreensGetTheirIndexFlagsAndTheDelegatesProtocols) {
  OverlayWorld w;
  w.app().OpenNewPlayViewWith(kWvr, true);
  auto* wvr = dynamic_cast<StandInScreen*>(w.app().WVRVideoVC());
  ASSERT_NE(wvr, nullptr);
  EXPECT_EQ(wvr->args().index, kWvr);
  // The WVR's view receives the alarm flag exactly as it was passed.
  EXPECT_TRUE(wvr->args().alarm);
  EXPECT_EQ(wvr->args().delegates.wvr_video, static_cast<WVRVideoDelegate*>(&w.app()));
  // The camera's view is not told it came from an alarm.
  w.app().OpenNewPlayViewWith(kCameraA, true);
  auto* camera = dynamic_cast<StandInScreen*>(w.app().IPCCamera());
  ASSERT_NE(camera, nullptr);
  EXPECT_FALSE(camera->args().alarm);
  EXPECT_EQ(camera->args().delegates.camera_video, static_cast<CameraVideoDelegate*>(&w.app()));
  EXPECT_EQ(w.app().WVRVideoVC(), nullptr);

  // The banner's text is handed unchanged to the screen's arguments.
  w.app().ShowIPCNoticeViewWith(w.Id(kCameraB), "2026-05-01 07:30:00");
  auto* banner = dynamic_cast<StandInScreen*>(w.app().alarmNotice());
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->args().device_id, w.Id(kCameraB));
  EXPECT_EQ(banner->args().text, "2026-05-01 07:30:00");
  EXPECT_EQ(banner->args().delegates.alarm_notice, static_cast<AlarmNoticeDelegate*>(&w.app()));

  w.app().ShowDoorBellAlarmView(kWiredDoorbell, true);
  // Answering sets isOpenFirstDB and drops the notice, and closing the doorbell's view clears the
  // flag again.
  w.app().OpenDoorBellViewWith(kWiredDoorbell, true);
  auto* doorbell = dynamic_cast<StandInScreen*>(w.app().DoorbellVC());
  ASSERT_NE(doorbell, nullptr);
  EXPECT_TRUE(doorbell->args().alarm);
  EXPECT_EQ(doorbell->args().delegates.doorbell, static_cast<DoorbellDelegate*>(&w.app()));
  EXPECT_TRUE(w.app().isOpenFirstDB());
  EXPECT_EQ(w.app().DBAlarmNoticeVC(), nullptr);
  w.app().CloseDoorbellView();
  EXPECT_FALSE(w.app().isOpenFirstDB());
}

TEST(AppOverlaysTest, OpeningAViewPostsTheClosesOfThePlaybackAndBatteryDoorbellScreensInOrder) {
  OverlayWorld w;
  std::vector<std::string> posted;
  NotificationCenter& center = w.harness().notifications();
  int observer = 0;
  // All three observers share one key, removed once at the end.
  for (std::string_view name : {AppNotification::kCloseRemoteRecordView, AppNotification::kCloseBatteryDBView,
                                AppNotification::kCloseLocalRecordView}) {
    // name is captured by value because the loop variable ends with its iteration.
    center.AddObserver(&observer, std::string(name),
                       [&posted, name](const Notification&) { posted.emplace_back(name); });
  }
  w.app().OpenNewPlayViewWith(kCameraA, false);
  // A camera's view posts the three closes in this order. The doorbell's view below leaves out the
  // battery doorbell's close.
  EXPECT_EQ(posted, (std::vector<std::string>{"CloseRemoteRecordView", "CloseBatteryDBView", "CloseLocalRecordView"}));
  posted.clear();
  w.app().OpenDoorBellViewWith(kWiredDoorbell, false);
  EXPECT_EQ(posted, (std::vector<std::string>{"CloseRemoteRecordView", "CloseLocalRecordView"}));
  center.RemoveObserver(&observer);
}

// A screen that asks to be closed is still alive when its call returns.
TEST(AppOverlaysTest, AScreenClosedFromItsOwnCallIsReleasedAtTheNextPass) {
  OverlayWorld w;
  w.app().OpenNewPlayViewWith(kCameraA, false);
  // A weak_ptr watches the screen without keeping it alive, so expired() shows when the delegate
  // lets go of it.
  std::weak_ptr<ui::ViewController> camera = w.app().IPCCamera()->shared_from_this();
  w.app().RemoveIPCPlayView();
  // The screen is still alive right after the call because its release waits for the next pass of
  // the loop.
  EXPECT_FALSE(camera.expired());
  w.driver().RunUntilIdle();
  EXPECT_TRUE(camera.expired());
}

// ---------------------------------------------------------------- timers and the sound

TEST(AppOverlaysTest, ASecondBannerRestartsTheThirtySecondsAndTheLoopingSoundPlaysOn) {
  OverlayWorld w;
  // JudgeAlarmSound reads the sound from the defaults, so the sound name is stored first.
  UserDefaults::Standard().SetString(UserDefaultKey::kAlarmSound, "photoShutter.caf");
  w.app().JudgeAlarmSound();
  w.app().ShowIPCNoticeViewWith(w.Id(kCameraA), std::nullopt);
  ASSERT_NE(w.app().player(), nullptr);
  // The second banner at 20 s restarts the 30 s timer. At 40 s the banner still shows, now for
  // camera B, and it closes only at 50 s.
  w.Advance(seconds(20));
  w.app().ShowIPCNoticeViewWith(w.Id(kCameraB), std::nullopt);
  w.Advance(seconds(20));
  ASSERT_NE(w.app().alarmNotice(), nullptr);
  EXPECT_EQ(dynamic_cast<StandInScreen*>(w.app().alarmNotice())->args().device_id, w.Id(kCameraB));
  ASSERT_NE(w.app().player(), nullptr);
  // The same player keeps running across the replaced banner.
  EXPECT_TRUE(w.app().player()->playing());
  w.Advance(seconds(10));
  EXPECT_EQ(w.app().alarmNotice(), nullptr);
  EXPECT_EQ(w.app().player(), nullptr);
  EXPECT_EQ(w.Stack(), (Stack{"nav"}));
  const std::vector<std::string> log = ui::SoundLog();
  // The log shows the sound started with loops=-1 and stopped when the banner closed.
  EXPECT_EQ(log.front(), "player photoShutter.caf loops=-1");
  EXPECT_EQ(log.back(), "player photoShutter.caf stopped");
}

TEST(AppOverlaysTest, TheFirstNoticesTimerClosesALaterNoticeAndTheNextNoticeArmsItsOwn) {
  OverlayWorld w;
  // The first notice arms a 35 s timer at 0 s. The second notice at 20 s does not arm one of its
  // own.
  w.app().ShowDoorBellAlarmView(kWiredDoorbell, false);
  w.Advance(seconds(20));
  w.app().ShowDoorBellAlarmView(kWiredDoorbell, true);
  // CloseDBAlarmNotice is true while the first notice's timer is pending and false once that timer
  // has fired.
  EXPECT_TRUE(w.app().CloseDBAlarmNotice());
  // At 35 s the first notice's timer fires and closes the later notice.
  w.Advance(seconds(15));
  EXPECT_EQ(w.app().DBAlarmNoticeVC(), nullptr);
  EXPECT_FALSE(w.app().CloseDBAlarmNotice());
  // A notice after that has its own 35 s.
  w.app().ShowDoorBellAlarmView(kWiredDoorbell, false);
  w.Advance(seconds(34));
  EXPECT_NE(w.app().DBAlarmNoticeVC(), nullptr);
  w.Advance(seconds(1));
  EXPECT_EQ(w.app().DBAlarmNoticeVC(), nullptr);
}

// A notice closed by the background or by "CloseOtherView" leaves no
// armed flag behind: the next notice still closes after 35 s.
TEST(AppOverlaysTest, ANoticeAfterTheBackgroundOrACloseOfEverythingStillClosesItself) {
  for (bool background : {true, false}) {
    SCOPED_TRACE(background ? "background" : "CloseOtherView");
    OverlayWorld w;
    w.app().ShowDoorBellAlarmView(kWiredDoorbell, false);
    if (background) {
      w.harness().Background();
      w.harness().Foreground();
    } else {
      // Here everything is closed through the notification rather than a direct call.
      w.harness().notifications().Post(AppNotification::kCloseOtherView);
    }
    // 40 s passes the old notice's 35 s, so any timer left from it has fired before the next
    // notice.
    w.Advance(seconds(40));
    w.app().ShowDoorBellAlarmView(kWiredDoorbell, false);
    w.Advance(seconds(35));
    EXPECT_EQ(w.app().DBAlarmNoticeVC(), nullptr);
  }
}

TEST(AppOverlaysTest, OpeningALiveViewFromTheBannerStopsItsSound) {
  OverlayWorld w;
  UserDefaults::Standard().SetString(UserDefaultKey::kAlarmSound, "alarm.caf");
  w.app().JudgeAlarmSound();
  w.app().ShowIPCNoticeViewWith(w.Id(kCameraA), std::nullopt);
  ASSERT_NE(w.app().player(), nullptr);
  // Opening the camera's live view with alarm true closes the banner and stops its looping player.
  w.app().OpenNewPlayViewWith(kCameraA, true);
  EXPECT_EQ(w.app().player(), nullptr);
  EXPECT_EQ(w.app().alarmNotice(), nullptr);
  EXPECT_EQ(ui::SoundLog().back(), "player alarm.caf stopped");
  EXPECT_EQ(w.Stack(), (Stack{"nav", "camera-live-view#0"}));
}

}  // namespace
