// MP4 recording of a 1080p stream with audio, as the live view records it:
// a play instance decodes the video and records video and audio at once.
//   reference  libavformat and libavcodec driven directly on one thread, the
//              way `ffmpeg -c:v copy -c:a aac` muxes (Annex B handed to the
//              muxer, AAC encoded in line), no queue; fragmented at each key
//              frame as the recordings are (`-movflags frag_keyframe+...`),
//              and plain (the index written at the end) for comparison
//   flat out   the play instance fed as fast as it takes frames; the stop
//              (which writes everything queued) ends the clock
//   real time  the play instance fed at the stream's own pace
// Prints the realtime factor of each, the ratio against the reference, the
// writer queue's high-water mark and the frames the recorder dropped.
//   bench_media_record [seconds] [keep.mp4]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "sdk/common/media_frame.h"
#include "sdk/media/adpcm.h"
#include "sdk/media/h264_nal.h"
#include "sdk/media/stream_play.h"
#include "testing/peers/media_fixtures/media_fixtures.h"

namespace {

namespace fx = qvt::fixtures;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 25;

struct StreamFrame {
  double at_seconds;
  bool audio;
  bool key;
  std::vector<uint8_t> frame;  // header and payload
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Video and audio in the order of their time stamps, as a device sends them.
std::vector<StreamFrame> MakeStream(const std::vector<fx::EncodedFrame>& clip, double seconds) {
  std::vector<StreamFrame> stream;
  const std::vector<int16_t> tone = fx::SinePcm(440.0, 8000.0, static_cast<size_t>(seconds * 8000) + 1024);
  size_t audio = 0;
  for (size_t v = 0; v < clip.size(); ++v) {
    const double t = static_cast<double>(v) / kFps;
    while (static_cast<double>(audio * 1024) / 8000 <= t && (audio + 1) * 1024 <= tone.size()) {
      uint8_t adpcm[512];
      AdpcmEncodeBlock(tone.data() + audio * 1024, 1024, adpcm);
      stream.push_back({static_cast<double>(audio * 1024) / 8000, true, false,
                        fx::MakeMediaFrame(kFrameAudio, adpcm, sizeof adpcm)});
      ++audio;
    }
    stream.push_back({t, false, clip[v].key,
                      fx::MakeMediaFrame(clip[v].key ? kFrameH264I : kFrameH264P, clip[v].payload)});
  }
  return stream;
}

// The fragment layout of the recordings, cut by the muxer at key frames.
constexpr char kFragmented[] = "frag_keyframe+empty_moov+delay_moov+default_base_moof";

// The reference: one thread, no queue. Returns seconds, or -1.
double RecordDirect(const std::vector<StreamFrame>& stream, const std::string& path, const char* movflags) {
  const auto start = Clock::now();
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "mp4", path.c_str()) < 0) return -1;
  const uint8_t* first = stream[0].audio ? stream[1].frame.data() : stream[0].frame.data();
  const uint32_t first_len = ReadMediaFrameHeader(first).len;
  const KeyFrameInfo info = ScanKeyFrame(first + 32, first_len);
  std::vector<uint8_t> annexb = {0, 0, 0, 1};
  annexb.insert(annexb.end(), info.sps, info.sps + info.sps_size);
  annexb.insert(annexb.end(), {0, 0, 0, 1});
  annexb.insert(annexb.end(), info.pps, info.pps + info.pps_size);

