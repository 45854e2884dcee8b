// The doorbell's call screen and the wired doorbell's live view over fake
// cameras on a manual clock: hang-up and answer on both roads, the bell's
// slide, the battery devices' self-close, the event line, the rings; the
// live view's inert panel before a picture, door and talk, recording with
// the back item refused, the ways out, and one snapshot per picture.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "app/liveview/qvt_db_alarm_notice_controller.h"
#include "app/liveview/qvt_doorbell_controller.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/msg.h"
#include "platform/ui/application.h"
#include "platform/core/dispatch.h"
#include "platform/ui/sound.h"
#include "platform/ui/ui.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/liveview/test_pictures.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTDBAlarmNoticeController;
using qvt::QVTDoorbellController;
using qvt::ui::Point;
using screen_world::ScreenWorld;
using Call = QVTDBAlarmNoticeController;
using Live = QVTDoorbellController;

// The exact line the sound log gets for one ring; Rings counts only lines equal to it.
constexpr char kRing[] = "system doorbell.wav";

// Reads a set record's first four bytes as an int32 in host byte order; a record shorter than four
// bytes gives 0, so an empty record never reads as 1.
int32_t FirstInt(const std::vector<uint8_t>& record) {
  int32_t v = 0;
  if (record.size() >= 4) std::memcpy(&v, record.data(), 4);
  return v;
}

size_t Rings() {
  size_t n = 0;
  // Adding the bool counts each matching line as 1.
  for (const std::string& line : qvt::ui::SoundLog()) n += line == kRing;
  return n;
}

// Waits in real time until the ring jobs have played `n` rings in all.
bool AwaitRings(size_t n) {
  // Polls at most 500 times, 10 ms apart, so it gives up after about five seconds of real time;
  // the ring jobs run on the global queue, not on the manual clock.
  for (int i = 0; i < 500 && Rings() < n; ++i) std::this_thread::sleep_for(10ms);
  // Exactly `n`, so a ring too many fails as surely as one too few.
  return Rings() == n;
}

// ---------------------------------------------------------------- the call screen

class DoorbellCall : public ::testing::Test, public qvt::DBAlarmNoticeDelegate {
 protected:
  // Fresh here closes the last test's screen and checks that its ring jobs ended before the
  // fixture goes.
  ~DoorbellCall() override { Fresh(); }

  // Every screen gone, its rings ended, and a new world.
  void Fresh(ScreenWorld::Options options = {}) {
    // Close comes first: a ring job can sit blocked on the manual clock, and only a departed
    // screen lets it end without that clock, so waiting before closing could wait on it.
    Close();
    EXPECT_TRUE(qvt::ConcurrentQueue::Global().WaitIdle()) << "a ring outlived its screen";
    // The camera and root screen belong to the old world's devices and window, so they are dropped
    // before that world is.
    camera_.reset();
    root_.reset();
    // One world at a time: each installs its main loop.
    world_.reset();
    world_ = std::make_unique<ScreenWorld>(options);
    // Events from the last case must not leak into the next case's expectations.
    events_.clear();
  }

