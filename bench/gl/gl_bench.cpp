// The renderer's upload-and-draw time per frame on the GL drawable, against
// redrawing the picture it has. (The software converter against libyuv is
// bench/liveview's bench_yuv_to_rgb.)
//
//   bench_gl [seconds per measurement, default 0.3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "app/liveview/my_gl_view_controller.h"
#include "app/liveview/yuv_picture.h"
#include "bench/side_by_side/side_by_side.h"
#include "platform/gl/context.h"

namespace {

// A picture size to measure, with the label printed in its row.
struct Size {
  const char* name;
  int width;
  int height;
};

}  // namespace

int main(int argc, char** argv) {
  // atof gives 0 for text that is not a number, so the time per measurement is never below 0.05 s.
  const double seconds = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 0.3;
  const Size sizes[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}};

  const auto& display = qvt::gl::Display::Default();
  // Without an EGL display the program prints why and returns 0 instead of failing.
  if (!display.ok()) {
    std::printf("renderer: no EGL display (%s)\n", display.Description().c_str());
    return 0;
  }
  const char* renderer_name = nullptr;
  std::printf("Renderer on %s, RGB565 drawable at picture size, ms per frame (best of 7)\n",
              display.Description().c_str());
  std::printf("%-6s %24s %18s\n", "size", "write+upload+draw", "redraw only");
  qvt::MainLoop loop;
  for (const Size& s : sizes) {
    // Dereferenced without a check, so For must yield a layout for both sizes listed.
    const auto l = *qvt::I420Layout::For(s.width, s.height);
    const auto picture = bench::CameraPicture(l);
    qvt::MyGLViewController renderer(loop);
    // The view's frame matches the picture size, so the drawable is as large as the picture.
    renderer.view().SetFrame({0, 0, static_cast<double>(s.width), static_cast<double>(s.height)});
    // Read once, after the first renderer exists, and printed after the table.
    if (!renderer_name) renderer_name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    auto frame = [&](bool write) {
      if (write) renderer.WriteYUVFrame(picture.data(), static_cast<int32_t>(l.total), s.width, s.height);
      renderer.view().Display();
      glFinish();  // the time until the frame is really drawn
    };
    // The first function writes and uploads the picture on every run. The second only redraws what
    // was last uploaded, so the difference between the two columns is the cost of the write and
    // upload.
    const auto [full, redraw] = bench::MsPerRun([&] { frame(true); }, [&] { frame(false); }, seconds);
    std::printf("%-6s %24.3f %18.3f\n", s.name, full, redraw);
  }
  std::printf("(GL renderer: %s)\n", renderer_name ? renderer_name : "?");
  return 0;
}
