// Every live screen opened and closed while pictures keep arriving from a
// decoder thread: the screen's teardown must give the picture slot back
// (waiting for a picture being delivered) before the saver, sink and
// renderers go, so nothing is written into freed memory. Meant to run
// under ASan and TSan too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/liveview/qvt_battery_db_controller.h"
#include "app/liveview/qvt_camera_video_controller.h"
#include "app/liveview/qvt_doorbell_controller.h"
#include "app/liveview/qvt_panorama_controller.h"
#include "app/records/remote_playback_controller.h"
#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/wvr/wvr_remote_video_controller.h"
#include "device/device_codes.h"
#include "platform/core/dispatch.h"
#include "platform/gl/context.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/ui.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/kit/test_pictures.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int kChurnRounds = 3;
// A feeder stops by itself after this many pictures (some 100 s), whatever
// happens; it gives the decoder's pace a rough shape, not a timing rule.
constexpr int kMaxFeeds = 1000000;
constexpr auto kFeedPause = std::chrono::microseconds(100);

// Plays pictures on a thread of its own until stopped.
class PictureFeeder {
 public:
  explicit PictureFeeder(std::function<void()> play) : play_(std::move(play)) {
    thread_ = std::thread([this] {
      for (int i = 0; i < kMaxFeeds && !stop_.load(); ++i) {
        play_();
        fed_.fetch_add(1);
        std::this_thread::sleep_for(kFeedPause);
      }
    });
  }
  ~PictureFeeder() { Stop(); }
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  int fed() const { return fed_.load(); }

 private:
  std::function<void()> play_;
  std::atomic<bool> stop_{false};
  std::atomic<int> fed_{0};
  std::thread thread_;
};

// One live screen: how it opens on the window, whether it shows a picture,
// and how it goes.
struct LiveScreenCase {
  std::string name;
  int32_t type;
  bool recorder;
  // Channel the recorder's pictures carry (-1 the disk playback).
  int32_t channel;
};

void PrintTo(const LiveScreenCase& c, std::ostream* os) { *os << c.name; }

