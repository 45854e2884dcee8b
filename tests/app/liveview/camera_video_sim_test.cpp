// The camera live view end to end: the real camera object reaches the
// simulated camera by its DID over P2P (rendezvous servers on 127.0.0.1-3),
// the camera streams each sub-stream at its own size, and the screen shows
// the decoded picture. The camera logs the stream request and then the SD
// preset; the first 640-wide picture marks SD; HD gives 1280-wide pictures.
// A snapshot and a 3-s recording with sound land in the store. PNGs of the
// screen with its bars, with a panel and while recording are saved under
// build/pictures/liveview/ to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "app/kit/yuv_to_rgb.h"
#include "app/liveview/qvt_camera_video_controller.h"
#include "device/device_codes.h"
#include "device/media_layout.h"
#include "device/msg.h"
#include "platform/core/files.h"
#include "platform/core/image.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "platform/ui/ui.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/common/did_family.h"
#include "sdk/media/av_decoder.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/liveview/camera_world_sim.h"
#include "tests/platform/gl/gl_test_support.h"
#include "tests/sdk/media/media_tools.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTCameraVideoController;
using Screen = QVTCameraVideoController;
namespace sim = peers::sim_camera;
using liveview_test::PictureFile;

constexpr char kPassword[] = "s3cret";
constexpr char kCameraDid[] = "TSTA-000001-QVTDC";

// The clip's first frame through libavcodec, as RGB.
std::optional<qvt::Image> DecodeFirstFrame(const std::vector<uint8_t>& payload) {
  AVCodecContext* context = OpenLowDelayDecoder(AV_CODEC_ID_H264, "H264", 1);
  if (!context) return std::nullopt;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<uint8_t> data(payload);
  data.resize(payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::optional<qvt::Image> out;
  auto take = [&](const AVFrame* f) {
    if (out) return;
    const int w = f->width, h = f->height;
    std::vector<uint8_t> i420;
    for (int plane = 0; plane < 3; ++plane) {
      const int pw = plane ? (w + 1) / 2 : w, ph = plane ? (h + 1) / 2 : h;
      for (int y = 0; y < ph; ++y) {
        const uint8_t* row = f->data[plane] + static_cast<ptrdiff_t>(y) * f->linesize[plane];
        i420.insert(i420.end(), row, row + pw);
      }
    }
    qvt::Image image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * h * 3);
    qvt::YUV420ToRGB888(w, h, i420.data(), image.pixels.data());
    out = std::move(image);
  };
  DecodePacket(context, packet, frame, data.data(), static_cast<int>(payload.size()), take);
  DecodePacket(context, packet, frame, nullptr, 0, take);  // drains
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return out;
}

// The mean difference per channel between a read-back picture (RGBA) and a
// picture (RGB) sampled at the same relative places.
double MeanDifference(const qvt::Image& drawn, const qvt::Image& source) {
  double sum = 0;
  size_t n = 0;
  for (int y = 2; y < drawn.height - 2; y += 3) {
    for (int x = 2; x < drawn.width - 2; x += 3) {
      const int sx = std::min(source.width - 1, static_cast<int>((x + 0.5) * source.width / drawn.width));
      const int sy = std::min(source.height - 1, static_cast<int>((y + 0.5) * source.height / drawn.height));
      const uint8_t* d = drawn.pixels.data() + static_cast<size_t>(y) * drawn.stride() + static_cast<size_t>(x) * drawn.channels();
      const uint8_t* s = source.pixels.data() + static_cast<size_t>(sy) * source.stride() + static_cast<size_t>(sx) * source.channels();
      for (int c = 0; c < 3; ++c) sum += std::abs(static_cast<int>(d[c]) - static_cast<int>(s[c]));
      n += 3;
    }
  }
  return n ? sum / static_cast<double>(n) : 255;
}

