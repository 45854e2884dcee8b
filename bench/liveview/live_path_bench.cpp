// Live pictures on their way to the window, each beside its reference in
// the same run:
// - a decoded picture to window-ready pixels (the video view takes it from
//   the picture slot and converts it into the window's surface at the size
//   it is shown), 1280x720 and 1920x1080 shown at their own size, against
//   libyuv's conversion alone into a buffer of the same size: the view's
//   own part, then the whole way (the decoder thread's copy into the slot
//   and a whole window frame: the window cleared, the tree painted);
// - a 720p picture scaled down for the window and for a grid's tile, the
//   video view's scaler against libyuv's;
// - a whole window frame of the four-view grid (four 640x360 tiles, each
//   fed a 640x360 picture) against one 1280x720 view fed a 1280x720
//   picture;
// - with --window (needs a display, e.g. Xvfb): the process CPU a second of
//   a 25 fps 1280x720 H.264 live view in the SDL window (decoder, sink,
//   video view, window), shown as the app shows it (a phone's window,
//   the screen turned to landscape, no status bar), against the decoder
//   alone fed the same pictures, in turns, the least of each, after half a
//   second of each turn, split into the main thread's share (and what the
//   window costs it with no picture coming) and the other threads', beside
//   the floor under any window's frames here (a bare SDL window presenting
//   unchanged pixels 25 times a second); and
//   how much of the difference the picture's scaling, turn and conversion
//   (warm, and with the caches swept) and its hand-off copy take when
//   measured alone. With --gl the window draws
//   with GL in its own context (on a software rasterizer, GL's cost
//   shows; the road is meant for a GPU). --scale sets the window's pixels
//   a point (2, as the app, by default); --only-window skips the rest
//   (for a profiler's sake).
//
//   bench_live_path [seconds per measurement, default 0.5] [--window SECONDS]
//                   [--gl] [--scale N] [--only-window]
#include <sys/resource.h>

#include <SDL.h>
#include <cairo.h>
#include <libyuv/convert_argb.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "app/kit/live_video_sink.h"
#include "app/kit/yuv_picture.h"
#include "bench/side_by_side/side_by_side.h"
#include "platform/gl/context.h"
#include "platform/ui/application.h"
#include "platform/ui/canvas.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/render.h"
#include "platform/ui/sdl/desktop_window.h"
#include "platform/ui/video_scale.h"
#include "platform/ui/window.h"
#include "sdk/common/media_frame.h"
#include "sdk/media/video_decode.h"
#include "testing/peers/media_fixtures/media_fixtures.h"

namespace {

namespace fx = qvt::fixtures;

// CPU seconds of the process, or of the calling thread (RUSAGE_THREAD).
double CpuSeconds(int who = RUSAGE_SELF) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A picture source as the renderer offers it, straight from a slot (no GL).
class SlotSource final : public qvt::gl::DirectPictureSource {
 public:
  qvt::YUVPictureSlot slot;
  void SetShownDirectly(bool) override {}
  uint64_t picture_serial() const override { return slot.serial(); }
  const qvt::gl::I420Frame* TakeLatestPicture(bool* fresh) override {
    const auto taken = slot.Take(current_);
    if (fresh) *fresh = taken == qvt::YUVPictureSlot::TakeResult::kNew;
    if (taken == qvt::YUVPictureSlot::TakeResult::kNone) return nullptr;
    const auto& l = current_.layout;
    frame_ = {current_.y(), current_.u(), current_.v(), l.width, l.height, l.width, l.chroma_width};
    return &frame_;
  }
  uint64_t pictures_skipped() const override { return slot.skipped(); }

 private:
  qvt::YUVPicture current_;
  qvt::gl::I420Frame frame_;
};

// A source whose picture is new at every look, with no copy: what the view
// itself does with a picture, and nothing of the hand-off.
class FreshSource final : public qvt::gl::DirectPictureSource {
 public:
  FreshSource(int width, int height) : picture_(bench::CameraPicture(*qvt::I420Layout::For(width, height), 5)) {
    const auto l = *qvt::I420Layout::For(width, height);
    frame_ = {picture_.data(), picture_.data() + l.u_offset, picture_.data() + l.v_offset, width, height, width,
              l.chroma_width};
  }
  void SetShownDirectly(bool) override {}
  uint64_t picture_serial() const override { return serial_; }
  const qvt::gl::I420Frame* TakeLatestPicture(bool* fresh) override {
    ++serial_;
    if (fresh) *fresh = true;
    return &frame_;
  }
  uint64_t pictures_skipped() const override { return 0; }

