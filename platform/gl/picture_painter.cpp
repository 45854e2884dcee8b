/*
 * Turns I420 pictures into GL draws with one shader program and three single-channel textures, one
 * per plane, on texture units 0-2. PicturePainter::Create builds the program with BuildProgram,
 * puts it in use, makes the textures with MakePlaneTextures and looks up the attribute and uniform
 * locations. Upload hands each frame to UploadI420Planes, which remakes the textures only when the
 * size changes. Draw rebinds the textures and draws the rotated quad with DrawPictureQuad. Every
 * call must run in the context that was current at Create, which owns the program and textures.
 */
#include "platform/gl/picture_painter.h"

#include <vector>

namespace qvt::gl {

namespace {

// Two triangles over the viewport in clip space, as a strip: top left,
// bottom left, top right, bottom right (each pixel drawn once, which
// matters when blending).
constexpr GLfloat kPositions[] = {-1, 1, 0, -1, -1, 0, 1, 1, 0, 1, -1, 0};
constexpr int kVertexCount = 4;
// The picture's corners counter-clockwise from the top left (texture row
// 0 at the top), and which of them each vertex shows upright.
constexpr GLfloat kCorners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
// Vertex order in the strip differs from corner order: vertex 2 (top right) shows corner 3, (1,
// 0), and vertex 3 (bottom right) shows corner 2, (1, 1).
constexpr int kVertexCorner[kVertexCount] = {0, 1, 3, 2};

}  // namespace

GLuint CompileShader(GLenum type, const std::string& source, std::string* log) {
  const GLuint shader = glCreateShader(type);
  const GLchar* text = source.c_str();
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint status = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  // A non-zero status means the compile succeeded, and the caller owns the returned shader.
  if (status != 0) return shader;
  GLint log_length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &log_length);
  // The reported length counts the terminating null, so a length of 1 is an empty log and is
  // skipped.
  if (log && log_length > 1) {
    std::vector<GLchar> text_log(static_cast<size_t>(log_length));
    glGetShaderInfoLog(shader, log_length, nullptr, text_log.data());
    log->assign(text_log.data());
  }
  glDeleteShader(shader);
  return 0;
}

void MakePlaneTextures(GLuint program, std::array<GLuint, 3>& textures) {
  glGenTextures(3, textures.data());
  for (int unit = 0; unit < 3; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, textures[unit]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // With no mipmaps and edge clamping, ES 2 can sample textures whose sides are not powers of
    // two, such as a 36-pixel-wide plane.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // glUniform1i sets the program in use, not `program`, which is why the program must already be
  // in use; each sampler gets its unit number.
  glUniform1i(glGetUniformLocation(program, "Ytex"), 0);
  glUniform1i(glGetUniformLocation(program, "Utex"), 1);
  glUniform1i(glGetUniformLocation(program, "Vtex"), 2);
}

void UploadI420Planes(const std::array<GLuint, 3>& textures, const I420Frame& f, bool resize, GLint chroma_scale) {
  // Odd sizes round up, so a 5 x 3 picture has 3 x 2 chroma planes.
  const int chroma_width = (f.width + 1) / 2, chroma_height = (f.height + 1) / 2;
  // Rows may be tightly packed: a half width that is not a multiple of 4
  // is common (36 x 24 has chroma rows of 18 bytes).
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const uint8_t* planes[3] = {f.y, f.u, f.v};
  for (int unit = 0; unit < 3; ++unit) {
    const GLsizei w = unit == 0 ? f.width : chroma_width;
    const GLsizei h = unit == 0 ? f.height : chroma_height;
    const int stride = unit == 0 ? f.y_stride : f.chroma_stride;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, textures[unit]);
    // ES 2 has no row length: padded rows go up one at a time.
    const bool packed = stride == w;
    // On a resize, a packed plane is stored in the same call that allocates the texture. A padded
    // plane is only allocated here, and its rows are filled by the loop below.
    if (resize) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                   packed ? planes[unit] : nullptr);
    }
    if (!resize || !packed) {
      if (packed) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[unit]);
      } else {
        for (int row = 0; row < h; ++row) {
          glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, w, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                          planes[unit] + static_cast<ptrdiff_t>(row) * stride);
        }
      }
    }
  }
  // The chroma texture covers twice its width in luma columns, so an odd width overshoots: width 5
  // gives 5 / (2 * 3) ≈ 0.833. The scale depends only on size, so it is set only on a resize.
  if (resize && chroma_scale >= 0) {
    glUniform2f(chroma_scale, static_cast<GLfloat>(f.width) / (2.0f * chroma_width),
                static_cast<GLfloat>(f.height) / (2.0f * chroma_height));
  }
}

