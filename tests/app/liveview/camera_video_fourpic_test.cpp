// The live view's four-view mode over fake cameras on a manual clock: the
// drawer and its list, the first opening that ends the single view, the
// picks that fill the tiles (a fifth moves every camera up), the tiles'
// streams and presets, enlarging and restoring a tile, the gestures in the
// grid and on an enlarged tile, and leaving with every tile open.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/liveview/qvt_camera_video_controller.h"
#include "app/shell/shared_cells.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/ui/ui.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/kit/test_pictures.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTCameraVideoController;
using qvt::ui::Rect;
using screen_world::ScreenWorld;
using Screen = QVTCameraVideoController;
using Calls = std::vector<std::string>;

// One decoded camera-control record, compared by value so whole preset lists can be checked with a
// single EXPECT_EQ.
struct Control {
  int32_t param;
  int32_t value;
  bool operator==(const Control&) const = default;
};
// Lets gtest print a Control as {param, value} when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Control& c) {
  return out << "{" << c.param << ", " << c.value << "}";
}

// Reads the camera-control records out of everything a camera was sent. Only records exactly 72
// bytes long count. The first int32 is the param and the next int32 is the value. memcpy copies
// the bytes without needing the buffer to be aligned for int32.
std::vector<Control> Controls(const fakes::FakeCamera& camera) {
  std::vector<Control> out;
  for (const auto& r : camera.SetRecords()) {
    // Records of any other size are other kinds of settings and are skipped. NewControls skips by
    // this same size test.
    if (r.size() != 72) continue;
    Control c{};
    std::memcpy(&c.param, r.data(), 4);
    std::memcpy(&c.value, r.data() + 4, 4);
    out.push_back(c);
  }
  return out;
}

// The two stream presets as the camera receives them. Tile streams must match these lists exactly,
// in order.
const std::vector<Control> kSDPreset = {{12, 15}, {19, 384}, {22, 0}};
const std::vector<Control> kFluentPreset = {{17, 10}, {20, 128}, {23, 0}};

