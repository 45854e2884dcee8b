// The fisheye view and the panorama screen against a spy kit, on a manual
// clock: the kit's load order, the touch state sent before each draw
// (drags, pinch steps, the double tap, rest), nothing drawn before the
// first picture, and the screen's mode buttons, extension panel, listen,
// talk, stream switches and ways out over a fake camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/liveview/panorama_view_controller.h"
#include "app/liveview/qvt_panorama_controller.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/msg.h"
#include "platform/gl/context.h"
#include "platform/ui/ui.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/kit/test_pictures.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::PanoramaViewController;
using qvt::QVTPanoramaController;
using Finger = PanoramaViewController::Finger;
using Screen = QVTPanoramaController;

// Logs every kit call as text.
class SpyKit : public qvt::FisheyeKitCalls {
 public:
  // The first call the view makes when it loads the kit.
  void fisheye_test() override { Log("test"); }
  void fisheye_InitWithwidth(int32_t width, int32_t height, int32_t x, int32_t y) override {
    // For a 100-point view at 3 pixels a point this logs "init 300x300 at 0,0".
    Log("init " + std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(x) + "," +
        std::to_string(y));
  }
  void fisheye_getClickButtonType(int32_t type) override { Log("mode " + std::to_string(type)); }
  // Only the size is logged; the planes are not read.
  void fisheye_DrawTextureydata(const uint8_t*, const uint8_t*, const uint8_t*, int32_t w, int32_t h) override {
    Log("draw " + std::to_string(w) + "x" + std::to_string(h));
  }
  void fisheye_gettouchcoortype(int32_t type, float dx, float dy, float vx, float vy, float x, float y) override {
    std::ostringstream out;
    // Logged as type, dx, dy, vx, vy, x, y; for example "drag 13 10 -2 3 400 15 18" is a left drag
    // with the x velocity of 300 sent as 3 and a touch-down at (5, 6) sent as (15, 18).
    out << "drag " << type << " " << dx << " " << dy << " " << vx << " " << vy << " " << x << " " << y;
    Log(out.str());
  }
  void fisheye_getTouchTypeAndRatiaType(int32_t type, float ratio) override {
    std::ostringstream out;
    out << "touch " << type << " " << ratio;
    Log(out.str());
  }
  void fisheye_getpointx(float x, float y) override {
    std::ostringstream out;
    out << "point " << x << " " << y;
    Log(out.str());
  }
  // Records whether a GL context is current, so a test can check the kit is released outside any
  // context.
  void fisheye_deinit() override { Log(qvt::gl::Context::Current() ? "deinit in a context" : "deinit"); }

  std::vector<std::string> Take() {
    auto out = std::move(calls_);
    // A moved-from vector is valid but unspecified, so it is cleared before the next call is
    // logged.
    calls_.clear();
    return out;
  }

 private:
  void Log(std::string call) { calls_.push_back(std::move(call)); }
  std::vector<std::string> calls_;
};

using Calls = std::vector<std::string>;

// A view on a manual clock with the spy kit, so frames, timers and the kit's calls happen only
// when the test asks.
class FisheyeView : public ::testing::Test {
 protected:
  // A 100-point view at 3 pixels a point.
  void SetUp() override {
    // view() loads the view, which is what sends the kit's test, init and mode calls.
    view_ = std::make_unique<PanoramaViewController>(loop_, nullptr, 100, 3, kit_);
    view_->view();
  }
  void Picture() {
    // An 8 x 6 I420 picture is 48 + 12 + 12 = 72 bytes; the draws log it as "draw 8x6".
    const auto yuv = qvt::testing::FlatPicture(8, 6, 100, 128, 128);
    ASSERT_TRUE(view_->WriteYUVFrame(yuv.data(), static_cast<int32_t>(yuv.size()), 8, 6));
  }
  // A drag as the pan recogniser reports it.
  void DragTo(double x, double y, qvt::ui::Point velocity = {300, 400}) { view_->Move({x, y}, velocity, false); }

  qvt::ManualClock clock_;
  // Declared after clock_, which it takes by reference, since members are built in declaration
  // order.
  qvt::MainLoop loop_{clock_};
  std::shared_ptr<SpyKit> kit_ = std::make_shared<SpyKit>();
  // Declared last, so it is destroyed first, while the loop and the spy kit are still alive.
  std::unique_ptr<PanoramaViewController> view_;
};