  AVStream* video = avformat_new_stream(oc, nullptr);
  video->time_base = AVRational{1, 90000};
  video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  video->codecpar->codec_id = AV_CODEC_ID_H264;
  video->codecpar->width = kWidth;
  video->codecpar->height = kHeight;
  video->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(annexb.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  memcpy(video->codecpar->extradata, annexb.data(), annexb.size());
  video->codecpar->extradata_size = static_cast<int>(annexb.size());

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  AVCodecContext* aac = avcodec_alloc_context3(codec);
  aac->sample_rate = 8000;
  aac->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&aac->ch_layout, 1);
  aac->bit_rate = 24000;
  aac->time_base = AVRational{1, 8000};
  aac->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(aac, codec, nullptr) < 0) return -1;
  AVStream* sound = avformat_new_stream(oc, nullptr);
  avcodec_parameters_from_context(sound->codecpar, aac);
  sound->time_base = AVRational{1, 8000};
  AVDictionary* options = nullptr;
  if (movflags) av_dict_set(&options, "movflags", movflags, 0);
  const bool opened = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, &options) >= 0;
  av_dict_free(&options);
  if (!opened) return -1;

  AVFrame* pcm = av_frame_alloc();
  pcm->format = AV_SAMPLE_FMT_FLTP;
  pcm->nb_samples = aac->frame_size;
  pcm->sample_rate = 8000;
  av_channel_layout_copy(&pcm->ch_layout, &aac->ch_layout);
  av_frame_get_buffer(pcm, 0);
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(aac, packet) == 0) {
      packet->stream_index = 1;
      av_packet_rescale_ts(packet, aac->time_base, sound->time_base);
      av_write_frame(oc, packet);
      av_packet_unref(packet);
    }
  };
  int64_t video_index = 0, audio_pts = 0;
  for (const StreamFrame& f : stream) {
    const uint32_t len = ReadMediaFrameHeader(f.frame.data()).len;
    if (f.audio) {
      int16_t samples[1024];
      AdpcmDecodeBlock(f.frame.data() + 32, len, samples);
      av_frame_make_writable(pcm);
      float* plane = reinterpret_cast<float*>(pcm->data[0]);
      for (int i = 0; i < 1024; ++i) plane[i] = samples[i] / 32768.0f;
      pcm->pts = audio_pts;
      audio_pts += 1024;
      avcodec_send_frame(aac, pcm);
      drain();
    } else {
      packet->data = const_cast<uint8_t*>(f.frame.data() + 32);
      packet->size = static_cast<int>(len);
      packet->stream_index = 0;
      packet->pts = packet->dts = video_index++ * (90000 / kFps);
      packet->duration = 90000 / kFps;
      packet->flags = f.key ? AV_PKT_FLAG_KEY : 0;
      av_packet_rescale_ts(packet, AVRational{1, 90000}, video->time_base);
      av_write_frame(oc, packet);
      packet->data = nullptr;
      packet->size = 0;
    }
  }
  avcodec_send_frame(aac, nullptr);
  drain();
  av_write_trailer(oc);
  avio_closep(&oc->pb);
  avformat_free_context(oc);
  av_packet_free(&packet);
  av_frame_free(&pcm);
  avcodec_free_context(&aac);
  return Seconds(start, Clock::now());
}

struct OursResult {
  double seconds = -1;
  double create_seconds = 0;  // the call that made the file: size probe, header
  double stop_seconds = 0;    // the stop: writes what is queued, the AAC tail and the index
  RecorderStats stats;
  int stop_result = 0;
};

// Through a play instance that decodes and records, as the live view does.
OursResult RecordOurs(const std::vector<StreamFrame>& stream, const std::string& path, bool paced) {
  OursResult r;
  CNetStreamPlay play(kPlayerVideoH264, 1 /* no audio decoder: only the recorder takes audio */);
  play.StartVideo();
  if (play.StartRecord(path.c_str(), kWidth, kHeight, kFps) != 1) return r;
  const auto start = Clock::now();
  for (const StreamFrame& f : stream) {
    if (paced) std::this_thread::sleep_until(start + std::chrono::duration<double>(f.at_seconds));
    const auto before = Clock::now();
    play.InputData(f.frame.data(), static_cast<int>(f.frame.size()));
    if (f.key && r.create_seconds == 0) r.create_seconds = Seconds(before, Clock::now());
  }
  const auto stop = Clock::now();
  r.stop_result = play.StopRecord();
  r.seconds = Seconds(start, Clock::now());
  r.stop_seconds = Seconds(stop, Clock::now());
  r.stats = play.RecordStats();
  return r;
}

