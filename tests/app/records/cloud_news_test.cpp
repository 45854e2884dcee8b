// The WVR record search page and its list for other device types, and the
// download manager, against fake devices on a manual clock: the search
// window in fixed zones (a daylight-saving hour included), the pickers'
// start, the player hook's arguments, the fading disconnect labels; the
// card answers of a battery doorbell as rows, deleting, and the download's
// finish and stall checks. Pictures land in build/pictures/app/records/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/records/cloud_cells.h"
#include "app/records/cloud_news_controller.h"
#include "app/records/video_download.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/media_layout.h"
#include "platform/core/files.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "records_test_util.h"
#include "testing/screen_world/screen_world.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The screen size given to the ScreenWorld of CloudNewsTest and OtherTypesTest; the pictures those
// tests save are taken at this size.
constexpr Size kNewsScreen{375, 667};

// The process's zone for one test.
class ScopedZone {
 public:
  // Sets TZ and calls tzset so localtime_r and the code under test read the new zone at once; the
  // previous value is kept for the destructor.
  explicit ScopedZone(const char* zone) {
    // The value is copied into a string because the pointer getenv returns may be overwritten by
    // the setenv call below.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Puts back the saved value, or removes TZ when there was none, and calls tzset again so later
  // tests see the process's own zone.
  ~ScopedZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was unset at construction, so the destructor unsets it rather than setting it to
  // some value.
  std::optional<std::string> old_;
};

// WVRSearchWindow(date, hour) gives the Unix seconds of the first and last second of that local
// hour, or nothing. For example, 07:00 on 2024-03-05 in Shanghai (UTC+8) is 23:00 UTC the day
// before, 1709593200, and the window ends 3599 s later at 1709596799.
TEST(WVRSearchWindowTest, AnHourOfTheDayInTheZone) {
  struct Case {
    const char* zone;
    // The date is written as yyyymmdd, so 2024-03-05 is 20240305; the hour is expected in 0..23.
    int32_t date, hour;
    int64_t start, end;  // 0, 0: no window
  };
  // On the spring-forward day, hours 2 and 3 give the same window. On the fall-back day, hour 1
  // spans 1730610000..1730617199, which is 7200 s and covers both passes. February 31, hour 24 and
  // hour -1 each give no window.
  const Case cases[] = {
      {"Asia/Shanghai", 20240305, 7, 1709593200, 1709596799},
      {"Asia/Shanghai", 20240305, 23, 1709650800, 1709654399},  // ends that day
      {"UTC", 20240305, 0, 1709596800, 1709600399},
      // New York skips 02:00-02:59 on 2024-03-10: the hour reads as 03:xx.
      {"America/New_York", 20240310, 1, 1710050400, 1710053999},
      {"America/New_York", 20240310, 2, 1710054000, 1710057599},
      {"America/New_York", 20240310, 3, 1710054000, 1710057599},
      // ... and has 01:00-01:59 twice on 2024-11-03: both are searched.
      {"America/New_York", 20241103, 0, 1730606400, 1730609999},
      {"America/New_York", 20241103, 1, 1730610000, 1730617199},
      {"UTC", 20240231, 5, 0, 0},
      {"UTC", 20240305, 24, 0, 0},
      {"UTC", 20240305, -1, 0, 0},
  };
  // Each case gets its own ScopedZone, which is destroyed at the end of the iteration, so every
  // case runs in its zone alone.
  for (const Case& c : cases) {
    ScopedZone zone(c.zone);
    const auto window = WVRSearchWindow(c.date, c.hour);
    // Labels each failure with the zone, date and hour of the failing case.
    const std::string what = std::string(c.zone) + " " + std::to_string(c.date) + " " + std::to_string(c.hour);
    // A start of 0 marks a case that must give no window.
    if (c.start == 0) {
      EXPECT_FALSE(window) << what;
      continue;
    }
    // ASSERT rather than EXPECT, because the two lines below dereference the window.
    ASSERT_TRUE(window) << what;
    EXPECT_EQ(window->first, c.start) << what;
    EXPECT_EQ(window->second, c.end) << what;
  }
}

// DoorbellCardFileKind judges the name by what follows its first ".". When that is exactly "264"
// the kind is a remote record; otherwise it is a card picture. Its SubType is the number after the
// first "_": "abc_40_1.jpg" gives 40, "x_7.264.jpg" gives 7 as a picture, and an overflowing
// number is clamped to 2147483647.
TEST(DoorbellCardFileKindTest, VideosByTheirExtensionPicturesByTheirNumber) {
  struct Case {
    const char* name;
    // The expected MsgType and SubType.
    int32_t type, sub;
  };
  const Case cases[] = {
      {"20240305_070000.264", kMsgRemoteRecord, 0},
      {"abc_40_1.jpg", kMsgCardPicture, 40},
      {"abc_0.jpg", kMsgCardPicture, 0},
      {"abc.jpg", kMsgCardPicture, 0},          // no "_"
      {"abc_40", kMsgCardPicture, 40},          // no "."
      {"plain", kMsgCardPicture, 0},            // neither
      {"a.b.264", kMsgCardPicture, 0},          // the part after the first "."
      {"x_7.264.jpg", kMsgCardPicture, 7},
      {"", kMsgCardPicture, 0},
      {"_99999999999.jpg", kMsgCardPicture, 2147483647},
  };
  for (const Case& c : cases) {
    const CardFileKind kind = DoorbellCardFileKind(c.name);
    EXPECT_EQ(kind.MsgType, c.type) << c.name;
    EXPECT_EQ(kind.SubType, c.sub) << c.name;
  }
}

// RelativePath(index, device id, name, flag) builds "index/id/stem.ext". The stem is the name up
// to its first ".", and the flag picks .jpg (true) or .mp4 (false), so "a.b.c" gives "3/X/a.mp4".
// It returns nothing when either name would leave or be missing from its folder step.
TEST(VideoDownloadPathTest, OneFolderStepPerNameOrNothing) {
  EXPECT_EQ(VideoDownload::RelativePath(3, "X", "abc_40_1.jpg", true), "3/X/abc_40_1.jpg");
  EXPECT_EQ(VideoDownload::RelativePath(3, "X", "abc_40_1.jpg", false), "3/X/abc_40_1.mp4");
  EXPECT_EQ(VideoDownload::RelativePath(3, "X", "abc", true), "3/X/abc.jpg");
  EXPECT_EQ(VideoDownload::RelativePath(3, "X", "a.b.c", false), "3/X/a.mp4");
  // An empty name, "." or "..", a path separator of either kind, and an empty stem (".jpg") are
  // all refused.
  for (const char* name : {"", "../x.jpg", "a/b.jpg", "..", ".", ".jpg", "a\\b.jpg"}) {
    EXPECT_FALSE(VideoDownload::RelativePath(3, "X", name, true)) << name;
  }
  // The device id is one folder step as well, so the same rules apply to it.
  for (const char* did : {"", "..", ".", "A/B", "A\\B"}) {
    EXPECT_FALSE(VideoDownload::RelativePath(3, did, "abc.jpg", true)) << did;
  }
}

// The fixture is a fake world in Shanghai time plus a router whose WVR player role records its
// arguments. Tests open the page under test through Open.
class CloudNewsTest : public ::testing::Test {
 protected:
  // The player hook stores each ScreenArgs and returns a blank controller, so every search pushes
  // one real page that the navigation stack counts.
  void SetUp() override {
    router.SetServices(&world.services());
    router.Register(ScreenRole::kWVRRecordPlayer, [this](const ScreenArgs& args) {
      hook_calls.push_back(args);
      return std::make_shared<ViewController>();
    });
  }
  // The shared download manager is detached first, because it outlives the fixture. The page is
  // then dropped and the root replaced, and pending work is drained while the world still exists.
  void TearDown() override {
    VideoDownload::sharedDownloadManager().Detach();
    nav.reset();
    page.reset();
    world.driver().SetRoot(std::make_shared<ViewController>());
    world.driver().RunUntilIdle();
  }

