// Pushes and in-app alarms on the app delegate, with stand-in overlay
// screens: the foreground presentation, taps and the calls before system
// 10 with both payloads (and payloads whose values have the wrong type),
// and the in-app alarm's vibration, sound and what it shows beside the
// live views on screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/app_delegate.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/device_operations.h"
#include "platform/core/notification_center.h"
#include "platform/ui/sound.h"
#include "platform/ui/ui.h"
#include "platform/ui/user_notifications.h"
#include "tests/app/shell/overlay_world.h"

namespace {

using namespace qvt;
using namespace qvt_testing;
using Stack = std::vector<std::string>;
using nlohmann::json;
using std::chrono::seconds;

// Camera A's DID and the DID of the doorbell that the notice posts report as kBatteryDoorbell, the
// defaults of the two payload builders below.
constexpr char kCameraADid[] = "TSTA-000001-QVTDA";
constexpr char kGateDid[] = "TSTA-000004-QVTDE";
constexpr int32_t kAlarmTime = 1777620600;  // 2026-05-01 07:30:00 UTC

// Each field is a json value, so tests can pass wrongly typed values such as a text time or a
// numeric DID.
json CameraPush(json did = kCameraADid, json time = kAlarmTime, json type = 32) {
  return {{"aps", {{"alert", "Motion"}, {"deviceid", std::move(did)}}}, {"alarmtime", std::move(time)},
          {"alarmtype", std::move(type)}};
}
// A doorbell's payload nests terminalNo, warnType and sendtimes under "msg" instead of carrying
// them at the top.
json DoorbellPush(json did = kGateDid, json warn = 1, json sent = 1777620600) {
  return {{"aps", {{"alert", "Doorbell"}}},
          {"msg", {{"terminalNo", std::move(did)}, {"warnType", std::move(warn)}, {"sendtimes", std::move(sent)}}}};
}
// from_push false makes the notification local, which a tap only logs.
ui::UserNotification Push(json payload, bool from_push = true) {
  ui::UserNotification n;
  n.user_info = std::move(payload);
  n.from_push = from_push;
  return n;
}

// The "BatteryDoorBellNotice" posts on the app's centre, as their user info.
class NoticeRecorder {
 public:
  // Keeps each post's user info in the order posted.
  explicit NoticeRecorder(NotificationCenter& center) : center_(center) {
    center_.AddObserver(this, std::string(AppNotification::kBatteryDoorBellNotice),
                        [this](const Notification& n) { posted.push_back(n.user_info); });
  }
  ~NoticeRecorder() { center_.RemoveObserver(this); }
  std::vector<json> posted;

