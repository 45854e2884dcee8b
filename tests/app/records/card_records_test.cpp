// The card list of the record browser, the card player and the local
// recording player against a fake camera: the day searches and the pull
// that goes one day further back, up to 30; answers appended and sorted
// once a day's last file is in; the player's requests for play, pause,
// resume and seek, its picture geometry and coalesced progress, and its
// closing; the local player on MP4 files our recorder wrote. Pictures land
// in build/pictures/app/records/.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/records/cloud_cells.h"
#include "app/records/local_record_controller.h"
#include "app/records/new_cloud_controller.h"
#include "app/records/remote_playback_controller.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/core/files.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "records_test_util.h"
#include "sdk/common/media_frame.h"
#include "sdk/media/mp4_encoder.h"
#include "testing/peers/media_fixtures/media_fixtures.h"
#include "testing/screen_world/screen_world.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
namespace fs = std::filesystem;
using List = QVTNewCloudController::List;
using namespace std::chrono_literals;

// Portrait screen size given to every world the fixture builds; the player tests read their
// picture area from views laid out on it rather than from this constant.
constexpr Size kCardScreen{375, 667};

// "YYYY-MM-DD" of the day `n` days before the clock's wall time.
std::string Day(Clock& clock, int n) {
  // Steps back whole 24-hour spans from the world's clock, not the system clock, so the expected
  // day follows the simulated time; the result is then read as local time.
  const std::time_t t = std::chrono::system_clock::to_time_t(clock.WallNow() - std::chrono::hours(24) * n);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[40];
  // tm_year counts from 1900 and tm_mon from 0, so tm_year 123, tm_mon 10, tm_mday 14 prints
  // "2023-11-14".
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return text;
}

// The fake's log line of a day search.
std::string DaySearch(Clock& clock, int n) {
  // Covers the whole local day from midnight to 23:59:59; for n = 1 on 2023-11-14 the line is
  // "SearchRecordFile 0 0 2023-11-13T00:00:00 2023-11-13T23:59:59".
  return "SearchRecordFile 0 0 " + Day(clock, n) + "T00:00:00 " + Day(clock, n) + "T23:59:59";
}

// An MP4 of `seconds` written by our recorder: a 160 x 96 H.264 clip at
// 2 frames a second.
fs::path RecorderMp4(const std::string& relative, int seconds) {
  // Relative paths such as "1/2023-11-14/long.mp4" land under Documents, the same relative form
  // the local record message stores.
  const fs::path path = AppPaths::Documents() / relative;
  fs::create_directories(path.parent_path());
  constexpr int kFps = 2;
  // Frame count is seconds times the rate, so a 125 s clip is 250 frames, each half a second
  // apart.
  const auto clip = fixtures::EncodeH264Clip(160, 96, seconds * kFps, 10);
  // An empty path tells the caller the clip could not be made; the tests assert the path is not
  // empty.
  if (clip.empty()) return {};
  CMP4Encoder encoder;
  // StartRecord and CloseFile both report success as 1; any other value yields an empty path.
  if (encoder.StartRecord(path.c_str(), 160, 96, kFps) != 1) return {};
  for (const auto& frame : clip) {
    const auto bytes = fixtures::MakeMediaFrame(frame.key ? kFrameH264I : kFrameH264P, frame.payload);
    // A full queue is waited out: every frame belongs in the file.
    for (int tries = 0; encoder.InputFrame(bytes.data(), static_cast<int>(bytes.size())) <= 0 && tries < 500; ++tries) {
      // Gives up after 500 tries of 2 ms, about one second, and moves on to the next frame.
      std::this_thread::sleep_for(2ms);
    }
  }
  return encoder.CloseFile() == 1 ? path : fs::path();
}

class CardRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // AddDevice answers with the new device's id, which must be positive for the rest of the
    // fixture to work.
    camera_id = world.AddDevice(kDeviceCamera, "Porch", "CAM-000001-ABCDE");
    ASSERT_GT(camera_id, 0);
    camera = world.devices().Camera(camera_id);
    ASSERT_NE(camera, nullptr);
    router.SetServices(&world.services());
    // The browser opens its players through this router, so each role builds a real controller
    // from the arguments the browser passes: index, name text and size for the card player.
    router.Register(ScreenRole::kSDCardPlayback, [this](const ScreenArgs& args) {
      auto player = std::make_shared<QVTRemotePlaybackController>(world.services());
      player->setRemoteIndex(args.index);
      player->setRemoteName(args.text);
      // The card player's size comes from the row's record size; the play test checks it becomes
      // the slider's maximum.
      player->setRemoteSize(static_cast<int32_t>(args.size));
      return player;
    });
    router.Register(ScreenRole::kLocalRecordPlayer, [this](const ScreenArgs& args) {
      auto player = std::make_shared<QVTLocalRecordController>(world.services());
      // For the local player the text argument is the video path; the local test expects it to
      // equal the full path under Documents, not the stored relative one.
      player->setVideoPath(args.text);
      return player;
    });
  }
  // The card player disables the shared idle timer, and Application is shared across tests, so it
  // is re-enabled here even when a test fails midway.
  void TearDown() override { Application::Shared().SetIdleTimerDisabled(false); }

  void Open() {
    // A placeholder root sits under the browser so that closing a player or the browser has
    // something to pop back to.
    nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    nav->SetNavigationBarHidden(true, false);
    world.driver().SetRoot(nav);
    browser = std::make_shared<QVTNewCloudController>(world.services(), &router);
    // Cloud index 0 selects the first device, the camera added in SetUp.
    browser->setCloudIndex(0);
    nav->PushViewController(browser, false);
    world.driver().FinishAnimations();
    // Opening is complete only once the phone lists are loaded; until then rows and counts are not
    // reliable.
    ASSERT_TRUE(world.RunUntil([&] { return browser->LoadedLists() == QVTNewCloudController::kPhoneLists; }));
    world.driver().RunUntilIdle();
  }
  void Switch(int tag) {
    // The list switches are the bottom bar's subviews, found by their tag; a missing tag fails the
    // test instead of tapping nothing.
    for (const auto& v : browser->BottomBgView()->subviews()) {
      if (v->tag() == tag) return world.driver().Tap(*v);
    }
    FAIL() << "no switch button " << tag;
  }
  // A day's answer, file by file on a client thread.
  void Answer(const std::vector<std::pair<std::string, std::string>>& files, int32_t size = 4096) {
    fakes::OnWorkerThread([&] {
      const auto total = static_cast<int32_t>(files.size());
      for (int32_t i = 0; i < total; ++i) {
        // Files are numbered from 1 with the total sent on each, both dates set to the same text,
        // and sizes climbing from `size`, so two files at the default give 4096 and 4097.
        camera->PlayRemoteFile(files[i].first, total, i + 1, files[i].second, files[i].second, size + i);
      }
    });
    // The callbacks come from a worker thread; running the main loop until idle lets the browser's
    // posted work apply them.
    world.driver().RunUntilIdle();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // picPath holds the remote file's name, so Names lists rows in the browser's current order.
    for (const auto& m : browser->RemoteVideoArray()) names.push_back(m->picPath);
    return names;
  }
  TableView& CardTable() { return *browser->TableOf(QVTNewCloudController::kRemoteList); }
  // Taps the thumbnail of a row of the visible list.
  void TapThumbnail(List list, int row) {
    TableView& table = *browser->TableOf(list);
    table.LayoutIfNeeded();
    // Lists have one section; a row not laid out or of another cell type gives null and stops the
    // test.
    auto* cell = dynamic_cast<QVTCloudVideoCell*>(table.CellForRow({0, row}));
    ASSERT_NE(cell, nullptr);
    world.driver().Tap(*cell->CloudVideoImage);
    world.driver().RunUntilIdle();
  }
  template <class T>
  T* Top() {
    // Null when the top controller is not a T, which the tests use to check which screen opened.
    return dynamic_cast<T*>(nav->top_view_controller());
  }

  screen_world::ScreenWorld world{{.screen = kCardScreen}};
  ScreenRouter router;
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<QVTNewCloudController> browser;
  std::shared_ptr<fakes::FakeCamera> camera;
  int32_t camera_id = -1;
};

// ---------------------------------------------------------------- the card list