 private:
  std::vector<uint8_t> picture_;
  qvt::gl::I420Frame frame_;
  uint64_t serial_ = 0;
};

// One video view painted into a window-sized surface, as the renderer
// paints it within a window frame.
struct ViewOnly {
  FreshSource source;
  qvt::gl::GLView gl_view;
  std::shared_ptr<qvt::ui::GLHostView> host;
  cairo_surface_t* surface;
  qvt::ui::ImageCache cache;
  ViewOnly(int w, int h) : source(w, h) {
    gl_view.SetDirectSource(&source);
    host = std::make_shared<qvt::ui::GLHostView>(qvt::ui::Rect(0, 0, w, h));
    host->SetGLView(&gl_view);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  }
  ~ViewOnly() {
    host->SetGLView(nullptr);
    cairo_surface_destroy(surface);
  }
  void Paint() {
    cairo_t* cr = cairo_create(surface);
    {
      qvt::ui::Canvas canvas(cr, &cache);
      qvt::ui::PaintView(canvas, *host);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
};

// Video views fed from slots in a window of their own, rendered as the
// desktop window renders.
struct Scene {
  std::shared_ptr<qvt::ui::Window> window;
  std::vector<std::unique_ptr<SlotSource>> sources;
  std::vector<std::unique_ptr<qvt::gl::GLView>> gl_views;
  std::vector<std::shared_ptr<qvt::ui::GLHostView>> hosts;
  std::vector<std::vector<uint8_t>> pictures;
  int width = 0, height = 0;
  qvt::ui::Renderer renderer{{1, false}};

  Scene(int window_w, int window_h, int tiles_across, int picture_w, int picture_h) : width(picture_w), height(picture_h) {
    window = std::make_shared<qvt::ui::Window>(qvt::ui::Rect(0, 0, window_w, window_h));
    const double tw = static_cast<double>(window_w) / tiles_across, th = static_cast<double>(window_h) / tiles_across;
    for (int i = 0; i < tiles_across * tiles_across; ++i) {
      sources.push_back(std::make_unique<SlotSource>());
      gl_views.push_back(std::make_unique<qvt::gl::GLView>());
      gl_views.back()->SetDirectSource(sources.back().get());
      auto host = std::make_shared<qvt::ui::GLHostView>(qvt::ui::Rect((i % tiles_across) * tw, (i / tiles_across) * th, tw, th));
      window->AddSubview(host);
      host->SetGLView(gl_views.back().get());
      hosts.push_back(host);
      pictures.push_back(bench::CameraPicture(*qvt::I420Layout::For(picture_w, picture_h), 7 + i));
    }
  }
  ~Scene() {
    for (auto& h : hosts) h->SetGLView(nullptr);
  }
  // A new decoded picture into every view (the decoder thread's copy).
  void Deliver() {
    for (size_t i = 0; i < sources.size(); ++i) {
      sources[i]->slot.Write(pictures[i].data(), static_cast<int32_t>(pictures[i].size()), width, height);
    }
  }
  void Frame() { renderer.RenderIfChanged(*window); }
};

// libyuv alone: one conversion into an ARGB buffer of the picture's size.
struct LibyuvAlone {
  std::vector<uint8_t> picture, out;
  int width, height;
  LibyuvAlone(int w, int h) : width(w), height(h) {
    picture = bench::CameraPicture(*qvt::I420Layout::For(w, h), 3);
    out.resize(static_cast<size_t>(w) * h * 4);
  }
  void Convert() {
    const auto l = *qvt::I420Layout::For(width, height);
    libyuv::J420ToARGB(picture.data(), width, picture.data() + l.u_offset, l.chroma_width,
                       picture.data() + l.v_offset, l.chroma_width, out.data(), width * 4, width, height);
  }
};

// ---- CPU of a live view in the window

struct DecodedPictures {
  std::atomic<uint64_t> count{0};
  qvt::LiveVideoSink* sink = nullptr;
  static void Callback(const uint8_t* picture, int width, int height, void* context) {
    auto* self = static_cast<DecodedPictures*>(context);
    if (self->sink) {
      self->sink->YUVData(picture, static_cast<int32_t>(qvt::I420Layout::For(width, height)->total), width, height);
    }
    ++self->count;
  }
};

// Feeds the clip at 25 fps for `seconds` through our decoder, the pictures
// going to `sink` when there is one; `loop` runs meanwhile. The process
// CPU seconds used a second, counted from the second half second on (what
// starts once, such as the first picture's set-up, is not a second's
// work); the main thread's (the loop's and the window's) in `main`.
double RunLive(const std::vector<std::vector<uint8_t>>& frames, double seconds, qvt::LiveVideoSink* sink,
               qvt::MainLoop& loop, uint64_t* pictures, double* main) {
  CVideoDecodeH264 decoder;
  DecodedPictures decoded;
  decoded.sink = sink;
  decoder.AllocFrameBuffer(CVideoDecode::kFrameQueueBytes);
  decoder.SetPictureCallback(&DecodedPictures::Callback, &decoded);
  decoder.Start();
  const auto interval = std::chrono::milliseconds(40);
  constexpr int kWarmUp = 12;
  const int total = kWarmUp + std::max(1, static_cast<int>(seconds * 25));
  double cpu = 0, main_cpu = 0;
  int fed = 0;
  qvt::Timer feeder = loop.ScheduleTimer(std::chrono::duration_cast<qvt::Duration>(interval), true, [&] {
    if (fed >= total) return loop.Quit();
    if (fed == kWarmUp) cpu = CpuSeconds(), main_cpu = CpuSeconds(RUSAGE_THREAD);
    const auto& f = frames[static_cast<size_t>(fed) % frames.size()];
    decoder.InputData(f.data(), static_cast<int>(f.size()));
    ++fed;
  });
  loop.Run();
  feeder.Invalidate();
  // The last picture decoded.
  for (int i = 0; i < 100 && decoded.count < static_cast<uint64_t>(total); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double used = CpuSeconds() - cpu;
  *main = (CpuSeconds(RUSAGE_THREAD) - main_cpu) / ((total - kWarmUp) / 25.0);
  decoder.Stop();
  *pictures += decoded.count;
  return used / ((total - kWarmUp) / 25.0);
}

int WindowCpu(double seconds, qvt::ui::WindowGL gl, double scale, bool only) {
  if (!qvt::ui::DisplayAvailable()) {
    std::printf("live view CPU: no display (run under Xvfb)\n");
    return 0;
  }
  fx::H264ClipOptions o;
  o.width = 1280;
  o.height = 720;
  o.frames = 50;
  o.gop = 50;
  o.fps = 25;
  const auto clip = fx::EncodeH264Clip(o);
  if (clip.empty()) return 1;
  std::vector<std::vector<uint8_t>> frames;
  for (size_t i = 0; i < clip.size(); ++i) {
    frames.push_back(fx::MakeMediaFrame(clip[i].key ? kFrameH264I : kFrameH264P, clip[i].payload,
                                        static_cast<uint32_t>(i)));
  }
  // The clip loops; its first frame is the key frame.
  qvt::MainLoop loop;
  uint64_t alone_pictures = 0, live_pictures = 0;

  // The live screen as the app shows it: a phone's window of 320 x 568
  // points (at 2x unless asked), the screen's root view turned to
  // landscape over all of it, the picture over all of the root, and the
  // status bar hidden.
  auto window = std::make_shared<qvt::ui::Window>(qvt::ui::Rect(0, 0, 320, 568));
  auto root = std::make_shared<qvt::ui::View>(qvt::ui::Rect(0, 0, 568, 320));
  root->SetTransform(qvt::ui::Transform::Rotation(std::numbers::pi / 2));
  root->SetCenter(window->bounds().Center());
  window->AddSubview(root);
  auto host = std::make_shared<qvt::ui::GLHostView>(root->bounds());
  root->AddSubview(host);
  qvt::ui::Application::Shared().SetStatusBarHidden(true);
  qvt::LiveVideoSink sink(loop, qvt::ui::Screen::Main(), qvt::Bundle::Main());
  sink.Show(qvt::LiveVideoSink::kCameraChannel, host);
  std::string error;
  auto desktop = qvt::ui::DesktopWindow::Open(window, {scale, "bench", {}, gl}, &error);
  if (!desktop) {
    std::printf("live view CPU: %s\n", error.c_str());
    return 1;
  }
  if (gl == qvt::ui::WindowGL::kOn && !desktop->draws_with_gl()) {
    std::printf("live view CPU: no GL window (%s)\n", desktop->gl_error().c_str());
    return 1;
  }
  // Taking turns, the least of each: a busy machine only adds.
  constexpr int kRounds = 3;
  double alone = 1e9, live = 1e9, alone_main = 0, live_main = 0;
  for (int round = 0; round < kRounds; ++round) {
    double main = 0;
    if (const double used = RunLive(frames, seconds / kRounds, nullptr, loop, &alone_pictures, &main); used < alone) {
      alone = used;
      alone_main = main;
    }
    // The window looks at its picture only while the live view runs.
    desktop->Start(loop);
    if (const double used = RunLive(frames, seconds / kRounds, &sink, loop, &live_pictures, &main); used < live) {
      live = used;
      live_main = main;
    }
    desktop->Stop();
  }
  // The window's own looks at the tree (60 a second), with no picture
  // coming.
  double idle_main = 0;
  {
    uint64_t ignored = 0;
    desktop->Start(loop);
    RunLive(frames, seconds / kRounds, nullptr, loop, &ignored, &idle_main);
    desktop->Stop();
  }
  // The floor under any window's frames on this machine: a bare SDL window
  // of the same size presenting its unchanged pixels 25 times a second
  // (the events taken, a wake-up and a present each).
  double bare_main = -1;
  if (!desktop->draws_with_gl()) {
    SDL_Window* bare = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        desktop->renderer().width(), desktop->renderer().height(), 0);
    if (bare && SDL_GetWindowSurface(bare)) {
      qvt::Timer present = loop.ScheduleTimer(std::chrono::milliseconds(40), true, [bare] {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        SDL_UpdateWindowSurface(bare);
      });
      uint64_t ignored = 0;
      RunLive(frames, seconds / kRounds, nullptr, loop, &ignored, &bare_main);
      present.Invalidate();
    }
    if (bare) SDL_DestroyWindow(bare);
  }
  std::printf("\nLive view, 1280x720 H.264 at 25 fps, %d turns of %.1f s each, in the SDL window (%dx%d pixels)%s%s\n",
              kRounds, seconds / kRounds, desktop->renderer().width(), desktop->renderer().height(),
              desktop->draws_with_gl() ? ", drawn with GL by " : "", desktop->gl_renderer().c_str());
  std::printf("%-40s %12s %12s %8s\n", "process CPU ms a second", "live view", "decoder", "ratio");
  std::printf("%-40s %12.1f %12.1f %8.2f\n", "decode + show in the window", 1000 * live, 1000 * alone,
              alone > 0 ? live / alone : 0);
  // Where it goes: the main thread (loop, window, picture's way) and the
  // rest (the decoder's threads, the hand-off).
  std::printf("%-40s %12.1f %12.1f %8.2f\n", "  main thread", 1000 * live_main, 1000 * alone_main,
              alone > 0 ? (live_main - alone_main) / alone : 0);
  std::printf("%-40s %12.1f %12s %8.2f\n", "    of which the window with no picture", 1000 * idle_main, "-",
              alone > 0 ? (idle_main - alone_main) / alone : 0);
  if (bare_main >= 0) {
    std::printf("%-40s %12.1f %12s %8.2f\n", "  bare SDL window, 25 presents a second", 1000 * bare_main, "-",
                alone > 0 ? (bare_main - alone_main) / alone : 0);
  }
  std::printf("%-40s %12.1f %12.1f %8.2f\n", "  the other threads", 1000 * (live - live_main),
              1000 * (alone - alone_main), alone > 0 ? (live - live_main - alone + alone_main) / alone : 0);
  std::printf(
      "(pictures decoded: %llu live, %llu alone; window looks %lld, presents %lld, %lld of them painting nothing "
      "under the picture; conversions %llu, skipped %llu)\n",
      static_cast<unsigned long long>(live_pictures), static_cast<unsigned long long>(alone_pictures),
      static_cast<long long>(desktop->looks()), static_cast<long long>(desktop->presents()), static_cast<long long>(desktop->renderer().partial_renders()),
      static_cast<unsigned long long>(host->conversions()), static_cast<unsigned long long>(host->pictures_skipped()));
  if (desktop->draws_with_gl()) {
    std::printf("(with GL: pictures uploaded %lld, pictures of the tree uploaded %lld)\n",
                static_cast<long long>(desktop->pictures_uploaded()),
                static_cast<long long>(desktop->trees_uploaded()));
  }
  // What of the difference is the picture's own way, measured alone: the
  // scaling to the turned window's size, the turn and the conversion into
  // its pixels, and the decoder thread's copy into the picture slot.
  if (!desktop->draws_with_gl() && !only) {
    // The window is upright, the picture turned: it is as tall as the
    // window is wide.
    const int w = desktop->renderer().height(), h = desktop->renderer().width();
    const auto in = *qvt::I420Layout::For(1280, 720);
    const auto out = *qvt::I420Layout::For(w, h);
    const auto turned = *qvt::I420Layout::For(h, w);
    const auto picture = bench::CameraPicture(in, 9);
    std::vector<uint8_t> scaled(out.total), turned_planes(turned.total), pixels(static_cast<size_t>(w) * h * 4),
        copy(in.total);
    qvt::ui::I420Scaler scaler;
    const auto picture_way = [&] {
      scaler.Scale(picture.data(), 1280, picture.data() + in.u_offset, in.chroma_width, picture.data() + in.v_offset,
                   in.chroma_width, 1280, 720, scaled.data(), w, scaled.data() + out.u_offset, out.chroma_width,
                   scaled.data() + out.v_offset, out.chroma_width, w, h);
      libyuv::I420Rotate(scaled.data(), w, scaled.data() + out.u_offset, out.chroma_width,
                         scaled.data() + out.v_offset, out.chroma_width, turned_planes.data(), h,
                         turned_planes.data() + turned.u_offset, turned.chroma_width,
                         turned_planes.data() + turned.v_offset, turned.chroma_width, w, h, libyuv::kRotate90);
      libyuv::J420ToARGB(turned_planes.data(), h, turned_planes.data() + turned.u_offset, turned.chroma_width,
                         turned_planes.data() + turned.v_offset, turned.chroma_width, pixels.data(), h * 4, h, w);
    };
    const auto [convert, hand_off] = bench::MsPerRun(
        picture_way,
        [&] { std::memcpy(copy.data(), picture.data(), in.total); }, 0.3);
    // The same way with the caches cold, as the live view meets it after
    // 40 ms of decoding: a sweep through more memory than the caches hold
    // before each run, untimed; the median run.
    double cold = 0;
    {
      std::vector<uint8_t> sweep(64 << 20);
      std::vector<double> runs;
      for (int run = 0; run < 31; ++run) {
        std::memset(sweep.data(), run, sweep.size());
        const auto start = std::chrono::steady_clock::now();
        picture_way();
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
      std::nth_element(runs.begin(), runs.begin() + 15, runs.end());
      cold = runs[15];
    }
    const double extra = 1000 * (live - alone);
    std::printf("%-40s %12.1f %12s %8.2f\n", "  of which: scale + turn + convert, alone", 25 * convert, "-",
                25 * convert / (1000 * alone));
    std::printf("%-40s %12.1f %12s %8.2f\n", "  the same, caches cold", 25 * cold, "-", 25 * cold / (1000 * alone));
    std::printf("%-40s %12.1f %12s %8.2f\n", "  of which: hand-off copy, alone", 25 * hand_off, "-",
                25 * hand_off / (1000 * alone));
    std::printf("%-40s %12.1f %12s %8.2f\n", "  the rest (window frame, present, loop)",
                extra - 25 * (convert + hand_off), "-", (extra - 25 * (convert + hand_off)) / (1000 * alone));
  }
  host->SetGLView(nullptr);
  sink.TearDown();
  desktop.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0.5, window_seconds = 0, scale = 2;
  bool only_window = false;
  auto gl = qvt::ui::WindowGL::kOff;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gl") == 0) {
      gl = qvt::ui::WindowGL::kOn;
    } else if (std::strcmp(argv[i], "--only-window") == 0) {
      only_window = true;
    } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::clamp(std::atof(argv[++i]), 1.0, 4.0);
    } else if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc) {
      window_seconds = std::max(1.0, std::atof(argv[++i]));
    } else {
      seconds = std::max(0.05, std::atof(argv[i]));
    }
  }

