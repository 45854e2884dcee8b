// Snapshots and local recordings of the live views over fake cameras on a
// manual clock: names and day folders from one clock reading, the picture
// and player routes with their rows, sound and notice, same-second names,
// the record clock and frame rates, the stop that stores or deletes, and
// every road out of the screen storing a running recording. Then the alarm
// camera's accessory panel and the alarm line, and the battery camera's
// reduced screen. PNGs of the panel, the alarm line and the battery view
// land in build/pictures/liveview/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/liveview/live_media_saver.h"
#include "app/liveview/qvt_camera_video_controller.h"
#include "app/liveview/yuv_to_rgb.h"
#include "app/shell/alarm_type_text.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/media_layout.h"
#include "device/msg.h"
#include "platform/core/dispatch.h"
#include "platform/core/files.h"
#include "platform/core/image.h"
#include "platform/ui/render.h"
#include "platform/ui/sound.h"
#include "platform/ui/ui.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/liveview/camera_live_view_fixture.h"
#include "tests/app/liveview/test_pictures.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::LiveMediaSaver;
using qvt::QVTCameraVideoController;
using qvt::ui::Button;
using screen_world::ScreenWorld;
using Screen = QVTCameraVideoController;

// Saved pictures go to a liveview folder under the build directory, which is made when missing.
std::filesystem::path PictureFile(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "liveview";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// 2024-03-05 23:59:59 on the phone's clock, in its own zone.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime work out whether daylight saving applies at that local time.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

qvt::MsgArray Rows(qvt::QVTDeviceManager& manager, int32_t id, int32_t type) {
  qvt::MsgArray rows;
  // Fills the rows of one message type for the device id, such as snapshots or local recordings.
  manager.GetDeviceMessageByMsgType(id, type, rows);
  return rows;
}

size_t Shutters() {
  size_t n = 0;
  // Each shutter sound played adds one line to the sound log. The counter relies on the log being
  // cleared first.
  for (const auto& line : qvt::ui::SoundLog()) n += line == "system photoShutter.caf";
  return n;
}

// ---------------------------------------------------------------- the saver alone

class MediaSaver : public ::testing::Test {
 protected:
  MediaSaver() {
    // Cleared per test so Shutters counts only this test's sounds. The stored-snapshot callback is
    // counted as a notice.
    qvt::ui::ClearSoundLog();
    saver_->SetSnapshotStored([this] { ++notices_; });
  }
  // Smooth ramps, which a JPEG keeps closely.
  std::vector<uint8_t> Picture() const {
    std::vector<uint8_t> yuv = qvt::testing::FlatPicture(kWidth, kHeight, 0, 0, 150);
    for (int y = 0; y < kHeight; ++y) {
      // Luma rises left to right from 40 to 40 + 160 x 319 / 320 = 199 at x = 319.
      for (int x = 0; x < kWidth; ++x) yuv[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(40 + 160 * x / kWidth);
    }
    uint8_t* u = yuv.data() + kWidth * kHeight;
    for (int y = 0; y < kHeight / 2; ++y) {
      // Only the U plane gets a ramp, top to bottom, reaching 100 + 80 x 119 / 240 = 139 on its
      // last row.
      for (int x = 0; x < kWidth / 2; ++x) u[y * (kWidth / 2) + x] = static_cast<uint8_t>(100 + 80 * y / kHeight);
    }
    return yuv;
  }
  void Deliver() {
    const auto yuv = Picture();
    // Storing finishes through queued work, so the loop must run before files and rows can be
    // checked.
    saver_->OnPicture(yuv.data(), static_cast<int32_t>(yuv.size()), kWidth, kHeight);
    world_.driver().RunUntilIdle();
  }

  static constexpr int kWidth = 320, kHeight = 240;
  ScreenWorld world_;
  // One second before midnight, so a 2 s advance ends on the next day.
  qvt::ManualClock clock_{LocalTime(2024, 3, 5, 23, 59, 59)};
  std::shared_ptr<fakes::FakeCamera> camera_ = [] {
    // Device id 7, which names the media folder "7".
    auto camera = std::make_shared<fakes::FakeCamera>(7);
    camera->setDeviceName("Porch");
    return camera;
  }();
  std::shared_ptr<LiveMediaSaver> saver_ =
      std::make_shared<LiveMediaSaver>(camera_, &world_.manager(), clock_, world_.loop());
  int notices_ = 0;
};

TEST_F(MediaSaver, APictureRouteSnapshotIsNamedByOneClockReadingAndStoredWithRowSoundAndNotice) {
  saver_->RequestSnapshot();
  // Two requests before any picture must still give one snapshot.
  saver_->RequestSnapshot();  // a second press before the picture
  Deliver();
  Deliver();  // no request left

  const std::string expected = "7/2024-03-05/Snapshot-20240305235959.jpg";
  EXPECT_EQ(saver_->lastSnapshot(), expected);
  const auto folder = qvt::DeviceMediaLayout::FullPath("7/2024-03-05");
  // The day folder must be kept out of device backups.
  EXPECT_TRUE(qvt::IsExcludedFromBackup(folder));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "one snapshot for two presses";

  const auto rows = Rows(world_.manager(), 7, qvt::kMsgSnapshot);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->picPath, expected);
  EXPECT_EQ(Shutters(), 1u);
  EXPECT_EQ(notices_, 1);

  // The JPEG is the converter's picture at the best quality.
  const auto bytes = qvt::ReadFile(qvt::DeviceMediaLayout::FullPath(expected));
  ASSERT_TRUE(bytes);
  const auto decoded = qvt::DecodeJpeg(*bytes);
  const auto picture = Picture();
  const auto converted = qvt::QVTYUV2RGB::YUV420ToImage(picture, kWidth, kHeight);
  ASSERT_TRUE(decoded && converted);
  ASSERT_EQ(decoded->width, kWidth);
  ASSERT_EQ(decoded->height, kHeight);
  double sum = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* d = decoded->pixels.data() + static_cast<size_t>(y) * decoded->stride() + x * decoded->channels();
      const uint8_t* c = converted->pixels.data() + static_cast<size_t>(y) * converted->stride() + x * converted->channels();
      for (int k = 0; k < 3; ++k) sum += std::abs(d[k] - c[k]);
    }
  }
  // The mean absolute difference per channel stays under 2.5, so the JPEG matches the converted
  // picture closely.
  EXPECT_LT(sum / (kWidth * kHeight * 3.0), 2.5);
}

