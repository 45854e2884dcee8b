// The camera live view over fake cameras on a manual clock: the stream's
// open and retry, the first picture (watch-mode mark, fit), status changes,
// leaving and the teardown, the stream presets with their pauses, the
// picture controls and the bars, panels, talk, pan and tilt, presets and
// gestures.
#include "app/liveview/qvt_camera_video_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/ui/ui.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/scoped_language.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/liveview/camera_live_view_fixture.h"
#include "tests/app/liveview/test_pictures.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTCameraVideoController;
using qvt::ui::Button;
using qvt::ui::Rect;
using screen_world::ScreenWorld;
using Screen = QVTCameraVideoController;

// One camera-control record as the tests read it: the two 32-bit integers at the start of a record
// the fake camera was sent.
struct Control {
  int32_t param;
  int32_t value;
  bool operator==(const Control&) const = default;
};
// Lets gtest print a Control as "{param, value}" when a comparison of vectors of them fails.
std::ostream& operator<<(std::ostream& out, const Control& c) {
  return out << "{" << c.param << ", " << c.value << "}";
}

// The camera-control records a fake was sent, from the `first` on.
std::vector<Control> Controls(const fakes::FakeCamera& camera, size_t first = 0) {
  std::vector<Control> out;
  const auto records = camera.SetRecords();
  for (size_t i = first; i < records.size(); ++i) {
    // Only records exactly 72 bytes long are decoded as controls; any other record the fake holds
    // is skipped and does not shift the indices the callers pass as `first`.
    if (records[i].size() != 72) continue;
    Control c{};
    // memcpy reads the integers from the raw bytes in host byte order without relying on the
    // buffer's alignment: bytes 0-3 give the param and bytes 4-7 the value.
    std::memcpy(&c.param, records[i].data(), 4);
    std::memcpy(&c.value, records[i].data() + 4, 4);
    out.push_back(c);
  }
  return out;
}

// The three controls the SD stream preset sends, in order; several tests expect them after each
// open of stream 1.
const std::vector<Control> kSDPreset = {{12, 15}, {19, 384}, {22, 0}};

class CameraLiveView : public liveview_test::CameraLiveViewTest {
 protected:
  // The "%d/255" label beside a slider.
  std::string SliderLabel(int tag) {
    // Walks the slider's siblings and takes the first Label found; an empty string comes back when
    // the slider's parent holds no label.
    for (const auto& v : screen_->view()->ViewWithTag(tag)->superview()->subviews()) {
      if (auto* label = dynamic_cast<qvt::ui::Label*>(v.get())) return label->text();
    }
    return {};
  }
  // The number of calls with this name that the fake camera recorded.
  size_t Count(std::string_view call) const { return camera_->CountOf(call); }
};

TEST_F(CameraLiveView, ASilentStreamIsReopenedEightTimesTwoSecondsApartWithTheSDPreset) {
  Open();
  // Loading asks for the parameters once, before any stream is opened.
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8229"});
  EXPECT_EQ(Count("OpenStream"), 0u) << "the stream opens 0.2 s after the load";
  // After kOpenDelay the first open of stream 1 sends the SD preset, whose two pauses of 300 ms
  // are taken as sleeps on the world's clock.
  world_.driver().Advance(Screen::kOpenDelay);
  EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 1"});
  EXPECT_EQ(Controls(*camera_), kSDPreset);
  EXPECT_EQ(world_.Sleeps(), (std::vector<qvt::Duration>{300ms, 300ms}));
  ASSERT_NE(screen_->pictureReceiver(), nullptr);
  EXPECT_EQ(camera_->ImageDelegate(), screen_->pictureReceiver());

  // The reopens' times on the clock (the presets' pauses move it too).
  std::vector<qvt::Clock::TimePoint> reopens;
  // 250 steps of 100 ms give 25 s of driver time, enough for eight reopens 2 s apart plus the 600
  // ms of preset pauses each one adds. The time is taken before the step because the reopen
  // happens during the advance.
  for (int step = 0; step < 250; ++step) {
    const qvt::Clock::TimePoint before = world_.clock().Now();
    const size_t count = Count("OpenStream");
    world_.driver().Advance(100ms);
    if (Count("OpenStream") > count) reopens.push_back(before);
  }
  // Exactly kMaxReopens reopens are seen, so the retry stops by itself while the stream is still
  // silent.
  ASSERT_EQ(reopens.size(), static_cast<size_t>(Screen::kMaxReopens));
  for (size_t i = 1; i < reopens.size(); ++i) {
    const double apart = std::chrono::duration<double>(reopens[i] - reopens[i - 1]).count();
    EXPECT_NEAR(apart, 2.0, 0.1) << "reopen " << i + 1;
  }
  // 9 opens are the first open plus 8 reopens; each reopen closes the old stream first, hence 8
  // closes; each open sends the three-step preset, so 27 control records.
  EXPECT_EQ(Count("OpenStream"), 9u);
  EXPECT_EQ(Count("CloseStream"), 8u);
  EXPECT_EQ(Controls(*camera_).size(), 9u * 3);
  // The screen's own count matches the eight reopens.
  EXPECT_EQ(screen_->Count(), 8);
  EXPECT_FALSE(screen_->retrying());
  EXPECT_TRUE(screen_->activity()->IsAnimating()) << "the spinner still turns";
}

