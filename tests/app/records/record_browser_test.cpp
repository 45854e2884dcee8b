// The record browser against fake devices on a store seeded through the
// message writers, with JPEGs and an MP4 made here: the three phone lists
// newest first, deleting with the files, edit mode per list, saving to the
// album, the picture viewer, the keep-awake of a battery device and the
// record-file slot. Pictures of each list, edit mode, the save bubble and
// the viewer land in build/pictures/app/records/.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/records/cloud_cells.h"
#include "app/records/new_cloud_controller.h"
#include "app/records/viewer_geometry.h"
#include "device/device_codes.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/photo_album.h"
#include "records_test_util.h"
#include "sdk/camera/camera_commands.h"
#include "testing/screen_world/screen_world.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
namespace fs = std::filesystem;
using List = QVTNewCloudController::List;

// Phone size that the geometry checks below rely on. A 320 x 240 picture centred on it sits at
// ((375 - 320) / 2, (667 - 240) / 2) = (27.5, 213.5), and the delete bar's raised y is 667 - 50 =
// 617.
constexpr Size kScreen{375, 667};

// The screen world runs at the phone's size; every other option keeps its default.
screen_world::ScreenWorld::Options Phone() {
  screen_world::ScreenWorld::Options o;
  o.screen = kScreen;
  return o;
}

// A record-file receiver of another screen.
struct OtherScreen : QVTDeviceRemoteFile {
  // Ignores every callback. It serves only as a pointer other than the browser's, put into a
  // camera's record-file slot to see whether the browser overwrites or clears it.
  void RemoteFile(const std::string&, int32_t, int32_t, const std::string&, const std::string&, int32_t,
                  int32_t) override {}
};

class RecordBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The album is a shared singleton, so each test points it at a folder under its own world's
    // home. It is authorised here so that saving succeeds unless a test says otherwise.
    PhotoAlbum::Shared().SetFolder(world.home() / "album");
    PhotoAlbum::Shared().SetAuthorization(PhotoAuthorization::kAuthorized);
    // "Porch" is the first device of every world, so Open() with the default index 0 browses it.
    // The ASSERT ends the test if it cannot be added.
    camera_id = world.AddDevice(kDeviceCamera, "Porch", "CAM-000001-ABCDE");
    ASSERT_GT(camera_id, 0);
  }
  void TearDown() override {
    browser.reset();
    // Puts the shared album back to undecided, undoing the authorised or denied state a test left.
    PhotoAlbum::Shared().SetAuthorization(PhotoAuthorization::kNotDetermined);
  }

  // An alarm message of `sub` with its picture at documents/`path`
  // (written unless `write` is false).
  int32_t Alarm(int32_t sub, const std::string& path, bool write = true, int seed = 0) {
    // With write false the message still stores `path`, but no file exists there. Tests use this
    // for alarms whose picture is missing, or with an empty path for an alarm without one.
    if (write) records_test::WriteJpeg(path, 320, 240, seed);
    // Returns the store's message id, which the list checks compare against in display order.
    return world.manager().InsertAlarmMsg(camera_id, sub, path, "Porch");
  }
  int32_t Snapshot(const std::string& path, int width, int height, int seed = 0) {
    // The width and height go into the JPEG itself; the viewer test reads them back as the
    // picture's original size.
    records_test::WriteJpeg(path, width, height, seed);
    return world.manager().InsertSnapshotMsg(camera_id, path, "Porch");
  }
  int32_t Local(const std::string& time, const std::string& path) {
    // Writes no file. The same time string fills both time arguments and decides the local list's
    // order, so a recording exists on disk only if the test writes it with WriteMp4.
    return world.manager().InsertLocalRecordMsg(camera_id, time, time, path, 0, "Porch");
  }
  MsgArray Stored(int32_t type) {
    MsgArray msgs;
    // Reads the store directly rather than the browser's arrays, so deletions can be checked where
    // they persist.
    world.manager().GetDeviceMessageByMsgType(camera_id, type, msgs);
    return msgs;
  }

  void Open(int index = 0) {
    // The router needs the services before the browser is built with it.
    router.SetServices(&world.services());
    // A plain controller sits under the browser, so PressBack in Close() pops the browser instead
    // of leaving an empty stack.
    nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    nav->SetNavigationBarHidden(true, false);
    world.driver().SetRoot(nav);
    browser = std::make_shared<QVTNewCloudController>(world.services(), &router);
    // The index is set before the push, so the first load reads that device. The tests pass 1 for
    // the device they add after Porch.
    browser->setCloudIndex(index);
    nav->PushViewController(browser, false);
    world.driver().FinishAnimations();
    // The lists load asynchronously. Waiting until every phone list reports loaded keeps the array
    // checks from seeing half-filled lists; RunUntilIdle then drains what the load queued.
    ASSERT_TRUE(world.RunUntil([&] { return browser->LoadedLists() == QVTNewCloudController::kPhoneLists; }));
    world.driver().RunUntilIdle();
  }
  void Close() {
    // Finishing the pop animation lets the browser's disappearance run before its last fixture
    // reference goes. The keep-awake and record-slot tests check exactly those effects after
    // Close().
    world.driver().PressBack();
    world.driver().FinishAnimations();
    browser.reset();
    world.driver().RunUntilIdle();
  }
  void Switch(int tag) {
    // Taps the bottom-bar button whose tag matches. In these tests tag 1 shows the local list, 2
    // the remote list, 3 the picture list and 0 the alarm list.
    for (const auto& v : browser->BottomBgView()->subviews()) {
      if (v->tag() == tag) return world.driver().Tap(*v);
    }
    // Reached only when no subview has the tag; FAIL then ends just this helper.
    FAIL() << "no switch button " << tag;
  }
  TableView& Table(List list) { return *browser->TableOf(list); }
  // Scrolls the row in and lays the table out first, because rows off screen have no cell. A
  // missing or wrongly typed cell throws, since a reference cannot be returned empty, and gtest
  // fails the test on the exception.
  template <class Cell>
  Cell& CellAt(List list, int row) {
    TableView& table = Table(list);
    table.ScrollToRow({0, row}, TableViewScrollPosition::kNone, false);
    table.LayoutIfNeeded();
    auto* cell = dynamic_cast<Cell*>(table.CellForRow({0, row}));
    if (!cell) throw std::logic_error("no cell for row " + std::to_string(row));
    return *cell;
  }
  std::vector<int32_t> Ids(const MsgArray& msgs) {
    std::vector<int32_t> ids;
    // Keeps the arrays' order, so the equality checks test newest-first sorting as well as
    // content.
    for (const auto& m : msgs) ids.push_back(m->MessageID);
    return ids;
  }
  // A long press on a row of the visible list, or at a window point.
  void PressAt(Point window_point) {
    Driver& d = world.driver();
    // The touch is held 0.8 s between down and up, which these tests rely on the browser taking as
    // a long press.
    const int touch = d.TouchDown(window_point);
    d.Advance(Seconds(0.8));
    d.TouchUp(touch, window_point);
  }
  void PressRow(List list, int row) {
    const Rect r = Table(list).RectForRow({0, row});
    // A point 40 in and 30 below the row's top, in table coordinates. It is converted to window
    // coordinates (a null target) because PressAt works in the window and the table may be
    // scrolled.
    const Point p = Table(list).ConvertPointTo({40, r.MinY() + 30}, nullptr);
    PressAt(p);
  }
  DialogView* Dialog() { return world.driver().TopDialog(); }
  fs::path Documents(const std::string& relative) { return AppPaths::Documents() / relative; }
  fs::path Pictures() { return records_test::PictureDir(); }

  // Declared first, so it is built before the router and browser that use its services and
  // destroyed after them.
  screen_world::ScreenWorld world{Phone()};
  ScreenRouter router;
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<QVTNewCloudController> browser;
  int32_t camera_id = -1;
};

