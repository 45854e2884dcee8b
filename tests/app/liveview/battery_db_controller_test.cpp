// The battery doorbell live view over a fake camera on a manual clock,
// pushed on a navigation controller as the device list pushes it: the
// stream's open and reopen, the first picture, the landscape turn with its
// sliding bar, status changes, listen and talk, door, voice message and
// infrared, recording and every way out.
#include "app/liveview/qvt_battery_db_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/msg.h"
#include "platform/ui/ui.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/kit/test_pictures.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::ui::Button;
using qvt::ui::Rect;
using screen_world::ScreenWorld;
using Screen = qvt::QVTBatteryDBController;

// Device ID the fake camera is added under, and the key Open uses in the landscape setting
// dictionary.
constexpr char kDid[] = "BDB-000001-QVTDD";

// One command as Sets decodes it from the fake's records; defaulted equality lets whole command
// lists be compared.
struct Set {
  int32_t code;  // the command, or 8230 with its {param, value}
  int32_t param;
  int32_t value;
  bool operator==(const Set&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Set& s) {
  return out << "{" << s.code << ": " << s.param << ", " << s.value << "}";
}

// The SetParam calls a fake was sent since its calls were last cleared
// (the records stay: `first` is how many there were then): camera-control
// records as {8230, param, value}, 4-byte commands as {code, value, 0}.
std::vector<Set> Sets(const fakes::FakeCamera& camera, size_t first = 0) {
  // Walks the records from `first`, pairing each with the SetParam call at the same offset since
  // the last clear. A 72-byte record gives 8230 with its first two ints as param and value. A
  // 4-byte record takes its code from the call's text and its value from the record. Any other
  // record, or a 4-byte one with no call to pair, stays all zero. The pairing assumes the calls
  // were cleared when `first` was taken, as Clear does.
  std::vector<Set> out;
  const auto records = camera.SetRecords();
  const auto calls = camera.CallsOf("SetParam");
  for (size_t i = first; i < records.size(); ++i) {
    Set s{};
    if (records[i].size() == 72) {
      s.code = 8230;
      std::memcpy(&s.param, records[i].data(), 4);
      std::memcpy(&s.value, records[i].data() + 4, 4);
    } else if (records[i].size() == 4 && i - first < calls.size()) {
      s.code = std::stoi(calls[i - first].substr(std::string("SetParam ").size()));
      std::memcpy(&s.param, records[i].data(), 4);
    }
    out.push_back(s);
  }
  return out;
}

// The three camera-control records sent with each SD or HD stream open, in this order.
const std::vector<Set> kSDPreset = {{8230, 12, 15}, {8230, 19, 384}, {8230, 22, 0}};
const std::vector<Set> kHDPreset = {{8230, 6, 20}, {8230, 13, 1024}, {8230, 21, 0}};

bool Turned(const qvt::ui::View& v) {
  // Only the rotation part a and b is compared with a quarter turn, to within 1e-9, so any
  // translation is ignored.
  const qvt::ui::Transform quarter = qvt::ui::Transform::Rotation(std::numbers::pi / 2);
  return std::abs(v.transform().a - quarter.a) < 1e-9 && std::abs(v.transform().b - quarter.b) < 1e-9;
}

class BatteryDBView : public ::testing::Test {
 protected:
  // Drops the fixture's hold on the screen in the destructor body, before any member is destroyed.
  ~BatteryDBView() override { screen_.reset(); }