TEST_F(FisheyeView, LoadsTheKitInOrderAndDrawsNothingBeforeTheFirstPicture) {
  // 100 points at scale 3 gives 300 x 300; mode 7 comes before the ball's mode 1.
  EXPECT_EQ(kit_->Take(), (Calls{"test", "init 300x300 at 0,0", "mode 7", "mode 1"}));
  EXPECT_EQ(view_->Mode(), qvt::kPanoramaBall);

  // No picture: no touch state, no draw. Touch-down points (at the
  // screen's scale) and the end of a touch still reach the kit.
  EXPECT_FALSE(view_->drawYUV());
  // The touch-down at (10, 20) reaches the kit as "point 30 60" at scale 3.
  view_->touchesBegan({{{10, 20}, 1}}, {{{10, 20}, 1}});
  view_->touchesEnded({{{10, 20}, 1}});
  EXPECT_EQ(kit_->Take(), (Calls{"point 30 60", "touch 0 1"}));

  // The touch state, then the draw; a frame without a new picture draws
  // the last one again.
  Picture();
  // Each draw sends the current touch state first; at rest that is type 0 with ratio 1.
  EXPECT_TRUE(view_->drawYUV());
  EXPECT_TRUE(view_->drawYUV());
  EXPECT_EQ(kit_->Take(), (Calls{"touch 0 1", "draw 8x6", "touch 0 1", "draw 8x6"}));

  // A picture whose length is not its size is refused.
  std::vector<uint8_t> short_picture(10);
  // An 8 x 6 picture needs 72 bytes, so a length of 10 is refused.
  EXPECT_FALSE(view_->WriteYUVFrame(short_picture.data(), 10, 8, 6));

  // The kit goes last, with no context current.
  view_.reset();
  // A single deinit, with no context current at the time.
  EXPECT_EQ(kit_->Take(), (Calls{"deinit"}));
}

