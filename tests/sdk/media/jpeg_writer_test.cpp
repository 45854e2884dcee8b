/*
 * Tests `WriteYUV2JPG` writing planar YUV pictures to JPEG files. Each test gets a fresh temporary
 * directory. The written file is decoded with the fixture decoder to check the size, 2×2 chroma
 * sampling and at least 30 dB PSNR on every plane. Failures come back as return codes: -1 when the
 * file can't be created, -2 when writing fails, -3 for bad arguments.
 */
#include "sdk/media/jpeg_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testing/peers/media_fixtures/media_fixtures.h"

namespace {

namespace fx = qvt::fixtures;

class WriteYUV2JPGTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/qvt-jpeg-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; the path is kept for TearDown.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string dir_;
};

TEST_F(WriteYUV2JPGTest, WritesBaseline420ThatDecodesBackClose) {
  struct Case {
    int width, height;
  } cases[] = {
      {1280, 720},  // 45 bands of 16 rows
      {640, 360},   // the last band has 8 real rows
      {33, 17},     // odd sizes: padded columns and rows
  };
  // 720 rows are 45 bands of 16; 360 rows are 22 bands plus one of 8.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const fx::Planes source = fx::MakeTestPlanes(c.width, c.height, 3);
    // Each case writes the same path, replacing the previous case's file.
    const std::string path = dir_ + "/pic.jpg";
    ASSERT_EQ(WriteYUV2JPG(path.c_str(), source.Packed().data(), 90, c.width, c.height), 0);
    fx::Planes back;
    int hs = 0, vs = 0;
    ASSERT_TRUE(fx::DecodeJpeg(fx::ReadFileBytes(path), &back, &hs, &vs));
    ASSERT_EQ(back.width, c.width);
    ASSERT_EQ(back.height, c.height);
    // Sampling factors of 2 in both directions mean the chroma planes are half width and half
    // height, which is 4:2:0.
    EXPECT_EQ(hs, 2);
    EXPECT_EQ(vs, 2);
    EXPECT_GE(fx::Psnr(back.y, source.y), 30.0);
    EXPECT_GE(fx::Psnr(back.u, source.u), 30.0);
    EXPECT_GE(fx::Psnr(back.v, source.v), 30.0);
  }
}

TEST_F(WriteYUV2JPGTest, FailuresComeBackAsResults) {
  const auto picture = fx::MakeTestI420(640, 360, 0);
  EXPECT_EQ(WriteYUV2JPG((dir_ + "/no/such/folder.jpg").c_str(), picture.data(), 90, 640, 360), -1);
  // A full disk shows while the data are written; the process lives on.
  EXPECT_EQ(WriteYUV2JPG("/dev/full", picture.data(), 90, 640, 360), -2);
  EXPECT_EQ(WriteYUV2JPG(nullptr, picture.data(), 90, 640, 360), -3);
  EXPECT_EQ(WriteYUV2JPG((dir_ + "/x.jpg").c_str(), picture.data(), 90, 0, 360), -3);
  // A zero width is refused before any file is created.
  EXPECT_NE(access((dir_ + "/x.jpg").c_str(), F_OK), 0);
  // A good call after the failures still succeeds.
  EXPECT_EQ(WriteYUV2JPG((dir_ + "/after.jpg").c_str(), picture.data(), 90, 640, 360), 0);
}

}  // namespace
