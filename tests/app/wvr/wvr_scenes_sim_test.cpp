// A channel's scenes end to end: the simulated WVR by its DID over P2P on
// loopback, the scene list opened from the live view's full-screen channel
// 1. A scene is added over the channel's picture with the door contact of
// zone 1, the WVR marks the contact bound and the picker lists it so, the
// scene is deleted and the contact freed, and back on the live view the
// channel is drawn again from stream 1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/wvr/wvr_scene_controller.h"
#include "app/wvr/wvr_scene_edit_controller.h"
#include "app/wvr/wvr_select_device_controller.h"
#include "app/wvr/wvr_screens.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "p2p/engine.h"
#include "platform/ui/alert.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/ui.h"
#include "sdk/wvr/nas_api_types.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_p2p_world.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/wvr/wvr_channels_online.h"
#include "tests/app/wvr/wvr_test_util.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;
using ui::Localized;

constexpr char kPassword[] = "s3cret";
// One frame at 30 per second on the test clock.
constexpr qvt::Duration kFrame = std::chrono::duration_cast<qvt::Duration>(1s) / 30;

// A scene picture of the editor, scrolled into sight and tapped.
void TapScenePicture(qvt::ui::Driver& driver, qvt::QVTSceneEditController& editor, int i) {
  qvt::ui::ImageView& picture = *editor.ScenePictureAt(i);
  qvt::ui::ScrollView& scroll = *editor.EditScroll();
  // A tap needs the picture on screen, so the scroll view is first moved to show the picture's
  // rect in its own coordinates.
  scroll.ScrollRectToVisible(picture.ConvertRectTo(picture.bounds(), &scroll), false);
  driver.Tap(picture);
}

class WVRScenesSim : public ::testing::Test, public WVRVideoDelegate {
 protected:
  void SetUp() override {
    // The shared P2P engine is reset and set up as a client of the simulated recorder before the
    // recorder starts listening.
    P2PDefaultEngine().DeInitialize();
    ASSERT_TRUE(P2PDefaultEngine().Configure(peers::SimWvrP2pWorld::ClientSettings()));
    // The door contact of zone 1, place 0, learned.
    wvr_.SetSetting("alarmcam[1][0]", "2");
    wvr_.SetSetting("alarmalias[1][0]", "Front door");
    std::string error;
    ASSERT_TRUE(p2p_.Start(&error)) << error;
    world_ = std::make_unique<screen_world::ScreenWorld>(screen_world::ScreenWorld::Options{.fake_devices = false});
    // The device is added by the simulator's id over the P2P link, with the simulator's password.
    ASSERT_GE(world_->AddDevice(kDeviceWVR, "Garage", wvr_.options().device_id, "", 0, kNasLinkP2p, "admin",
                                kPassword),
              1);
    ASSERT_TRUE(world_->RunUntil([&] {
      DevicePtr d = world_->manager().DeviceAtIndex(0);
      return d && d->Status() == kStatusOnline;
    }, 20s)) << "the recorder comes online";
    // The test waits for five sessions on the recorder as well as the four channel connections, so
    // that the live view has its streams before the test starts.
    ASSERT_TRUE(p2p_.recorder().AwaitSessions(5, 20s));
    ASSERT_TRUE(channels_online_.Await(20s)) << "the four channel connections come on line";
  }
  void TearDown() override {
    // The live view goes first, then the screens and device, then the simulator, and the engine is
    // left unconfigured for the next test.
    Close();
    world_.reset();
    p2p_.Stop();
    P2PDefaultEngine().Configure({});
    gl::Context::SetCurrent(nullptr);
  }
  // The live view asks its delegate to remove it. Close does nothing once `live_` is empty, so a
  // later TearDown is harmless.
  void RemoveWVRPlayView() override { Close(); }
  void Close() {
    if (!live_) return;
    // A presented chain, such as the scene list, is dismissed and the loop drained before the view
    // is taken out of the window.
    if (live_->presented_view_controller()) live_->DismissViewController(false);
    world_->driver().RunUntilIdle();
    live_->view()->RemoveFromSuperview();
    live_.reset();
  }
  DevicePtr Device() { return world_->manager().DeviceAtIndex(0); }
  ui::ViewController* Top() {
    ui::ViewController* top = live_.get();
    while (top && top->presented_view_controller()) top = top->presented_view_controller();
    return top;
  }
  // Counts livestream.cgi requests for a channel and stream. For example, channel 1 and stream 1
  // need both "channel=1&" and "streamid=81&" in the request text.
  int LiveRequests(int channel, int stream_id) const {
    int n = 0;
    const std::string want_channel = "channel=" + std::to_string(channel) + "&";
    const std::string want_stream = "streamid=" + std::to_string(80 + stream_id) + "&";
    for (const peers::SimWvrLogEntry& e : wvr_.RequestLog()) {
      if (e.cgi == "livestream.cgi" && e.text.find(want_channel) != std::string::npos &&
          e.text.find(want_stream) != std::string::npos) {
        ++n;
      }
    }
    return n;
  }
  // Returns the request texts of one CGI in log order, so back() is the latest.
  std::vector<std::string> Logged(const std::string& cgi) const {
    std::vector<std::string> out;
    for (const auto& e : wvr_.RequestLog()) {
      if (e.cgi == cgi) out.push_back(e.text);
    }
    return out;
  }
  // The scene list after a read: not waiting for the channel's scenes.
  bool Listed(QVTWVRSceneController& list) {
    return world_->RunUntil(
        [&] { return list.Outstanding(kNasGetChannelScene) == 0 && !list.spinner()->IsAnimating(); }, 10s);
  }
  // Finds a label by outlet name among the tile picture's siblings. It gives "?" if the tile, its
  // parent or the label is missing.
  std::string TileLine(QVTWVRSceneController& list, int i, const char* outlet) {
    ui::View* picture = list.TilePicture(i);
    if (!picture || !picture->superview()) return "?";
    for (const auto& v : picture->superview()->subviews()) {
      if (v->outlet_name() == outlet) return static_cast<ui::Label&>(*v).text();
    }
    return "?";
  }
  QVTSelectDeviceController* OpenPicker(QVTSceneEditController& editor) {
    // The editor is scrolled to the top so the device field can be tapped.
    editor.EditScroll()->SetContentOffset({0, 0});
    world_->driver().Tap(*editor.DeviceField());
    world_->driver().FinishAnimations();
    auto* picker = dynamic_cast<QVTSelectDeviceController*>(Top());
    if (!picker) return nullptr;
    // The picker is returned only after its list of contacts has been read.
    EXPECT_TRUE(world_->RunUntil([&] { return !picker->IsWaiting(); }, 10s));
    return picker;
  }

