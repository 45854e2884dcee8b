// YUV to RGB: our integer converter against libyuv's full-range (J420)
// conversions on the same pictures in the same run, and the renderer's
// upload-and-draw time per frame on the GL drawable.
//
//   bench_gl [seconds per measurement, default 0.3]
#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "app/liveview/my_gl_view_controller.h"
#include "app/liveview/yuv_picture.h"
#include "app/liveview/yuv_to_rgb.h"
#include "bench/side_by_side/side_by_side.h"
#include "platform/gl/context.h"

namespace {

struct Size {
  const char* name;
  int width;
  int height;
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 0.3;
  const Size sizes[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}};

  std::printf("YUV 4:2:0 to RGB, full-range BT.601, ms per picture (best of 7)\n");
  std::printf("%-6s %-22s %10s %10s %8s\n", "size", "conversion", "ours", "libyuv", "ratio");
  for (const Size& s : sizes) {
    const auto l = *qvt::I420Layout::For(s.width, s.height);
    const auto picture = bench::CameraPicture(l);
    const uint8_t* y = picture.data();
    const uint8_t* u = y + l.u_offset;
    const uint8_t* v = y + l.v_offset;
    std::vector<uint16_t> ours565(l.y_size), theirs565(l.y_size);
    std::vector<uint8_t> ours_rgb24(l.y_size * 3), theirs_rgb(l.y_size * 3);

    const auto [ours_565, libyuv_565] = bench::MsPerRun(
        [&] { qvt::YUV420ToRGB565(s.width, s.height, y, ours565.data()); },
        [&] {
          libyuv::J420ToRGB565(y, s.width, u, l.chroma_width, v, l.chroma_width,
                               reinterpret_cast<uint8_t*>(theirs565.data()), s.width * 2, s.width, s.height);
        },
        seconds);
    const auto [ours_rgb, libyuv_rgb] = bench::MsPerRun(
        [&] { qvt::YUV420ToRGB888(s.width, s.height, y, ours_rgb24.data()); },
        [&] {
          libyuv::J420ToRAW(y, s.width, u, l.chroma_width, v, l.chroma_width, theirs_rgb.data(), s.width * 3,
                            s.width, s.height);
        },
        seconds);
    const auto [ours_image, libyuv_rgb_again] = bench::MsPerRun(
        [&] { (void)qvt::QVTYUV2RGB::YUV420ToImage(picture, s.width, s.height); },
        [&] {
          libyuv::J420ToRAW(y, s.width, u, l.chroma_width, v, l.chroma_width, theirs_rgb.data(), s.width * 3,
                            s.width, s.height);
        },
        seconds);
    std::printf("%-6s %-22s %10.3f %10.3f %8.2f\n", s.name, "to RGB565", ours_565, libyuv_565, ours_565 / libyuv_565);
    std::printf("%-6s %-22s %10.3f %10.3f %8.2f\n", s.name, "to RGB24", ours_rgb, libyuv_rgb,
                ours_rgb / libyuv_rgb);
    std::printf("%-6s %-22s %10.3f %10.3f %8.2f\n", s.name, "to new image (RGB24)", ours_image, libyuv_rgb_again,
                ours_image / libyuv_rgb_again);

    // Both compute the same equations; libyuv rounds where we floor.
    int worst = 0;
    for (size_t i = 0; i < l.y_size; ++i) {
      const uint16_t a = ours565[i], b = theirs565[i];
      worst = std::max({worst, std::abs((a >> 11) - (b >> 11)), std::abs(((a >> 5) & 63) - ((b >> 5) & 63)),
                        std::abs((a & 31) - (b & 31))});
    }
    std::printf("%-6s %-22s %21s %d\n", s.name, "largest 5/6/5 step", "apart:", worst);
  }

  const auto& display = qvt::gl::Display::Default();
  if (!display.ok()) {
    std::printf("\nrenderer: no EGL display (%s)\n", display.Description().c_str());
    return 0;
  }
  const char* renderer_name = nullptr;
  std::printf("\nRenderer on %s, RGB565 drawable at picture size, ms per frame (best of 7)\n",
              display.Description().c_str());
  std::printf("%-6s %24s %18s\n", "size", "write+upload+draw", "redraw only");
  qvt::MainLoop loop;
  for (const Size& s : sizes) {
    const auto l = *qvt::I420Layout::For(s.width, s.height);
    const auto picture = bench::CameraPicture(l);
    qvt::MyGLViewController renderer(loop);
    renderer.view().SetFrame({0, 0, static_cast<double>(s.width), static_cast<double>(s.height)});
    if (!renderer_name) renderer_name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    auto frame = [&](bool write) {
      if (write) renderer.WriteYUVFrame(picture.data(), static_cast<int32_t>(l.total), s.width, s.height);
      renderer.view().Display();
      glFinish();  // the time until the frame is really drawn
    };
    const auto [full, redraw] = bench::MsPerRun([&] { frame(true); }, [&] { frame(false); }, seconds);
    std::printf("%-6s %24.3f %18.3f\n", s.name, full, redraw);
  }
  std::printf("(GL renderer: %s)\n", renderer_name ? renderer_name : "?");
  return 0;
}
