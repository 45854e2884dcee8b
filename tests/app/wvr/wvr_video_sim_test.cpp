// The WVR live view end to end: the real recorder object reaches the
// simulated WVR by its DID over P2P (rendezvous servers on 127.0.0.1-3),
// each channel streams pictures of its own size, an emptied and an offline
// channel show their prompts, a double tap reopens a channel with stream 1,
// a swipe moves its camera, a held talk button delivers talk frames, and a
// channel whose session the recorder drops comes back on its own. PNGs of
// the grid and of a full-screen channel with its bars and a panel are
// saved under build/pictures/wvr/ to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/wvr/qvt_wvr_video_controller.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "p2p/engine.h"
#include "platform/ui/localization.h"
#include "platform/ui/ui.h"
#include "sdk/wvr/nas_api_types.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_p2p_world.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/wvr/wvr_world_sim.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTWVRVideoController;
using Screen = QVTWVRVideoController;

constexpr char kPassword[] = "s3cret";
// Each channel's own picture size.
const std::vector<std::pair<int, int>> kSizes = {{160, 90}, {176, 144}, {192, 108}, {128, 96}};

class WVRLiveViewSim : public wvr_test::WVRWorldSim, public qvt::WVRVideoDelegate {
 protected:
  WVRLiveViewSim() : WVRWorldSim([] {
    peers::SimWvrOptions o;
    o.password = kPassword;
    o.channel_sizes = kSizes;
    o.fps = 15;
    return o;
  }()) {}
  void CloseScreens() override { Close(); }
  void RemoveWVRPlayView() override { Close(); }
  void Close() { screen_world::TakeOff(screen_); }
  void Open() {
    screen_ = std::make_shared<Screen>(world_->services());
    screen_->setWVRIndex(0);
    screen_->setDelegate(this);
    world_->LayOver(screen_->view());
  }
  // Real time: the channel's renderer exists and `count` more pictures came.
  bool AwaitPictures(int channel, uint64_t count = 5) {
    const uint64_t before = screen_->pictures().pictures(channel);
    return world_->RunUntil(
        [&] { return screen_->HasRenderer(channel) && screen_->pictures().pictures(channel) >= before + count; }, 20s);
  }

  std::shared_ptr<Screen> screen_;
};

TEST_F(WVRLiveViewSim, ChannelsShowTheirOwnPicturesPromptsFullScreenTalkAndADroppedSession) {
  QVT_REQUIRE_EGL();
  wvr_.SetSetting("cameramac3", "");
  wvr_.SetChannelOffline(1, true);
  Open();
  // Every channel connection is on line (SetUp): each first request goes out.
  ASSERT_TRUE(world_->RunUntil([&] { return screen_->HasRenderer(0) && screen_->HasRenderer(2); }, 20s));
  ASSERT_TRUE(AwaitPictures(0));
  ASSERT_TRUE(AwaitPictures(2));
  // Each tile draws its own channel, fitted to its tile.
  EXPECT_EQ(screen_->pictures().last_width(0), 160);
  EXPECT_EQ(screen_->pictures().last_width(2), 192);
  EXPECT_EQ(screen_->Host(0)->frame(), Screen::FitInTile({0, 0, 284, 160}, 160, 90));
  EXPECT_EQ(screen_->Host(2)->frame(), Screen::FitInTile({0, 0, 284, 160}, 192, 108));
  ASSERT_TRUE(world_->RunUntil([&] { return screen_->isGetDeviceList() && screen_->isGetDeviceStatus(); }, 10s));
  EXPECT_EQ(screen_->Prompt(3)->text(), qvt::ui::Localized("loc_NoSetChannel"));
  EXPECT_EQ(screen_->Prompt(1)->text(), qvt::ui::Localized("loc_DeviceStatusOffLine"));
  EXPECT_FALSE(screen_->HasRenderer(1));
  for (int c = 0; c < 4; ++c) EXPECT_GE(LiveRequests(c, 2), 1) << c;
  world_->driver().Tap(*screen_->Tile(0));
  world_->driver().Advance(1s);  // no second tap follows: the bars slide in
  world_->driver().SavePicture(PictureFile("wvr_grid_sim.png"));

  // Dropping channel 2's session: channel 2 alone reconnects and shows
  // pictures again; channel 0 keeps its renderer throughout.
  qvt::gl::GLViewController* channel0 = screen_->pictures().renderer(0);
  const int opens = LiveRequests(2, 2);
  const int channel0_opens = LiveRequests(0, 2);
  p2p_.recorder().DropChannelSessions(2);
  ASSERT_TRUE(world_->RunUntil([&] { return LiveRequests(2, 2) > opens; }, 30s)) << "channel 2 reopened";
  ASSERT_TRUE(AwaitPictures(2));
  EXPECT_EQ(screen_->pictures().renderer(0), channel0);
  EXPECT_EQ(LiveRequests(0, 2), channel0_opens) << "channel 0 was left alone";

  // Full screen on channel 0 with stream 1; a left swipe pans it.
  world_->driver().DoubleTap(*screen_->Tile(0));
  world_->driver().FinishAnimations();
  ASSERT_TRUE(screen_->isFullScreen());
  ASSERT_TRUE(world_->RunUntil([&] { return LiveRequests(0, 1) == 1; }, 10s));
  ASSERT_TRUE(AwaitPictures(0));
  world_->driver().Swipe(*screen_->Tile(0), qvt::ui::SwipeDirection::kLeft);
  ASSERT_TRUE(wvr_.AwaitRequests("decoder_control.cgi", 1, 5000));
  EXPECT_EQ(wvr_.LastPtzCommand(0), 6);

  // Listen, then hold talk past half a second: talk frames reach channel 0.
  // The top bar shown in the grid stays: a tap slides both bars out, the
  // next one both in.
  for (int i = 0; i < 2 && screen_->BottomView()->frame().y() >= 320; ++i) {
    world_->driver().Tap(*screen_->Tile(0));
    world_->driver().Advance(1s);  // no second tap follows
  }
  ASSERT_EQ(screen_->BottomView()->frame().y(), 270);
  world_->driver().Tap(*screen_->BarButtonAt(Screen::kListenButton));
  world_->driver().Tap(*screen_->BarButtonAt(Screen::kContrastButton));
  world_->driver().SavePicture(PictureFile("wvr_full_screen_sim.png"));
  qvt::ui::Button& talk = *screen_->Talkback();
  const qvt::ui::Point centre = talk.ConvertPointTo(talk.bounds().Center(), nullptr);
  const int touch = world_->driver().TouchDown(centre);
  world_->driver().Advance(600ms);
  std::vector<int16_t> voice(4096, 800);
  world_->audio().Capture(reinterpret_cast<const uint8_t*>(voice.data()), voice.size() * 2);
  EXPECT_TRUE(wvr_.AwaitTalkFrames(0, 2, 5000));
  world_->driver().TouchUp(touch, centre);

  // Back: the grid with stream 2 again.
  world_->driver().Tap(*screen_->view()->ViewWithTag<qvt::ui::Button>(Screen::kBackTextTag));
  world_->driver().FinishAnimations();
  EXPECT_FALSE(screen_->isFullScreen());
  ASSERT_TRUE(world_->RunUntil([&] { return LiveRequests(0, 2) == channel0_opens + 1; }, 10s));
  // Teardown while pictures arrive.
  ASSERT_TRUE(AwaitPictures(0, 2));
  Close();
}

}  // namespace
