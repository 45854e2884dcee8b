/*
 * Generates synthetic media and quality measures for tests. YUV test and fisheye pictures are
 * built plane by plane, then packed, encoded by libx264 through libavcodec into a list of
 * EncodedFrame records, or padded into turbojpeg's plane layout to make or read a JPEG. Alongside
 * sit a device-side media frame header writer, an ADPCM block coder and a sine generator for
 * audio, PSNR and SNR measures, and a tolerant WAV reader built on ReadFileBytes. A last helper
 * writes an OpenAL Soft config file and points the process at it through the environment.
 */
#include "testing/peers/media_fixtures/media_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}
#include <turbojpeg.h>

namespace qvt::fixtures {
namespace {

// Rounds to the nearest integer and saturates to 0..255, so 220.4 gives 220 and -3 gives 0 instead
// of wrapping.
uint8_t Clamp8(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Writes v least significant byte first; p must have room for four bytes.
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The top byte is cast to uint32_t before the 24-bit shift, so it is not shifted as a signed int.
uint32_t GetLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Concatenates the planes with no padding, so the size is the sum of the three plane sizes; for
// 4:2:0 this is the I420 layout.
std::vector<uint8_t> Planes::Packed() const {
  std::vector<uint8_t> out;
  out.reserve(y.size() + u.size() + v.size());
  out.insert(out.end(), y.begin(), y.end());
  out.insert(out.end(), u.begin(), u.end());
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

Planes MakeTestPlanes(int width, int height, int index, int h_sub, int v_sub) {
  Planes p;
  p.width = width;
  p.height = height;
  // Chroma sizes round up so an odd edge keeps a sample: width 33 with h_sub 2 gives 17.
  p.chroma_width = (width + h_sub - 1) / h_sub;
  p.chroma_height = (height + v_sub - 1) / v_sub;
  p.y.resize(static_cast<size_t>(width) * height);
  p.u.resize(static_cast<size_t>(p.chroma_width) * p.chroma_height);
  p.v.resize(p.u.size());
  // The square is a quarter of the shorter side, but at least 8 pixels.
  const int square = std::max(8, std::min(width, height) / 4);
  // The corner steps 7 pixels right and 3 down per index, wrapping modulo the free room. max(1,
  // ...) avoids a zero divisor when the square fills the picture. For 640x360 the square is 90, so
  // index 100 gives sx = 700 % 550 = 150 and sy = 300 % 270 = 30.
  const int sx = (index * 7) % std::max(1, width - square);
  const int sy = (index * 3) % std::max(1, height - square);
  // The texture depends on x + 2y only: one table serves the whole picture.
  std::vector<double> texture(static_cast<size_t>(width + 2 * height));
  // The length width + 2*height covers the largest index, (width - 1) + 2(height - 1). The texture
  // has amplitude 12 and a period of about 18 samples.
  for (size_t i = 0; i < texture.size(); ++i) texture[i] = 12 * std::sin(static_cast<double>(i) * 0.35);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &p.y[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      // Luma is a base of 40, plus a horizontal ramp up to 120 and a vertical one up to 50, plus
      // the texture; inside the square all of this is replaced by 220.
      double value = 40 + 120.0 * x / width + 50.0 * y / height + texture[static_cast<size_t>(x + 2 * y)];
      if (x >= sx && x < sx + square && y >= sy && y < sy + square) value = 220;
      row[x] = Clamp8(value);
    }
  }
  // U varies along x and V along y, each at the chroma sample's centre in
  // luma coordinates.
  const double shift = index * 0.05;
  // U depends on x only, so one chroma row is computed once and copied into every row.
  std::vector<uint8_t> u_of_x(static_cast<size_t>(p.chroma_width));
  for (int cx = 0; cx < p.chroma_width; ++cx) {
    // This is the centre of the luma span that the chroma sample covers: with h_sub 2, cx 3 covers
    // luma x 6 and 7 and sits at 6.5; with h_sub 1 it is cx itself.
    const double x = cx * h_sub + (h_sub - 1) / 2.0;
    u_of_x[static_cast<size_t>(cx)] = Clamp8(128 + 60 * std::sin(2 * M_PI * x / width + shift));
  }
  for (int cy = 0; cy < p.chroma_height; ++cy) {
    const double y = cy * v_sub + (v_sub - 1) / 2.0;
    // V is constant along a chroma row, so the row is filled with one value. The index moves U's
    // phase forward and V's phase back.
    const uint8_t v = Clamp8(128 + 60 * std::cos(2 * M_PI * y / height - shift));
    const size_t at = static_cast<size_t>(cy) * p.chroma_width;
    std::copy(u_of_x.begin(), u_of_x.end(), p.u.begin() + static_cast<std::ptrdiff_t>(at));
    std::fill(p.v.begin() + static_cast<std::ptrdiff_t>(at), p.v.begin() + static_cast<std::ptrdiff_t>(at + p.chroma_width), v);
  }
  return p;
}

std::vector<uint8_t> MakeTestI420(int width, int height, int index) {
  // Uses the default 2x2 subsampling, giving width*height plus 2*chroma_width*chroma_height bytes.
  return MakeTestPlanes(width, height, index).Packed();
}

Planes MakeFisheyePlanes(int width, int height, int index) {
  Planes p;
  p.width = width;
  p.height = height;
  p.chroma_width = (width + 1) / 2;
  p.chroma_height = (height + 1) / 2;
  p.y.resize(static_cast<size_t>(width) * height);
  p.u.resize(static_cast<size_t>(p.chroma_width) * p.chroma_height);
  p.v.resize(p.u.size());
  // The image circle is centred and has a radius of half the shorter side; turn rotates the
  // azimuth by 0.02 rad per index.
  const double cx = width / 2.0, cy = height / 2.0, radius = std::min(width, height) / 2.0;
  const double turn = index * 0.02;
  // Angles at a picture point: off the axis (0 at the centre, pi/2 on the
  // circle) and around it; nothing outside the circle.
  auto angles = [&](double x, double y, double* theta, double* phi) {
    // r is the distance from the centre as a fraction of the radius. Under the equidistant mapping
    // theta grows linearly with r, reaching pi/2 at the rim.
    const double r = std::hypot(x - cx, y - cy) / radius;
    if (r > 1) return false;
    *theta = r * M_PI / 2;
    *phi = std::atan2(y - cy, x - cx) + turn;
    return true;
  };
  // Distance to the nearest grid line, in picture pixels.
  auto line = [&](double theta, double phi) {
    const double step_phi = M_PI / 6, step_theta = M_PI / 12;
    // remainder gives the signed offset to the nearest multiple of each step. Around the axis an
    // angle maps to an arc whose radius in pixels is the point's distance from the centre,
    // radius*theta/(pi/2). Off the axis, pi/2 spans the full radius.
    const double dphi = std::fabs(std::remainder(phi, step_phi)) * radius * theta / (M_PI / 2);
    const double dtheta = std::fabs(std::remainder(theta, step_theta)) * radius / (M_PI / 2);
    return std::min(dphi, dtheta);
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double theta = 0, phi = 0;
      double value = 16;
      if (angles(x + 0.5, y + 0.5, &theta, &phi)) {
        // Brightness falls from 190 at the centre as cos(3 theta). The theta > 0.05 test keeps the
        // centre, where every azimuth line meets, from going solid dark.
        value = 150 + 40 * std::cos(3 * theta);
        if (line(theta, phi) < 1.2 && theta > 0.05) value = 40;
      }
      p.y[static_cast<size_t>(y) * width + x] = Clamp8(value);
    }
  }
  for (int y = 0; y < p.chroma_height; ++y) {
    for (int x = 0; x < p.chroma_width; ++x) {
      double theta = 0, phi = 0;
      double u = 128, v = 128;
      // Pixel centres sit at +0.5, so chroma x 0, which covers luma 0 and 1, is evaluated at 1.0.
      if (angles(2 * x + 1.0, 2 * y + 1.0, &theta, &phi)) {
        // Saturation grows with theta up to 90 at theta 0.5 and stays there. U and V follow the
        // cosine and sine of the azimuth, which makes the colour wheel.
        const double saturation = 90 * std::min(1.0, 2 * theta);
        u = 128 + saturation * std::cos(phi);
        v = 128 + saturation * std::sin(phi);
      }
      const size_t at = static_cast<size_t>(y) * p.chroma_width + x;
      p.u[at] = Clamp8(u);
      p.v[at] = Clamp8(v);
    }
  }
  return p;
}

// Configures the encoder, sends one generated picture per frame and drains packets after each send
// and after the final flush. Any failure frees everything and returns an empty vector rather than
// a partial clip.
std::vector<EncodedFrame> EncodeH264Clip(const H264ClipOptions& o) {
  std::vector<EncodedFrame> out;
  // The encoder's statistics at close are noise in test and benchmark logs.
  if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  // With no libx264 the function returns empty before anything is allocated.
  if (!codec) return out;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // From here on, ok gates every step, and the frees at the end run on every later path.
  bool ok = ctx && frame && packet;
  if (ok) {
    ctx->width = o.width;
    ctx->height = o.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, o.fps};
    ctx->framerate = AVRational{o.fps, 1};
    ctx->gop_size = o.gop;
    // keyint_min equal to gop, scenecut=0 and the forced picture types below keep I-frames on
    // every gop-th frame. With no B-frames, packets come out in input order.
    ctx->keyint_min = o.gop;
    ctx->max_b_frames = 0;
    // With a global header, SPS and PPS go to extradata instead of the stream, and drain puts them
    // in front of the first key packet only.
    if (!o.repeat_parameter_sets) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(ctx->priv_data, "preset", o.preset, 0);
    av_opt_set_int(ctx->priv_data, "crf", o.crf, 0);
    char params[128];
    // snprintf bounds the string to the 128-byte buffer; a slice count below 1 becomes 1.
    snprintf(params, sizeof params, "slices=%d:scenecut=0:bframes=0", std::max(1, o.slices));
    av_opt_set(ctx->priv_data, "x264-params", params, 0);
    ok = avcodec_open2(ctx, codec, nullptr) >= 0;
  }
  if (ok) {
    frame->width = o.width;
    frame->height = o.height;
    frame->format = AV_PIX_FMT_YUV420P;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  bool first_key = true;
  // Pulls every packet that is ready now; the loop ends when receive returns nonzero, for example
  // when the encoder needs more input or has finished. The packet data is copied before
  // av_packet_unref so the packet can be reused.
  auto drain = [&] {
    while (avcodec_receive_packet(ctx, packet) == 0) {
      EncodedFrame f;
      f.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      // first_key turns false at the first key packet whether or not extradata was prepended, so
      // later I-frames carry no parameter sets.
      if (f.key && first_key && !o.repeat_parameter_sets && ctx->extradata) {
        f.payload.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
      }
      if (f.key) first_key = false;
      f.payload.insert(f.payload.end(), packet->data, packet->data + packet->size);
      out.push_back(std::move(f));
      av_packet_unref(packet);
    }
  };
  for (int i = 0; ok && i < o.frames; ++i) {
    // Gives the frame its own buffers if the encoder still references the previous ones, before
    // they are overwritten.
    ok = av_frame_make_writable(frame) >= 0;
    const Planes p = o.fisheye ? MakeFisheyePlanes(o.width, o.height, i) : MakeTestPlanes(o.width, o.height, i);
    const uint8_t* src[3] = {p.y.data(), p.u.data(), p.v.data()};
    const int widths[3] = {p.width, p.chroma_width, p.chroma_width};
    const int heights[3] = {p.height, p.chroma_height, p.chroma_height};
    for (int c = 0; c < 3; ++c) {
      for (int row = 0; row < heights[c]; ++row) {
        // Rows are copied one at a time because linesize may be larger than the plane width for
        // alignment.
        memcpy(frame->data[c] + static_cast<ptrdiff_t>(row) * frame->linesize[c],
               src[c] + static_cast<size_t>(row) * widths[c], static_cast<size_t>(widths[c]));
      }
    }
    frame->pts = i;
    frame->pict_type = (i % o.gop == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // The ok && check keeps a frame whose make_writable failed from being sent.
    ok = ok && avcodec_send_frame(ctx, frame) >= 0;
    if (ok) drain();
  }
  // A null frame starts draining, so the encoder emits the packets it still holds.
  if (ok && avcodec_send_frame(ctx, nullptr) >= 0) drain();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  // A failure part way through discards the frames already collected.
  if (!ok) out.clear();
  return out;
}

std::vector<EncodedFrame> EncodeH264Clip(int width, int height, int frames, int gop) {
  H264ClipOptions o;
  o.width = width;
  o.height = height;
  o.frames = frames;
  o.gop = gop;
  return EncodeH264Clip(o);
}

std::vector<uint8_t> MakeMediaFrame(uint8_t type, const uint8_t* payload, size_t size, uint32_t frame_number,
                                    uint32_t milliseconds) {
  // A zeroed 32-byte header: byte 5 and bytes 20..31 stay zero.
  std::vector<uint8_t> frame(32 + size, 0);
  PutLe32(&frame[0], 0xA815AA55);
  frame[4] = type;
  // The time stamp is split into the sub-second part (0..999, two little-endian bytes at 6 and 7)
  // and whole seconds at 8..11: 12345 ms gives 345 and 12.
  frame[6] = static_cast<uint8_t>(milliseconds % 1000);
  frame[7] = static_cast<uint8_t>((milliseconds % 1000) >> 8);
  PutLe32(&frame[8], milliseconds / 1000);
  PutLe32(&frame[12], frame_number);
  PutLe32(&frame[16], static_cast<uint32_t>(size));
  // Skipping the copy for size 0 lets payload be null.
  if (size) memcpy(&frame[32], payload, size);
  return frame;
}

namespace {

// turbojpeg pads planes to whole sampling units (a 33-wide 4:2:0 picture
// has a 34-wide Y plane); copies between our exact planes and its padded
// ones repeat the last column and row.
struct TjPlanes {
  std::vector<uint8_t> data[3];
  int width[3] = {}, height[3] = {};

  // Sizes each plane with turbojpeg's own plane functions for this sampling and zero-fills it.
  TjPlanes(int w, int h, int sampling) {
    for (int c = 0; c < 3; ++c) {
      width[c] = tjPlaneWidth(c, w, sampling);
      height[c] = tjPlaneHeight(c, h, sampling);
      data[c].assign(static_cast<size_t>(width[c]) * height[c], 0);
    }
  }
  // Fills the whole padded plane from an exact pw x ph plane. Clamped coordinates make the padding
  // repeat the last row and column. plane must hold pw*ph bytes.
  void From(int c, const std::vector<uint8_t>& plane, int pw, int ph) {
    for (int y = 0; y < height[c]; ++y) {
      for (int x = 0; x < width[c]; ++x) {
        data[c][static_cast<size_t>(y) * width[c] + x] =
            plane[static_cast<size_t>(std::min(y, ph - 1)) * pw + std::min(x, pw - 1)];
      }
    }
  }
  // Copies back the top-left pw x ph area and drops the padding; pw and ph must not exceed
  // width[c] and height[c].
  void To(int c, std::vector<uint8_t>* plane, int pw, int ph) const {
    plane->assign(static_cast<size_t>(pw) * ph, 0);
    for (int y = 0; y < ph; ++y) {
      memcpy(plane->data() + static_cast<size_t>(y) * pw, data[c].data() + static_cast<size_t>(y) * width[c],
             static_cast<size_t>(pw));
    }
  }
};

}  // namespace

std::vector<uint8_t> EncodeJpeg(const Planes& planes, int quality) {
  int sampling = -1;
  // The factors come from rounded-up division: 33x33 with 17x17 chroma gives 2 and 2 (4:2:0),
  // while equal sizes give 1. Any other pair leaves sampling at -1 and returns empty.
  const int hs = (planes.width + planes.chroma_width - 1) / planes.chroma_width;
  const int vs = (planes.height + planes.chroma_height - 1) / planes.chroma_height;
  if (hs == 2 && vs == 2) sampling = TJSAMP_420;
  if (hs == 2 && vs == 1) sampling = TJSAMP_422;
  if (hs == 1 && vs == 1) sampling = TJSAMP_444;
  std::vector<uint8_t> out;
  if (sampling < 0) return out;
  tjhandle tj = tjInitCompress();
  if (!tj) return out;
  TjPlanes tp(planes.width, planes.height, sampling);
  tp.From(0, planes.y, planes.width, planes.height);
  tp.From(1, planes.u, planes.chroma_width, planes.chroma_height);
  tp.From(2, planes.v, planes.chroma_width, planes.chroma_height);
  const unsigned char* src[3] = {tp.data[0].data(), tp.data[1].data(), tp.data[2].data()};
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // The strides are the padded widths from TjPlanes; width and height are the picture's own.
  if (tjCompressFromYUVPlanes(tj, src, planes.width, tp.width, planes.height, sampling, &jpeg, &size, quality, 0) == 0) {
    out.assign(jpeg, jpeg + size);
  }
  // Frees the buffer and handle whether or not compression succeeded.
  tjFree(jpeg);
  tjDestroy(tj);
  return out;
}

bool DecodeJpeg(const std::vector<uint8_t>& jpeg, Planes* out, int* h_sub, int* v_sub) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return false;
  int width = 0, height = 0, sampling = 0, colorspace = 0;
  // Only the three samplings EncodeJpeg can produce are accepted; any other, grayscale included,
  // returns false.
  bool ok = tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &width, &height, &sampling, &colorspace) == 0 &&
            (sampling == TJSAMP_420 || sampling == TJSAMP_422 || sampling == TJSAMP_444);
  if (ok) {
    // Dividing the MCU size by 8 gives the subsampling factor: 16x16 (4:2:0) gives 2 and 2, 16x8
    // (4:2:2) gives 2 and 1.
    const int hs = tjMCUWidth[sampling] / 8;
    const int vs = tjMCUHeight[sampling] / 8;
    TjPlanes tp(width, height, sampling);
    unsigned char* dst[3] = {tp.data[0].data(), tp.data[1].data(), tp.data[2].data()};
    ok = tjDecompressToYUVPlanes(tj, jpeg.data(), jpeg.size(), dst, width, tp.width, height, 0) == 0;
    // The planes and factors are written whether or not decompression succeeded; only the return
    // value tells.
    out->width = width;
    out->height = height;
    out->chroma_width = (width + hs - 1) / hs;
    out->chroma_height = (height + vs - 1) / vs;
    tp.To(0, &out->y, width, height);
    tp.To(1, &out->u, out->chroma_width, out->chroma_height);
    tp.To(2, &out->v, out->chroma_width, out->chroma_height);
    if (h_sub) *h_sub = hs;
    if (v_sub) *v_sub = vs;
  }
  tjDestroy(tj);
  return ok;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t count) {
  // Zero samples give 0 and identical samples give 99 instead of infinity. Otherwise the result is
  // 10 log10(255^2 / mean squared error), so an MSE of 65.025 gives 30 dB.
  if (count == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * count / sum);
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Different sizes give 0, the same result as an empty comparison.
  if (a.size() != b.size()) return 0;
  return Psnr(a.data(), b.data(), a.size());
}

namespace {

constexpr int kAdpcmSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kAdpcmIndexShift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

// Quantises each sample's difference from the prediction to a magnitude 0..7 in quarter steps. The
// prediction is then updated from that code, not from the sample. At the start, with step 7, a
// sample of 20 gives code min(80/7, 7) = 7 and delta 49/4 + 7/8 = 12, so the prediction becomes 12
// and the index 8.
std::vector<uint8_t> AdpcmEncodeBlock(const int16_t* samples, size_t count) {
  std::vector<uint8_t> out((count + 1) / 2, 0);
  int predicted = 0;
  int index = 0;
  for (size_t i = 0; i < count; ++i) {
    const int step = kAdpcmSteps[index];
    const int diff = samples[i] - predicted;
    // The magnitude saturates at 7 once |diff| reaches 7/4 of a step.
    const int code = std::min(std::abs(diff) * 4 / step, 7);
    const int delta = code * step / 4 + step / 8;
    predicted = std::clamp(diff < 0 ? predicted - delta : predicted + delta, -32768, 32767);
    // The index is clamped to 0..88 so it stays inside the 89-entry step table.
    index = std::clamp(index + kAdpcmIndexShift[code], 0, 88);
    const int nibble = code | (diff < 0 ? 8 : 0);
    // An even sample sets the high nibble and clears the low one; an odd sample ORs into the low
    // nibble. With an odd count the last low nibble stays 0.
    out[i / 2] = static_cast<uint8_t>(i % 2 == 0 ? nibble << 4 : out[i / 2] | nibble);
  }
  return out;
}

std::vector<int16_t> SinePcm(double frequency, double amplitude, size_t count, int rate) {
  std::vector<int16_t> out(count);
  for (size_t i = 0; i < count; ++i) {
    // Frequency 1000 at rate 8000 repeats every 8 samples.
    out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
  }
  return out;
}

// Divides the total reference energy by the total error energy, in dB. No error, including zero
// count, gives 99. An error of one tenth of the reference throughout gives 20 dB.
double SnrDb(const int16_t* reference, const int16_t* test, size_t count) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < count; ++i) {
    signal += static_cast<double>(reference[i]) * reference[i];
    const double d = static_cast<double>(reference[i]) - test[i];
    noise += d * d;
  }
  if (noise == 0) return 99;
  return 10 * std::log10(signal / noise);
}