  // The call of a device of `type`: laid on the window (a wired doorbell,
  // as the app delegate does) or presented by a root screen (a battery
  // device, as the device list does).
  void Open(int32_t type, bool notice = false, std::optional<int32_t> warn = std::nullopt) {
    // A battery device's DID has parts of 3, 6 and 5 characters.
    const int32_t id =
        world_->AddDevice(type, "Front door", qvt::IsBatteryDeviceType(type) ? "BDR-000001-AAAAA" : "DOOR-000001-AAAAA");
    // AddDevice gives ids from 1 upward; anything lower means the device was not stored.
    ASSERT_GE(id, 1);
    camera_ = world_->devices().Camera(id);
    camera_->setStatus(qvt::kStatusOnline);
    // The notification is logged into the same list as the delegate calls, so a test can check
    // that CloseBatteryDBView comes before OpenDoorBellViewWith.
    world_->notifications().AddObserver(this, std::string(qvt::AppNotification::kCloseBatteryDBView),
                                       [this](const qvt::Notification&) { events_.push_back("CloseBatteryDBView"); });
    qvt::ScreenArgs args;
    args.index = 0;
    args.alarm = notice;
    // warn_type is set only when given, so the unset case stays apart from an explicit 0.
    if (warn) args.warn_type = *warn;
    args.services = &world_->services();
    args.delegates.db_alarm_notice = this;
    // The cast gives null if the factory builds some other screen type, which the next assert
    // catches.
    screen_ = std::dynamic_pointer_cast<Call>(qvt::MakeDoorbellCallScreen(args));
    ASSERT_NE(screen_, nullptr);
    root_ = std::make_shared<qvt::ui::ViewController>();
    world_->driver().SetRoot(root_);
    if (qvt::IsBatteryDeviceType(type)) {
      root_->PresentViewController(screen_, false);
    } else {
      world_->driver().window().AddSubview(screen_->view());
    }
    // Lets the appearance work run, such as layout and the start of the rings, before the test
    // acts.
    world_->driver().RunUntilIdle();
  }
  void Close() {
    // Without a screen there is nothing to undo, so Fresh and the destructor can call this after a
    // test already closed.
    if (!screen_) return;
    world_->notifications().RemoveObserver(this);
    // Only a battery device's call is presented; a wired one was added straight to the window, so
    // the next line removes that view in either case.
    if (root_ && root_->presented_view_controller()) root_->DismissViewController(false);
    screen_->view()->RemoveFromSuperview();
    screen_.reset();
    world_->driver().RunUntilIdle();
  }
  void OpenDoorBellViewWith(int32_t index, bool notice) override {
    events_.push_back("OpenDoorBellViewWith " + std::to_string(index) + " " + (notice ? "notice" : "call"));
  }
  void CloseDBAlarmNoticeView() override {
    // Logs how many set records the camera held when the delegate heard, which shows whether the
    // busy command went out before it.
    events_.push_back("CloseDBAlarmNoticeView after " + std::to_string(camera_->SetRecords().size()) + " sets");
  }
  bool Presented() const { return root_->presented_view_controller() != nullptr; }
  // Drags the bell by `dx` points and lets go.
  void SlideBell(double dx) {
    // Drag takes window points, so the bell's centre is converted out of its own bounds (nullptr
    // means the window).
    const Point from = screen_->ClockImage()->ConvertPointTo(screen_->ClockImage()->bounds().Center(), nullptr);
    world_->driver().Drag(from, {from.x + dx, from.y});
    world_->driver().RunUntilIdle();
  }

  std::unique_ptr<ScreenWorld> world_ = std::make_unique<ScreenWorld>();
  std::shared_ptr<fakes::FakeCamera> camera_;
  std::shared_ptr<qvt::ui::ViewController> root_;
  std::shared_ptr<Call> screen_;
  std::vector<std::string> events_;
};

// Runs a notice and then a plain call in fresh worlds; only the notice's hang-up writes a set
// record, and it is already there when the delegate is told.
TEST_F(DoorbellCall, AWiredDoorbellsHangUpSendsTheBusyCommandOnlyForANoticeAndBeforeTheDelegateHears) {
  for (const bool notice : {true, false}) {
    SCOPED_TRACE(notice ? "notice" : "plain call");
    Fresh();
    Open(qvt::kDeviceWiredDoorbell, notice);
    world_->driver().Tap(*screen_->HangUpImage());
    const auto records = camera_->SetRecords();
    if (notice) {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 10013 36"});
      // The single record's first int is 1.
      EXPECT_EQ(FirstInt(records[0]), 1);
      EXPECT_EQ(events_, std::vector<std::string>{"CloseDBAlarmNoticeView after 1 sets"});
    } else {
      EXPECT_TRUE(records.empty());
      EXPECT_EQ(events_, std::vector<std::string>{"CloseDBAlarmNoticeView after 0 sets"});
    }
    Close();
  }
}

