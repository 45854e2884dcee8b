// The WVR's disk record list and player over a fake recorder on a manual
// clock: the search of the window, rows appended on the main loop and shown
// with the last file, the no-video notice at 10 s, row texts, playing a
// row (the one before stopped first, even without a picture), pause,
// resume and seek, full screen, and leaving: back, the platform's
// background, and a page left early that must not touch a newer one.
#include "app/wvr/wvr_remote_video_controller.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/wvr/wvr_remote_video_cell.h"
#include "device/device_codes.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/ui.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/kit/test_pictures.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTWVRRemoteVideoController;
using qvt::ui::Localized;
using qvt::ui::Rect;
using screen_world::ScreenWorld;
using Page = QVTWVRRemoteVideoController;
using Calls = std::vector<std::string>;

constexpr int32_t kStart = 1704067200;  // 2024-01-01 00:00:00 UTC
constexpr int32_t kEnd = kStart + 3599;

// The expected sizes divide bytes by 1048576 and round to one decimal: 3145728 is exactly 3.0, and
// 1000000 is about 0.95, which rounds to 1.0.
TEST(WVRRecordRowTexts, SizeAndChannelName) {
  EXPECT_EQ(Page::SizeText(3145728), "3.0 M");
  EXPECT_EQ(Page::SizeText(1000000), "1.0 M");
  EXPECT_EQ(Page::SizeText(0), "0.0 M");
  tagNasCameraParam cameras{};
  // Aliases go into a zeroed table. Channel 2 holds a valid multi-byte UTF-8 name and channel 3
  // holds bytes that are not UTF-8. Channels 4 and up, and negative ones, get no alias at all.
  std::snprintf(cameras.cameras[0].alias, sizeof(cameras.cameras[0].alias), "Gate");
  std::snprintf(cameras.cameras[2].alias, sizeof(cameras.cameras[2].alias), "Gar\xc3\xa7on");
  std::snprintf(cameras.cameras[3].alias, sizeof(cameras.cameras[3].alias), "bad\xff\xfe");
  std::memset(cameras.cameras[1].alias, 'x', sizeof(cameras.cameras[1].alias));  // no zero: all 32 bytes
  const std::string channel = Localized("loc_Channel");
  EXPECT_EQ(Page::ChannelText(cameras, 0), "Gate");
  // An alias with no terminating zero is still read, but only up to its 32-byte field and no
  // further.
  EXPECT_EQ(Page::ChannelText(cameras, 1), std::string(32, 'x'));
  EXPECT_EQ(Page::ChannelText(cameras, 2), "Gar\xc3\xa7on");
  // An alias that is not valid UTF-8 falls back to the localized word followed by the channel
  // number, the same as an empty alias or an out-of-range index.
  EXPECT_EQ(Page::ChannelText(cameras, 3), channel + "3") << "not UTF-8";
  EXPECT_EQ(Page::ChannelText(cameras, 4), channel + "4");
  EXPECT_EQ(Page::ChannelText(cameras, -1), channel + "-1");
  // A default-constructed table, as before any answer arrives, gives an empty name, not the
  // fallback.
  EXPECT_EQ(Page::ChannelText({}, 0), "") << "before the table arrives";
}

class WVRRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device is a WVR, and the fake recorder behind it is put online so that requests from the
    // page are taken.
    id_ = world_.AddDevice(qvt::kDeviceWVR, "Garage", "WVR-000001-AAAAA");
    ASSERT_GE(id_, 1);
    recorder_ = world_.devices().Recorder(id_);
    recorder_->setStatus(qvt::kStatusOnline);
    nav_ = std::make_shared<qvt::ui::NavigationController>(std::make_shared<qvt::ui::ViewController>());
    // The root has no navigation bar, so the page's frames below are measured from the top of the
    // window.
    nav_->SetNavigationBarHidden(true, false);
    world_.driver().SetRoot(nav_);
  }
  void TearDown() override {
    // The page is popped and the loop drained so that its leaving runs. The idle timer the page
    // turned off and the GL context its renderer may have made are then reset, so they do not leak
    // into the next test.
    nav_->PopToRootViewController(false);
    world_.driver().RunUntilIdle();
    qvt::ui::Application::Shared().SetIdleTimerDisabled(false);
    qvt::gl::Context::SetCurrent(nullptr);
  }
  std::shared_ptr<Page> Open() {
    auto page = std::make_shared<Page>(world_.services());
    // The window is the hour from kStart: kEnd is 3599 seconds later, and both end up as the last
    // two arguments of the search.
    page->setWVRVideoIndex(0);
    page->setStartTime(kStart);
    page->setEndTime(kEnd);
    nav_->PushViewController(page, false);
    // Once the animations finish, the page has already asked the recorder for its parameter and
    // its files, which is why tests can check those calls right after Open.
    world_.driver().FinishAnimations();
    return page;
  }
  // One file of the search, from a client thread.
  void File(const std::string& name, int32_t total, int32_t number, int32_t size, int32_t channel) {
    // The file is reported from a worker thread the way the client library would. RunUntilIdle
    // then drains the main loop, where the page appends the row.
    fakes::OnWorkerThread([&] {
      // The happen date is built from the file's number, so number 2 gives "2024-01-01 00:02:00".
      // This holds only for numbers below 10.
      recorder_->PlayRemoteFile(name, total, number, "2024-01-01 00:0" + std::to_string(number) + ":00",
                                "2024-01-01 00:09:59", size, channel);
    });
    world_.driver().RunUntilIdle();
  }
  void ThreeFiles() {
    // The sizes come out as "3.0 M", "1.0 M" and "0.5 M". Channel 7 has no alias in any table, so
    // its row uses the fallback name.
    File("/sd0/a.av", 3, 1, 3145728, 0);
    File("/sd0/b.av", 3, 2, 1000000, 2);
    File("/sd0/c.av", 3, 3, 500000, 7);
  }
  void Picture(int width = 1280, int height = 720) {
    // A flat-coloured YUV picture of the given size. It is enough to make the page build a
    // renderer and fit the video host to it.
    const auto yuv = qvt::testing::FlatPicture(width, height, 180, 100, 160);
    fakes::OnWorkerThread([&] { recorder_->PlayPicture(yuv.data(), width, height, -1); });
    world_.driver().RunUntilIdle();
  }
  void Progress(int32_t bytes) {
    fakes::OnWorkerThread([&] { recorder_->PlayProgress(bytes); });
    world_.driver().RunUntilIdle();
  }
  // Rows are all in section 0, in the order the files arrived.
  void Select(Page& page, int row) { world_.driver().SelectRow(*page.RemoteVideoTable(), 0, row); }
  Calls CallsOf(std::string_view name) const { return recorder_->CallsOf(name); }
  // The window point of a view's centre, and one well below it.
  qvt::ui::Point Centre(qvt::ui::View& v) const { return v.ConvertPointTo(v.bounds().Center(), nullptr); }

  ScreenWorld world_;
  int32_t id_ = 0;
  std::shared_ptr<fakes::FakeRecorder> recorder_;
  std::shared_ptr<qvt::ui::NavigationController> nav_;
};

