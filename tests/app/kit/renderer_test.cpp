#include "app/kit/my_gl_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <ostream>

#include "app/kit/yuv_to_rgb.h"
#include "tests/app/kit/test_pictures.h"
#include "tests/platform/core/temp_dir.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using qvt::I420Layout;
using qvt::MyGLViewController;
using qvt::gl::DrawableColorFormat;

constexpr int kBlock = 4;  // chroma samples per block side in BlockPicture

class Renderer : public ::testing::Test {
 protected:
  void SetUp() override { QVT_REQUIRE_EGL(); }
  void TearDown() override { qvt::gl::Context::SetCurrent(nullptr); }

  std::unique_ptr<MyGLViewController> Make(int width, int height, const qvt::Bundle& bundle = qvt::Bundle::Main()) {
    auto renderer = std::make_unique<MyGLViewController>(loop_, nullptr, bundle);
    renderer->view().SetFrame({0, 0, static_cast<double>(width), static_cast<double>(height)});
    return renderer;
  }
  // One turn of the frame loop.
  void Frame() { loop_.AdvanceAndRun(std::chrono::duration_cast<qvt::Duration>(1s) / 30); }

  static bool Write(MyGLViewController& r, const std::vector<uint8_t>& picture, int w, int h) {
    return r.WriteYUVFrame(picture.data(), static_cast<int32_t>(picture.size()), w, h);
  }
  static std::vector<uint16_t> Codes(MyGLViewController& r) {
    auto codes = r.view().ReadPixelsRgb565();
    EXPECT_TRUE(codes);
    return codes ? *codes : std::vector<uint16_t>();
  }
  static bool AllCodes(const std::vector<uint16_t>& codes, uint16_t code) {
    return !codes.empty() && std::all_of(codes.begin(), codes.end(), [&](uint16_t c) { return c == code; });
  }

  qvt::ManualClock clock_;
  qvt::MainLoop loop_{clock_};
};

TEST_F(Renderer, LoadMakesAQuiet565ViewAtThirtyFrames) {
  auto r = Make(16, 8);
  EXPECT_FALSE(r->view().user_interaction_enabled());
  EXPECT_EQ(r->view().drawable_color_format(), DrawableColorFormat::kRGB565);
  EXPECT_EQ(r->view().drawable_depth_format(), qvt::gl::DrawableDepthFormat::kNone);
  EXPECT_EQ(r->view().background_color().red, 0.5f);
  EXPECT_EQ(r->frames_per_second(), 30);
  ASSERT_TRUE(r->context());
  EXPECT_TRUE(r->context()->IsCurrent());
  EXPECT_NE(r->program(), 0u);
  EXPECT_TRUE(r->ValidateProgram(r->program()));
  EXPECT_TRUE(MyGLViewController::ShouldAutorotateToInterfaceOrientation(1, false));
  EXPECT_FALSE(MyGLViewController::ShouldAutorotateToInterfaceOrientation(2, false));
  EXPECT_TRUE(MyGLViewController::ShouldAutorotateToInterfaceOrientation(2, true));
}

TEST_F(Renderer, BlackBeforeTheFirstPictureAndAfterClearing) {
  auto r = Make(16, 8);
  Frame();
  EXPECT_EQ(r->frames_displayed(), 1);
  EXPECT_TRUE(AllCodes(Codes(*r), 0));

  ASSERT_TRUE(Write(*r, qvt::testing::FlatPicture(16, 8, 255, 128, 128), 16, 8));
  Frame();
  EXPECT_TRUE(AllCodes(Codes(*r), 0xFFFF));
  Frame();  // no new picture: the last one is drawn again
  EXPECT_TRUE(AllCodes(Codes(*r), 0xFFFF));
  r->ClearSurface();
  Frame();
  EXPECT_TRUE(AllCodes(Codes(*r), 0));
}

// Picture row 0 at the top of the view.
TEST_F(Renderer, FirstRowAtTheTop) {
  auto r = Make(8, 8);
  auto picture = qvt::testing::FlatPicture(8, 8, 0, 128, 128);
  std::fill(picture.begin(), picture.begin() + 8 * 4, 255);  // upper four rows white
  ASSERT_TRUE(Write(*r, picture, 8, 8));
  Frame();
  const auto codes = Codes(*r);
  ASSERT_EQ(codes.size(), 64u);
  EXPECT_EQ(codes[0], 0xFFFF);
  EXPECT_EQ(codes[63], 0);
}

struct MatchCase {
  int width;
  int height;
  DrawableColorFormat format;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << (c.format == DrawableColorFormat::kRGB565 ? " rgb565" : " rgba8888");
}

class RendererMatchesConverter : public Renderer, public ::testing::WithParamInterface<MatchCase> {};

// Whether GL's bilinear chroma fetch for luma column (or row) p reads only
// samples of the chroma block that the converter's sample p/2 is in.
bool AwayFromChromaEdge(int p, int chroma_size) {
  const double t = (p + 0.5) / 2.0 - 0.5;  // texel space; exact in binary
  const int t0 = std::clamp(static_cast<int>(std::floor(t)), 0, chroma_size - 1);
  const int t1 = std::clamp(static_cast<int>(std::floor(t)) + 1, 0, chroma_size - 1);
  return t0 / kBlock == (p / 2) / kBlock && t1 / kBlock == (p / 2) / kBlock;
}