 private:
  NotificationCenter& center_;
};

// Counts messages of type 0 stored for the device at the given world index; the tests count these
// as its alarm messages.
int32_t AlarmMessages(OverlayWorld& w, int32_t index) {
  return w.harness().manager().GetDeviceMessageCountByMsgType(w.Id(index), 0);
}

// ---------------------------------------------------------------- in front

TEST(AppAlarmsTest, AForegroundCameraPushIsPresentedWithOptionsSevenAndChangesNothing) {
  OverlayWorld w;
  // Presented while in front: answered once, presentation options 7, the stack left at "nav" and
  // nothing stored.
  const auto delivery = ui::UserNotificationCenter::Current().Present(Push(CameraPush()));
  EXPECT_EQ(delivery->answers, 1);
  EXPECT_EQ(delivery->options, 7);
  EXPECT_EQ(w.Stack(), (Stack{"nav"}));
  EXPECT_EQ(AlarmMessages(w, kCameraA), 0);
  // The push client had it, its own alert switched off.
  EXPECT_FALSE(w.harness().push_service().auto_alert());
  EXPECT_EQ(w.harness().push_service().received().size(), 1u);
}

TEST(AppAlarmsTest, AForegroundBatteryDoorbellPushPostsTheNoticeAndStoresOnlyPIRLowBatteryAndTamper) {
  // Warning type 0 posts the notice but stores nothing; each of the other three stores one
  // message.
  for (int warn : {0, 1, 3, 4}) {
    SCOPED_TRACE(warn);
    OverlayWorld w;
    NoticeRecorder notices(w.harness().notifications());
    const auto delivery = ui::UserNotificationCenter::Current().Present(Push(DoorbellPush(kGateDid, warn, 77)));
    EXPECT_EQ(delivery->answers, 1);
    EXPECT_EQ(delivery->options, 0);
    ASSERT_EQ(notices.posted.size(), 1u);
    // The posted info carries the doorbell's index in the world instead of its DID, with warnType
    // and sendtimes as pushed.
    EXPECT_EQ(notices.posted[0], (json{{"Index", kBatteryDoorbell}, {"warnType", warn}, {"sendtimes", 77}}));
    EXPECT_EQ(AlarmMessages(w, kBatteryDoorbell), warn == 0 ? 0 : 1);
  }
}

// ---------------------------------------------------------------- tapped

struct TapCase {
  const char* name;
  ui::UserNotification notification;
  int32_t device_status;  // of every device
  bool banner;
  int notices;
  int32_t camera_messages;
};

// Each row puts all six devices in one status, taps once, and checks a single answer, whether a
// banner is up, the notice posts and the camera's stored messages.
TEST(AppAlarmsTest, EachTappedPathCompletesOnceAndShowsOnlyWhatItsPayloadAllows) {
  const std::vector<TapCase> cases = {
      {"a local notification is only logged", Push(CameraPush(), false), kStatusOnline, false, 0, 0},
      {"a camera's push", Push(CameraPush()), kStatusOnline, true, 0, 1},
      {"a camera's push while it is offline", Push(CameraPush()), kStatusOffline, true, 0, 1},
      {"a camera with a wrong password", Push(CameraPush()), kStatusWrongPassword, false, 0, 0},
      {"a camera not in the list", Push(CameraPush("TSTA-000099-QVTDZ")), kStatusOnline, false, 0, 0},
      {"an alarm time as text", Push(CameraPush(kCameraADid, "1777620600")), kStatusOnline, false, 0, 0},
      {"a numeric DID", Push(CameraPush(1)), kStatusOnline, false, 0, 0},
      {"an alarm type as text", Push(CameraPush(kCameraADid, kAlarmTime, "32")), kStatusOnline, false, 0, 0},
      {"\"msg\" not an object", Push(json{{"aps", {{"deviceid", kCameraADid}}}, {"msg", "ring"}}), kStatusOnline,
       false, 0, 0},
      {"a doorbell's PIR while it sleeps", Push(DoorbellPush()), kStatusDisconnected, false, 1, 0},
      {"a doorbell's event while it is offline", Push(DoorbellPush()), kStatusOffline, false, 0, 0},
      {"a doorbell not in the list", Push(DoorbellPush("TSTA-000099-QVTDZ")), kStatusOnline, false, 0, 0},
      {"a doorbell's warning type as text", Push(DoorbellPush(kGateDid, "1")), kStatusOnline, false, 0, 0},
  };
  for (const TapCase& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayWorld w;
    // OverlayWorld holds six devices, indices 0 to 5.
    for (int32_t i = 0; i < 6; ++i) w.Device(i)->setStatus(c.device_status);
    NoticeRecorder notices(w.harness().notifications());
    const auto delivery = ui::UserNotificationCenter::Current().Tap(c.notification);
    EXPECT_EQ(delivery->answers, 1);
    // Rows show an offline camera still gets a banner and a stored message, a wrong password gets
    // neither, and any wrongly typed field rejects the whole push.
    EXPECT_EQ(w.app().alarmNotice() != nullptr, c.banner);
    EXPECT_EQ(static_cast<int>(notices.posted.size()), c.notices);
    EXPECT_EQ(AlarmMessages(w, kCameraA), c.camera_messages);
  }
}

TEST(AppAlarmsTest, ATappedCameraPushStoresTheMessageAsksForThePictureAndShowsThePushsTime) {
  OverlayWorld w;
  ui::UserNotificationCenter::Current().Tap(Push(CameraPush()));
  auto* banner = dynamic_cast<StandInScreen*>(w.app().alarmNotice());
  ASSERT_NE(banner, nullptr);
  // The banner gets camera A's id and the push's time formatted by AlarmTimeText.
  EXPECT_EQ(banner->args().device_id, w.Id(kCameraA));
  EXPECT_EQ(banner->args().text, QVTAppDelegate::AlarmTimeText(kAlarmTime));
  EXPECT_EQ(AlarmMessages(w, kCameraA), 1);
  // The next picture belongs to the stored message.
  EXPECT_GE(w.Device(kCameraA)->AsCamera()->CurrentAlarmID(), 1);
}

TEST(AppAlarmsTest, ATappedDoorbellPushIsKeptForTheDeviceListAndAWiredDoorbellsShowsItsNotice) {
  OverlayWorld w;
  ui::UserNotificationCenter::Current().Tap(Push(DoorbellPush(kGateDid, 0, 99)));
  // The tapped doorbell payload's "msg" object is stored as it came, under the defaults key the
  // device list reads.
  EXPECT_EQ(w.harness().defaults().GetDictionary(UserDefaultKey::kBatteryDoorBellNotice),
            (json{{"terminalNo", kGateDid}, {"warnType", 0}, {"sendtimes", 99}}));
  // With the wired doorbell's alarm type set to kDoorbellNoticeAlarm, a camera-style push for its
  // DID opens the doorbell notice, with alarm set, in place of the banner.
  w.Device(kWiredDoorbell)->setAlarmType(QVTAppDelegate::kDoorbellNoticeAlarm);
  ui::UserNotificationCenter::Current().Tap(Push(CameraPush("TSTA-000003-QVTDD")));
  auto* notice = dynamic_cast<StandInScreen*>(w.app().DBAlarmNoticeVC());
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->args().index, kWiredDoorbell);
  EXPECT_TRUE(notice->args().alarm);
}