TEST_F(CameraLiveView, APictureBetweenTicksStopsTheRetryWithoutAnotherReopen) {
  QVT_REQUIRE_EGL();
  Open();
  world_.driver().Advance(Screen::kOpenDelay);
  // At 2 s after the open the first reopen has happened, so two opens are on record before the
  // picture arrives.
  world_.driver().Advance(2s);
  ASSERT_EQ(Count("OpenStream"), 2u);
  Picture(640, 360);
  EXPECT_TRUE(screen_->isPlaying());
  // The picture starts playback at once, but the retry flag only drops when the 2 s timer next
  // fires and sees the picture.
  EXPECT_TRUE(screen_->retrying()) << "the timer stops at its next tick";
  world_.driver().Advance(2s);
  EXPECT_FALSE(screen_->retrying());
  // Ten more seconds bring no further open: the retry ended without the reopen it would have made
  // at that tick.
  world_.driver().Advance(10s);
  EXPECT_EQ(Count("OpenStream"), 2u);
  EXPECT_FALSE(screen_->activity()->IsAnimating());
  EXPECT_EQ(screen_->CameraWidth(), 640);
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(CameraLiveView, TheFirstPictureMarksTheWatchModeByWidthAndIsFittedToTheContainer) {
  QVT_REQUIRE_EGL();
  struct Case {
    int width, height;
    int selected;  // the watch-mode button marked
    Rect frame;    // in the 568 x 320 landscape area
  };
  // Worked fits in 568 x 320: 1280x720 scales by 568/1280 to 568 x 319.5, centred at y = 0.25;
  // 640x480 scales by 320/480 to 426.67 wide, centred at x = 70.67; 704x576 becomes 391.11 wide at
  // x = 88.44; 512x320 keeps its size at x = 28.
  const Case cases[] = {
      {1280, 720, Screen::kHDTag, {0, 0.25, 568, 319.5}},
      {704, 576, Screen::kHDTag, {88.44, 0, 391.11, 320}},  // as built
      {640, 480, Screen::kSDTag, {70.67, 0, 426.67, 320}},
      {320, 180, Screen::kFluentTag, {0, 0.25, 568, 319.5}},
      // Wider than 1.5 but narrower than the screen: a fixed 1.5 would
      // make it 355 points high on a 320-point screen.
      {512, 320, Screen::kHDTag, {28, 0, 512, 320}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Each case builds its own world and screen so that every picture is the first one that screen
    // sees.
    ScreenWorld world;
    world.AddDevice(qvt::kDeviceCamera, "Porch", "CAM-000001-AAAAA");
    auto camera = world.devices().Camera(1);
    auto screen = std::make_shared<Screen>(world.services());
    screen->setIndex(0);
    world.driver().SetRoot(std::make_shared<qvt::ui::ViewController>());
    world.driver().window().AddSubview(screen->view());
    world.driver().Advance(Screen::kOpenDelay);
    const auto yuv = qvt::testing::FlatPicture(c.width, c.height, 180, 100, 160);
    // The picture is played from a worker thread, as a real decoder would deliver it; RunUntilIdle
    // then lets the main loop handle it before anything is checked.
    fakes::OnWorkerThread([&] { camera->PlayPicture(yuv.data(), c.width, c.height); });
    world.driver().RunUntilIdle();
    ASSERT_TRUE(screen->isPlaying());
    // Exactly one of the three watch-mode buttons is marked, the one the case names.
    for (const int tag : {Screen::kHDTag, Screen::kSDTag, Screen::kFluentTag}) {
      auto button = screen->view()->ViewWithTag<Button>(tag);
      EXPECT_EQ(button->selected(), c.selected == tag) << "button " << tag;
    }
    const Rect frame = screen->video_host()->frame();
    EXPECT_NEAR(frame.x(), c.frame.x(), 0.01);
    EXPECT_NEAR(frame.y(), c.frame.y(), 0.01);
    EXPECT_NEAR(frame.width(), c.frame.width(), 0.01);
    EXPECT_NEAR(frame.height(), c.frame.height(), 0.01);
    // The view is taken out of the window and the screen released before the next case builds a
    // new world.
    screen->view()->RemoveFromSuperview();
    screen.reset();
  }
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(CameraLiveView, ALostConnectionClosesTheScreenOfAMainsCamera) {
  Open(qvt::kDeviceCamera);
  // A refresh while the camera is still online leaves the screen open.
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  EXPECT_EQ(removed_, 0) << "still online";
  // Once the camera is offline, the next refresh closes the screen of a mains camera, and the
  // fixture's screen pointer is cleared.
  camera_->PlayStatus(qvt::kStatusOffline);
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  EXPECT_EQ(removed_, 1);
  EXPECT_EQ(screen_, nullptr);
}

TEST_F(CameraLiveView, ABatteryCameraIsRestartedOnceThroughTheDeviceModelAndReopenedOnline) {
  Open(qvt::kDeviceBatteryCamera);
  world_.driver().Advance(Screen::kOpenDelay);
  // The open's background work is waited for before the calls are cleared, so that only the
  // restart's calls are counted.
  ASSERT_TRUE(world_.manager().WaitIdle());
  camera_->ClearCalls();
  camera_->PlayStatus(qvt::kStatusDisconnected);
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  // Two refreshes while disconnected still make one restart, which is a single Stop and a single
  // Start.
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  ASSERT_TRUE(world_.manager().WaitIdle());
  EXPECT_EQ(screen_->restarts(), 1) << "one restart pending at a time";
  EXPECT_EQ(camera_->CallsOf("Stop").size(), 1u);
  EXPECT_EQ(camera_->CallsOf("Start").size(), 1u);
  EXPECT_EQ(removed_, 0) << "the view stays";

  camera_->ClearCalls();
  // Records sent before the camera comes back are skipped, so only the reopen's preset is
  // compared.
  const size_t first = camera_->SetRecords().size();
  // Back online, a refresh reopens stream 1 with the SD preset at once, with no kOpenDelay wait.
  camera_->PlayStatus(qvt::kStatusOnline);
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 1"});
  EXPECT_EQ(Controls(*camera_, first), kSDPreset);
  // Down again: another restart.
  camera_->PlayStatus(qvt::kStatusTimeout);
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  EXPECT_EQ(screen_->restarts(), 2);
  ASSERT_TRUE(world_.manager().WaitIdle());
}

TEST_F(CameraLiveView, BackClosesAfterAPauseAndTheTeardownLeavesNoDeviceCallOrTimer) {
  QVT_REQUIRE_EGL();
  Playing();
  // Listening is turned on first so that the teardown has audio and talk to stop.
  Tap(Screen::kListenTag);
  world_.driver().Tap("Button[loc_Back]");
  // 300 ms after Back the screen is still there; it goes within the next 100 ms.
  world_.driver().Advance(300ms);
  EXPECT_EQ(removed_, 0);
  camera_->ClearCalls();
  world_.driver().Advance(100ms);
  EXPECT_EQ(removed_, 1);
  // The teardown closes audio, stops talk and closes the stream in that order, then drops the
  // image and parameter delegates.
  EXPECT_EQ(camera_->Calls(), (std::vector<std::string>{"CloseAudio", "StopTalk", "CloseStream"}));
  EXPECT_EQ(camera_->ImageDelegate(), nullptr);
  EXPECT_EQ(camera_->IpcParamDelegate(), nullptr);

  camera_->ClearCalls();
  // After the teardown, notifications, a status change and 30 s of clock reach no device and leave
  // no timer pending on the loop.
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  world_.notifications().Post(qvt::AppNotification::kEnterBackground);
  camera_->PlayStatus(qvt::kStatusOffline);
  world_.driver().Advance(30s);
  EXPECT_TRUE(camera_->Calls().empty());
  EXPECT_EQ(world_.loop().PendingCount(), 0u);
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(CameraLiveView, EnterBackgroundClosesAtOnce) {
  Open();
  // Going to the background removes the screen at once, with no pause and no need for a picture.
  world_.notifications().Post(qvt::AppNotification::kEnterBackground);
  EXPECT_EQ(removed_, 1);
}

TEST(StreamPresets, SendTheirStepsWithPausesAndHDAsksLessOverARelay) {
  struct Case {
    qvt::StreamMode mode;
    int32_t p2p_mode;
    std::vector<Control> steps;
    std::vector<qvt::Duration> pauses;
  };
  // HD's second step depends on the P2P mode: 512 in mode 6 and 1024 in mode 7. SD pauses 300 ms
  // between steps and the others pause 100 ms; the two pauses fall between the three steps.
  const Case cases[] = {
      {qvt::StreamMode::kHD, 6, {{6, 20}, {13, 512}, {21, 0}}, {100ms, 100ms}},
      {qvt::StreamMode::kHD, 7, {{6, 20}, {13, 1024}, {21, 0}}, {100ms, 100ms}},
      {qvt::StreamMode::kSD, 6, kSDPreset, {300ms, 300ms}},
      {qvt::StreamMode::kFluent, 7, {{17, 10}, {20, 128}, {23, 0}}, {100ms, 100ms}},
  };
  for (const Case& c : cases) {
    fakes::FakeCamera camera(1);
    camera.setP2PMode(c.p2p_mode);
    std::vector<qvt::Duration> pauses;
    // The pause callback stands in for the sleep and records each duration; returning true lets
    // the preset go on to the next step.
    qvt::SendStreamPreset(camera, c.mode, [&](qvt::Duration d) {
      pauses.push_back(d);
      return true;
    });
    EXPECT_EQ(Controls(camera), c.steps);
    EXPECT_EQ(pauses, c.pauses);
    // Each step goes out as one SetParam call of the same form, three in all.
    EXPECT_EQ(camera.CallsOf("SetParam"), std::vector<std::string>(3, "SetParam 8230 72"));
  }
  // The relay test is made when step 2 is built.
  fakes::FakeCamera camera(1);
  camera.setP2PMode(7);
  // The pause before step 2 switches the fake from mode 7 to mode 6, so step 2 reads the mode
  // after that change and sends 512.
  qvt::SetHDValue(camera, [&](qvt::Duration) {
    camera.setP2PMode(6);
    return true;
  });
  EXPECT_EQ(Controls(camera)[1], (Control{13, 512}));
}

TEST_F(CameraLiveView, TheWatchModeSwitchesTheStreamUnlessAlreadySelected) {
  QVT_REQUIRE_EGL();
  Playing(qvt::kDeviceCamera, 640, 360);
  Tap(Screen::kListenTag);
  Tap(Screen::kResolutionTag);
  // The resolution panel is open, so the watch-mode rows can be tapped.
  ASSERT_TRUE(screen_->BeforeView() && screen_->BeforeView()->IsShown());
  camera_->ClearCalls();
  const size_t records = camera_->SetRecords().size();
  // The stream is 640 wide, so SD is already marked and tapping it sends nothing.
  Tap(Screen::kSDTag);
  EXPECT_TRUE(camera_->Calls().empty()) << "SD is marked already";
  Tap(Screen::kFluentTag);
  // Fluent closes the current stream and opens stream 2, then sends the fluent preset.
  EXPECT_EQ(camera_->CallsOf("CloseStream").size(), 1u);
  EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 2"});
  EXPECT_EQ(Controls(*camera_, records), (std::vector<Control>{{17, 10}, {20, 128}, {23, 0}}));
  EXPECT_TRUE(Get(Screen::kFluentTag).selected());
  EXPECT_FALSE(Get(Screen::kSDTag).selected());
  EXPECT_FALSE(screen_->view()->ViewWithTag(Screen::kFluentTag)->IsShownInTree()) << "the panel closes";
  // The switch turns listening off and hides the talk button that listening had shown.
  EXPECT_FALSE(Get(Screen::kListenTag).selected()) << "the new stream starts without sound";
  EXPECT_FALSE(screen_->view()->ViewWithTag(Screen::kTalkTag)->IsShown());
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(CameraLiveView, SlidersMirrorAndInfraredSendTheirSettingsAndReadBack) {
  QVT_REQUIRE_EGL();
  Playing();
  // The answer to the load's request is taken.
  tag_STRU_CAMERA_PARAMS params{};
  params.vbright = 90;
  params.vcontrast = 40;
  // This answer replies to the request made on load, so it is applied: the contrast and its label
  // become 40.
  camera_->PlayAnswer(&qvt::QVTIpcParamDelegate::CameraParam, params);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(screen_->Contrast(), 40);
  EXPECT_EQ(SliderLabel(Screen::kContrastSliderTag), "40/255");
  size_t first = camera_->SetRecords().size();
  // Brightness at 200.7: the label shows 200, the release sends {1, 200}
  // and the parameters are asked again a second later.
  Tap(Screen::kBrightnessTag);
  auto& slider = world_.driver().Get<qvt::ui::Slider>("#" + std::to_string(Screen::kBrightnessSliderTag));
  // The fractional value is cut to 200 for both the label and the control sent.
  slider.SetValue(200.7);
  slider.SendActionsForControlEvents(qvt::ui::ControlEvent::kValueChanged);
  EXPECT_EQ(SliderLabel(Screen::kBrightnessSliderTag), "200/255");
  // The control goes out only on release; the read-back comes one second later, at 1000 ms and not
  // at 900 ms.
  slider.SendActionsForControlEvents(qvt::ui::ControlEvent::kTouchUpInside);
  EXPECT_EQ(Controls(*camera_, first), (std::vector<Control>{{1, 200}}));
  world_.driver().Advance(900ms);
  EXPECT_EQ(Count("GetParam"), 0u);
  world_.driver().Advance(100ms);
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8229"});
  params.vbright = 200;
  camera_->PlayAnswer(&qvt::QVTIpcParamDelegate::CameraParam, params);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(screen_->Brightness(), 200);

  // Mirror: from both buttons' states.
  camera_->ClearCalls();
  first = camera_->SetRecords().size();
  // The mirror value is built from both buttons' states: left-right alone gives 2, both give 3,
  // up-down alone gives 1, neither gives 0.
  for (const int tag : {Screen::kMirrorLeftRightTag, Screen::kMirrorUpDownTag, Screen::kMirrorLeftRightTag,
                        Screen::kMirrorUpDownTag}) {
    Tap(tag);
  }
  EXPECT_EQ(Controls(*camera_, first), (std::vector<Control>{{5, 2}, {5, 3}, {5, 1}, {5, 0}}));
  EXPECT_EQ(Count("GetParam"), 0u) << "no read-back after the mirror";

  // Infrared: open sends {14, 1} once; pressed again it gives way to close.
  first = camera_->SetRecords().size();
  Tap(Screen::kInfraredTag);
  Tap(Screen::kInfraredOpenTag);
  EXPECT_TRUE(Get(Screen::kInfraredOpenTag).selected());
  EXPECT_FALSE(Get(Screen::kInfraredCloseTag).selected());
  // Pressing Open again marks Close instead but sends no second control: only {14, 1} is on
  // record.
  Tap(Screen::kInfraredOpenTag);
  EXPECT_FALSE(Get(Screen::kInfraredOpenTag).selected());
  EXPECT_TRUE(Get(Screen::kInfraredCloseTag).selected());
  EXPECT_EQ(Controls(*camera_, first), (std::vector<Control>{{14, 1}}));
  // The infrared change asks for the parameters one second later, as the slider did.
  world_.driver().Advance(1s);
  EXPECT_EQ(Count("GetParam"), 1u);

  // The answers: taken while a request is out, then applied.
  params.vbright = 90;
  params.vcontrast = 40;
  params.flip = 3;
  params.ircut = 1;
  // This answer meets the infrared's request, so flip 3 marks both mirror buttons, ircut 1 marks
  // Open, and the infrared button shows the night image.
  camera_->PlayAnswer(&qvt::QVTIpcParamDelegate::CameraParam, params);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(screen_->Brightness(), 90);
  EXPECT_TRUE(Get(Screen::kMirrorLeftRightTag).selected());
  EXPECT_TRUE(Get(Screen::kMirrorUpDownTag).selected());
  EXPECT_TRUE(Get(Screen::kInfraredOpenTag).selected());
  EXPECT_EQ(Get(Screen::kInfraredTag).current_image().name(), "bat_ircat_night");
  params.flip = 0;
  // With no request of the screen's out, an unasked answer changes nothing: the mirrors stay
  // marked.
  camera_->PlayAnswer(&qvt::QVTIpcParamDelegate::CameraParam, params);
  world_.driver().RunUntilIdle();
  EXPECT_TRUE(Get(Screen::kMirrorLeftRightTag).selected()) << "no request of ours was out";
  // Defaults sends {7, 0} and, like the other settings, asks for a read-back; after 2 s that
  // request is out, so the answer with flip 0 clears both mirrors.
  Tap(Screen::kDefaultsTag);
  EXPECT_EQ(Controls(*camera_).back(), (Control{7, 0}));
  world_.driver().Advance(2s);
  camera_->PlayAnswer(&qvt::QVTIpcParamDelegate::CameraParam, params);
  world_.driver().RunUntilIdle();
  EXPECT_FALSE(Get(Screen::kMirrorLeftRightTag).selected());
  EXPECT_FALSE(Get(Screen::kMirrorUpDownTag).selected());
  qvt::gl::Context::SetCurrent(nullptr);
}

// A drag that runs past a slider's end and is let go there (outside the
// slider) sends the end's value and reads the camera's parameters back, as
// a release on the slider does.
TEST_F(CameraLiveView, ASliderLetGoPastItsEndSendsTheEndValue) {
  QVT_REQUIRE_EGL();
  Playing();
  struct Case {
    int button;
    int slider;
    bool past_right;  // else past the left end
    Control sent;
    const char* label;
  };
  const Case cases[] = {
      {Screen::kBrightnessTag, Screen::kBrightnessSliderTag, true, {1, 255}, "255/255"},
      {Screen::kContrastTag, Screen::kContrastSliderTag, false, {2, 0}, "0/255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slider);
    // The panel is opened only if its button is not marked yet, so the slider is on screen for the
    // drag.
    if (!Get(c.button).selected()) Tap(c.button);
    auto& slider = world_.driver().Get<qvt::ui::Slider>("#" + std::to_string(c.slider));
    ASSERT_TRUE(slider.IsShownInTree());
    camera_->ClearCalls();
    const size_t first = camera_->SetRecords().size();
    // The drag starts at the thumb's centre in window coordinates and ends 120 points past the
    // chosen end, halfway up the slider.
    const qvt::ui::Point from = slider.ConvertPointTo(slider.ThumbCenterForValue(slider.value()), nullptr);
    const double beyond = c.past_right ? slider.bounds().width() + 120 : -120;
    const qvt::ui::Point to = slider.ConvertPointTo({beyond, slider.bounds().height() / 2}, nullptr);
    const int finger = world_.driver().TouchDown(from);
    // A middle move comes before the final one, so the thumb is carried across the slider instead
    // of jumping.
    world_.driver().TouchMove(finger, {(from.x + to.x) / 2, (from.y + to.y) / 2});
    world_.driver().TouchMove(finger, to);
    ASSERT_EQ(SliderLabel(c.slider), c.label) << "the value follows the finger to the end";
    EXPECT_TRUE(Controls(*camera_, first).empty()) << "nothing before the finger lifts";
    world_.driver().TouchUp(finger, to);
    EXPECT_EQ(Controls(*camera_, first), std::vector<Control>{c.sent});
    // The release sends the end value and, after kReadBackDelay, the parameters are asked for
    // again.
    world_.driver().Advance(Screen::kReadBackDelay);
    EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8229"});
  }
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(CameraLiveView, OnePanelAtATimeAndATapClosesThemAndTogglesTheBars) {
  QVT_REQUIRE_EGL();
  Playing();
  Tap(Screen::kContrastTag);
  qvt::ui::View* contrast = screen_->BeforeView();
  ASSERT_TRUE(contrast && contrast->IsShown());
  // Opening brightness closes the contrast panel and unmarks its button: only one panel is open at
  // a time.
  Tap(Screen::kBrightnessTag);
  EXPECT_FALSE(contrast->IsShown());
  EXPECT_FALSE(Get(Screen::kContrastTag).selected());
  ASSERT_TRUE(screen_->BeforeView() && screen_->BeforeView()->IsShown());
  qvt::ui::View* brightness = screen_->BeforeView();
  // A tap on the picture closes the open panel and hides the bars: the top bar moves up by its
  // height and the bottom bar moves to y = 320, just below the 320-point screen.
  world_.driver().Tap(*screen_->VideoPlayView());
  EXPECT_FALSE(brightness->IsShown());
  EXPECT_FALSE(Get(Screen::kBrightnessTag).selected());
  EXPECT_EQ(screen_->TopView()->frame().y(), -Screen::kBarHeight);
  EXPECT_EQ(screen_->BottomView()->frame().y(), 320);
  // A second tap brings both bars back to their places.
  world_.driver().Tap(*screen_->VideoPlayView());
  EXPECT_EQ(screen_->TopView()->frame().y(), 0);
  EXPECT_EQ(screen_->BottomView()->frame().y(), 320 - Screen::kBarHeight);
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(CameraLiveView, TalkIsPressAndHoldWhileListening) {
  QVT_REQUIRE_EGL();
  Playing();
  // The talk button stays hidden until listening is on.
  EXPECT_FALSE(screen_->view()->ViewWithTag(Screen::kTalkTag)->IsShown());
  Tap(Screen::kListenTag);
  EXPECT_EQ(camera_->Calls(), std::vector<std::string>{"OpenAudio 1"});
  auto& talk = Get(Screen::kTalkTag);
  ASSERT_TRUE(talk.IsShown());
  const qvt::ui::Point centre = talk.ConvertPointTo(talk.bounds().Center(), nullptr);

  camera_->ClearCalls();
  // A 300 ms press is too short to talk: on release only StopTalk and a reopen of the audio are
  // sent.
  int finger = world_.driver().TouchDown(centre);
  world_.driver().Advance(300ms);
  world_.driver().TouchUp(finger, centre);
  world_.driver().Advance(2s);
  EXPECT_EQ(camera_->Calls(), (std::vector<std::string>{"StopTalk", "OpenAudio 1"})) << "a short press never talks";

  camera_->ClearCalls();
  finger = world_.driver().TouchDown(centre);
  // Held for 600 ms, the press closes the audio and starts talking while still down; the release
  // stops talk and reopens the audio.
  world_.driver().Advance(600ms);
  EXPECT_EQ(camera_->Calls(), (std::vector<std::string>{"CloseAudio", "StartTalk"}));
  world_.driver().TouchUp(finger, centre);
  EXPECT_EQ(camera_->Calls(), (std::vector<std::string>{"CloseAudio", "StartTalk", "StopTalk", "OpenAudio 1"}));

  // Turning listening off closes the audio and hides the talk button.
  Tap(Screen::kListenTag);
  EXPECT_EQ(camera_->Calls().back(), "CloseAudio");
  EXPECT_FALSE(talk.IsShown());
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(CameraLiveView, MovementAndPresetKeysSendTheirCommands) {
  QVT_REQUIRE_EGL();
  Playing();
  // Each movement button alternates two commands: up-down gives 26 then 27, left-right gives 28
  // then 29.
  for (const int tag : {Screen::kMoveUpDownTag, Screen::kMoveUpDownTag, Screen::kMoveLeftRightTag,
                        Screen::kMoveLeftRightTag}) {
    Tap(tag);
  }
  Tap(Screen::kPresetTag);
  Tap(Screen::kFirstPresetKeyTag);  // call mode: preset 1
  // Choosing Set unmarks Call; preset 1 called gives 31, preset 16 set gives 60 and preset 16
  // called gives 61.
  Tap(Screen::kPresetSetTag);
  EXPECT_FALSE(Get(Screen::kPresetCallTag).selected());
  Tap(Screen::kLastPresetKeyTag);  // set mode: preset 16
  Tap(Screen::kPresetCallTag);
  Tap(Screen::kLastPresetKeyTag);
  EXPECT_EQ(camera_->CallsOf("PtzControl"),
            (std::vector<std::string>{"PtzControl 26", "PtzControl 27", "PtzControl 28", "PtzControl 29",
                                      "PtzControl 31", "PtzControl 60", "PtzControl 61"}));
  // The key lights up blue and is seen fading back to clear.
  const qvt::ui::Button& key = Get(Screen::kLastPresetKeyTag);
  EXPECT_EQ(key.background_color(), qvt::ui::Color::Clear());
  // The button's own colour is already clear while its presented look starts blue; halfway through
  // kKeyFlash the alpha is near 0.5 with blue still 1, and at the end it is clear.
  EXPECT_EQ(key.PresentedLook().background_color, qvt::ui::Color::Blue());
  world_.driver().Advance(Screen::kKeyFlash / 2);
  EXPECT_NEAR(key.PresentedLook().background_color.alpha, 0.5, 0.05);
  EXPECT_EQ(key.PresentedLook().background_color.blue, 1);
  world_.driver().Advance(Screen::kKeyFlash / 2);
  EXPECT_TRUE(key.PresentedLook().background_color.IsClear());
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(CameraLiveView, SwipesMoveTheCameraOnlyOncePicturesFlow) {
  QVT_REQUIRE_EGL();
  Open();
  world_.driver().Advance(Screen::kOpenDelay);
  camera_->ClearCalls();
  // Before the first picture, neither a swipe nor the movement button sends a pan or tilt command.
  world_.driver().Swipe(*screen_->VideoPlayView(), qvt::ui::SwipeDirection::kUp);
  Tap(Screen::kMoveUpDownTag);
  EXPECT_TRUE(camera_->CallsOf("PtzControl").empty()) << "nothing before the first picture";
  Picture(640, 360);
  for (const auto& [direction, command] : std::vector<std::pair<int, std::string>>{
           {qvt::ui::SwipeDirection::kUp, "PtzControl 2"},
           {qvt::ui::SwipeDirection::kDown, "PtzControl 0"},
           {qvt::ui::SwipeDirection::kLeft, "PtzControl 6"},
           {qvt::ui::SwipeDirection::kRight, "PtzControl 4"}}) {
    camera_->ClearCalls();
    world_.driver().Swipe(*screen_->VideoPlayView(), direction);
    EXPECT_EQ(camera_->CallsOf("PtzControl"), std::vector<std::string>{command});
  }
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(CameraLiveView, PinchZoomStaysBetweenOneAndFourTimes) {
  QVT_REQUIRE_EGL();
  Playing(qvt::kDeviceCamera, 1280, 720);
  const Rect start = screen_->video_host()->frame();
  // Two pinches of 3 would make 9 times, but the scale stops at kMaxZoom, four times the start
  // width, and keeps the picture's centre in place.
  world_.driver().Pinch(*screen_->VideoPlayView(), 3);
  world_.driver().Pinch(*screen_->VideoPlayView(), 3);
  EXPECT_DOUBLE_EQ(screen_->viewScale(), Screen::kMaxZoom);
  Rect zoomed = screen_->video_host()->frame();
  EXPECT_NEAR(zoomed.width(), start.width() * 4, 0.01);
  EXPECT_NEAR(zoomed.Center().x, start.Center().x, 0.01) << "about its centre";
  // A pinch of 0.1 stops at kMinZoom, which gives back the start width.
  world_.driver().Pinch(*screen_->VideoPlayView(), 0.1);
  EXPECT_DOUBLE_EQ(screen_->viewScale(), Screen::kMinZoom);
  zoomed = screen_->video_host()->frame();
  EXPECT_NEAR(zoomed.width(), start.width(), 0.01);
  qvt::gl::Context::SetCurrent(nullptr);
}

// ---------------------------------------------------------------- the battery camera's watch-mode panel

// The panel opens under the resolution button, across the column of the
// talk button over the picture: each of its rows takes its own tap.
class BatteryWatchModePanel : public liveview_test::CameraLiveViewTest,
                              public ::testing::WithParamInterface<const char*> {
 protected:
  // Each run sets the language given as the parameter, so the layout is checked in English and in
  // German.
  screen_world::ScopedLanguage language_{GetParam()};
};

TEST_P(BatteryWatchModePanel, EveryRowIsReachableOverTheTalkButton) {
  QVT_REQUIRE_EGL();
  Playing(qvt::kDeviceBatteryCamera, 1280, 720);
  // The talk button shows with the bar, and a 1280-wide picture marks HD.
  ASSERT_FALSE(screen_->Talkback()->hidden()) << "the buttons over the picture show with the bar";
  ASSERT_TRUE(Get(Screen::kHDTag).selected());
  struct Row {
    int tag;
    const char* opened;
    std::vector<Control> preset;
  };
  // Each row opens its own stream: SD opens 1, Fluent opens 2 and HD opens 0, each followed by its
  // preset.
  const Row rows[] = {
      {Screen::kSDTag, "OpenStream 1", kSDPreset},
      {Screen::kFluentTag, "OpenStream 2", {{17, 10}, {20, 128}, {23, 0}}},
      {Screen::kHDTag, "OpenStream 0", {{6, 20}, {13, 1024}, {21, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    Tap(Screen::kResolutionTag);
    auto& button = Get(row.tag);
    ASSERT_TRUE(button.IsShownInTree());
    if (row.tag == Screen::kSDTag) {
      // The panel crosses the talk button; the row lies above it.
      const Rect talk = screen_->Talkback()->ConvertRectTo(screen_->Talkback()->bounds(), nullptr);
      const Rect sd = button.ConvertRectTo(button.bounds(), nullptr);
      // The check stops here if the SD row no longer overlaps the talk button, since the row's tap
      // would then no longer test the overlap.
      ASSERT_TRUE(talk.Intersects(sd)) << "the layout this guards against changed";
      world_.driver().SavePicture(std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "liveview" /
                                  (std::string("camera_live_battery_watch_mode_") + GetParam() + ".png"));
    }
    camera_->ClearCalls();
    const size_t first = camera_->SetRecords().size();
    world_.driver().Tap(button);  // throws when something covers the row
    EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>{row.opened});
    // The tap reaches the row and not the talk button beneath it: talk neither starts nor becomes
    // selected.
    EXPECT_EQ(camera_->CountOf("StartTalk"), 0u);
    EXPECT_FALSE(screen_->Talkback()->selected());
    EXPECT_EQ(Controls(*camera_, first), row.preset);
    EXPECT_TRUE(button.selected());
    EXPECT_FALSE(button.IsShownInTree()) << "the panel closes";
  }
  qvt::gl::Context::SetCurrent(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, BatteryWatchModePanel, ::testing::Values("en", "de"));

// ---------------------------------------------------------------- names

// Each control answers to the name it has in the screen's description, so
// a reader (or a tour) finds it by that name.
class LiveViewNames : public liveview_test::CameraLiveViewTest, public ::testing::WithParamInterface<const char*> {
 protected:
  screen_world::ScopedLanguage language_{GetParam()};
  // How many views of the screen, shown or hidden, answer to `name`.
  size_t Named(const std::string& name) {
    size_t n = 0;
    // Depth-first walk over the whole view tree with an explicit stack, hidden views included,
    // counting each view whose outlet name equals `name`.
    std::vector<const qvt::ui::View*> open{screen_->view().get()};
    while (!open.empty()) {
      const qvt::ui::View* v = open.back();
      open.pop_back();
      n += v->outlet_name() == name;
      for (const auto& child : v->subviews()) open.push_back(child.get());
    }
    return n;
  }
  void Save(const std::string& what) {
    world_.driver().SavePicture(std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "liveview" /
                                ("camera_live_" + what + "_" + GetParam() + ".png"));
  }
};

TEST_P(LiveViewNames, EveryControlAnswersToItsName) {
  QVT_REQUIRE_EGL();
  Playing();
  for (const char* name :
       {"VideoPlayView", "TopView", "BottomView", "MonitorBtn", "RecordBtn", "ResolutionBtn", "nPresetBtn",
        "ContrastBtn", "BrightnessBtn", "InfraBtn", "MirrorLeftRightBtn", "MirrorUpDownBtn", "CallBtn",
        "ContrastBgImage", "ContrastSlider", "ContrastLabel", "BrightnessBgImage", "BrightnessSlider",
        "BrightnessLabel", "DefaultBgImage", "InfraredBgView", "InfraredOpenBtn", "InfraredCloseBtn",
        "WatchModeBgView", "HDButton", "SDButton", "FluentButton", "PresetBgImage", "PresetCallBtn", "PresetSetBtn",
        "UpDirection", "DownDirection", "LeftDirection", "RightDirection", "RecordLabel", "RecordingRemind",
        "AlarmNotice"}) {
    // Each name has to match exactly one view; a count of 0 or 2 fails for that name.
    EXPECT_EQ(Named(name), 1u) << name;
  }
  // Driven by name: the brightness button opens its panel with its slider.
  world_.driver().Tap("@BottomView/@BrightnessBtn");
  EXPECT_TRUE(world_.driver().Get("@BrightnessBgImage").IsShown());
  // The brightness label starts at 128/255, since no answer has set the brightness here.
  EXPECT_EQ(world_.driver().Text("@BrightnessBgImage/@BrightnessLabel"), "128/255");
  EXPECT_TRUE(world_.driver().Exists("@BrightnessBgImage/@BrightnessSlider#" +
                                     std::to_string(Screen::kBrightnessSliderTag)));
  Save("brightness");
  world_.driver().Tap("@ResolutionBtn");
  EXPECT_TRUE(world_.driver().Get("@WatchModeBgView").IsShown());
  // The stream is 640 wide, so SD is the marked watch mode.
  EXPECT_TRUE(world_.driver().Get<Button>("@WatchModeBgView/@SDButton").selected()) << "640 wide: SD";
  Save("watch_mode");
  world_.driver().Tap("@nPresetBtn");
  // Choosing Set in the preset panel marks it and unmarks Call.
  world_.driver().Tap("@PresetBgImage/@PresetSetBtn");
  EXPECT_TRUE(world_.driver().Get<Button>("@PresetSetBtn").selected());
  EXPECT_FALSE(world_.driver().Get<Button>("@PresetCallBtn").selected());
  Save("presets");
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_P(LiveViewNames, TheBatteryCamerasControlsAnswerToTheirNames) {
  QVT_REQUIRE_EGL();
  Playing(qvt::kDeviceBatteryCamera);
  for (const char* name : {"VideoPlayView", "TopView", "Monitor", "ResolutionBtn", "InfraBtn", "WatchModeBgView",
                           "HDButton", "SDButton", "FluentButton", "Talkback", "SnapshotButton", "Recording"}) {
    EXPECT_EQ(Named(name), 1u) << name;
  }
  // The battery camera's screen has no bottom bar, so none of that bar's controls appear in its
  // list of names.
  EXPECT_FALSE(world_.driver().Exists("@BottomView")) << "no bottom bar on this screen";
  qvt::gl::Context::SetCurrent(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, LiveViewNames, ::testing::Values("en", "de"));

}  // namespace