class LiveScreensChurn : public ::testing::TestWithParam<LiveScreenCase>,
                         public qvt::CameraVideoDelegate,
                         public qvt::DoorbellDelegate,
                         public qvt::WVRVideoDelegate {
 protected:
  void SetUp() override {
    const LiveScreenCase& c = GetParam();
    id_ = world_.AddDevice(c.type, "Live", c.recorder ? "WVR-000001-AAAAA" : "CAM-000001-AAAAA");
    ASSERT_GE(id_, 1);
    if (c.recorder) {
      recorder_ = world_.devices().Recorder(id_);
      recorder_->setStatus(qvt::kStatusOnline);
    } else {
      camera_ = world_.devices().Camera(id_);
      camera_->setStatus(qvt::kStatusOnline);
    }
    nav_ = std::make_shared<qvt::ui::NavigationController>(std::make_shared<qvt::ui::ViewController>());
    nav_->SetNavigationBarHidden(true, false);
    world_.driver().SetRoot(nav_);
    yuv_ = qvt::testing::FlatPicture(kWidth, kHeight, 150, 110, 140);
  }
  void TearDown() override {
    qvt::ui::Application::Shared().SetIdleTimerDisabled(false);
    qvt::gl::Context::SetCurrent(nullptr);
  }

  // The app's delegates: the screen asks to go.
  void RemoveIPCPlayView() override { Drop(); }
  void CloseDoorbellView() override { Drop(); }
  void RemoveWVRPlayView() override { Drop(); }

  void Play() {
    if (recorder_) {
      recorder_->PlayPicture(yuv_.data(), kWidth, kHeight, GetParam().channel);
    } else {
      camera_->PlayPicture(yuv_.data(), kWidth, kHeight);
      camera_->PlayProgress(4096);
    }
  }

  // Opens the screen as the app does; the stream is asked for.
  void Open() {
    const std::string& name = GetParam().name;
    qvt::AppServices& services = world_.services();
    if (name == "Camera") {
      auto s = std::make_shared<qvt::QVTCameraVideoController>(services);
      s->setIndex(0);
      s->setDelegate(this);
      Lay(s, [s] { return s->isPlaying(); });
    } else if (name == "BatteryDoorbell") {
      auto s = std::make_shared<qvt::QVTBatteryDBController>(services);
      s->setDBIndex(0);
      Push(s, [s] { return s->isPlaying(); });
    } else if (name == "WiredDoorbell") {
      auto s = std::make_shared<qvt::QVTDoorbellController>(services);
      s->setDoorBellIndex(0);
      s->setDelegate(this);
      Lay(s, [s] { return s->isBellPlaying(); });
    } else if (name == "Panorama") {
      auto s = std::make_shared<qvt::QVTPanoramaController>(services);
      s->setPanoramaIndex(0);
      Push(s, [s] { return s->isPlaying(); });
    } else if (name == "WVRLive") {
      auto s = std::make_shared<qvt::QVTWVRVideoController>(services);
      s->setWVRIndex(0);
      s->setDelegate(this);
      Lay(s, [s] { return s->HasRenderer(0); });
    } else if (name == "WVRRecordPlayer") {
      auto s = std::make_shared<qvt::QVTWVRRemoteVideoController>(services);
      s->setWVRVideoIndex(0);
      s->setStartTime(1700000000);
      s->setEndTime(1700086400);
      Push(s, [s] { return s->HasRenderer(); });
    } else {
      auto s = std::make_shared<qvt::QVTRemotePlaybackController>(services);
      s->setRemoteIndex(0);
      s->setRemoteName("20240101/record.h264");
      s->setRemoteSize(1 << 20);
      Push(s, [s] { return s->isPlaying(); });
    }
    // Past every screen's delay before it opens the stream.
    world_.driver().Advance(1s);
  }
  template <class S>
  void Lay(const std::shared_ptr<S>& s, std::function<bool()> playing) {
    laid_ = s;
    playing_ = std::move(playing);
    world_.LayOver(s->view());
  }
  template <class S>
  void Push(const std::shared_ptr<S>& s, std::function<bool()> playing) {
    pushed_ = true;
    playing_ = std::move(playing);
    nav_->PushViewController(s, false);
    world_.driver().RunUntilIdle();
  }
  // Takes the screen off the window (or the navigation stack): it tears
  // down as the app lets it go.
  void Drop() {
    playing_ = nullptr;
    if (laid_) {
      laid_->view()->RemoveFromSuperview();
      laid_.reset();
    }
    if (pushed_) {
      pushed_ = false;
      nav_->PopToRootViewController(false);
    }
  }
  bool SlotsFree() {
    qvt::QVTDevice& d = recorder_ ? static_cast<qvt::QVTDevice&>(*recorder_) : *camera_;
    return d.Slot<qvt::QVTCameraImageDelegate>().Get() == nullptr &&
           d.Slot<qvt::QVTWVRImageDelegate>().Get() == nullptr &&
           d.Slot<qvt::QVTRemoteRecordPlay>().Get() == nullptr;
  }

  static constexpr int kWidth = 320, kHeight = 180;
  screen_world::ScreenWorld world_;
  int32_t id_ = 0;
  std::shared_ptr<fakes::FakeCamera> camera_;
  std::shared_ptr<fakes::FakeRecorder> recorder_;
  std::shared_ptr<qvt::ui::NavigationController> nav_;
  std::shared_ptr<qvt::ui::ViewController> laid_;
  bool pushed_ = false;
  std::function<bool()> playing_;
  std::vector<uint8_t> yuv_;
};

TEST_P(LiveScreensChurn, OpensAndClosesWhilePicturesArrive) {
  QVT_REQUIRE_EGL();
  for (int round = 0; round < kChurnRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    PictureFeeder feeder([this] { Play(); });
    Open();
    // The first picture made the renderer on the main loop.
    ASSERT_TRUE(world_.RunUntil([this] { return playing_ && playing_(); }, 10s)) << "no picture shown";
    // Pictures keep coming while the screen goes.
    const int before = feeder.fed();
    ASSERT_TRUE(world_.RunUntil([&] { return feeder.fed() > before + 10; }, 10s));
    Drop();
    world_.driver().RunUntilIdle();
    EXPECT_TRUE(SlotsFree()) << "the screen gone still holds a slot";
    // Pictures arriving after the screen went reach nothing.
    const int after = feeder.fed();
    ASSERT_TRUE(world_.RunUntil([&] { return feeder.fed() > after + 10; }, 10s));
    feeder.Stop();
    ASSERT_TRUE(qvt::ConcurrentQueue::Global().WaitIdle());
    world_.driver().RunUntilIdle();
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryLiveScreen, LiveScreensChurn,
    ::testing::Values(LiveScreenCase{"Camera", qvt::kDeviceCamera, false, 0},
                      LiveScreenCase{"BatteryDoorbell", qvt::kDeviceBatteryDoorbell, false, 0},
                      LiveScreenCase{"WiredDoorbell", qvt::kDeviceWiredDoorbell, false, 0},
                      LiveScreenCase{"Panorama", qvt::kDevicePanoramaCamera, false, 0},
                      LiveScreenCase{"WVRLive", qvt::kDeviceWVR, true, 0},
                      LiveScreenCase{"WVRRecordPlayer", qvt::kDeviceWVR, true, -1},
                      LiveScreenCase{"CardPlayer", qvt::kDeviceCamera, false, 0}),
    [](const ::testing::TestParamInfo<LiveScreenCase>& info) { return info.param.name; });

}  // namespace
