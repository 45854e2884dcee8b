// The WVR live view over a fake recorder on a manual clock: opening (the
// three requests, four streams, the alarm channel), the prompts, the
// reopen check, pictures and the fit, channel drops and their reconnection,
// the device-list refresh, full screen, swipes, listen and talk, the bars,
// the panels and sliders, and the teardown.
#include "app/wvr/qvt_wvr_video_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/ui/application.h"
#include "platform/ui/ui.h"
#include "sdk/wvr/nas_command.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/liveview/test_pictures.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTWVRVideoController;
using qvt::ui::Rect;
namespace SwipeDirection = qvt::ui::SwipeDirection;
using screen_world::ScreenWorld;
using Screen = QVTWVRVideoController;
using Calls = std::vector<std::string>;

// Pictures go under the build's binary directory in pictures/wvr, created on first use so
// SavePicture has somewhere to write.
std::filesystem::path PictureFile(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "wvr";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// A channel table with these MAC texts.
tagNasCameraParam Table(std::vector<const char*> macs) {
  // At most four channels are filled and extra MACs are ignored; each gets the alias "Cam n" with
  // n one-based, and snprintf cuts a text to its field's size.
  tagNasCameraParam table{};
  for (size_t i = 0; i < macs.size() && i < 4; ++i) {
    std::snprintf(table.cameras[i].alias, sizeof(table.cameras[i].alias), "Cam %zu", i + 1);
    std::snprintf(table.cameras[i].MacAddr, sizeof(table.cameras[i].MacAddr), "%s", macs[i]);
  }
  return table;
}

// Fills the status words of up to four channels; in these tests 10 leaves a channel playing and 9
// on a configured channel brings the offline prompt.
tag_STRU_NAS_STATUS_PARAM Status(std::vector<int32_t> words) {
  tag_STRU_NAS_STATUS_PARAM status{};
  for (size_t i = 0; i < words.size() && i < 4; ++i) status.cam_status[i] = words[i];
  return status;
}

// The fixture is also the screen's delegate, so a request to remove the play view is counted in
// removed_ and tears the screen down as the app would.
class WVRLiveView : public ::testing::Test, public qvt::WVRVideoDelegate {
 protected:
  // Closing at destruction tears down whatever screen a test left open.
  ~WVRLiveView() override { Close(); }

  // Lays the screen on the window, as the app delegate does.
  void Open(bool alarm = false, int32_t alarm_channel = -1) {
    // Device IDs start at 1; the ASSERT returns from Open early if the add failed.
    id_ = world_.AddDevice(qvt::kDeviceWVR, "Garage", "WVR-000001-AAAAA");
    ASSERT_GE(id_, 1);
    recorder_ = world_.devices().Recorder(id_);
    recorder_->setStatus(qvt::kStatusOnline);
    recorder_->setAlarmChannel(alarm_channel);
    // The calls are cleared before the screen exists, so every call read after Open comes from the
    // screen.
    recorder_->ClearCalls();
    screen_ = std::make_shared<Screen>(world_.services());
    screen_->setWVRIndex(0);
    screen_->setAlarmNotice(alarm);
    screen_->setDelegate(this);
    world_.LayOver(screen_->view());
  }
  void RemoveWVRPlayView() override {
    ++removed_;
    Close();
  }
  void Close() { screen_world::TakeOff(screen_); }
  void Answer(const tagNasCameraParam& table) {
    // Answers arrive on a worker thread, as from the SDK; running until idle lets the screen
    // finish the work it hands to the main thread before a test checks it.
    fakes::OnWorkerThread([&] { recorder_->PlayAnswer(&qvt::QVTWVRParamDelegate::WVRCameraParam, table); });
    world_.driver().RunUntilIdle();
  }
  void Answer(const tag_STRU_NAS_STATUS_PARAM& status) {
    fakes::OnWorkerThread([&] { recorder_->PlayAnswer(&qvt::QVTWVRParamDelegate::WVRDeviceStatusParam, status); });
    world_.driver().RunUntilIdle();
  }
  // A picture of a channel from its decoder thread.
  void Picture(int channel, int width = 64, int height = 36, uint8_t y = 180) {
    // A flat YUV picture with luma y and fixed chroma of 100 and 160, handed in from a worker
    // thread as a decoder would.
    const auto yuv = qvt::testing::FlatPicture(width, height, y, 100, 160);
    fakes::OnWorkerThread([&] { recorder_->PlayPicture(yuv.data(), width, height, channel); });
    world_.driver().RunUntilIdle();
  }
  // Every channel configured, on line and playing.
  void Playing() {
    // All four channels get a MAC, a playing status and a first picture, then the calls are
    // cleared so a test sees only what its own steps cause.
    Open();
    Answer(Table({"mac0", "mac1", "mac2", "mac3"}));
    Answer(Status({10, 10, 10, 10}));
    for (int c = 0; c < 4; ++c) Picture(c);
    recorder_->ClearCalls();
  }
  void FullScreen(int channel) {
    // The assertion stops the test if the channel was not eligible for full screen.
    world_.driver().DoubleTap(*screen_->Tile(channel));
    world_.driver().FinishAnimations();
    ASSERT_TRUE(screen_->isFullScreen());
  }
  // The recorder's channel event as the recorder object posts it.
  void Post(std::string_view name, int channel, const qvt::QVTDevice* from) {
    // The info carries the channel and the sender's device ID, which lets the screen ignore other
    // recorders, as the drop test checks.
    qvt::UserInfo info = {{std::string(qvt::AppNotification::kInfoChannel), channel},
                          {std::string(qvt::AppNotification::kInfoDeviceID), from->ID()}};
    fakes::OnWorkerThread([&] { qvt::NotificationCenter::Default().Post(name, from, info); });
    world_.driver().RunUntilIdle();
  }
  Calls CallsOf(std::string_view name) const { return recorder_->CallsOf(name); }
  // The camera-control records sent: {channel, param, value}.
  std::vector<std::vector<int32_t>> Controls() const {
    std::vector<std::vector<int32_t>> out;
    // Only set records exactly the size of a camera-control parameter are decoded; any other set,
    // such as a parameter write, is skipped.
    for (const auto& r : recorder_->SetRecords()) {
      if (r.size() != sizeof(NasCameraControlParam)) continue;
      NasCameraControlParam p{};
      std::memcpy(&p, r.data(), sizeof(p));
      out.push_back({p.channel, p.param, p.value});
    }
    return out;
  }
  qvt::ui::Button& Bar(int i) { return *screen_->BarButtonAt(i); }

  ScreenWorld world_;
  int32_t id_ = 0;
  std::shared_ptr<fakes::FakeRecorder> recorder_;
  std::shared_ptr<Screen> screen_;
  int removed_ = 0;
};

TEST_F(WVRLiveView, OpeningAsksThreeRecordsAndOpensEveryChannelWithTheGridStream) {
  Open();
  // Opening asks three records in this order and opens channels 0 to 3, each with stream 2, the
  // grid stream.
  EXPECT_EQ(CallsOf("GetParam"), (Calls{"GetParam 8450", "GetParam 8449", "GetParam 8474"}));
  EXPECT_EQ(CallsOf("OpenStream"), (Calls{"OpenStream 0 2", "OpenStream 1 2", "OpenStream 2 2", "OpenStream 3 2"}));
  EXPECT_EQ(recorder_->WVRImageDelegate(), &screen_->pictures());
  EXPECT_TRUE(qvt::ui::Application::Shared().idle_timer_disabled());
  // The turned grid: four tiles of L/2 x S/2, the bars hidden off screen.
  EXPECT_EQ(screen_->view()->bounds().size, (qvt::ui::Size{568, 320}));
  // Tiles run row by row: 0 top left, 1 top right, 2 bottom left, 3 bottom right, each a quarter
  // of 568 x 320.
  EXPECT_EQ(screen_->Tile(0)->frame(), Rect(0, 0, 284, 160));
  EXPECT_EQ(screen_->Tile(1)->frame(), Rect(284, 0, 284, 160));
  EXPECT_EQ(screen_->Tile(3)->frame(), Rect(284, 160, 284, 160));
  // The 50-point top bar sits just above the view and the bottom bar just below it until a tap
  // shows them.
  EXPECT_EQ(screen_->TopView()->frame().y(), -50);
  EXPECT_EQ(screen_->BottomView()->frame().y(), 320);
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(screen_->Spinner(c)->IsAnimating());
  EXPECT_FALSE(screen_->VerticalLine()->hidden());
}

TEST_F(WVRLiveView, AnAlarmChannelOpensAloneWithStreamOneAndFillsTheScreen) {
  Open(/*alarm=*/true, /*alarm_channel=*/2);
  // Only the alarm channel gets stream 1; the other three still open with the grid stream.
  EXPECT_EQ(CallsOf("OpenStream"), (Calls{"OpenStream 0 2", "OpenStream 1 2", "OpenStream 2 1", "OpenStream 3 2"}));
  EXPECT_TRUE(screen_->isFullScreen());
  EXPECT_EQ(screen_->RecordChannel(), 2);
  EXPECT_EQ(screen_->Tile(2)->frame(), Rect(0, 0, 568, 320));
  EXPECT_TRUE(screen_->VerticalLine()->hidden());
  EXPECT_TRUE(screen_->HorizontalLine()->hidden());
  // Back returns the alarm channel to its grid place with the grid stream.
  recorder_->ClearCalls();
  screen_->WVRBackButtonClick();
  world_.driver().FinishAnimations();
  // Channel 2 returns to the bottom-left tile, and only its stream is reopened, now with stream 2.
  EXPECT_EQ(screen_->Tile(2)->frame(), Rect(0, 160, 284, 160));
  EXPECT_EQ(CallsOf("OpenStream"), Calls{"OpenStream 2 2"});
}

TEST_F(WVRLiveView, PromptsNameEmptyAndOfflineChannelsAndStay) {
  Open();
  // A MAC of spaces counts as empty, as does an empty one, so channels 1 and 3 show the not-set
  // prompt and their spinners stop.
  Answer(Table({"mac0", "   ", "mac2", ""}));
  EXPECT_EQ(screen_->Prompt(1)->text(), qvt::ui::Localized("loc_NoSetChannel"));
  EXPECT_FALSE(screen_->Prompt(1)->hidden());
  EXPECT_FALSE(screen_->Spinner(1)->IsAnimating());
  EXPECT_EQ(screen_->Prompt(3)->text(), qvt::ui::Localized("loc_NoSetChannel"));
  EXPECT_TRUE(screen_->Prompt(0)->hidden());
  // Offline only for configured channels: the empty one keeps its prompt.
  Answer(Status({10, 9, 9, 0}));
  EXPECT_TRUE(screen_->Prompt(0)->hidden());
  EXPECT_EQ(screen_->Prompt(1)->text(), qvt::ui::Localized("loc_NoSetChannel"));
  EXPECT_EQ(screen_->Prompt(2)->text(), qvt::ui::Localized("loc_DeviceStatusOffLine"));
  EXPECT_FALSE(screen_->Spinner(2)->IsAnimating());
  // A later answer never hides a prompt.
  Answer(Status({10, 10, 10, 10}));
  EXPECT_FALSE(screen_->Prompt(2)->hidden());
  EXPECT_EQ(screen_->Prompt(2)->text(), qvt::ui::Localized("loc_DeviceStatusOffLine"));
  world_.driver().SavePicture(PictureFile("wvr_grid_prompts.png"));
}

TEST_F(WVRLiveView, TheReopenCheckRetriesConfiguredChannelsWithoutPictureOnce) {
  QVT_REQUIRE_EGL();
  Open();
  Answer(Table({"mac0", "mac1", "", "mac3"}));
  // Channel 1 gets a renderer and channel 2 is unset, leaving 0 and 3 as the configured channels
  // without a picture.
  Picture(1);
  ASSERT_TRUE(screen_->HasRenderer(1));
  recorder_->ClearCalls();
  // 100 ms before the check nothing happens; 100 ms after it the three records are asked again and
  // only channels 0 and 3 are closed and reopened.
  world_.driver().Advance(Screen::kReopenCheck - 100ms);
  EXPECT_TRUE(CallsOf("OpenStream").empty());
  world_.driver().Advance(200ms);
  EXPECT_EQ(CallsOf("GetParam"), (Calls{"GetParam 8450", "GetParam 8449", "GetParam 8474"}));
  EXPECT_EQ(CallsOf("CloseStream"), (Calls{"CloseStream 0", "CloseStream 3"}));
  EXPECT_EQ(CallsOf("OpenStream"), (Calls{"OpenStream 0 2", "OpenStream 3 2"}));
  recorder_->ClearCalls();
  // Waiting longer than the whole interval again shows the check is not rearmed.
  world_.driver().Advance(Screen::kReopenCheck + 1s);
  EXPECT_TRUE(CallsOf("OpenStream").empty()) << "once only";
  // The current GL context is released at the end so it does not carry into the next test.
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(WVRLiveView, EachChannelsFirstPictureMakesItsOwnRendererFittedToItsTile) {
  QVT_REQUIRE_EGL();
  Open();
  // The fit cases in a 284 x 160 tile, and a 1.6 picture that a fixed 1.5
  // threshold would let overflow the tile.
  struct Case {
    int channel, width, height;
    Rect frame;
  };
  // Fits in a 284 x 160 tile (ratio 1.775): 1280x720 is wider, so it takes the full width and
  // 284*720/1280 = 159.75 high, centred at y 0.125; 640x480 takes the full height, 213.33 wide at
  // x 35.33; 960x640 gives 240 wide at x 22; 1280x800, ratio 1.6, gives 256 wide at x 14.
  const Case cases[] = {{0, 1280, 720, Rect(0, 0.125, 284, 159.75)},
                        {1, 640, 480, Rect((284 - 640 * 160 / 480.0) / 2, 0, 640 * 160 / 480.0, 160)},
                        {2, 960, 640, Rect(22, 0, 240, 160)},
                        {3, 1280, 800, Rect(14, 0, 256, 160)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    // Each channel gets its own luma, 60, 100, 140 and 180, so the tiles differ in the pictures.
    Picture(c.channel, c.width, c.height, static_cast<uint8_t>(60 + 40 * c.channel));
    ASSERT_TRUE(screen_->HasRenderer(c.channel));
    EXPECT_TRUE(screen_->Spinner(c.channel)->hidden());
    EXPECT_NEAR(screen_->Host(c.channel)->frame().x(), c.frame.x(), 1e-6);
    EXPECT_NEAR(screen_->Host(c.channel)->frame().y(), c.frame.y(), 1e-6);
    EXPECT_NEAR(screen_->Host(c.channel)->frame().width(), c.frame.width(), 1e-6);
    EXPECT_NEAR(screen_->Host(c.channel)->frame().height(), c.frame.height(), 1e-6);
    // The picture sink records each channel's last width, which shows the picture reached the
    // right channel.
    EXPECT_EQ(screen_->pictures().last_width(c.channel), c.width);
  }
  // Channels outside 0-3 are ignored.
  Picture(4);
  Picture(-1);
  // Channel 0 still counts one picture, so the pictures for 4 and -1 did not land on it.
  EXPECT_EQ(screen_->pictures().pictures(0), 1u);
  world_.driver().FinishAnimations();
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(WVRLiveView, TheStaticFitRuleKeepsThePartsCases) {
  const Rect tile(0, 0, 284, 160);
  // The static rule needs no GL and gives the same sizes as the tiled cases.
  EXPECT_EQ(Screen::FitInTile(tile, 1280, 720).size, (qvt::ui::Size{284, 159.75}));
  EXPECT_NEAR(Screen::FitInTile(tile, 640, 480).width(), 213.333, 1e-3);
  EXPECT_EQ(Screen::FitInTile(tile, 960, 640).size, (qvt::ui::Size{240, 160}));
  EXPECT_EQ(Screen::FitInTile(tile, 1280, 800).size, (qvt::ui::Size{256, 160}));
}

TEST_F(WVRLiveView, ADroppedChannelOfThisRecorderReconnectsAndReopensOnceOnline) {
  QVT_REQUIRE_EGL();
  Playing();
  // A status event from this recorder drops channel 2's renderer, restarts its spinner and asks
  // for a reconnect, without reopening the stream yet.
  Post(qvt::AppNotification::kQVTWVRChannelStatus, 2, recorder_.get());
  EXPECT_FALSE(screen_->HasRenderer(2));
  EXPECT_TRUE(screen_->Spinner(2)->IsAnimating());
  EXPECT_TRUE(screen_->HasRenderer(1));
  EXPECT_EQ(CallsOf("ReconnectChannel"), Calls{"ReconnectChannel 2"});
  EXPECT_TRUE(CallsOf("OpenStream").empty());
  // On line again: the stream opens with the grid's id and the next
  // picture makes a new renderer.
  Post(qvt::AppNotification::kQVTWVRChannelOnline, 2, recorder_.get());
  // The stream reopens with id 2 because the screen is still in the grid.
  EXPECT_EQ(CallsOf("OpenStream"), Calls{"OpenStream 2 2"});
  Post(qvt::AppNotification::kQVTWVRChannelOnline, 1, recorder_.get());
  EXPECT_EQ(CallsOf("OpenStream").size(), 1u) << "a channel that was not dropped is left alone";
  Picture(2);
  EXPECT_TRUE(screen_->HasRenderer(2));

  // Channel 5: nothing changes, the reconnect is still asked for.
  recorder_->ClearCalls();
  // A channel outside 0 to 3 is still passed to the reconnect, but no tile is touched.
  Post(qvt::AppNotification::kQVTWVRChannelStatus, 5, recorder_.get());
  EXPECT_EQ(CallsOf("ReconnectChannel"), Calls{"ReconnectChannel 5"});
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(screen_->HasRenderer(c));

  // Another recorder's drop changes nothing here.
  const int32_t other = world_.AddDevice(qvt::kDeviceWVR, "Shed", "WVR-000002-BBBBB");
  auto shed = world_.devices().Recorder(other);
  recorder_->ClearCalls();
  // The event names another device, so the screen makes no call on its recorder and keeps channel
  // 1's renderer.
  Post(qvt::AppNotification::kQVTWVRChannelStatus, 1, shed.get());
  EXPECT_TRUE(recorder_->Calls().empty());
  EXPECT_TRUE(screen_->HasRenderer(1));
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(WVRLiveView, ADeviceListRefreshClosesTheScreenOnlyWhileTheRecorderIsNotOnline) {
  Open();
  // While the recorder reports online a refresh does nothing; once it is connecting, the refresh
  // asks the delegate to remove the screen exactly once.
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(removed_, 0);
  recorder_->setStatus(qvt::kStatusConnecting);
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(removed_, 1);
}

TEST_F(WVRLiveView, DoubleTapEligibilityFollowsRendererTableAndStatus) {
  QVT_REQUIRE_EGL();
  Open();
  // No picture yet: nothing.
  world_.driver().DoubleTap(*screen_->Tile(1));
  EXPECT_FALSE(screen_->isFullScreen());
  // Before any status, a configured channel with a renderer may go full
  // screen even if offline.
  Picture(1);
  Answer(Table({"mac0", "mac1", "", "mac3"}));
  Picture(2);
  world_.driver().DoubleTap(*screen_->Tile(2));
  EXPECT_FALSE(screen_->isFullScreen()) << "a blank channel";
  // Channel 1's status of 9 makes it offline, so its double tap is refused as well.
  Answer(Status({10, 9, 10, 10}));
  world_.driver().DoubleTap(*screen_->Tile(1));
  EXPECT_FALSE(screen_->isFullScreen()) << "an offline channel";
  Picture(0);
  recorder_->ClearCalls();
  // Channel 0 is configured, has a renderer and is online, so it goes full screen and reopens with
  // stream 1.
  world_.driver().DoubleTap(*screen_->Tile(0));
  world_.driver().FinishAnimations();
  EXPECT_TRUE(screen_->isFullScreen());
  EXPECT_EQ(CallsOf("OpenStream"), Calls{"OpenStream 0 1"});
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(WVRLiveView, FullScreenSwipesMoveTheCameraAndBackRestoresTheGrid) {
  QVT_REQUIRE_EGL();
  Playing();
  // A swipe in the grid: nothing.
  world_.driver().Swipe(*screen_->Tile(1), SwipeDirection::kLeft);
  EXPECT_TRUE(CallsOf("PtzControl").empty());

  // Going full screen closes the channel's grid stream before opening stream 1 for it.
  world_.driver().DoubleTap(*screen_->Tile(1));
  EXPECT_EQ(CallsOf("CloseStream"), Calls{"CloseStream 1"});
  EXPECT_EQ(CallsOf("OpenStream"), Calls{"OpenStream 1 1"});
  world_.driver().FinishAnimations();
  ASSERT_TRUE(screen_->isFullScreen());
  EXPECT_EQ(screen_->RecordChannel(), 1);
  EXPECT_EQ(screen_->Tile(1)->frame(), Rect(0, 0, 568, 320));
  EXPECT_TRUE(screen_->VerticalLine()->hidden());

  // Swipes are judged in the turned view, as the user sees it.
  struct Move {
    int direction;
    std::string call;
  };
  // Each swipe sends one move for channel 1: left 6, right 4, up 2, down 0.
  for (const Move& m : {Move{SwipeDirection::kLeft, "PtzControl 1 6"}, Move{SwipeDirection::kRight, "PtzControl 1 4"},
                        Move{SwipeDirection::kUp, "PtzControl 1 2"}, Move{SwipeDirection::kDown, "PtzControl 1 0"}}) {
    SCOPED_TRACE(m.call);
    recorder_->ClearCalls();
    world_.driver().Swipe(*screen_->Tile(1), m.direction);
    EXPECT_EQ(CallsOf("PtzControl"), Calls{m.call});
    // The direction's arrow shows, is hidden after kArrowFade, and has its alpha back at 1 so it
    // shows fully the next time.
    qvt::ui::View* arrow = screen_->Arrow(m.direction);
    EXPECT_FALSE(arrow->hidden());
    world_.driver().Advance(Screen::kArrowFade);
    EXPECT_TRUE(arrow->hidden());
    EXPECT_EQ(arrow->alpha(), 1);
  }

  // Listening on, then back: sound and talk close, the grid stream returns.
  world_.driver().Tap(*screen_->Tile(1));
  world_.driver().Advance(1s);
  ASSERT_EQ(screen_->BottomView()->frame().y(), 270);
  world_.driver().Tap(Bar(Screen::kListenButton));
  EXPECT_EQ(CallsOf("OpenSound"), Calls{"OpenSound 1"});
  EXPECT_FALSE(screen_->Talkback()->hidden());
  recorder_->ClearCalls();
  // In full screen the text back button only leaves full screen: talk and sound close, the grid
  // stream returns and removed_ stays 0.
  world_.driver().Tap(*screen_->view()->ViewWithTag<qvt::ui::Button>(Screen::kBackTextTag));
  world_.driver().FinishAnimations();
  EXPECT_EQ(CallsOf("CloseTalk"), Calls{"CloseTalk 1"});
  EXPECT_EQ(CallsOf("CloseSound"), Calls{"CloseSound 1"});
  EXPECT_EQ(CallsOf("OpenStream"), Calls{"OpenStream 1 2"});
  EXPECT_FALSE(screen_->isFullScreen());
  EXPECT_EQ(screen_->Tile(1)->frame(), Rect(284, 0, 284, 160));
  EXPECT_FALSE(screen_->VerticalLine()->hidden());
  EXPECT_TRUE(screen_->Talkback()->hidden());
  EXPECT_FALSE(Bar(Screen::kListenButton).selected());
  EXPECT_EQ(removed_, 0);
  // Back in the grid (the top bar still shown) closes the screen.
  ASSERT_EQ(screen_->TopView()->frame().y(), 0);
  // In the grid the image back button asks the delegate to remove the screen.
  world_.driver().Tap(*screen_->view()->ViewWithTag<qvt::ui::Button>(Screen::kBackImageTag));
  EXPECT_EQ(removed_, 1);
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(WVRLiveView, TalkStartsHalfASecondIntoAPressAndEndsOnAnyRelease) {
  QVT_REQUIRE_EGL();
  Playing();
  FullScreen(3);
  world_.driver().Tap(*screen_->Tile(3));
  world_.driver().Advance(1s);
  world_.driver().Tap(Bar(Screen::kListenButton));
  recorder_->ClearCalls();
  qvt::ui::Button& talk = *screen_->Talkback();
  // The talk button's centre is taken in window coordinates, which the raw touches below need.
  const qvt::ui::Point centre = talk.ConvertPointTo(talk.bounds().Center(), nullptr);

  // 0.3 s: no talk, but the release still closes talk and opens sound.
  int id = world_.driver().TouchDown(centre);
  // Released before half a second, so talk never opens; the release still sends close-talk then
  // open-sound, in that order.
  world_.driver().Advance(300ms);
  world_.driver().TouchUp(id, centre);
  world_.driver().Advance(1s);
  EXPECT_TRUE(CallsOf("OpenTalk").empty());
  EXPECT_EQ(recorder_->Calls(), (Calls{"CloseTalk 3", "OpenSound 3"}));

  // 0.6 s: sound closes and talk opens at 0.5 s.
  recorder_->ClearCalls();
  id = world_.driver().TouchDown(centre);
  // At 0.5 s into the press sound closes and talk opens, both before the finger lifts.
  world_.driver().Advance(600ms);
  EXPECT_EQ(recorder_->Calls(), (Calls{"CloseSound 3", "OpenTalk 3"}));
  world_.driver().TouchUp(id, centre);
  EXPECT_EQ(CallsOf("CloseTalk"), Calls{"CloseTalk 3"});

  // A release outside the button ends talking too.
  recorder_->ClearCalls();
  id = world_.driver().TouchDown(centre);
  world_.driver().Advance(600ms);
  // The finger moves 200 points up, off the button, before lifting; that release ends talk and
  // reopens sound just as one inside does.
  world_.driver().TouchMove(id, {centre.x, centre.y - 200});
  world_.driver().TouchUp(id, {centre.x, centre.y - 200});
  EXPECT_EQ(CallsOf("CloseTalk"), Calls{"CloseTalk 3"});
  EXPECT_EQ(CallsOf("OpenSound"), Calls{"OpenSound 3"});
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(WVRLiveView, PanelsOneAtATimeAndSlidersSendTheirValueOnRelease) {
  QVT_REQUIRE_EGL();
  Playing();
  FullScreen(1);
  world_.driver().Tap(*screen_->Tile(1));
  world_.driver().Advance(1s);
  // Opening the contrast panel selects its button and shows a 270 x 120 panel.
  world_.driver().Tap(Bar(Screen::kContrastButton));
  EXPECT_TRUE(Bar(Screen::kContrastButton).selected());
  EXPECT_FALSE(screen_->ContrastPanel()->hidden());
  EXPECT_EQ(screen_->ContrastPanel()->frame().size, (qvt::ui::Size{270, 120}));
  world_.driver().SavePicture(PictureFile("wvr_full_screen_contrast.png"));
  // Panels are exclusive: opening brightness hides the contrast panel and deselects its button.
  world_.driver().Tap(Bar(Screen::kBrightnessButton));
  EXPECT_TRUE(screen_->ContrastPanel()->hidden());
  EXPECT_FALSE(Bar(Screen::kContrastButton).selected());
  EXPECT_FALSE(screen_->BrightnessPanel()->hidden());

  // Released at 0 on brightness; at 200.7 on contrast.
  world_.driver().Slide("#" + std::to_string(Screen::kBrightnessSliderTag), 0);
  EXPECT_EQ(screen_->BrightnessLabel()->text(), "0/255");
  qvt::ui::Slider& contrast = *screen_->ContrastSlider();
  // 200.7 is sent and shown as 200: the value is cut, not rounded.
  contrast.SetValue(200.7);
  contrast.SendActionsForControlEvents(qvt::ui::ControlEvent::kValueChanged | qvt::ui::ControlEvent::kTouchUpInside);
  EXPECT_EQ(screen_->ContrastLabel()->text(), "200/255");
  // Each release sends one camera-control record for channel 1, brightness as param 1 and contrast
  // as param 2.
  EXPECT_EQ(Controls(), (std::vector<std::vector<int32_t>>{{1, 1, 0}, {1, 2, 200}}));
  EXPECT_EQ(recorder_->CallsOf("SetParam").back(), "SetParam 8216 12");
  // Dragged past brightness's right end and let go there, off the slider.
  qvt::ui::Slider& brightness = *screen_->BrightnessSlider();
  // The finger starts on the thumb and lifts 100 points past the right end, outside the slider;
  // the value is clamped to 255 and still sent.
  const qvt::ui::Point from = brightness.ConvertPointTo(brightness.ThumbCenterForValue(brightness.value()), nullptr);
  const qvt::ui::Point past =
      brightness.ConvertPointTo({brightness.bounds().width() + 100, brightness.bounds().height() / 2}, nullptr);
  const int finger = world_.driver().TouchDown(from);
  world_.driver().TouchMove(finger, past);
  world_.driver().TouchUp(finger, past);
  EXPECT_EQ(screen_->BrightnessLabel()->text(), "255/255");
  EXPECT_EQ(Controls().back(), (std::vector<int32_t>{1, 1, 255}));

  // A tap on the picture hides the open panel and deselects its button.
  world_.driver().TapAt(*screen_->Tile(1), {60, 160});
  world_.driver().Advance(1s);  // no second tap follows
  EXPECT_TRUE(screen_->BrightnessPanel()->hidden());
  EXPECT_FALSE(Bar(Screen::kBrightnessButton).selected());
  world_.driver().FinishAnimations();
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(WVRLiveView, ClosingGivesBackOnlyItsOwnSlotsClosesStreamsAndRestoresTheIdleTimer) {
  QVT_REQUIRE_EGL();
  // The idle timer starts enabled, so the check after closing shows the screen restored it rather
  // than leaving it disabled.
  qvt::ui::Application::Shared().SetIdleTimerDisabled(false);
  Playing();
  FullScreen(2);
  world_.driver().Tap(*screen_->Tile(2));
  world_.driver().Advance(1s);
  world_.driver().Tap(Bar(Screen::kListenButton));
  // Another screen took the parameter slot meanwhile: it keeps it.
  struct Other : qvt::QVTWVRParamDelegate {} other;
  recorder_->setWvrParamDelegate(&other);
  recorder_->ClearCalls();
  // Pictures keep arriving while the screen goes.
  Close();
  // The parameter slot stays with the other delegate while the image slot, still the screen's, is
  // cleared.
  EXPECT_EQ(recorder_->wvrParamDelegate(), &other);
  EXPECT_EQ(recorder_->WVRImageDelegate(), nullptr);
  // All four streams close, and the talk and sound of full-screen channel 2 close too.
  EXPECT_EQ(CallsOf("CloseStream"), (Calls{"CloseStream 0", "CloseStream 1", "CloseStream 2", "CloseStream 3"}));
  EXPECT_EQ(CallsOf("CloseTalk"), Calls{"CloseTalk 2"});
  EXPECT_EQ(CallsOf("CloseSound"), Calls{"CloseSound 2"});
  EXPECT_FALSE(qvt::ui::Application::Shared().idle_timer_disabled());
  // The local delegate is unset before it goes out of scope, so the recorder keeps no pointer to
  // it.
  recorder_->setWvrParamDelegate(nullptr);
  Picture(0);  // reaches nothing
  qvt::gl::Context::SetCurrent(nullptr);
}

}  // namespace