TEST_F(WVRRecords, OpeningSearchesEveryChannelAndShowsRowsOnceTheLastFileIsIn) {
  // Rows an earlier page left are not this window's.
  recorder_->AppendToMsgList(std::make_shared<qvt::QVTMsg>());
  auto page = Open();
  // Opening drops the stale message left in the shared list before the new search begins.
  EXPECT_TRUE(recorder_->MsgList().empty());
  EXPECT_EQ(CallsOf("GetParam"), Calls{"GetParam 8450"});
  // There is one search, and it ends with the window's start and end as given to Open.
  EXPECT_EQ(CallsOf("SearchWVRRecordFile"),
            Calls{"SearchWVRRecordFile 0 4 0 0 " + std::to_string(kStart) + " " + std::to_string(kEnd)});
  // The screen is kept awake while the page is open; leaving it turns the idle timer back on.
  EXPECT_TRUE(qvt::ui::Application::Shared().idle_timer_disabled());
  // The 16:9 playback area sits below the 20-point status bar. The table fills the rest of the
  // 568-point screen, since 200 + 368 = 568.
  EXPECT_EQ(page->PlaybackView()->frame(), Rect(0, 20, 320, 180));
  EXPECT_EQ(page->RemoteVideoTable()->frame(), Rect(0, 200, 320, 368));
  EXPECT_TRUE(page->RemoteVideoTable()->hidden());
  EXPECT_TRUE(page->Activity()->IsAnimating());

  File("/sd0/a.av", 3, 1, 3145728, 0);
  File("/sd0/b.av", 3, 2, 1000000, 2);
  // Rows join the shared list as each file arrives, but the table stays hidden and the spinner
  // keeps turning until the file whose number equals the total.
  EXPECT_EQ(recorder_->MsgList().size(), 2u) << "appended as they come";
  EXPECT_TRUE(page->RemoteVideoTable()->hidden());
  File("/sd0/c.av", 3, 3, 500000, 7);
  EXPECT_FALSE(page->RemoteVideoTable()->hidden());
  EXPECT_FALSE(page->Activity()->IsAnimating());
  const qvt::MsgArray rows = recorder_->MsgList();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1]->picPath, "/sd0/b.av");
  EXPECT_EQ(rows[1]->MsgType, qvt::kMsgRemoteRecord);
  // A record row has no sub-type (-1) and no message id. Its date, size and channel are copied
  // from the reported file.
  EXPECT_EQ(rows[1]->SubType, -1);
  EXPECT_EQ(rows[1]->MessageID, 0);
  EXPECT_EQ(rows[1]->RecordSize, 1000000);
  EXPECT_EQ(rows[1]->Channel, 2);
  EXPECT_EQ(rows[1]->HappenDate, "2024-01-01 00:02:00");

  // The channel table names the rows from their next drawing on.
  tagNasCameraParam cameras{};
  std::snprintf(cameras.cameras[0].alias, sizeof(cameras.cameras[0].alias), "Gate");
  std::snprintf(cameras.cameras[2].alias, sizeof(cameras.cameras[2].alias), "Yard");
  // The channel table comes back on the parameter delegate from a worker thread. Names are read
  // when a cell is drawn, so the table is reloaded before the cells are checked.
  fakes::OnWorkerThread([&] { recorder_->PlayAnswer(&qvt::QVTWVRParamDelegate::WVRCameraParam, cameras); });
  world_.driver().RunUntilIdle();
  page->RemoteVideoTable()->ReloadData();
  page->RemoteVideoTable()->LayoutIfNeeded();
  const auto row = [&](int r) {
    // If the row is not a record cell, the lambda returns an empty vector, and the comparison
    // fails with something readable.
    auto* cell = dynamic_cast<qvt::QVTWVRRemoteVideoCell*>(page->RemoteVideoTable()->CellForRow({0, r}));
    return cell ? std::vector<std::string>{cell->QVTWVRRemoteTitleLabel->text(), cell->QVTWVRRemoteDeviceLabel->text(),
                                           cell->QVTWVRRemoteSizeLabel->text()}
                : std::vector<std::string>{};
  };
  EXPECT_EQ(row(0), (std::vector<std::string>{"2024-01-01 00:01:00", "Gate", "3.0 M"}));
  EXPECT_EQ(row(1), (std::vector<std::string>{"2024-01-01 00:02:00", "Yard", "1.0 M"}));
  EXPECT_EQ(row(2), (std::vector<std::string>{"2024-01-01 00:03:00", Localized("loc_Channel") + "7", "0.5 M"}));
  // The no-video check still fires, but since files arrived it leaves the notice empty and the
  // table shown.
  world_.driver().Advance(Page::kNoVideoCheck);
  EXPECT_EQ(page->NoticeLabel()->text(), "");
  EXPECT_FALSE(page->RemoteVideoTable()->hidden());
  world_.driver().SavePicture(std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "wvr" / "wvr_records_list_fake.png");
}

TEST_F(WVRRecords, AWindowWithoutFilesSaysSoAtTenSeconds) {
  auto page = Open();
  // At 9.9 s the check has not run yet. The next 200 ms crosses the 10 s mark.
  world_.driver().Advance(9900ms);
  EXPECT_EQ(page->NoticeLabel()->text(), "");
  EXPECT_TRUE(page->Activity()->IsAnimating());
  world_.driver().Advance(200ms);
  EXPECT_EQ(page->NoticeLabel()->text(), Localized("loc_ThisTimeThereIsNoVideo"));
  EXPECT_FALSE(page->Activity()->IsAnimating());
  EXPECT_TRUE(page->RemoteVideoTable()->hidden());

  // Files without their last one: the spinner stops, nothing is said.
  nav_->PopToRootViewController(false);
  world_.driver().RunUntilIdle();
  page = Open();
  // Only file 1 of 2 arrives. At 10 s the spinner stops, but with a file in hand no notice is
  // shown, and with the last file missing the table stays hidden.
  File("/sd0/a.av", 2, 1, 1000, 0);
  world_.driver().Advance(Page::kNoVideoCheck);
  EXPECT_FALSE(page->Activity()->IsAnimating());
  EXPECT_EQ(page->NoticeLabel()->text(), "");
  EXPECT_TRUE(page->RemoteVideoTable()->hidden());
}