TEST_F(RecordBrowserTest, TheThreePhoneListsComeNewestFirstWithTheirTexts) {
  // Seeds 0 and 1 give the two JPEGs different content. Sub 32 and 33 carry pictures, while a3
  // (sub 1) has none.
  const int32_t a1 = Alarm(32, "1/2026-12-13/Alarm-1.jpg", true, 0);
  const int32_t a2 = Alarm(33, "1/2026-12-13/Alarm-2.jpg", true, 1);
  const int32_t a3 = Alarm(1, "", false);
  const int32_t s1 = Snapshot("1/2026-12-13/Snapshot-1.jpg", 320, 240, 2);
  const int32_t s2 = Snapshot("1/2026-12-13/Snapshot-2.jpg", 1280, 720, 3);
  const int32_t l1 = Local("2026-12-10 10:00:00", "1/2026-12-10/LocalRecord-1.mp4");
  const int32_t l2 = Local("2026-12-12 09:00:00", "1/2026-12-12/LocalRecord-2.mp4");
  const int32_t l3 = Local("2026-12-11 08:00:00", "1/2026-12-11/LocalRecord-3.mp4");
  Open();
  Driver& d = world.driver();
  // Alarms and snapshots of the same second: the later message first.
  EXPECT_EQ(Ids(browser->AlarmArray()), (std::vector<int32_t>{a3, a2, a1}));
  EXPECT_EQ(Ids(browser->ImageArray()), (std::vector<int32_t>{s2, s1}));
  // Local recordings sort by their time strings, latest first, not by insertion order: l2, l3, l1.
  EXPECT_EQ(Ids(browser->LocalVideoArray()), (std::vector<int32_t>{l2, l3, l1}));
  EXPECT_TRUE(browser->RemoteVideoArray().empty());
  EXPECT_EQ(Table(List::kAlarmList).NumberOfRows(0), 3);
  EXPECT_EQ(browser->VisibleList(), List::kAlarmList);

  // Row 1 is a2, sub 33, whose record label names the device and the GPIO-start text.
  auto& gpio = CellAt<QVTCloudEventCell>(List::kAlarmList, 1);
  EXPECT_EQ(gpio.CloudEventTitleLabel->text(), Localized("loc_Event") + ":" + browser->AlarmArray()[1]->HappenDate);
  EXPECT_EQ(gpio.CloudEventDeviceLabel->text(), Localized("loc_Device") + ":Porch");
  EXPECT_EQ(gpio.CloudEventRecordLabel->text(),
            Localized("loc_Record") + ":Porch " + Localized("loc_QVTAlarmTypeGPIOStart"));
  // Sub 2 has no alarm-type text.
  EXPECT_EQ(browser->JudgeAlarmTypeWith(2), "");
  EXPECT_EQ(gpio.CloudEventImage->tag(), kRowPictureTag);
  EXPECT_EQ(gpio.CloudEventImage->image().size(), Size(320, 240));
  auto& pir = CellAt<QVTCloudEventCell>(List::kAlarmList, 0);
  // Row 0 is a3, sub 1. Its PIR label carries no device name, and with no picture the cell shows
  // the "index_noicon" placeholder.
  EXPECT_EQ(pir.CloudEventRecordLabel->text(), Localized("loc_Record") + ":" + Localized("loc_PIR_Alarm"));
  EXPECT_EQ(pir.CloudEventImage->image().name(), "index_noicon");
  d.SavePicture(Pictures() / "browser_alarms.png");

  Switch(1);
  EXPECT_EQ(browser->VisibleList(), List::kLocalList);
  // Only the visible list's table is shown; the others stay hidden.
  EXPECT_TRUE(Table(List::kAlarmList).hidden());
  EXPECT_FALSE(Table(List::kLocalList).hidden());
  EXPECT_TRUE(d.Exists("[loc_LocalVideo]"));
  auto& local = CellAt<QVTCloudVideoCell>(List::kLocalList, 0);
  EXPECT_EQ(local.CloudVideoTitleLabel->text(), Localized("loc_Videotape") + ":2026-12-12 09:00:00");
  EXPECT_EQ(local.CloudVideoDeviceLabel->text(),
            Localized("loc_Device") + ":Porch(" + Localized("loc_LocalRecord") + ")");
  d.SavePicture(Pictures() / "browser_local.png");

  Switch(3);
  EXPECT_TRUE(d.Exists("[loc_Picture]"));
  auto& snap = CellAt<QVTCloudPictureCell>(List::kImageList, 0);
  EXPECT_EQ(snap.CloudPictureTitleLabel->text(), Localized("loc_TakePhoto") + ":" + browser->ImageArray()[0]->HappenDate);
  d.SavePicture(Pictures() / "browser_snapshots.png");

  Switch(2);
  EXPECT_TRUE(d.Exists("[loc_RemoteVideo]"));
  // On a mains camera the remote list keeps Manage visible, unlike a battery device's.
  EXPECT_FALSE(browser->RightBtn()->hidden());
  // The same button again changes nothing.
  Switch(2);
  EXPECT_EQ(browser->VisibleList(), List::kRemoteList);
}