// A wired call answers without any set record; a battery call also dismisses itself and cancels
// its close timer.
TEST_F(DoorbellCall, AnsweringPostsCloseBatteryDBViewFirstThenHandsTheCallOnAndABatteryScreenGoes) {
  Open(qvt::kDeviceWiredDoorbell, true);
  world_->driver().Tap(*screen_->AnswerImage());
  EXPECT_EQ(events_, (std::vector<std::string>{"CloseBatteryDBView", "OpenDoorBellViewWith 0 notice"}));
  EXPECT_TRUE(camera_->SetRecords().empty());
  Fresh();
  Open(qvt::kDeviceBatteryDoorbell);
  ASSERT_TRUE(Presented());
  EXPECT_TRUE(screen_->closeTimerArmed());
  world_->driver().Tap(*screen_->AnswerImage());
  // The dismissal is animated, so it is finished before Presented is checked.
  world_->driver().FinishAnimations();
  EXPECT_EQ(events_, (std::vector<std::string>{"CloseBatteryDBView", "OpenDoorBellViewWith 0 call"}));
  EXPECT_FALSE(Presented()) << "the battery device's call dismisses itself";
  EXPECT_FALSE(screen_->closeTimerArmed()) << "an answered call's close timer is cancelled";
}

TEST_F(DoorbellCall, TheBellSpringsBackShortOfAnIconAndHangsUpOrAnswersAtOrPastIt) {
  // The phone's layout on 320 points: the icons' centres are 120 points
  // either side of the bell's.
  struct Case {
    double dx;
    const char* event;  // nullptr: springs back
  };
  // 119 points stops one short of the hang-up icon at +120 and springs back; 120 and past hangs
  // up, and -120 and past answers, matching the icon centres checked below.
  const Case cases[] = {
      {60, nullptr}, {-60, nullptr}, {119, nullptr}, {120, "CloseDBAlarmNoticeView after 0 sets"},
      {200, "CloseDBAlarmNoticeView after 0 sets"}, {-120, "OpenDoorBellViewWith 0 call"},
      {-200, "OpenDoorBellViewWith 0 call"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("slide " + std::to_string(c.dx));
    Fresh();
    Open(qvt::kDeviceWiredDoorbell);
    // On 320 points the bell sits at 160, so the answer icon is at 40 and the hang-up icon at 280.
    ASSERT_DOUBLE_EQ(screen_->AnswerImage()->center().x - 160, -120);
    ASSERT_DOUBLE_EQ(screen_->HangUpImage()->center().x - 160, 120);
    SlideBell(c.dx);
    if (!c.event) {
      EXPECT_TRUE(events_.empty());
      world_->driver().FinishAnimations();
      // Once the spring-back animation ends, the bell is at the centre again and the recorded
      // offset is back to 0.
      EXPECT_DOUBLE_EQ(screen_->ClockImage()->center().x, 160);
      EXPECT_EQ(screen_->RecordOffset(), 0);
    } else {
      ASSERT_FALSE(events_.empty());
      EXPECT_EQ(events_.back(), c.event);
    }
    Close();
  }
}

TEST_F(DoorbellCall, ATabletGetsTheLargerBellAndIconsFartherOut) {
  struct Case {
    const char* model;
    qvt::ui::Size screen;
    double bell, icon, icon_offset;  // the icons' centres from the bell's
  };
  // On the iPad's 768 points the middle is 384, so the answer icon should sit at 194 and the
  // hang-up icon at 574; the bell's centre lies at 0.8 of the height, for example 454.4 on 568.
  const Case cases[] = {{"iPhone", {320, 568}, 60, 60, 120}, {"iPad", {768, 1024}, 100, 80, 190}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // The model is global and outlives a world, so it is put back to iPhone after the loop for the
    // tests that follow.
    qvt::ui::Device::Current().SetModel(c.model);
    ScreenWorld::Options options;
    options.screen = c.screen;
    Fresh(options);
    Open(qvt::kDeviceWiredDoorbell);
    const double mid = c.screen.width / 2;
    EXPECT_EQ(screen_->ClockImage()->frame().size, (qvt::ui::Size{c.bell, c.bell}));
    EXPECT_DOUBLE_EQ(screen_->ClockImage()->center().y, 0.8 * c.screen.height);
    EXPECT_EQ(screen_->AnswerImage()->frame().size, (qvt::ui::Size{c.icon, c.icon}));
    EXPECT_DOUBLE_EQ(screen_->AnswerImage()->center().x, mid - c.icon_offset);
    EXPECT_DOUBLE_EQ(screen_->HangUpImage()->center().x, mid + c.icon_offset);
    EXPECT_DOUBLE_EQ(screen_->HangUpImage()->center().y, screen_->ClockImage()->center().y);
    // A slide of exactly the icon offset reaches the hang-up icon on either layout.
    SlideBell(c.icon_offset);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0], "CloseDBAlarmNoticeView after 0 sets");
  }
  qvt::ui::Device::Current().SetModel("iPhone");
}