TEST_F(WVRRecords, ARowPlaysAndTheNextRowStopsItFirstPictureOrNot) {
  QVT_REQUIRE_EGL();
  auto page = Open();
  ThreeFiles();
  // Calls are cleared so that only the calls caused by the selection are compared.
  recorder_->ClearCalls();
  Select(*page, 0);
  EXPECT_EQ(recorder_->Calls(), Calls{"PlayRecord /sd0/a.av 0 0 0 0"});
  EXPECT_EQ(recorder_->WVRImageDelegate() != nullptr, true);
  EXPECT_TRUE(page->PlayBtn()->selected());
  EXPECT_TRUE(page->PlayAct()->IsAnimating());
  // The slider's range is the record's size in bytes, and progress is later reported in the same
  // unit.
  EXPECT_EQ(page->WVRPlaySlider()->maximum_value(), 3145728);
  // Playing counts only from the first picture, so until then the full-screen button is ignored.
  EXPECT_FALSE(page->isPlaying());
  // The full-screen button waits for a picture.
  page->FullScreenBtnClick();
  EXPECT_FALSE(page->isFullScreen());

  // A second row before any picture still stops the first record.
  recorder_->ClearCalls();
  Select(*page, 1);
  // Even without a picture or renderer for the first record, choosing another row stops it before
  // the new PlayRecord.
  EXPECT_EQ(recorder_->Calls(), (Calls{"StopPlayRecord", "PlayRecord /sd0/b.av 0 0 0 0"}));
  Picture(1280, 720);
  ASSERT_TRUE(page->HasRenderer());
  EXPECT_TRUE(page->isPlaying());
  EXPECT_FALSE(page->PlayAct()->IsAnimating());
  // The video host is the 1280 × 720 picture fitted into the 320 × 180 playback tile.
  EXPECT_EQ(page->VideoHost()->frame(), qvt::QVTWVRVideoController::FitInTile({0, 0, 320, 180}, 1280, 720));
  Progress(250000);
  EXPECT_EQ(page->WVRPlaySlider()->value(), 250000);
  EXPECT_EQ(page->Progress(), 250000);

  recorder_->ClearCalls();
  Select(*page, 2);
  EXPECT_EQ(recorder_->Calls(), (Calls{"StopPlayRecord", "PlayRecord /sd0/c.av 0 0 0 0"}));
  // A new row drops the renderer and the playing state and zeroes the slider, whose maximum
  // becomes the new size of 500000.
  EXPECT_FALSE(page->HasRenderer());
  EXPECT_FALSE(page->isPlaying());
  EXPECT_EQ(page->WVRPlaySlider()->value(), 0);
  EXPECT_EQ(page->WVRPlaySlider()->maximum_value(), 500000);
  Picture(704, 480);
  EXPECT_EQ(page->VideoHost()->frame(), qvt::QVTWVRVideoController::FitInTile({0, 0, 320, 180}, 704, 480));
  EXPECT_EQ(page->VideoHost()->frame().height(), 180) << "704 x 480 fills the height";
}