TEST_F(RecordBrowserTest, ADeviceWithoutMessagesHasThreeEmptyLists) {
  Alarm(32, "1/2026-12-13/Alarm-1.jpg");
  const int32_t other = world.AddDevice(kDeviceBulletCamera, "Yard", "CAM-000002-ABCDE");
  ASSERT_GT(other, 0);
  // Index 1 is "Yard", so Porch's alarm must not appear in any of its lists.
  Open(1);
  EXPECT_TRUE(browser->AlarmArray().empty());
  EXPECT_TRUE(browser->LocalVideoArray().empty());
  EXPECT_TRUE(browser->ImageArray().empty());
  EXPECT_EQ(Table(List::kAlarmList).NumberOfRows(0), 0);
}

TEST_F(RecordBrowserTest, DeletingSelectedAlarmsRemovesRowsStoreRowsAndPictures) {
  const int32_t a1 = Alarm(32, "1/2026-12-13/Alarm-1.jpg", true, 0);
  const int32_t a2 = Alarm(32, "1/2026-12-13/Alarm-2.jpg", true, 1);
  Alarm(32, "1/2026-12-13/Alarm-3.jpg", false);  // its picture is gone already
  Open();
  Driver& d = world.driver();
  // Delete does nothing outside a selection.
  d.Tap("[loc_Manage]");
  d.FinishAnimations();
  EXPECT_TRUE(browser->Editing());
  // The delete bar rises to 667 - 50 = 617 in edit mode.
  EXPECT_EQ(browser->DeleteView()->frame().y(), kScreen.height - 50);
  d.Tap("[loc_Delete]");
  // With nothing selected, Delete raises no confirmation.
  EXPECT_EQ(Dialog(), nullptr);

  d.SelectRow(Table(List::kAlarmList), 0, 0);
  // Rows 0 and 2 are the picture-less newest alarm and a1, so only a2 should survive.
  d.SelectRow(Table(List::kAlarmList), 0, 2);
  ASSERT_EQ(browser->EditArray().size(), 2u);
  d.SavePicture(Pictures() / "browser_edit.png");
  // Cancel keeps everything.
  d.Tap("[loc_Delete]");
  ASSERT_NE(Dialog(), nullptr);
  d.PressAlertButton("loc_Cancel");
  EXPECT_EQ(browser->AlarmArray().size(), 3u);

  d.Tap("[loc_Delete]");
  d.PressAlertButton("loc_Determine");
  EXPECT_EQ(Ids(browser->AlarmArray()), (std::vector<int32_t>{a2}));
  EXPECT_EQ(Ids(Stored(kMsgAlarm)), (std::vector<int32_t>{a2}));
  // a1's file goes with its row. The third alarm had no file, and its missing file does not stop
  // the deletion.
  EXPECT_FALSE(fs::exists(Documents("1/2026-12-13/Alarm-1.jpg")));
  EXPECT_TRUE(fs::exists(Documents("1/2026-12-13/Alarm-2.jpg")));
  EXPECT_TRUE(browser->EditArray().empty());
  // Deleting keeps edit mode; only the selection is emptied.
  EXPECT_TRUE(browser->Editing());
  (void)a1;
}

