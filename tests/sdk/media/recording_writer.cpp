// Records generated media through the recorder, as the live view does, as
// fast as the recorder takes it: media time is the frames' own (25 fps
// video, 8 kHz audio in blocks of 1,024 samples), so no clock is involved.
// Video and audio are offered in time order up to and including `seconds`;
// once the writer thread has written all of it the program prints
//   written <video samples> <AAC packets>
// and then closes the file ("close"), or leaves it open as a crashed app
// would: waits to be killed ("hang"; it also ends without closing when its
// standard input reaches its end or after a minute), or kills itself with
// SIGKILL ("kill").
//   recording_writer <file.mp4> <seconds> <gop frames> close|hang|kill
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sdk/common/media_frame.h"
#include "sdk/media/adpcm.h"
#include "sdk/media/mp4_encoder.h"
#include "testing/peers/media_fixtures/media_fixtures.h"

namespace {

namespace fx = qvt::fixtures;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 25;
constexpr int kAudioBlock = 1024;
constexpr int kAudioRate = 8000;

int Fail(const char* what) {
  fprintf(stderr, "recording_writer: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Fail("usage: recording_writer <file.mp4> <seconds> <gop frames> close|hang|kill");
  const std::string path = argv[1];
  const double seconds = atof(argv[2]);
  const int gop = atoi(argv[3]);
  const std::string mode = argv[4];
  if (seconds <= 0 || seconds > 60 || gop < 1 || (mode != "close" && mode != "hang" && mode != "kill")) {
    return Fail("bad arguments");
  }

  fx::H264ClipOptions o;
  o.width = kWidth;
  o.height = kHeight;
  o.fps = kFps;
  o.frames = static_cast<int>(seconds * kFps) + 1;  // the frame at `seconds` too
  o.gop = gop;
  const auto clip = fx::EncodeH264Clip(o);
  if (static_cast<int>(clip.size()) != o.frames) return Fail("clip generation failed");
  const int blocks = static_cast<int>(seconds * kAudioRate) / kAudioBlock + 1;
  const std::vector<int16_t> tone = fx::SinePcm(440.0, 8000.0, static_cast<size_t>(blocks) * kAudioBlock);

  CMP4Encoder recorder;
  if (recorder.StartRecord(path.c_str(), kWidth, kHeight, kFps) != 1) return Fail("recording not armed");
  int audio = 0;
  for (int v = 0; v < o.frames; ++v) {
    // Each audio block that starts by this frame's time goes first.
    while (audio < blocks && int64_t{audio} * kAudioBlock * kFps <= int64_t{v} * kAudioRate) {
      uint8_t adpcm[512];
      AdpcmEncodeBlock(tone.data() + static_cast<size_t>(audio) * kAudioBlock, kAudioBlock, adpcm);
      const auto frame = fx::MakeMediaFrame(kFrameAudio, adpcm, sizeof adpcm);
      if (recorder.InputFrame(frame.data(), static_cast<int>(frame.size())) <= 0) return Fail("audio refused");
      ++audio;
    }
    const auto& f = clip[static_cast<size_t>(v)];
    const auto frame = fx::MakeMediaFrame(f.key ? kFrameH264I : kFrameH264P, f.payload);
    if (recorder.InputFrame(frame.data(), static_cast<int>(frame.size())) <= 0) return Fail("video refused");
  }
  // The queue is written in order and ends with video: once every video
  // sample is in, so is everything before it.
  for (int i = 0; i < 1000 && recorder.Stats().video_samples < o.frames; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const RecorderStats stats = recorder.Stats();
  if (stats.video_samples != o.frames) return Fail("the writer did not write every frame");
  printf("written %lld %lld\n", static_cast<long long>(stats.video_samples), static_cast<long long>(stats.audio_packets));
  fflush(stdout);
  if (mode == "kill") raise(SIGKILL);
  if (mode == "hang") {
    alarm(60);
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    _exit(3);  // the file stays as it is, unclosed
  }
  if (recorder.CloseFile() != 1) return Fail("close failed");
  return 0;
}