TEST_F(DoorbellCall, ABatteryDevicesCallClosesItselfAfterThirtySecondsAWiredOneNever) {
  Open(qvt::kDeviceBatteryCamera);
  // 100 ms short of the self-close time the call is still shown; the last 100 ms close it.
  world_->driver().Advance(Call::kSelfCloseTime - 100ms);
  EXPECT_TRUE(Presented());
  world_->driver().Advance(100ms);
  world_->driver().FinishAnimations();
  EXPECT_FALSE(Presented());
  // Neither the delegate nor the CloseBatteryDBView observer hears of a self-close.
  EXPECT_TRUE(events_.empty()) << "the host is not told";
  Fresh();
  Open(qvt::kDeviceWiredDoorbell);
  EXPECT_FALSE(screen_->closeTimerArmed());
  // Twice the self-close time with no timer armed, and the wired call is still on the window.
  world_->driver().Advance(2 * Call::kSelfCloseTime);
  EXPECT_NE(screen_->view()->window(), nullptr);
  EXPECT_TRUE(events_.empty());
}

TEST_F(DoorbellCall, TheEventLineShowsTheWarnTypesText) {
  struct Case {
    std::optional<int32_t> warn;
    const char* key;
  };
  // The unset case and 0 give the same text; 2, 5 and -1 have no text at all.
  const Case cases[] = {{std::nullopt, "loc_DoorbellCall"}, {0, "loc_DoorbellCall"}, {1, "loc_DoorbellPirAlarm"},
                        {2, ""}, {3, "loc_DoorbellLowBat"}, {4, "loc_TamperAlarm"}, {5, ""}, {-1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warn ? std::to_string(*c.warn) : "unset");
    Fresh();
    Open(qvt::kDeviceBatteryDoorbell, false, c.warn);
    ASSERT_NE(screen_->WarnLabel(), nullptr);
    EXPECT_EQ(screen_->WarnLabel()->text(), *c.key ? qvt::ui::Localized(c.key) : std::string());
    // Catches a real key whose translation comes back empty, which would otherwise pass the line
    // above on two empty strings.
    EXPECT_FALSE(screen_->WarnLabel()->text().empty() && *c.key);
    Close();
  }
}

TEST_F(DoorbellCall, EachAppearanceRingsThreeTimesOnePointFourSecondsApart) {
  qvt::ui::ClearSoundLog();
  Open(qvt::kDeviceWiredDoorbell);
  for (size_t ring = 1; ring <= 3; ++ring) {
    ASSERT_TRUE(AwaitRings(ring)) << "ring " << ring;
    // Waits until the ring job is blocked on the manual clock, so the advances below reach its
    // wait and not an earlier point.
    ASSERT_TRUE(world_->clock().AwaitBlocked(1));
    // Advancing 1 ms short of the interval must not release the next ring; the last 1 ms does.
    world_->driver().Advance(Call::kRingInterval - 1ms);
    EXPECT_EQ(Rings(), ring) << "not before 1.4 s";
    world_->driver().Advance(1ms);
  }
  // After the third ring the job ends by itself, so the queue goes idle with exactly three rings.
  ASSERT_TRUE(qvt::ConcurrentQueue::Global().WaitIdle());
  EXPECT_EQ(Rings(), 3u);

  // Off the window and back: another appearance, three more rings.
  screen_->view()->RemoveFromSuperview();
  world_->driver().window().AddSubview(screen_->view());
  world_->driver().RunUntilIdle();
  // Re-adding the view counts as a second appearance and starts a new ring job.
  EXPECT_EQ(screen_->ringsStarted(), 2);
  ASSERT_TRUE(AwaitRings(4));
  ASSERT_TRUE(world_->clock().AwaitBlocked(1));
  // A screen that goes cuts its ring short: the job ends without the clock.
  Close();
  EXPECT_TRUE(qvt::ConcurrentQueue::Global().WaitIdle());
  // The fourth ring's job was blocked on the clock when the screen closed, yet it ended without a
  // fifth ring.
  EXPECT_EQ(Rings(), 4u);
}

