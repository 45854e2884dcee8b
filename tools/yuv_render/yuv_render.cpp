// Renders one I420 picture to PNG through the GL renderer (or the software
// converter): a picture of a raw .yuv file of a given size, or the latest
// picture decoded from a video file.
//
//   yuv_render --size WxH [--frame N|last] [options] input.yuv output.png
//   yuv_render --video [--frame N|last] [options] clip.mp4 output.png
//
// Options: --drawable rgb565|rgba8888 (default rgb565, as the live view),
// --view WxH (the view's size; default the picture's), --software (the
// snapshot converter instead of GL).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "app/kit/my_gl_view_controller.h"
#include "app/kit/yuv_picture.h"
#include "app/kit/yuv_to_rgb.h"
#include "platform/core/files.h"
#include "platform/core/image.h"
#include "platform/gl/context.h"

namespace {

// Marks "the last picture" in Options::frame. Because --frame rejects negative numbers, -1 never
// clashes with an index that was typed.
constexpr long kLast = -1;

// Filled by main from the command line. width and height matter only for raw files, and a view
// side of 0 means the picture's own side.
struct Options {
  bool video = false;
  bool software = false;
  int width = 0, height = 0;
  int view_width = 0, view_height = 0;
  long frame = 0;  // kLast for the last one
  bool frame_given = false;
  qvt::gl::DrawableColorFormat drawable = qvt::gl::DrawableColorFormat::kRGB565;
  std::string input, output;
};

// Tightly packed I420 (the Y plane, then U, then V at the offsets I420Layout gives) together with
// the size it was laid out for.
struct Picture {
  std::vector<uint8_t> bytes;
  int width = 0, height = 0;
};

// Returns 2 so that callers can write `return Usage(...)`. A null `why` prints only the usage
// text.
int Usage(const char* why) {
  if (why) std::fprintf(stderr, "yuv_render: %s\n", why);
  std::fprintf(stderr,
               "usage: yuv_render --size WxH [--frame N|last] [options] input.yuv output.png\n"
               "       yuv_render --video [--frame N|last] [options] clip output.png\n"
               "options: --drawable rgb565|rgba8888  --view WxH  --software\n");
  return 2;
}

bool ParseSize(const char* text, int* w, int* h) {
  char x = 0;
  char rest = 0;
  // The input must yield exactly three conversions, so trailing text is rejected: "1280x720" gives
  // 3, "1280x720p" gives 4 and "1280" gives 1. The separator must be x or X, and both sides must
  // be positive.
  return std::sscanf(text, "%d%c%d%c", w, &x, h, &rest) == 3 && (x == 'x' || x == 'X') && *w > 0 && *h > 0;
}

// Picture `frame` of a raw I420 file.
std::optional<Picture> ReadYuvFile(const Options& o) {
  // No layout means a side outside 1 to kMaxYUVPictureSide, as the message reports.
  const auto layout = qvt::I420Layout::For(o.width, o.height);
  if (!layout) {
    std::fprintf(stderr, "yuv_render: %dx%d is not a picture size (1 to %d a side)\n", o.width, o.height,
                 qvt::kMaxYUVPictureSide);
    return std::nullopt;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(o.input, ec);
  if (ec) {
    std::fprintf(stderr, "yuv_render: %s: %s\n", o.input.c_str(), ec.message().c_str());
    return std::nullopt;
  }
  // Counts whole pictures only. For example, 1,000,000 bytes of 640x480 pictures at 460,800 bytes
  // each gives 2 pictures plus 78,400 trailing bytes.
  const long count = static_cast<long>(size / layout->total);
  if (count == 0) {
    std::fprintf(stderr, "yuv_render: %s holds %ju bytes, less than one %dx%d picture (%zu bytes)\n",
                 o.input.c_str(), static_cast<uintmax_t>(size), o.width, o.height, layout->total);
    return std::nullopt;
  }
  if (size % layout->total) {
    std::fprintf(stderr, "yuv_render: note: %ju trailing bytes after %ld pictures are ignored\n",
                 static_cast<uintmax_t>(size % layout->total), count);
  }
  // kLast resolves to the final whole picture, so a count of 2 gives index 1.
  const long index = o.frame == kLast ? count - 1 : o.frame;
  if (index >= count) {
    std::fprintf(stderr, "yuv_render: %s has %ld pictures; there is no picture %ld\n", o.input.c_str(), count, index);
    return std::nullopt;
  }
  Picture p{std::vector<uint8_t>(layout->total), o.width, o.height};
  std::ifstream in(o.input, std::ios::binary);
  // Because index is below count, the whole picture at index*total lies inside the file.
  in.seekg(static_cast<std::streamoff>(index * layout->total));
  // A short read fails the stream here, so a file that shrank after its size was taken is caught.
  if (!in.read(reinterpret_cast<char*>(p.bytes.data()), static_cast<std::streamsize>(layout->total))) {
    std::fprintf(stderr, "yuv_render: %s: read failed\n", o.input.c_str());
    return std::nullopt;
  }
  return p;
}

// The picture numbered `frame` (or the last) that a video file decodes to,
// as tightly packed I420.
std::optional<Picture> DecodeVideo(const Options& o) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, o.input.c_str(), nullptr, nullptr) < 0) {
    std::fprintf(stderr, "yuv_render: %s: not a video file this build can open\n", o.input.c_str());
    return std::nullopt;
  }
  std::optional<Picture> result;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVFrame* kept = av_frame_alloc();
  long decoded = 0;
  bool reached = false;
  // Each received picture replaces the previous one in `kept`, so `kept` ends up holding the
  // latest picture. Pictures are counted in the order the decoder outputs them. For --frame 2, the
  // third picture sets `reached` with decoded at 3, which stops both this loop and the read loop.
  // With kLast, `reached` is never set, so every picture is drained.
  auto take = [&] {  // drains decoded pictures; keeps the wanted one
    while (!reached && avcodec_receive_frame(codec, frame) == 0) {
      av_frame_unref(kept);
      av_frame_move_ref(kept, frame);
      reached = o.frame != kLast && decoded == o.frame;
      ++decoded;
    }
  };
  const AVCodec* decoder = nullptr;
  // If the stream info fails, the search is skipped and the result is -1.
  const int stream = avformat_find_stream_info(format, nullptr) < 0
                         ? -1
                         : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream < 0 || !decoder) {
    std::fprintf(stderr, "yuv_render: %s: no video stream with a decoder\n", o.input.c_str());
  } else if (!(codec = avcodec_alloc_context3(decoder)) ||
             avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0 ||
             avcodec_open2(codec, decoder, nullptr) < 0) {
    // `decoder` is non-null in this branch, since the branch above took the null case.
    std::fprintf(stderr, "yuv_render: %s: cannot open the %s decoder\n", o.input.c_str(), decoder->name);
  } else {
    while (!reached && av_read_frame(format, packet) >= 0) {
      // Packets of other streams, and packets the decoder refuses, are dropped without decoding.
      if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) take();
      av_packet_unref(packet);
    }
    if (!reached) {
      // The null packet drains pictures the decoder is still holding once the file ends. It is
      // skipped when the wanted picture already came.
      avcodec_send_packet(codec, nullptr);  // flush
      take();
    }
    // An empty `kept` means nothing decoded. A numbered frame that was never reached also ends
    // here. For kLast the message names picture 0.
    if (!kept->data[0] || (o.frame != kLast && !reached)) {
      std::fprintf(stderr, "yuv_render: %s decoded to %ld pictures; there is no picture %ld\n", o.input.c_str(),
                   decoded, o.frame == kLast ? 0 : o.frame);
    } else if (const auto layout = qvt::I420Layout::For(kept->width, kept->height)) {
      Picture p{std::vector<uint8_t>(layout->total), kept->width, kept->height};
      // The output planes point into p.bytes with strides of the width and the chroma width. The
      // result is packed with no row padding, unlike kept->linesize.
      uint8_t* planes[4] = {p.bytes.data(), p.bytes.data() + layout->u_offset, p.bytes.data() + layout->v_offset,
                            nullptr};
      int strides[4] = {kept->width, layout->chroma_width, layout->chroma_width, 0};
      // The source and destination sizes are the same and only the pixel format changes, so point
      // sampling loses nothing.
      SwsContext* sws = sws_getContext(kept->width, kept->height, static_cast<AVPixelFormat>(kept->format),
                                       kept->width, kept->height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr,
                                       nullptr);
      // sws_scale returns the height it wrote, and anything short of the full height counts as
      // failure.
      if (sws && sws_scale(sws, kept->data, kept->linesize, 0, kept->height, planes, strides) == kept->height) {
        result = std::move(p);
      } else {
        std::fprintf(stderr, "yuv_render: cannot convert the picture to I420\n");
      }
      // sws_freeContext does nothing for a null context, so this line also covers the case where
      // getContext failed.
      sws_freeContext(sws);
    } else {
      std::fprintf(stderr, "yuv_render: decoded picture of %dx%d is too large\n", kept->width, kept->height);
    }
  }
  // Reached on every path after the input opened, so the frames, packet, codec context and input
  // are freed whether or not a picture came out.
  av_frame_free(&kept);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return result;
}