// Walks the RIFF chunks after the 12-byte header and remembers the format. It returns at the first
// data chunk that follows an accepted fmt chunk; a data chunk before that is skipped like any
// other chunk.
bool ReadWav(const std::string& path, Wav* wav) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(&bytes[8], "WAVE", 4) != 0) return false;
  bool have_format = false;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const uint32_t size = GetLe32(&bytes[pos + 4]);
    const size_t body = pos + 8;
    // A writer that was not closed leaves the data size at 0 or too large:
    // take what is there.
    const size_t available = std::min<size_t>(size, bytes.size() - body);
    // The fmt body needs 16 bytes for the fields read: tag at 0, channels at 2, rate at 4 and bits
    // at 14.
    if (memcmp(&bytes[pos], "fmt ", 4) == 0 && available >= 16) {
      const uint16_t tag = GetLe16(&bytes[body]);
      wav->channels = GetLe16(&bytes[body + 2]);
      wav->sample_rate = static_cast<int>(GetLe32(&bytes[body + 4]));
      wav->bits = GetLe16(&bytes[body + 14]);
      // A later fmt chunk overwrites these fields and can reset have_format.
      have_format = (tag == 1 || tag == 0xFFFE) && wav->bits == 16;
    } else if (memcmp(&bytes[pos], "data", 4) == 0 && have_format) {
      // A declared size of 0 takes the rest of the file; otherwise the declared size is cut to
      // what exists. An odd byte count drops the last byte.
      const size_t n = (size == 0 ? bytes.size() - body : available) / 2;
      wav->samples.resize(n);
      for (size_t i = 0; i < n; ++i) wav->samples[i] = static_cast<int16_t>(GetLe16(&bytes[body + 2 * i]));
      return true;
    }
    // Chunks are padded to even length, so an odd body skips one pad byte. The loop stops when no
    // full 8-byte chunk header remains.
    pos = body + available + (available & 1);
  }
  return false;
}

std::string UseOpenAlWaveFile(const std::string& dir, int rate, int period_size) {
  const std::string wav = dir + "/openal-out.wav";
  const std::string conf = dir + "/alsoft.conf";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before setenv points to it.
  std::ofstream(conf) << "[general]\ndrivers = wave\nfrequency = " << rate
                      << "\nchannels = mono\nsample-type = int16\ndither = false\noutput-limiter = false\n"
                         "hrtf = false\nperiod_size = "
                      << period_size << "\n[wave]\nfile = " << wav << "\n";
  // The last argument 1 replaces any ALSOFT_CONF already set.
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  return wav;
}

}  // namespace qvt::fixtures
