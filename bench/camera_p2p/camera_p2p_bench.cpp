// The camera's P2P link on loopback, from a simulated camera (the sim_camera
// program, a process of its own, so its work is not counted here) to the
// camera client library in this process:
// - live: 25 fps H.264 with audio for 60 s (--quick: 5 s): frames delivered
//   per second against the frames the camera wrote in the same time (the
//   frame numbers tell), MB/s, latency from the camera's write (a send time
//   it stamps into the frame header's reserved bytes) to our callback, p50
//   and p99, and the CPU this process used;
// - download: a card file played back on channel 4 as file data, MiB/s,
//   against the raw goodput of the same bytes on one channel between two
//   P2P engines in this process (same backlog), measured in the same run.
// - glass (--glass, in place of the above): 25 s of live video (over 500
//   pictures), each decoded and handed to the live-video sink of a video
//   view turned to landscape in a phone's window of 320 x 568 points
//   rendered at 2x as the desktop window renders it (every 1/60 s, and at once when a picture arrives): the time from the camera's write to the
//   picture in the window's pixels, p50 and p99, beside the camera's write
//   to our callback for the same frames.
//   scripts/netns-run build/bench/camera_p2p/bench_camera_p2p [--quick | --glass]
//       [--size WIDTHxHEIGHT] [--sim-camera PROGRAM] [--log]
// It binds the rendezvous servers' addresses 127.0.0.1-3 port 32100 and the
// LAN search port 32108; run it in a namespace of its own as above.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "app/kit/live_video_sink.h"
#include "app/kit/yuv_picture.h"
#include "p2p/engine.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "sdk/camera/camera_client.h"
#include "sdk/common/did_family.h"
#include "sdk/common/media_frame.h"
#include "sdk/media/video_decode.h"
#include "testing/peers/p2p_loopback/channel_transfer.h"
#include "testing/peers/p2p_loopback/p2p_loopback.h"
#include "testing/peers/sim_camera/media.h"
#include "testing/peers/socket_kit/peer_process.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/render.h"
#include "platform/ui/video_view.h"
#include "platform/ui/window.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr double kMiB = 1048576.0;
constexpr char kDid[] = "TSTA-000001-BENCH";
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "bench-pass";
constexpr int kFps = 25;
constexpr int kPlaybackChannel = 4;
constexpr uint32_t kPlaybackBacklog = 512 << 10;  // what the camera keeps unacknowledged

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What the callbacks see. Counting starts when `measuring` is set.
struct Sink {
  std::mutex mutex;
  std::condition_variable changed;
  bool measuring = false;
  uint64_t video_frames = 0, video_bytes = 0, audio_frames = 0, audio_bytes = 0;
  uint32_t first_number = 0, last_number = 0;
  std::vector<double> video_ms, audio_ms;
  uint64_t warmup_frames = 0;
  uint64_t download_bytes = 0;
  // Glass: every frame also goes to the decoder, its send time waits in
  // `decoding` for its picture.
  CVideoDecodeH264* decoder = nullptr;
  qvt::LiveVideoSink* pictures = nullptr;
  std::deque<uint64_t> decoding;
  std::atomic<uint64_t> shown_sent{0};
  std::atomic<uint64_t> shown_serial{0};

  static void OnPicture(const uint8_t* picture, int width, int height, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    uint64_t sent = 0;
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      if (!s->decoding.empty()) {
        sent = s->decoding.front();
        s->decoding.pop_front();
      }
    }
    const auto layout = qvt::I420Layout::For(width, height);
    if (!layout) return;
    s->pictures->YUVData(picture, static_cast<int32_t>(layout->total), width, height);
    s->shown_sent = sent;
    ++s->shown_serial;
  }

  static void OnVideo(const void* frame, int length, void* ctx) {
    const uint64_t now = peers::sim_camera::SendClockUs();
    const auto* bytes = static_cast<const uint8_t*>(frame);
    const uint64_t sent = peers::sim_camera::FrameSendTimeUs(bytes);
    const uint32_t number = ReadMediaFrameHeader(bytes).frame_number;
    auto* s = static_cast<Sink*>(ctx);
    std::unique_lock<std::mutex> lock(s->mutex);
    if (s->decoder) {
      s->decoding.push_back(s->measuring ? sent : 0);
      lock.unlock();
      const bool queued = s->decoder->InputData(bytes, length) > 0;
      lock.lock();
      if (!queued) s->decoding.pop_back();
    }
    if (!s->measuring) {
      ++s->warmup_frames;
      s->changed.notify_all();
      return;
    }
    if (s->video_frames++ == 0) s->first_number = number;
    s->last_number = number;
    s->video_bytes += static_cast<uint64_t>(length);
    if (sent != 0 && now >= sent) s->video_ms.push_back(static_cast<double>(now - sent) / 1000.0);
  }
  static void OnAudio(const void* frame, int length, void* ctx) {
    const uint64_t now = peers::sim_camera::SendClockUs();
    const uint64_t sent = peers::sim_camera::FrameSendTimeUs(static_cast<const uint8_t*>(frame));
    auto* s = static_cast<Sink*>(ctx);
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!s->measuring) return;
    ++s->audio_frames;
    s->audio_bytes += static_cast<uint64_t>(length);
    if (sent != 0 && now >= sent) s->audio_ms.push_back(static_cast<double>(now - sent) / 1000.0);
  }
  static void OnPlayback(const void*, int length, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      s->download_bytes += static_cast<uint64_t>(length) - kMediaFrameHeaderSize;
    }
    s->changed.notify_all();
  }
};

