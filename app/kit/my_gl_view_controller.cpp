/*
 * Draws the latest I420 picture from a shared YUVPictureSlot with an OpenGL ES 2 program built
 * from the bundle's shader pair. Writers fill the slot from any thread. On the main thread, either
 * DrawInRect takes the picture and uploads its planes into three textures, or a host view takes it
 * through TakeLatestPicture while SetShownDirectly pauses the frame loop. current_ holds the taken
 * picture and texture_size_ the size the textures were last uploaded at; a mismatch means the
 * textures must be reallocated. The destructor detaches from the view, closes the slot so late
 * writers are refused, and frees GL names in the renderer's own context.
 */
#include "app/kit/my_gl_view_controller.h"

#include <string>
#include <vector>

#include "base/log.h"
#include "platform/gl/picture_painter.h"

namespace qvt {

namespace {

// Shared by every instance and filled only by LoadShaders; -1 until then, a location that
// glUniform calls ignore.
GLint g_uniforms[MyGLViewController::kUniformCount] = {-1, -1};

bool LinkProgram(GLuint program) {
  glLinkProgram(program);
  GLint status = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  return status != 0;
}

}  // namespace

MyGLViewController::MyGLViewController(MainLoop& loop, std::shared_ptr<YUVPictureSlot> picture,
                                       const Bundle& bundle)
    : gl::GLViewController(loop),
      bundle_(bundle),
      picture_(picture ? std::move(picture) : std::make_shared<YUVPictureSlot>()) {}

MyGLViewController::~MyGLViewController() {
  // The view stops taking pictures from this renderer before the slot closes and the GL state
  // goes.
  if (IsViewLoaded()) view().SetDirectSource(nullptr);
  picture_->Close();
  TearDownGL();
}

bool MyGLViewController::WriteYUVFrame(const uint8_t* data, int32_t len, int32_t width, int32_t height) {
  return picture_->Write(data, len, width, height) == YUVPictureSlot::WriteResult::kAccepted;
}

void MyGLViewController::ViewDidLoad() {
  gl::GLView& v = view();
  // Touches fall through to the views under the picture.
  v.SetUserInteractionEnabled(false);
  // Offers this renderer to the host view as a direct picture source; see SetShownDirectly.
  v.SetDirectSource(this);

  std::string error;
  context_ = gl::Context::Create(gl::RenderingApi::kOpenGLES2, &error);
  // A failed context is only logged: the view still gets the null context and no program is made,
  // so DrawYUV returns false and no picture is drawn.
  if (!context_) DebugPrint("Failed to create ES context (%s)", error.c_str());
  v.SetContext(context_);
  // 16-bit color and no depth buffer are enough for one flat picture quad.
  v.SetDrawableColorFormat(gl::DrawableColorFormat::kRGB565);
  v.SetDrawableDepthFormat(gl::DrawableDepthFormat::kNone);
  if (context_) {
    gl::Context::SetCurrent(context_);
    SetupProgram();
  }
  v.SetBackgroundColor({0.5f, 0.5f, 0.5f, 1.0f});
}

void MyGLViewController::ViewDidUnload() {
  gl::GLViewController::ViewDidUnload();
  // The context and GL names go with the view; a later ViewDidLoad creates them again.
  TearDownGL();
}

bool MyGLViewController::CompileShader(GLuint* shader, GLenum type, const char* name, const char* kind) {
  // A missing source fails before any GL call, and the caller logs which stage failed.
  const auto source = bundle_.ShaderSource("Shader", name);
  if (!source) {
    DebugPrint("Failed to load %s shader Shader.%s", kind, name);
    return false;
  }
  std::string log;
  *shader = gl::CompileShader(type, *source, &log);
  if (!*shader && !log.empty()) DebugPrint("Shader compile log:\n%s", log.c_str());
  return *shader != 0;
}

// With the context current.
bool MyGLViewController::SetupProgram() {
  // Created first so give_up can delete it on every failure path; program_ left at 0 makes DrawYUV
  // refuse to draw.
  program_ = glCreateProgram();
  GLuint vertex = 0, fragment = 0;
  auto give_up = [&] {
    glDeleteProgram(program_);
    program_ = 0;
    return false;
  };
  if (!CompileShader(&vertex, GL_VERTEX_SHADER, "vsh", "vertex")) {
    DebugPrint("Failed to compile vertex shader");
    return give_up();
  }
  if (!CompileShader(&fragment, GL_FRAGMENT_SHADER, "fsh", "fragment")) {
    DebugPrint("Failed to compile fragment shader");
    glDeleteShader(vertex);
    return give_up();
  }
  glAttachShader(program_, vertex);
  glAttachShader(program_, fragment);
  const bool linked = LinkProgram(program_);
  // The program keeps what it needs; the shaders are not used again.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  if (!linked) {
    DebugPrint("Failed to link program: %u", program_);
    return give_up();
  }
  // Texture units and locations are set with the program in use. chromaScale starts at 1,1 when
  // the shader has it, and the default texture_size_ makes the first upload allocate the textures.
  glUseProgram(program_);
  gl::MakePlaneTextures(program_, textures_);
  chroma_scale_uniform_ = glGetUniformLocation(program_, "chromaScale");
  if (chroma_scale_uniform_ >= 0) glUniform2f(chroma_scale_uniform_, 1, 1);
  position_attrib_ = glGetAttribLocation(program_, "vPosition");
  tex_coord_attrib_ = glGetAttribLocation(program_, "myTexCoord");
  texture_size_ = I420Layout();
  return true;
}