// ---------------------------------------------------------------- the wired doorbell's live view

const std::vector<std::vector<int32_t>> kSDPreset = {{12, 15}, {19, 384}, {22, 0}};

class WiredDoorbell : public ::testing::Test, public qvt::DoorbellDelegate {
 protected:
  // Closes the screen if the test did not, then checks that its queued work finished.
  ~WiredDoorbell() override {
    Close();
    EXPECT_TRUE(qvt::ConcurrentQueue::Global().WaitIdle());
  }
  void SetUp() override {
    id_ = world_.AddDevice(qvt::kDeviceWiredDoorbell, "Front door", "DOOR-000001-AAAAA");
    ASSERT_GE(id_, 1);
    camera_ = world_.devices().Camera(id_);
    camera_->setStatus(qvt::kStatusOnline);
    qvt::ScreenArgs args;
    args.index = 0;
    // The screen opens as a notice; the door test relies on isNotice starting true.
    args.alarm = true;
    args.services = &world_.services();
    args.delegates.doorbell = this;
    screen_ = std::dynamic_pointer_cast<Live>(qvt::MakeWiredDoorbellLiveView(args));
    ASSERT_NE(screen_, nullptr);
    world_.LayOver(screen_->view());
  }
  void CloseDoorbellView() override {
    // Records how many times StopRecord had been called when the host was asked to close, so a
    // test can tell whether a recording was stored first.
    closes_.push_back(std::to_string(camera_->CountOf("StopRecord")) + " stops");
    Close();
  }
  void Close() { screen_world::TakeOff(screen_); }
  // A flat 640 x 360 frame delivered from a worker thread; the driver then runs until idle before
  // the caller checks the screen.
  void Picture(int width = 640, int height = 360) {
    const auto yuv = qvt::testing::FlatPicture(width, height, 180, 100, 160);
    fakes::OnWorkerThread([&] { camera_->PlayPicture(yuv.data(), width, height); });
    world_.driver().RunUntilIdle();
  }
  void Playing() {
    Picture();
    ASSERT_TRUE(screen_->isBellPlaying());
    // Clears the calls made while opening, so CallsOf in the test sees only the test's own
    // actions.
    camera_->ClearCalls();
  }
  // Counts the messages of one type stored for this device.
  size_t Stored(int32_t type) {
    qvt::MsgArray msgs;
    world_.manager().GetDeviceMessageByMsgType(id_, type, msgs);
    return msgs.size();
  }

  ScreenWorld world_;
  int32_t id_ = 0;
  std::shared_ptr<fakes::FakeCamera> camera_;
  std::shared_ptr<Live> screen_;
  std::vector<std::string> closes_;
};