  // Opens a navigation stack with a blank root and pushes the page under test onto it. This is why
  // a search makes the stack three deep: root, page, player.
  void Open(int32_t index) {
    nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    nav->SetNavigationBarHidden(true, false);
    world.driver().SetRoot(nav);
    page = std::make_shared<QVTCloudNewsController>(world.services(), &router);
    // The argument is the device's position in the device list; Open(1) with a camera and then a
    // WVR picks the WVR.
    page->setdeviceId(index);
    nav->PushViewController(page, false);
    // Animations are finished and queued work is run, so the page has loaded and asked its device
    // before the test goes on.
    world.driver().FinishAnimations();
    world.driver().RunUntilIdle();
  }
  // Counts only the direct subviews of the page's view whose outlet name is "warnLabel".
  size_t WarnLabels() {
    size_t n = 0;
    // The comparison's bool adds as 0 or 1.
    for (const auto& v : page->view()->subviews()) n += v->outlet_name() == "warnLabel";
    return n;
  }

  // Declared first, so the zone is set before the world is built and is restored only after the
  // world is destroyed.
  ScopedZone zone{"Asia/Shanghai"};
  screen_world::ScreenWorld world{{.screen = kNewsScreen}};
  ScreenRouter router;
  // One entry per player push, in the order of the pushes.
  std::vector<ScreenArgs> hook_calls;
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<QVTCloudNewsController> page;
};

TEST_F(CloudNewsTest, SearchStartsAtNowAndPushesThePlayerForTheChosenHour) {
  ASSERT_GT(world.AddDevice(kDeviceCamera, "Porch", "CAM-000001-ABCDE"), 0);
  ASSERT_GT(world.AddDevice(kDeviceWVR, "Garage", "WVR-000002-ABCDE"), 0);
  ASSERT_NO_FATAL_FAILURE(Open(1));

  // "Now" comes from the world's manual clock and is read in Shanghai time, as the page reads it.
  const std::time_t now = std::chrono::system_clock::to_time_t(world.clock().WallNow());
  std::tm tm{};
  localtime_r(&now, &tm);
  // The expected Date() packs the local day as yyyymmdd, e.g. 2024-03-05 gives 20240305.
  EXPECT_EQ(page->Date(), (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
  EXPECT_EQ(page->HourRow(), tm.tm_hour);
  EXPECT_EQ(page->hourPicker()->SelectedRow(0), tm.tm_hour);
  ASSERT_EQ(page->HourArray().size(), 24U);
  EXPECT_EQ(page->HourArray()[7], "07" + Localized("loc_Hour"));
  EXPECT_EQ(page->datePicker()->mode(), DatePickerMode::kDate);

  // 2024-03-05 at noon in Shanghai, then hour 7 on the wheel.
  page->datePicker()->SetDate(std::chrono::system_clock::from_time_t(1709611200));
  // The date is set in code, then kValueChanged is sent so the page takes the new date as it does
  // after a change in the picker.
  page->datePicker()->SendActionsForControlEvents(ControlEvent::kValueChanged);
  world.driver().PickRow("@hourPicker", 0, 7);
  EXPECT_EQ(page->Date(), 20240305);
  EXPECT_EQ(page->HourRow(), 7);
  world.driver().SavePicture(records_test::PictureDir() / "wvr_record_search.png");

  world.driver().Tap(*page->searchButton());
  world.driver().FinishAnimations();
  // The hook's arguments are the device's list position and the window WVRSearchWindow gives for
  // 2024-03-05, hour 7.
  ASSERT_EQ(hook_calls.size(), 1U);
  EXPECT_EQ(hook_calls[0].index, 1);
  EXPECT_EQ(hook_calls[0].start_time, 1709593200);
  EXPECT_EQ(hook_calls[0].end_time, 1709596799);
  EXPECT_EQ(nav->view_controllers().size(), 3U);

  // Back, hour 23, a second search: a second player page of its own.
  nav->PopViewController(false);
  world.driver().PickRow("@hourPicker", 0, 23);
  world.driver().Tap(*page->searchButton());
  world.driver().FinishAnimations();
  ASSERT_EQ(hook_calls.size(), 2U);
  // Hour 23 ends at 1709654399, which is still 2024-03-05 in Shanghai.
  EXPECT_EQ(hook_calls[1].start_time, 1709650800);
  EXPECT_EQ(hook_calls[1].end_time, 1709654399);
  EXPECT_EQ(nav->view_controllers().size(), 3U);
  EXPECT_NE(nav->top_view_controller(), nullptr);
}

// Only a disconnected status lays a warn label, and it does so on each device-list refresh. The
// labels below are still there 2.1 s after being laid and are gone 4.1 s after.
TEST_F(CloudNewsTest, EachRefreshWhileDisconnectedLaysAFadingLabel) {
  const int32_t id = world.AddDevice(kDeviceWVR, "Garage", "WVR-000002-ABCDE");
  ASSERT_GT(id, 0);
  auto wvr = world.devices().Recorder(id);
  ASSERT_NE(wvr, nullptr);
  ASSERT_NO_FATAL_FAILURE(Open(0));

  // Online, connecting and offline each lay no label.
  for (int32_t status : {kStatusOnline, kStatusConnecting, kStatusOffline}) {
    wvr->setStatus(status);
    world.notifications().Post(AppNotification::kDeviceListRefresh);
    world.driver().RunUntilIdle();
    EXPECT_EQ(WarnLabels(), 0U) << status;
  }
  wvr->setStatus(kStatusDisconnected);
  world.notifications().Post(AppNotification::kDeviceListRefresh);
  world.driver().RunUntilIdle();
  EXPECT_EQ(WarnLabels(), 1U);
  world.driver().SavePicture(records_test::PictureDir() / "wvr_record_search_disconnected.png");
  // The second label is laid 2 s after the first.
  world.driver().Advance(2s);
  world.notifications().Post(AppNotification::kDeviceListRefresh);
  world.driver().RunUntilIdle();
  EXPECT_EQ(WarnLabels(), 2U);
  // The first half faded, the second new.
  world.driver().SavePicture(records_test::PictureDir() / "wvr_record_search_disconnected_fading.png");
  world.driver().Advance(2100ms);  // the first is 4.1 s old
  EXPECT_EQ(WarnLabels(), 1U);
  world.driver().Advance(2s);
  EXPECT_EQ(WarnLabels(), 0U);
  // The page's own count of labels also falls back to zero once they are removed.
  EXPECT_EQ(page->WarnLabelCount(), 0U);
}

// ---------------------------------------------------------------- other types

class OtherTypesTest : public CloudNewsTest {
 protected:
  // The ASSERTs return from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void AddDoorbell() {
    id = world.AddDevice(kDeviceBatteryDoorbell, "Door", "DBL-000003-ABCDE");
    ASSERT_GT(id, 0);
    camera = world.devices().Camera(id);
    ASSERT_NE(camera, nullptr);
  }
  // A day's answer, on a client thread.
  void Answer(const std::vector<std::pair<std::string, std::string>>& files, int32_t size = 4096) {
    // Each file is played on a worker thread as one answer numbered 1..total of total, with the
    // time string passed for both time arguments. RunUntilIdle then runs the work those answers
    // hand to the page.
    fakes::OnWorkerThread([&] {
      const auto total = static_cast<int32_t>(files.size());
      for (int32_t i = 0; i < total; ++i) {
        camera->PlayRemoteFile(files[i].first, total, i + 1, files[i].second, files[i].second, size);
      }
    });
    world.driver().RunUntilIdle();
  }
  // The picPath of every row, in display order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& m : page->Rows()) names.push_back(m->picPath);
    return names;
  }
  // Lays out first so the row's cell exists; a row that is not a picture cell gives nullptr.
  QVTCloudPictureCell* PictureRow(int row) {
    page->CloudTableView()->LayoutIfNeeded();
    return dynamic_cast<QVTCloudPictureCell*>(page->CloudTableView()->CellForRow({0, row}));
  }
  // Enters edit mode through the right button, lets 1 s pass, selects every row, deletes, and
  // confirms the alert with its "loc_Determine" button.
  void SelectAllAndDelete() {
    world.driver().Tap(*page->RightBtn());
    world.driver().Advance(1s);
    page->AllSelectBtnClick();
    page->DeleteBtnClick();
    world.driver().PressAlertButton("loc_Determine");
  }

  // Stays -1 until AddDoorbell succeeds.
  int32_t id = -1;
  std::shared_ptr<fakes::FakeCamera> camera;
};

// Card answers join the stored snapshot message, sorted newest first. The 2030 times 09:00, 08:00
// and 07:00 come before the 2024 snapshot.
TEST_F(OtherTypesTest, DoorbellCardFilesJoinTheStoredMessagesNewestFirst) {
  ASSERT_NO_FATAL_FAILURE(AddDoorbell());
  const fs::path snapshot = records_test::WriteJpeg("3/2024-03-05/Snapshot-1.jpg", 160, 90, 1);
  ASSERT_GT(world.manager().InsertSnapshotMsg(id, "3/2024-03-05/Snapshot-1.jpg", "Door"), 0);
  ASSERT_NO_FATAL_FAILURE(Open(0));
  ASSERT_EQ(page->Rows().size(), 1U);
  // Opening the page asks the doorbell for its cards once.
  EXPECT_EQ(camera->CountOf("SearchRecordFile"), 1U);

  Answer({{"rec_1.264", "2030-01-01 08:00:00"}, {"pic_40_2.jpg", "2030-01-01 09:00:00"}, {"odd", "2030-01-01 07:00:00"}});
  EXPECT_EQ(Names(), (std::vector<std::string>{"pic_40_2.jpg", "rec_1.264", "odd", "3/2024-03-05/Snapshot-1.jpg"}));
  const MsgArray& rows = page->Rows();
  EXPECT_EQ(rows[0]->MsgType, kMsgCardPicture);
  EXPECT_EQ(rows[0]->SubType, 40);
  EXPECT_EQ(rows[1]->MsgType, kMsgRemoteRecord);
  EXPECT_EQ(rows[2]->MsgType, kMsgCardPicture);
  EXPECT_EQ(rows[2]->SubType, 0);
  // The device's own message list holds the same four entries that later leaving the page clears.
  EXPECT_EQ(world.manager().DeviceAtIndex(0)->MsgList().size(), 4U);

  QVTCloudPictureCell* cell = PictureRow(0);
  ASSERT_NE(cell, nullptr);
  // A card picture row is titled with the message-record text and marked as a remote picture.
  EXPECT_NE(cell->CloudPictureTitleLabel->text().find(Localized("loc_MessageRecord")), std::string::npos);
  EXPECT_NE(cell->CloudPictureDeviceLabel->text().find(Localized("loc_RemotePicture")), std::string::npos);
  world.driver().SavePicture(records_test::PictureDir() / "other_types_list.png");

  // The battery devices' cards are not searched further back; the pull
  // still ends and shows the day.
  world.driver().PullToRefresh(*page->CloudTableView());
  // The pull still counts as one drag, and its end is waited for, even though no new search is
  // sent.
  world.driver().Advance(1100ms);
  EXPECT_EQ(camera->CountOf("SearchRecordFile"), 1U);
  EXPECT_EQ(page->DragCount(), 1);
  EXPECT_FALSE(page->dateLabel()->hidden());

  // Leaving empties the device's list.
  world.driver().SetRoot(std::make_shared<ViewController>());
  nav.reset();
  page.reset();
  world.driver().RunUntilIdle();
  EXPECT_TRUE(world.manager().DeviceAtIndex(0)->MsgList().empty());
}

// Each pull on a camera searches one day further back, up to 30 days. The open sends one search
// and 31 pulls send 30 more, so the 31st pull asks nothing and the label stays at 30 days back.
TEST_F(OtherTypesTest, ACameraPullsBackThirtyDaysAtMost) {
  ASSERT_GT(world.AddDevice(kDeviceCamera, "Porch", "CAM-000001-ABCDE"), 0);
  camera = world.devices().Camera(1);
  ASSERT_NO_FATAL_FAILURE(Open(0));
  // Each pull is given 1.1 s to end before the next one.
  for (int i = 0; i < 31; ++i) {
    page->refreshTableView();
    world.driver().Advance(1100ms);
  }
  EXPECT_EQ(page->DragCount(), 30);
  EXPECT_EQ(camera->CountOf("SearchRecordFile"), 31U);
  EXPECT_EQ(page->dateLabel()->text(), page->GetDateWith(30));
}

// Deleting every row removes the stored snapshot and the downloaded copy of a card picture. Files
// elsewhere that share a card's name are left, including one that "../../escape.jpg" would reach.
TEST_F(OtherTypesTest, DeletingTouchesOnlyStoredFilesAndDownloadedCopies) {
  ASSERT_NO_FATAL_FAILURE(AddDoorbell());
  const fs::path docs = AppPaths::Documents();
  const fs::path stored = records_test::WriteJpeg("1/2024-03-05/Snapshot-1.jpg", 160, 90, 1);
  ASSERT_GT(world.manager().InsertSnapshotMsg(id, "1/2024-03-05/Snapshot-1.jpg", "Door"), 0);
  // Files named like the card's: the card names never reach them.
  const fs::path lookalike_video = records_test::WriteJpeg("rec_1.264", 16, 16, 2);
  const fs::path lookalike_picture = records_test::WriteJpeg("pic_40_2.jpg", 16, 16, 2);
  ASSERT_NO_FATAL_FAILURE(Open(0));
  Answer({{"rec_1.264", "2030-01-01 08:00:00"}, {"pic_40_2.jpg", "2030-01-01 09:00:00"}, {"../../escape.jpg", "2030-01-01 07:00:00"}});
  // Four rows: three card files plus the stored snapshot.
  ASSERT_EQ(page->Rows().size(), 4U);
  // Row 0 is the 09:00 picture. Its copy lives at Documents/id/device id/name, the layout
  // RelativePath builds.
  const auto copy = page->DownloadedPicture(*page->Rows()[0]);
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, docs / std::to_string(id) / "DBL-000003-ABCDE" / "pic_40_2.jpg");
  // The copy is written so that the delete has a real file to remove.
  records_test::WriteJpeg(fs::relative(*copy, docs).string(), 16, 16, 3);
  const fs::path escape = docs.parent_path() / "escape.jpg";
  { std::ofstream(escape) << "x"; }