TEST_F(MediaSaver, TheSameSecondGetsSuffixesAndEveryRowKeepsItsRealPath) {
  for (int i = 0; i < 3; ++i) {
    saver_->RequestSnapshot();
    Deliver();
  }
  ASSERT_TRUE(camera_->AsCamera());
  // A picture of any size marks that one was seen. The player route refuses before that.
  saver_->OnPicture(nullptr, 0, 0, 0);  // a picture was seen: the player route may run
  // The three picture-route snapshots took the bare name, -1 and -2 in the same second, so the
  // player's is -3.
  EXPECT_EQ(saver_->CapturePictures(), "7/2024-03-05/Snapshot-20240305235959-3.jpg");
  EXPECT_EQ(camera_->CallsOf("CapturePictures").at(0),
            "CapturePictures " + qvt::DeviceMediaLayout::FullPath("7/2024-03-05/Snapshot-20240305235959-3.jpg").string());
  world_.driver().RunUntilIdle();
  std::vector<std::string> paths;
  for (const auto& row : Rows(world_.manager(), 7, qvt::kMsgSnapshot)) paths.push_back(row->picPath);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"7/2024-03-05/Snapshot-20240305235959-1.jpg",
                                             "7/2024-03-05/Snapshot-20240305235959-2.jpg",
                                             "7/2024-03-05/Snapshot-20240305235959-3.jpg",
                                             "7/2024-03-05/Snapshot-20240305235959.jpg"}));
  EXPECT_EQ(Shutters(), 4u);

  // Two recordings in one second keep both files and rows. Each row is
  // written as its recording starts (ending there) and completed at the stop.
  ASSERT_TRUE(saver_->StartLocalRecord(640, 360, 15));
  EXPECT_EQ(saver_->DBFilePath(), "7/2024-03-05/LocalRecord-20240305235959.mp4");
  EXPECT_EQ(saver_->RecordStartTime(), "2024-03-05 23:59:59");
  auto records = Rows(world_.manager(), 7, qvt::kMsgLocalRecord);
  ASSERT_EQ(records.size(), 1u) << "listed while it records";
  EXPECT_EQ(records[0]->picPath, "7/2024-03-05/LocalRecord-20240305235959.mp4");
  // Written at the start, so the end date is the start time until the stop completes the row.
  EXPECT_EQ(records[0]->EndDate, "2024-03-05 23:59:59");
  EXPECT_EQ(saver_->StopLocalRecord(), LiveMediaSaver::RecordEnd::kSaved);
  ASSERT_TRUE(saver_->StartLocalRecord(640, 360, 15));
  // The second recording in the same second gets the -1 suffix.
  EXPECT_EQ(saver_->DBFilePath(), "7/2024-03-05/LocalRecord-20240305235959-1.mp4");
  clock_.Advance(2s);
  EXPECT_EQ(saver_->StopLocalRecord(), LiveMediaSaver::RecordEnd::kSaved);
  records = Rows(world_.manager(), 7, qvt::kMsgLocalRecord);
  ASSERT_EQ(records.size(), 2u);
  for (const auto& row : records) {
    EXPECT_EQ(row->HappenDate, "2024-03-05 23:59:59");
    // Only the -1 recording ran 2 s, so its end crosses midnight.
    EXPECT_EQ(row->EndDate, row->picPath.ends_with("-1.mp4") ? "2024-03-06 00:00:01" : "2024-03-05 23:59:59");
    EXPECT_TRUE(std::filesystem::exists(qvt::DeviceMediaLayout::FullPath(row->picPath))) << row->picPath;
  }

  // A recording the player did not make: its row goes with its file.
  ASSERT_TRUE(saver_->StartLocalRecord(640, 360, 15));
  const auto failed = qvt::DeviceMediaLayout::FullPath(saver_->DBFilePath());
  EXPECT_EQ(Rows(world_.manager(), 7, qvt::kMsgLocalRecord).size(), 3u);
  camera_->SetResult("StopRecord", false);
  EXPECT_EQ(saver_->StopLocalRecord(), LiveMediaSaver::RecordEnd::kFailed);
  // A failed stop deletes the file and the row added at the start, taking the count from 3 back to
  // 2.
  EXPECT_FALSE(std::filesystem::exists(failed));
  EXPECT_EQ(Rows(world_.manager(), 7, qvt::kMsgLocalRecord).size(), 2u);
}