// ---------------------------------------------------------------- before system 10

TEST(AppAlarmsTest, ARemoteNotificationShowsTheBannerOnlyWhenTheAppWasNotActive) {
  OverlayWorld w;
  ui::Application& app = ui::Application::Shared();
  app.SetApplicationIconBadgeNumber(3);
  // While active, a remote notification shows nothing and leaves the badge at 3.
  app.DeliverRemoteNotification(CameraPush());
  EXPECT_EQ(w.app().alarmNotice(), nullptr);
  EXPECT_EQ(app.application_icon_badge_number(), 3);
  w.harness().Background();
  // In the background a text time is rejected; a valid push shows the banner with its time and
  // clears the badge to 0.
  app.DeliverRemoteNotification(CameraPush(kCameraADid, "soon"));
  EXPECT_EQ(w.app().alarmNotice(), nullptr);
  app.DeliverRemoteNotification(CameraPush());
  auto* banner = dynamic_cast<StandInScreen*>(w.app().alarmNotice());
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->args().text, QVTAppDelegate::AlarmTimeText(kAlarmTime));
  EXPECT_EQ(app.application_icon_badge_number(), 0);
  // Nothing is stored on this road.
  EXPECT_EQ(AlarmMessages(w, kCameraA), 0);
}

TEST(AppAlarmsTest, ALocalBatteryDoorbellNotificationRingsInFrontAndShowsTheNoticeOtherwise) {
  OverlayWorld w;
  ui::Application& app = ui::Application::Shared();
  ui::LocalNotification local;
  local.alert_title = kGateDid;
  local.user_info = {{"Key", "BatteryDoorbell"}};
  // The DID travels in alert_title; in front the app rings doorbell.wav as a system sound, in the
  // background it shows the battery doorbell's notice instead.
  app.DeliverLocalNotification(local);
  EXPECT_EQ(ui::SoundLog(), (std::vector<std::string>{"system doorbell.wav"}));
  EXPECT_EQ(w.app().DBAlarmNoticeVC(), nullptr);
  w.harness().Background();
  app.DeliverLocalNotification(local);
  auto* notice = dynamic_cast<StandInScreen*>(w.app().DBAlarmNoticeVC());
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->args().index, kBatteryDoorbell);
}

// ---------------------------------------------------------------- in-app alarms

