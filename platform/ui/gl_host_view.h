// A view that shows a GL view's drawable: the renderer paints the GL
// view's framebuffer, read back, into the host's bounds (stretched, as the
// GL renderers fill their whole view).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/image.h"
#include "platform/gl/view.h"
#include "platform/ui/view.h"

namespace qvt::ui {

class GLHostView : public View {
 public:
  explicit GLHostView(Rect frame = {});

  // Not owned: whoever owns the GL view clears it here before the GL view
  // goes (null shows the background only).
  gl::GLView* gl_view() const { return gl_view_; }
  void SetGLView(gl::GLView* view);

  // The drawable as last read back (read again only after the GL view has
  // displayed since); null before the GL view's first Display().
  std::shared_ptr<const qvt::Image> Picture();
  int64_t picture_serial() const { return gl_view_ ? gl_view_->display_count() : 0; }

  void Draw(Canvas& canvas) override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

 private:
  gl::GLView* gl_view_ = nullptr;
  std::shared_ptr<const qvt::Image> picture_;
  int64_t picture_count_ = -1;
};

}  // namespace qvt::ui
