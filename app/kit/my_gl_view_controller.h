// The renderer of the live and playback screens: shows the latest I420
// picture it was given, stretched over its whole view, with OpenGL ES 2.
// The three planes go up as three luminance textures and the fragment
// shader ("Shader.vsh" / "Shader.fsh" in the bundle) converts to RGB.
//
// Pictures come from any thread (the decoder's) through WriteYUVFrame or
// straight into picture(); everything else happens on the main thread, the
// drawing in the frame loop (30 frames per second).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/kit/yuv_picture.h"
#include "platform/core/bundle.h"
#include "platform/core/main_loop.h"
#include "platform/gl/gles2.h"
#include "platform/gl/view_controller.h"

namespace qvt {

// A plain picture needs no shader of its own: a host view may show it
// directly (gl::DirectPictureSource), converting on the CPU, while the GL
// frame loop rests.
class MyGLViewController : public gl::GLViewController, public gl::DirectPictureSource {
 public:
  // `picture` is the slot the renderer draws from; a new one when null.
  // Shaders come from `bundle`.
  MyGLViewController(MainLoop& loop, std::shared_ptr<YUVPictureSlot> picture, const Bundle& bundle);
  // Tears the GL state down and closes the picture slot: a writer that
  // still holds it is refused from then on.
  ~MyGLViewController() override;

  // Replaces the latest picture with a copy of `len` bytes. Any thread.
  // Refused (false) when `len` is not the I420 size of width x height, or
  // once the renderer is gone.
  bool WriteYUVFrame(const uint8_t* data, int32_t len, int32_t width, int32_t height);
  // The slot WriteYUVFrame fills; a decoder thread may keep it and write
  // into it without touching the renderer.
  const std::shared_ptr<YUVPictureSlot>& picture() const { return picture_; }

  // Puts the latest picture into the three textures (only when it is new).
  // False when there is no picture or nothing to draw it with.
  bool DrawYUV();
  // Forgets the picture: the following frames draw black.
  void ClearSurface();

  // Makes the renderer's context current.
  void SetupGL();
  // Frees the program and textures in the renderer's own context; no
  // context is current afterwards if the renderer's was, else the current
  // one stays.
  void TearDownGL();
  // Another program from the same shader pair, binding "position" to 0 and
  // "normal" to 1 and reading the uniforms "modelViewProjectionMatrix" and
  // "normalMatrix" (see Uniform()).
  bool LoadShaders();
  bool ValidateProgram(GLuint program);

  enum UniformIndex { kUniformModelViewProjectionMatrix, kUniformNormalMatrix, kUniformCount };
  // What the last LoadShaders() found (-1 when missing); process-wide.
  static GLint Uniform(UniformIndex index);

  const std::shared_ptr<gl::Context>& context() const { return context_; }
  void SetContext(std::shared_ptr<gl::Context> context) { context_ = std::move(context); }
  GLuint program() const { return program_; }

  // gl::DirectPictureSource, main thread.
  void SetShownDirectly(bool direct) override;
  uint64_t picture_serial() const override { return picture_->serial(); }
  const gl::I420Frame* TakeLatestPicture(bool* fresh) override;
  uint64_t pictures_skipped() const override { return picture_->skipped(); }
  // The bundle's shader pair, which a window composing with GL draws the
  // pictures with in its own context.
  std::optional<gl::ShaderSources> PictureShaders() const override;

  // UIKit orientation values; everything but upside-down portrait (2) on a
  // phone, everything on a tablet.
  static bool ShouldAutorotateToInterfaceOrientation(int orientation, bool tablet);

 protected:
  void ViewDidLoad() override;
  void ViewDidUnload() override;
  void Update() override;
  void DrawInRect(gl::GLView& view, const gl::Rect& rect) override;

 private:
  bool SetupProgram();
  bool CompileShader(GLuint* shader, GLenum type, const char* name, const char* kind);
  void UploadPlanes();

  const Bundle& bundle_;
  std::shared_ptr<YUVPictureSlot> picture_;
  YUVPicture current_;      // what the textures hold (main thread)
  gl::I420Frame direct_frame_;
  I420Layout texture_size_;  // the size the textures were made at
  std::shared_ptr<gl::Context> context_;
  GLuint program_ = 0;
  std::array<GLuint, 3> textures_{};
  GLint position_attrib_ = -1;
  GLint tex_coord_attrib_ = -1;
  GLint chroma_scale_uniform_ = -1;
};

}  // namespace qvt