TEST_F(MediaSaver, NothingIsStoredWhenTheFolderCannotBeMadeOrThePlayerWritesNothing) {
  // A file where the device's folder should be.
  ASSERT_TRUE(qvt::WriteFileAtomically(qvt::DeviceMediaLayout::FullPath("7"), std::string_view("x")));
  saver_->RequestSnapshot();
  Deliver();
  saver_->OnPicture(nullptr, 0, 0, 0);
  EXPECT_EQ(saver_->CapturePictures(), std::nullopt);
  // Recording also refuses to start.
  EXPECT_FALSE(saver_->StartLocalRecord(640, 360, 20));
  EXPECT_FALSE(saver_->isLocalRecording());
  world_.driver().RunUntilIdle();
  EXPECT_TRUE(Rows(world_.manager(), 7, qvt::kMsgSnapshot).empty());
  EXPECT_EQ(Shutters(), 0u);
  EXPECT_EQ(notices_, 0);

  // The player's NO leaves no file behind.
  ASSERT_TRUE(qvt::RemoveItem(qvt::DeviceMediaLayout::FullPath("7")));
  camera_->SetResult("CapturePictures", false);
  EXPECT_EQ(saver_->CapturePictures(), std::nullopt);
  std::error_code ec;
  // The player's refusal leaves the day folder empty. error_code keeps is_empty from throwing.
  EXPECT_TRUE(std::filesystem::is_empty(qvt::DeviceMediaLayout::FullPath("7/2024-03-05"), ec));
  // Before any picture the player is not asked.
  auto fresh = std::make_shared<LiveMediaSaver>(camera_, &world_.manager(), clock_, world_.loop());
  camera_->ClearCalls();
  EXPECT_EQ(fresh->CapturePictures(), std::nullopt);
  EXPECT_EQ(camera_->CountOf("CapturePictures"), 0u);
}

TEST(RecordClock, CountsHoursPastTwoDigitsAndFrameRatesFollowTheWatchMode) {
  EXPECT_EQ(qvt::RecordClockText(0), "00:00:00");
  EXPECT_EQ(qvt::RecordClockText(1), "00:00:01");
  EXPECT_EQ(qvt::RecordClockText(3600), "01:00:00");
  EXPECT_EQ(qvt::RecordClockText(3661), "01:01:01");
  // Hours are not capped at two digits: 360000 s is 100 hours.
  EXPECT_EQ(qvt::RecordClockText(360000), "100:00:00");
  struct Case {
    bool hd, sd, fluent;
    int32_t rate;
  };
  for (const Case& c : {Case{true, false, false, 20}, Case{false, true, false, 15}, Case{false, false, true, 10},
                        Case{true, true, false, 10}, Case{false, true, true, 10}, Case{false, false, false, 10}}) {
    EXPECT_EQ(qvt::RecordFrameRate(c.hd, c.sd, c.fluent), c.rate) << c.hd << c.sd << c.fluent;
  }
}

// ---------------------------------------------------------------- on the screen

class LiveViewMedia : public liveview_test::CameraLiveViewTest {
 protected:
  LiveViewMedia() { qvt::ui::ClearSoundLog(); }
  ~LiveViewMedia() override {
    // Lets background saves finish before the screen closes, so none writes after the test.
    qvt::ConcurrentQueue::Global().WaitIdle();
    Close();
    qvt::gl::Context::SetCurrent(nullptr);
  }