TEST_F(RecordBrowserTest, AllThenDetermineLeavesAnEmptyListStillInEditMode) {
  for (int i = 0; i < 4; ++i) Alarm(32, "1/2026-12-13/Alarm-" + std::to_string(i) + ".jpg", true, i);
  Open();
  Driver& d = world.driver();
  d.Tap("[loc_Manage]");
  d.FinishAnimations();
  d.Tap("[loc_AllSelect]");
  EXPECT_EQ(browser->EditArray().size(), 4u);
  // Select-all marks the table's rows as well as filling the edit array.
  EXPECT_EQ(Table(List::kAlarmList).IndexPathsForSelectedRows().size(), 4u);
  d.Tap("[loc_Delete]");
  d.PressAlertButton("loc_Determine");
  d.FinishAnimations();
  EXPECT_TRUE(browser->AlarmArray().empty());
  EXPECT_EQ(Table(List::kAlarmList).NumberOfRows(0), 0);
  EXPECT_TRUE(Stored(kMsgAlarm).empty());
  EXPECT_TRUE(browser->Editing());
  EXPECT_TRUE(Table(List::kAlarmList).editing());
  EXPECT_EQ(browser->DeleteView()->frame().y(), kScreen.height - 50);
  // In edit mode the bar button reads Cancel, and it still does once the list is empty.
  EXPECT_TRUE(d.Exists("[loc_Cancel]"));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(fs::exists(Documents("1/2026-12-13/Alarm-" + std::to_string(i) + ".jpg")));
}

TEST_F(RecordBrowserTest, SwitchingListsLeavesEditModeSoDeleteActsOnlyOnRowsOnScreen) {
  const int32_t alarm = Alarm(32, "1/2026-12-13/Alarm-1.jpg");
  const int32_t s1 = Snapshot("1/2026-12-13/Snapshot-1.jpg", 320, 240);
  const int32_t s2 = Snapshot("1/2026-12-13/Snapshot-2.jpg", 320, 240);
  Open();
  Driver& d = world.driver();
  d.Tap("[loc_Manage]");
  d.SelectRow(Table(List::kAlarmList), 0, 0);
  ASSERT_EQ(browser->EditArray().size(), 1u);
  // The delete bar covers the switch bar while it is up; the switch's
  // action as its button sends it.
  browser->TabBarBtnClick(3);
  d.FinishAnimations();
  EXPECT_FALSE(browser->Editing());
  EXPECT_TRUE(browser->EditArray().empty());
  EXPECT_FALSE(Table(List::kAlarmList).editing());
  // Leaving edit mode lowers the delete bar to y 667, just off screen.
  EXPECT_EQ(browser->DeleteView()->frame().y(), kScreen.height);
  EXPECT_TRUE(d.Exists("[loc_Manage]"));

  d.Tap("[loc_Manage]");
  // Pictures are newest first, so row 1 is s1. The alarm selected earlier was dropped with the
  // switch, so it survives.
  d.SelectRow(Table(List::kImageList), 0, 1);
  d.Tap("[loc_Delete]");
  d.PressAlertButton("loc_Determine");
  EXPECT_EQ(Ids(browser->ImageArray()), (std::vector<int32_t>{s2}));
  EXPECT_EQ(Ids(Stored(kMsgSnapshot)), (std::vector<int32_t>{s2}));
  EXPECT_EQ(Ids(Stored(kMsgAlarm)), (std::vector<int32_t>{alarm}));
  EXPECT_FALSE(fs::exists(Documents("1/2026-12-13/Snapshot-1.jpg")));
  (void)s1;
}