void DrawPictureQuad(GLint position_attrib, GLint tex_coord_attrib, int quarter_turns) {
  if (position_attrib < 0 || tex_coord_attrib < 0) return;
  // Turned clockwise, each corner of the quad shows the picture's corner
  // that many places after its own (turned a quarter, the top left shows
  // the bottom left).
  const int turns = ((quarter_turns % 4) + 4) % 4;
  GLfloat tex[kVertexCount * 2];
  for (int i = 0; i < kVertexCount; ++i) {
    // With turns 1, vertex 2 (top right, corner 3) shows corner (3 + 1) % 4 = 0, the picture's top
    // left.
    const auto& c = kCorners[(kVertexCorner[i] + turns) % 4];
    tex[2 * i] = c[0];
    tex[2 * i + 1] = c[1];
  }
  // With no buffer bound, the attribute pointers read client memory. `tex` is a stack array, which
  // glDrawArrays reads before this function returns.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Stride 12 is three floats of 4 bytes; the texture coordinates below use two floats, 8 bytes.
  glVertexAttribPointer(static_cast<GLuint>(position_attrib), 3, GL_FLOAT, GL_FALSE, 12, kPositions);
  glEnableVertexAttribArray(static_cast<GLuint>(position_attrib));
  glVertexAttribPointer(static_cast<GLuint>(tex_coord_attrib), 2, GL_FLOAT, GL_FALSE, 8, tex);
  glEnableVertexAttribArray(static_cast<GLuint>(tex_coord_attrib));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, kVertexCount);
}

GLuint BuildProgram(const ShaderSources& shaders, std::string* error,
                    std::initializer_list<AttributeLocation> attributes) {
  std::string log;
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, shaders.vertex, &log);
  if (!vertex) {
    if (error) *error = "vertex shader: " + log;
    return 0;
  }
  // `log` is reused; a failed compile overwrites it with the new log.
  const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, shaders.fragment, &log);
  if (!fragment) {
    glDeleteShader(vertex);
    if (error) *error = "fragment shader: " + log;
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  // Bindings take effect only at the link below, so they must come first.
  for (const AttributeLocation& a : attributes) glBindAttribLocation(program, a.index, a.name);
  glLinkProgram(program);
  // The program keeps what it needs.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    glDeleteProgram(program);
    // The link log is not read, so the message gives no detail.
    if (error) *error = "the shaders do not link";
    return 0;
  }
  return program;
}

std::unique_ptr<PicturePainter> PicturePainter::Create(const ShaderSources& shaders, std::string* error) {
  const GLuint program = BuildProgram(shaders, error);
  if (!program) return nullptr;
  std::unique_ptr<PicturePainter> p(new PicturePainter());
  p->program_ = program;
  // The program must be in use before MakePlaneTextures and glUniform2f, because both set its
  // uniforms.
  glUseProgram(p->program_);
  MakePlaneTextures(p->program_, p->textures_);
  p->chroma_scale_ = glGetUniformLocation(p->program_, "chromaScale");
  // Starts with no chroma scaling; the first Upload sets the real value.
  if (p->chroma_scale_ >= 0) glUniform2f(p->chroma_scale_, 1, 1);
  p->position_ = glGetAttribLocation(p->program_, "vPosition");
  p->tex_coord_ = glGetAttribLocation(p->program_, "myTexCoord");
  if (p->position_ < 0 || p->tex_coord_ < 0) {
    if (error) *error = "the shaders lack vPosition or myTexCoord";
    // Returning destroys `p`, and its destructor frees the program and textures already made.
    return nullptr;
  }
  return p;
}

PicturePainter::~PicturePainter() {
  // glGenTextures fills all three names together, so checking the first is enough.
  if (textures_[0]) glDeleteTextures(3, textures_.data());
  if (program_) glDeleteProgram(program_);
}

void PicturePainter::Upload(const I420Frame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return;
  glUseProgram(program_);
  // width_ starts at 0, so the first valid frame always makes the textures.
  const bool resize = frame.width != width_ || frame.height != height_;
  UploadI420Planes(textures_, frame, resize, chroma_scale_);
  width_ = frame.width;
  height_ = frame.height;
}

void PicturePainter::Draw(int quarter_turns) {
  if (!has_picture()) return;
  glUseProgram(program_);
  // The units are bound again so Draw does not depend on bindings left by other drawing in the
  // same context.
  for (int unit = 0; unit < 3; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, textures_[unit]);
  }
  DrawPictureQuad(position_, tex_coord_, quarter_turns);
}

}  // namespace qvt::gl