  std::vector<std::string> RecordCalls() const {
    std::vector<std::string> out;
    for (const auto& call : camera_->Calls()) {
      // rfind with position 0 tests for a prefix, so "StartRecord ..." and "StopRecord ..." lines
      // are kept whatever their arguments.
      if (call.rfind("StartRecord", 0) == 0 || call.rfind("StopRecord", 0) == 0) out.push_back(call);
    }
    return out;
  }
  std::string Remind() const {
    auto* remind = screen_->RecordingRemind();
    // A hidden or absent reminder reads as empty.
    return remind && !remind->hidden() ? remind->text() : "";
  }
};

TEST_F(LiveViewMedia, TheSnapshotButtonKeepsTheNextPictureOnceWithItsNotice) {
  QVT_REQUIRE_EGL();
  Playing();
  Tap(Screen::kSnapshotTag);
  // Two taps still make one pending request.
  Tap(Screen::kSnapshotTag);
  EXPECT_TRUE(screen_->saver().snapshotRequested());
  world_.driver().RunUntilIdle();
  EXPECT_TRUE(Rows(world_.manager(), id_, qvt::kMsgSnapshot).empty()) << "nothing before the next picture";
  Picture();
  Picture();
  const auto rows = Rows(world_.manager(), id_, qvt::kMsgSnapshot);
  ASSERT_EQ(rows.size(), 1u);
  // The name comes from the wall clock at the moment the picture was stored.
  const auto stamp = qvt::DeviceMediaLayout::StampAt(world_.clock().WallNow());
  EXPECT_EQ(rows[0]->picPath, qvt::DeviceMediaLayout::Snapshot(id_, stamp));
  EXPECT_EQ(Shutters(), 1u);
  auto notices = [&] {
    int n = 0;
    for (const auto& v : screen_->view()->subviews()) {
      auto* label = dynamic_cast<qvt::ui::Label*>(v.get());
      n += label && label->text() == qvt::ui::Localized("loc_SnapshotSuccess");
    }
    return n;
  };
  EXPECT_EQ(notices(), 1) << "the notice";
  // 1.1 s is enough for the notice to fade and be removed.
  world_.driver().Advance(1100ms);
  EXPECT_EQ(notices(), 0) << "faded and gone";
}

// How much two renders of the window differ inside `area` (window points),
// as the mean difference of a channel.
double DifferenceIn(const qvt::Image& a, const qvt::Image& b, const qvt::ui::Rect& area) {
  int64_t sum = 0, count = 0;
  // The area is clamped to the image on both axes, and b is read at the same offsets as a. Only
  // the first three channels are summed.
  for (int y = std::max(0, static_cast<int>(area.MinY())); y < std::min<int>(a.height, static_cast<int>(area.MaxY())); ++y) {
    for (int x = std::max(0, static_cast<int>(area.MinX())); x < std::min<int>(a.width, static_cast<int>(area.MaxX())); ++x) {
      const size_t at = (static_cast<size_t>(y) * a.width + x) * a.channels();
      for (int c = 0; c < 3; ++c) sum += std::abs(a.pixels[at + c] - b.pixels[at + c]);
      count += 3;
    }
  }
  // An area wholly outside the image gives 0, not a division by zero.
  return count ? static_cast<double>(sum) / static_cast<double>(count) : 0;
}

