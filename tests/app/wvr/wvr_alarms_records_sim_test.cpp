// The WVR's alarm notices and its disk records end to end: the real
// recorder object reaches the simulated WVR by its DID over P2P
// (rendezvous servers on 127.0.0.1-3). The recorder's own alarms label the
// live view's tiles and, in full screen, switch channels; a window of two
// hours lists the disk files of channels 0 and 1 with their cameras' names
// and sizes, and they play, pause, resume, seek and stop. Pictures of the
// list, a playing record and its full screen are saved under
// build/pictures/wvr/ to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/wvr/wvr_remote_video_cell.h"
#include "app/wvr/wvr_remote_video_controller.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/wifi_video_recorder.h"
#include "p2p/engine.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/ui.h"
#include "sdk/wvr/nas_api_types.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_p2p_world.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/wvr/wvr_channels_online.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::ui::Localized;
using LiveView = qvt::QVTWVRVideoController;
using Page = qvt::QVTWVRRemoteVideoController;

constexpr char kPassword[] = "s3cret";
constexpr int32_t kRecordDay = 1704067200;  // the simulated disk's day: channel c records in hour c

std::filesystem::path PictureFile(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "wvr";
  std::filesystem::create_directories(dir);
  return dir / name;
}

class WVRAlarmsRecordsSim : public ::testing::Test, public qvt::WVRVideoDelegate {
 protected:
  void SetUp() override {
    P2PDefaultEngine().DeInitialize();
    ASSERT_TRUE(P2PDefaultEngine().Configure(peers::SimWvrP2pWorld::ClientSettings()));
    std::string error;
    ASSERT_TRUE(p2p_.Start(&error)) << error;
    world_ = std::make_unique<screen_world::ScreenWorld>(screen_world::ScreenWorld::Options{.fake_devices = false});
    ASSERT_GE(world_->AddDevice(qvt::kDeviceWVR, "Garage", wvr_.options().device_id, "", 0, kNasLinkP2p, "admin",
                                kPassword),
              1);
    ASSERT_TRUE(world_->RunUntil([&] { return Device() && Device()->Status() == qvt::kStatusOnline; }, 20s))
        << "the recorder comes online";
    ASSERT_TRUE(p2p_.recorder().AwaitSessions(5, 20s));
    ASSERT_TRUE(channels_online_.Await(20s)) << "the four channel connections come on line";
  }
  void TearDown() override {
    CloseLiveView();
    if (nav_) {
      nav_->PopToRootViewController(false);
      world_->driver().RunUntilIdle();
    }
    world_.reset();
    p2p_.Stop();
    P2PDefaultEngine().Configure({});
    qvt::ui::Application::Shared().SetIdleTimerDisabled(false);
    qvt::gl::Context::SetCurrent(nullptr);
  }
  qvt::DevicePtr Device() { return world_->manager().DeviceAtIndex(0); }

  // ---- the live view, laid on the window as the app delegate does
  void RemoveWVRPlayView() override { CloseLiveView(); }
  void OpenLiveView() {
    live_ = std::make_shared<LiveView>(world_->services());
    live_->setWVRIndex(0);
    live_->setDelegate(this);
    world_->driver().SetRoot(std::make_shared<qvt::ui::ViewController>());
    world_->driver().window().AddSubview(live_->view());
    world_->driver().RunUntilIdle();
  }
  void CloseLiveView() {
    if (!live_) return;
    live_->view()->RemoveFromSuperview();
    live_.reset();
  }
  // The recorder's own alarm until the device has it (a channel's session
  // may still be settling when the first goes out), then the app
  // delegate's notice.
  bool Alarm(int channel, uint32_t recorder_type, int32_t code) {
    qvt::DevicePtr device = Device();
    device->setAlarmType(0);
    bool arrived = false;
    for (int attempt = 0; attempt < 10 && !arrived; ++attempt) {
      wvr_.RaiseRecorderAlarm(channel, recorder_type);
      arrived = world_->RunUntil(
          [&] { return device->AlarmType() == code && device->AlarmChannel() == channel; }, 1s);
    }
    if (!arrived) return false;
    world_->services().notifications->Post(qvt::AppNotification::kWVRShowAlarmMsg);
    world_->driver().RunUntilIdle();
    return true;
  }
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