void PrintOurs(const char* name, const OursResult& r, double media_seconds, double reference) {
  const RecorderStats& s = r.stats;
  printf("  %-10s %7.2f s  %7.1fx realtime", name, r.seconds, media_seconds / r.seconds);
  if (reference > 0) {
    const double steady = r.seconds - r.create_seconds;
    printf("  (%.2f of the reference's speed; %.2f without the one-off size probe)", reference / r.seconds,
           reference / steady);
  }
  printf("\n             file creation %.1f ms, stop %.1f ms\n", r.create_seconds * 1e3, r.stop_seconds * 1e3);
  printf("             queue high water %d of %d bytes (%.1f%%), dropped: %llu video, %llu audio;"
         " written: %lld video samples, %lld AAC packets, %lld bytes\n",
         s.queue_high_water, s.queue_capacity, 100.0 * s.queue_high_water / std::max(1, s.queue_capacity),
         static_cast<unsigned long long>(s.video_dropped), static_cast<unsigned long long>(s.audio_dropped),
         static_cast<long long>(s.video_samples), static_cast<long long>(s.audio_packets),
         static_cast<long long>(s.written_bytes));
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(2.0, atof(argv[1])) : 10.0;
  const std::string keep = argc > 2 ? argv[2] : "";
  fx::H264ClipOptions o;
  o.width = kWidth;
  o.height = kHeight;
  o.fps = kFps;
  o.frames = static_cast<int>(seconds * kFps);
  o.gop = 2 * kFps;
  o.preset = "veryfast";
  printf("encoding %.0f s of %dx%d at %d fps (GOP %d, libx264 %s)...\n", seconds, o.width, o.height, o.fps, o.gop,
         o.preset);
  const auto clip = fx::EncodeH264Clip(o);
  if (static_cast<int>(clip.size()) != o.frames) {
    fprintf(stderr, "clip generation failed (%zu frames)\n", clip.size());
    return 1;
  }
  const auto stream = MakeStream(clip, seconds);
  size_t video_bytes = 0, audio_frames = 0;
  for (const auto& f : stream) {
    if (f.audio) {
      ++audio_frames;
    } else {
      video_bytes += f.frame.size() - 32;
    }
  }
  printf("stream: %zu video frames (%.1f Mbit/s), %zu ADPCM audio frames\n\n", clip.size(),
         video_bytes * 8.0 / 1e6 / seconds, audio_frames);

  char dir[] = "/tmp/qvt-record-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string path = std::string(dir) + "/out.mp4";
  double reference = 1e9, plain = 1e9;
  OursResult flat;
  flat.seconds = 1e9;
  for (int run = 0; run < 3; ++run) {
    const double t = RecordDirect(stream, path, kFragmented);
    const double p = RecordDirect(stream, path, nullptr);
    if (t < 0 || p < 0) {
      fprintf(stderr, "reference recording failed\n");
      return 1;
    }
    reference = std::min(reference, t);
    plain = std::min(plain, p);
    const OursResult r = RecordOurs(stream, path, false);
    if (r.seconds < 0 || r.stop_result != 1) {
      fprintf(stderr, "recording failed\n");
      return 1;
    }
    if (r.seconds < flat.seconds) flat = r;
  }
  printf("best of 3, %.0f s of media:\n", seconds);
  printf("  %-10s %7.2f s  %7.1fx realtime  (plain, index at the end: %.2f s, %.1fx)\n", "reference", reference,
         seconds / reference, plain, seconds / plain);
  PrintOurs("flat out", flat, seconds, reference);
  const OursResult paced = RecordOurs(stream, path, true);
  PrintOurs("real time", paced, seconds, 0);
  if (!keep.empty()) {
    if (rename(path.c_str(), keep.c_str()) == 0) printf("\nrecording kept at %s\n", keep.c_str());
  }
  std::string cleanup = std::string("rm -rf ") + dir;
  return std::system(cleanup.c_str()) == 0 && paced.stop_result == 1 ? 0 : 1;
}