  // Pushed on a navigation controller, as the device list pushes it.
  void Open(int landscape = 0) {
    id_ = world_.AddDevice(qvt::kDeviceBatteryDoorbell, "Front door", kDid);
    // A failed ASSERT here returns from Open only, not from the calling test.
    ASSERT_GE(id_, 1);
    camera_ = world_.devices().Camera(id_);
    camera_->setStatus(qvt::kStatusOnline);
    // The landscape mode is stored per device ID; 0 leaves the setting unset.
    if (landscape) world_.defaults().SetDictionary(qvt::UserDefaultKey::kLandscape, {{kDid, landscape}});
    nav_ = std::make_shared<qvt::ui::NavigationController>(std::make_shared<qvt::ui::ViewController>());
    nav_->SetNavigationBarHidden(true);  // the screens draw their own
    world_.driver().SetRoot(nav_);
    screen_ = std::make_shared<Screen>(world_.services());
    screen_->setDBIndex(0);
    nav_->PushViewController(screen_, false);
    world_.driver().RunUntilIdle();
  }
  void Picture(int width = 640, int height = 360) {
    const auto yuv = qvt::testing::FlatPicture(width, height, 120, 90, 170);
    // Played from a worker thread; RunUntilIdle afterwards lets the main loop act on it before the
    // caller checks anything.
    fakes::OnWorkerThread([&] { camera_->PlayPicture(yuv.data(), width, height); });
    world_.driver().RunUntilIdle();
  }
  // Open, the stream asked for, a first picture, the automatic listen done.
  void Playing(int landscape = 0) {
    Open(landscape);
    // The stream opens only after kLoadDelay, and listening starts kListenDelay after the first
    // picture; the closing Clear means later checks see only what the test itself causes.
    world_.driver().Advance(Screen::kLoadDelay);
    Picture();
    ASSERT_TRUE(screen_->isPlaying());
    world_.driver().Advance(Screen::kListenDelay);
    world_.driver().FinishAnimations();
    Clear();
  }
  void Refresh(int32_t status) {
    camera_->setStatus(status);
    world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
    // Both the main loop and the manager are drained so the refresh's effects are in place.
    world_.driver().RunUntilIdle();
    world_.manager().WaitIdle();
  }
  Button& Get(int tag) {
    Button* b = screen_->ButtonWithTag(tag);
    // Throwing turns a missing tag into a test failure instead of a null dereference.
    if (!b) throw std::runtime_error("no button " + std::to_string(tag));
    return *b;
  }
  void Tap(int tag) { world_.driver().Tap(Get(tag)); }
  // A touch on a talk button held for `hold`, lifted inside.
  void HoldTalk(int tag, qvt::Duration hold) {
    Button& b = Get(tag);
    // The button's centre in window coordinates, so touch down and touch up both land inside it.
    const qvt::ui::Point at = b.ConvertPointTo(b.bounds().Center(), nullptr);
    const int touch = world_.driver().TouchDown(at);
    world_.driver().Advance(hold);
    world_.driver().TouchUp(touch, at);
    world_.driver().RunUntilIdle();
  }
  size_t Count(std::string_view call) const { return camera_->CountOf(call); }
  // Forgets the calls so far; Sets() then lists the commands from here on.
  void Clear() {
    camera_->ClearCalls();
    // The records themselves are not cleared, so their count is kept as the mark from which Sent
    // decodes.
    mark_ = camera_->SetRecords().size();
  }
  std::vector<Set> Sent() const { return Sets(*camera_, mark_); }
  bool OnStack() const {
    for (const auto& vc : nav_->view_controllers()) {
      if (vc == screen_) return true;
    }
    return false;
  }

