/*
 * Renders a view offscreen into a framebuffer object in its own context: a colour renderbuffer
 * (RGB565 or RGBA8) and an optional 16-bit depth renderbuffer, sized from the frame in points
 * times the content scale. BindDrawable makes the context current and remakes the buffers whenever
 * the size or formats differ from the ones they were made with. Display binds them, lets the
 * delegate draw, then flushes. ReadPixels and ReadPixelsRgb565 read the result back top row first,
 * inside a ScopedCurrent so the caller's current context is put back. Snapshot draws and reads in
 * one step.
 */
#include "platform/gl/view.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qvt::gl {

namespace {
// Drawables larger than this are refused; GL drivers cap render buffers
// near here anyway.
constexpr int kMaxDrawableSide = 8192;

int Pixels(double points, double scale) {
  const double px = std::round(points * scale);
  // The negated test also sends NaN to 0. For example, 100 points at scale 1.5 give 150 pixels,
  // 0.3 points give 0, and 10000 are capped at 8192.
  if (!(px >= 1)) return 0;
  return px > kMaxDrawableSide ? kMaxDrawableSide : static_cast<int>(px);
}
}  // namespace

// No GL objects are made here; the first BindDrawable makes them.
GLView::GLView(const Rect& frame, std::shared_ptr<Context> context)
    : frame_(frame), context_(std::move(context)) {}

GLView::~GLView() { DeleteDrawable(); }

void GLView::SetFrame(const Rect& frame) { frame_ = frame; }

void GLView::SetCenter(double x, double y) {
  frame_.x = x - frame_.width / 2;
  frame_.y = y - frame_.height / 2;
}

void GLView::SetContentScaleFactor(double scale) {
  // Zero, negative and NaN scales are ignored.
  if (scale > 0) scale_ = scale;
}

void GLView::SetContext(std::shared_ptr<Context> context) {
  // The buffers are names in the old context, so they are deleted there before the switch. Passing
  // the same context keeps them.
  if (context == context_) return;
  DeleteDrawable();
  context_ = std::move(context);
}

void GLView::SetDrawableColorFormat(DrawableColorFormat format) { color_format_ = format; }
void GLView::SetDrawableDepthFormat(DrawableDepthFormat format) { depth_format_ = format; }

int GLView::drawable_width() const { return Pixels(frame_.width, scale_); }
int GLView::drawable_height() const { return Pixels(frame_.height, scale_); }

void GLView::DeleteDrawable() {
  // When nothing was made, this returns without switching contexts.
  if (!framebuffer_ && !color_buffer_ && !depth_buffer_) return;
  ScopedCurrent current(context_);
  if (current.ok()) DeleteDrawableLocked();
  // If the context cannot be made current, the names are only forgotten. Clearing them makes the
  // next BindDrawable build new buffers.
  framebuffer_ = color_buffer_ = depth_buffer_ = 0;
  drawable_made_width_ = drawable_made_height_ = 0;
}

// With context_ current.
void GLView::DeleteDrawableLocked() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (color_buffer_) glDeleteRenderbuffers(1, &color_buffer_);
  if (depth_buffer_) glDeleteRenderbuffers(1, &depth_buffer_);
  framebuffer_ = color_buffer_ = depth_buffer_ = 0;
  drawable_made_width_ = drawable_made_height_ = 0;
}

// With context_ current.
bool GLView::MakeDrawable(int width, int height) {
  // Frees any earlier buffers so a remake does not leave them behind.
  DeleteDrawableLocked();
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glGenRenderbuffers(1, &color_buffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, color_buffer_);
  // GL_RGBA8_OES comes from the OES extension constants, as ES 2 core has no 8-bit RGBA
  // renderbuffer format.
  glRenderbufferStorage(GL_RENDERBUFFER, color_format_ == DrawableColorFormat::kRGB565 ? GL_RGB565 : GL_RGBA8_OES,
                        width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_buffer_);
  if (depth_format_ == DrawableDepthFormat::k16) {
    glGenRenderbuffers(1, &depth_buffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer_);
  }
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "gl: drawable %dx%d is incomplete (0x%04x)\n", width, height, status);
    // An incomplete framebuffer is freed at once, so the fields never describe a drawable that
    // cannot be drawn into.
    DeleteDrawableLocked();
    return false;
  }
  // These record what was built; BindDrawable compares them to decide whether to remake.
  drawable_made_width_ = width;
  drawable_made_height_ = height;
  made_color_format_ = color_format_;
  made_depth_format_ = depth_format_;
  return true;
}

