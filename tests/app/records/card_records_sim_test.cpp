// The card list and the card player end to end: the simulated camera over
// the LAN link, its card seeded with files of today and two days back
// (relative to the manual clock's wall time), the screens from the app's
// own screen table. The pulls' searches reach the camera with their days'
// windows, a tapped row plays with its pictures on the renderer and the
// slider following the bytes, pause, play, seek and the background reach
// the camera, and closing stops the record (stream 17). Opening and
// closing the player mid-stream again and again is for the sanitizer
// builds.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/main/screen_table.h"
#include "app/records/cloud_cells.h"
#include "app/records/new_cloud_controller.h"
#include "app/records/remote_playback_controller.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "records_test_util.h"
#include "sdk/camera/camera_api_types.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/screen_world/screen_world.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
using namespace std::chrono_literals;
namespace sim = peers::sim_camera;

// Seconds since 1970 of local midnight `days` before the clock's wall day.
int64_t LocalMidnight(Clock& clock, int days) {
  const std::time_t now = std::chrono::system_clock::to_time_t(clock.WallNow());
  std::tm tm{};
  localtime_r(&now, &tm);
  tm.tm_mday -= days;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

class CardRecordsSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.identity.admin_password = "pw";
    camera_ = std::make_unique<sim::SimCamera>(options_);
    server_ = std::make_unique<sim::LanServer>(*camera_);
    ASSERT_TRUE(server_->Start());
    Clock& clock = world_.clock();
    today_ = LocalMidnight(clock, 0);
    two_back_ = LocalMidnight(clock, 2);
    camera_->AddCardFile(camera_->MakeRecording("today_morning.h264", static_cast<uint32_t>(today_ + 7 * 3600), 0));
    camera_->AddCardFile(camera_->MakeRecording("today_noon.h264", static_cast<uint32_t>(today_ + 12 * 3600), 1));
    camera_->AddCardFile(camera_->MakeRecording("two_days_back.h264", static_cast<uint32_t>(two_back_ + 18 * 3600), 0));
    ASSERT_GE(world_.AddDevice(kDeviceCamera, "Porch", options_.identity.device_id, "127.0.0.1", server_->port(),
                               kCameraLinkTcp),
              1);
    FillScreenTable(router_);
    router_.SetServices(&world_.services());
  }
  void TearDown() override {
    nav_.reset();
    browser_.reset();
    world_.driver().SetRoot(std::make_shared<ViewController>());
    world_.driver().RunUntilIdle();
    server_->Stop();
    Application::Shared().SetIdleTimerDisabled(false);
  }

  void Open() {
    nav_ = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    nav_->SetNavigationBarHidden(true, false);
    world_.driver().SetRoot(nav_);
    ScreenArgs args;
    args.index = 0;
    auto screen = router_.Make(ScreenRole::kDeviceRecords, args);
    browser_ = std::dynamic_pointer_cast<QVTNewCloudController>(screen);
    ASSERT_NE(browser_, nullptr);
    nav_->PushViewController(browser_, false);
    world_.driver().FinishAnimations();
    for (const auto& v : browser_->BottomBgView()->subviews()) {
      if (v->tag() == QVTNewCloudController::kRemoteList) world_.driver().Tap(*v);
    }
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& m : browser_->RemoteVideoArray()) names.push_back(m->picPath);
    return names;
  }
  // The start and end seconds of every search the camera heard.
  std::vector<std::pair<int64_t, int64_t>> Searches() {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const std::string& line : camera_->LogLines()) {
      if (line.find("get_record_file.cgi") == std::string::npos) continue;
      const size_t s = line.find("start_date=");
      const size_t e = line.find("end_date=");
      if (s == std::string::npos || e == std::string::npos) continue;
      out.emplace_back(std::stoll(line.substr(s + 11)), std::stoll(line.substr(e + 9)));
    }
    return out;
  }
  QVTRemotePlaybackController* PlayRow(int row) {
    TableView& table = *browser_->TableOf(QVTNewCloudController::kRemoteList);
    table.LayoutIfNeeded();
    auto* cell = dynamic_cast<QVTCloudVideoCell*>(table.CellForRow({0, row}));
    if (!cell) return nullptr;
    world_.driver().Tap(*cell->CloudVideoImage);
    return dynamic_cast<QVTRemotePlaybackController*>(nav_->top_view_controller());
  }

  screen_world::ScreenWorld world_{{.fake_devices = false, .screen = {375, 667}}};
  sim::SimCameraOptions options_;
  std::unique_ptr<sim::SimCamera> camera_;
  std::unique_ptr<sim::LanServer> server_;
  ScreenRouter router_;
  std::shared_ptr<NavigationController> nav_;
  std::shared_ptr<QVTNewCloudController> browser_;
  int64_t today_ = 0, two_back_ = 0;
};