TEST_F(WVRRecords, PauseResumeAndSeekAskTheRecorder) {
  QVT_REQUIRE_EGL();
  auto page = Open();
  ThreeFiles();
  // The slider does nothing before the first picture.
  page->WVRPausePlaying();
  page->WVRFinalValue();
  EXPECT_TRUE(CallsOf("PausePlayRecord").empty());
  EXPECT_TRUE(CallsOf("ChangePlayRecordPos").empty());
  Select(*page, 0);
  Picture();
  Progress(100000);
  // A tap on the playback area shows the controls, which the checks below need to be visible.
  world_.driver().TapAt(*page->PlaybackView(), {250, 60});
  ASSERT_FALSE(page->PlayBtn()->hidden());
  ASSERT_FALSE(page->ProgressBarBgView()->hidden());
  recorder_->ClearCalls();

  // The first tap pauses and clears the button's selection, and the second resumes, which gives
  // one call each, in order.
  world_.driver().Tap(*page->PlayBtn());
  EXPECT_FALSE(page->PlayBtn()->selected());
  world_.driver().Tap(*page->PlayBtn());
  EXPECT_TRUE(page->PlayBtn()->selected());
  EXPECT_EQ(recorder_->Calls(), (Calls{"PausePlayRecord", "ResumePlayRecord"}));

  // Pressed, moved, and lifted well outside the slider: a seek all the same.
  recorder_->ClearCalls();
  qvt::ui::Slider& slider = *page->WVRPlaySlider();
  // Touches work in window points, so the thumb's centre for the current value is converted into
  // window coordinates.
  const qvt::ui::Point thumb = slider.ConvertPointTo(slider.ThumbCenterForValue(slider.value()), nullptr);
  const int touch = world_.driver().TouchDown(thumb);
  const qvt::ui::Point half =
      slider.ConvertPointTo(slider.ThumbCenterForValue(slider.maximum_value() / 2), nullptr);
  world_.driver().TouchMove(touch, half);
  // The release is 150 points below the slider. It still counts: the press pauses and the release
  // seeks to the slider's value.
  world_.driver().TouchUp(touch, {half.x, half.y + 150});
  ASSERT_EQ(recorder_->Calls().size(), 2u) << ::testing::PrintToString(recorder_->Calls());
  EXPECT_EQ(recorder_->Calls()[0], "PausePlayRecord");
  EXPECT_EQ(recorder_->Calls()[1], "ChangePlayRecordPos " + std::to_string(static_cast<int32_t>(slider.value())));
  // Halfway through the 3145728-byte range is 1572864, which is past 1000000.
  EXPECT_GT(slider.value(), 1000000);
  // After the seek the button stays selected, with no ResumePlayRecord among the two calls.
  EXPECT_TRUE(page->PlayBtn()->selected());

  // A tap on the area hides the controls again.
  world_.driver().TapAt(*page->PlaybackView(), {250, 60});
  EXPECT_TRUE(page->PlayBtn()->hidden());
  EXPECT_TRUE(page->BackBtn()->hidden());
  EXPECT_TRUE(page->ProgressBarBgView()->hidden());
}

TEST_F(WVRRecords, FullScreenTurnsTheAreaAndBackUndoesItThenLeaves) {
  QVT_REQUIRE_EGL();
  auto page = Open();
  ThreeFiles();
  Select(*page, 0);
  Picture(1280, 720);
  page->FullScreenBtnClick();
  ASSERT_TRUE(page->isFullScreen());
  EXPECT_TRUE(qvt::ui::Application::Shared().status_bar_hidden());
  EXPECT_FALSE(page->PlaybackView()->transform().IsIdentity());
  // Full screen rotates the area: its bounds are 568 × 320 landscape, while its frame in the
  // portrait window stays 320 × 568.
  EXPECT_EQ(page->PlaybackView()->bounds(), Rect(0, 0, 568, 320));
  EXPECT_EQ(page->PlaybackView()->frame(), Rect(0, 0, 320, 568));
  EXPECT_EQ(page->VideoHost()->frame(), qvt::QVTWVRVideoController::FitInTile({0, 0, 568, 320}, 1280, 720));
  // The bar sits at the bottom of the landscape bounds: 320 − 48 = 272.
  EXPECT_EQ(page->ProgressBarBgView()->frame(), Rect(0, 272, 568, 48));
  EXPECT_EQ(page->WVRPlaySlider()->frame(), Rect(25, 9, 468, 31));
  EXPECT_TRUE(page->FullScreenBtn()->hidden());
  EXPECT_TRUE(page->RemoteVideoTable()->hidden());
  world_.driver().Advance(100ms);  // the renderer draws on its frame timer
  world_.driver().SavePicture(std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "wvr" / "wvr_record_full_fake.png");

  // The first back only leaves full screen, and the page stays on top.
  page->BackBtnClick();
  EXPECT_FALSE(page->isFullScreen());
  EXPECT_TRUE(page->PlaybackView()->transform().IsIdentity());
  EXPECT_EQ(page->PlaybackView()->frame(), Rect(0, 20, 320, 180));
  // Back in portrait, the 48-point bar sits at the foot of the 180-point area: 180 − 48 = 132.
  EXPECT_EQ(page->ProgressBarBgView()->frame(), Rect(0, 132, 320, 48));
  EXPECT_FALSE(page->RemoteVideoTable()->hidden());
  EXPECT_EQ(nav_->top_view_controller(), page.get());

  recorder_->ClearCalls();
  // The second back leaves the page. It stops the record, empties every recorder slot the page
  // held and the message list, and turns the idle timer back on.
  world_.driver().Tap(*page->BackBtn());
  world_.driver().FinishAnimations();
  EXPECT_NE(nav_->top_view_controller(), page.get());
  EXPECT_EQ(recorder_->Calls(), Calls{"StopPlayRecord"});
  EXPECT_EQ(recorder_->WVRImageDelegate(), nullptr);
  EXPECT_EQ(recorder_->RemoteFileDelegate(), nullptr);
  EXPECT_EQ(recorder_->remoteRecordPlayDelegate(), nullptr);
  EXPECT_EQ(recorder_->wvrParamDelegate(), nullptr);
  EXPECT_TRUE(recorder_->MsgList().empty());
  EXPECT_FALSE(qvt::ui::Application::Shared().idle_timer_disabled());
}