TEST_F(CardRecordsTest, TodayFirstThenOneDayBackPerPullUpToThirtyDays) {
  Clock& clock = world.clock();
  Open();
  // Opening searches today only, once.
  EXPECT_EQ(camera->CallsOf("SearchRecordFile"), std::vector<std::string>{DaySearch(clock, 0)});
  // The browser takes the camera's record-file slot, through which the answers below arrive.
  EXPECT_EQ(camera->RemoteFileDelegate() != nullptr, true);
  Switch(QVTNewCloudController::kRemoteList);

  // Appended file by file; sorted and shown once the last is in.
  const std::string today = Day(clock, 0);
  fakes::OnWorkerThread([&] {
    // Files 1 and 2 of 3: kept in arrival order but not yet shown.
    camera->PlayRemoteFile("a.h264", 3, 1, today + " 08:00:00", today + " 08:00:00", 100);
    camera->PlayRemoteFile("b.h264", 3, 2, today + " 20:15:00", today + " 20:15:00", 200);
  });
  world.driver().RunUntilIdle();
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.h264", "b.h264"}));
  EXPECT_EQ(CardTable().NumberOfRows(0), 0) << "shown before the day's last file";
  fakes::OnWorkerThread(
      [&] { camera->PlayRemoteFile("c.h264", 3, 3, today + " 12:30:00", today + " 12:30:00", 300); });
  world.driver().RunUntilIdle();
  // After the third file the day is sorted newest first: 20:15, then 12:30, then 08:00.
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.h264", "c.h264", "a.h264"}));
  EXPECT_EQ(CardTable().NumberOfRows(0), 3);
  const QVTMsg& first = *browser->RemoteVideoArray()[0];
  // Rows built from the card answer carry message id 0, the remote record type, sub type -1 and
  // the answer's size and time.
  EXPECT_EQ(first.MessageID, 0);
  EXPECT_EQ(first.MsgType, kMsgRemoteRecord);
  EXPECT_EQ(first.SubType, -1);
  EXPECT_EQ(first.RecordSize, 200);
  EXPECT_EQ(first.HappenDate, today + " 20:15:00");
  // Nothing is stored.
  MsgArray stored;
  // The card rows live only in memory; the manager holds no remote record messages for the camera.
  world.manager().GetDeviceMessageByMsgType(camera_id, kMsgRemoteRecord, stored);
  EXPECT_TRUE(stored.empty());
  CardTable().LayoutIfNeeded();
  auto* cell = dynamic_cast<QVTCloudVideoCell*>(CardTable().CellForRow({0, 0}));
  ASSERT_NE(cell, nullptr);
  // Title is the localized record word, a colon and the time; the device line adds the
  // remote-video word in parentheses after the name.
  EXPECT_EQ(cell->CloudVideoTitleLabel->text(), Localized("loc_Videotape") + ":" + today + " 20:15:00");
  EXPECT_EQ(cell->CloudVideoDeviceLabel->text(),
            Localized("loc_Device") + ":Porch(" + Localized("loc_RemoteVideo") + ")");

  // An empty answer adds nothing and reloads nothing.
  Answer({});
  EXPECT_EQ(Names().size(), 3u);

  // The first pull searches yesterday; its files go below today's.
  world.driver().PullToRefresh(CardTable());
  // DragCount counts days already pulled back; one pull makes it 1.
  EXPECT_EQ(browser->DragCount(), 1);
  EXPECT_EQ(camera->CallsOf("SearchRecordFile").back(), DaySearch(clock, 1));
  const std::string yesterday = Day(clock, 1);
  Answer({{"y1.h264", yesterday + " 09:00:00"}, {"y2.h264", yesterday + " 23:00:00"}});
  // Yesterday's files follow all of today's, each day sorted newest first by itself.
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.h264", "c.h264", "a.h264", "y2.h264", "y1.h264"}));
  // 1 s after the pull the spinner stops and the date shows, then fades over 2 s.
  EXPECT_TRUE(browser->dateLabel()->hidden());
  world.driver().Advance(Seconds(0.6));
  ASSERT_FALSE(browser->dateLabel()->hidden());
  EXPECT_EQ(browser->dateLabel()->text(), yesterday);
  EXPECT_FALSE(CardTable().refresh_control()->refreshing());
  world.driver().SavePicture(records_test::PictureDir() / "card_list_date_label.png");
  world.driver().Advance(Seconds(1));
  // Partway through the fade the label is neither opaque nor gone.
  EXPECT_GT(browser->dateLabel()->alpha(), 0.3);
  EXPECT_LT(browser->dateLabel()->alpha(), 0.7);
  world.driver().SavePicture(records_test::PictureDir() / "card_list_date_label_fading.png");
  world.driver().Advance(Seconds(1.1));
  EXPECT_TRUE(browser->dateLabel()->hidden());
  // Once hidden the label's alpha is back at 1, so the next pull shows it opaque.
  EXPECT_EQ(browser->dateLabel()->alpha(), 1);
  world.driver().SavePicture(records_test::PictureDir() / "card_list.png");

  // Up to 30 days back; the 31st pull searches nothing and shows day 30.
  for (int i = 2; i <= 30; ++i) browser->PullDownToRefresh();
  world.driver().Advance(Seconds(1.1));
  EXPECT_EQ(browser->DragCount(), 30);
  // 31 searches in all: today's at opening plus one for each of the 30 days back.
  EXPECT_EQ(camera->CountOf("SearchRecordFile"), 31u);
  EXPECT_EQ(camera->CallsOf("SearchRecordFile").back(), DaySearch(clock, 30));
  // Waits out the last label fade before the pull past the limit.
  world.driver().Advance(Seconds(3));
  world.driver().PullToRefresh(CardTable());
  world.driver().Advance(Seconds(0.6));
  // Past day 30 a pull makes no search and no count step, yet still shows the label with day 30.
  EXPECT_EQ(browser->DragCount(), 30);
  EXPECT_EQ(camera->CountOf("SearchRecordFile"), 31u);
  EXPECT_EQ(browser->dateLabel()->text(), Day(clock, 30));
  EXPECT_FALSE(browser->dateLabel()->hidden());
}

