// The live-video sink: pictures from the decoder threads reach a renderer
// per channel, made on the main loop, for cameras and recorders. Odd sizes
// travel with their I420 length (an MJPEG stream of 35 x 23 shows a
// picture, not black). End to end on the screen world with real devices:
// the simulated camera's MJPEG and H.264 streams and a simulated WVR's
// channel, each shown by a renderer whose read-back picture is not black.
#include "app/kit/live_video_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "app/kit/my_gl_view_controller.h"
#include "platform/core/image.h"
#include "platform/ui/driver.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/render.h"
#include "platform/ui/ui.h"
#include "device/device_codes.h"
#include "device/main_thread_delegates.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/wvr/nas_api_types.h"
#include "testing/fakes/fake_devices.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_lan_server.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/kit/test_pictures.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::LiveVideoSink;
using screen_world::ScreenWorld;

constexpr qvt::Duration kFrame = std::chrono::duration_cast<qvt::Duration>(1s) / 30;

// The share of pixels of a read-back picture brighter than black.
double LitShare(const qvt::Image& image) {
  size_t lit = 0;
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = image.pixels.data() + 4 * i;
    lit += p[0] + p[1] + p[2] > 60;
  }
  return pixels ? static_cast<double>(lit) / pixels : 0;
}

// Lets the renderer of a channel draw, then reads its view back.
std::optional<qvt::Image> Drawn(qvt::MainLoop& loop, LiveVideoSink& sink, int channel) {
  loop.AdvanceAndRun(kFrame);
  qvt::gl::GLViewController* renderer = sink.renderer(channel);
  if (!renderer) return std::nullopt;
  return renderer->view().ReadPixels();
}

TEST(LiveVideoSink, CameraAndRecorderPicturesReachTheRendererOfTheirChannel) {
  QVT_REQUIRE_EGL();
  qvt::ManualClock clock;
  qvt::MainLoop loop(clock);
  auto camera = std::make_shared<fakes::FakeCamera>(1);
  auto recorder = std::make_shared<fakes::FakeRecorder>(2);
  LiveVideoSink sink(loop, qvt::ui::Screen::Main(), qvt::Bundle::Main());
  std::vector<std::pair<int, bool>> shown;
  sink.SetShown([&](int channel, qvt::gl::GLView* view) { shown.emplace_back(channel, view != nullptr); });
  camera->setImageDelegate(&sink);
  recorder->setWVRImageDelegate(&sink);

  // White, odd-sized: its I420 length rounds the chroma planes up.
  const auto white = qvt::testing::FlatPicture(35, 23, 235, 128, 128);
  const auto red = qvt::testing::FlatPicture(16, 8, 81, 90, 240);
  std::thread decoder([&] {
    camera->PlayPicture(white.data(), 35, 23);
    recorder->PlayPicture(red.data(), 16, 8, 3);
    recorder->PlayPicture(red.data(), 16, 8, LiveVideoSink::kPlaybackChannel);
    recorder->PlayPicture(red.data(), 16, 8, 4);  // no such channel
    // A picture whose length was counted as w*h*3/2 is refused.
    sink.YUVData(white.data(), 35 * 23 * 3 / 2, 35, 23);
  });
  decoder.join();
  EXPECT_EQ(sink.pictures(LiveVideoSink::kCameraChannel), 1u);
  EXPECT_EQ(sink.pictures(3), 1u);
  EXPECT_EQ(sink.pictures(-1), 1u);
  EXPECT_EQ(sink.refused(), 2u);
  EXPECT_EQ(sink.renderer(0), nullptr) << "made on the main loop, not on the decoder's thread";
  loop.RunUntilIdle();
  for (int channel : {0, 3, -1}) EXPECT_NE(sink.renderer(channel), nullptr) << channel;
  EXPECT_EQ(sink.renderer(1), nullptr);

  const auto camera_picture = Drawn(loop, sink, 0);
  ASSERT_TRUE(camera_picture);
  EXPECT_EQ(camera_picture->width, 35);
  EXPECT_EQ(camera_picture->height, 23);
  EXPECT_GT(LitShare(*camera_picture), 0.99);
  const auto channel_picture = Drawn(loop, sink, 3);
  ASSERT_TRUE(channel_picture);
  const uint8_t* p = channel_picture->pixels.data();
  EXPECT_GT(p[0], 200);  // red
  EXPECT_LT(p[1], 60);

  camera->setImageDelegate(nullptr);
  recorder->setWVRImageDelegate(nullptr);
  sink.TearDown();
  EXPECT_EQ(sink.renderer(0), nullptr);
  EXPECT_EQ(shown.size(), 6u);  // three shown, three taken away
  EXPECT_EQ(std::count(shown.begin(), shown.end(), std::make_pair(0, false)), 1);
  sink.YUVData(white.data(), static_cast<int32_t>(white.size()), 35, 23);
  EXPECT_EQ(sink.refused(), 3u);
  qvt::gl::Context::SetCurrent(nullptr);
}