// Also acts as the screen's delegate, so a removal request from the screen reaches this fixture.
class FourView : public ::testing::Test, public qvt::CameraVideoDelegate {
 protected:
  // Cameras 1-6 online; a WVR and an offline camera that the drawer leaves
  // out; the screen opened for camera 1 with its first picture shown.
  void SetUp() override {
    // Skips the test when no EGL context can be made, since the screen renders pictures.
    QVT_REQUIRE_EGL();
    const char* names[] = {"Porch", "Garden", "Hall", "Garage", "Attic", "Gate"};
    for (int i = 0; i < 6; ++i) {
      // Builds device ids with the digit 1..6 in the middle, one per camera.
      const std::string did = "CAM-00000" + std::to_string(i + 1) + "-AAAAA";
      const int32_t id = world_.AddDevice(qvt::kDeviceCamera, names[i], did);
      ASSERT_GE(id, 1);
      ids_.push_back(id);
      // Keeps the fake behind each id so tests can drive and inspect camera n as cameras_[n-1].
      cameras_.push_back(world_.devices().Camera(id));
      cameras_.back()->setStatus(qvt::kStatusOnline);
    }
    const int32_t wvr = world_.AddDevice(qvt::kDeviceWVR, "Recorder", "WVR-000001-AAAAA");
    // The WVR is online but is not a camera, so the drawer must leave it out on grounds of type,
    // not status.
    world_.manager().DeviceAtIndex(world_.manager().GetDeviceIndex(wvr))->setStatus(qvt::kStatusOnline);
    offline_id_ = world_.AddDevice(qvt::kDeviceCamera, "Shed", "CAM-000009-AAAAA");
    world_.devices().Camera(offline_id_)->setStatus(qvt::kStatusOffline);
    // Camera 2 has a snapshot for its row.
    qvt::Image picture;
    picture.width = 8;
    picture.height = 6;
    picture.pixels.assign(8 * 6 * 3, 200);
    // Index 1 in the manager is camera 2 (Garden), the row the drawer test expects to show a
    // snapshot.
    world_.manager().DeviceAtIndex(1)->setSnapshot(std::make_shared<const qvt::Image>(picture));

    screen_ = std::make_shared<Screen>(world_.services());
    screen_->setIndex(0);
    screen_->setDelegate(this);
    world_.LayOver(screen_->view());
    // Waits out the open delay so camera 1's single view has started before any test runs.
    world_.driver().Advance(Screen::kOpenDelay);
  }
  void TearDown() override {
    // Closes the screen before dropping the GL context, so the screen's teardown still has the
    // context it drew with.
    Close();
    qvt::gl::Context::SetCurrent(nullptr);
  }
  void RemoveIPCPlayView() override {
    // Counted so the leaving test can check that the back button asks the delegate exactly once.
    ++removed_;
    Close();
  }
  void Close() { screen_world::TakeOff(screen_); }
  // 1-based. at() throws on any n outside 1..6 instead of reading past the vector.
  fakes::FakeCamera& Camera(int n) { return *cameras_.at(static_cast<size_t>(n - 1)); }
  void Picture(fakes::FakeCamera& camera, int width = 640, int height = 360) {
    const auto yuv = qvt::testing::FlatPicture(width, height, 180, 100, 160);
    // The camera delivers pictures from a worker thread. RunUntilIdle then lets the main-thread
    // work the picture posts finish before the test checks anything.
    fakes::OnWorkerThread([&] { camera.PlayPicture(yuv.data(), width, height); });
    world_.driver().RunUntilIdle();
  }
  void ClearAll() {
    // Forgets earlier calls and notes each camera's current count of set records, so NewControls
    // can skip what came before.
    for (auto& c : cameras_) c->ClearCalls();
    sets_.clear();
    for (auto& c : cameras_) sets_.push_back(c->SetRecords().size());
  }
  // The camera-control records camera n was sent since ClearAll.
  std::vector<Control> NewControls(int n) {
    auto all = Controls(Camera(n));
    // With no ClearAll yet, every control record counts as new.
    const size_t before = sets_.empty() ? 0 : sets_.at(static_cast<size_t>(n - 1));
    size_t skip = 0;
    for (size_t i = 0; i < before; ++i) {
      // Counts only the earlier 72-byte records, because Controls dropped all the others and the
      // skip is an index into its result.
      if (Camera(n).SetRecords()[i].size() == 72) ++skip;
    }
    return {all.begin() + static_cast<long>(skip), all.end()};
  }
  void Drawer() {
    // The same button opens and closes the drawer. Waiting kDrawerSlide lets the slide finish
    // before rows are tapped.
    world_.driver().Tap(*screen_->DrawerBtn());
    world_.driver().Advance(Screen::kDrawerSlide);
  }
  // The row of camera n in the drawer (rows follow the device list).
  void Pick(int row) { world_.driver().SelectRow(*screen_->DrawerTable(), 0, row); }
  qvt::QVTFourPicController& Tile(int n) { return *screen_->Tile(n); }
  // The grid with cameras 1..n in tiles 1..n, each streaming a picture;
  // the drawer closed again (it covers the left tiles' middle).
  void Grid(int n) {
    Picture(Camera(1));
    Drawer();
    // Starts at row 1 because camera 1 (row 0) already fills tile 1. For example, Grid(3) picks
    // rows 1 and 2.
    for (int row = 1; row < n; ++row) Pick(row);
    Drawer();
    // Tiles open their streams only after the load delay. Pictures sent before that would find no
    // receiver.
    world_.driver().Advance(qvt::QVTFourPicController::kLoadDelay);
    for (int k = 1; k <= n; ++k) Picture(Camera(k));
  }

  ScreenWorld world_;
  std::vector<int32_t> ids_;
  int32_t offline_id_ = 0;
  std::vector<std::shared_ptr<fakes::FakeCamera>> cameras_;
  std::vector<size_t> sets_;
  std::shared_ptr<Screen> screen_;
  int removed_ = 0;
};

