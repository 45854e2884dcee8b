/*
 * Builds one shader program and one texture for the tree's picture, then draws each frame in two
 * passes. First it clears to opaque black and draws every placed live picture through that view's
 * own PicturePainter, each in its own viewport. Then it blends the tree's premultiplied picture
 * over the whole frame. SetTree uploads the tree whenever it is painted, and Compose draws
 * whatever was last uploaded. Painters live in a map keyed by view pointer and re-upload a picture
 * only when its serial changes. Every call needs the window's GL context current.
 */
#include "platform/ui/sdl/gl_compositor.h"

#include <set>

#include "base/log.h"

namespace qvt::ui {

namespace {

constexpr char kTreeVertex[] = R"(
attribute vec4 vPosition;
attribute vec2 myTexCoord;
varying vec2 texCoord;
void main() {
  gl_Position = vPosition;
  texCoord = myTexCoord;
}
)";

// Cairo's words are B, G, R, A bytes in memory; premultiplied, as the
// blend wants them.
constexpr char kTreeFragment[] = R"(
precision mediump float;
varying vec2 texCoord;
uniform sampler2D tree;
void main() {
  gl_FragColor = texture2D(tree, texCoord).bgra;
}
)";

}  // namespace

std::unique_ptr<GLCompositor> GLCompositor::Create(std::string* error) {
  std::string why;
  // A failed build leaves nothing allocated: no compositor, texture or uniform is made before the
  // program exists.
  const GLuint program = gl::BuildProgram({kTreeVertex, kTreeFragment}, &why);
  if (!program) {
    if (error) *error = "the window's shaders: " + why;
    return nullptr;
  }
  std::unique_ptr<GLCompositor> c(new GLCompositor());
  c->program_ = program;
  c->position_ = glGetAttribLocation(c->program_, "vPosition");
  c->tex_coord_ = glGetAttribLocation(c->program_, "myTexCoord");
  // The sampler is pointed at texture unit 0 once, since a program keeps its uniforms; SetTree and
  // Compose always bind the tree to unit 0.
  glUseProgram(c->program_);
  glUniform1i(glGetUniformLocation(c->program_, "tree"), 0);
  glGenTextures(1, &c->tree_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, c->tree_);
  // The tree is drawn pixel for pixel.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return c;
}

GLCompositor::~GLCompositor() {
  painters_.clear();
  if (tree_) glDeleteTextures(1, &tree_);
  if (program_) glDeleteProgram(program_);
}

void GLCompositor::SetTree(const uint8_t* argb, int stride, int width, int height) {
  // Null pixels or an empty size keep the previous tree and its count.
  if (!argb || width <= 0 || height <= 0) return;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tree_);
  // Rows of 4-byte pixels always meet a 4-byte alignment, whatever the width.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Storage is reallocated only when the size changes; repeated trees of the same size reuse it
  // through glTexSubImage2D alone.
  if (width != tree_width_ || height != tree_height_) {
    // The bytes go up unchanged in memory order B, G, R, A, and the fragment shader's .bgra
    // swizzle puts them back in place.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    tree_width_ = width;
    tree_height_ = height;
  }
  // For example, width 100 with stride 400 goes up in one call, while stride 416 takes 100 one-row
  // calls.
  if (stride == 4 * width) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, argb);
  } else {
    // ES 2 has no row length: padded rows go up one at a time.
    for (int row = 0; row < height; ++row) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                      argb + static_cast<ptrdiff_t>(row) * stride);
    }
  }
  ++trees_uploaded_;
}

bool GLCompositor::Compose(const std::vector<internal::VideoPlacement>& placements, int width, int height) {
  // Each placed picture, taken first: one of another size means the tree
  // has to be painted again before anything is drawn.
  struct Shown {
    std::shared_ptr<View> held;  // kept while it is drawn
    VideoView* view;
    const gl::I420Frame* frame;
    uint64_t serial;
    const internal::VideoPlacement* at;
  };
  std::vector<Shown> shown;
  for (const internal::VideoPlacement& p : placements) {
    auto view = p.view.lock();
    auto* video = dynamic_cast<VideoView*>(view.get());
    if (!video) continue;
    uint64_t serial = 0;
    const gl::I420Frame* frame = video->TakePlacedPicture(&serial);
    if (!frame) continue;
    // Returning here, before any painter is pruned or anything drawn, leaves the painters as they
    // were for the frame redrawn after the repaint.
    if (frame->width != p.picture_width || frame->height != p.picture_height) return false;
    shown.push_back({std::move(view), video, frame, serial, &p});
  }
  // Painters of views no longer placed go.
  std::set<const View*> placed;
  for (const Shown& s : shown) placed.insert(s.view);
  // A view that is placed but gives no picture this frame is also absent from `shown`, so its
  // painter and textures go too.
  std::erase_if(painters_, [&](const auto& entry) { return !placed.count(entry.first); });

  glViewport(0, 0, width, height);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 1);
  // Black shows wherever neither a live picture nor the tree's opaque pixels cover the frame.
  glClear(GL_COLOR_BUFFER_BIT);
  for (const Shown& s : shown) {
    Painter& p = painters_[s.view];
    // A freed view's address can be reused by a new view, so a painter whose weak view no longer
    // matches starts over; a freshly inserted entry has an empty weak view and lands here too.
    if (p.view.lock().get() != s.view) {
      p = Painter();
      p.view = s.at->view;
    }
    // The failure is remembered, so the shaders are not rebuilt every frame and the message is
    // printed once per painter.
    if (!p.painter && !p.failed) {
      const auto& shaders = s.view->PictureShaders();
      std::string error;
      if (shaders) p.painter = gl::PicturePainter::Create(*shaders, &error);
      if (!p.painter) {
        DebugPrint("Live picture left black: %s", shaders ? error.c_str() : "no shaders");
        p.failed = true;
      }
    }
    if (!p.painter) continue;
    // A picture whose serial is unchanged is drawn from the texture already held, without
    // uploading it again.
    if (!p.painter->has_picture() || p.serial != s.serial) {
      p.painter->Upload(*s.frame);
      p.serial = s.serial;
      ++pictures_uploaded_;
    }
    const internal::VideoPlacement& at = *s.at;
    // GL's viewport origin is bottom-left while placements count from the top: with height 600, y
    // 100 and height 200, the viewport starts at 300.
    glViewport(at.x, height - at.y - at.height, at.width, at.height);
    p.painter->Draw(at.quarter_turns);
  }
  // The tree is drawn only once SetTree has uploaded one.
  if (tree_width_ > 0) {
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    // Premultiplied "over": the result is src + dst × (1 − srcA), so where the tree is clear the
    // live picture shows unchanged.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tree_);
    gl::DrawPictureQuad(position_, tex_coord_);
    glDisable(GL_BLEND);
  }
  return true;
}

}  // namespace qvt::ui