TEST_F(WiredDoorbell, OpensStreamOneWithTheSDPresetAndKeepsThePanelInertBeforeThePicture) {
  // The screen opens stream 1 and writes three controls, read as each record's first two int32s,
  // with two 300 ms sleeps logged by the world.
  EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 1"});
  std::vector<std::vector<int32_t>> controls;
  for (const auto& r : camera_->SetRecords()) {
    int32_t p[2];
    std::memcpy(p, r.data(), 8);
    controls.push_back({p[0], p[1]});
  }
  EXPECT_EQ(controls, kSDPreset);
  EXPECT_EQ(world_.Sleeps(), (std::vector<qvt::Duration>{300ms, 300ms}));
  EXPECT_EQ(camera_->ImageDelegate(), screen_->pictureReceiver());
  camera_->ClearCalls();
  // A baseline for set records, taken after the opening calls were cleared.
  const size_t sets = camera_->SetRecords().size();

  world_.driver().Tap(*screen_->DoorButton());
  world_.driver().Tap(*screen_->SnapshotButton());
  world_.driver().Tap(*screen_->RecordButton());
  world_.driver().Tap(*screen_->Talkback());
  // Waits for queued work and then ten seconds of clock, so any delayed action from the taps would
  // have reached the camera.
  ASSERT_TRUE(qvt::ConcurrentQueue::Global().WaitIdle());
  world_.driver().Advance(10s);
  EXPECT_TRUE(camera_->Calls().empty());
  EXPECT_EQ(camera_->SetRecords().size(), sets);
  EXPECT_FALSE(screen_->DoorButton()->selected());
  EXPECT_EQ(screen_->RecordAnimation(), nullptr);
  // With no picture the spinner keeps turning, since nothing reopens the stream.
  EXPECT_TRUE(screen_->activity()->IsAnimating()) << "no reopen: the spinner keeps turning";
}

