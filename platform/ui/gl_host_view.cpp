/*
 * Shows a GL view's output inside the view tree. Picture() reads the GL view's pixels back at most
 * once for each displayed frame, caching them against display_count. Draw either paints that
 * picture over the bounds or, when the canvas is only recording, notes the GL view and the picture
 * serial instead.
 */
#include "platform/ui/gl_host_view.h"

#include "platform/ui/canvas.h"

namespace qvt::ui {

GLHostView::GLHostView(Rect frame) : View(frame) { SetBackgroundColor(Color::Black()); }

void GLHostView::SetGLView(gl::GLView* view) {
  gl_view_ = view;
  picture_.reset();
  // -1 makes the next Picture() call read back, rather than reuse the count cached for the
  // previous GL view.
  picture_count_ = -1;
}

std::shared_ptr<const qvt::Image> GLHostView::Picture() {
  // With no GL view, or one that has displayed nothing yet, there is no picture.
  if (!gl_view_ || gl_view_->display_count() == 0) return nullptr;
  if (picture_count_ != gl_view_->display_count()) {
    auto pixels = gl_view_->ReadPixels();
    // A failed readback caches null under the new count, so it is not retried until the GL view
    // displays again.
    picture_ = pixels ? std::make_shared<const qvt::Image>(std::move(*pixels)) : nullptr;
    picture_count_ = gl_view_->display_count();
  }
  return picture_;
}

void GLHostView::Draw(Canvas& canvas) {
  View::Draw(canvas);
  if (canvas.recording()) {
    // What the picture would be, without reading it back.
    canvas.Note(static_cast<double>(reinterpret_cast<intptr_t>(gl_view_)));
    canvas.Note(static_cast<double>(picture_serial()));
    return;
  }
  if (auto picture = Picture()) canvas.DrawPixels(picture, bounds(), picture_serial());
}

void GLHostView::DescribeAttributes(std::vector<std::string>& out) const {
  View::DescribeAttributes(out);
  if (gl_view_) out.push_back("gl-frames=" + std::to_string(gl_view_->display_count()));
}

}  // namespace qvt::ui