TEST_F(FourView, TheDrawerOpensAfterTheFirstPictureAndListsTheCamerasOnlineAtLoad) {
  ASSERT_NE(screen_->DrawerBtn(), nullptr);
  // Until camera 1 shows its first picture the button is disabled. The tap below must neither
  // start the first opening nor select the button.
  EXPECT_FALSE(screen_->DrawerBtn()->enabled()) << "no picture yet";
  world_.driver().Tap(*screen_->DrawerBtn());
  EXPECT_FALSE(screen_->isFirstTime());
  EXPECT_FALSE(screen_->DrawerBtn()->selected());

  Picture(Camera(1));
  EXPECT_TRUE(screen_->DrawerBtn()->enabled());
  // Six cameras; neither the WVR nor the offline camera.
  ASSERT_EQ(screen_->FourPicArray().size(), 6u);
  for (const auto& d : screen_->FourPicArray()) EXPECT_NE(d->ID(), offline_id_);
  Drawer();
  auto& table = *screen_->DrawerTable();
  // The drawer sits below the 50-point bar and is 142 wide. The button moves to x = 142, the
  // table's right edge.
  EXPECT_EQ(table.frame(), Rect(0, 50, 142, 270));
  EXPECT_EQ(screen_->DrawerBtn()->frame().x(), 142);
  EXPECT_EQ(table.RectForRow({0, 1}).height(), Screen::kDrawerRowHeight);
  auto* row = dynamic_cast<qvt::QVTAddDeviceCell*>(table.CellForRow({0, 1}));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->lblMsg->text(), "Garden");
  EXPECT_NE(row->imgView->image().pixels(), nullptr) << "the camera's snapshot";
  row = dynamic_cast<qvt::QVTAddDeviceCell*>(table.CellForRow({0, 0}));
  // Camera 1 has no snapshot, so its row shows the placeholder image and no refresh button.
  EXPECT_EQ(row->imgView->image().name(), "index_noicon");
  EXPECT_TRUE(row->RefreshBtn->hidden());

  // A refresh renames a row; the rows stay those of the load.
  world_.manager().DeviceAtIndex(2)->setDeviceName("Hallway");
  world_.notifications().Post(qvt::AppNotification::kDeviceListRefresh);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(dynamic_cast<qvt::QVTAddDeviceCell*>(table.CellForRow({0, 2}))->lblMsg->text(), "Hallway");
  // The rename shows up, but the row count stays at the six from the load.
  EXPECT_EQ(table.NumberOfRows(0), 6);

  // Closing slides the list out again.
  world_.driver().Tap(*screen_->DrawerBtn());
  world_.driver().Advance(Screen::kDrawerSlide);
  // Slides left by its full width of 142, so it is just off screen.
  EXPECT_EQ(table.frame().x(), -142);
  EXPECT_EQ(screen_->DrawerBtn()->frame().x(), 0);
}

TEST_F(FourView, ABatteryCameraHasNoDrawer) {
  const int32_t id = world_.AddDevice(qvt::kDeviceBatteryCamera, "Door", "BAT-000001-AAAAA");
  world_.devices().Camera(id)->setStatus(qvt::kStatusOnline);
  auto screen = std::make_shared<Screen>(world_.services());
  screen->setIndex(world_.manager().GetDeviceIndex(id));
  // Calling view() loads the screen, which is enough to build or leave out the drawer.
  screen->view();
  EXPECT_EQ(screen->DrawerBtn(), nullptr);
  EXPECT_EQ(screen->DrawerTable(), nullptr);
}

