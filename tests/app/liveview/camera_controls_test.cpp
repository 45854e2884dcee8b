// The live view's controls on their own, over a stand-in for the screen that
// holds them: they act only while the screen says pictures flow, always on
// the camera the screen names at that moment (an enlarged tile's, in the
// four-view), hand the way back and the read-back of a picture setting to
// the screen, and stop their own timers when torn down.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/live_session.h"
#include "app/liveview/camera_video_controls.h"
#include "app/shell/qvt_view_controller.h"
#include "device/device_codes.h"
#include "platform/ui/ui.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"

namespace {

using qvt::CameraVideoControls;
using qvt::ui::Rect;

class ControlsScreenStandIn : public CameraVideoControls::Host {
 public:
  qvt::QVTDevice* ControlsDevice() const override { return device; }
  bool ControlsPlaying() const override { return playing; }
  bool ControlsInGrid() const override { return false; }
  bool ControlsSingleViewEnded() const override { return false; }
  int32_t ControlsPictureWidth() const override { return 640; }
  int32_t ControlsPictureHeight() const override { return 360; }
  void ControlsBack() override { ++backs; }
  void ControlsReadBack() override { ++read_backs; }

  qvt::QVTDevice* device = nullptr;
  bool playing = false;
  int backs = 0;
  int read_backs = 0;
};

bool Has(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class CameraControlsAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* did : {"CAM-000001-AAAAA", "CAM-000002-AAAAA"}) {
      const int32_t id = world_.AddDevice(qvt::kDeviceCamera, did, did);
      ASSERT_GE(id, 1);
      cameras_.push_back(world_.devices().Camera(id));
      devices_.push_back(world_.manager().DeviceAtIndex(world_.manager().GetDeviceIndex(id)));
    }
    session_ = std::make_unique<qvt::LiveSession>(world_.services());
    controls_ = std::make_unique<CameraVideoControls>(world_.services(), *session_, screen_);
    // As the live view lays itself out: a landscape picture area in a
    // portrait root that is turned a quarter.
    const qvt::ui::Size screen = world_.services().screen->bounds().size;
    root_ = std::make_shared<qvt::ui::View>(Rect(0, 0, screen.width, screen.height));
    video_ = std::make_shared<qvt::ui::View>(Rect(0, 0, screen.height, screen.width));
    root_->AddSubview(video_);
    host_ = qvt::LiveSession::MakeHost();
    video_->AddSubview(host_);
    world_.LayOver(root_);
    screen_.device = devices_[0].get();
    controls_->Attach(*root_, *video_, *host_);
    controls_->createTopView();
    controls_->createBottomView();
    controls_->createOperationView();
    qvt::TurnToLandscape(*root_, *world_.services().screen);
  }
  void TearDown() override {
    controls_.reset();
    session_.reset();
    root_->RemoveFromSuperview();
  }
  qvt::ui::Button& Get(int tag) { return *root_->ViewWithTag<qvt::ui::Button>(tag); }

  screen_world::ScreenWorld world_;
  std::vector<std::shared_ptr<fakes::FakeCamera>> cameras_;
  std::vector<std::shared_ptr<qvt::QVTDevice>> devices_;
  ControlsScreenStandIn screen_;
  std::unique_ptr<qvt::LiveSession> session_;
  std::unique_ptr<CameraVideoControls> controls_;
  std::shared_ptr<qvt::ui::View> root_, video_;
  std::shared_ptr<qvt::ui::GLHostView> host_;
};

TEST_F(CameraControlsAlone, ActOnlyWhilePicturesFlowAndOnTheCameraTheScreenNames) {
  auto& listen = Get(CameraVideoControls::kListenTag);
  world_.driver().Tap(listen);
  EXPECT_FALSE(listen.selected());
  EXPECT_FALSE(Has(cameras_[0]->Calls(), "OpenAudio 1"));

  screen_.playing = true;
  world_.driver().Tap(listen);
  EXPECT_TRUE(listen.selected());
  EXPECT_TRUE(Has(cameras_[0]->Calls(), "OpenAudio 1"));

  // The screen moved the bars to another camera: listening ends there.
  screen_.device = devices_[1].get();
  cameras_[0]->ClearCalls();
  world_.driver().Tap(listen);
  EXPECT_TRUE(Has(cameras_[1]->Calls(), "CloseAudio"));
  EXPECT_TRUE(cameras_[0]->Calls().empty());
}

TEST_F(CameraControlsAlone, HandTheWayBackAndTheReadBackToTheScreen) {
  screen_.playing = true;
  // The top bar's arrow: the screen decides when to leave.
  auto* bar = controls_->TopView();
  ASSERT_NE(bar, nullptr);
  world_.driver().Tap(*bar->subviews().at(0));
  EXPECT_EQ(screen_.backs, 1);

  // A picture setting sent: the screen asks the camera again a second later.
  world_.driver().Tap(Get(CameraVideoControls::kDefaultsTag));
  world_.driver().Advance(CameraVideoControls::kDefaultsNoticeTime);
  EXPECT_EQ(screen_.read_backs, 1);
}

TEST_F(CameraControlsAlone, TornDownTheyRunNoTimerOfTheirOwn) {
  screen_.playing = true;
  world_.driver().Tap(Get(CameraVideoControls::kDefaultsTag));
  controls_->TearDown();
  world_.driver().Advance(CameraVideoControls::kDefaultsNoticeTime);
  EXPECT_EQ(screen_.read_backs, 0);
}

}  // namespace