// What a person sees of the screen's short messages: each is on show, part
// faded, 0.3 s after it came up, and gone once its fade ends.
TEST_F(LiveViewMedia, TheShortMessagesAreSeenFadingAndASwipeFlashesTheArrowOfItsDirection) {
  QVT_REQUIRE_EGL();
  Playing();
  qvt::ui::Driver& driver = world_.driver();
  driver.FinishAnimations();
  qvt::ui::Window& window = driver.window();
  auto seen = [&](qvt::ui::View& message, const std::string& picture) {
    driver.Advance(300ms);
    const double alpha = message.PresentedLook().alpha;
    // 0.3 s into the fade the message must still be mostly opaque but no longer fully so.
    EXPECT_GT(alpha, 0.6) << picture;
    EXPECT_LT(alpha, 1.0) << picture;
    const qvt::Image fading = qvt::ui::RenderWindow(window, 1);
    driver.SavePicture(PictureFile(picture));
    // With nullptr the rect is converted to window points, the space the renders use.
    const qvt::ui::Rect area = message.ConvertRectTo(message.bounds(), nullptr);
    driver.FinishAnimations();
    EXPECT_FALSE(message.PresentedLook().shown) << picture;
    // Once the fade ends the message's area must differ clearly (mean over 40) from the partly
    // faded render.
    EXPECT_GT(DifferenceIn(fading, qvt::ui::RenderWindow(window, 1), area), 40) << picture;
  };

  // A snapshot's notice.
  Tap(Screen::kSnapshotTag);
  Picture();
  qvt::ui::Label* notice = nullptr;
  for (const auto& v : screen_->view()->subviews()) {
    auto* label = dynamic_cast<qvt::ui::Label*>(v.get());
    if (label && label->text() == "Snapshot saved") notice = label;
  }
  ASSERT_NE(notice, nullptr);
  // Holds the label alive, since it may leave the view hierarchy when its fade ends.
  auto keep = notice->shared_from_this();
  seen(*notice, "camera_live_snapshot_saved.png");

  // A recording the device refused: its file goes, and the reminder says so.
  Tap(Screen::kRecordTag);
  camera_->SetResult("StopRecord", false);
  // The refused stop is set before the second tap ends the recording.
  Tap(Screen::kRecordTag);
  EXPECT_EQ(Remind(), "The recording could not be saved");
  seen(*screen_->RecordingRemind(), "camera_live_record_failed.png");

  // A watch-mode change refused while recording.
  camera_->SetResult("StopRecord", true);
  Tap(Screen::kRecordTag);
  // Any stream change while recording is refused with the reminder.
  Tap(Screen::kResolutionTag);
  EXPECT_EQ(Remind(), "Please stop recording first");
  seen(*screen_->RecordingRemind(), "camera_live_stop_recording_first.png");
  Tap(Screen::kRecordTag);
  EXPECT_EQ(Remind(), "Recording saved");
  seen(*screen_->RecordingRemind(), "camera_live_record_saved.png");

  // A swipe flashes the arrow of its direction (a swipe up moves the
  // picture down).
  struct Arrow {
    int direction;
    qvt::ui::View* arrow;
    const char* picture;
  };
  for (const Arrow& a : {Arrow{qvt::ui::SwipeDirection::kUp, screen_->DownArrow(), "camera_live_swipe_up.png"},
                         Arrow{qvt::ui::SwipeDirection::kDown, screen_->UpArrow(), "camera_live_swipe_down.png"},
                         Arrow{qvt::ui::SwipeDirection::kLeft, screen_->RightArrow(), "camera_live_swipe_left.png"},
                         Arrow{qvt::ui::SwipeDirection::kRight, screen_->LeftArrow(), "camera_live_swipe_right.png"}}) {
    // Only the arrow opposite the swipe may show. Every other arrow must stay hidden.
    driver.Swipe(*screen_->VideoPlayView(), a.direction);
    for (qvt::ui::View* other : {screen_->UpArrow(), screen_->DownArrow(), screen_->LeftArrow(), screen_->RightArrow()}) {
      if (other != a.arrow) {
        EXPECT_FALSE(other->PresentedLook().shown) << a.picture;
      }
    }
    seen(*a.arrow, a.picture);
  }
}

TEST_F(LiveViewMedia, RecordingRunsAtTheWatchModeRateUnderAClockAndEndsWithARowOrADeletedFile) {
  QVT_REQUIRE_EGL();
  Playing();
  struct Case {
    int mode_tag;
    int32_t rate;
  };
  for (const Case& c : {Case{Screen::kSDTag, 15}, Case{Screen::kFluentTag, 10}, Case{Screen::kHDTag, 20}}) {
    Tap(Screen::kResolutionTag);
    // The resolution button opens a menu. The menu is closed again if picking a mode left it open.
    Tap(c.mode_tag);
    if (Get(Screen::kResolutionTag).selected()) Tap(Screen::kResolutionTag);
    camera_->ClearCalls();
    Tap(Screen::kRecordTag);
    ASSERT_TRUE(screen_->isLocalRecording());
    const std::string path = qvt::DeviceMediaLayout::FullPath(screen_->saver().DBFilePath()).string();
    // The start carries the full path, 640 x 360, and the mode's frame rate.
    EXPECT_EQ(RecordCalls(), std::vector<std::string>{"StartRecord " + path + " 640 360 " + std::to_string(c.rate)});
    EXPECT_EQ(screen_->RecordLabel()->text(), "00:00:00");
    EXPECT_FALSE(screen_->RecordLabel()->hidden());
    // No stream switch while recording.
    Tap(Screen::kResolutionTag);
    EXPECT_FALSE(Get(Screen::kResolutionTag).selected());
    EXPECT_EQ(Remind(), qvt::ui::Localized("loc_PleaseStopRecordingAndOperation"));
    // The record clock ticks one second at a time.
    world_.driver().Advance(1s);
    EXPECT_EQ(screen_->RecordLabel()->text(), "00:00:01");
    world_.driver().Advance(2s);  // the reminder fades meanwhile
    Tap(Screen::kRecordTag);
    EXPECT_FALSE(screen_->isLocalRecording());
    EXPECT_TRUE(screen_->RecordLabel()->hidden());
    EXPECT_EQ(Remind(), qvt::ui::Localized("loc_RecordSavedSuccessfully"));
    // Waits out the reminder, then checks the file was kept.
    world_.driver().Advance(2100ms);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_EQ(Rows(world_.manager(), id_, qvt::kMsgLocalRecord).size(), 3u);

  // The device never started it: the file goes and the reminder says so.
  Tap(Screen::kRecordTag);
  const auto path = qvt::DeviceMediaLayout::FullPath(screen_->saver().DBFilePath());
  camera_->SetResult("StopRecord", false);
  Tap(Screen::kRecordTag);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Remind(), qvt::ui::Localized("loc_RecordFailedToSave"));
  // The failed recording's row is removed, so the count stays at the three saved ones.
  EXPECT_EQ(Rows(world_.manager(), id_, qvt::kMsgLocalRecord).size(), 3u);
}

