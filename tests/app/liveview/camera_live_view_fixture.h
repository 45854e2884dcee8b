// The camera live view laid on the window over a fake camera, as the app
// delegate lays it, on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/liveview/qvt_camera_video_controller.h"
#include "device/device_codes.h"
#include "platform/ui/ui.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/kit/test_pictures.h"

namespace liveview_test {

class CameraLiveViewTest : public ::testing::Test, public qvt::CameraVideoDelegate {
 protected:
  using Screen = qvt::QVTCameraVideoController;

  ~CameraLiveViewTest() override { Close(); }

  void Open(int32_t type = qvt::kDeviceCamera) {
    id_ = world_.AddDevice(type, "Porch", "CAM-000001-AAAAA");
    ASSERT_GE(id_, 1);
    camera_ = world_.devices().Camera(id_);
    camera_->setStatus(qvt::kStatusOnline);
    screen_ = std::make_shared<Screen>(world_.services());
    screen_->setIndex(0);
    screen_->setDelegate(this);
    world_.LayOver(screen_->view());
  }
  void RemoveIPCPlayView() override {
    ++removed_;
    Close();
  }
  void Close() { screen_world::TakeOff(screen_); }
  // A picture from the decoder thread, made into the renderer.
  void Picture(int width = 640, int height = 360) {
    const auto yuv = qvt::testing::FlatPicture(width, height, 180, 100, 160);
    fakes::OnWorkerThread([&] { camera_->PlayPicture(yuv.data(), width, height); });
    world_.driver().RunUntilIdle();
  }
  // Open, the stream opened, a first picture and the bars on show.
  void Playing(int32_t type = qvt::kDeviceCamera, int width = 640, int height = 360) {
    using namespace std::chrono_literals;
    Open(type);
    world_.driver().Advance(Screen::kOpenDelay);
    Picture(width, height);
    ASSERT_TRUE(screen_->isPlaying());
    world_.driver().Advance(2s);
    if (screen_->TopView()->frame().y() < 0) world_.driver().Tap(*screen_->VideoPlayView());
    ASSERT_EQ(screen_->TopView()->frame().y(), 0);
    camera_->ClearCalls();
  }
  // Shown or not.
  qvt::ui::Button& Get(int tag) { return *screen_->view()->ViewWithTag<qvt::ui::Button>(tag); }
  void Tap(int tag) { world_.driver().Tap("#" + std::to_string(tag)); }

  screen_world::ScreenWorld world_;
  int32_t id_ = 0;
  std::shared_ptr<fakes::FakeCamera> camera_;
  std::shared_ptr<Screen> screen_;
  int removed_ = 0;
};

}  // namespace liveview_test
