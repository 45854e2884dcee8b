// H.264 decoding speed of the media engine's decoder against libavcodec
// driven directly, on the same generated 720p clip in one run:
//   reference  libavcodec as `ffmpeg -benchmark` drives it (frame and slice
//              threads, pictures left in the decoder's own buffers)
//   same setup libavcodec with our settings (low delay, slice threads only)
//   ours       CVideoDecodeH264: frame queue, decode thread, I420 copy-out
//              and picture callback
// Prints frames per second and the ratios.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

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

// Decodes every packet with libavcodec directly; returns seconds, or -1.
double DecodeDirect(const std::vector<fx::EncodedFrame>& clip, bool like_ffmpeg, int* pictures) {
  AVCodecContext* ctx = nullptr;
  if (like_ffmpeg) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 0;  // ffmpeg's default: automatic, frame and slice threads
    if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  } else {
    ctx = OpenLowDelayDecoder(AV_CODEC_ID_H264, "H264");
  }
  if (!ctx) return -1;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  std::vector<std::vector<uint8_t>> padded;
  for (const auto& f : clip) {
    padded.emplace_back(f.payload);
    padded.back().resize(f.payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  }
  int count = 0;
  const auto start = Clock::now();
  for (size_t i = 0; i < clip.size(); ++i) {
    count += std::max(0, DecodePacket(ctx, packet, frame, padded[i].data(), static_cast<int>(clip[i].payload.size()),
                                      [](const AVFrame*) {}));
  }
  count += std::max(0, DecodePacket(ctx, packet, frame, nullptr, 0, [](const AVFrame*) {}));
  const auto end = Clock::now();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  *pictures = count;
  return Seconds(start, end);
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
// I-frame (an I-frame empties the queue). Returns seconds, or -1.
double DecodeOurs(const std::vector<fx::EncodedFrame>& clip, int* pictures) {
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
  const auto start = Clock::now();
  for (size_t i = 0; i < frames.size(); ++i) {
    const size_t must_have = clip[i].key ? i : (i > kWindow ? i - kWindow : 0);
    if (!counter.WaitFor(must_have)) return -1;
    while (decoder.InputData(frames[i].data(), static_cast<int>(frames[i].size())) == 0) {
      if (!counter.WaitFor(std::min(i, counter.pictures + 1))) return -1;
    }
  }
  if (!counter.WaitFor(frames.size())) return -1;
  const auto end = Clock::now();
  decoder.Stop();
  *pictures = static_cast<int>(counter.pictures);
  return Seconds(start, end);
}

}  // namespace

int main(int argc, char** argv) {
  const int frame_count = argc > 1 ? std::max(30, atoi(argv[1])) : 300;
  const int runs = 3;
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

  double best[3] = {1e9, 1e9, 1e9};
  const char* names[3] = {"libavcodec, ffmpeg -benchmark setup", "libavcodec, our setup (low delay)",
                          "CVideoDecodeH264 (queue, thread, I420 copy)"};
  for (int run = 0; run < runs; ++run) {
    int pictures[3] = {};
    const double t[3] = {DecodeDirect(clip, true, &pictures[0]), DecodeDirect(clip, false, &pictures[1]),
                         DecodeOurs(clip, &pictures[2])};
    for (int k = 0; k < 3; ++k) {
      if (t[k] < 0 || pictures[k] != frame_count) {
        fprintf(stderr, "%s: decoded %d of %d pictures\n", names[k], pictures[k], frame_count);
        return 1;
      }
      best[k] = std::min(best[k], t[k]);
    }
  }
  printf("\nbest of %d runs, %d frames of 1280x720:\n", runs, frame_count);
  for (int k = 0; k < 3; ++k) printf("  %-46s %8.1f fps\n", names[k], frame_count / best[k]);
  printf("\nours / ffmpeg -benchmark setup: %.2f\n", best[0] / best[2]);
  printf("ours / same setup direct:       %.2f\n", best[1] / best[2]);
  return 0;
}