TEST_F(FisheyeView, DragsAreTypedFromTheirStartAndVerticalOnesOnlyOutsideTheBall) {
  struct Case {
    const char* name;
    std::vector<int32_t> modes;  // ChangeMode before the drag
    double x, y;                 // from (50, 50)
    int32_t type;
  };
  // Left and right drags give 13 and 14 in any mode; up gives 11 and down 12 outside the ball, and
  // in the ball only after modes 9, 8, 6 or 7 have been chosen.
  const Case cases[] = {
      {"ball: up 20 gives nothing", {}, 51, 30, 0},
      {"ball: down 20 gives nothing", {}, 51, 70, 0},
      {"ball: left gives 13", {}, 40, 50, 13},
      {"ball: right gives 14", {}, 60, 55, 14},
      {"ball: a small move rests", {}, 51, 51, 0},
      {"cylinder: up gives 11", {2}, 51, 30, 11},
      {"bowl: down gives 12", {5}, 51, 70, 12},
      {"four views: vertical wins over horizontal", {4}, 40, 30, 11},
      {"ball again after cylinder: nothing", {2, 1}, 51, 30, 0},
      {"side mount in the ball: up gives 11", {9}, 51, 30, 11},
      {"top mount in the ball: down gives 12", {8}, 51, 70, 12},
      {"cruise on in the ball: up gives 11", {6}, 51, 30, 11},
      {"cruise off in the ball: down gives 12", {7}, 51, 70, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Modes are applied in order, so {2, 1} goes to the cylinder and back to the ball before the
    // drag.
    for (int32_t mode : c.modes) view_->ChangeMode(mode);
    // The first report fixes the drag's start at (50, 50).
    DragTo(50, 50);
    DragTo(c.x, c.y);
    EXPECT_EQ(view_->mTouchType(), c.type);
    // Ending the drag returns the type to 0.
    view_->Move({}, {}, true);
    EXPECT_EQ(view_->mTouchType(), 0);
    // Back to the ball so each case starts from the same mode.
    view_->ChangeMode(qvt::kPanoramaBall);
  }
}

TEST_F(FisheyeView, ADragSendsItsTypeEveryFrameAndKeepsItAtItsStartColumn) {
  Picture();
  // The touch-down point the drags report: (5, 6) at scale 3 is 15, 18.
  view_->touchesBegan({{{5, 6}, 1}}, {{{5, 6}, 1}});
  DragTo(50, 50);
  // The deltas are the start minus the current point: 50 - 40 = 10 and 50 - 52 = -2; the left move
  // gives type 13.
  DragTo(40, 52);
  // Drops the calls made so far, so only the frames' calls are checked.
  kit_->Take();
  view_->drawYUV();
  view_->drawYUV();
  // Horizontal: x velocity / 100; the touch-down point at the scale.
  EXPECT_EQ(kit_->Take(), (Calls{"drag 13 10 -2 3 400 15 18", "draw 8x6", "drag 13 10 -2 3 400 15 18", "draw 8x6"}));

  // Back at the start column: the deltas and type stay.
  DragTo(50, 90, {1, 1});
  // A report back at the start column keeps the type and deltas, even with a new velocity.
  EXPECT_EQ(view_->mTouchType(), 13);
  EXPECT_EQ(view_->deltax(), 10);
  EXPECT_EQ(view_->deltay(), -2);

  // Vertical (outside the ball): y velocity / 100.
  view_->ChangeMode(qvt::kPanoramaCylinder);
  // The start is still (50, 50), so dx is 50 - 49 = 1 and dy is 50 - 30 = 20; up in the cylinder
  // gives 11, with the y velocity of 400 sent as 4.
  DragTo(49, 30, {300, 400});
  kit_->Take();
  view_->drawYUV();
  EXPECT_EQ(kit_->Take(), (Calls{"drag 11 1 20 300 4 15 18", "draw 8x6"}));

  // The drag ends: rest.
  view_->Move({}, {}, true);
  // After the drag ends, the frame sends rest instead of the drag.
  view_->drawYUV();
  EXPECT_EQ(kit_->Take(), (Calls{"touch 0 1", "draw 8x6"}));
}

TEST_F(FisheyeView, PinchStepsOfThreePointsSendTheirRatioUntilAFingerLifts) {
  Picture();
  kit_->Take();
  // Two fingers on the x axis, so the distance between them is x.
  auto two = [](double x) { return std::vector<Finger>{{{0, 0}, 1}, {{x, 0}, 1}}; };
  // The pinch measures from a distance of 100.
  view_->touchesBegan({{{100, 0}, 1}}, two(100));
  view_->touchesMoved(two(102));  // under a step
  view_->drawYUV();
  // A move under a step leaves the touch state at rest.
  EXPECT_EQ(kit_->Take(), (Calls{"touch 0 1", "draw 8x6"}));

  view_->touchesMoved(two(110));  // a step: 110 / 100
  view_->drawYUV();
  view_->touchesMoved(two(111));  // under the next step: the old ratio again
  view_->drawYUV();
  // The ratio is sent with every frame until the next step.
  EXPECT_EQ(kit_->Take(), (Calls{"touch 2 1.1", "draw 8x6", "touch 2 1.1", "draw 8x6"}));
  // senddata is true once a step has been taken.
  EXPECT_TRUE(view_->senddata());

  view_->touchesMoved(two(99));  // a step in: 99 / 110
  view_->drawYUV();
  // Each step measures from the last one: 99 / 110 = 0.9.
  EXPECT_EQ(kit_->Take(), (Calls{"touch 2 0.9", "draw 8x6"}));

  // One of two lifting says nothing; the last finger lifting rests at once.
  view_->touchesEnded(two(99));
  // Lifting one finger of two sends nothing to the kit.
  EXPECT_EQ(kit_->Take(), Calls{});
  view_->touchesEnded({{{0, 0}, 1}});
  EXPECT_EQ(kit_->Take(), (Calls{"touch 0 1"}));
  // The ratio goes back to 1 when the last finger lifts.
  EXPECT_EQ(view_->ratio(), 1);

  // Fingers that come down on one spot: no step divides by zero; the pinch
  // measures from where they are once they part.
  view_->touchesBegan({{{0, 0}, 1}}, two(0));
  // Parting to 50 starts the pinch without a step, so the type stays 0 and 50 becomes the distance
  // to measure from.
  view_->touchesMoved(two(50));
  EXPECT_EQ(view_->mTouchType(), 0);
  view_->touchesMoved(two(60));
  view_->drawYUV();
  // 60 / 50 = 1.2.
  EXPECT_EQ(kit_->Take(), (Calls{"touch 2 1.2", "draw 8x6"}));
}

TEST_F(FisheyeView, ADoubleTapIsSentOnceATenthOfASecondLater) {
  Picture();
  // A touch with a tap count of 2 is a double tap.
  view_->touchesBegan({{{10, 10}, 2}}, {{{10, 10}, 2}});
  // Nothing is sent until kDoubleTapDelay has passed on the loop.
  EXPECT_EQ(view_->mTouchType(), 0);
  loop_.AdvanceAndRun(PanoramaViewController::kDoubleTapDelay);
  EXPECT_EQ(view_->mTouchType(), 24);
  kit_->Take();
  view_->drawYUV();
  view_->drawYUV();
  // The first frame sends 24 and the next rests, so the kit sees the double tap once.
  EXPECT_EQ(kit_->Take(), (Calls{"touch 24 1", "draw 8x6", "touch 0 1", "draw 8x6"}));
}

// ---------------------------------------------------------------- the screen

struct Control {
  int32_t param;
  int32_t value;
};

// The params of the camera-control records, from the `first` record on.
std::vector<int32_t> ControlParams(const fakes::FakeCamera& camera, size_t first = 0) {
  std::vector<int32_t> out;
  const auto records = camera.SetRecords();
  for (size_t i = first; i < records.size(); ++i) {
    const auto& record = records[i];
    // Set records of any other length are not control records and are skipped.
    if (record.size() != 72) continue;
    Control c{};
    // memcpy reads the int out of a byte buffer without any alignment requirement.
    std::memcpy(&c.param, record.data(), 4);
    out.push_back(c.param);
  }
  return out;
}

class PanoramaScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // AddDevice hands back an id of 1 or more for a device it took.
    id_ = world_.AddDevice(qvt::kDevicePanoramaCamera, "Hall", "PAN-000001-AAAAA");
    ASSERT_GE(id_, 1);
    camera_ = world_.devices().Camera(id_);
    // The screen checks the camera's status, so it starts online.
    camera_->setStatus(qvt::kStatusOnline);
    nav_ = std::make_shared<qvt::ui::NavigationController>(std::make_shared<qvt::ui::ViewController>());
    nav_->SetNavigationBarHidden(true, false);
    world_.driver().SetRoot(nav_);
    screen_ = std::make_shared<Screen>(world_.services());
    screen_->setPanoramaIndex(0);
    // The spy must be set before the push, as the view is made from it when the first picture
    // comes.
    screen_->setKitCalls(kit_);
    nav_->PushViewController(screen_, false);
    world_.driver().FinishAnimations();
    // Lets the screen's opening work, the stream and its control records, finish before a test
    // begins.
    world_.driver().RunUntilIdle();
  }
  // Puts the shared application's idle timer back to enabled for the next test.
  void TearDown() override { qvt::ui::Application::Shared().SetIdleTimerDisabled(false); }
  void Picture(int width = 1280, int height = 720) {
    const auto yuv = qvt::testing::FlatPicture(width, height, 120, 128, 128);
    // Pictures come from a worker thread; RunUntilIdle then lets the main-thread work they start
    // finish.
    fakes::OnWorkerThread([&] { camera_->PlayPicture(yuv.data(), width, height); });
    world_.driver().RunUntilIdle();
  }
  void Tap(int tag) { world_.driver().Tap("#" + std::to_string(tag)); }
  // Dereferences the tagged button at once, so a missing tag is a test failure.
  qvt::ui::Button& Get(int tag) { return *screen_->view()->ViewWithTag<qvt::ui::Button>(tag); }
  // The screen counts as closed once it is no longer on top of the stack.
  bool Gone() const { return nav_->top_view_controller() != screen_.get(); }

  screen_world::ScreenWorld world_;
  int32_t id_ = 0;
  std::shared_ptr<fakes::FakeCamera> camera_;
  std::shared_ptr<qvt::ui::NavigationController> nav_;
  std::shared_ptr<SpyKit> kit_ = std::make_shared<SpyKit>();
  std::shared_ptr<Screen> screen_;
};