// Draws the picture with the live view's GL controller on a private main loop, then reads the
// drawn frame back as RGB.
std::optional<qvt::Image> RenderWithGL(const Picture& p, const Options& o) {
  const auto& display = qvt::gl::Display::Default();
  if (!display.ok()) {
    std::fprintf(stderr, "yuv_render: no EGL display (%s); try --software\n", display.Description().c_str());
    return std::nullopt;
  }
  qvt::MainLoop loop;
  qvt::MyGLViewController renderer(loop, nullptr, qvt::Bundle::Main());
  // A view side of 0 takes the picture's side, so by default the picture is drawn one to one.
  renderer.view().SetFrame({0, 0, static_cast<double>(o.view_width ? o.view_width : p.width),
                            static_cast<double>(o.view_height ? o.view_height : p.height)});
  renderer.view().SetDrawableColorFormat(o.drawable);
  if (!renderer.program()) {
    std::fprintf(stderr, "yuv_render: the renderer has no shader program (see above)\n");
    return std::nullopt;
  }
  // A false result returns without a message of its own here.
  if (!renderer.WriteYUVFrame(p.bytes.data(), static_cast<int32_t>(p.bytes.size()), p.width, p.height)) {
    return std::nullopt;
  }
  auto image = renderer.view().Snapshot();  // one frame of the loop: update, draw, read back
  if (!image) {
    std::fprintf(stderr, "yuv_render: drawing failed\n");
    return std::nullopt;
  }
  qvt::Image rgb{image->width, image->height, qvt::PixelFormat::kRgb, {}};
  rgb.pixels.reserve(rgb.stride() * rgb.height);
  // The snapshot is read as 4 bytes a pixel. Each step copies the first three bytes and drops the
  // fourth, so a 2x1 snapshot of 8 bytes becomes 6.
  for (size_t i = 0; i < image->pixels.size(); i += 4) {
    rgb.pixels.insert(rgb.pixels.end(), image->pixels.begin() + static_cast<long>(i),
                      image->pixels.begin() + static_cast<long>(i) + 3);
  }
  return rgb;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Consumes the next argument by advancing i, or gives null when none is left.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--size") {
      const char* v = value();
      if (!v || !ParseSize(v, &o.width, &o.height)) return Usage("--size wants WxH, for example 1280x720");
    } else if (arg == "--view") {
      const char* v = value();
      if (!v || !ParseSize(v, &o.view_width, &o.view_height)) return Usage("--view wants WxH");
    } else if (arg == "--frame") {
      const char* v = value();
      if (!v) return Usage("--frame wants a number or \"last\"");
      char* end = nullptr;
      errno = 0;
      // "last" skips the number checks below. For a number, errno catches overflow, a non-empty
      // *end catches trailing text such as "3x", and a negative value is refused.
      o.frame = std::strcmp(v, "last") == 0 ? kLast : std::strtol(v, &end, 10);
      if (o.frame != kLast && (errno || !end || *end || o.frame < 0)) return Usage("--frame wants a number or \"last\"");
      o.frame_given = true;
    } else if (arg == "--drawable") {
      const char* v = value();
      if (v && std::strcmp(v, "rgb565") == 0) {
        o.drawable = qvt::gl::DrawableColorFormat::kRGB565;
      } else if (v && std::strcmp(v, "rgba8888") == 0) {
        o.drawable = qvt::gl::DrawableColorFormat::kRGBA8888;
      } else {
        return Usage("--drawable wants rgb565 or rgba8888");
      }
    } else if (arg == "--video") {
      o.video = true;
    } else if (arg == "--software") {
      o.software = true;
    } else if (arg == "--help" || arg == "-h") {
      return Usage(nullptr);
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      files.push_back(arg);
    }
  }
  // Exactly two plain arguments are taken: the input, then the output.
  if (files.size() != 2) return Usage("an input and an output file are needed");
  // width stays 0 unless --size parsed.
  if (!o.video && !o.width) return Usage("a .yuv file needs --size WxH (or use --video)");
  // A video defaults to its last decoded picture, while a raw file keeps frame 0, its first
  // picture.
  if (o.video && !o.frame_given) o.frame = kLast;  // the latest decoded picture
  o.input = files[0];
  o.output = files[1];

  const auto picture = o.video ? DecodeVideo(o) : ReadYuvFile(o);
  if (!picture) return 1;
  // The software path converts p.bytes directly and never touches EGL, which is why the GL failure
  // message suggests it.
  const auto image = o.software ? qvt::QVTYUV2RGB::YUV420ToImage(picture->bytes, picture->width, picture->height)
                                : RenderWithGL(*picture, o);
  if (!image) return 1;
  const auto png = qvt::EncodePng(*image);
  // Either failure, encoding or writing, gives the same message and exit code 1.
  if (!png || !qvt::WriteFileAtomically(o.output, *png)) {
    std::fprintf(stderr, "yuv_render: cannot write %s\n", o.output.c_str());
    return 1;
  }
  std::printf("%s: %dx%d picture, %dx%d PNG (%s)\n", o.output.c_str(), picture->width, picture->height, image->width,
              image->height, o.software ? "software converter" : "GL renderer");
  return 0;
}
