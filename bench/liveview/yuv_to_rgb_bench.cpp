// The snapshot converter against libyuv alone, on the same camera-like
// pictures in the same run, taking turns (best of seven trials each):
//   to RGB565             ours (8-bit equations, exact) vs libyuv J420ToRGB565
//   to RGB24              ours (libyuv, cut to 5/6/5)   vs libyuv J420ToRAW
//   to new image (RGB24)  QVTYUV2RGB::YUV420ToImage     vs libyuv J420ToRAW into a
//                         buffer it already has, and into a new one
//   RGB565 to RGB24       ours (low bits zero)          vs libyuv RGB565ToARGB, the
//                         nearest it has
// Prints milliseconds per picture and the ratios, and how far apart ours
// and libyuv's RGB565 pictures are in 5/6/5 steps.
//
//   bench_yuv_to_rgb [seconds per measurement, default 0.3]
#include <libyuv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/liveview/yuv_picture.h"
#include "app/liveview/yuv_to_rgb.h"
#include "bench/side_by_side/side_by_side.h"

namespace {

struct Size {
  const char* name;
  int width;
  int height;
};

void Row(const Size& s, const char* conversion, double ours, double libyuv) {
  std::printf("%-6s %-30s %10.3f %10.3f %8.2f\n", s.name, conversion, ours, libyuv, ours / libyuv);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 0.3;
  const Size sizes[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}};

  std::printf("YUV 4:2:0 to RGB, full-range BT.601, ms per picture (best of 7)\n");
  std::printf("%-6s %-30s %10s %10s %8s\n", "size", "conversion", "ours", "libyuv", "ratio");
  for (const Size& s : sizes) {
    const auto l = *qvt::I420Layout::For(s.width, s.height);
    const auto picture = bench::CameraPicture(l);
    const uint8_t* y = picture.data();
    const uint8_t* u = y + l.u_offset;
    const uint8_t* v = y + l.v_offset;
    const int cw = l.chroma_width;
    std::vector<uint16_t> ours565(l.y_size), theirs565(l.y_size);
    std::vector<uint8_t> ours_rgb(l.y_size * 3), theirs_rgb(l.y_size * 3), theirs_argb(l.y_size * 4);
    auto libyuv_rgb24 = [&](uint8_t* out) {
      libyuv::J420ToRAW(y, s.width, u, cw, v, cw, out, s.width * 3, s.width, s.height);
    };

    const auto [ours_565, libyuv_565] = bench::MsPerRun(
        [&] { qvt::YUV420ToRGB565(s.width, s.height, y, ours565.data()); },
        [&] {
          libyuv::J420ToRGB565(y, s.width, u, cw, v, cw, reinterpret_cast<uint8_t*>(theirs565.data()), s.width * 2,
                               s.width, s.height);
        },
        seconds);
    Row(s, "to RGB565", ours_565, libyuv_565);
    const auto [ours_24, libyuv_24] = bench::MsPerRun(
        [&] { qvt::YUV420ToRGB888(s.width, s.height, y, ours_rgb.data()); }, [&] { libyuv_rgb24(theirs_rgb.data()); },
        seconds);
    Row(s, "to RGB24", ours_24, libyuv_24);
    const auto [ours_image, libyuv_again] = bench::MsPerRun(
        [&] { (void)qvt::QVTYUV2RGB::YUV420ToImage(picture, s.width, s.height); },
        [&] { libyuv_rgb24(theirs_rgb.data()); }, seconds);
    Row(s, "to new image (RGB24)", ours_image, libyuv_again);
    const auto [ours_image_again, libyuv_new] = bench::MsPerRun(
        [&] { (void)qvt::QVTYUV2RGB::YUV420ToImage(picture, s.width, s.height); },
        [&] {
          std::vector<uint8_t> fresh(l.y_size * 3);
          libyuv_rgb24(fresh.data());
        },
        seconds);
    Row(s, "to new image, libyuv to new", ours_image_again, libyuv_new);
    const auto [ours_widen, libyuv_widen] = bench::MsPerRun(
        [&] { qvt::RGB565ToRGB888(ours565.data(), ours_rgb.data(), s.width, s.height); },
        [&] {
          libyuv::RGB565ToARGB(reinterpret_cast<const uint8_t*>(ours565.data()), s.width * 2, theirs_argb.data(),
                               s.width * 4, s.width, s.height);
        },
        seconds);
    Row(s, "RGB565 to RGB24 (libyuv ARGB)", ours_widen, libyuv_widen);

    // Both compute the same equations; libyuv rounds where we floor.
    int worst = 0;
    for (size_t i = 0; i < l.y_size; ++i) {
      const uint16_t a = ours565[i], b = theirs565[i];
      worst = std::max({worst, std::abs((a >> 11) - (b >> 11)), std::abs(((a >> 5) & 63) - ((b >> 5) & 63)),
                        std::abs((a & 31) - (b & 31))});
    }
    std::printf("%-6s %-30s %21s %d\n", s.name, "largest 5/6/5 step", "apart:", worst);
  }
  return 0;
}