TEST(AppAlarmsTest, AnAlarmOfTheCameraOnScreenVibratesRingsOnceAndTellsTheLiveView) {
  OverlayWorld w;
  int shown = 0;
  // The observer is keyed by &shown, which is removed before the test returns.
  w.harness().notifications().AddObserver(&shown, std::string(AppNotification::kShowAlarmMsg),
                                          [&shown](const Notification&) { ++shown; });
  // With camera A's live view open, an alarm from A only tells that view: no banner, a vibration
  // and one non-looping sound.
  w.app().OpenNewPlayViewWith(kCameraA, false);
  w.app().ChangeViewWith(w.Device(kCameraA));
  EXPECT_EQ(shown, 0);  // on the main loop, not in the caller's call
  w.driver().RunUntilIdle();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(ui::SoundLog(), (std::vector<std::string>{"vibrate", "system alarm.caf"}));
  EXPECT_EQ(w.Stack(), (Stack{"nav", "camera-live-view#0"}));
  w.harness().notifications().RemoveObserver(&shown);
}

TEST(AppAlarmsTest, AnAlarmOfTheWVROnScreenTellsTheWVRsLiveView) {
  OverlayWorld w;
  int shown = 0;
  w.harness().notifications().AddObserver(&shown, std::string(AppNotification::kWVRShowAlarmMsg),
                                          [&shown](const Notification&) { ++shown; });
  w.app().OpenNewPlayViewWith(kWvr, false);
  // A WVR's live view gets its own notification, and no banner covers it.
  w.app().ChangeViewWith(w.Device(kWvr));
  w.driver().RunUntilIdle();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(w.app().alarmNotice(), nullptr);
  w.harness().notifications().RemoveObserver(&shown);
}

struct InAppCase {
  const char* name;
  // Sets up screens or defaults before the alarm; alarming is a world index.
  std::function<void(OverlayWorld&)> before;
  int32_t alarming;
  Stack stack;
  std::vector<std::string> sounds;
};

TEST(AppAlarmsTest, AnInAppAlarmShowsWhatTheLiveViewsOnScreenAndTheSwitchesAllow) {
  // A looping player (loops=-1) plays when repeat is on, a single system sound when it is off, and
  // nothing when the sound name has no extension.
  const std::vector<InAppCase> cases = {
      {"no live view: the banner, the sound looping", [](OverlayWorld&) {}, kCameraA,
       Stack{"nav", "alarm-banner#-1"}, {"vibrate", "player alarm.caf loops=-1"}},
      {"another camera's view: the banner covers it",
       [](OverlayWorld& w) { w.app().OpenNewPlayViewWith(kCameraB, false); }, kCameraA,
       Stack{"nav", "camera-live-view#1", "alarm-banner#-1"}, {"vibrate", "player alarm.caf loops=-1"}},
      {"a camera's and the doorbell's views: only the vibration",
       [](OverlayWorld& w) {
         // The doorbell's alarm view, then its live view, then a camera's: both live views stay up
         // and the alarm only vibrates.
         w.app().ShowDoorBellAlarmView(kWiredDoorbell, false);
         w.app().OpenDoorBellViewWith(kWiredDoorbell, false);
         w.app().OpenNewPlayViewWith(kCameraB, false);
       },
       kCameraA, Stack{"doorbell-live-view#3", "camera-live-view#1"}, {"vibrate"}},
      {"the doorbell's own view: only the vibration",
       [](OverlayWorld& w) {
         w.app().ShowDoorBellAlarmView(kWiredDoorbell, false);
         w.app().OpenDoorBellViewWith(kWiredDoorbell, false);
       },
       kWiredDoorbell, Stack{"doorbell-live-view#3"}, {"vibrate"}},
      {"\"WhetherShowWindow\" off: only the vibration",
       [](OverlayWorld& w) { w.harness().defaults().SetBool(UserDefaultKey::kWhetherShowWindow, false); }, kCameraA,
       Stack{"nav"}, {"vibrate"}},
      {"vibration and sound off: a silent banner",
       [](OverlayWorld& w) {
         w.harness().defaults().SetBool(UserDefaultKey::kAlarmVibration, false);
         w.harness().defaults().SetBool(UserDefaultKey::kWhetherPlaySound, false);
       },
       kCameraA, Stack{"nav", "alarm-banner#-1"}, {}},
      {"no repeat: the sound once",
       [](OverlayWorld& w) { w.harness().defaults().SetBool(UserDefaultKey::kPlayRepeatSound, false); }, kCameraA,
       Stack{"nav", "alarm-banner#-1"}, {"vibrate", "system alarm.caf"}},
      {"a sound without an extension: the banner without sound",
       [](OverlayWorld& w) { w.harness().defaults().SetString(UserDefaultKey::kAlarmSound, "alarm"); }, kCameraA,
       Stack{"nav", "alarm-banner#-1"}, {"vibrate"}},
      {"a wired doorbell: its notice", [](OverlayWorld&) {}, kWiredDoorbell, Stack{"nav", "doorbell-call#3"},
       {"vibrate", "player alarm.caf loops=-1"}},
      {"a wired doorbell with its notice up: nothing more",
       [](OverlayWorld& w) { w.app().ShowDoorBellAlarmView(kWiredDoorbell, false); }, kWiredDoorbell,
       Stack{"nav", "doorbell-call#3"}, {"vibrate"}},
      {"a battery doorbell's alarm over the wired doorbell's view: the banner",
       [](OverlayWorld& w) {
         // RemoveIPCPlayView takes the camera view off again, so the battery doorbell's banner
         // lands over the doorbell's live view.
         w.app().ShowDoorBellAlarmView(kWiredDoorbell, false);
         w.app().OpenDoorBellViewWith(kWiredDoorbell, false);
         w.app().OpenNewPlayViewWith(kCameraA, false);
         w.app().RemoveIPCPlayView();
       },
       kBatteryDoorbell, Stack{"doorbell-live-view#3", "alarm-banner#-1"},
       {"vibrate", "player alarm.caf loops=-1"}},
  };
  for (const InAppCase& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayWorld w;
    c.before(w);
    // Running the loop before clearing the log drops sounds from the setup, so only the alarm's
    // own are compared.
    w.driver().RunUntilIdle();
    ui::ClearSoundLog();
    w.app().ChangeViewWith(w.Device(c.alarming));
    w.driver().RunUntilIdle();
    EXPECT_EQ(w.Stack(), c.stack);
    EXPECT_EQ(ui::SoundLog(), c.sounds);
  }
}