  // ---- the record page, pushed as the search page does
  std::shared_ptr<Page> OpenPage(int32_t start, int32_t end) {
    if (!nav_) {
      nav_ = std::make_shared<qvt::ui::NavigationController>(std::make_shared<qvt::ui::ViewController>());
      nav_->SetNavigationBarHidden(true, false);
      world_->driver().SetRoot(nav_);
    }
    auto page = std::make_shared<Page>(world_->services());
    page->setWVRVideoIndex(0);
    page->setStartTime(start);
    page->setEndTime(end);
    nav_->PushViewController(page, false);
    world_->driver().FinishAnimations();
    return page;
  }
  // The playback requests the recorder was sent, in order.
  std::vector<std::string> Playbacks() const {
    std::vector<std::string> out;
    for (const peers::SimWvrLogEntry& e : wvr_.RequestLog()) {
      if (e.cgi == "nas_recordplay.cgi") out.push_back(e.text);
    }
    return out;
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  // A playback request after the first `seen` with both parts arrives.
  bool AwaitPlayback(size_t seen, const std::string& a, const std::string& b) {
    const bool found = world_->RunUntil(
        [&] {
          const std::vector<std::string> sent = Playbacks();
          for (size_t i = seen; i < sent.size(); ++i) {
            if (Has(sent[i], a) && Has(sent[i], b)) return true;
          }
          return false;
        },
        10s);
    if (!found) ADD_FAILURE() << "no request with " << a << " and " << b << "; last: " << Playbacks().back();
    return found;
  }

  wvr_test::ChannelsOnline channels_online_;  // listening before the recorder is added
  peers::SimWvrDevice wvr_{[] {
    peers::SimWvrOptions o;
    o.password = kPassword;
    o.fps = 15;
    return o;
  }()};
  peers::SimWvrP2pWorld p2p_{wvr_};
  std::unique_ptr<screen_world::ScreenWorld> world_;
  std::shared_ptr<LiveView> live_;
  std::shared_ptr<qvt::ui::NavigationController> nav_;
};

TEST_F(WVRAlarmsRecordsSim, AlarmsLabelTheirTileAndDetermineSwitchesTheFullScreenChannel) {
  QVT_REQUIRE_EGL();
  wvr_.SetSetting("cameraalia1", "Gate");
  wvr_.SetSetting("cameraalia2", "Yard");
  OpenLiveView();
  ASSERT_TRUE(world_->RunUntil([&] { return live_->isGetDeviceList(); }, 10s));

  // Motion (the recorder's type 2) on channel 1: "Gate" and the motion text
  // on tile 1 for 30 s; a second alarm 20 s later keeps the first's 30 s.
  ASSERT_TRUE(Alarm(1, 2, 32));
  EXPECT_EQ(live_->AlarmLabel(1)->text(), "Gate " + Localized("loc_QVTAlarmTypeMotionStart"));
  EXPECT_FALSE(live_->AlarmLabel(1)->hidden());
  world_->driver().SavePicture(PictureFile("wvr_alarm_label_sim.png"));
  world_->driver().Advance(20s);
  ASSERT_TRUE(Alarm(1, 7, 38));
  EXPECT_EQ(live_->AlarmLabel(1)->text(), "Gate " + Localized("loc_QVTAlarmTypeDoorSensor"));
  world_->driver().Advance(10s);
  EXPECT_TRUE(live_->AlarmLabel(1)->hidden());

  // Channel 0 full screen, an alarm on channel 2: the question, then
  // "loc_Determine" puts channel 0 back with stream 2 and channel 2 up with
  // stream 1.
  live_->EnlargeFullScreenWith(0);
  world_->driver().FinishAnimations();
  ASSERT_TRUE(live_->isFullScreen());
  ASSERT_TRUE(world_->RunUntil([&] { return LiveRequests(0, 1) == 1; }, 10s));
  const int grid0 = LiveRequests(0, 2);
  ASSERT_TRUE(Alarm(2, 2, 32));
  ASSERT_TRUE(live_->isShowingAlert());
  EXPECT_EQ(live_->AlertLabel()->text(), Localized("loc_Video") + "3:Yard " +
                                              Localized("loc_QVTAlarmTypeMotionStart") + "," +
                                              Localized("loc_WhetherToSwitchVideoViewing"));
  world_->driver().SavePicture(PictureFile("wvr_alarm_question_sim.png"));
  world_->driver().Tap(*live_->AlertButtonAt(LiveView::kAlertDetermine));
  world_->driver().FinishAnimations();
  EXPECT_EQ(live_->RecordChannel(), 2);
  EXPECT_TRUE(world_->RunUntil([&] { return LiveRequests(0, 2) == grid0 + 1 && LiveRequests(2, 1) == 1; }, 10s))
      << LiveRequests(0, 2) << " " << LiveRequests(2, 1);
}

TEST_F(WVRAlarmsRecordsSim, TwoHoursListChannelsZeroAndOneAndARowPlaysPausesResumesSeeksAndStops) {
  QVT_REQUIRE_EGL();
  wvr_.SetSetting("cameraalia0", "Gate");
  wvr_.SetSetting("cameraalia1", "Yard");
  auto page = OpenPage(kRecordDay, kRecordDay + 2 * 3600 - 1);
  ASSERT_TRUE(world_->RunUntil([&] { return !page->RemoteVideoTable()->hidden(); }, 20s));
  ASSERT_TRUE(world_->RunUntil([&] { return std::strcmp(page->ChannelParam().cameras[1].alias, "Yard") == 0; }, 10s));
  page->RemoteVideoTable()->ReloadData();
  page->RemoteVideoTable()->LayoutIfNeeded();
  const qvt::MsgArray rows = Device()->MsgList();
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<peers::wvr::RecordFile>& files = wvr_.Recordings();
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    const peers::wvr::RecordFile* file = nullptr;
    for (const auto& f : files) {
      if (f.name == rows[r]->picPath) file = &f;
    }
    ASSERT_NE(file, nullptr) << rows[r]->picPath;
    EXPECT_LE(file->channel, 1);
    EXPECT_EQ(rows[r]->Channel, file->channel);
    EXPECT_EQ(rows[r]->RecordSize, static_cast<int32_t>(file->bytes.size()));
    auto* cell = dynamic_cast<qvt::QVTWVRRemoteVideoCell*>(page->RemoteVideoTable()->CellForRow({0, static_cast<int>(r)}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->QVTWVRRemoteDeviceLabel->text(), file->channel == 0 ? "Gate" : "Yard");
    EXPECT_EQ(cell->QVTWVRRemoteSizeLabel->text(), Page::SizeText(static_cast<int32_t>(file->bytes.size())));
  }
  world_->driver().SavePicture(PictureFile("wvr_records_list_sim.png"));

  // A tap plays from byte 0; pictures make the renderer, and progress runs
  // up to the file's size.
  world_->driver().SelectRow(*page->RemoteVideoTable(), 0, 0);
  ASSERT_TRUE(world_->RunUntil([&] { return page->HasRenderer(); }, 10s));
  ASSERT_FALSE(Playbacks().empty());
  EXPECT_TRUE(Has(Playbacks().back(), "mode=0&")) << Playbacks().back();
  EXPECT_TRUE(Has(Playbacks().back(), "fileoffset=0&")) << Playbacks().back();
  world_->driver().Advance(100ms);  // the renderer draws on its frame timer
  world_->driver().SavePicture(PictureFile("wvr_record_playing_sim.png"));
  ASSERT_TRUE(world_->RunUntil([&] { return page->Progress() == rows[0]->RecordSize; }, 15s)) << page->Progress();
  EXPECT_EQ(page->WVRPlaySlider()->value(), rows[0]->RecordSize);
  page->FullScreenBtnClick();
  world_->driver().Advance(100ms);
  world_->driver().SavePicture(PictureFile("wvr_record_full_screen_sim.png"));
  page->BackBtnClick();

  // Pause, then resume: the recorder is asked for the kept offset.
  auto* recorder = dynamic_cast<qvt::QVTWifiVideoRecorder*>(Device().get());
  ASSERT_NE(recorder, nullptr);
  world_->driver().TapAt(*page->PlaybackView(), {250, 60});
  world_->driver().Tap(*page->PlayBtn());
  const int32_t kept = recorder->PlayBackPos();
  EXPECT_GT(kept, 0);
  size_t seen = Playbacks().size();
  world_->driver().Tap(*page->PlayBtn());
  EXPECT_TRUE(AwaitPlayback(seen, "mode=0&", "fileoffset=" + std::to_string(kept) + "&"));
  // A seek asks for the slider's offset.
  seen = Playbacks().size();
  page->WVRPausePlaying();
  page->WVRPlaySlider()->SetValue(4096);
  page->WVRFinalValue();
  EXPECT_TRUE(AwaitPlayback(seen, "mode=0&", "fileoffset=4096&"));
  // A second row: the stop (mode 10) goes first.
  ASSERT_TRUE(world_->RunUntil([&] { return page->HasRenderer(); }, 10s));
  seen = Playbacks().size();
  world_->driver().SelectRow(*page->RemoteVideoTable(), 0, 2);
  ASSERT_TRUE(AwaitPlayback(seen, "mode=0&", rows[2]->picPath));
  const std::vector<std::string> sent = Playbacks();
  ASSERT_GE(sent.size(), seen + 2);
  EXPECT_TRUE(Has(sent[seen], "mode=10&")) << sent[seen];
  EXPECT_TRUE(Has(sent[seen], rows[0]->picPath)) << sent[seen];
  ASSERT_TRUE(world_->RunUntil([&] { return page->HasRenderer(); }, 10s));

  // Back: the record stops and the page's rows go.
  seen = Playbacks().size();
  world_->driver().Tap(*page->BackBtn());
  world_->driver().FinishAnimations();
  EXPECT_TRUE(AwaitPlayback(seen, "mode=10&", rows[2]->picPath));
  EXPECT_TRUE(Device()->MsgList().empty());

  // A window without recordings says so at 10 s.
  page = OpenPage(kRecordDay - 7200, kRecordDay - 3601);
  world_->driver().Advance(Page::kNoVideoCheck);
  EXPECT_TRUE(page->RemoteVideoTable()->hidden());
  EXPECT_EQ(page->NoticeLabel()->text(), Localized("loc_ThisTimeThereIsNoVideo"));
}

}  // namespace