bool GLView::BindDrawable() {
  if (!context_) return false;
  const int width = drawable_width();
  const int height = drawable_height();
  // A frame under one pixel on either side draws nothing and leaves the context untouched.
  if (width <= 0 || height <= 0) return false;
  if (!context_->IsCurrent() && !Context::SetCurrent(context_)) return false;
  if (!framebuffer_ || width != drawable_made_width_ || height != drawable_made_height_ ||
      color_format_ != made_color_format_ || depth_format_ != made_depth_format_) {
    if (!MakeDrawable(width, height)) return false;
  }
  // The framebuffer is bound on every call because other drawing in the context may have bound
  // another one since.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width, height);
  return true;
}

bool GLView::Display() {
  if (!BindDrawable()) return false;
  // The delegate draws with the framebuffer bound and the viewport set to the full drawable.
  if (delegate_) delegate_->DrawInRect(*this, bounds());
  glFlush();
  // Only successful displays are counted.
  ++display_count_;
  return true;
}

std::optional<Image> GLView::ReadPixels() const {
  if (!framebuffer_) return std::nullopt;
  ScopedCurrent current(context_);
  if (!current.ok()) return std::nullopt;
  // The made size is used, not the frame, because the frame may have changed since the last draw.
  const int width = drawable_made_width_;
  const int height = drawable_made_height_;
  Image image;
  image.width = width;
  image.height = height;
  image.format = PixelFormat::kRgba;
  image.pixels.resize(image.stride() * height);
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  // The caller's framebuffer binding is put back before the error check, so it is restored on
  // every path.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (glGetError() != GL_NO_ERROR) return std::nullopt;
  // GL's first row is the bottom one.
  const size_t stride = image.stride();
  std::vector<uint8_t> row(stride);
  // Swaps rows from both ends toward the middle; with height 5, rows 0-4 and 1-3 swap and row 2
  // stays.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* top = image.pixels.data() + stride * y;
    uint8_t* bottom = image.pixels.data() + stride * (height - 1 - y);
    std::memcpy(row.data(), top, stride);
    std::memcpy(top, bottom, stride);
    std::memcpy(bottom, row.data(), stride);
  }
  return image;
}

std::optional<std::vector<uint16_t>> GLView::ReadPixelsRgb565() const {
  if (!framebuffer_ || made_color_format_ != DrawableColorFormat::kRGB565) return std::nullopt;
  const int width = drawable_made_width_;
  const int height = drawable_made_height_;
  std::vector<uint16_t> out(static_cast<size_t>(width) * height);
  {
    ScopedCurrent current(context_);
    if (!current.ok()) return std::nullopt;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    GLint format = 0, type = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    // The implementation's preferred read format for the bound framebuffer; only when it is
    // exactly RGB 5-6-5 is the drawable read without conversion.
    const bool native = format == GL_RGB && type == GL_UNSIGNED_SHORT_5_6_5;
    if (native) {
      // Alignment 2 matches the 16-bit pixels, so the rows come back packed.
      glPixelStorei(GL_PACK_ALIGNMENT, 2);
      std::vector<uint16_t> rows(out.size());
      glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, rows.data());
      // Rows are flipped while copying, because GL returns the bottom row first.
      for (int y = 0; y < height; ++y) {
        std::memcpy(&out[static_cast<size_t>(y) * width], &rows[static_cast<size_t>(height - 1 - y) * width],
                    sizeof(uint16_t) * width);
      }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (glGetError() != GL_NO_ERROR) return std::nullopt;
    // Otherwise the ScopedCurrent ends here, and ReadPixels below makes the context current on its
    // own.
    if (native) return out;
  }
  // Read as 8-bit channels and take each back to its 5 or 6 bits.
  auto image = ReadPixels();
  if (!image) return std::nullopt;
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = &image->pixels[i * 4];
    // Each channel is rounded to the nearest level: red 255 becomes (7905 + 127) / 255 = 31, and
    // red 128 becomes 16.
    const unsigned r = (p[0] * 31u + 127) / 255, g = (p[1] * 63u + 127) / 255, b = (p[2] * 31u + 127) / 255;
    // Red goes in the top 5 bits, green in the middle 6, blue in the low 5.
    out[i] = static_cast<uint16_t>(r << 11 | g << 5 | b);
  }
  return out;
}

std::optional<Image> GLView::Snapshot() {
  // A new picture is drawn first, so the read never returns stale or absent buffers.
  if (!Display()) return std::nullopt;
  return ReadPixels();
}

}  // namespace qvt::gl