TEST_F(CardRecordsTest, EditModeOnlyShortensTheCardList) {
  Open();
  Switch(QVTNewCloudController::kRemoteList);
  const std::string today = Day(world.clock(), 0);
  Answer({{"a.h264", today + " 08:00:00"}, {"b.h264", today + " 09:00:00"}});
  camera->ClearCalls();
  // Enters edit mode; row 0 is b.h264, the newer of the two.
  browser->RightBtnClick();
  world.driver().SelectRow(CardTable(), 0, 0);
  browser->DeleteBtnClick();
  // Alert button 1 confirms the delete; b.h264 leaves the list and a.h264 stays.
  world.driver().PressAlertButton(1);
  world.driver().RunUntilIdle();
  EXPECT_EQ(Names(), std::vector<std::string>{"a.h264"});
  EXPECT_TRUE(camera->Calls().empty()) << "the card is not touched";
}

TEST_F(CardRecordsTest, TheRangeSearchIsBuiltButUnopened) {
  Open();
  ASSERT_NE(browser->datePickerView(), nullptr);
  // The picker exists but has no superview, and no date panel exists until one is set below.
  EXPECT_EQ(browser->datePickerView()->superview(), nullptr) << "never shown";
  EXPECT_EQ(browser->chooseDateView(), nullptr);

  auto panel = ChooseDateView::Make({10, 100, 300, 40});
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->startDate->text(), Localized("loc_startdate"));
  EXPECT_EQ(panel->findButton->current_title(), Localized("loc_find"));
  int found = 0;
  panel->chooseDateBlock = [&] { ++found; };
  browser->setChooseDateView(panel);
  // With no start date the find shows the start-empty message and does not run the block.
  panel->findAction();
  EXPECT_NE(world.driver().Dump().find(Localized("loc_start_empty")), std::string::npos);
  // startDateAction 1 aims the next picked date at the start field, 2 at the end field.
  browser->startDateAction(1);
  browser->bl_selectedDateResultWithYear("2023", "11", "02");
  panel->findAction();
  EXPECT_NE(world.driver().Dump().find(Localized("loc_end_empty")), std::string::npos);
  // A missing end date also blocks the find; the block has still not run.
  EXPECT_EQ(found, 0);
  browser->startDateAction(2);
  browser->bl_selectedDateResultWithYear("2023", "11", "05");
  EXPECT_EQ(panel->startDate->text(), "2023-11-02");
  EXPECT_EQ(panel->endDate->text(), "2023-11-05");
  panel->findAction();
  EXPECT_EQ(found, 1);
  // The range search runs from the start day's midnight to the end day's 23:59:59.
  browser->GetRemoteVideoMsgForDate();
  EXPECT_EQ(camera->CallsOf("SearchRecordFile").back(),
            "SearchRecordFile 0 0 2023-11-02T00:00:00 2023-11-05T23:59:59");
}