TEST_F(FourView, TheFirstOpeningEndsTheSingleViewAndOpensTileOneOnTheFluentStream) {
  Picture(Camera(1));
  // The listen and record buttons sit on the top bar. If the bar has slid away (y < 0), a tap on
  // the picture brings it back first.
  if (screen_->TopView()->frame().y() < 0) world_.driver().Tap(*screen_->VideoPlayView());
  world_.driver().Tap("#" + std::to_string(Screen::kListenTag));
  world_.driver().Tap("#" + std::to_string(Screen::kRecordTag));
  ASSERT_TRUE(screen_->isLocalRecording());
  ClearAll();
  world_.driver().Tap(*screen_->DrawerBtn());
  // Listening closed, the recording stored, the stream closed and the
  // picture slot given back; the renderer gone.
  EXPECT_EQ(Camera(1).Calls(), (Calls{"CloseAudio", "StopRecord", "CloseStream"}));
  EXPECT_EQ(Camera(1).ImageDelegate(), nullptr);
  EXPECT_EQ(Camera(1).IpcParamDelegate(), nullptr);
  EXPECT_FALSE(screen_->isLocalRecording());
  EXPECT_EQ(screen_->sink().renderer(qvt::LiveVideoSink::kCameraChannel), nullptr);
  EXPECT_FALSE(screen_->view()->ViewWithTag<qvt::ui::Button>(Screen::kListenTag)->selected());
  EXPECT_TRUE(screen_->TopView()->hidden());
  EXPECT_TRUE(screen_->BottomView()->hidden());
  EXPECT_FALSE(screen_->VerticalLine()->hidden());
  EXPECT_FALSE(screen_->HorizontalLine()->hidden());
  EXPECT_TRUE(screen_->isFourPic());
  // The first opening puts the single-view camera into tile 1 as the only entry.
  EXPECT_EQ(screen_->DataArray(), std::vector<int32_t>{ids_[0]});
  ASSERT_NE(screen_->Tile(1), nullptr);
  // A quarter of the 568 x 320 screen.
  EXPECT_EQ(Tile(1).view()->frame(), Rect(0, 0, 284, 160));
  EXPECT_EQ(Tile(1).view()->tag(), 1);

  // 0.2 s later tile 1 takes the slot and opens stream 2 with the fluent
  // preset.
  ClearAll();
  // Records how many sleeps came before, so only the pauses of this load are compared.
  const size_t sleeps = world_.Sleeps().size();
  world_.driver().Advance(qvt::QVTFourPicController::kLoadDelay);
  EXPECT_EQ(Camera(1).Calls(),
            (Calls{"OpenStream 2", "SetParam 8230 72", "SetParam 8230 72", "SetParam 8230 72"}));
  EXPECT_EQ(NewControls(1), kFluentPreset);
  const auto pauses = world_.Sleeps();
  EXPECT_EQ(std::vector<qvt::Duration>(pauses.begin() + static_cast<long>(sleeps), pauses.end()),
            (std::vector<qvt::Duration>{100ms, 100ms}));
  world_.driver().Advance(Screen::kDrawerSlide);
  EXPECT_EQ(screen_->DrawerTopView()->frame().y(), 0);
  EXPECT_EQ(Camera(1).ImageDelegate(), Tile(1).pictureReceiver());
  // The tile's spinner turns until a picture arrives.
  EXPECT_TRUE(Tile(1).FourPicAct()->IsAnimating());
  Picture(Camera(1), 320, 180);
  EXPECT_TRUE(Tile(1).HasRenderer());
  EXPECT_FALSE(Tile(1).FourPicAct()->IsAnimating());
  // 16:9 in a 284 x 160 quarter: as wide as the tile.
  const Rect fit = Tile(1).host()->frame();
  // A 320 x 180 picture scaled by 284 / 320 = 0.8875 is 284 wide and 180 x 0.8875 = 159.75 high,
  // so it fits the 160-high tile by width.
  EXPECT_NEAR(fit.width(), 284, 0.01);
  EXPECT_NEAR(fit.height(), 159.75, 0.01);

  // Swipes and pinches in the grid do nothing.
  Drawer();
  ClearAll();
  world_.driver().Swipe(*Tile(1).view(), qvt::ui::SwipeDirection::kLeft);
  world_.driver().Pinch(*Tile(1).view(), 2);
  EXPECT_TRUE(Camera(1).Calls().empty());
  EXPECT_EQ(Tile(1).host()->frame(), fit);
}

