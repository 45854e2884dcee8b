// Pictures of the view tree: the renderer walks a window back to front and
// paints every shown view with Cairo (canvas.h) at the screen's size times
// a scale: 1 for tests that probe pixels, 2 for pictures a person looks at.
//
// Per view, in its own bounds' coordinates (so scroll offsets and
// rotations carry to its subviews): the background colour (rounded by the
// corner radius), the view's Draw() content, the subviews, the border.
// Hidden and fully transparent subtrees are skipped, a view with alpha
// below 1 is laid down as one layer, a view that clips to its bounds clips
// its subviews. Layout stays the layer's: the renderer only reads frames.
// What it reads is each view's presentation (animation.h): while a view
// animates, its values on their way on the main loop's clock, and views
// that left in a transition while they slide or fade away.
//
// Rendering is deterministic: the same tree gives the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/image.h"
#include "platform/ui/canvas.h"
#include "platform/ui/video_view.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace qvt::ui {

struct RenderOptions {
  double scale = 1;
  // The phone's status bar over the top 20 points, unless the application
  // hides it.
  bool status_bar = true;
};

// Paints `view`'s subtree with `view` at the canvas's origin (its own
// centre and transform are not applied). Lays nothing out.
void PaintView(Canvas& canvas, View& view);
// The status bar as the application's style and flags say.
void PaintStatusBar(Canvas& canvas, Size screen);

// Keeps a picture of one window and the caches that make the next one
// cheap; knows whether the tree would draw anything different since.
// Main thread only.
class Renderer {
 public:
  explicit Renderer(RenderOptions options = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  const RenderOptions& options() const { return options_; }

  // Lays the window out and renders it when what it would draw differs
  // from the last render (or there was none), or an animation runs. True
  // when it rendered.
  bool RenderIfChanged(Window& window);
  // Lays the window out and renders it.
  void Render(Window& window);
  int64_t renders() const { return renders_; }
  // Renders that painted nothing under the video views covering their
  // pixels (only their pictures had changed).
  int64_t partial_renders() const { return partial_renders_; }

  // For a window that draws live pictures itself with GL: video views
  // shown directly leave their pixels clear and place their pictures
  // (placements()), and a frame that brings only their new pictures paints
  // nothing (RenderIfChanged answers true; renders() stays).
  void SetPlacingVideo(bool on);
  const std::vector<internal::VideoPlacement>& placements() const { return placements_; }

  // From now on renders into these pixels (Cairo's ARGB32 rows, `stride`
  // bytes apart) whenever the window's picture has their size, instead of
  // into a surface of its own: a desktop window's own pixels, presented
  // without a copy. They must outlive the renderer or the next call; null
  // goes back to its own surface. The next render is a whole one.
  void SetTarget(uint8_t* pixels, int width, int height, int stride);
  // Whether the last picture is in the target's pixels.
  bool renders_into_target() const;

  // The last picture: Cairo's ARGB32 rows (premultiplied, native byte
  // order), opaque.
  int width() const;
  int height() const;
  int stride() const;
  const uint8_t* data() const;
  // The last picture as RGBA pixels; empty before the first render.
  qvt::Image Picture() const;

 private:
  bool Prepare(Window& window);
  void Paint(Window& window);
  void PaintWhole(Window& window);
  void PaintOnto(cairo_t* cr, Window& window, bool after_split);

  RenderOptions options_;
  struct Surface;
  std::unique_ptr<Surface> surface_;
  std::unique_ptr<ImageCache> cache_;
  Signature last_;
  bool has_last_ = false;
  bool only_pictures_ = false;
  // Video views that noted a live picture in the last look at the tree.
  size_t live_views_ = 0;
  bool placing_ = false;
  std::vector<internal::VideoPlacement> placements_;
  int64_t renders_ = 0;
  int64_t partial_renders_ = 0;
};

// Cairo's ARGB32 rows (premultiplied, native byte order) as RGBA pixels.
qvt::Image PictureOf(const uint8_t* argb, int stride, int width, int height);

// One picture of the window (laid out first), RGBA.
qvt::Image RenderWindow(Window& window, double scale = 1);
// One picture of any view's subtree at its bounds' size, RGBA.
qvt::Image RenderView(View& view, double scale = 1);
// A PNG of the window; false (and why in `error`) when it cannot be written.
bool SavePicture(Window& window, const std::filesystem::path& path, double scale = 2,
                 std::string* error = nullptr);
bool SavePicture(const qvt::Image& picture, const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace qvt::ui