class CameraLiveViewSim : public liveview_test::CameraWorldSim, public qvt::CameraVideoDelegate {
 protected:
  CameraLiveViewSim()
      : CameraWorldSim(liveview_test::StillCameraOptions(kCameraDid, kPassword), "127.0.0.21", qvt::kDeviceCamera,
                       "Hall") {}
  void CloseScreens() override { Close(); }
  void RemoveIPCPlayView() override { Close(); }
  void Close() { screen_world::TakeOff(screen_); }
  void Open() {
    screen_ = std::make_shared<Screen>(world_->services());
    screen_->setIndex(0);
    screen_->setDelegate(this);
    world_->driver().SetRoot(std::make_shared<qvt::ui::ViewController>());
    world_->driver().window().AddSubview(screen_->view());
    world_->driver().Advance(Screen::kOpenDelay);
  }
  // Real time: pictures of a width flow (the sink made the renderer).
  bool AwaitPictures(int width, uint64_t count = 5) {
    const uint64_t before = screen_->sink().pictures(qvt::LiveVideoSink::kCameraChannel);
    const bool ok = world_->RunUntil(
        [&] {
          return screen_->isPlaying() &&
                 screen_->sink().pictures(qvt::LiveVideoSink::kCameraChannel) >= before + count &&
                 screen_->CameraWidth() > 0;
        },
        20s);
    world_->driver().Advance(std::chrono::milliseconds(40));
    (void)width;
    return ok;
  }
  // Log lines holding `text`, by position.
  std::vector<size_t> LinesWith(const std::string& text) const {
    std::vector<size_t> at;
    const auto lines = camera_.LogLines();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) at.push_back(i);
    }
    return at;
  }

  std::shared_ptr<Screen> screen_;
};

TEST_F(CameraLiveViewSim, ShowsTheDecodedPictureOfTheSDStreamAndHDOnRequest) {
  QVT_REQUIRE_EGL();
  Open();
  ASSERT_TRUE(AwaitPictures(640));

  // The stream request, then the SD preset, in this order.
  const auto stream = LinesWith("livestream.cgi");
  const auto sd1 = LinesWith("camera_control.cgi?param=12&value=15");
  const auto sd2 = LinesWith("camera_control.cgi?param=19&value=384");
  const auto sd3 = LinesWith("camera_control.cgi?param=22&value=0");
  ASSERT_FALSE(stream.empty());
  ASSERT_EQ(sd1.size(), 1u);
  ASSERT_EQ(sd2.size(), 1u);
  ASSERT_EQ(sd3.size(), 1u);
  EXPECT_LT(stream[0], sd1[0]);
  EXPECT_LT(sd1[0], sd2[0]);
  EXPECT_LT(sd2[0], sd3[0]);
  EXPECT_FALSE(LinesWith("live stream open substream 1").empty());

  EXPECT_EQ(screen_->CameraWidth(), 640);
  auto sd = screen_->view()->ViewWithTag<qvt::ui::Button>(Screen::kSDTag);
  auto hd = screen_->view()->ViewWithTag<qvt::ui::Button>(Screen::kHDTag);
  EXPECT_TRUE(sd->selected());
  EXPECT_FALSE(hd->selected());

  // The host view shows what the decoder made of the camera's picture.
  const auto drawn = screen_->video_host()->Picture();
  ASSERT_NE(drawn, nullptr);
  const auto decoded = DecodeFirstFrame(camera_.Media().LiveClip(1).at(0).payload);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 640);
  EXPECT_LT(MeanDifference(*drawn, *decoded), 12.0);

  world_->driver().SavePicture(PictureFile("camera_live_sd_bars.png"));

  // HD from the watch-mode panel: the stream is switched and 1280-wide
  // pictures follow.
  if (screen_->TopView()->frame().y() < 0) world_->driver().Tap(*screen_->VideoPlayView());
  world_->driver().Tap("#" + std::to_string(Screen::kResolutionTag));
  world_->driver().SavePicture(PictureFile("camera_live_watch_mode_panel.png"));
  world_->driver().Tap("#" + std::to_string(Screen::kHDTag));
  ASSERT_TRUE(world_->RunUntil([&] { return !LinesWith("live stream open substream 0").empty(); }, 10s));
  ASSERT_TRUE(world_->RunUntil([&] { return screen_->CameraWidth() == 1280; }, 20s))
      << "width " << screen_->CameraWidth();
  EXPECT_TRUE(hd->selected());
  EXPECT_FALSE(LinesWith("camera_control.cgi?param=13&value=").empty());
  world_->driver().Advance(Screen::kBarsHideDelay);
  world_->driver().SavePicture(PictureFile("camera_live_hd.png"));

  // A panel of the bottom bar over the HD picture.
  world_->driver().Tap(*screen_->VideoPlayView());
  ASSERT_EQ(screen_->TopView()->frame().y(), 0);
  world_->driver().Tap("#" + std::to_string(Screen::kPresetTag));
  world_->driver().SavePicture(PictureFile("camera_live_preset_panel.png"));
  world_->driver().Tap("#" + std::to_string(Screen::kBrightnessTag));
  world_->driver().SavePicture(PictureFile("camera_live_brightness_panel.png"));
}