TEST_F(CardRecordsSimTest, DaysAreSearchedOneByOneAndARowPlaysFromTheCard) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(world_.RunUntil([&] { return browser_->RemoteVideoArray().size() == 2; }, 10s));
  ASSERT_TRUE(world_.RunUntil([&] {
    return browser_->TableOf(QVTNewCloudController::kRemoteList)->NumberOfRows(0) == 2;
  }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"today_noon.h264", "today_morning.h264"}));
  ASSERT_EQ(Searches().size(), 1u);
  EXPECT_EQ(Searches()[0], std::make_pair(today_, today_ + 86399));

  // Yesterday has nothing; two days back adds its file below.
  TableView& table = *browser_->TableOf(QVTNewCloudController::kRemoteList);
  world_.driver().PullToRefresh(table);
  ASSERT_TRUE(world_.RunUntil([&] { return Searches().size() == 2; }));
  world_.driver().Advance(Seconds(3));
  world_.driver().PullToRefresh(table);
  ASSERT_TRUE(world_.RunUntil([&] { return browser_->RemoteVideoArray().size() == 3; }, 10s));
  EXPECT_EQ(Names(), (std::vector<std::string>{"today_noon.h264", "today_morning.h264", "two_days_back.h264"}));
  const auto searches = Searches();
  ASSERT_EQ(searches.size(), 3u);
  EXPECT_EQ(searches[1], std::make_pair(LocalMidnight(world_.clock(), 1), LocalMidnight(world_.clock(), 1) + 86399));
  EXPECT_EQ(searches[2], std::make_pair(two_back_, two_back_ + 86399));
  world_.driver().Advance(Seconds(0.6));
  world_.driver().SavePicture(records_test::PictureDir() / "sim_card_list.png");
  world_.driver().Advance(Seconds(3));

  // A row plays: pictures on the renderer, the slider up to the file's size.
  const int32_t size = browser_->RemoteVideoArray()[0]->RecordSize;
  QVTRemotePlaybackController* player = PlayRow(0);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->RemoteName(), "today_noon.h264");
  EXPECT_EQ(player->RemoteSize(), size);
  ASSERT_TRUE(world_.RunUntil([&] { return player->sink().renderer(0) != nullptr; }, 10s));
  ASSERT_TRUE(world_.RunUntil([&] { return player->PlaySlider()->value() == size; }, 10s));
  EXPECT_EQ(player->CameraWidth(), 160);
  EXPECT_EQ(player->video_host()->frame().width(), player->PlayBackView()->bounds().width());
  EXPECT_TRUE(camera_->AwaitLog("playback today_noon.h264 from 0"));
  // The renderer draws at its next frame; the host then shows the picture.
  for (int i = 0; i < 20 && !player->video_host()->Picture(); ++i) world_.driver().Advance(Seconds(0.05));
  ASSERT_NE(player->video_host()->Picture(), nullptr);
  world_.driver().SavePicture(records_test::PictureDir() / "sim_card_player.png");

  // Seek to the middle; the stream restarts there (at the next whole frame).
  world_.driver().Slide("@PlaySlider", size / 2.0);
  ASSERT_TRUE(camera_->AwaitLog("playback today_noon.h264 from ", 2));
  int64_t offset = -1;
  for (const std::string& line : camera_->LogLines()) {
    const std::string start = "playback today_noon.h264 from ";
    const size_t at = line.find(start);
    if (at != std::string::npos) offset = std::stoll(line.substr(at + start.size()));
  }
  EXPECT_NEAR(static_cast<double>(offset), size / 2.0, size / 20.0);
  // The position the device reaches: the offset and every whole frame sent from it.
  const auto file = camera_->CardFileCopy("today_noon.h264");
  ASSERT_TRUE(file.has_value());
  int64_t kept = offset;
  for (const auto& frame : sim::PlaybackFrames(*file, static_cast<uint64_t>(offset))) {
    kept += static_cast<int64_t>(frame.size());
  }
  ASSERT_TRUE(world_.RunUntil([&] { return player->Progress() == kept; }, 10s)) << player->Progress() << " " << kept;
  EXPECT_EQ(player->PlaySlider()->value(), kept);

  // Pause, then play: the kept offset.
  world_.driver().Tap("@PlayBtn");
  EXPECT_FALSE(player->VideoPlaying());
  world_.driver().Tap("@PlayBtn");
  EXPECT_TRUE(camera_->AwaitLog("playback today_noon.h264 from " + std::to_string(kept)));

  // The slider let go at its end asks for the file's size.
  world_.driver().Slide("@PlaySlider", size);
  EXPECT_TRUE(camera_->AwaitLog("playback today_noon.h264 from " + std::to_string(size)));

  // The background pauses (the stream stops) until play is pressed.
  const size_t stops = camera_->CountLog("playback stop today_noon.h264");
  world_.notifications().Post(AppNotification::kEnterBackground);
  EXPECT_TRUE(camera_->AwaitLog("playback stop today_noon.h264", stops + 1));
  EXPECT_FALSE(player->VideoPlaying());

  // Closed by the shell: popped, and the camera stops the record.
  const size_t before = camera_->CountLog("streamid=17");
  world_.notifications().Post(AppNotification::kCloseRemoteRecordView);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(nav_->top_view_controller(), browser_.get());
  EXPECT_TRUE(camera_->AwaitLog("streamid=17", before + 1));
}

TEST_F(CardRecordsSimTest, OpeningAndClosingThePlayerMidStreamAgainAndAgain) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(world_.RunUntil([&] {
    return browser_->TableOf(QVTNewCloudController::kRemoteList)->NumberOfRows(0) == 2;
  }, 10s));
  for (int round = 0; round < 6; ++round) {
    QVTRemotePlaybackController* player = PlayRow(round % 2);
    ASSERT_NE(player, nullptr) << round;
    // Some rounds close before any picture, some after the first.
    if (round % 3 != 0) world_.RunUntil([&] { return player->sink().pictures(0) > 0; }, 5s);
    if (round % 2 == 0) {
      world_.driver().Tap("@BackButton");
    } else {
      world_.notifications().Post(AppNotification::kCloseRemoteRecordView);
    }
    world_.driver().RunUntilIdle();
    ASSERT_EQ(nav_->top_view_controller(), browser_.get()) << round;
  }
  DevicePtr device = world_.manager().DeviceAtIndex(0);
  EXPECT_EQ(device->ImageDelegate(), nullptr);
  EXPECT_EQ(device->remoteRecordPlayDelegate(), nullptr);
  EXPECT_TRUE(camera_->AwaitLog("streamid=17", 6));
}

}  // namespace