bool MyGLViewController::LoadShaders() {
  if (!context_ || !gl::Context::SetCurrent(context_)) return false;
  GLuint vertex = 0, fragment = 0;
  // The new program is built aside and swapped in only after it links, so any failure keeps the
  // current program_.
  const GLuint program = glCreateProgram();
  if (!CompileShader(&vertex, GL_VERTEX_SHADER, "vsh", "vertex")) {
    DebugPrint("Failed to compile vertex shader");
    glDeleteProgram(program);
    return false;
  }
  if (!CompileShader(&fragment, GL_FRAGMENT_SHADER, "fsh", "fragment")) {
    DebugPrint("Failed to compile fragment shader");
    glDeleteShader(vertex);
    glDeleteProgram(program);
    return false;
  }
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glBindAttribLocation(program, 0, "position");
  glBindAttribLocation(program, 1, "normal");
  const bool linked = LinkProgram(program);
  // Detached before deletion so the shader objects are freed now rather than when the program
  // goes.
  glDetachShader(program, vertex);
  glDetachShader(program, fragment);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  if (!linked) {
    DebugPrint("Failed to link program: %u", program);
    glDeleteProgram(program);
    return false;
  }
  // Stored in the process-wide table, so the last LoadShaders of any renderer decides what
  // Uniform() returns.
  g_uniforms[kUniformModelViewProjectionMatrix] = glGetUniformLocation(program, "modelViewProjectionMatrix");
  g_uniforms[kUniformNormalMatrix] = glGetUniformLocation(program, "normalMatrix");
  if (program_) glDeleteProgram(program_);
  program_ = program;
  // Attribute slots may have moved.
  position_attrib_ = glGetAttribLocation(program_, "vPosition");
  tex_coord_attrib_ = glGetAttribLocation(program_, "myTexCoord");
  chroma_scale_uniform_ = glGetUniformLocation(program_, "chromaScale");
  // The default size makes the next DrawYUV upload even an unchanged picture.
  texture_size_ = I420Layout();
  return true;
}

GLint MyGLViewController::Uniform(UniformIndex index) { return g_uniforms[index]; }

bool MyGLViewController::ValidateProgram(GLuint program) {
  glValidateProgram(program);
  GLint log_length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &log_length);
  // A length of 1 holds only the terminating NUL, so only real logs are printed.
  if (log_length > 1) {
    std::vector<GLchar> log(static_cast<size_t>(log_length));
    glGetProgramInfoLog(program, log_length, nullptr, log.data());
    DebugPrint("Program validate log:\n%s", log.data());
  }
  GLint status = 0;
  glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
  return status != 0;
}

void MyGLViewController::SetupGL() {
  if (context_) gl::Context::SetCurrent(context_);
}

