// A GL view: a rectangle whose drawable is a framebuffer object of the
// view's context, drawn by its delegate and read back as pixels. A UI view
// can host it by showing what ReadPixels() returns.
//
// Main thread only, like every view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/image.h"
#include "platform/gl/context.h"
#include "platform/gl/gles2.h"

namespace qvt::gl {

// In points; the drawable has frame size x content scale pixels.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct Color {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 1;
};

enum class DrawableColorFormat { kRGBA8888, kRGB565 };
enum class DrawableDepthFormat { kNone, k16 };

class GLView;

// One planar 4:2:0 picture's planes, rows `*_stride` bytes apart.
struct I420Frame {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int width = 0;
  int height = 0;
  int y_stride = 0;
  int chroma_stride = 0;
};

// A vertex and fragment shader pair's texts.
struct ShaderSources {
  std::string vertex;
  std::string fragment;
};

// What a delegate whose drawing is only its latest picture, with no shader
// of its own (no dewarp), offers a host: the host shows that picture
// itself, converted once on the CPU at the size it is shown or drawn with
// the delegate's shader pair in the window's own GL context, and the GL
// view is never drawn nor read back meanwhile. Main thread.
class DirectPictureSource {
 public:
  virtual ~DirectPictureSource() = default;
  // A host takes the pictures over (true; the GL drawing stops) or gives
  // them back (false).
  virtual void SetShownDirectly(bool direct) = 0;
  // Changes with every picture written (and with a clearing): what a host
  // notes to know it has something new to show, without taking it.
  virtual uint64_t picture_serial() const = 0;
  // The latest picture, taken from the writer when a newer one came
  // (`fresh` says so; the planes stay valid until the next call); null
  // when there is none.
  virtual const I420Frame* TakeLatestPicture(bool* fresh) = 0;
  // Pictures replaced by a newer one before anyone took them.
  virtual uint64_t pictures_skipped() const = 0;
  // The shader pair the delegate draws its pictures with, for a host that
  // draws them with GL in a context of its own (the window's); nothing
  // when the host must convert them on the CPU.
  virtual std::optional<ShaderSources> PictureShaders() const { return std::nullopt; }
};

class GLViewDelegate {
 public:
  virtual ~GLViewDelegate() = default;
  // Called by Display() with the view's context current and its drawable
  // bound, the viewport covering it.
  virtual void DrawInRect(GLView& view, const Rect& rect) = 0;
};

class GLView {
 public:
  explicit GLView(const Rect& frame = {}, std::shared_ptr<Context> context = nullptr);
  // Frees the drawable in its own context, leaving the thread's current
  // context as it was.
  ~GLView();
  GLView(const GLView&) = delete;
  GLView& operator=(const GLView&) = delete;

  Rect frame() const { return frame_; }
  void SetFrame(const Rect& frame);
  // The frame's size at the origin.
  Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }
  void SetCenter(double x, double y);
  double content_scale_factor() const { return scale_; }
  void SetContentScaleFactor(double scale);

  const std::shared_ptr<Context>& context() const { return context_; }
  void SetContext(std::shared_ptr<Context> context);

  DrawableColorFormat drawable_color_format() const { return color_format_; }
  void SetDrawableColorFormat(DrawableColorFormat format);
  DrawableDepthFormat drawable_depth_format() const { return depth_format_; }
  void SetDrawableDepthFormat(DrawableDepthFormat format);
  // Pixels of the drawable the next Display() draws into.
  int drawable_width() const;
  int drawable_height() const;

  // Not owned; cleared by whoever goes first.
  GLViewDelegate* delegate() const { return delegate_; }
  void SetDelegate(GLViewDelegate* delegate) { delegate_ = delegate; }
  // Not owned; set by a delegate that can be shown without GL, cleared
  // before it goes.
  DirectPictureSource* direct_source() const { return direct_source_; }
  void SetDirectSource(DirectPictureSource* source) { direct_source_ = source; }

  // What a hosting UI view shows behind the drawable, and whether touches
  // stop here or fall through to the views below.
  Color background_color() const { return background_; }
  void SetBackgroundColor(Color color) { background_ = color; }
  bool user_interaction_enabled() const { return user_interaction_; }
  void SetUserInteractionEnabled(bool enabled) { user_interaction_ = enabled; }

  // Makes the context current and the drawable (made or remade to the
  // current size and formats) the framebuffer, with the viewport on it.
  bool BindDrawable();
  void DeleteDrawable();
  // Binds the drawable and has the delegate draw. False when there is no
  // context, no size or no complete framebuffer.
  bool Display();
  int64_t display_count() const { return display_count_; }

  // The drawable's pixels as they are now, rows top to bottom. Nothing
  // before the first Display().
  std::optional<qvt::Image> ReadPixels() const;  // RGBA
  // RGB565 drawables only: the 5/6/5 values themselves.
  std::optional<std::vector<uint16_t>> ReadPixelsRgb565() const;
  // Display(), then ReadPixels().
  std::optional<qvt::Image> Snapshot();

 private:
  bool MakeDrawable(int width, int height);
  void DeleteDrawableLocked();

  Rect frame_;
  double scale_ = 1.0;
  std::shared_ptr<Context> context_;
  DrawableColorFormat color_format_ = DrawableColorFormat::kRGBA8888;
  DrawableDepthFormat depth_format_ = DrawableDepthFormat::kNone;
  GLViewDelegate* delegate_ = nullptr;
  DirectPictureSource* direct_source_ = nullptr;
  Color background_;
  bool user_interaction_ = true;
  int64_t display_count_ = 0;

  // The drawable, in context_.
  GLuint framebuffer_ = 0;
  GLuint color_buffer_ = 0;
  GLuint depth_buffer_ = 0;
  int drawable_made_width_ = 0;
  int drawable_made_height_ = 0;
  DrawableColorFormat made_color_format_ = DrawableColorFormat::kRGBA8888;
  DrawableDepthFormat made_depth_format_ = DrawableDepthFormat::kNone;
};

}  // namespace qvt::gl
