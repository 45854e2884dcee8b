// Drawing an I420 picture with the live renderer's shader pair, in
// whatever context is current: the renderer's own (its GL view) or a
// window's (the desktop window composing live pictures with GL).
//
// The pair reads "vPosition" and "myTexCoord", samples the planes from
// "Ytex", "Utex" and "Vtex" (units 0-2) and scales chroma by "chromaScale".
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/gl/gles2.h"
#include "platform/gl/view.h"

namespace qvt::gl {

// A shader of `type` compiled from `source`; 0 (and the compiler's log, if
// any, in `log`) when it does not compile.
GLuint CompileShader(GLenum type, const std::string& source, std::string* log = nullptr);

// An attribute given its location before the link.
struct AttributeLocation {
  GLuint index;
  const char* name;
};

// A linked program of the pair, `attributes` bound first; 0, and why in
// `error`, when a shader does not compile or the pair does not link.
GLuint BuildProgram(const ShaderSources& shaders, std::string* error = nullptr,
                    std::initializer_list<AttributeLocation> attributes = {});

// Makes the three plane textures (units 0-2: filtered, clamped) and points
// the program's "Ytex", "Utex" and "Vtex" at them. The program must be in
// use.
void MakePlaneTextures(GLuint program, std::array<GLuint, 3>& textures);

// Puts one picture's planes into three luminance textures (units 0-2),
// made anew when `resize`; sets "chromaScale" (`chroma_scale`, when found)
// for its chroma planes. The program must be in use.
void UploadI420Planes(const std::array<GLuint, 3>& textures, const I420Frame& frame, bool resize,
                      GLint chroma_scale);

// One quad over the viewport, the picture's row 0 at the top, turned
// clockwise by `quarter_turns` (0-3).
void DrawPictureQuad(GLint position_attrib, GLint tex_coord_attrib, int quarter_turns = 0);

// A program of the pair and its three textures, made in the context current
// at Create(); use and free it there.
class PicturePainter {
 public:
  // Null, and why in `error`, when the pair does not compile or link.
  static std::unique_ptr<PicturePainter> Create(const ShaderSources& shaders, std::string* error = nullptr);
  ~PicturePainter();
  PicturePainter(const PicturePainter&) = delete;
  PicturePainter& operator=(const PicturePainter&) = delete;

  // Uploads `frame` (textures remade when its size changed).
  void Upload(const I420Frame& frame);
  // Whether a picture was uploaded.
  bool has_picture() const { return width_ > 0; }
  // Draws the last picture uploaded into the viewport.
  void Draw(int quarter_turns);

 private:
  PicturePainter() = default;

  GLuint program_ = 0;
  std::array<GLuint, 3> textures_{};
  GLint position_ = -1;
  GLint tex_coord_ = -1;
  GLint chroma_scale_ = -1;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace qvt::gl
