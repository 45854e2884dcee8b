// The live session's one teardown over a fake camera: the recording is
// stored while the device still records, then the screen's closing
// requests go, then the slots are given back, and pictures after it reach
// nothing; a restart renews the pictures without losing the hosts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/kit/live_session.h"
#include "device/device_codes.h"
#include "platform/gl/context.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/kit/test_pictures.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

// The fixture is also a QVTIpcParamDelegate, so the test can hand `this` to the session's answers.
class LiveSessionOverFake : public ::testing::Test, public qvt::QVTIpcParamDelegate {
 protected:
  void SetUp() override {
    const int32_t id = world_.AddDevice(qvt::kDeviceCamera, "Porch", "CAM-000001-AAAAA");
    ASSERT_GE(id, 1);
    camera_ = world_.devices().Camera(id);
    camera_->setStatus(qvt::kStatusOnline);
    session_ = std::make_unique<qvt::LiveSession>(world_.services());
    session_->Attach(camera_);
    // Counts each renderer the sink asks for, so a test can tell whether a picture reached the
    // sink: the count stays put while no slot is held.
    session_->UseSink([this](int, std::shared_ptr<qvt::YUVPictureSlot> picture, int, int) {
      ++renderers_;
      return session_->MakeRenderer(std::move(picture));
    });
    host_ = qvt::LiveSession::MakeHost();
    session_->Show(qvt::LiveVideoSink::kCameraChannel, host_);
    session_->UseSaver();
  }
  // Clears the current GL context so that no test starts with a context left from the one before.
  void TearDown() override { qvt::gl::Context::SetCurrent(nullptr); }
  // Plays a flat 64 x 36 picture from a worker thread, as a decoder would, then drains the driver
  // so that main-loop work such as making the renderer happens before the checks.
  void Picture() {
    const auto yuv = qvt::testing::FlatPicture(64, 36, 150, 110, 140);
    fakes::OnWorkerThread([&] { camera_->PlayPicture(yuv.data(), 64, 36); });
    world_.driver().RunUntilIdle();
  }

  screen_world::ScreenWorld world_;
  std::shared_ptr<fakes::FakeCamera> camera_;
  std::unique_ptr<qvt::LiveSession> session_;
  std::shared_ptr<qvt::ui::GLHostView> host_;
  int renderers_ = 0;
};

TEST_F(LiveSessionOverFake, OpensWithThePresetAndTearsDownInTheSafeOrder) {
  QVT_REQUIRE_EGL();
  // Registers the fixture and takes the slots, so the teardown has slots to give back.
  session_->Answers().IpcParam(this);
  session_->Answers().Take();
  session_->TakePictureSlot();
  session_->OpenStream(qvt::StreamMode::kSD);
  EXPECT_EQ(camera_->CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 1"});
  EXPECT_EQ(world_.Sleeps().size(), 2u) << "the SD preset's two pauses";
  Picture();
  ASSERT_EQ(renderers_, 1);
  EXPECT_NE(host_->gl_view(), nullptr) << "the sink shows its renderer in the host";
  ASSERT_TRUE(session_->saver()->StartLocalRecord(64, 36, 15));

  // Clears the record so that `seen` holds only what the teardown sends.
  camera_->ClearCalls();
  std::vector<std::string> seen;
  // The callback is the screen's closing step; inside it the recording must already be stopped and
  // the picture slot still held.
  session_->TearDown([&] {
    seen = camera_->Calls();
    EXPECT_TRUE(session_->HoldsPictureSlot()) << "the slot is given back after the closing requests";
    if (auto* c = session_->camera()) c->CloseStream();
  });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().rfind("StopRecord", 0), 0u) << "the recording is stored first";
  EXPECT_EQ(camera_->Calls().back(), "CloseStream");
  // After the teardown, both delegate slots of the camera are empty.
  EXPECT_EQ(camera_->Slot<qvt::QVTCameraImageDelegate>().Get(), nullptr);
  EXPECT_EQ(camera_->Slot<qvt::QVTIpcParamDelegate>().Get(), nullptr);
  EXPECT_TRUE(session_->torn_down());
  // Once only; pictures after it reach nothing.
  session_->TearDown([&] { ADD_FAILURE() << "a second teardown"; });
  Picture();
  EXPECT_EQ(renderers_, 1);
}

TEST_F(LiveSessionOverFake, ARestartRenewsThePicturesForTheSameHost) {
  QVT_REQUIRE_EGL();
  session_->TakePictureSlot();
  Picture();
  ASSERT_EQ(renderers_, 1);
  // Drops the picture slot and the host's renderer. The next picture therefore reaches no sink,
  // and `renderers_` stays at 1.
  session_->DropPictures(true);
  EXPECT_EQ(camera_->Slot<qvt::QVTCameraImageDelegate>().Get(), nullptr);
  EXPECT_EQ(host_->gl_view(), nullptr) << "the host let go of the old renderer";
  Picture();
  EXPECT_EQ(renderers_, 1) << "no slot, no picture";
  // The fluent mode reopens as "OpenStream 2" and takes the slot again, so the next picture makes
  // a second renderer in the same host.
  session_->ReopenStream(qvt::StreamMode::kFluent, true);
  EXPECT_EQ(camera_->CallsOf("OpenStream").back(), "OpenStream 2");
  Picture();
  EXPECT_EQ(renderers_, 2);
  EXPECT_NE(host_->gl_view(), nullptr) << "the renewed sink shows in the same host";
  EXPECT_EQ(session_->sink()->last_width(qvt::LiveVideoSink::kCameraChannel), 64);
}

}  // namespace