TEST_F(FourView, OfflineAndDuplicatePicksChangeNothingAndAFifthMovesEveryCameraUp) {
  Picture(Camera(1));
  Drawer();
  // The pick is ignored because camera 1 is already shown.
  Pick(0);  // camera 1, already in tile 1
  EXPECT_EQ(screen_->DataArray().size(), 1u);
  // Camera 2 went offline since the load.
  Camera(2).setStatus(qvt::kStatusOffline);
  // The row is still listed from the load, but a pick of an offline camera adds no tile.
  Pick(1);
  EXPECT_EQ(screen_->DataArray().size(), 1u);
  EXPECT_EQ(screen_->Tile(2), nullptr);
  Camera(2).setStatus(qvt::kStatusOnline);
  // Rows 1..3 fill tiles 2..4, reading left to right, then top to bottom.
  for (int row = 1; row < 4; ++row) Pick(row);
  EXPECT_EQ(screen_->DataArray(), (std::vector<int32_t>{ids_[0], ids_[1], ids_[2], ids_[3]}));
  const Rect quarters[] = {{0, 0, 284, 160}, {284, 0, 284, 160}, {0, 160, 284, 160}, {284, 160, 284, 160}};
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(Tile(k).view()->frame(), quarters[k - 1]) << "tile " << k;
  world_.driver().Advance(qvt::QVTFourPicController::kLoadDelay);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(Camera(k).ImageDelegate(), Tile(k).pictureReceiver());

  // The fifth: camera 1 drops out, 2-4 move up, 5 takes tile 4; every
  // tile is new and every stream opened again.
  ClearAll();
  Pick(4);
  EXPECT_EQ(screen_->DataArray(), (std::vector<int32_t>{ids_[1], ids_[2], ids_[3], ids_[4]}));
  // Only the camera that drops out closes its stream here. The others close theirs when their new
  // tiles load.
  EXPECT_EQ(Camera(1).Calls(), Calls{"CloseStream"});
  EXPECT_EQ(Camera(1).ImageDelegate(), nullptr);
  world_.driver().Advance(qvt::QVTFourPicController::kLoadDelay);
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE("tile " + std::to_string(k));
    fakes::FakeCamera& camera = Camera(k + 1);
    // Tile k now shows camera k+1, whose 0-based list index is k.
    EXPECT_EQ(Tile(k).PicIndex(), k) << "the camera's list index";
    EXPECT_EQ(camera.ImageDelegate(), Tile(k).pictureReceiver());
    EXPECT_EQ(camera.CallsOf("OpenStream"), Calls{"OpenStream 2"});
    EXPECT_EQ(NewControls(k + 1), kFluentPreset);
    // Cameras 2..4 closed their old tile's stream once. Camera 5 never had a tile.
    EXPECT_EQ(camera.CallsOf("CloseStream").size(), k == 4 ? 0u : 1u);
  }
}

TEST_F(FourView, ATileWhoseCameraIsOfflineKeepsTurningAndOpensNothing) {
  Picture(Camera(1));
  Drawer();
  Pick(1);
  Camera(2).setStatus(qvt::kStatusOffline);
  ClearAll();
  world_.driver().Advance(qvt::QVTFourPicController::kLoadDelay);
  // A tile whose camera is offline opens no stream and sets no receiver.
  EXPECT_TRUE(Camera(2).Calls().empty());
  EXPECT_EQ(Camera(2).ImageDelegate(), nullptr);
  EXPECT_TRUE(Tile(2).FourPicAct()->IsAnimating());
  // Thirty seconds pass with no retry reaching the camera.
  world_.driver().Advance(30s);
  EXPECT_TRUE(Camera(2).Calls().empty());
}