// A looping shutter sound plays on; at 29 seconds it is still going, at 30 the banner closes and
// the player is stopped.
TEST(AppAlarmsTest, TheShutterSoundWithRepeatLoopsUntilTheBannerClosesAfterThirtySeconds) {
  OverlayWorld w;
  w.harness().defaults().SetString(UserDefaultKey::kAlarmSound, "photoShutter.caf");
  w.app().ChangeViewWith(w.Device(kCameraA));
  w.driver().RunUntilIdle();
  ASSERT_NE(w.app().player(), nullptr);
  w.Advance(seconds(29));
  EXPECT_TRUE(w.app().player()->playing());
  w.Advance(seconds(1));
  EXPECT_EQ(w.app().alarmNotice(), nullptr);
  EXPECT_EQ(ui::SoundLog(), (std::vector<std::string>{"vibrate", "player photoShutter.caf loops=-1",
                                                      "player photoShutter.caf stopped"}));
}

// The device rides the hop to the main loop; one taken off the list
// meanwhile is dropped there.
TEST(AppAlarmsTest, AnAlarmFromAnotherThreadOfADeviceRemovedMeanwhileShowsNothing) {
  OverlayWorld w;
  // ChangeViewWith from another thread queues the device for the main loop; the device is removed
  // before that loop runs, so nothing is shown or played.
  std::thread client([&] { w.app().ChangeViewWith(w.Device(kCameraB)); });
  client.join();
  ASSERT_TRUE(w.harness().manager().RemoveDeviceByID(w.Id(kCameraB)));
  w.driver().RunUntilIdle();
  EXPECT_EQ(w.app().alarmNotice(), nullptr);
  EXPECT_TRUE(ui::SoundLog().empty());
  // A device still listed shows its banner when the alarm comes from
  // another thread.
  std::thread again([&] { w.app().ChangeViewWith(w.Device(kCameraA)); });
  again.join();
  w.driver().RunUntilIdle();
  EXPECT_NE(w.app().alarmNotice(), nullptr);
}

}  // namespace