  wvr_test::ChannelsOnline channels_online_;  // listening before the recorder is added
  peers::SimWvrDevice wvr_{[] {
    peers::SimWvrOptions o;
    o.password = kPassword;
    // Each channel has its own picture size, so a picture size identifies its channel. For
    // example, channel 1 is 176 × 144.
    o.channel_sizes = {{160, 90}, {176, 144}, {192, 108}, {128, 96}};
    o.fps = 15;
    return o;
  }()};
  // Built after wvr_, because it is constructed over it.
  peers::SimWvrP2pWorld p2p_{wvr_};
  std::unique_ptr<screen_world::ScreenWorld> world_;
  std::shared_ptr<QVTWVRVideoController> live_;
};

TEST_F(WVRScenesSim, AddBindDeleteAndBackToTheLiveView) {
  QVT_REQUIRE_EGL();
  // The live view as the app makes it, its scene button wired.
  ScreenArgs args;
  // The live view is built through the app's own factory with this fixture as its video delegate.
  AppServices services = world_->services();
  args.services = &services;
  args.index = 0;
  args.delegates.wvr_video = this;
  live_ = std::dynamic_pointer_cast<QVTWVRVideoController>(MakeWVRLiveView(args));
  ASSERT_NE(live_, nullptr);
  world_->driver().SetRoot(std::make_shared<ui::ViewController>());
  world_->driver().window().AddSubview(live_->view());
  world_->driver().RunUntilIdle();
  ASSERT_TRUE(world_->RunUntil([&] { return live_->HasRenderer(1); }, 20s));
  // A double tap on tile 1 makes channel 1 full screen, which then requests stream 1.
  world_->driver().DoubleTap(*live_->Tile(1));
  world_->driver().FinishAnimations();
  ASSERT_TRUE(live_->isFullScreen());
  ASSERT_TRUE(world_->RunUntil([&] { return LiveRequests(1, 1) >= 1; }, 10s));
  // The live view's parameter delegate is kept, to check it is back in place after the scene
  // screens.
  QVTWVRParamDelegate* live_params = Device()->wvrParamDelegate();
  ASSERT_NE(live_params, nullptr);

  // A tap brings the bars in (no second tap follows).
  for (int i = 0; i < 2 && live_->BottomView()->frame().y() >= 320; ++i) {
    world_->driver().Tap(*live_->Tile(1));
    world_->driver().Advance(1s);
  }
  world_->driver().Tap(*live_->BarButtonAt(QVTWVRVideoController::kSceneButton));
  world_->driver().FinishAnimations();
  auto* list = dynamic_cast<QVTWVRSceneController*>(Top());
  ASSERT_NE(list, nullptr) << world_->driver().Dump();
  EXPECT_EQ(list->VideoChannel(), 1);
  ASSERT_TRUE(Listed(*list));
  ASSERT_EQ(list->TileCount(), 1) << "an empty channel: the add tile alone";

  // Add "Gate": picture 5, the door contact.
  world_->driver().Tap(*list->TilePicture(0));
  world_->driver().FinishAnimations();
  auto* editor = dynamic_cast<QVTSceneEditController*>(Top());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(world_->RunUntil([&] { return editor->isPlaying() && editor->PicturesTaken() >= 3; }, 20s));
  EXPECT_EQ(editor->CamWidth(), 176) << "channel 1's own pictures";
  // The editor fits its host to channel 1's 176 × 144 pictures within its play area.
  EXPECT_EQ(editor->Host()->frame(), QVTWVRVideoController::FitInTile(editor->PlayView()->bounds(), 176, 144));
  const int steps = wvr_.Requests("decoder_control.cgi");
  world_->driver().Tap(*editor->Arrow(QVTSceneEditController::kLeftTag));
  // One left-arrow tap sends exactly one decoder_control request. The simulator records its
  // command for channel 1.
  ASSERT_TRUE(wvr_.AwaitRequests("decoder_control.cgi", steps + 1, 5000));
  EXPECT_EQ(wvr_.LastPtzCommand(1), 4);
  world_->driver().Type(*editor->NameField(), "Gate");
  // Picture 5 becomes "scenetype=5" in the saved request.
  TapScenePicture(world_->driver(), *editor, 5);
  // The renderer draws on its frame loop, which runs on the test clock: a
  // frame or two of it before the picture is taken.
  for (int i = 0; i < 30 && editor->Host()->picture_serial() == 0; ++i) world_->driver().Advance(kFrame);
  ASSERT_GT(editor->Host()->picture_serial(), 0) << "the renderer has drawn";
  const std::filesystem::path editor_png = wvr_test::PictureDir() / "wvr_scene_editor_sim.png";
  world_->driver().SavePicture(editor_png);
  const ui::Rect drawn = editor->Host()->ConvertRectTo(editor->Host()->bounds(), nullptr);
  // More than half of the drawn area in the saved picture must be lit.
  EXPECT_GT(wvr_test::LitShareIn(editor_png, world_->driver().window(), drawn), 0.5)
      << "the channel's picture shows in the picture area";
  QVTSelectDeviceController* picker = OpenPicker(*editor);
  ASSERT_NE(picker, nullptr);
  // The learned door contact is the one unbound choice, and choosing it returns to the editor.
  ASSERT_EQ(picker->UnBoundArr().size(), 1u);
  EXPECT_TRUE(picker->BoundArr().empty());
  world_->driver().SavePicture(wvr_test::PictureDir() / "wvr_scene_picker_sim.png");
  world_->driver().SelectRow(*picker->DeviceTable(), 0, 0);
  world_->driver().FinishAnimations();
  ASSERT_EQ(Top(), editor);
  world_->driver().Tap("<QVTSceneEditController>/@DoneButton");
  world_->driver().FinishAnimations();
  ASSERT_EQ(Top(), list);
  ASSERT_TRUE(wvr_.AwaitRequests("set_channel_scene.cgi", 1, 5000));
  const std::string saved = Logged("set_channel_scene.cgi").back();
  // The save carries the channel, the bound contact, the name and the picture type.
  for (const char* part : {"clear=0&", "number=0&", "channel=1&", "bound=1&", "type=1&", "sit=0&", "name=Gate&",
                           "scenetype=5&"}) {
    EXPECT_NE(saved.find(part), std::string::npos) << part << " in " << saved;
  }
  // Two tiles means the new scene plus the add tile, which comes last.
  ASSERT_TRUE(world_->RunUntil([&] { return list->TileCount() == 2; }, 10s));
  EXPECT_EQ(TileLine(*list, 0, "SceneName"), "Gate");
  EXPECT_EQ(TileLine(*list, 0, "SceneDevice"), "Front door");
  // The simulator marks the contact of zone 1, place 0 as bound.
  EXPECT_EQ(wvr_.Setting("alarmbound[1][0]"), "1");
  world_->driver().SavePicture(wvr_test::PictureDir() / "wvr_scenes_sim.png");

  // A second scene's picker lists the contact as bound and asks first.
  world_->driver().Tap(*list->TilePicture(1));
  world_->driver().FinishAnimations();
  editor = dynamic_cast<QVTSceneEditController*>(Top());
  ASSERT_NE(editor, nullptr);
  picker = OpenPicker(*editor);
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->UnBoundArr().empty());
  ASSERT_EQ(picker->BoundArr().size(), 1u);
  EXPECT_EQ(picker->BoundArr()[0].Name, "Front door");
  // Section 1 holds bound contacts. Choosing one asks before taking it, and Cancel leaves it
  // alone.
  world_->driver().SelectRow(*picker->DeviceTable(), 1, 0);
  world_->driver().RunUntilIdle();
  auto* alert = dynamic_cast<ui::AlertView*>(world_->driver().TopDialog());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), Localized("loc_ForceBoundDevice"));
  world_->driver().PressAlertButton(Localized("loc_Cancel"));
  world_->driver().PressBack();
  world_->driver().FinishAnimations();
  ASSERT_EQ(Top(), editor);
  // Backing out of the picker and then the editor sends no second save.
  world_->driver().PressBack();
  world_->driver().FinishAnimations();
  ASSERT_EQ(Top(), list);
  EXPECT_EQ(wvr_.Requests("set_channel_scene.cgi"), 1) << "back saves nothing";

  // Delete the scene: the tile goes and the contact is free again.
  ASSERT_TRUE(Listed(*list));
  // A long press opens the tile's popup. Row 1, once confirmed, sends a request with "clear=1".
  world_->driver().LongPress(*list->TilePicture(0));
  world_->driver().RunUntilIdle();
  ASSERT_NE(list->Popup(), nullptr);
  world_->driver().SelectRow(*list->Popup()->PopupTable(), 0, 1);
  world_->driver().RunUntilIdle();
  world_->driver().PressAlertButton(Localized("loc_Determine"));
  world_->driver().RunUntilIdle();
  ASSERT_TRUE(wvr_.AwaitRequests("set_channel_scene.cgi", 2, 5000));
  EXPECT_NE(Logged("set_channel_scene.cgi").back().find("clear=1&"), std::string::npos);
  ASSERT_TRUE(world_->RunUntil([&] { return list->TileCount() == 1 && list->HasAddTile(); }, 10s));
  EXPECT_EQ(wvr_.Setting("alarmbound[1][0]"), "0");

  // Back: the live view takes its slots back and draws stream 1 again.
  const int grid_opens = LiveRequests(1, 2);
  const uint64_t pictures = live_->pictures().pictures(1);
  world_->driver().PressBack();
  world_->driver().FinishAnimations();
  EXPECT_EQ(live_->presented_view_controller(), nullptr);
  // The live view takes back its parameter slot on return.
  EXPECT_EQ(Device()->wvrParamDelegate(), live_params);
  ASSERT_TRUE(world_->RunUntil(
      [&] { return live_->HasRenderer(1) && live_->pictures().pictures(1) >= pictures + 3; }, 20s));
  EXPECT_EQ(LiveRequests(1, 2), grid_opens) << "still stream 1";
}

}  // namespace