// Drawn pixels equal the software converter's within one step per channel
// (5/6/5 codes on the 565 drawable, bytes on the 8888 one), away from chroma
// block edges where GL filters chroma and the converter does not. Odd sizes
// and half widths that are not a multiple of 4 included.
TEST_P(RendererMatchesConverter, WithinOneStep) {
  const MatchCase c = GetParam();
  auto r = Make(c.width, c.height);
  r->view().SetDrawableColorFormat(c.format);
  const auto picture = qvt::testing::BlockPicture(c.width, c.height, 7, kBlock);
  const I420Layout l = *I420Layout::For(c.width, c.height);
  ASSERT_TRUE(Write(*r, picture, c.width, c.height));
  Frame();

  std::vector<uint16_t> expected(l.y_size);
  qvt::YUV420ToRGB565(c.width, c.height, picture.data(), expected.data());
  std::vector<uint16_t> codes;
  std::optional<qvt::Image> rgba;
  if (c.format == DrawableColorFormat::kRGB565) {
    codes = Codes(*r);
    ASSERT_EQ(codes.size(), l.y_size);
  } else {
    rgba = r->view().ReadPixels();
    ASSERT_TRUE(rgba);
    ASSERT_EQ(rgba->width, c.width);
    ASSERT_EQ(rgba->height, c.height);
  }
  size_t compared = 0;
  for (int y = 0; y < c.height; ++y) {
    if (!AwayFromChromaEdge(y, l.chroma_height)) continue;
    for (int x = 0; x < c.width; ++x) {
      if (!AwayFromChromaEdge(x, l.chroma_width)) continue;
      ++compared;
      const size_t i = static_cast<size_t>(y) * c.width + x;
      int got[3], want[3];
      if (codes.size()) {
        got[0] = codes[i] >> 11, got[1] = (codes[i] >> 5) & 63, got[2] = codes[i] & 31;
        want[0] = expected[i] >> 11, want[1] = (expected[i] >> 5) & 63, want[2] = expected[i] & 31;
      } else {
        const size_t ci = static_cast<size_t>(y / 2) * l.chroma_width + x / 2;
        const qvt::Rgb e = qvt::YUVToRGB(picture[i], picture[l.u_offset + ci], picture[l.v_offset + ci]);
        const uint8_t* p = &rgba->pixels[4 * i];
        got[0] = p[0], got[1] = p[1], got[2] = p[2];
        want[0] = e.r, want[1] = e.g, want[2] = e.b;
      }
      for (int ch = 0; ch < 3; ++ch) {
        ASSERT_LE(std::abs(got[ch] - want[ch]), 1) << "pixel " << x << "," << y << " channel " << ch;
      }
    }
  }
  EXPECT_GE(compared * 4, l.y_size) << "too few pixels away from chroma edges";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RendererMatchesConverter,
    ::testing::Values(MatchCase{64, 48, DrawableColorFormat::kRGB565}, MatchCase{36, 24, DrawableColorFormat::kRGB565},
                      MatchCase{35, 23, DrawableColorFormat::kRGB565}, MatchCase{6, 2, DrawableColorFormat::kRGB565},
                      MatchCase{64, 48, DrawableColorFormat::kRGBA8888},
                      MatchCase{35, 23, DrawableColorFormat::kRGBA8888}),
    [](const ::testing::TestParamInfo<MatchCase>& info) {
      return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
             (info.param.format == DrawableColorFormat::kRGB565 ? "_rgb565" : "_rgba8888");
    });

// A wrong length is refused and nothing of it is drawn; the buffer is
// exactly as long as claimed, so reading past it trips ASan.
TEST_F(Renderer, WrongLengthIsRefused) {
  auto r = Make(36, 24);
  auto picture = qvt::testing::FlatPicture(36, 24, 255, 128, 128);
  for (int32_t len : {static_cast<int32_t>(picture.size()) - 1, 36 * 24, 1}) {
    std::vector<uint8_t> exact(picture.begin(), picture.begin() + len);
    EXPECT_FALSE(r->WriteYUVFrame(exact.data(), len, 36, 24)) << len;
  }
  picture.push_back(255);
  EXPECT_FALSE(Write(*r, picture, 36, 24));
  EXPECT_FALSE(Write(*r, picture, 36, 25));
  Frame();
  EXPECT_TRUE(AllCodes(Codes(*r), 0));
  picture.pop_back();
  EXPECT_TRUE(Write(*r, picture, 36, 24));
  Frame();
  EXPECT_TRUE(AllCodes(Codes(*r), 0xFFFF));
}