TEST_F(CameraLiveViewSim, ASnapshotAndAThreeSecondRecordingWithSoundLandInTheStore) {
  QVT_REQUIRE_EGL();
  Open();
  ASSERT_TRUE(AwaitPictures(640));
  if (screen_->TopView()->frame().y() < 0) world_->driver().Tap(*screen_->VideoPlayView());
  auto tap = [&](int tag) { world_->driver().Tap("#" + std::to_string(tag)); };
  const int32_t id = world_->manager().DeviceAtIndex(0)->ID();
  auto rows = [&](int32_t type) {
    qvt::MsgArray list;
    world_->manager().GetDeviceMessageByMsgType(id, type, list);
    return list;
  };

  // The picture route: the next decoded picture, as a JPEG.
  tap(Screen::kSnapshotTag);
  ASSERT_TRUE(world_->RunUntil([&] { return !rows(qvt::kMsgSnapshot).empty(); }, 10s));
  const auto snapshot = rows(qvt::kMsgSnapshot).front();
  const auto jpeg = qvt::ReadFile(qvt::DeviceMediaLayout::FullPath(snapshot->picPath));
  ASSERT_TRUE(jpeg) << snapshot->picPath;
  const auto picture = qvt::DecodeJpeg(*jpeg);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 640);

  // Listening on, so the recording has sound; three seconds of it.
  tap(Screen::kListenTag);
  tap(Screen::kRecordTag);
  ASSERT_TRUE(screen_->isLocalRecording());
  const std::string relative = screen_->saver().DBFilePath();
  world_->RunUntil([] { return false; }, 3s);
  world_->driver().Advance(3s);
  EXPECT_EQ(screen_->RecordLabel()->text(), "00:00:03");
  if (screen_->TopView()->frame().y() < 0) world_->driver().Tap(*screen_->VideoPlayView());
  world_->driver().SavePicture(PictureFile("camera_live_recording.png"));
  tap(Screen::kRecordTag);
  ASSERT_FALSE(screen_->isLocalRecording());
  const auto records = rows(qvt::kMsgLocalRecord);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->picPath, relative);
  const std::string mp4 = qvt::DeviceMediaLayout::FullPath(relative).string();
  const auto streams = media_tools::Streams(mp4);
  ASSERT_EQ(streams.size(), 2u) << media_tools::Run("ffprobe " + media_tools::Quote(mp4));
  std::vector<std::string> codecs{streams[0].at("codec_name"), streams[1].at("codec_name")};
  std::sort(codecs.begin(), codecs.end());
  EXPECT_EQ(codecs, (std::vector<std::string>{"aac", "h264"}));
}

}  // namespace