// ---------------------------------------------------------------- the card player

TEST(RemotePlaybackGeometry, WideFillsTheWidthElseTheHeight) {
  const Rect area(0, 0, 667, 375);
  struct Case {
    int w, h;
    Rect frame;
  } cases[] = {
      {640, 360, {0, (375 - 667 / (640.f / 360.f)) / 2, 667, 667 / (640.f / 360.f)}},
      {640, 480, {(667 - 375 * (640.f / 480.f)) / 2, 0, 375 * (640.f / 480.f), 375}},
      {0, 0, area},
  };
  for (const Case& c : cases) {
    const Rect r = QVTRemotePlaybackController::PictureFrame(area, c.w, c.h);
    EXPECT_NEAR(r.x(), c.frame.x(), 1e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(r.y(), c.frame.y(), 1e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(r.width(), c.frame.width(), 1e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(r.height(), c.frame.height(), 1e-3) << c.w << "x" << c.h;
  }
}

TEST_F(CardRecordsTest, ThePlayerPlaysPausesSeeksAndCloses) {
  Open();
  Switch(QVTNewCloudController::kRemoteList);
  const std::string today = Day(world.clock(), 0);
  Answer({{"rec.h264", today + " 08:00:00"}}, 50000);
  int hide_bar_posts = 0;
  // Counts hide-bar posts so the close can be checked to have sent at least one.
  world.notifications().AddObserver(this, std::string(AppNotification::kHideBarStatus),
                                    [&](const Notification&) { ++hide_bar_posts; });
  camera->ClearCalls();
  TapThumbnail(QVTNewCloudController::kRemoteList, 0);
  auto* player = Top<QVTRemotePlaybackController>();
  ASSERT_NE(player, nullptr);
  // Kept weak so the end can check the player is released after it is popped.
  std::weak_ptr<ViewController> weak = player->weak_from_this();
  EXPECT_EQ(player->RemoteName(), "rec.h264");
  EXPECT_EQ(player->RemoteSize(), 50000);
  EXPECT_EQ(player->PlaySlider()->maximum_value(), 50000);
  // Opening the row sends exactly one play call to the camera for that file.
  EXPECT_EQ(camera->Calls(), std::vector<std::string>{"PlayRecord rec.h264 0"});
  EXPECT_TRUE(Application::Shared().idle_timer_disabled());
  // The player holds the camera's picture and record-play slots while it is open.
  EXPECT_NE(camera->ImageDelegate(), nullptr);
  EXPECT_NE(camera->remoteRecordPlayDelegate(), nullptr);

  // The first picture makes the renderer; 640 x 360 fills the width.
  const auto yuv = fixtures::MakeTestI420(640, 360, 3);
  fakes::OnWorkerThread([&] { camera->PlayPicture(yuv.data(), 640, 360); });
  ASSERT_TRUE(world.RunUntil([&] { return player->sink().renderer(0) != nullptr; }));
  EXPECT_TRUE(player->isPlaying());
  EXPECT_TRUE(player->VideoPlaying());
  EXPECT_EQ(player->CameraWidth(), 640);
  const Rect area = player->PlayBackView()->bounds();
  // The host view takes the frame PictureFrame gives for the first picture's size, here the full
  // width of the play area.
  EXPECT_EQ(player->video_host()->frame(), QVTRemotePlaybackController::PictureFrame(area, 640, 360));
  EXPECT_EQ(player->video_host()->frame().width(), area.width());
  // While playing the button shows the stop image.
  EXPECT_EQ(player->PlayBtn()->current_image().name(), "videoback_stop_1");

  // Reports made before the main loop runs reach the slider as one update
  // with the latest.
  const int updates = player->progress_updates();
  fakes::OnWorkerThread([&] {
    // Three reports: 1000, 2000 and 12000 bytes.
    for (int32_t bytes : {1000, 2000, 12000}) camera->PlayProgress(bytes);
  });
  world.driver().RunUntilIdle();
  // One slider update only, carrying 12000, the latest report.
  EXPECT_EQ(player->progress_updates(), updates + 1);
  EXPECT_EQ(player->PlaySlider()->value(), 12000);
  EXPECT_EQ(player->Progress(), 12000);
  // Polls up to 20 times 0.05 s, one second in all, for the renderer to put a picture on the host;
  // the failure message prints the renderer's counters.
  for (int i = 0; i < 20 && !player->video_host()->Picture(); ++i) world.driver().Advance(Seconds(0.05));
  ASSERT_NE(player->video_host()->Picture(), nullptr) << player->sink().renderer(0)->frames_displayed() << " "
                                                      << player->sink().renderer(0)->frames_per_second();
  world.driver().SavePicture(records_test::PictureDir() / "card_player.png");

  // Pause and play: the device keeps the position.
  camera->ClearCalls();
  world.driver().Tap("@PlayBtn");
  world.driver().Tap("@PlayBtn");
  // The device keeps the position itself, so pause and resume carry only the file name.
  EXPECT_EQ(camera->Calls(), (std::vector<std::string>{"PausePlayRecord rec.h264", "ResumePlayRecord rec.h264"}));

  // To the slider's end: the stream at the file's size.
  camera->ClearCalls();
  world.driver().Slide("@PlaySlider", 50000);
  // A slide pauses first, then seeks to the byte value, here the file's size of 50000.
  EXPECT_EQ(camera->Calls(),
            (std::vector<std::string>{"PausePlayRecord rec.h264", "ChangePlayRecordPos rec.h264 50000"}));
  // Let go outside the slider: a seek all the same, and playing.
  camera->ClearCalls();
  Slider& slider = *player->PlaySlider();
  const Point from = slider.ConvertPointTo(slider.ThumbCenterForValue(slider.value()), nullptr);
  const Point mid = slider.ConvertPointTo(slider.ThumbCenterForValue(25000), nullptr);
  // Same horizontal place as 25000, but 120 points above the slider, so the touch ends outside it.
  const Point outside = slider.ConvertPointTo({slider.ThumbCenterForValue(25000).x, -120}, nullptr);
  const int touch = world.driver().TouchDown(from);
  world.driver().TouchMove(touch, mid);
  world.driver().TouchMove(touch, outside);
  world.driver().TouchUp(touch, outside);
  world.driver().RunUntilIdle();
  ASSERT_EQ(camera->Calls().size(), 2u);
  EXPECT_EQ(camera->Calls()[0], "PausePlayRecord rec.h264");
  // Only the prefix is checked, as the value after leaving the slider is not pinned; rfind at 0
  // tests for a prefix.
  EXPECT_EQ(camera->Calls()[1].rfind("ChangePlayRecordPos rec.h264 ", 0), 0u);
  EXPECT_TRUE(player->VideoPlaying());

  // The background pauses; only the button resumes.
  camera->ClearCalls();
  world.notifications().Post(AppNotification::kEnterBackground);
  // Five seconds pass to show that nothing resumes by itself after the background.
  world.driver().Advance(Seconds(5));
  EXPECT_EQ(camera->Calls(), std::vector<std::string>{"PausePlayRecord rec.h264"});
  EXPECT_FALSE(player->VideoPlaying());
  world.driver().Tap("@PlayBtn");
  EXPECT_EQ(camera->Calls().back(), "ResumePlayRecord rec.h264");

  // A tap slides the bars out, the next one in.
  world.driver().TapAt(*player->PlayBackView(), player->PlayBackView()->bounds().Center());
  world.driver().FinishAnimations();
  // The tap moves the top bar above the screen; the next brings it back to y 0.
  EXPECT_LT(player->TopView()->frame().y(), 0);
  world.driver().TapAt(*player->PlayBackView(), player->PlayBackView()->bounds().Center());
  world.driver().FinishAnimations();
  EXPECT_EQ(player->TopView()->frame().y(), 0);

  // The off-line warning (nothing in the app runs it) is seen fading out.
  camera->setStatus(qvt::kStatusDisconnected);
  player->ShowOffLineWarn();
  View* warn = world.driver().Find("Label[" + Localized("loc_Device") + Localized("loc_DeviceStatusDisconnect") + "]");
  EXPECT_EQ(warn, nullptr) << "the model has faded at once";
  Label* offline = nullptr;
  // Searches the player's own subviews for a label holding the disconnect text; the last match is
  // kept.
  for (const auto& v : player->view()->subviews()) {
    if (auto* l = dynamic_cast<Label*>(v.get()); l && l->text().find(Localized("loc_DeviceStatusDisconnect")) != std::string::npos) {
      offline = l;
    }
  }
  ASSERT_NE(offline, nullptr);
  world.driver().Advance(Seconds(1));
  // The presented look, not the model value, shows the label still more than half visible after
  // one second.
  EXPECT_GT(offline->PresentedLook().alpha, 0.5);
  world.driver().SavePicture(records_test::PictureDir() / "card_player_offline.png");
  world.driver().FinishAnimations();
  camera->setStatus(qvt::kStatusOnline);

  // Closed by the shell: popped, the record stopped, the slots cleared.
  camera->ClearCalls();
  world.notifications().Post(AppNotification::kCloseRemoteRecordView);
  world.driver().RunUntilIdle();
  EXPECT_EQ(nav->top_view_controller(), browser.get());
  EXPECT_EQ(camera->Calls(), std::vector<std::string>{"StopPlayRecord rec.h264"});
  // Closing gives back both camera slots and re-enables the idle timer.
  EXPECT_EQ(camera->ImageDelegate(), nullptr);
  EXPECT_EQ(camera->remoteRecordPlayDelegate(), nullptr);
  EXPECT_FALSE(Application::Shared().idle_timer_disabled());
  EXPECT_GE(hide_bar_posts, 1);
  // After the pop nothing else owns the player, so it is freed.
  EXPECT_TRUE(weak.expired());
  // Late reports reach nothing.
  camera->PlayProgress(3);
  world.driver().RunUntilIdle();
  world.notifications().RemoveObserver(this);
}

TEST_F(CardRecordsTest, APictureOfFourByThreeFillsTheHeightAndBackCloses) {
  Open();
  Switch(QVTNewCloudController::kRemoteList);
  Answer({{"rec.h264", Day(world.clock(), 0) + " 08:00:00"}});
  TapThumbnail(QVTNewCloudController::kRemoteList, 0);
  auto* player = Top<QVTRemotePlaybackController>();
  ASSERT_NE(player, nullptr);
  const auto yuv = fixtures::MakeTestI420(640, 480, 1);
  fakes::OnWorkerThread([&] { camera->PlayPicture(yuv.data(), 640, 480); });
  ASSERT_TRUE(world.RunUntil([&] { return player->sink().renderer(0) != nullptr; }));
  // 640 x 480 is narrower than the play area, so the height is filled and the width falls short.
  EXPECT_EQ(player->video_host()->frame().height(), player->PlayBackView()->bounds().height());
  EXPECT_LT(player->video_host()->frame().width(), player->PlayBackView()->bounds().width());
  camera->ClearCalls();
  world.driver().Tap("@BackButton");
  EXPECT_EQ(nav->top_view_controller(), browser.get());
  EXPECT_EQ(camera->Calls(), std::vector<std::string>{"StopPlayRecord rec.h264"});
  // The browser has its record-file slot back.
  EXPECT_EQ(camera->RemoteFileDelegate() != nullptr, true);
}

// ---------------------------------------------------------------- the local player

TEST(LocalRecordTime, MinutesAndSecondsOfWholeSeconds) {
  struct Case {
    double current, duration;
    const char* text;
  } cases[] = {
      {62.7, 125.2, "01:02/02:05"}, {30, 120, "00:30/02:00"}, {0, 0, "--:--/--:--"},
      {5, NAN, "--:--/--:--"},       {NAN, 10, "00:00/00:10"}, {3599, 3600, "59:59/60:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVTLocalRecordController::TimeText(c.current, c.duration), c.text) << c.current << "/" << c.duration;
  }
}

TEST_F(CardRecordsTest, TheLocalPlayerShowsTimeSeeksHidesBarsAndClosesAtTheEnd) {
  // A 125 s recording written by our own encoder.
  const fs::path long_file = RecorderMp4("1/2023-11-14/long.mp4", 125);
  ASSERT_FALSE(long_file.empty());
  // The message stores the relative path; the browser turns it into the full path the player gets.
  world.manager().InsertLocalRecordMsg(camera_id, "2023-11-14 10:00:00", "2023-11-14 10:00:00",
                                       "1/2023-11-14/long.mp4", 0, "Porch");
  Open();
  Switch(QVTNewCloudController::kLocalList);
  TapThumbnail(QVTNewCloudController::kLocalList, 0);
  auto* player = Top<QVTLocalRecordController>();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->VideoPath(), long_file.string());
  ASSERT_NE(player->MoviePlayerView(), nullptr);
  // Within 0.6 s, since at 2 frames a second the frames are half a second apart.
  EXPECT_NEAR(player->MoviePlayerView()->duration(), 125, 0.6);
  // Dashes until the first time update.
  EXPECT_EQ(player->TimeLabel()->text(), "--:--/--:--");
  // A selected button means the movie plays.
  EXPECT_TRUE(player->PlayButton()->selected());

  world.driver().Advance(Seconds(62));
  EXPECT_EQ(player->TimeLabel()->text(), "01:02/02:05");
  // The slider shows the fraction played: 62 / 125 ≈ 0.496.
  EXPECT_NEAR(player->ProgressView()->value(), 62.0 / 125, 0.01);
  world.driver().SavePicture(records_test::PictureDir() / "local_player.png");

  // A tap hides both bars, the next shows them.
  world.driver().TapAt(*player->MainView(), player->MainView()->bounds().Center());
  EXPECT_TRUE(player->TopView()->hidden());
  EXPECT_TRUE(player->BottomView()->hidden());
  // The two taps are half a second apart.
  world.driver().Advance(Seconds(0.5));
  world.driver().TapAt(*player->MainView(), player->MainView()->bounds().Center());
  EXPECT_FALSE(player->TopView()->hidden());
  EXPECT_FALSE(player->BottomView()->hidden());

  // The button pauses and plays.
  world.driver().Tap("@PlayButton");
  EXPECT_EQ(player->MoviePlayerView()->playback_state(), MoviePlaybackState::kPaused);
  EXPECT_FALSE(player->PlayButton()->selected());
  world.driver().Tap("@PlayButton");
  EXPECT_EQ(player->MoviePlayerView()->playback_state(), MoviePlaybackState::kPlaying);

  // The end closes the screen and shows the browser again.
  world.driver().Advance(Seconds(65));
  EXPECT_EQ(nav->top_view_controller(), browser.get());
}

TEST_F(CardRecordsTest, LettingTheSliderGoSeeksAndTheLabelFollowsAtOnce) {
  const fs::path file = RecorderMp4("1/2023-11-14/two.mp4", 120);
  ASSERT_FALSE(file.empty());
  Open();
  // Pushed straight onto the stack, without the browser's list.
  auto player = std::make_shared<QVTLocalRecordController>(world.services());
  player->setVideoPath(file.string());
  nav->PushViewController(player, false);
  world.driver().RunUntilIdle();
  ASSERT_NE(player->MoviePlayerView(), nullptr);
  world.driver().Advance(Seconds(3));
  // 0.25 of a 120 s movie seeks to 30 s.
  world.driver().Slide("@ProgressView", 0.25);
  EXPECT_TRUE(player->PlayButton()->selected());
  EXPECT_NEAR(player->MoviePlayerView()->current_playback_time(), 30, 0.6);
  // The label shows the new time without any clock advance.
  EXPECT_EQ(player->TimeLabel()->text(), "00:30/02:00");
  EXPECT_EQ(player->MoviePlayerView()->playback_state(), MoviePlaybackState::kPlaying);

  // "CloseLocalRecordView" closes it and stops the movie.
  world.notifications().Post(AppNotification::kCloseLocalRecordView);
  world.driver().RunUntilIdle();
  EXPECT_EQ(nav->top_view_controller(), browser.get());
  EXPECT_EQ(player->MoviePlayerView()->playback_state(), MoviePlaybackState::kStopped);
}

TEST_F(CardRecordsTest, ACorruptFileClosesTheLocalPlayerByItself) {
  const fs::path bad = AppPaths::Documents() / "1" / "bad.mp4";
  fs::create_directories(bad.parent_path());
  // A text file with an mp4 name, which the player cannot open as a movie.
  std::ofstream(bad) << "not a movie at all";
  Open();
  auto player = std::make_shared<QVTLocalRecordController>(world.services());
  player->setVideoPath(bad.string());
  nav->PushViewController(player, false);
  // Within 0.1 s the player has popped itself, made no movie view and left no valid timer.
  world.driver().Advance(Seconds(0.1));
  EXPECT_EQ(nav->top_view_controller(), browser.get());
  EXPECT_EQ(player->MoviePlayerView(), nullptr);
  EXPECT_FALSE(player->timer().IsValid());
}

}  // namespace