// Two writes between frames show the second; a new size shows from the
// next frame, stretched over the same view.
TEST_F(Renderer, NewestPictureAtItsOwnSize) {
  auto r = Make(16, 8);
  ASSERT_TRUE(Write(*r, qvt::testing::FlatPicture(16, 8, 255, 128, 128), 16, 8));
  ASSERT_TRUE(Write(*r, qvt::testing::FlatPicture(16, 8, 0, 128, 128), 16, 8));
  Frame();
  EXPECT_TRUE(AllCodes(Codes(*r), 0));
  ASSERT_TRUE(Write(*r, qvt::testing::FlatPicture(6, 2, 255, 128, 128), 6, 2));
  Frame();
  EXPECT_TRUE(AllCodes(Codes(*r), 0xFFFF));
}

struct ShaderCase {
  const char* name;
  const char* vsh;  // nullptr: file missing
  const char* fsh;
  const char* logged;
};

void PrintTo(const ShaderCase& c, std::ostream* os) { *os << c.name; }

class RendererWithBadShaders : public Renderer, public ::testing::WithParamInterface<ShaderCase> {};

// The load logs its line and the view stays black; writes still succeed.
TEST_P(RendererWithBadShaders, StaysBlack) {
  TempDir dir;
  auto put = [&](const char* file, const char* text) {
    if (text) std::ofstream(dir.path() / file) << text;
  };
  put("Shader.vsh", GetParam().vsh);
  put("Shader.fsh", GetParam().fsh);
  qvt::Bundle bundle(dir.path());
  ::testing::internal::CaptureStdout();
  auto r = Make(8, 8, bundle);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find(GetParam().logged), std::string::npos) << log;
  EXPECT_EQ(r->program(), 0u);
  EXPECT_TRUE(Write(*r, qvt::testing::FlatPicture(8, 8, 255, 128, 128), 8, 8));
  Frame();
  EXPECT_TRUE(AllCodes(Codes(*r), 0));
}

constexpr char kVsh[] = "attribute vec4 vPosition; attribute vec2 myTexCoord; varying vec2 texCoord;\n"
                        "void main() { gl_Position = vPosition; texCoord = myTexCoord; }\n";
constexpr char kFshWrongVarying[] = "precision mediump float; varying vec3 texCoord;\n"
                                    "void main() { gl_FragColor = vec4(texCoord, 1.0); }\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererWithBadShaders,
    ::testing::Values(ShaderCase{"missing", nullptr, nullptr, "Failed to compile vertex shader"},
                      ShaderCase{"broken_vertex", "void main() { nonsense }", kFshWrongVarying,
                                 "Failed to compile vertex shader"},
                      ShaderCase{"broken_fragment", kVsh, "void main() {", "Failed to compile fragment shader"},
                      ShaderCase{"unlinkable", kVsh, kFshWrongVarying, "Failed to link program"}),
    [](const ::testing::TestParamInfo<ShaderCase>& info) { return info.param.name; });

// Tearing one renderer down deletes its program in its own context: the
// current context stays current, and a second renderer, whose program may
// have the very same name in its context, still draws.
TEST_F(Renderer, TeardownTouchesOnlyItsOwnContext) {
  auto a = Make(8, 8);
  auto b = Make(8, 8);
  const auto white = qvt::testing::FlatPicture(8, 8, 255, 128, 128);
  ASSERT_TRUE(Write(*a, white, 8, 8));
  ASSERT_TRUE(Write(*b, white, 8, 8));
  Frame();
  ASSERT_TRUE(AllCodes(Codes(*b), 0xFFFF));

  const auto b_context = b->context();
  ASSERT_TRUE(qvt::gl::Context::SetCurrent(b_context));
  a->TearDownGL();
  EXPECT_EQ(qvt::gl::Context::Current(), b_context);
  GLint flagged = GL_TRUE;
  glGetProgramiv(b->program(), GL_DELETE_STATUS, &flagged);
  EXPECT_EQ(flagged, GL_FALSE) << "the other renderer's program was deleted";
  EXPECT_FALSE(a->context());
  EXPECT_EQ(a->program(), 0u);
  Frame();
  EXPECT_TRUE(AllCodes(Codes(*b), 0xFFFF));
  EXPECT_TRUE(AllCodes(Codes(*a), 0));

  ASSERT_TRUE(qvt::gl::Context::SetCurrent(b_context));
  b->TearDownGL();
  EXPECT_EQ(qvt::gl::Context::Current(), nullptr);  // it was the renderer's
  a.reset();
  b.reset();
  EXPECT_EQ(loop_.PendingCount(), 0u);
}

// A renderer that is gone refuses writes through the slot a decoder thread
// may still hold.
TEST_F(Renderer, GoneRendererTakesNoMorePictures) {
  auto r = Make(8, 8);
  const auto slot = r->picture();
  const auto white = qvt::testing::FlatPicture(8, 8, 255, 128, 128);
  EXPECT_EQ(slot->Write(white.data(), static_cast<int32_t>(white.size()), 8, 8),
            qvt::YUVPictureSlot::WriteResult::kAccepted);
  r.reset();
  EXPECT_EQ(slot->Write(white.data(), static_cast<int32_t>(white.size()), 8, 8),
            qvt::YUVPictureSlot::WriteResult::kClosed);
}

}  // namespace