TEST_F(LiveViewMedia, EveryRoadOutStoresARunningRecording) {
  QVT_REQUIRE_EGL();
  // Background, back, lost connection, and a screen released as it is.
  const std::vector<std::function<void()>> roads = {
      [this] { world_.notifications().Post(qvt::AppNotification::kEnterBackground); },
      [this] {
        // The back button is on the top bar, so the bar is brought back if it has slid away.
        if (screen_->TopView()->frame().y() < 0) world_.driver().Tap(*screen_->VideoPlayView());
        world_.driver().Tap("Button[loc_Back]");
        world_.driver().Advance(Screen::kBackDelay);
      },
      [this] {
        // The device going offline, followed by a list refresh, closes the screen.
        camera_->PlayStatus(qvt::kStatusOffline);
        world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
      },
      [this] { Close(); },
  };
  for (size_t i = 0; i < roads.size(); ++i) {
    SCOPED_TRACE("road " + std::to_string(i));
    if (i > 0) {
      // Each recording starts a second later, so it gets a new name instead of a suffix.
      world_.driver().Advance(1s);  // another second, another name
      screen_ = std::make_shared<Screen>(world_.services());
      screen_->setIndex(0);
      screen_->setDelegate(this);
      camera_->setStatus(qvt::kStatusOnline);
      world_.driver().window().AddSubview(screen_->view());
      world_.driver().Advance(Screen::kOpenDelay);
      Picture();
      if (screen_->TopView()->frame().y() < 0) world_.driver().Tap(*screen_->VideoPlayView());
      camera_->ClearCalls();
    } else {
      Playing();
    }
    Tap(Screen::kRecordTag);
    world_.driver().Advance(1s);
    roads[i]();
    // Each road must end with the screen released through the delegate.
    EXPECT_EQ(screen_, nullptr);
    EXPECT_EQ(camera_->CountOf("StopRecord"), 1u);
    const auto rows = Rows(world_.manager(), id_, qvt::kMsgLocalRecord);
    ASSERT_EQ(rows.size(), i + 1);
    // A stored row has an end date one second after its start.
    EXPECT_FALSE(rows[0]->EndDate.empty());
    EXPECT_NE(rows[0]->HappenDate, rows[0]->EndDate);
  }
}

TEST_F(LiveViewMedia, ABatteryCameraRestartStoresTheRecordingFirst) {
  QVT_REQUIRE_EGL();
  Playing(qvt::kDeviceBatteryCamera);
  world_.driver().Tap(*screen_->Recording());
  ASSERT_TRUE(screen_->isLocalRecording());
  camera_->ClearCalls();
  camera_->PlayStatus(qvt::kStatusDisconnected);
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  ASSERT_TRUE(world_.manager().WaitIdle());
  const auto calls = camera_->Calls();
  ASSERT_FALSE(calls.empty());
  // The recording must be stopped before the restart stops the device, and the device stops only
  // once.
  EXPECT_EQ(calls.front(), "StopRecord") << "before the restart stops the device";
  EXPECT_EQ(camera_->CountOf("Stop"), 1u);
  EXPECT_EQ(Rows(world_.manager(), id_, qvt::kMsgLocalRecord).size(), 1u);
  EXPECT_FALSE(screen_->isLocalRecording());
  EXPECT_FALSE(screen_->Recording()->selected());
}

// ---------------------------------------------------------------- alarm camera