TEST_F(FourView, ADoubleTapEnlargesATileWithAPictureAndAnotherRestoresIt) {
  Picture(Camera(1));
  Drawer();
  Pick(1);
  Pick(2);
  Drawer();
  world_.driver().Advance(qvt::QVTFourPicController::kLoadDelay);
  Picture(Camera(1));
  Picture(Camera(2));
  // Tile 3 has no picture: left alone.
  ClearAll();
  // Tile 3's camera streams but has sent no picture, so a double tap leaves the grid as it is.
  world_.driver().DoubleTap(*Tile(3).view());
  world_.driver().Advance(1s);
  EXPECT_TRUE(Camera(3).Calls().empty());
  EXPECT_TRUE(screen_->isFourPic());
  EXPECT_FALSE(Tile(1).view()->hidden());

  // Tile 2: stream 1 with the SD preset, the parameters asked, the bars
  // on show and acting on camera 2.
  ClearAll();
  world_.driver().DoubleTap(*Tile(2).view());
  // Enlarging first asks for the camera's parameters, then moves the stream from 2 to 1 with the
  // SD preset.
  EXPECT_EQ(Camera(2).Calls(), (Calls{"GetParam 8229", "CloseStream", "OpenStream 1", "SetParam 8230 72",
                                      "SetParam 8230 72", "SetParam 8230 72"}));
  EXPECT_EQ(NewControls(2), kSDPreset);
  EXPECT_EQ(Camera(2).IpcParamDelegate() != nullptr, true);
  EXPECT_EQ(screen_->device(), &Camera(2));
  EXPECT_TRUE(screen_->view()->ViewWithTag<qvt::ui::Button>(Screen::kSDTag)->selected());
  EXPECT_FALSE(screen_->view()->ViewWithTag<qvt::ui::Button>(Screen::kHDTag)->selected());
  EXPECT_TRUE(Tile(1).view()->hidden());
  EXPECT_TRUE(Tile(3).view()->hidden());
  EXPECT_FALSE(screen_->TopView()->hidden());
  EXPECT_EQ(screen_->TopView()->frame().y(), 0);
  EXPECT_TRUE(screen_->VerticalLine()->hidden());
  EXPECT_TRUE(screen_->DrawerTopView()->hidden());
  EXPECT_FALSE(screen_->DrawerBtn()->selected());
  // The enlarged tile's number. The grid stays in four-view until the resize animation ends.
  EXPECT_EQ(screen_->FullScreenIndex(), 2);
  world_.driver().Advance(Screen::kTileResize);
  EXPECT_FALSE(screen_->isFourPic());
  // After the resize the tile covers the whole 568 x 320 screen, and its 16:9 picture fills the
  // width.
  EXPECT_EQ(Tile(2).view()->frame(), Rect(0, 0, 568, 320));
  EXPECT_NEAR(Tile(2).host()->frame().width(), 568, 0.01);

  // Swipes move camera 2; a pinch changes nothing; the controls act on it.
  ClearAll();
  world_.driver().Swipe(*Tile(2).view(), qvt::ui::SwipeDirection::kUp);
  world_.driver().Pinch(*Tile(2).view(), 2);
  // Only the swipe reaches the camera. The pinch sends nothing and leaves the size as it was.
  EXPECT_EQ(Camera(2).Calls(), Calls{"PtzControl 2"});
  EXPECT_NEAR(Tile(2).host()->frame().width(), 568, 0.01);
  world_.driver().Tap("#" + std::to_string(Screen::kListenTag));
  EXPECT_EQ(Camera(2).CallsOf("OpenAudio"), Calls{"OpenAudio 1"});
  world_.driver().Tap("#" + std::to_string(Screen::kSnapshotTag));
  Picture(Camera(2));
  // The saver is bound to camera 2, and tile 2's next picture fulfils the request.
  EXPECT_FALSE(screen_->saver().snapshotRequested()) << "served by tile 2's next picture";
  EXPECT_EQ(screen_->saver().device().get(), &Camera(2));
  EXPECT_TRUE(Camera(1).Calls().empty());

  // Another double tap: stream 2 with the fluent preset, listening off,
  // the grid back once the tile has shrunk.
  world_.driver().Advance(1s);
  ClearAll();
  world_.driver().DoubleTap(*Tile(2).view());
  // Restoring closes the listening the enlarged tile had opened, then goes back to stream 2 with
  // the fluent preset.
  EXPECT_EQ(Camera(2).Calls(), (Calls{"CloseAudio", "CloseStream", "OpenStream 2", "SetParam 8230 72",
                                      "SetParam 8230 72", "SetParam 8230 72"}));
  EXPECT_EQ(NewControls(2), kFluentPreset);
  // The parameter delegate is released once the tile leaves the full screen.
  EXPECT_EQ(Camera(2).IpcParamDelegate(), nullptr);
  EXPECT_FALSE(Tile(1).view()->hidden());
  EXPECT_FALSE(Tile(3).view()->hidden());
  world_.driver().Advance(Screen::kTileResize);
  EXPECT_TRUE(screen_->isFourPic());
  EXPECT_EQ(Tile(2).view()->frame(), Rect(284, 0, 284, 160));
  EXPECT_TRUE(screen_->TopView()->hidden());
  EXPECT_FALSE(screen_->VerticalLine()->hidden());
  EXPECT_FALSE(screen_->DrawerTopView()->hidden());
}

