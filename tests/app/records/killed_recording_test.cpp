// A recording the app was making when it was killed: the recording_app
// program records the simulated camera's live video through the live
// view's media saver and is killed with SIGKILL after 5 s; at the next
// start the record browser lists the recording, and the file decodes with
// libav up to its last fragment.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "app/records/cloud_cells.h"
#include "app/records/new_cloud_controller.h"
#include "device/device_manager.h"
#include "device/msg.h"
#include "platform/core/files.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "testing/screen_world/screen_world.h"

extern char** environ;

namespace {

using namespace qvt;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The recording_app program, up to its "recording" line.
class RecordingApp {
 public:
  ~RecordingApp() {
    if (pid_ > 0) Kill();
    if (output_ >= 0) close(output_);
  }
  // Starts it on `home`; the line it printed once the recording runs, or
  // "" when it failed or took more than a minute.
  std::string Start(const fs::path& home) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string program = std::string(QVT_BINARY_DIR) + "/tests/app/records/recording_app";
    const std::string folder = home.string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()), nullptr};
    const bool spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = out[0];
    if (!spawned) {
      pid_ = -1;
      return {};
    }
    std::string text;
    for (int waited = 0; text.find('\n') == std::string::npos;) {
      pollfd p{output_, POLLIN, 0};
      if (waited >= 60 || poll(&p, 1, 1000) < 0) return {};
      if (p.revents == 0) {
        ++waited;
        continue;
      }
      char buffer[256];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) return {};
      text.append(buffer, static_cast<size_t>(n));
    }
    return text.substr(0, text.find('\n'));
  }
  // SIGKILL, as the system ends a crashed or frozen app: whether that is
  // what ended it.
  bool Kill() {
    if (pid_ <= 0 || kill(pid_, SIGKILL) != 0) return false;
    int status = 0;
    const bool waited = waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return waited && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

struct Played {
  int packets = 0;   // video packets in the file
  int pictures = 0;  // pictures they decode to
  int errors = 0;
  double seconds = 0;  // from the first picture to the last
};

// Every video packet of the file through the decoder, as a player does.
Played Play(const fs::path& file) {
  Played played;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) != 0) {
    played.errors = 1;
    return played;
  }
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE;
  const int stream = avformat_find_stream_info(format, nullptr) >= 0
                         ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                         : -1;
  const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id) : nullptr;
  if (codec) decoder = avcodec_alloc_context3(codec);
  if (!decoder || avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) < 0 ||
      avcodec_open2(decoder, codec, nullptr) < 0) {
    played.errors = 1;
  } else {
    const auto receive = [&] {
      while (avcodec_receive_frame(decoder, frame) == 0) {
        ++played.pictures;
        if (first == AV_NOPTS_VALUE) first = frame->best_effort_timestamp;
        last = frame->best_effort_timestamp;
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream) {
        ++played.packets;
        if (avcodec_send_packet(decoder, packet) < 0) ++played.errors;
        receive();
      }
      av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    receive();
    if (first != AV_NOPTS_VALUE) played.seconds = static_cast<double>(last - first) * av_q2d(format->streams[stream]->time_base);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return played;
}

TEST(KilledRecording, IsListedAtTheNextStartAndPlaysToItsLastFragment) {
  screen_world::ScreenWorld world{screen_world::ScreenWorld::Options{}};
  RecordingApp app;
  const std::string line = app.Start(world.home());
  ASSERT_EQ(line.rfind("recording ", 0), 0u) << line;
  int32_t id = 0;
  std::string path;
  std::istringstream(line.substr(10)) >> id >> path;
  ASSERT_GT(id, 0);
  std::this_thread::sleep_for(5s);  // media arrive at the camera's own pace
  ASSERT_TRUE(app.Kill());

  // The next start: the store's devices and messages as the app loads them.
  world.Reload();
  ASSERT_EQ(world.manager().DeviceCount(), 1u);
  ASSERT_EQ(world.manager().DeviceAtIndex(0)->ID(), id);
  ScreenRouter router;
  router.SetServices(&world.services());
  auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
  nav->SetNavigationBarHidden(true, false);
  world.driver().SetRoot(nav);
  auto browser = std::make_shared<QVTNewCloudController>(world.services(), &router);
  browser->setCloudIndex(0);
  nav->PushViewController(browser, false);
  world.driver().FinishAnimations();
  ASSERT_TRUE(world.RunUntil([&] { return browser->LoadedLists() == QVTNewCloudController::kPhoneLists; }));
  world.driver().RunUntilIdle();
  ASSERT_EQ(browser->LocalVideoArray().size(), 1u);
  const QVTMsg& listed = *browser->LocalVideoArray()[0];
  EXPECT_EQ(listed.picPath, path);
  EXPECT_EQ(listed.MsgType, kMsgLocalRecord);
  ui::TableView& table = *browser->TableOf(QVTNewCloudController::List::kLocalList);
  ASSERT_EQ(table.NumberOfRows(0), 1);
  auto* cell = dynamic_cast<QVTCloudVideoCell*>(table.CellForRow({0, 0}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->CloudVideoTitleLabel->text(), ui::Localized("loc_Videotape") + ":" + listed.HappenDate);

  // The file plays: every packet of every fragment written decodes. The
  // fragment being gathered at the kill (up to a group of pictures) is lost.
  const fs::path file = AppPaths::Documents() / path;
  ASSERT_GT(FileSize(file), 0u);
  const Played played = Play(file);
  EXPECT_EQ(played.errors, 0);
  EXPECT_GT(played.packets, 0);
  EXPECT_EQ(played.pictures, played.packets) << "a picture for every packet, the last fragment's too";
  EXPECT_GE(played.seconds, 2.0) << played.pictures << " pictures";
  EXPECT_LE(played.seconds, 6.0);
}

}  // namespace