TEST_F(RecordBrowserTest, APathLeavingTheDocumentsFolderIsNeitherShownSavedNorDeleted) {
  const fs::path outside = world.home() / "outside.jpg";
  // The documents folder sits directly under the home, so "../outside.jpg" lands at `outside`.
  records_test::WriteJpeg("../outside.jpg", 64, 48, 1);
  ASSERT_TRUE(fs::exists(outside));
  Alarm(32, "../outside.jpg", false);
  Open();
  Driver& d = world.driver();
  // The escaping path yields an empty image, not even the placeholder.
  EXPECT_TRUE(CellAt<QVTCloudEventCell>(List::kAlarmList, 0).CloudEventImage->image().empty());
  PressRow(List::kAlarmList, 0);
  ASSERT_FALSE(browser->SaveFileBgView()->hidden());
  d.Tap("[loc_SaveFile]");
  ASSERT_NE(Dialog(), nullptr);
  // Saving refuses the escaping path with the same alert as a missing file.
  EXPECT_EQ(Dialog()->title(), Localized("loc_UnableToSave"));
  d.PressAlertButton("loc_Good");
  EXPECT_TRUE(PhotoAlbum::Shared().Items().empty());

  d.Tap("[loc_Manage]");
  d.SelectRow(Table(List::kAlarmList), 0, 0);
  d.Tap("[loc_Delete]");
  d.PressAlertButton("loc_Determine");
  EXPECT_TRUE(browser->AlarmArray().empty());
  EXPECT_TRUE(Stored(kMsgAlarm).empty());
  // Deleting removes the row and store entry but leaves the outside file alone.
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(RecordBrowserTest, SavingAPictureOrARecordingToTheAlbum) {
  Alarm(32, "1/2026-12-13/Alarm-1.jpg");
  Alarm(32, "1/2026-12-13/Alarm-2.jpg", false);  // its file is missing
  const fs::path movie = records_test::WriteMp4("1/2026-12-12/LocalRecord-1.mp4");
  ASSERT_FALSE(movie.empty());
  Local("2026-12-12 09:00:00", "1/2026-12-12/LocalRecord-1.mp4");
  Open();
  Driver& d = world.driver();
  TableView& alarms = Table(List::kAlarmList);

  // Row 1 (the older alarm, with its picture): the bubble over the upper
  // half of the row.
  PressRow(List::kAlarmList, 1);
  View& bubble = *browser->SaveFileBgView();
  ASSERT_FALSE(bubble.hidden());
  const Rect row = alarms.RectForRow({0, 1});
  // The bubble is 200 x 50, centred: x = 375 / 2 - 100 = 87.5. Its y is the row's top plus 90,
  // minus the table's scroll offset, in the browser's view.
  EXPECT_EQ(bubble.frame(), Rect(kScreen.width / 2 - 100, row.MinY() + 90 - alarms.content_offset().y, 200, 50));
  d.SavePicture(Pictures() / "browser_save_bubble.png");
  d.Tap("[loc_SaveFile]");
  EXPECT_TRUE(bubble.hidden());
  ASSERT_EQ(PhotoAlbum::Shared().Items().size(), 1u);
  EXPECT_EQ(Dialog(), nullptr);
  // Success shows a toast rather than an alert; the 3 s advance lets it go before the next press.
  EXPECT_TRUE(d.Exists("mytoast"));
  d.Advance(Seconds(3));

  // The alarm whose file is missing: the failure, not a success.
  PressRow(List::kAlarmList, 0);
  d.Tap("[loc_SaveFile]");
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Dialog()->title(), Localized("loc_UnableToSave"));
  d.PressAlertButton("loc_Good");
  EXPECT_EQ(PhotoAlbum::Shared().Items().size(), 1u);

  // A refused album: the alert.
  PhotoAlbum::Shared().SetAuthorization(PhotoAuthorization::kDenied);
  // Row 1's file exists, so the only cause of the alert here is the denied album.
  PressRow(List::kAlarmList, 1);
  d.Tap("[loc_SaveFile]");
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Dialog()->title(), Localized("loc_UnableToSave"));
  d.PressAlertButton("loc_Good");
  PhotoAlbum::Shared().SetAuthorization(PhotoAuthorization::kAuthorized);

  // The recording.
  Switch(1);
  PressRow(List::kLocalList, 0);
  d.Tap("[loc_SaveFile]");
  const auto items = PhotoAlbum::Shared().Items();
  ASSERT_EQ(items.size(), 2u);
  // Saved after the alarm picture, the recording is the second album item.
  EXPECT_EQ(items[1].extension(), ".MP4");
  d.Advance(Seconds(3));
}

TEST_F(RecordBrowserTest, NoBubbleBelowTheLastRowOrInEditModeAndAnyOtherTapHidesIt) {
  Alarm(32, "1/2026-12-13/Alarm-1.jpg");
  Open();
  Driver& d = world.driver();
  // 344 points down, which this single-row list leaves below its last row, so a long press there
  // raises no bubble.
  PressAt({100, 64 + 180 + 100});
  EXPECT_TRUE(browser->SaveFileBgView()->hidden());
  PressRow(List::kAlarmList, 0);
  EXPECT_FALSE(browser->SaveFileBgView()->hidden());
  // A tap anywhere else in the browser's view hides a raised bubble.
  d.TapAt(*browser->view(), {200, 64 + 180 + 150});
  EXPECT_TRUE(browser->SaveFileBgView()->hidden());
  d.Tap("[loc_Manage]");
  // In edit mode a long press on a row raises no bubble.
  PressRow(List::kAlarmList, 0);
  EXPECT_TRUE(browser->SaveFileBgView()->hidden());
}