TEST_F(FourView, OpeningTheDrawerOnAnEnlargedTileRestoresTheGridAsTheDoubleTapDoes) {
  Grid(2);
  world_.driver().DoubleTap(*Tile(1).view());
  world_.driver().Advance(Screen::kTileResize);
  ASSERT_FALSE(screen_->isFourPic());
  ClearAll();
  world_.driver().Tap(*screen_->DrawerBtn());
  // Listening was never on, so there is no CloseAudio. Otherwise these are the same calls a second
  // double tap makes.
  EXPECT_EQ(Camera(1).Calls(), (Calls{"CloseStream", "OpenStream 2", "SetParam 8230 72", "SetParam 8230 72",
                                      "SetParam 8230 72"}));
  EXPECT_FALSE(Tile(2).view()->hidden());
  world_.driver().Advance(Screen::kTileResize);
  EXPECT_TRUE(screen_->isFourPic());
  EXPECT_EQ(Tile(1).view()->frame(), Rect(0, 0, 284, 160));
  // Unlike the double tap, this restore also leaves the drawer open.
  EXPECT_EQ(screen_->DrawerTable()->frame().x(), 0) << "the drawer is open";
}

TEST_F(FourView, ASingleTapInTheGridSlidesTheTopBarAndOnAnEnlargedTileTogglesTheBars) {
  Grid(1);
  world_.driver().Advance(Screen::kDrawerSlide);
  ASSERT_EQ(screen_->DrawerTopView()->frame().y(), 0);
  world_.driver().Tap(*Tile(1).view());
  // A single tap only acts after the double-tap window has passed.
  world_.driver().Advance(1s);  // the tap waits for a second one
  // In the grid the drawer's top bar slides up by its height, and a second tap brings it back.
  EXPECT_EQ(screen_->DrawerTopView()->frame().y(), -Screen::kBarHeight);
  world_.driver().Tap(*Tile(1).view());
  world_.driver().Advance(1s);
  EXPECT_EQ(screen_->DrawerTopView()->frame().y(), 0);

  world_.driver().DoubleTap(*Tile(1).view());
  world_.driver().Advance(Screen::kTileResize);
  ASSERT_EQ(screen_->TopView()->frame().y(), 0);
  world_.driver().Tap(*Tile(1).view());
  world_.driver().Advance(1s);
  // On an enlarged tile a single tap slides the full-screen top bar instead.
  EXPECT_EQ(screen_->TopView()->frame().y(), -Screen::kBarHeight);
}

TEST_F(FourView, LeavingClosesEveryTileAndGivesEverySlotBack) {
  Grid(3);
  world_.driver().DoubleTap(*Tile(3).view());
  world_.driver().Advance(Screen::kTileResize);
  ClearAll();
  // The bars' back button: the enlarged camera is the screen's own now.
  world_.driver().Tap("Button[loc_Back]");
  world_.driver().Advance(Screen::kBackDelay);
  ASSERT_EQ(removed_, 1);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE("camera " + std::to_string(k));
    // At least one close per camera. An enlarged or restored tile may close its stream more than
    // once.
    EXPECT_GE(Camera(k).CountOf("CloseStream"), 1u);
    EXPECT_EQ(Camera(k).ImageDelegate(), nullptr);
    EXPECT_EQ(Camera(k).IpcParamDelegate(), nullptr);
  }
  ClearAll();
  world_.driver().Advance(30s);
  // Nothing keeps calling any camera after leaving, and no queued work is left on the loop.
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(Camera(k).Calls().empty());
  EXPECT_EQ(world_.loop().PendingCount(), 0u);
}

}  // namespace
