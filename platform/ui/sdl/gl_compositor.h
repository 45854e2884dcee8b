// A desktop window's frames drawn with GL in the window's own context: the
// live pictures the video views placed (internal::VideoPlacement), each
// drawn from its three planes with its renderer's own shader pair, then
// the renderer's picture of the tree over them, clear where the pictures
// show. Nothing is read back and no picture is converted on the CPU.
//
// Main thread, with the window's context current for every call and for
// the compositor's destruction.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/gles2.h"
#include "platform/gl/picture_painter.h"
#include "platform/ui/video_view.h"

namespace qvt::ui {

class GLCompositor {
 public:
  // Null, and why in `error`, when its shaders do not build.
  static std::unique_ptr<GLCompositor> Create(std::string* error = nullptr);
  ~GLCompositor();
  GLCompositor(const GLCompositor&) = delete;
  GLCompositor& operator=(const GLCompositor&) = delete;

  // The tree's picture: Cairo's ARGB32 rows, premultiplied.
  void SetTree(const uint8_t* argb, int stride, int width, int height);
  // Draws a frame of width x height pixels. False, having drawn nothing,
  // when a placed picture is no longer the size it was placed at (the
  // tree must be painted again).
  bool Compose(const std::vector<internal::VideoPlacement>& placements, int width, int height);

  // Pictures put up as textures, and the tree's pictures.
  int64_t pictures_uploaded() const { return pictures_uploaded_; }
  int64_t trees_uploaded() const { return trees_uploaded_; }

 private:
  GLCompositor() = default;
  struct Painter {
    std::weak_ptr<View> view;
    std::unique_ptr<gl::PicturePainter> painter;
    uint64_t serial = 0;
    bool failed = false;
  };

  GLuint program_ = 0;
  GLint position_ = -1;
  GLint tex_coord_ = -1;
  GLuint tree_ = 0;
  int tree_width_ = 0;
  int tree_height_ = 0;
  std::map<const View*, Painter> painters_;
  int64_t pictures_uploaded_ = 0;
  int64_t trees_uploaded_ = 0;
};

}  // namespace qvt::ui