// A plain renderer needs no shader: its host takes the latest picture and
// converts it itself when the window draws, at the size it is shown; the
// renderer's frame loop rests, and pictures replaced before a frame are
// never converted.
TEST(LiveVideoSink, TheHostConvertsOnlyTheLatestPictureOfAFrame) {
  QVT_REQUIRE_EGL();
  qvt::ManualClock clock;
  qvt::MainLoop loop(clock);
  LiveVideoSink sink(loop, qvt::ui::Screen::Main(), qvt::Bundle::Main());
  // A host of 32 x 18 points shown at 40,20 of a black window of 100 x 60.
  auto root = std::make_shared<qvt::ui::View>(qvt::ui::Rect(0, 0, 100, 60));
  auto host = std::make_shared<qvt::ui::GLHostView>(qvt::ui::Rect(40, 20, 32, 18));
  root->AddSubview(host);
  sink.Show(LiveVideoSink::kCameraChannel, host);

  const auto grey = qvt::testing::FlatPicture(64, 36, 128, 128, 128);
  const auto red = qvt::testing::FlatPicture(64, 36, 76, 85, 255);  // full range: (254, 0, 0)
  auto write = [&](const std::vector<uint8_t>& picture) {
    sink.YUVData(picture.data(), static_cast<int32_t>(picture.size()), 64, 36);
  };
  write(grey);
  loop.RunUntilIdle();
  auto* renderer = sink.renderer(LiveVideoSink::kCameraChannel);
  ASSERT_NE(renderer, nullptr);
  EXPECT_TRUE(host->shows_directly());
  EXPECT_TRUE(renderer->paused()) << "the GL frame loop does not draw what the host shows";

  auto pixel = [](const qvt::Image& image, int x, int y) {
    const uint8_t* p = image.pixels.data() + image.stride() * y + 4 * x;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  qvt::Image shown = qvt::ui::RenderView(*root, 1);
  EXPECT_EQ(host->conversions(), 1u);
  EXPECT_NEAR(pixel(shown, 55, 28)[0], 128, 2);

  // Five pictures arrive between two frames: one conversion, four skipped.
  for (int i = 0; i < 4; ++i) write(grey);
  write(red);
  shown = qvt::ui::RenderView(*root, 1);
  EXPECT_EQ(host->conversions(), 2u);
  EXPECT_EQ(sink.skipped(LiveVideoSink::kCameraChannel), 4u);
  EXPECT_EQ(host->pictures_skipped(), 4u);
  for (const auto& [x, y] : {std::pair{40, 20}, {71, 37}, {55, 28}}) {
    const auto rgb = pixel(shown, x, y);
    EXPECT_GE(rgb[0], 250) << x << "," << y;
    EXPECT_LE(rgb[1], 3);
    EXPECT_LE(rgb[2], 3);
  }
  for (const auto& [x, y] : {std::pair{39, 28}, {72, 28}, {55, 19}, {55, 38}}) {
    EXPECT_EQ(pixel(shown, x, y), (std::array<int, 3>{0, 0, 0})) << "outside the host: " << x << "," << y;
  }
  // Every frame the window draws converts the held picture once, at the
  // size it is shown (here 2x); nothing more is skipped.
  shown = qvt::ui::RenderView(*root, 2);
  EXPECT_EQ(host->conversions(), 3u);
  EXPECT_EQ(sink.skipped(LiveVideoSink::kCameraChannel), 4u);
  EXPECT_GE(pixel(shown, 81, 41)[0], 250);
  EXPECT_GE(pixel(shown, 143, 75)[0], 250);
  EXPECT_EQ(pixel(shown, 144, 75)[0], 0);
  // What screenshots and the terminal save: the picture at the drawable's
  // size, without GL.
  const auto picture = host->Picture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(renderer->view().display_count(), 0);
  EXPECT_GE(pixel(*picture, 0, 0)[0], 250);

  sink.TearDown();
  EXPECT_FALSE(host->shows_directly());
  EXPECT_EQ(host->gl_view(), nullptr);
  qvt::gl::Context::SetCurrent(nullptr);
}

// A live screen of one device, as the live views will be: the sink in the
// picture slot with its lease, and a GL host view per channel it shows.
class LiveScreen : public qvt::ui::ViewController {
 public:
  LiveScreen(qvt::AppServices& services, int32_t index, std::vector<int> channels)
      : sink_(*services.main_loop, *services.screen, *services.bundle),
        delegates_(*services.main_loop, services.device_manager->DeviceAtIndex(index)),
        channels_(std::move(channels)) {
    delegates_.Direct<qvt::QVTCameraImageDelegate>(&sink_).Direct<qvt::QVTWVRImageDelegate>(&sink_);
  }
  ~LiveScreen() override { delegates_.Return(); }

  void ViewDidLoad() override {
    view()->SetBackgroundColor(qvt::ui::Color::White());
    // One host per channel, 160 x 90 points, one below the other.
    double y = 40;
    for (const int channel : channels_) {
      auto host = std::make_shared<qvt::ui::GLHostView>(qvt::ui::Rect(80, y, 160, 90));
      view()->AddSubview(host);
      sink_.Show(channel, host);
      hosts_.push_back(host);
      y += 110;
    }
  }
  void ViewWillAppear(bool) override { delegates_.Take(); }
  void ViewDidDisappear(bool) override { delegates_.Return(); }

  qvt::QVTDevice& device() { return *delegates_.device(); }
  LiveVideoSink& sink() { return sink_; }
  qvt::ui::GLHostView& host(size_t i) { return *hosts_.at(i); }

 private:
  LiveVideoSink sink_;
  qvt::ScreenDelegates delegates_;  // gives the slots back before the sink goes
  std::vector<int> channels_;
  std::vector<std::shared_ptr<qvt::ui::GLHostView>> hosts_;
};

// Pictures the tests leave for a person to look at.
std::filesystem::path PictureFile(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "liveview";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// The share of lit pixels of the screen's picture within a frame (points)
// of the screen, at 2x.
double LitShareOfScreenIn(const std::filesystem::path& png, const qvt::ui::Rect& frame) {
  const auto picture = qvt::LoadImageFile(png);
  if (!picture) return 0;
  const double scale = static_cast<double>(picture->width) / qvt::ui::Screen::Main().bounds().width();
  size_t lit = 0, all = 0;
  const size_t channels = picture->channels();
  for (int y = static_cast<int>(frame.y() * scale); y < static_cast<int>(frame.MaxY() * scale); ++y) {
    for (int x = static_cast<int>(frame.x() * scale); x < static_cast<int>(frame.MaxX() * scale); ++x) {
      const uint8_t* p = picture->pixels.data() + static_cast<size_t>(y) * picture->stride() +
                         static_cast<size_t>(x) * channels;
      lit += p[0] + p[1] + p[2] > 60;
      ++all;
    }
  }
  return all ? static_cast<double>(lit) / all : 0;
}

namespace sim = peers::sim_camera;

class LiveFromTheSimulatedDevices : public ::testing::Test {
 protected:
  std::shared_ptr<LiveScreen> Show(std::vector<int> channels) {
    auto screen = std::make_shared<LiveScreen>(world_.services(), 0, std::move(channels));
    world_.driver().SetRoot(screen);
    return screen;
  }
  // Waits (real time) until a channel has a renderer and a few pictures,
  // then lets it draw.
  bool AwaitPictures(LiveScreen& screen, int channel) {
    const bool ok = world_.RunUntil(
        [&] { return screen.sink().renderer(channel) && screen.sink().pictures(channel) >= 3; },
        10s);
    world_.driver().Advance(kFrame);
    return ok;
  }
  // The screen as a PNG; the share of lit pixels in the host view.
  double SaveAndLook(LiveScreen& screen, size_t host, const std::string& name) {
    const std::filesystem::path file = PictureFile(name);
    world_.driver().SavePicture(file);
    return LitShareOfScreenIn(file, screen.host(host).frame());
  }

  ScreenWorld world_{{.fake_devices = false}};
};

TEST_F(LiveFromTheSimulatedDevices, AnOddSizedMjpegStreamShowsAPicture) {
  QVT_REQUIRE_EGL();
  sim::SimCameraOptions options;
  options.identity.admin_password = "pw";
  options.media.codec = sim::LiveCodec::kMjpeg;
  options.media.width = 35;
  options.media.height = 23;
  options.media.fps = 30;
  sim::SimCamera camera(options);
  sim::LanServer server(camera);
  ASSERT_TRUE(server.Start());
  ASSERT_GE(world_.AddDevice(qvt::kDeviceCamera, "Porch", "SIMC-000001-ABCDE", "127.0.0.1",
                             server.port(), kCameraLinkTcp),
            1);
  auto screen = Show({LiveVideoSink::kCameraChannel});
  EXPECT_LT(SaveAndLook(*screen, 0, "mjpeg_before.png"), 0.01)
      << "the host is black before the first picture";
  ASSERT_TRUE(screen->device().AsCamera()->OpenStream(1));
  ASSERT_TRUE(AwaitPictures(*screen, LiveVideoSink::kCameraChannel));
  EXPECT_EQ(screen->sink().refused(), 0u);
  const auto drawn = screen->host(0).Picture();
  ASSERT_NE(drawn, nullptr);
  EXPECT_GT(LitShare(*drawn), 0.5) << "the host's read-back picture is not black";
  EXPECT_GT(SaveAndLook(*screen, 0, "mjpeg_35x23.png"), 0.5) << "nor is the screen's PNG";
  screen->device().AsCamera()->CloseStream();
  world_.driver().SetRoot(std::make_shared<qvt::ui::ViewController>());
  server.Stop();
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(LiveFromTheSimulatedDevices, AnH264StreamShowsAPicture) {
  QVT_REQUIRE_EGL();
  sim::SimCameraOptions options;
  options.identity.admin_password = "pw";
  options.media.width = 64;
  options.media.height = 36;
  options.media.fps = 30;
  options.media.gop = 5;
  sim::SimCamera camera(options);
  sim::LanServer server(camera);
  ASSERT_TRUE(server.Start());
  ASSERT_GE(world_.AddDevice(qvt::kDeviceCamera, "Porch", "SIMC-000001-ABCDE", "127.0.0.1",
                             server.port(), kCameraLinkTcp),
            1);
  auto screen = Show({LiveVideoSink::kCameraChannel});
  ASSERT_TRUE(screen->device().AsCamera()->OpenStream(0));
  ASSERT_TRUE(AwaitPictures(*screen, LiveVideoSink::kCameraChannel));
  const auto drawn = screen->host(0).Picture();
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->width, 320) << "the renderer draws at the host's size, at 2x";
  EXPECT_GT(LitShare(*drawn), 0.5);
  EXPECT_GT(SaveAndLook(*screen, 0, "h264_camera.png"), 0.5);
  screen->device().AsCamera()->CloseStream();
  world_.driver().SetRoot(std::make_shared<qvt::ui::ViewController>());
  server.Stop();
  qvt::gl::Context::SetCurrent(nullptr);
}

TEST_F(LiveFromTheSimulatedDevices, WvrChannelsShowTheirPictures) {
  QVT_REQUIRE_EGL();
  peers::SimWvrOptions options;
  options.password = "pw";
  options.video_width = 64;
  options.video_height = 48;
  peers::SimWvrDevice wvr(options);
  peers::SimWvrLanServer server(wvr);
  ASSERT_TRUE(server.Start());
  ASSERT_GE(world_.AddDevice(qvt::kDeviceWVR, "Garage", options.device_id, "127.0.0.1",
                             server.port(), kNasLinkTcp),
            1);
  auto screen = Show({0, 2});
  qvt::RecorderOperations* recorder = screen->device().AsRecorder();
  ASSERT_NE(recorder, nullptr);
  ASSERT_TRUE(world_.RunUntil([&] { return recorder->OpenStream(2, 1); }, 10s));
  ASSERT_TRUE(AwaitPictures(*screen, 2));
  EXPECT_EQ(screen->sink().pictures(0), 0u);
  EXPECT_EQ(screen->host(0).Picture(), nullptr) << "channel 0 was not opened";
  const auto drawn = screen->host(1).Picture();
  ASSERT_NE(drawn, nullptr);
  EXPECT_GT(LitShare(*drawn), 0.5);
  EXPECT_GT(SaveAndLook(*screen, 1, "wvr_channel_2.png"), 0.5);
  EXPECT_LT(SaveAndLook(*screen, 0, "wvr_channel_2.png"), 0.01);
  recorder->CloseStream(2);
  world_.driver().SetRoot(std::make_shared<qvt::ui::ViewController>());
  server.Stop();
  qvt::gl::Context::SetCurrent(nullptr);
}

}  // namespace