TEST_F(RecordBrowserTest, TheViewerOpensZoomsMovesAndClosesBackIntoTheThumbnail) {
  Snapshot("1/2026-12-13/Snapshot-1.jpg", 1280, 720, 1);
  Snapshot("1/2026-12-13/Snapshot-2.jpg", 320, 240, 2);
  Open();
  Driver& d = world.driver();
  Switch(3);
  // The newest, 320 x 240: its own size, centred.
  auto& cell = CellAt<QVTCloudPictureCell>(List::kImageList, 0);
  // The thumbnail's frame in the browser's view. The viewer opens from it and must shrink back
  // into it.
  const Rect thumb = cell.CloudPictureImage->ConvertRectTo(cell.CloudPictureImage->bounds(), browser->view().get());
  d.Tap(*cell.CloudPictureImage);
  ASSERT_NE(browser->fullImageView(), nullptr);
  EXPECT_EQ(browser->frame_first(), thumb);
  d.FinishAnimations();
  // Smaller than the screen, the picture keeps its own size, centred.
  EXPECT_EQ(browser->fullImageView()->frame(), Rect(27.5, 213.5, 320, 240));
  EXPECT_EQ(browser->OriginalWidth(), 320);
  EXPECT_EQ(browser->OriginalHeight(), 240);
  EXPECT_TRUE(Application::Shared().status_bar_hidden());
  EXPECT_EQ(&d.Get("@fullBgView/@fullImageView"), browser->fullImageView()) << "found by their names";
  d.SavePicture(Pictures() / "viewer.png");

  // Pinched smaller: back to the opening size, centred.
  d.Pinch(*browser->fullImageView(), 0.6);
  d.FinishAnimations();
  EXPECT_EQ(browser->fullImageView()->frame(), Rect(27.5, 213.5, 320, 240));
  // A pan moves nothing while it is not wider than the screen.
  d.Drag({150, 300}, {260, 380});
  d.FinishAnimations();
  EXPECT_EQ(browser->fullImageView()->frame(), Rect(27.5, 213.5, 320, 240));
  // Zoomed wider, then pulled right: back to x 0.
  d.Pinch(*browser->fullImageView(), 2.0);
  d.FinishAnimations();
  const Rect zoomed = browser->fullImageView()->frame();
  EXPECT_GT(zoomed.width(), kScreen.width);
  EXPECT_LT(zoomed.height(), kScreen.height);
  EXPECT_NEAR(zoomed.MidX(), kScreen.width / 2, 1);
  EXPECT_NEAR(zoomed.MidY(), kScreen.height / 2, 1);
  d.Drag({100, 330}, {300, 330});
  d.FinishAnimations();
  // A drag to the right stops with the zoomed picture's left edge at the screen's left edge.
  EXPECT_EQ(browser->fullImageView()->frame().x(), 0);
  d.SavePicture(Pictures() / "viewer_zoomed.png");

  // A tap on the backdrop: back into the thumbnail, then gone.
  std::weak_ptr<View> backdrop = browser->fullBgView()->shared_from_this();
  std::weak_ptr<View> picture = browser->fullImageView()->shared_from_this();
  // The backdrop's view pointer is cleared at once; the picture lives on, animating back to
  // `thumb`. The weak pointers show both are freed once the animations finish.
  d.TapAt(*backdrop.lock(), {20, 40});
  EXPECT_FALSE(Application::Shared().status_bar_hidden());
  EXPECT_EQ(browser->fullBgView(), nullptr);
  ASSERT_FALSE(picture.expired());
  EXPECT_EQ(picture.lock()->frame(), thumb);
  d.FinishAnimations();
  EXPECT_TRUE(backdrop.expired());
  EXPECT_TRUE(picture.expired());

  // The wider picture opens at the screen's width.
  d.Tap(*CellAt<QVTCloudPictureCell>(List::kImageList, 1).CloudPictureImage);
  d.FinishAnimations();
  const Rect wide = browser->fullImageView()->frame();
  EXPECT_DOUBLE_EQ(wide.width(), 375);
  // Scaled to the screen's width: 375 × 720 / 1280 = 210.9375 high.
  EXPECT_NEAR(wide.height(), 210.9, 0.05);
  EXPECT_EQ(wide, viewer_geometry::OpenFrame({1280, 720}, kScreen));
  d.SavePicture(Pictures() / "viewer_wide.png");
}