TEST_F(PanoramaScreen, OpensStreamZeroWithTheHDPresetAndMakesTheViewAtTheFirstPicture) {
  EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 0"});
  // 6, 13 and 21 are the HD preset's control params, sent after stream 0 opens.
  EXPECT_EQ(ControlParams(*camera_), (std::vector<int32_t>{6, 13, 21}));
  // Two 100 ms pauses during opening, taken on the world's clock rather than really slept.
  EXPECT_EQ(world_.Sleeps(), (std::vector<qvt::Duration>{100ms, 100ms}));
  EXPECT_EQ(camera_->ImageDelegate(), screen_->pictureReceiver());
  EXPECT_FALSE(screen_->TimeLabel()->text().empty());
  // A 320-point square placed 84 points down.
  EXPECT_EQ(screen_->PlayView()->frame(), qvt::ui::Rect(0, 84, 320, 320));

  // Mode buttons are inert before the first picture.
  Tap(Screen::kFourTag);
  EXPECT_FALSE(Get(Screen::kFourTag).selected());
  EXPECT_TRUE(Get(Screen::kBallTag).selected());
  // No view exists before the first picture, so there is nothing for the mode to reach.
  EXPECT_EQ(screen_->MyGLView(), nullptr);
  EXPECT_EQ(kit_->Take(), Calls{});

  Picture();
  ASSERT_TRUE(screen_->isPlaying());
  ASSERT_NE(screen_->MyGLView(), nullptr);
  // For example, at scale 2 the 320-point square is 640 pixels, as the next test's "init 640x640"
  // shows.
  const int pixels = static_cast<int>(320 * qvt::ui::Screen::Main().scale());
  const std::string init = "init " + std::to_string(pixels) + "x" + std::to_string(pixels) + " at 0,0";
  // The same load order as the fisheye view on its own.
  EXPECT_EQ(kit_->Take(), (Calls{"test", init, "mode 7", "mode 1"}));
  EXPECT_TRUE(Get(Screen::kHDTag).selected());

  // A mode button sends its mode once; pressing it again sends nothing.
  Tap(Screen::kFourTag);
  Tap(Screen::kFourTag);
  Tap(Screen::kCylinderTag);
  // The second tap on four is dropped because four is already the mode.
  EXPECT_EQ(kit_->Take(), (Calls{"mode 4", "mode 2"}));
  EXPECT_TRUE(Get(Screen::kCylinderTag).selected());
  EXPECT_FALSE(Get(Screen::kFourTag).selected());
  EXPECT_FALSE(Get(Screen::kBallTag).selected());
}

