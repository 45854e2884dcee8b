// H.264 decoding speed of the media engine's decoder against libavcodec
// driven directly, on the same generated 720p clip in one run:
//   reference  libavcodec as `ffmpeg -benchmark` drives it (frame and slice
//              threads, pictures left in the decoder's own buffers)
//   same setup libavcodec with our settings (low delay, as many slice
//              threads as our decoder takes for the picture size), pictures
//              left in the decoder's own buffers
//   ours       CVideoDecodeH264: frame queue, decode thread, pictures handed
//              on as I420 to the picture callback
// The three take turns, run after run. Prints pictures per second (the
// best run's wall time) and the process's CPU milliseconds per picture
// (the best run's), which a busy machine disturbs less, and the ratios.
//
//   bench_media_decode [frames, default 300] [runs, default 5]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <time.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "sdk/common/media_frame.h"
#include "sdk/media/av_decoder.h"
#include "sdk/media/video_decode.h"
#include "testing/peers/media_fixtures/media_fixtures.h"

namespace {

namespace fx = qvt::fixtures;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// CPU seconds of every thread of the process so far.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall and CPU seconds of one run; wall < 0 when the run failed.
struct Run {
  double wall = -1;
  double cpu = 0;
};

// Decodes every packet with libavcodec directly.
Run DecodeDirect(const std::vector<fx::EncodedFrame>& clip, bool like_ffmpeg, int threads, int* pictures) {
  AVCodecContext* ctx = nullptr;
  if (like_ffmpeg) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 0;  // ffmpeg's default: automatic, frame and slice threads
    if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  } else {
    ctx = OpenLowDelayDecoder(AV_CODEC_ID_H264, "H264", threads);
  }
  if (!ctx) return {};
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  std::vector<std::vector<uint8_t>> padded;
  for (const auto& f : clip) {
    padded.emplace_back(f.payload);
    padded.back().resize(f.payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  }
  int count = 0;
  const double cpu = ProcessCpuSeconds();
  const auto start = Clock::now();
  for (size_t i = 0; i < clip.size(); ++i) {
    count += std::max(0, DecodePacket(ctx, packet, frame, padded[i].data(), static_cast<int>(clip[i].payload.size()),
                                      [](const AVFrame*) {}));
  }
  count += std::max(0, DecodePacket(ctx, packet, frame, nullptr, 0, [](const AVFrame*) {}));
  const Run run{Seconds(start, Clock::now()), ProcessCpuSeconds() - cpu};
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  *pictures = count;
  return run;
}

struct Counter {
  std::mutex mutex;
  std::condition_variable changed;
  size_t pictures = 0;
  static void Callback(const uint8_t*, int, int, void* context) {
    auto* self = static_cast<Counter*>(context);
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->pictures;
    self->changed.notify_all();
  }
  // Waits until at least `n` pictures came; false after 30 s.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return pictures >= n; });
  }
};