  if (only_window) return window_seconds > 0 ? WindowCpu(window_seconds, gl, scale, true) : 0;
  std::printf("Live picture to window-ready pixels, ms a picture (best of 7, taking turns)\n");
  std::printf("%-8s %-44s %10s %10s %8s\n", "size", "what", "ours", "libyuv", "ratio");
  for (const auto& [w, h, name] : {std::tuple{1280, 720, "720p"}, std::tuple{1920, 1080, "1080p"}}) {
    ViewOnly view(w, h);
    LibyuvAlone alone(w, h);
    const auto [ours, ref] = bench::MsPerRun([&] { view.Paint(); }, [&] { alone.Convert(); }, seconds);
    std::printf("%-8s %-44s %10.3f %10.3f %8.2f\n", name, "video view: picture to window pixels", ours, ref,
                ours / ref);
  }
  for (const auto& [w, h, name] : {std::tuple{1280, 720, "720p"}, std::tuple{1920, 1080, "1080p"}}) {
    Scene scene(w, h, 1, w, h);
    LibyuvAlone alone(w, h);
    const auto [ours, ref] = bench::MsPerRun(
        [&] {
          scene.Deliver();
          scene.Frame();
        },
        [&] { alone.Convert(); }, seconds);
    std::printf("%-8s %-44s %10.3f %10.3f %8.2f\n", name, "hand-off + window frame / conversion alone", ours, ref,
                ours / ref);
  }