TEST_F(LiveViewMedia, TheAccessoryPanelGreensReportedKeysAndSendsAKeyOnce) {
  QVT_REQUIRE_EGL();
  Open(qvt::kDeviceAlarmCamera);
  // Opening an alarm camera asks for two parameters in this order.
  EXPECT_EQ(camera_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8229", "GetParam 10003"}));
  world_.driver().Advance(Screen::kOpenDelay);
  Picture();
  world_.driver().Advance(2s);
  world_.driver().Tap(*screen_->VideoPlayView());

  tagSTRU_ALARM_CAM_LIST list{};
  list.list[1][2].alarmCam = 2;
  list.list[7][3].alarmCam = 1;
  // Delivers the accessory list as the camera's answer. The panel updates once the loop runs.
  camera_->PlayAnswer(&qvt::QVTIpcParamDelegate::AlarmCamParam, list);
  world_.driver().RunUntilIdle();
  for (int tag = Screen::kFirstAccessoryKeyTag; tag <= Screen::kLastAccessoryKeyTag; ++tag) {
    Button* key = screen_->AccessoryKey(tag);
    ASSERT_NE(key, nullptr) << tag;
    // Only key 36 changes its title colour from white, following the two reported entries.
    EXPECT_EQ(key->current_title_color() == qvt::ui::Color::White(), tag != 36) << "key " << tag;
  }
  EXPECT_EQ(screen_->AccessoryKey(36)->current_title(), "3");

  // The top bar's button (tag 46, as the fifth row's first key).
  auto* top = screen_->TopView()->ViewWithTag<Button>(Screen::kAlarmAccessoryTag).get();
  ASSERT_NE(top, nullptr);
  world_.driver().Tap(*top);
  ASSERT_TRUE(screen_->AlarmIPCView()->IsShown());
  EXPECT_TRUE(top->selected());
  world_.driver().SavePicture(PictureFile("camera_live_accessory_panel.png"));
  const size_t first = camera_->SetRecords().size();
  camera_->ClearCalls();
  // A single tap sends one record: the key's tag and 0, two int32 values in 8 bytes.
  world_.driver().Tap(*screen_->AccessoryKey(61));  // "loc_Other", key 4
  EXPECT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 10004 8"});
  const auto records = camera_->SetRecords();
  ASSERT_EQ(records.size(), first + 1);
  int32_t sent[2];
  ASSERT_EQ(records.back().size(), sizeof(sent));
  std::memcpy(sent, records.back().data(), sizeof(sent));
  EXPECT_EQ(sent[0], 61);
  EXPECT_EQ(sent[1], 0);
  EXPECT_FALSE(screen_->AlarmIPCView()->IsShown());
  // Sending a key closes the panel, and the top button is deselected with it.
  EXPECT_FALSE(top->selected()) << "the button follows its panel";
  EXPECT_EQ(screen_->BeforeView(), nullptr);

  // The alarm line over the picture.
  camera_->setAlarmType(32);
  world_.notifications().Post(qvt::AppNotification::kShowAlarmMsg);
  world_.driver().RunUntilIdle();
  world_.driver().SavePicture(PictureFile("camera_live_alarm_line.png"));
}

TEST_F(LiveViewMedia, AnAlarmOfTheDeviceShowsItsLineForThirtySecondsPerNotice) {
  // No picture: half a minute of a renderer's frames is slow to draw.
  Open();
  auto& line = *screen_->AlarmNoticeLabel();
  EXPECT_EQ(line.text(), "");
  camera_->setAlarmType(32);  // motion
  world_.notifications().Post(qvt::AppNotification::kShowAlarmMsg);
  world_.driver().RunUntilIdle();
  // The line is the device name followed by the alarm type's localized text.
  EXPECT_EQ(line.text(), "Porch " + qvt::ui::Localized("loc_QVTAlarmTypeMotionStart"));
  world_.driver().Advance(20s);
  // A second alarm replaces the text; the first notice's timer still ends it.
  camera_->setAlarmType(33);
  world_.notifications().Post(qvt::AppNotification::kShowAlarmMsg);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(line.text(), "Porch " + qvt::ui::Localized(qvt::AlarmTypeText(33)));
  world_.driver().Advance(10s);
  // 30 s after the first notice the line clears, even though the second notice came only 10 s
  // earlier.
  EXPECT_EQ(line.text(), "");
  // Low battery has no text: it empties the line.
  camera_->setAlarmType(32);
  world_.notifications().Post(qvt::AppNotification::kShowAlarmMsg);
  world_.driver().RunUntilIdle();
  ASSERT_NE(line.text(), "");
  camera_->setAlarmType(3);
  world_.notifications().Post(qvt::AppNotification::kShowAlarmMsg);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(line.text(), "");
}

// ---------------------------------------------------------------- battery camera

TEST_F(LiveViewMedia, TheBatteryCameraListensByItselfAndTalkTogglesTheSound) {
  QVT_REQUIRE_EGL();
  Open(qvt::kDeviceBatteryCamera);
  EXPECT_EQ(screen_->BottomView(), nullptr);
  // The battery screen has no bottom bar and no alarm line.
  EXPECT_EQ(screen_->AlarmNoticeLabel(), nullptr);
  // The stream's presets move the clock too: step until the sound opens.
  const auto opened = world_.clock().Now();
  // Steps 10 ms at a time for at most 2 s. Sound is expected to open after 1 s, give or take one
  // step.
  for (int step = 0; step < 200 && camera_->CountOf("OpenAudio") == 0; ++step) {
    world_.driver().Advance(10ms);
  }
  EXPECT_EQ(camera_->CallsOf("OpenAudio"), std::vector<std::string>{"OpenAudio 1"});
  const double after = std::chrono::duration<double>(world_.clock().Now() - opened).count();
  EXPECT_GE(after, 1.0);
  EXPECT_LT(after, 1.011);
  Picture();

  // The buttons over the picture come with the bar.
  world_.driver().Advance(2s);
  // The buttons over the picture hide with the bar and come back on a tap.
  ASSERT_TRUE(screen_->Talkback()->hidden());
  world_.driver().Tap(*screen_->VideoPlayView());
  ASSERT_FALSE(screen_->Talkback()->hidden());
  ASSERT_FALSE(screen_->Recording()->hidden());
  world_.driver().SavePicture(PictureFile("camera_live_battery.png"));

  camera_->ClearCalls();
  world_.driver().Tap(*screen_->Talkback());
  // Talking mutes listening first, and the Monitor button shows muted.
  EXPECT_EQ(camera_->Calls(), (std::vector<std::string>{"CloseAudio", "StartTalk"}));
  EXPECT_TRUE(screen_->Monitor()->selected()) << "muted while talking";
  world_.driver().Tap(*screen_->Talkback());
  EXPECT_EQ(camera_->Calls(), (std::vector<std::string>{"CloseAudio", "StartTalk", "StopTalk", "OpenAudio 1"}));
  EXPECT_FALSE(screen_->Monitor()->selected());

  // Listening on again ends talk.
  world_.driver().Tap(*screen_->Talkback());
  camera_->ClearCalls();
  world_.driver().Tap(*screen_->Monitor());  // deselected: listening
  // Listening while talking stops the talk before reopening the sound.
  EXPECT_EQ(camera_->Calls(), (std::vector<std::string>{"StopTalk", "OpenAudio 1"}));
  EXPECT_FALSE(screen_->Talkback()->selected());
  world_.driver().Tap(*screen_->Monitor());
  EXPECT_EQ(camera_->Calls().back(), "CloseAudio");
  world_.driver().Tap(*screen_->VideoPlayView());
  EXPECT_TRUE(screen_->Talkback()->hidden());
}

TEST_F(LiveViewMedia, TheBatteryCameraFlipsInfraredSnapsByThePlayerAndBlinksWhileRecording) {
  QVT_REQUIRE_EGL();
  Playing(qvt::kDeviceBatteryCamera);
  auto& infrared = Get(Screen::kBatteryInfraredTag);
  const size_t first = camera_->SetRecords().size();
  world_.driver().Tap(infrared);
  EXPECT_EQ(infrared.current_image().name(), "bat_ircat_night");
  world_.driver().Tap(infrared);
  EXPECT_EQ(infrared.current_image().name(), "bat_ircat_day");
  const auto records = camera_->SetRecords();
  ASSERT_EQ(records.size(), first + 2);
  int32_t control[2][2];
  for (int i = 0; i < 2; ++i) std::memcpy(control[i], records[first + i].data(), sizeof(control[i]));
  // Each infrared tap sends one record. The first sends param 14 with value 1 (night), the second
  // param 14 with value 0 (day).
  EXPECT_EQ(control[0][0], 14);
  EXPECT_EQ(control[0][1], 1);
  EXPECT_EQ(control[1][0], 14);
  EXPECT_EQ(control[1][1], 0);

  // The player route: the player is asked, then the row, sound and notice.
  world_.driver().Tap(*screen_->BatterySnapshotButton());
  // The player route runs on the global queue, and then the loop stores the row, sound and notice.
  ASSERT_TRUE(qvt::ConcurrentQueue::Global().WaitIdle());
  world_.driver().RunUntilIdle();
  EXPECT_EQ(camera_->CountOf("CapturePictures"), 1u);
  EXPECT_EQ(Rows(world_.manager(), id_, qvt::kMsgSnapshot).size(), 1u);
  EXPECT_EQ(Shutters(), 1u);

  auto& record = *screen_->Recording();
  world_.driver().Tap(record);
  ASSERT_TRUE(screen_->isLocalRecording());
  EXPECT_EQ(screen_->RecordLabel(), nullptr) << "no clock on this screen";
  std::vector<std::string> pictures;
  for (int i = 0; i < 4; ++i) {
    world_.driver().Advance(Screen::kRecordBlink);
    pictures.push_back(record.current_image().name());
  }
  // The record icon alternates every kRecordBlink while recording.
  EXPECT_EQ(pictures, (std::vector<std::string>{"cam-icon-video2", "cam-icon-video", "cam-icon-video2",
                                                "cam-icon-video"}));
  world_.driver().Advance(Screen::kRecordBlink);
  world_.driver().Tap(record);
  EXPECT_FALSE(screen_->isLocalRecording());
  // Stopping resets the icon, which then stops blinking.
  EXPECT_EQ(record.current_image().name(), "cam-icon-video");
  world_.driver().Advance(5 * Screen::kRecordBlink);
  EXPECT_EQ(record.current_image().name(), "cam-icon-video");
  EXPECT_EQ(Rows(world_.manager(), id_, qvt::kMsgLocalRecord).size(), 1u);
}

}  // namespace
