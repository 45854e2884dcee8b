// The live view's four-view on its own, over a stand-in for the screen that
// holds it: the drawer's first opening asks the screen to end its single
// view before tile 1 opens with the screen's camera, later openings only
// close the bars' panels, and the grid's way back is the screen's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/liveview/camera_four_view.h"
#include "app/shell/qvt_view_controller.h"
#include "device/device_codes.h"
#include "platform/ui/ui.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"

namespace {

using qvt::CameraFourView;
using qvt::ui::Rect;

class FourViewScreenStandIn : public CameraFourView::Host {
 public:
  void FourViewBack() override { calls.push_back("back"); }
  void FourViewDrawerOpens() override { calls.push_back("drawer opens"); }
  const qvt::QVTDevice* FourViewBegins(int32_t* index) override {
    calls.push_back("begins");
    *index = camera_index;
    return camera;
  }
  void FourViewEnlarges(qvt::QVTFourPicController&) override { calls.push_back("enlarges"); }
  void FourViewEnlarged() override { calls.push_back("enlarged"); }
  void FourViewShrinks(qvt::QVTFourPicController&) override { calls.push_back("shrinks"); }
  void FourViewGridShown() override { calls.push_back("grid shown"); }
  void FourViewTap() override { calls.push_back("tap"); }
  void FourViewSwipe(int) override { calls.push_back("swipe"); }
  void FourViewPinch(qvt::ui::PinchGestureRecognizer&) override { calls.push_back("pinch"); }

  const qvt::QVTDevice* camera = nullptr;
  int32_t camera_index = -1;
  std::vector<std::string> calls;
};

class FourViewAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* did : {"CAM-000001-AAAAA", "CAM-000002-AAAAA"}) {
      const int32_t id = world_.AddDevice(qvt::kDeviceCamera, did, did);
      ASSERT_GE(id, 1);
      world_.devices().Camera(id)->setStatus(qvt::kStatusOnline);
      ids_.push_back(id);
    }
    // The screen shows the second camera.
    screen_.camera_index = world_.manager().GetDeviceIndex(ids_[1]);
    screen_.camera = world_.manager().DeviceAtIndex(screen_.camera_index).get();

    const qvt::ui::Size screen = world_.services().screen->bounds().size;
    root_ = std::make_shared<qvt::ui::View>(Rect(0, 0, screen.width, screen.height));
    video_ = std::make_shared<qvt::ui::View>(Rect(0, 0, screen.height, screen.width));
    root_->AddSubview(video_);
    world_.LayOver(root_);
    four_view_ = std::make_unique<CameraFourView>(world_.services(), screen_);
    four_view_->Build(*root_, *video_);
    qvt::TurnToLandscape(*root_, *world_.services().screen);
  }
  void TearDown() override {
    four_view_.reset();
    root_->RemoveFromSuperview();
  }
  void Drawer() {
    world_.driver().Tap(*four_view_->DrawerBtn());
    world_.driver().Advance(CameraFourView::kDrawerSlide);
  }

  screen_world::ScreenWorld world_;
  std::vector<int32_t> ids_;
  FourViewScreenStandIn screen_;
  std::shared_ptr<qvt::ui::View> root_, video_;
  std::unique_ptr<CameraFourView> four_view_;
};

TEST_F(FourViewAlone, TheFirstOpeningAsksTheScreenBeforeTileOneTakesItsCamera) {
  EXPECT_FALSE(four_view_->DrawerBtn()->enabled());
  four_view_->EnableDrawer();
  Drawer();
  EXPECT_EQ(screen_.calls, (std::vector<std::string>{"drawer opens", "begins"}));
  ASSERT_NE(four_view_->Tile(1), nullptr);
  EXPECT_EQ(four_view_->Tile(1)->Device()->ID(), ids_[1]);
  EXPECT_EQ(four_view_->DataArray(), std::vector<int32_t>{ids_[1]});
  EXPECT_TRUE(four_view_->isFirstTime());
  EXPECT_TRUE(four_view_->isFourPic());

  // Shut and opened again: only the panels close; the grid stays as it is.
  Drawer();
  screen_.calls.clear();
  Drawer();
  EXPECT_EQ(screen_.calls, std::vector<std::string>{"drawer opens"});

  // The grid's bar leads back through the screen.
  screen_.calls.clear();
  world_.driver().Tap(*four_view_->DrawerTopView()->subviews().at(0));
  EXPECT_EQ(screen_.calls, std::vector<std::string>{"back"});
}

}  // namespace