// Extension options can be chosen before the first picture, and the resolution buttons switch
// streams one at a time on a queue.
TEST_F(PanoramaScreen, TheExtensionPanelSendsOptionsAnyTimeAndSwitchesStreamsInTurn) {
  Tap(Screen::kExtensionTag);
  ASSERT_FALSE(screen_->panoramiExtension()->hidden());
  // Before the first picture: kept for the view that the picture makes.
  world_.driver().Tap(*screen_->panoramiExtension()->firstButton);
  world_.driver().Tap(*screen_->panoramiExtension()->thirdButton);
  Picture();
  // The options chosen before the picture come after the view's own load calls, as modes 9 and 6.
  EXPECT_EQ(kit_->Take(), (Calls{"test", "init 640x640 at 0,0", "mode 7", "mode 1", "mode 9", "mode 6"}));
  world_.driver().Tap(*screen_->panoramiExtension()->secondButton);
  world_.driver().Tap(*screen_->panoramiExtension()->fourButton);
  // The second and fourth buttons give 8 and 7 straight away once the view exists.
  EXPECT_EQ(kit_->Take(), (Calls{"mode 8", "mode 7"}));
  EXPECT_TRUE(Get(Screen::kBallTag).selected()) << "the mode buttons stay";
  EXPECT_TRUE(screen_->MyGLView()->norightAndleft());

  // SD then HD, one after the other on the screen's queue.
  camera_->ClearCalls();
  // The records already sent are counted, so only the ones from the switches are compared.
  const size_t sent = camera_->SetRecords().size();
  world_.driver().Tap(*screen_->panoramiExtension()->sixButton);
  world_.driver().Tap(*screen_->panoramiExtension()->fiveButton);
  // Waits until the screen's stream queue has run both switches.
  ASSERT_TRUE(screen_->WaitStreamQueue());
  std::vector<std::string> streams;
  for (const auto& call : camera_->Calls()) {
    if (call.find("Stream") != std::string::npos) streams.push_back(call);
  }
  // Each switch closes the open stream before opening the next.
  EXPECT_EQ(streams, (std::vector<std::string>{"CloseStream", "OpenStream 1", "CloseStream", "OpenStream 0"}));
  // SD's params 12, 19, 22, then HD's 6, 13, 21.
  EXPECT_EQ(ControlParams(*camera_, sent), (std::vector<int32_t>{12, 19, 22, 6, 13, 21}));
  EXPECT_TRUE(Get(Screen::kHDTag).selected()) << "the resolution buttons keep their selection";
}