  SelectAllAndDelete();
  EXPECT_TRUE(page->Rows().empty());
  EXPECT_FALSE(fs::exists(stored));
  EXPECT_FALSE(fs::exists(*copy));
  EXPECT_TRUE(fs::exists(lookalike_video));
  EXPECT_TRUE(fs::exists(lookalike_picture));
  EXPECT_TRUE(fs::exists(escape));
  // The escape file lies outside Documents, so the test removes it itself.
  fs::remove(escape);
}

// Tapping a picture row that has no file starts a download into the device's folder and opens no
// viewer. When the last bytes arrive, the row shows the file and a tap opens the viewer.
TEST_F(OtherTypesTest, APictureRowWithoutItsFileDownloadsIt) {
  ASSERT_NO_FATAL_FAILURE(AddDoorbell());
  ASSERT_NO_FATAL_FAILURE(Open(0));
  Answer({{"pic_40_2.jpg", "2030-01-01 09:00:00"}}, 1000);
  QVTCloudPictureCell* cell = PictureRow(0);
  ASSERT_NE(cell, nullptr);
  world.driver().Tap(*cell->CloudPictureImage);
  const fs::path target = AppPaths::Documents() / std::to_string(id) / "DBL-000003-ABCDE" / "pic_40_2.jpg";
  // Exactly one start is asked, with the card name and the full target path.
  ASSERT_EQ(camera->CallsOf("StartDownloadRecord"),
            (std::vector<std::string>{"StartDownloadRecord pic_40_2.jpg " + target.string()}));
  // The device's folder is made before the download starts.
  EXPECT_TRUE(fs::is_directory(target.parent_path()));
  VideoDownload& download = VideoDownload::sharedDownloadManager();
  EXPECT_TRUE(download.isDownloading());
  EXPECT_EQ(page->fullBgView(), nullptr) << "no viewer without the picture";

  // The file arrives and the last bytes finish it: the row shows it.
  records_test::WriteJpeg(fs::relative(target, AppPaths::Documents()).string(), 64, 48, 4);
  fakes::OnWorkerThread([&] { camera->PlayProgress(400); });
  world.driver().RunUntilIdle();
  // 400 of the 1000 bytes set at Answer gives 0.4.
  EXPECT_FLOAT_EQ(download.Progress(), 0.4F);
  // Reaching the total ends the download: it is no longer running or checking, and one stop is
  // sent.
  fakes::OnWorkerThread([&] { camera->PlayProgress(1000); });
  world.driver().RunUntilIdle();
  EXPECT_FALSE(download.isDownloading());
  EXPECT_FALSE(download.Checking());
  EXPECT_EQ(camera->CountOf("StopDownloadRecord"), 1U);
  cell = PictureRow(0);
  ASSERT_NE(cell, nullptr);
  // The row now shows the 64x48 file that was written.
  EXPECT_EQ(cell->CloudPictureImage->image().size(), (Size{64, 48}));
  world.driver().Tap(*cell->CloudPictureImage);
  world.driver().FinishAnimations();
  EXPECT_NE(page->fullBgView(), nullptr);
}

