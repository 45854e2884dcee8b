// Media that tests, benchmarks and simulated devices generate on the spot:
// synthetic pictures, H.264 clips from libx264 (through libavcodec), JPEG
// pictures from libjpeg-turbo, sine-wave PCM, WAV reading and picture and
// signal quality measures. Written from the device's side: the frame header
// is serialised here on its own, not through the client's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvt::fixtures {

// A planar YUV picture whose chroma is subsampled by h_sub x v_sub
// (2x2: 4:2:0, 2x1: 4:2:2, 1x1: 4:4:4).
struct Planes {
  int width = 0;
  int height = 0;
  int chroma_width = 0;
  int chroma_height = 0;
  std::vector<uint8_t> y, u, v;

  // Y, U, V one after another (I420 when the chroma is 4:2:0).
  std::vector<uint8_t> Packed() const;
};

// A moving test scene: smooth gradients, a bright square that moves with
// `index` and a fine texture. Chroma is sampled from smooth functions at
// each chroma sample's centre, so different samplings of one scene agree.
Planes MakeTestPlanes(int width, int height, int index, int h_sub = 2, int v_sub = 2);
// The same scene as packed I420.
std::vector<uint8_t> MakeTestI420(int width, int height, int index);
// A panorama camera's picture: a scene seen through an equidistant
// 180-degree fisheye whose image circle touches the shorter edges. The
// scene is a colour wheel by the azimuth with dark grid lines every 30
// degrees around the axis and every 15 degrees off it (straight lines once
// unwarped onto a cylinder); dark outside the circle. It turns with
// `index`. 4:2:0.
Planes MakeFisheyePlanes(int width, int height, int index);

struct H264ClipOptions {
  int width = 640;
  int height = 360;
  int frames = 30;
  int gop = 10;                       // frames from one I-frame to the next
  int fps = 15;
  bool repeat_parameter_sets = true;  // SPS and PPS in front of every I-frame
  int slices = 1;                     // slices per picture
  bool fisheye = false;               // MakeFisheyePlanes instead of the test scene
  int crf = 20;
  const char* preset = "ultrafast";
};

struct EncodedFrame {
  bool key = false;
  std::vector<uint8_t> payload;  // Annex B
};

// Encodes MakeTestI420(width, height, i) for i = 0 .. frames-1 with libx264:
// baseline-like, no B-frames. Without repeated parameter sets, SPS and PPS
// lead the first I-frame only. Empty when the encoder is missing.
std::vector<EncodedFrame> EncodeH264Clip(const H264ClipOptions& options);
// The same with the other options at their defaults.
std::vector<EncodedFrame> EncodeH264Clip(int width, int height, int frames, int gop = 10);

// A frame as a device sends it: the 32-byte little-endian header (magic
// 0xA815AA55, type, time stamp, frame number, payload length) and payload.
std::vector<uint8_t> MakeMediaFrame(uint8_t type, const uint8_t* payload, size_t size,
                                    uint32_t frame_number = 0, uint32_t milliseconds = 0);
inline std::vector<uint8_t> MakeMediaFrame(uint8_t type, const std::vector<uint8_t>& payload,
                                           uint32_t frame_number = 0, uint32_t milliseconds = 0) {
  return MakeMediaFrame(type, payload.data(), payload.size(), frame_number, milliseconds);
}

// A baseline JPEG of `planes`, its sampling taken from the chroma size.
// Empty on failure.
std::vector<uint8_t> EncodeJpeg(const Planes& planes, int quality = 90);
// Decodes a JPEG into its own planes (its own sampling). False on failure.
bool DecodeJpeg(const std::vector<uint8_t>& jpeg, Planes* out, int* h_sub = nullptr, int* v_sub = nullptr);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Peak signal-to-noise ratio of 8-bit samples, in dB (99 for identical).
double Psnr(const uint8_t* a, const uint8_t* b, size_t count);
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// `count` samples of amplitude * sin(2 pi f t) at `rate` Hz.
std::vector<int16_t> SinePcm(double frequency, double amplitude, size_t count, int rate = 8000);
// IMA ADPCM as the devices send it: 4-bit codes, high nibble first, the
// coder state starting from zero for every block, and the devices' delta
// (code x step / 4 + step / 8). `count` samples give (count + 1) / 2 bytes.
std::vector<uint8_t> AdpcmEncodeBlock(const int16_t* samples, size_t count);

// Signal-to-noise ratio of `test` against `reference`, in dB.
double SnrDb(const int16_t* reference, const int16_t* test, size_t count);

struct Wav {
  int sample_rate = 0;
  int channels = 0;
  int bits = 0;
  std::vector<int16_t> samples;  // interleaved
};
// Reads a 16-bit PCM WAV file (RIFF, WAVE_FORMAT_PCM or EXTENSIBLE). False
// when it is not one.
bool ReadWav(const std::string& path, Wav* wav);

// Points OpenAL Soft at its wave-file back end through a config file in
// `dir` (ALSOFT_CONF, read once per process): `rate` Hz mono 16-bit output
// with nothing that would change a sample, written in real time. Returns
// the path of the WAV file it writes while a device is open.
std::string UseOpenAlWaveFile(const std::string& dir, int rate, int period_size = 256);

}  // namespace qvt::fixtures