TEST_F(RecordBrowserTest, ABatteryDeviceIsKeptAwakeWhileTheBrowserIsOpenOnly) {
  const int32_t battery = world.AddDevice(kDeviceBatteryCamera, "Garden", "BAT-000001-ABCDE");
  ASSERT_GT(battery, 0);
  auto camera = world.devices().Camera(battery);
  QVTSocketManager& relay = *world.services().relay;
  Open(1);
  Driver& d = world.driver();
  // Opening a battery device's browser takes one keep-awake hold on the relay.
  EXPECT_EQ(relay.KeepAwakeHolders(), 1);
  EXPECT_EQ(camera->CountOf("SetParam"), 1u);
  // The door control goes out with value 4 as soon as the browser opens, then once more after each
  // 10 s.
  EXPECT_EQ(camera->CallsOf("SetParam").front(), "SetParam " + std::to_string(CGI_BAT_DOOR_CONTROL) + " 4");
  d.Advance(std::chrono::seconds(10));
  EXPECT_EQ(camera->CountOf("SetParam"), 2u);
  // The card list hides Manage on a battery device; the others show it again.
  Switch(2);
  // The card list hides Manage on a battery device; switching back to the alarm list shows it
  // again.
  EXPECT_TRUE(browser->RightBtn()->hidden());
  Switch(0);
  EXPECT_FALSE(browser->RightBtn()->hidden());
  Close();
  EXPECT_EQ(relay.KeepAwakeHolders(), 0);
  d.Advance(std::chrono::seconds(30));
  // After Close the hold is released and no more door controls go out over 30 s.
  EXPECT_EQ(camera->CountOf("SetParam"), 2u);

  // A mains camera's browser neither asks for it nor ends another's.
  relay.SendSetting(1);
  Open(0);
  EXPECT_EQ(relay.KeepAwakeHolders(), 1);
  Close();
  EXPECT_EQ(relay.KeepAwakeHolders(), 1);
  // The mains camera receives no door control at all.
  EXPECT_EQ(world.devices().Camera(camera_id)->CountOf("SetParam"), 0u);
  relay.EndSendSetting();
}

TEST_F(RecordBrowserTest, TheRecordFileSlotIsClearedOnlyWhileItIsStillTheBrowsers) {
  auto camera = world.devices().Camera(camera_id);
  Open();
  // An open browser occupies the camera's record-file slot.
  EXPECT_NE(camera->RemoteFileDelegate(), nullptr);
  Close();
  EXPECT_EQ(camera->RemoteFileDelegate(), nullptr);

  // A screen pushed on top takes the slot; the browser takes it back as it
  // reappears.
  OtherScreen other;
  Open();
  auto top = std::make_shared<ViewController>();
  nav->PushViewController(top, false);
  camera->setRemoteFileDelegate(&other);
  nav->PopViewController(false);
  world.driver().FinishAnimations();
  // Reappearing after the pop, the browser takes the slot back from `other`.
  EXPECT_NE(camera->RemoteFileDelegate(), &other);
  EXPECT_NE(camera->RemoteFileDelegate(), nullptr);
  // Taken by another screen: the browser leaves it there.
  camera->setRemoteFileDelegate(&other);
  Close();
  // The browser clears the slot on closing only while it still holds it.
  EXPECT_EQ(camera->RemoteFileDelegate(), &other);
  // `other` is local to this test, so the slot is emptied before it goes away.
  camera->setRemoteFileDelegate(nullptr);
}

}  // namespace