// Feeds the clip through CVideoDecodeH264 as a connection would, keeping at
// most `window` frames ahead of the decoder and letting it drain before each
// I-frame (an I-frame empties the queue). `laid_out` gets the pictures the
// decoder had to copy into the I420 layout.
Run DecodeOurs(const std::vector<fx::EncodedFrame>& clip, int* pictures, uint64_t* laid_out) {
  std::vector<std::vector<uint8_t>> frames;
  for (size_t i = 0; i < clip.size(); ++i) {
    frames.push_back(fx::MakeMediaFrame(clip[i].key ? kFrameH264I : kFrameH264P, clip[i].payload,
                                        static_cast<uint32_t>(i)));
  }
  CVideoDecodeH264 decoder;
  Counter counter;
  decoder.AllocFrameBuffer(CVideoDecode::kFrameQueueBytes);
  decoder.SetPictureCallback(&Counter::Callback, &counter);
  decoder.Start();
  constexpr size_t kWindow = 8;
  const double cpu = ProcessCpuSeconds();
  const auto start = Clock::now();
  for (size_t i = 0; i < frames.size(); ++i) {
    const size_t must_have = clip[i].key ? i : (i > kWindow ? i - kWindow : 0);
    if (!counter.WaitFor(must_have)) return {};
    while (decoder.InputData(frames[i].data(), static_cast<int>(frames[i].size())) == 0) {
      if (!counter.WaitFor(std::min(i, counter.pictures + 1))) return {};
    }
  }
  if (!counter.WaitFor(frames.size())) return {};
  const Run run{Seconds(start, Clock::now()), ProcessCpuSeconds() - cpu};
  decoder.Stop();
  *pictures = static_cast<int>(counter.pictures);
  *laid_out = decoder.pictures_laid_out();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int frame_count = argc > 1 ? std::max(30, atoi(argv[1])) : 300;
  const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
  fx::H264ClipOptions o;
  o.width = 1280;
  o.height = 720;
  o.frames = frame_count;
  o.gop = 30;
  o.fps = 25;
  o.preset = "veryfast";  // CABAC and deblocking, as camera streams have
  printf("encoding a %dx%d clip of %d frames (GOP %d, libx264 %s)...\n", o.width, o.height, o.frames, o.gop, o.preset);
  const auto clip = fx::EncodeH264Clip(o);
  if (static_cast<int>(clip.size()) != frame_count) {
    fprintf(stderr, "clip generation failed (%zu frames)\n", clip.size());
    return 1;
  }
  size_t bytes = 0;
  for (const auto& f : clip) bytes += f.payload.size();
  printf("clip: %zu bytes, %.0f kbit/s at %d fps\n", bytes, bytes * 8.0 / 1000 / (frame_count / double(o.fps)), o.fps);
  const int threads = SliceThreadsForPicture(o.width, o.height);

  Run best[3] = {{1e9, 1e9}, {1e9, 1e9}, {1e9, 1e9}};
  const char* names[3] = {"libavcodec, ffmpeg -benchmark setup", "libavcodec, our setup (low delay)",
                          "CVideoDecodeH264 (queue, thread, I420)"};
  uint64_t laid_out = 0;
  for (int run = 0; run < runs; ++run) {
    int pictures[3] = {};
    const Run r[3] = {DecodeDirect(clip, true, 0, &pictures[0]), DecodeDirect(clip, false, threads, &pictures[1]),
                      DecodeOurs(clip, &pictures[2], &laid_out)};
    for (int k = 0; k < 3; ++k) {
      if (r[k].wall < 0 || pictures[k] != frame_count) {
        fprintf(stderr, "%s: decoded %d of %d pictures\n", names[k], pictures[k], frame_count);
        return 1;
      }
      best[k].wall = std::min(best[k].wall, r[k].wall);
      best[k].cpu = std::min(best[k].cpu, r[k].cpu);
    }
  }
  printf("\nbest of %d runs, %d frames of 1280x720, our setup with %d slice thread%s:\n", runs, frame_count,
         threads, threads == 1 ? "" : "s");
  for (int k = 0; k < 3; ++k) printf("  %-46s %8.1f fps\n", names[k], frame_count / best[k].wall);
  printf("\nprocess CPU per picture, best of %d runs:\n", runs);
  for (int k = 0; k < 3; ++k) printf("  %-46s %8.3f ms\n", names[k], best[k].cpu * 1000 / frame_count);
  printf("\npictures ours copied into the I420 layout: %llu of %d\n", static_cast<unsigned long long>(laid_out),
         frame_count);
  printf("\nours / ffmpeg -benchmark setup: %.2f\n", best[0].wall / best[2].wall);
  printf("ours / same setup direct:       %.2f\n", best[1].wall / best[2].wall);
  printf("ours / same setup direct, CPU:  %.2f\n", best[1].cpu / best[2].cpu);
  return 0;
}