// A stall is caught against the data seen since the previous check, even when the shared manager
// has just finished a download. Here data comes until 25 s, the 40 s check still sees data from
// after 20 s, and the 60 s check, 35 s after the last data, stops it.
TEST_F(OtherTypesTest, AStalledDownloadStopsWithinTwoChecksEvenAfterACompletedOne) {
  ASSERT_NO_FATAL_FAILURE(AddDoorbell());
  ASSERT_NO_FATAL_FAILURE(Open(0));
  VideoDownload& download = VideoDownload::sharedDownloadManager();
  // Every setting is given again each time, because the manager is shared and keeps them between
  // downloads.
  auto start = [&](const char* name) {
    download.setServices(world.services());
    download.setDownloadIndex(0);
    download.setFileName(name);
    download.setTotalSize(1000);
    download.setDownloadType(1);
    download.StartDownload();
    world.driver().RunUntilIdle();
  };
  // A first download completes.
  start("a_1.jpg");
  fakes::OnWorkerThread([&] { camera->PlayProgress(1000); });
  world.driver().RunUntilIdle();
  ASSERT_FALSE(download.isDownloading());
  EXPECT_GE(download.Progress(), 1.0F);

  // The next one gets data for 25 s, then nothing.
  start("b_1.jpg");
  EXPECT_EQ(download.Progress(), 0.0F);
  // 100 more bytes every 5 s, up to 500 at 25 s.
  for (int i = 1; i <= 5; ++i) {
    world.driver().Advance(5s);
    fakes::OnWorkerThread([&] { camera->PlayProgress(100 * i); });
    world.driver().RunUntilIdle();
  }
  ASSERT_TRUE(download.isDownloading());
  world.driver().Advance(14s);  // 39 s: the check at 40 s saw data since 20 s
  EXPECT_TRUE(download.isDownloading());
  world.driver().Advance(2s);  // 41 s: the check at 40 s
  EXPECT_TRUE(download.isDownloading());
  world.driver().Advance(20s);  // the check at 60 s: 35 s after the last data
  EXPECT_FALSE(download.isDownloading());
  EXPECT_EQ(camera->CallsOf("StopDownloadRecord").back(), "StopDownloadRecord b_1.jpg");

  // A refused start starts nothing; a name that leaves the folder asks nothing.
  camera->SetResult("StartDownloadRecord", false);
  start("c_1.jpg");
  EXPECT_FALSE(download.isDownloading());
  EXPECT_FALSE(download.Checking());
  // The calls are cleared so the count below covers only the "../c_1.jpg" attempt.
  camera->ClearCalls();
  camera->SetResult("StartDownloadRecord", true);
  // A name that would leave the device's folder is refused before the device is asked anything.
  start("../c_1.jpg");
  EXPECT_EQ(camera->CountOf("StartDownloadRecord"), 0U);
  EXPECT_FALSE(download.isDownloading());
}

// When the device's folder cannot be made, the device is never asked to start and no download
// runs.
TEST_F(OtherTypesTest, AFolderThatCannotBeMadeStartsNothing) {
  ASSERT_NO_FATAL_FAILURE(AddDoorbell());
  ASSERT_NO_FATAL_FAILURE(Open(0));
  // A file where the device's folder would go.
  const fs::path blocker = AppPaths::Documents() / std::to_string(id);
  // Anything already at the folder's path is cleared away, so a plain file can take its place.
  fs::remove_all(blocker);
  { std::ofstream(blocker) << "x"; }
  VideoDownload& download = VideoDownload::sharedDownloadManager();
  download.setServices(world.services());
  download.setDownloadIndex(0);
  download.setFileName("a_1.jpg");
  download.setTotalSize(10);
  download.setDownloadType(1);
  download.StartDownload();
  EXPECT_EQ(camera->CountOf("StartDownloadRecord"), 0U);
  EXPECT_FALSE(download.isDownloading());
  // The blocking file is removed so it does not stay in Documents.
  fs::remove(blocker);
}

}  // namespace