  ScreenWorld world_;
  int32_t id_ = 0;
  std::shared_ptr<fakes::FakeCamera> camera_;
  std::shared_ptr<qvt::ui::NavigationController> nav_;
  std::shared_ptr<Screen> screen_;
  size_t mark_ = 0;
};

TEST_F(BatteryDBView, TheStreamOpensAsSDATenthAfterTheLoadAndIsReopenedEightTimesAsSD) {
  Open();
  // Opening asks only for parameter 8229. No stream opens before kLoadDelay, and refreshes in that
  // time neither open nor restart anything.
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8229"});
  EXPECT_EQ(Count("OpenStream"), 0u);
  EXPECT_EQ(camera_->isPlaying(), 0);
  Refresh(qvt::kStatusOnline);
  Refresh(qvt::kStatusOffline);
  EXPECT_EQ(Count("OpenStream"), 0u) << "nothing before the controls exist";
  EXPECT_EQ(screen_->restarts(), 0);
  camera_->setStatus(qvt::kStatusOnline);
  // After the load, stream 1 opens with the SD preset even though the panel's HD row is the
  // selected one.
  world_.driver().Advance(Screen::kLoadDelay);
  EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 1"});
  EXPECT_EQ(Sent(), kSDPreset);
  EXPECT_EQ(camera_->isPlaying(), 1) << "the device list rings no call for it now";
  EXPECT_EQ(camera_->ImageDelegate(), screen_->pictureReceiver());
  EXPECT_TRUE(Get(Screen::kHDTag).selected()) << "the panel starts at HD, the stream at SD";
  ASSERT_NE(screen_->Act(), nullptr);
  EXPECT_TRUE(screen_->Act()->IsAnimating());

  // Twelve intervals pass with no picture, but only kMaxReopens reopen. That gives 1 + 8 = 9
  // opens, 8 closes and 9 x 3 = 27 preset records, and then the reopening stops.
  for (int tick = 0; tick < 12; ++tick) world_.driver().Advance(Screen::kReopenInterval);
  EXPECT_EQ(screen_->Count(), Screen::kMaxReopens);
  EXPECT_FALSE(screen_->reopening());
  EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>(9, "OpenStream 1"));
  EXPECT_EQ(Count("CloseStream"), 8u);
  EXPECT_EQ(Sent().size(), 9u * 3);
  EXPECT_TRUE(screen_->Act()->IsAnimating()) << "no picture: the spinner keeps turning";
  // The controls stay inert.
  Tap(Screen::kDoorTag);
  Tap(Screen::kRecordTag);
  EXPECT_EQ(Sent().size(), 9u * 3);
  EXPECT_FALSE(screen_->isLocalRecording());
}