TEST_F(PanoramaScreen, ListenAndPressAndHoldTalkWorkAfterTheFirstPicture) {
  Tap(Screen::kListenTag);
  // Listening before the first picture opens no audio.
  EXPECT_EQ(camera_->CountOf("OpenAudio"), 0u);
  Picture();
  Tap(Screen::kListenTag);
  EXPECT_EQ(camera_->CallsOf("OpenAudio"), std::vector<std::string>{"OpenAudio 1"});
  EXPECT_TRUE(Get(Screen::kListenTag).selected());

  // Hold: after half a second sound goes off and talk on; lift: back.
  camera_->ClearCalls();
  qvt::ui::Button& talk = Get(Screen::kTalkTag);
  // The talk button's centre in window coordinates, where the driver's touches are given.
  const qvt::ui::Point at = talk.ConvertPointTo(talk.bounds().Center(), nullptr);
  const int finger = world_.driver().TouchDown(at);
  world_.driver().Advance(Screen::kTalkDelay);
  // Sound goes off before talk starts.
  EXPECT_EQ(camera_->Calls(), (std::vector<std::string>{"CloseAudio", "StartTalk"}));
  EXPECT_FALSE(Get(Screen::kListenTag).selected());
  world_.driver().TouchUp(finger, at);
  // On lifting, talk stops before sound comes back.
  EXPECT_EQ(camera_->Calls(), (std::vector<std::string>{"CloseAudio", "StartTalk", "StopTalk", "OpenAudio 1"}));
  EXPECT_TRUE(Get(Screen::kListenTag).selected());
}