TEST_F(WiredDoorbell, TheDoorSendsOneOrZeroAndNothingWhileTalking) {
  QVT_REQUIRE_EGL();
  Playing();
  const size_t sets = camera_->SetRecords().size();
  world_.driver().Tap(*screen_->Talkback());
  EXPECT_TRUE(screen_->isTalking());
  EXPECT_TRUE(screen_->Talkback()->IsAnimating());
  // While talking, a door tap writes nothing and leaves the button unselected.
  world_.driver().Tap(*screen_->DoorButton());
  EXPECT_EQ(camera_->SetRecords().size(), sets) << "the door while talking";
  EXPECT_FALSE(screen_->DoorButton()->selected());
  world_.driver().Tap(*screen_->Talkback());
  EXPECT_FALSE(screen_->isTalking());
  EXPECT_EQ(camera_->CallsOf("StartTalk").size(), 1u);
  EXPECT_EQ(camera_->CallsOf("StopTalk").size(), 1u);

  ASSERT_TRUE(screen_->isNotice());
  // Two taps toggle the door: the first writes 1, the second 0, both under the same SetParam pair.
  world_.driver().Tap(*screen_->DoorButton());
  world_.driver().Tap(*screen_->DoorButton());
  auto records = camera_->SetRecords();
  ASSERT_EQ(records.size(), sets + 2);
  EXPECT_EQ(camera_->CallsOf("SetParam"), (std::vector<std::string>{"SetParam 10006 4", "SetParam 10006 4"}));
  EXPECT_EQ(FirstInt(records[sets]), 1);
  EXPECT_EQ(FirstInt(records[sets + 1]), 0);
  EXPECT_FALSE(screen_->isNotice()) << "opening the door clears the notice";
  // Releases the GL context from this thread before the fixture closes the screen.
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(WiredDoorbell, BackDuringARecordingWarnsAndStaysThenLeavesOnceItIsStored) {
  QVT_REQUIRE_EGL();
  Playing();
  world_.driver().Tap(*screen_->RecordButton());
  ASSERT_TRUE(screen_->isRecording());
  const auto starts = camera_->CallsOf("StartRecord");
  ASSERT_EQ(starts.size(), 1u);
  // The recording takes the picture's 640 x 360 size from Picture.
  EXPECT_TRUE(starts[0].ends_with(" 640 360 15")) << starts[0];
  ASSERT_NE(screen_->RecordAnimation(), nullptr);
  EXPECT_TRUE(screen_->RecordAnimation()->IsAnimating());
  EXPECT_EQ(screen_->RecordAnimation()->frame(), screen_->RecordButton()->frame());

  // Back while recording keeps the screen and shows the warning instead of closing.
  world_.driver().PressBack();
  EXPECT_TRUE(closes_.empty());
  EXPECT_FALSE(screen_->Warn()->hidden());
  EXPECT_EQ(screen_->Warn()->text(), "Please stop recording first");
  // Seen on the screen as it fades.
  world_.driver().Advance(300ms);
  // 300 ms in, the fading warning is still mostly opaque.
  EXPECT_GT(screen_->Warn()->PresentedLook().alpha, 0.6);
  EXPECT_TRUE(screen_->Warn()->IsDescendantOf(screen_->view().get()));
  {
    const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "liveview";
    std::filesystem::create_directories(dir);
    world_.driver().SavePicture(dir / "wired_doorbell_stop_recording_first.png");
  }
  world_.driver().Advance(700ms);
  // A second back press during the fade gives the same warning and still no close.
  world_.driver().PressBack();  // while it fades: the same warning
  world_.driver().Advance(1s);
  world_.driver().FinishAnimations();
  EXPECT_TRUE(screen_->Warn()->hidden());
  // Once hidden, the warning's alpha is back at 1 for its next showing.
  EXPECT_EQ(screen_->Warn()->alpha(), 1);
  EXPECT_TRUE(closes_.empty());

  // Tapping the recording animation stops the recording and stores it as one local record.
  world_.driver().Tap(*screen_->RecordAnimation());
  EXPECT_FALSE(screen_->isRecording());
  EXPECT_EQ(screen_->RecordAnimation(), nullptr);
  EXPECT_EQ(Stored(qvt::kMsgLocalRecord), 1u);
  world_.driver().PressBack();
  // Back now closes, and StopRecord had been called once by then.
  EXPECT_EQ(closes_, std::vector<std::string>{"1 stops"});
}

TEST_F(WiredDoorbell, AStatusOtherThanOnlineStoresTheRecordingThenCloses) {
  QVT_REQUIRE_EGL();
  Playing();
  world_.driver().Tap(*screen_->RecordButton());
  ASSERT_TRUE(screen_->isRecording());
  // While the device stays online, a refresh leaves the screen open.
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  EXPECT_TRUE(closes_.empty()) << "online: the screen stays";
  camera_->setStatus(qvt::kStatusOffline);
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  // A second refresh after the close adds no second close.
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  EXPECT_EQ(closes_, std::vector<std::string>{"1 stops"}) << "stored first, then closed once";
  EXPECT_EQ(Stored(qvt::kMsgLocalRecord), 1u);
  EXPECT_EQ(camera_->CountOf("CloseStream"), 1u);
  // Closing also closes the stream once and detaches the picture receiver from the camera.
  EXPECT_EQ(camera_->ImageDelegate(), nullptr);
}

TEST_F(WiredDoorbell, TheBackgroundClosesItAndTwoSnapshotTapsOnOnePictureStoreOne) {
  QVT_REQUIRE_EGL();
  Playing();
  world_.driver().Tap(*screen_->SnapshotButton());
  // Two taps on one picture capture and store a single snapshot; a new picture allows the next
  // one.
  world_.driver().Tap(*screen_->SnapshotButton());
  ASSERT_TRUE(qvt::ConcurrentQueue::Global().WaitIdle());
  world_.driver().RunUntilIdle();
  EXPECT_EQ(camera_->CountOf("CapturePictures"), 1u);
  EXPECT_EQ(Stored(qvt::kMsgSnapshot), 1u);
  Picture();
  world_.driver().Tap(*screen_->SnapshotButton());
  ASSERT_TRUE(qvt::ConcurrentQueue::Global().WaitIdle());
  world_.driver().RunUntilIdle();
  EXPECT_EQ(camera_->CountOf("CapturePictures"), 2u);
  EXPECT_EQ(Stored(qvt::kMsgSnapshot), 2u);

  // Going to the background closes the view without any recording having been stopped.
  world_.notifications().Post(qvt::AppNotification::kEnterBackground);
  EXPECT_EQ(closes_, std::vector<std::string>{"0 stops"});
}

}  // namespace