TEST_F(BatteryDBView, TheFirstPictureStopsTheSpinnerMarksItsWidthAndListensOnceASecondLater) {
  // Each test here that delivers a picture starts with this; those that never deliver one go
  // without.
  QVT_REQUIRE_EGL();
  Open();
  world_.driver().Advance(Screen::kLoadDelay);
  Picture(640, 360);
  ASSERT_TRUE(screen_->isPlaying());
  EXPECT_FALSE(screen_->Act()->IsAnimating());
  EXPECT_TRUE(Get(Screen::kSDTag).selected());
  EXPECT_FALSE(Get(Screen::kHDTag).selected());
  EXPECT_TRUE(Get(Screen::kListenTag).selected());
  EXPECT_TRUE(Get(Screen::kHListenTag).selected());
  EXPECT_FALSE(screen_->video_host()->hidden());
  // 640 x 360 fitted in the 320 x 189.44 play area.
  const Rect frame = screen_->video_host()->frame();
  // Scaling 640 down to 320 halves 360 to 180, which fits under 189.44.
  EXPECT_NEAR(frame.width(), 320, 0.5);
  EXPECT_NEAR(frame.height(), 180, 0.5);
  EXPECT_EQ(Count("OpenAudio"), 0u);
  world_.driver().Advance(Screen::kListenDelay);
  EXPECT_EQ(camera_->CallsOf("OpenAudio"), std::vector<std::string>{"OpenAudio 1"});
  // A picture has arrived, so the reopen timer no longer runs.
  world_.driver().Advance(Screen::kReopenInterval);
  EXPECT_FALSE(screen_->reopening());

  // A drop and a new first picture: listening is not switched on again.
  Refresh(qvt::kStatusDisconnected);
  Refresh(qvt::kStatusOnline);
  // A 1280-wide first picture selects HD, as the 640-wide one selected SD.
  Picture(1280, 720);
  EXPECT_TRUE(Get(Screen::kHDTag).selected());
  world_.driver().Advance(5s);
  EXPECT_EQ(Count("OpenAudio"), 1u);
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(BatteryDBView, LandscapeOneOpensTurnedWithTheBarOffScreenAndATapSlidesItInAndOut) {
  // With landscape 1, the rotate view turns and the status bar hides at once; full screen waits
  // for the load.
  Open(/*landscape=*/1);
  const double h = qvt::ui::Screen::Main().bounds().height();
  EXPECT_TRUE(Turned(*screen_->RotateView()));
  EXPECT_TRUE(qvt::ui::Application::Shared().status_bar_hidden());
  world_.driver().Advance(Screen::kLoadDelay);
  world_.driver().FinishAnimations();
  EXPECT_TRUE(screen_->isFullScreen());
  qvt::ui::View& bar = *screen_->HorScrBtmBgView();
  EXPECT_FALSE(bar.hidden());
  EXPECT_TRUE(Turned(bar));
  EXPECT_TRUE(Turned(*screen_->ResSelectBgView()));
  // The bar spans the screen height and is kSideBar wide; out lies just left of the screen, in
  // sits at x = 0.
  const Rect out(-Screen::kSideBar, 0, Screen::kSideBar, h), in(0, 0, Screen::kSideBar, h);
  EXPECT_EQ(bar.frame(), out);
  // Each tap on the rotate view toggles the bar between out and in.
  world_.driver().Tap(*screen_->RotateView());
  world_.driver().FinishAnimations();
  EXPECT_EQ(bar.frame(), in);
  world_.driver().Tap(*screen_->RotateView());
  world_.driver().FinishAnimations();
  EXPECT_EQ(bar.frame(), out);

  // The shrink button brings portrait back.
  world_.driver().Tap(*screen_->RotateView());
  world_.driver().FinishAnimations();
  Tap(Screen::kShrinkTag);
  world_.driver().FinishAnimations();
  // Shrinking returns the rotate view to the play background's frame and hides the bar again.
  EXPECT_FALSE(screen_->isFullScreen());
  EXPECT_FALSE(Turned(*screen_->RotateView()));
  EXPECT_EQ(screen_->RotateView()->frame(), screen_->PlayBGView()->frame());
  EXPECT_TRUE(bar.hidden());
  EXPECT_FALSE(qvt::ui::Application::Shared().status_bar_hidden());
}

TEST_F(BatteryDBView, OtherLandscapeSettingsTurnOnlyThePictureOrNothing) {
  struct Case {
    int landscape;
    bool turned, bar;
  };
  // Each case builds its own world and stack, separate from the fixture's, and pops the screen
  // before that world goes out of scope.
  for (const Case c : {Case{0, false, false}, Case{2, true, false}}) {
    SCOPED_TRACE(c.landscape);
    ScreenWorld world;
    world.AddDevice(qvt::kDeviceBatteryDoorbell, "Front door", kDid);
    // Setting 0 is left unset; 2 is stored the same way as 1.
    if (c.landscape) world.defaults().SetDictionary(qvt::UserDefaultKey::kLandscape, {{kDid, c.landscape}});
    auto nav = std::make_shared<qvt::ui::NavigationController>(std::make_shared<qvt::ui::ViewController>());
    nav->SetNavigationBarHidden(true);
    world.driver().SetRoot(nav);
    auto screen = std::make_shared<Screen>(world.services());
    screen->setDBIndex(0);
    nav->PushViewController(screen, false);
    world.driver().Advance(Screen::kLoadDelay);
    world.driver().FinishAnimations();
    EXPECT_EQ(Turned(*screen->RotateView()), c.turned);
    EXPECT_EQ(screen->isFullScreen(), c.turned);
    EXPECT_EQ(!screen->HorScrBtmBgView()->hidden(), c.bar);
    EXPECT_EQ(qvt::ui::Application::Shared().status_bar_hidden(), c.turned);
    nav->PopViewController(false);
    world.driver().RunUntilIdle();
  }
}

TEST_F(BatteryDBView, RefreshesReopenTheSelectedStreamAtOnlineRestartOnDropsAndIgnoreTheRest) {
  QVT_REQUIRE_EGL();
  Playing();
  ASSERT_TRUE(Get(Screen::kSDTag).selected());
  // While playing, an online refresh reopens the selected stream with its preset but does not ask
  // for 8229 again.
  Refresh(qvt::kStatusOnline);
  EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 1"});
  EXPECT_EQ(Sent(), kSDPreset);
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8229"});

  Clear();
  // Statuses 0, 1, 5 and 12 cause no call and leave the picture playing.
  for (const int32_t status : {0, 1, 5, 12}) {
    SCOPED_TRACE(status);
    Refresh(status);
    EXPECT_TRUE(camera_->Calls().empty());
    EXPECT_TRUE(screen_->isPlaying());
  }
  EXPECT_EQ(screen_->restarts(), 0);

  // Every drop restarts; refreshes that repeat the drop while its restart
  // is pending ask for nothing more.
  int restarts = 0;
  // Statuses 9, 10 and 11 are drops. Each one restarts once with Stop, Start and CloseStream,
  // hides the picture, spins again and detaches both delegates. A connecting refresh follows each
  // drop before the next one.
  for (const int32_t status : {9, 10, 11}) {
    SCOPED_TRACE(status);
    Clear();
    Refresh(status);
    ++restarts;
    EXPECT_EQ(screen_->restarts(), restarts);
    EXPECT_EQ(Count("Stop"), 1u);
    EXPECT_EQ(Count("Start"), 1u);
    EXPECT_EQ(Count("CloseStream"), 1u);
    EXPECT_FALSE(screen_->isPlaying());
    EXPECT_TRUE(screen_->Act()->IsAnimating());
    EXPECT_TRUE(screen_->video_host()->hidden());
    EXPECT_EQ(camera_->ImageDelegate(), nullptr);
    EXPECT_EQ(camera_->IpcParamDelegate(), nullptr);
    Refresh(status);
    EXPECT_EQ(screen_->restarts(), restarts);
    Refresh(qvt::kStatusConnecting);
  }
  // Online again: the selected stream, and the picture comes back.
  Clear();
  Refresh(qvt::kStatusOnline);
  EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 1"});
  EXPECT_EQ(camera_->ImageDelegate(), screen_->pictureReceiver());
  Picture();
  EXPECT_TRUE(screen_->isPlaying());
  EXPECT_FALSE(screen_->Act()->IsAnimating());
  world_.driver().Advance(10s);
  EXPECT_EQ(Count("OpenStream"), 1u) << "no reopen timer after a restart";
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(BatteryDBView, TheResolutionPanelSwitchesStreamWithItsPreset) {
  QVT_REQUIRE_EGL();
  Playing(/*landscape=*/1);
  world_.driver().Tap(*screen_->RotateView());  // the bar slides in
  world_.driver().FinishAnimations();
  Tap(Screen::kResolutionTag);
  ASSERT_FALSE(screen_->ResSelectBgView()->hidden());
  // SD is stream 1 and HD is stream 0, as the OpenStream arguments show.
  Tap(Screen::kHDTag);
  EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 0"});
  EXPECT_EQ(Count("CloseStream"), 1u);
  EXPECT_EQ(Sent(), kHDPreset);
  EXPECT_TRUE(screen_->ResSelectBgView()->hidden());
  EXPECT_TRUE(Get(Screen::kHDTag).selected());
  EXPECT_FALSE(Get(Screen::kSDTag).selected());
  // The selected row again changes nothing.
  Clear();
  Tap(Screen::kResolutionTag);
  Tap(Screen::kHDTag);
  EXPECT_TRUE(camera_->Calls().empty());
  // A refresh at online re-sends the selected preset.
  Refresh(qvt::kStatusOnline);
  EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 0"});
  EXPECT_EQ(Sent(), kHDPreset);
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(BatteryDBView, TalkStartsHalfASecondAfterTouchDownAndBlocksListenAndTurns) {
  QVT_REQUIRE_EGL();
  Playing();
  ASSERT_TRUE(Get(Screen::kListenTag).selected());
  // A short press never talks, but listening comes back.
  HoldTalk(Screen::kPressTalkTag, 400ms);
  // 400 ms is short of kTalkDelay, so the pending start is dropped on release, and the OpenAudio 1
  // restores listening.
  EXPECT_EQ(Count("StartTalk"), 0u);
  EXPECT_EQ(camera_->CallsOf("OpenAudio"), std::vector<std::string>{"OpenAudio 1"});
  EXPECT_FALSE(screen_->isTalkBacking());
  world_.driver().Advance(1s);
  EXPECT_EQ(Count("StartTalk"), 0u) << "the pending start was cancelled";

  // Held: talk starts, listen and the turn are ignored while it lasts.
  Clear();
  Button& talk = Get(Screen::kPressTalkTag);
  const qvt::ui::Point at = talk.ConvertPointTo(talk.bounds().Center(), nullptr);
  // The touch is held down by hand so other buttons can be tried while talking.
  const int touch = world_.driver().TouchDown(at);
  world_.driver().Advance(Screen::kTalkDelay);
  EXPECT_TRUE(screen_->isTalkBacking());
  EXPECT_EQ(camera_->Calls(), (std::vector<std::string>{"CloseAudio", "StartTalk"}));
  Clear();
  // Sent as control events while the talk touch stays down; during talk, listen keeps its
  // selection and landscape does not turn.
  screen_->ButtonWithTag(Screen::kListenTag)->SendActionsForControlEvents(qvt::ui::ControlEvent::kTouchUpInside);
  screen_->ButtonWithTag(Screen::kLandscapeTag)->SendActionsForControlEvents(qvt::ui::ControlEvent::kTouchUpInside);
  world_.driver().FinishAnimations();
  EXPECT_TRUE(Get(Screen::kListenTag).selected());
  EXPECT_FALSE(screen_->isFullScreen());
  EXPECT_TRUE(camera_->Calls().empty());
  world_.driver().TouchUp(touch, at);
  world_.driver().RunUntilIdle();
  // Releasing stops talk, then reopens sound because listen is still selected.
  EXPECT_EQ(camera_->Calls(), (std::vector<std::string>{"StopTalk", "OpenAudio 1"}));
  EXPECT_FALSE(screen_->isTalkBacking());

  // Without listening, a talk's end leaves the sound off.
  Tap(Screen::kListenTag);
  EXPECT_FALSE(Get(Screen::kHListenTag).selected());
  Clear();
  // 700 ms passes kTalkDelay, so talk starts and stops, but no OpenAudio follows.
  HoldTalk(Screen::kPressTalkTag, 700ms);
  EXPECT_EQ(camera_->Calls(), (std::vector<std::string>{"CloseAudio", "StartTalk", "StopTalk"}));
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(BatteryDBView, DoorVoiceMessageAndInfraredSendTheirCommands) {
  QVT_REQUIRE_EGL();
  Playing();
  // The door button sends 10006 with 1, then 0, on successive taps; infrared sends control param
  // 14 with 1.
  Tap(Screen::kDoorTag);
  Tap(Screen::kDoorTag);
  Tap(Screen::kInfraredTag);
  EXPECT_EQ(Sent(), (std::vector<Set>{{10006, 1, 0}, {10006, 0, 0}, {8230, 14, 1}}));
  EXPECT_EQ(Count("GetParam"), 0u) << "infrared is not read back";
  EXPECT_TRUE(Get(Screen::kInfraredTag).selected());

  ASSERT_TRUE(screen_->VoiceBGView()->hidden());
  Tap(Screen::kVoiceTag);
  ASSERT_FALSE(screen_->VoiceBGView()->hidden());
  // Sending a voice message is command 10055, the fourth command after the three above.
  Tap(Screen::kSendVoiceTag);
  EXPECT_FALSE(screen_->VoiceBGView()->hidden()) << "sending keeps the panel";
  const std::vector<Set> sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent.back(), (Set{10055, 0, 0}));
  Tap(Screen::kHideVoiceTag);
  EXPECT_TRUE(screen_->VoiceBGView()->hidden());

  // The parameters' infrared state marks the button.
  tag_STRU_CAMERA_PARAMS params{};
  params.ircut = 0;
  // The refresh makes the screen ask for 8229; the answer's ircut of 0 then clears the infrared
  // button and its switch value.
  camera_->setStatus(qvt::kStatusOnline);
  Refresh(qvt::kStatusOnline);  // asks for 8229
  camera_->PlayAnswer(&qvt::QVTIpcParamDelegate::CameraParam, params);
  world_.driver().RunUntilIdle();
  EXPECT_FALSE(Get(Screen::kInfraredTag).selected());
  EXPECT_EQ(screen_->InfraredSwitch(), 0);
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(BatteryDBView, RecordingBlinksBothButtonsAndADropStoresItBeforeTheRestart) {
  QVT_REQUIRE_EGL();
  Playing();
  // The StartRecord call carries the picture's 640 x 360 and 15.
  Tap(Screen::kRecordTag);
  ASSERT_TRUE(screen_->isLocalRecording());
  const auto start = camera_->CallsOf("StartRecord");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_NE(start[0].find(" 640 360 15"), std::string::npos) << start[0];
  const bool before = Get(Screen::kRecordTag).selected();
  // Each kRecordBlink flips both record buttons together.
  world_.driver().Advance(Screen::kRecordBlink);
  EXPECT_NE(Get(Screen::kRecordTag).selected(), before);
  EXPECT_EQ(Get(Screen::kRecordTag).selected(), Get(Screen::kHRecordTag).selected());

  Clear();
  // Going offline stops and stores the recording before the restart, leaving one local-record
  // message for the device.
  Refresh(qvt::kStatusOffline);
  EXPECT_FALSE(screen_->isLocalRecording());
  const auto calls = camera_->Calls();
  const auto stop = std::find(calls.begin(), calls.end(), "StopRecord");
  const auto restart = std::find(calls.begin(), calls.end(), "Stop");
  ASSERT_NE(stop, calls.end());
  ASSERT_NE(restart, calls.end());
  EXPECT_LT(stop, restart) << "stored before the restart";
  qvt::MsgArray rows;
  world_.manager().GetDeviceMessageByMsgType(id_, qvt::kMsgLocalRecord, rows);
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_FALSE(Get(Screen::kRecordTag).selected());
  qvt::gl::Context::SetCurrent(nullptr);
}

// The four ways the leaving test closes the screen.
enum Way { kBack, kHangUp, kCloseNotice, kBackground };

class BatteryDBLeaving : public BatteryDBView, public ::testing::WithParamInterface<Way> {};

TEST_P(BatteryDBLeaving, StoresTheRecordingStopsEveryTimerAndClearsIsPlaying) {
  QVT_REQUIRE_EGL();
  const Way way = GetParam();
  // The hang-up way runs in landscape 1 and records with the bar's button after sliding the bar
  // in; the others record in portrait.
  Playing(way == kHangUp ? 1 : 0);
  if (way == kHangUp) {
    world_.driver().Tap(*screen_->RotateView());  // the bar slides in
    world_.driver().FinishAnimations();
    Tap(Screen::kHRecordTag);
  } else {
    Tap(Screen::kRecordTag);
  }
  ASSERT_TRUE(screen_->isLocalRecording());
  switch (way) {
    case kBack: world_.driver().PressBack(); break;
    case kHangUp: Tap(Screen::kQuitTag); break;
    case kCloseNotice: world_.notifications().Post(qvt::AppNotification::kCloseBatteryDBView); break;
    case kBackground: world_.notifications().Post(qvt::AppNotification::kEnterBackground); break;
  }
  world_.driver().FinishAnimations();
  world_.driver().RunUntilIdle();
  // Every way pops the screen, stores the recording as one message, hands calls back to the device
  // list and shuts each of recording, talk, audio and stream exactly once.
  EXPECT_FALSE(OnStack());
  EXPECT_FALSE(screen_->isLocalRecording());
  qvt::MsgArray rows;
  world_.manager().GetDeviceMessageByMsgType(id_, qvt::kMsgLocalRecord, rows);
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_EQ(camera_->isPlaying(), 0) << "the device list presents calls again";
  EXPECT_EQ(camera_->ImageDelegate(), nullptr);
  for (const char* call : {"StopRecord", "StopTalk", "CloseAudio", "CloseStream"}) EXPECT_EQ(Count(call), 1u) << call;
  EXPECT_FALSE(qvt::ui::Application::Shared().status_bar_hidden());
  // Nothing of the screen runs afterwards.
  Clear();
  // The blink state at the moment of leaving; no timer may flip it afterwards.
  const bool blink = Get(Screen::kRecordTag).selected();
  // Ten seconds of clock and two refreshes must reach neither the camera nor the screen's restart
  // count.
  world_.driver().Advance(10s);
  Refresh(qvt::kStatusOnline);
  Refresh(qvt::kStatusOffline);
  EXPECT_TRUE(camera_->Calls().empty());
  EXPECT_EQ(Get(Screen::kRecordTag).selected(), blink);
  EXPECT_EQ(screen_->restarts(), 0);
  qvt::gl::Context::SetCurrent(nullptr);
}

std::string WayName(const ::testing::TestParamInfo<Way>& info) {
  // Indexed by Way, so the names must stay in the enum's order.
  static const char* const kNames[] = {"Back", "HangUp", "CloseBatteryDBView", "EnterBackground"};
  return kNames[info.param];
}

// One run of the leaving test per way, each named by WayName.
INSTANTIATE_TEST_SUITE_P(Ways, BatteryDBLeaving, ::testing::Values(kBack, kHangUp, kCloseNotice, kBackground), WayName);

}  // namespace

namespace {

// Pictures of the main states, under build/pictures/liveview/, to look at.
TEST_F(BatteryDBView, PicturesOfTheMainStates) {
  QVT_REQUIRE_EGL();
  // Saved under the build's binary directory for viewing by hand; nothing is compared.
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "liveview";
  std::filesystem::create_directories(dir);
  Open();
  world_.driver().Advance(Screen::kLoadDelay);
  // Before any picture: the waiting state with the spinner.
  world_.driver().SavePicture(dir / "battery-db-waiting.png");
  Picture();
  world_.driver().Advance(Screen::kListenDelay);
  world_.driver().SavePicture(dir / "battery-db-portrait.png");
  Tap(Screen::kVoiceTag);
  world_.driver().SavePicture(dir / "battery-db-voice.png");
  Tap(Screen::kHideVoiceTag);
  // Landscape with the bar slid in and the intercom control on for the landscape shot, then the
  // resolution panel over it.
  Tap(Screen::kLandscapeTag);
  world_.driver().FinishAnimations();
  world_.driver().Tap(*screen_->RotateView());
  world_.driver().FinishAnimations();
  Tap(Screen::kHIntercomTag);
  world_.driver().SavePicture(dir / "battery-db-landscape.png");
  Tap(Screen::kResolutionTag);
  world_.driver().SavePicture(dir / "battery-db-resolution.png");
  qvt::gl::Context::SetCurrent(nullptr);
}

}  // namespace