void MyGLViewController::TearDownGL() {
  if (context_) {
    // If ours was current, it is made non-current afterwards so a released context is not left
    // current; otherwise the caller's current context stays.
    const bool was_current = context_->IsCurrent();
    {
      // Program and texture names are per context: delete them in ours, not
      // in whatever context happens to be current.
      gl::ScopedCurrent current(context_);
      if (current.ok()) {
        if (program_) glDeleteProgram(program_);
        if (textures_[0]) glDeleteTextures(3, textures_.data());
      }
    }
    if (was_current) gl::Context::SetCurrent(nullptr);
    context_.reset();
  }
  // Reset even without a context, so the next ViewDidLoad starts from no names and a default size.
  program_ = 0;
  textures_ = {};
  texture_size_ = I420Layout();
}

void MyGLViewController::ClearSurface() { picture_->Clear(); }

void MyGLViewController::Update() {}

void MyGLViewController::UploadPlanes() {
  const I420Layout& l = current_.layout;
  // A size change reallocates the textures instead of updating them; going from 640 x 480 to 1280
  // x 720 passes resize true.
  const bool resize = l.width != texture_size_.width || l.height != texture_size_.height;
  // Strides equal the widths: the rows of each plane are packed with no padding.
  const gl::I420Frame frame{current_.y(), current_.u(), current_.v(), l.width, l.height, l.width, l.chroma_width};
  gl::UploadI420Planes(textures_, frame, resize, chroma_scale_uniform_);
  texture_size_ = l;
}

bool MyGLViewController::DrawYUV() {
  // The picture is swapped out under the slot's lock; the upload happens
  // without it, so a writer never waits for the GPU.
  const auto taken = picture_->Take(current_);
  // With nothing in the slot, the frame stays the black clear that DrawInRect made.
  if (taken == YUVPictureSlot::TakeResult::kNone) return false;
  // Without a program the picture is still taken from the slot, but nothing is uploaded.
  if (!program_) return false;
  glUseProgram(program_);
  // Uploads a new picture, or the same one when the textures were reset to width 0 (after
  // TakeLatestPicture or LoadShaders).
  if (taken == YUVPictureSlot::TakeResult::kNew || texture_size_.width == 0) UploadPlanes();
  return true;
}

void MyGLViewController::DrawInRect(gl::GLView&, const gl::Rect&) {
  // Cleared to black every frame, so a frame with no picture shows black rather than stale pixels.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!DrawYUV()) return;
  gl::DrawPictureQuad(position_attrib_, tex_coord_attrib_);
}

std::optional<gl::ShaderSources> MyGLViewController::PictureShaders() const {
  auto vertex = bundle_.ShaderSource("Shader", "vsh");
  auto fragment = bundle_.ShaderSource("Shader", "fsh");
  if (!vertex || !fragment) return std::nullopt;
  return gl::ShaderSources{std::move(*vertex), std::move(*fragment)};
}

void MyGLViewController::SetShownDirectly(bool direct) {
  // The host takes the pictures out of the slot itself; drawing them here
  // too would take them from under it.
  SetPaused(direct);
}

// direct_frame_ points into current_'s planes, so the frame handed out stays valid only until the
// next Take into current_.
const gl::I420Frame* MyGLViewController::TakeLatestPicture(bool* fresh) {
  const auto taken = picture_->Take(current_);
  // fresh is true only for a picture not taken before; it is false when the picture is unchanged
  // or missing.
  if (fresh) *fresh = taken == YUVPictureSlot::TakeResult::kNew;
  if (taken == YUVPictureSlot::TakeResult::kNone) return nullptr;
  const I420Layout& l = current_.layout;
  direct_frame_ = {current_.y(), current_.u(), current_.v(), l.width, l.height, l.width, l.chroma_width};
  // The textures no longer hold what current_ does.
  texture_size_ = I420Layout();
  return &direct_frame_;
}

bool MyGLViewController::ShouldAutorotateToInterfaceOrientation(int orientation, bool tablet) {
  constexpr int kPortraitUpsideDown = 2;
  return tablet || orientation != kPortraitUpsideDown;
}

}  // namespace qvt