TEST_F(WVRRecords, TheBackgroundPopsThePageAndStopsARecordWithoutPicture) {
  auto page = Open();
  ThreeFiles();
  Select(*page, 0);
  recorder_->ClearCalls();
  // Going to the background pops the page and stops a record that has not yet shown a picture.
  qvt::ui::Application::Shared().EnterBackground();
  world_.driver().RunUntilIdle();
  EXPECT_NE(nav_->top_view_controller(), page.get());
  EXPECT_EQ(recorder_->Calls(), Calls{"StopPlayRecord"});
  EXPECT_TRUE(recorder_->MsgList().empty());
  // The foreground is restored so that later tests start with the application active.
  qvt::ui::Application::Shared().EnterForeground();
  // A picture of the stopped record reaches nothing.
  const auto yuv = qvt::testing::FlatPicture(64, 36, 180, 100, 160);
  // A picture arriving after the stop finds no delegate, so the page builds no renderer.
  fakes::OnWorkerThread([&] { recorder_->PlayPicture(yuv.data(), 64, 36, -1); });
  world_.driver().RunUntilIdle();
  EXPECT_FALSE(page->HasRenderer());
}

TEST_F(WVRRecords, APageLeftEarlyLeavesANewerPageItsRowsAndSlots) {
  auto first = Open();
  // The first page gets its only file and is left at 2 s, while its 10 s check is still pending.
  File("/sd0/a.av", 1, 1, 1000, 0);
  world_.driver().Advance(2s);
  first->BackBtnClick();
  world_.driver().FinishAnimations();
  auto second = Open();
  File("/sd0/b.av", 2, 1, 2000, 1);
  File("/sd0/c.av", 2, 2, 3000, 1);
  // The old page lives on past its 10 s, then goes for good.
  world_.driver().Advance(Page::kNoVideoCheck);
  // Dropping the last reference destroys the first page. Its teardown must also leave the second
  // page's list and recorder slots as they are.
  first.reset();
  world_.driver().RunUntilIdle();
  ASSERT_EQ(recorder_->MsgList().size(), 2u);
  EXPECT_EQ(recorder_->MsgList()[0]->picPath, "/sd0/b.av");
  EXPECT_NE(recorder_->RemoteFileDelegate(), nullptr);
  EXPECT_NE(recorder_->wvrParamDelegate(), nullptr);
  EXPECT_NE(recorder_->remoteRecordPlayDelegate(), nullptr);
  EXPECT_FALSE(second->RemoteVideoTable()->hidden());
  EXPECT_EQ(second->NoticeLabel()->text(), "");

  // A screen that borrowed the parameter slot leaves the page its records.
  struct Banner : qvt::QVTWVRParamDelegate {} banner;
  // Another screen takes the parameter slot before the second page leaves. Leaving clears the
  // page's own file slot and rows, but not a slot it no longer owns.
  recorder_->setWvrParamDelegate(&banner);
  second->BackBtnClick();
  world_.driver().FinishAnimations();
  EXPECT_EQ(recorder_->wvrParamDelegate(), &banner);
  EXPECT_EQ(recorder_->RemoteFileDelegate(), nullptr);
  EXPECT_TRUE(recorder_->MsgList().empty());
  // The banner lives on the stack, so the slot is emptied before the banner goes out of scope.
  recorder_->setWvrParamDelegate(nullptr);
}

}  // namespace