  std::printf("\nScaling a picture down, ms a picture: the video view's scaler against libyuv's bilinear one\n");
  std::printf("%-44s %10s %10s %8s\n", "", "ours", "libyuv", "ratio");
  for (const auto& [w, h, dw, dh, name] :
       {std::tuple{1280, 720, 1136, 640, "720p into the window at 2x"},
        std::tuple{1280, 720, 568, 320, "720p into a grid's tile at 2x"}}) {
    const auto in = *qvt::I420Layout::For(w, h);
    const auto out = *qvt::I420Layout::For(dw, dh);
    const auto picture = bench::CameraPicture(in, 4);
    std::vector<uint8_t> a(out.total), b(out.total);
    qvt::ui::I420Scaler scaler;
    const auto [ours, ref] = bench::MsPerRun(
        [&] {
          scaler.Scale(picture.data(), w, picture.data() + in.u_offset, in.chroma_width, picture.data() + in.v_offset,
                       in.chroma_width, w, h, a.data(), dw, a.data() + out.u_offset, out.chroma_width,
                       a.data() + out.v_offset, out.chroma_width, dw, dh);
        },
        [&] {
          libyuv::I420Scale(picture.data(), w, picture.data() + in.u_offset, in.chroma_width,
                            picture.data() + in.v_offset, in.chroma_width, w, h, b.data(), dw,
                            b.data() + out.u_offset, out.chroma_width, b.data() + out.v_offset, out.chroma_width, dw,
                            dh, libyuv::kFilterBilinear);
        },
        seconds);
    std::printf("%-44s %10.3f %10.3f %8.2f\n", name, ours, ref, ours / ref);
  }

  std::printf("\nFour-view grid, ms a window frame of 1280x720 (a new picture in every view)\n");
  std::printf("%-24s %18s %18s %8s\n", "frame", "4 tiles 640x360", "1 view 1280x720", "ratio");
  {
    Scene four(1280, 720, 2, 640, 360);
    Scene one(1280, 720, 1, 1280, 720);
    const auto [a, b] = bench::MsPerRun(
        [&] {
          four.Deliver();
          four.Frame();
        },
        [&] {
          one.Deliver();
          one.Frame();
        },
        seconds);
    std::printf("%-24s %18.3f %18.3f %8.2f\n", "hand-off + window frame", a, b, a / b);
  }

  if (window_seconds > 0) return WindowCpu(window_seconds, gl, scale, false);
  return 0;
}