TEST_F(PanoramaScreen, LeavingWhileRecordingStoresItAndEndsTalkAndSoundBeforeTheStream) {
  Picture();
  Tap(Screen::kRecordTag);
  ASSERT_TRUE(screen_->isLocalRecording());
  // The label starts at 00:00:00 and ticks with the world's clock.
  EXPECT_EQ(screen_->RecordLabel()->text(), qvt::ui::Localized("loc_Recording") + "00:00:00");
  world_.driver().Advance(1s);
  EXPECT_EQ(screen_->RecordLabel()->text(), qvt::ui::Localized("loc_Recording") + "00:00:01");
  EXPECT_EQ(camera_->CallsOf("StartRecord").size(), 1u);
  // The recording is started with the picture's 1280 x 720 size among its arguments.
  EXPECT_NE(camera_->CallsOf("StartRecord")[0].find(" 1280 720 20"), std::string::npos);

  camera_->ClearCalls();
  // The back button is found by its localisation key.
  world_.driver().Tap("Button[loc_Back]");
  world_.driver().FinishAnimations();
  EXPECT_TRUE(Gone());
  EXPECT_EQ(camera_->CountOf("StopRecord"), 1u);
  qvt::MsgArray rows;
  world_.manager().GetDeviceMessageByMsgType(id_, qvt::kMsgLocalRecord, rows);
  // Leaving while recording stores one local-record message for the device.
  EXPECT_EQ(rows.size(), 1u);

  screen_.reset();
  // Releasing the screen and running until idle lets its teardown reach the camera.
  world_.driver().RunUntilIdle();
  const auto calls = camera_->Calls();
  auto at = [&](const std::string& call) {
    // Gives the index of the call, or calls.size() if it was never made.
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  // CloseStream must have happened, or the order checks below would compare against the end.
  ASSERT_LT(at("CloseStream"), static_cast<long>(calls.size()));
  EXPECT_LT(at("StopTalk"), at("CloseStream"));
  EXPECT_LT(at("CloseAudio"), at("CloseStream"));
  // The screen stops receiving pictures once it is gone.
  EXPECT_EQ(camera_->ImageDelegate(), nullptr);
}

TEST_F(PanoramaScreen, ClosesOnItsNotificationsAndWhenTheCameraGoesOffline) {
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  world_.driver().FinishAnimations();
  // A list refresh closes the screen only when its camera is offline.
  EXPECT_FALSE(Gone()) << "still online";
  camera_->setStatus(qvt::kStatusOffline);
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  world_.driver().FinishAnimations();
  EXPECT_TRUE(Gone());

  for (std::string_view name : {qvt::AppNotification::kEnterBackground, qvt::AppNotification::kClosePanoramaView}) {
    SCOPED_TRACE(std::string(name));
    camera_->setStatus(qvt::kStatusOnline);
    // A fresh screen for each notification, as the last one has already closed.
    screen_ = std::make_shared<Screen>(world_.services());
    screen_->setPanoramaIndex(0);
    screen_->setKitCalls(kit_);
    nav_->PushViewController(screen_, false);
    world_.driver().FinishAnimations();
    ASSERT_FALSE(Gone());
    world_.notifications().Post(name);
    world_.driver().FinishAnimations();
    EXPECT_TRUE(Gone());
  }
}

TEST_F(PanoramaScreen, FingersOnThePictureReachTheKitThroughTheFrameLoop) {
  QVT_REQUIRE_EGL();
  Picture();
  kit_->Take();
  // rfind with a start of 0 is a starts-with test.
  auto count = [](const Calls& calls, std::string_view prefix) {
    return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  };
  qvt::ui::View& host = *screen_->host();
  // The host's centre in window coordinates, where the driver's touches are given.
  const qvt::ui::Point centre = host.ConvertPointTo(host.bounds().Center(), nullptr);

  // A drag to the left: its touch-down point at the screen's scale, then
  // type 13 at the frames while it lasts, rest after.
  world_.driver().Drag(centre, {centre.x - 100, centre.y}, 500ms, 10);
  Calls calls = kit_->Take();
  // The touch-down is sent first at the screen's scale; for example, at scale 2 the 320-point
  // host's centre (160, 160) becomes 320 320.
  EXPECT_EQ(calls.front(), "point 320 320");
  EXPECT_GT(count(calls, "drag 13 "), 3);
  // A horizontal drag never gives the vertical types.
  EXPECT_EQ(count(calls, "drag 11 ") + count(calls, "drag 12 "), 0);
  world_.driver().Advance(100ms);
  calls = kit_->Take();
  ASSERT_FALSE(calls.empty());
  // Frames after the drag send only the rest state.
  EXPECT_EQ(count(calls, "drag"), 0);
  EXPECT_GT(count(calls, "touch 0 1"), 0);

  // A pinch outwards: steps of type 2 wider than 1.
  world_.driver().Pinch(host, 1.5, 500ms, 10);
  calls = kit_->Take();
  // Each pinch step measures from the last one, so small outward steps give ratios just above 1
  // that print as 1.0 followed by more digits.
  EXPECT_GT(count(calls, "touch 2 1.0"), 3);
  // An outward pinch never sends a ratio below 1.
  EXPECT_EQ(count(calls, "touch 2 0."), 0);

  // A double tap: 24 once.
  world_.driver().Advance(1s);
  kit_->Take();
  world_.driver().DoubleTap(host);
  // 300 ms is well past the tenth of a second before the double tap is sent.
  world_.driver().Advance(300ms);
  EXPECT_EQ(count(kit_->Take(), "touch 24 "), 1);
}

}  // namespace
