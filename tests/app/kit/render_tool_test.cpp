// The yuv_render tool, run as a program.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/core/files.h"
#include "platform/core/image.h"
#include "tests/app/kit/test_pictures.h"
#include "tests/platform/core/temp_dir.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

int RunTool(const std::string& args) {
  const std::string command = std::string(QVT_BINARY_DIR) + "/tools/yuv_render/yuv_render " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture of a raw file comes out as a PNG of its colours, by GL and by
// the software converter alike; bad requests fail with a non-zero status.
TEST(RenderTool, RendersAPictureOfARawFile) {
  QVT_REQUIRE_EGL();
  TempDir dir;
  const auto black = qvt::testing::FlatPicture(36, 24, 0, 128, 128);
  const auto white = qvt::testing::FlatPicture(36, 24, 255, 128, 128);
  {
    std::ofstream out(dir.path() / "in.yuv", std::ios::binary);
    out.write(reinterpret_cast<const char*>(black.data()), static_cast<std::streamsize>(black.size()));
    out.write(reinterpret_cast<const char*>(white.data()), static_cast<std::streamsize>(white.size()));
  }
  const std::string in = (dir.path() / "in.yuv").string();
  const std::string out = (dir.path() / "out.png").string();
  struct Case {
    std::string args;
    uint8_t expected;
  } cases[] = {{"--size 36x24 " + in, 0},
               {"--size 36x24 --frame last " + in, 255},  // GL widens 5/6/5 codes to full bytes
               {"--size 36x24 --frame 1 --software " + in, 248},
               {"--size 36x24 --frame 1 --drawable rgba8888 " + in, 255}};
  for (const auto& c : cases) {
    ASSERT_EQ(RunTool(c.args + " " + out), 0) << c.args;
    const auto image = qvt::LoadImageFile(out, qvt::PixelFormat::kRgb);
    ASSERT_TRUE(image) << c.args;
    EXPECT_EQ(image->width, 36);
    EXPECT_EQ(image->height, 24);
    EXPECT_EQ(image->pixels[0], c.expected) << c.args;
  }
  for (const std::string& bad : {"--size 36x24 --frame 2 " + in, "--size 64x48 " + in, "--size 0x24 " + in,
                                "--size 36x24 " + dir.path().string() + "/missing.yuv", "--video " + in, in}) {
    EXPECT_NE(RunTool(bad + " " + out), 0) << bad;
  }
}

}  // namespace
