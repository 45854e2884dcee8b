// The four-view grid's drawing cost: four renderers, each given a 640x360
// picture and drawing a 640x360 drawable (a quarter of a 1280x720 screen),
// against one renderer given a 1280x720 picture for the whole drawable, in
// the same run, taking turns. Both move the same pixels; the grid pays four
// uploads, four draws and four read-backs (the host views read each
// drawable back) instead of one.
//
//   bench_fourview [seconds per measurement, default 0.5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/kit/my_gl_view_controller.h"
#include "app/kit/yuv_picture.h"
#include "bench/side_by_side/side_by_side.h"
#include "platform/gl/context.h"

namespace {

struct View {
  std::unique_ptr<qvt::MyGLViewController> renderer;
  std::vector<uint8_t> picture;
  int width = 0, height = 0;
};

View MakeView(qvt::MainLoop& loop, int width, int height, uint32_t seed) {
  View v;
  v.width = width;
  v.height = height;
  v.picture = bench::CameraPicture(*qvt::I420Layout::For(width, height), seed);
  v.renderer = std::make_unique<qvt::MyGLViewController>(loop, nullptr, qvt::Bundle::Main());
  v.renderer->view().SetFrame({0, 0, static_cast<double>(width), static_cast<double>(height)});
  return v;
}

// One frame of a view: a new picture written, drawn, and (as the host view
// does) read back.
void Frame(View& v, bool read_back) {
  v.renderer->WriteYUVFrame(v.picture.data(), static_cast<int32_t>(v.picture.size()), v.width, v.height);
  v.renderer->view().Display();
  if (read_back) {
    (void)v.renderer->view().ReadPixels();
  } else {
    glFinish();  // the time until the frame is really drawn
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 0.5;
  const auto& display = qvt::gl::Display::Default();
  if (!display.ok()) {
    std::printf("four-view: no EGL display (%s)\n", display.Description().c_str());
    return 0;
  }
  qvt::MainLoop loop;
  std::vector<View> tiles;
  for (uint32_t i = 0; i < 4; ++i) tiles.push_back(MakeView(loop, 640, 360, 11 + i));
  View whole = MakeView(loop, 1280, 720, 7);
  const char* gl_renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));

  std::printf("Four-view grid on %s, ms per frame (best of 7, taking turns)\n", display.Description().c_str());
  std::printf("%-24s %18s %18s %8s\n", "frame", "4 tiles 640x360", "1 view 1280x720", "ratio");
  for (const bool read_back : {false, true}) {
    const auto [four, one] = bench::MsPerRun(
        [&] {
          for (View& t : tiles) Frame(t, read_back);
        },
        [&] { Frame(whole, read_back); }, seconds);
    std::printf("%-24s %18.3f %18.3f %8.2f\n", read_back ? "write+draw+read back" : "write+upload+draw", four, one,
                four / one);
  }
  std::printf("(GL renderer: %s)\n", gl_renderer ? gl_renderer : "?");
  return 0;
}