// The reference: `bytes` on the playback channel between two engines of
// this process, device to client, with the camera's backlog.
peers::TransferResult RawChannel(uint64_t bytes, std::string* error) {
  peers::P2PLoopback world({});
  peers::TransferResult result;
  int client = -1, device = -1;
  if (!world.Start(error) || !world.Connect(&client, &device, error)) return result;
  peers::TransferOptions t;
  t.channels = {kPlaybackChannel};
  t.bytes = bytes;
  t.backlog = kPlaybackBacklog;
  t.limit = std::chrono::minutes(5);
  result = RunChannelTransfer({&world.device(), device}, {&world.client(), client}, t);
  if (!result.ok) *error = result.error;
  world.Stop();
  return result;
}

int Usage() {
  fprintf(stderr, "usage: bench_camera_p2p [--quick | --glass] [--size WIDTHxHEIGHT] [--sim-camera PROGRAM] [--log]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int seconds = 60, download_mib = 256, width = 1280, height = 720;
  bool log = false, glass = false;
  fs::path sim = fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path() / "testing" /
                 "peers" / "sim_camera" / "sim_camera";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      seconds = 5;
      download_mib = 32;
    } else if (arg == "--glass") {
      glass = true;
      seconds = 25;
    } else if (arg == "--log") {
      log = true;
    } else if (i + 1 >= argc) {
      return Usage();
    } else if (arg == "--size") {
      if (sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 16 || height < 16) return Usage();
    } else if (arg == "--sim-camera") {
      sim = argv[++i];
    } else {
      return Usage();
    }
  }
  FILE* out = peers::SeparateLibraryLog(log);
  const uint64_t download_bytes = static_cast<uint64_t>(download_mib) << 20;

  // The reference first: it runs servers on the addresses the camera uses.
  std::string error;
  const peers::TransferResult raw = glass ? peers::TransferResult{.ok = true, .error = {}, .bytes = 0, .seconds = 0} : RawChannel(download_bytes, &error);
  if (!raw.ok) {
    fprintf(out, "bench_camera_p2p: the raw channel transfer failed: %s\n", error.c_str());
    return 1;
  }

  peers::PeerProcess camera(sim.string(), {"--p2p", "--did", kDid, "--user", kUser, "--password", kPassword,
                                           "--fps", std::to_string(kFps), "--width", std::to_string(width),
                                           "--height", std::to_string(height), "--stamp-send-time",
                                           "--download-mib", std::to_string(download_mib), "--quiet"});
  // Its P2P side is up once it says so (the library's own lines come first).
  std::string line;
  for (int i = 0; i < 50 && line.rfind("p2p as ", 0) != 0; ++i) {
    line = camera.Line(10000);
    if (line.empty()) break;
  }
  if (line.rfind("p2p as ", 0) != 0) {
    fprintf(out, "bench_camera_p2p: %s did not start its P2P side\n", sim.c_str());
    return 1;
  }

  // The client: its LAN is 127.0.0.9, so LAN searches reach the camera.
  P2PEngineSettings settings;
  settings.interfaces = P2PFixedInterfaces::One("eth0", "127.0.0.9");
  P2PDefaultEngine().Configure(settings);
  SetDidFamilyInitString(0, kP2PDefaultInitString);
  device_net_work_initLib("");
  loginInfo login{};
  snprintf(login.szUser, sizeof(login.szUser), "%s", kUser);
  snprintf(login.szPwd, sizeof(login.szPwd), "%s", kPassword);
  snprintf(login.szDid, sizeof(login.szDid), "%s", kDid);
  const int id = device_net_work_createInstance(&login, kCameraLinkP2p);
  Sink sink;
  // Glass: the decoder, and the window the pictures go to, drawn on this
  // thread's loop.
  qvt::MainLoop loop;
  std::unique_ptr<CVideoDecodeH264> decoder;
  std::unique_ptr<qvt::LiveVideoSink> pictures;
  std::shared_ptr<qvt::ui::Window> window;
  std::shared_ptr<qvt::ui::GLHostView> host;
  if (glass) {
    // As the app shows a live view: a phone's window of 320 x 568 points,
    // the screen's root view turned to landscape over all of it.
    window = std::make_shared<qvt::ui::Window>(qvt::ui::Rect(0, 0, 320, 568));
    auto root = std::make_shared<qvt::ui::View>(qvt::ui::Rect(0, 0, 568, 320));
    root->SetTransform(qvt::ui::Transform::Rotation(std::numbers::pi / 2));
    root->SetCenter(window->bounds().Center());
    window->AddSubview(root);
    host = std::make_shared<qvt::ui::GLHostView>(root->bounds());
    root->AddSubview(host);
    pictures = std::make_unique<qvt::LiveVideoSink>(loop, qvt::ui::Screen::Main(), qvt::Bundle::Main());
    pictures->Show(qvt::LiveVideoSink::kCameraChannel, host);
    decoder = std::make_unique<CVideoDecodeH264>();
    decoder->AllocFrameBuffer(CVideoDecode::kFrameQueueBytes);
    decoder->SetPictureCallback(&Sink::OnPicture, &sink);
    decoder->Start();
    sink.pictures = pictures.get();
    sink.decoder = decoder.get();
  }
  device_net_work_setPlaybackCallback(id, &Sink::OnPlayback, &sink);
  device_net_work_start(id);
  bool ok = true;

  // Live: the first second of frames is a warm-up (connect, the camera's encoder).
  const auto connect_start = Steady::now();
  for (int i = 0; i < 200 && device_net_work_openStream(id, 1, 0, &Sink::OnVideo, &sink) <= 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  device_net_work_openAudio(id, 1, &Sink::OnAudio, &sink);
  {
    std::unique_lock<std::mutex> lock(sink.mutex);
    if (!sink.changed.wait_for(lock, std::chrono::seconds(30), [&] { return sink.warmup_frames >= kFps; })) {
      fprintf(out, "bench_camera_p2p: no live video from the camera\n");
      return 1;
    }
    sink.measuring = true;
  }
  const double connect_s = std::chrono::duration<double>(Steady::now() - connect_start).count();
  const double cpu_start = CpuSeconds();
  const auto start = Steady::now();
  std::vector<double> glass_ms;
  if (glass) {
    qvt::ui::Renderer renderer({2, false});
    uint64_t recorded = sink.shown_serial;
    auto frame = [&] {
      const uint64_t serial = sink.shown_serial;
      const uint64_t sent = sink.shown_sent;
      if (!renderer.RenderIfChanged(*window) || serial == recorded) return;
      const uint64_t now = peers::sim_camera::SendClockUs();
      recorded = serial;
      if (sent != 0 && now >= sent) glass_ms.push_back(static_cast<double>(now - sent) / 1000.0);
    };
    // As the desktop window: a frame every 1/60 s, and one at once when a
    // picture arrives.
    qvt::Timer frames = loop.ScheduleTimer(std::chrono::duration_cast<qvt::Duration>(std::chrono::microseconds(16667)),
                                           true, frame);
    qvt::TimerOwner asked_frames;
    std::atomic<bool> asked{false};
    qvt::ui::SetVideoFrameHandler([&] {
      if (asked.exchange(true)) return;
      loop.RunAsync([&] {
        asked = false;
        frame();
      }, &asked_frames);
    });
    loop.PerformAfter(std::chrono::seconds(seconds), [&] { loop.Quit(); });
    loop.Run();
    qvt::ui::SetVideoFrameHandler({});
    asked_frames.CancelAll();
    frames.Invalidate();
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
  }
  double wall, cpu;
  Sink live;
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.measuring = false;
    wall = std::chrono::duration<double>(Steady::now() - start).count();
    cpu = CpuSeconds() - cpu_start;
    live.video_frames = sink.video_frames;
    live.video_bytes = sink.video_bytes;
    live.audio_frames = sink.audio_frames;
    live.audio_bytes = sink.audio_bytes;
    live.first_number = sink.first_number;
    live.last_number = sink.last_number;
    live.video_ms.swap(sink.video_ms);
    live.audio_ms.swap(sink.audio_ms);
  }
  device_net_work_closeAudio(id);
  device_net_work_closeStream(id);
  if (glass) {
    {
      std::lock_guard<std::mutex> lock(sink.mutex);
      sink.decoder = nullptr;
    }
    decoder->Stop();
    host->SetGLView(nullptr);
    pictures->TearDown();
  }
  const double written = live.video_frames ? static_cast<double>(live.last_number - live.first_number + 1) : 0;
  const double fps = static_cast<double>(live.video_frames) / wall;
  const double sent_fps = written / wall;
  ok = ok && live.video_frames > 0 && fps > 0.9 * kFps;

  fprintf(out, "Camera P2P link on loopback: simulated camera (own process) to the client library\n");
  fprintf(out, "connected and streaming after %.2f s\n\n", connect_s);
  fprintf(out, "Live, %dx%d H.264 at %d fps with ADPCM audio, %.0f s\n", width, height, kFps, wall);
  fprintf(out, "%-26s %12s %12s %10s\n", "measure", "ours", "reference", "ratio");
  fprintf(out, "%-26s %12.2f %12.2f %10.3f  (reference: frames the camera wrote)\n", "video fps", fps, sent_fps,
          sent_fps > 0 ? fps / sent_fps : 0);
  fprintf(out, "%-26s %12.3f\n", "video MB/s", static_cast<double>(live.video_bytes) / 1e6 / wall);
  fprintf(out, "%-26s %12.2f\n", "audio frames/s", static_cast<double>(live.audio_frames) / wall);
  fprintf(out, "%-26s %12.3f\n", "video latency p50 ms", Percentile(live.video_ms, 0.5));
  fprintf(out, "%-26s %12.3f\n", "video latency p99 ms", Percentile(live.video_ms, 0.99));
  fprintf(out, "%-26s %12.3f\n", "audio latency p50 ms", Percentile(live.audio_ms, 0.5));
  fprintf(out, "%-26s %12.3f\n", "audio latency p99 ms", Percentile(live.audio_ms, 0.99));
  fprintf(out, "%-26s %12.1f  (of one core)\n", "client CPU %", 100.0 * cpu / wall);
  if (glass) {
    fprintf(out, "\nGlass to glass: camera write to the picture in the window's pixels (turned to landscape, 568x320 at 2x)\n");
    fprintf(out, "%-26s %12s %12s %10s\n", "measure", "glass", "callback", "difference");
    for (const double p : {0.5, 0.99}) {
      const double g = Percentile(glass_ms, p), c = Percentile(live.video_ms, p);
      fprintf(out, "%-26s %12.3f %12.3f %10.3f\n", p == 0.5 ? "glass latency p50 ms" : "glass latency p99 ms", g, c,
              g - c);
    }
    fprintf(out, "(%zu pictures shown of %llu frames; conversions %llu, pictures skipped %llu)\n", glass_ms.size(),
            static_cast<unsigned long long>(live.video_frames), static_cast<unsigned long long>(host->conversions()),
            static_cast<unsigned long long>(pictures->skipped(qvt::LiveVideoSink::kCameraChannel)));
    device_net_work_stop(id);
    device_net_work_destroyInstance(id);
    device_net_work_cleanupLib();
    return ok && glass_ms.size() >= 500 ? 0 : 1;
  }

  // Download: the card file as file-data frames on channel 4.
  tagRecordFilePlay play{};
  snprintf(play.szFilename, sizeof(play.szFilename), "download.dat");
  play.streamid = 4;
  const auto download_start = Steady::now();
  const double download_cpu_start = CpuSeconds();
  if (device_net_work_playRecord(id, &play) <= 0) {
    fprintf(out, "bench_camera_p2p: the download request was not queued\n");
    ok = false;
  }
  bool whole;
  {
    std::unique_lock<std::mutex> lock(sink.mutex);
    whole = sink.changed.wait_for(lock, std::chrono::minutes(5), [&] { return sink.download_bytes >= download_bytes; });
  }
  const double download_s = std::chrono::duration<double>(Steady::now() - download_start).count();
  const double download_cpu = CpuSeconds() - download_cpu_start;
  ok = ok && whole;
  const double ours = static_cast<double>(download_bytes) / kMiB / download_s;
  const double ref = static_cast<double>(raw.bytes) / kMiB / raw.seconds;
  fprintf(out, "\nDownload of a %d MiB card file on the playback channel\n", download_mib);
  fprintf(out, "%-26s %12s %12s %10s\n", "measure", "ours", "reference", "ratio");
  fprintf(out, "%-26s %12.2f %12.2f %10.3f  (reference: raw P2P channel, same bytes and backlog)\n",
          "download MiB/s", whole ? ours : 0, ref, whole && ref > 0 ? ours / ref : 0);
  fprintf(out, "%-26s %12.1f  (of one core)\n", "client CPU %", 100.0 * download_cpu / download_s);
  if (!whole) fprintf(out, "  the download did not arrive whole\n");

  device_net_work_stop(id);
  device_net_work_destroyInstance(id);
  device_net_work_cleanupLib();
  return ok ? 0 : 1;
}
