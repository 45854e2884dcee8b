// The one view that shows video, whatever brings it:
//  - pictures handed over whole (players, the camera preview): it keeps
//    only the latest (a newer one replaces one not yet shown, so latency
//    stays at one picture);
//  - a GL view's pictures (the live and playback renderers). When the GL
//    view's delegate draws nothing but its latest picture
//    (gl::DirectPictureSource), the view takes that I420 picture itself
//    and converts it, with libyuv, straight into the window's pixels at
//    the size it is shown there, once per window frame (pictures replaced
//    before the frame are never converted); the GL view is never drawn
//    nor read back. Clipped in part or in a layer, it converts into a
//    surface of its own that Cairo lays down. Otherwise (a dewarping shader) the GL
//    view draws and its drawable is read back.
// The terminal front end saves what it shows (Picture()).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/image.h"
#include "platform/gl/view.h"
#include "platform/ui/view.h"

typedef struct _cairo_surface cairo_surface_t;

namespace qvt::ui {

class I420Scaler;

// Any thread: a new live picture waits to be shown. Whoever presents the
// window (the desktop window) draws a frame at once instead of at its next
// tick, so a picture waits for no tick.
void RequestVideoFrame();
// Who is told (one at a time; empty to stop). Called on the thread that
// requests, so it must only post to its own thread.
void SetVideoFrameHandler(std::function<void()> handler);

namespace internal {
// Pixels a video view wrote over whole, straight into the target, in a
// paint: nothing painted under them before shows.
struct VideoCover {
  const View* view = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const VideoCover&) const = default;
};
// Where the video views painted next report theirs (null: nowhere). The
// renderer's, around a paint; main thread.
void ReportVideoCovers(std::vector<VideoCover>* covers);

// A live picture the window draws itself, with GL in its own context: the
// video view leaves the pixels it would write clear (transparent, so what
// is painted over it still shows) and says where the picture goes.
struct VideoPlacement {
  std::weak_ptr<View> view;  // a VideoView
  // The window's pixels the picture fills.
  int x = 0, y = 0, width = 0, height = 0;
  // Clockwise.
  int quarter_turns = 0;
  // The picture's own size when placed.
  int picture_width = 0, picture_height = 0;
};
// Where video views painted next place their pictures instead of
// converting them (null: they convert). The renderer's, around a paint;
// main thread.
void ReportVideoPlacements(std::vector<VideoPlacement>* placements);
}  // namespace internal

enum class VideoGravity { kResizeAspect, kResizeAspectFill, kResize };

class VideoView : public View {
 public:
  explicit VideoView(Rect frame = {});
  ~VideoView() override;

  // Any thread.
  void SetPicture(qvt::Image picture);
  void ClearPicture();
  // The latest picture handed over, null before the first.
  std::shared_ptr<const qvt::Image> LatestPicture() const;
  int64_t pictures() const;

  VideoGravity gravity() const { return gravity_; }
  void SetGravity(VideoGravity g) { gravity_ = g; }

  // Main thread. Not owned: whoever owns the GL view clears it here before
  // the GL view goes (null shows the handed-over picture, or the
  // background only).
  gl::GLView* gl_view() const { return gl_view_; }
  void SetGLView(gl::GLView* view);
  // The GL view's pictures are converted here, without GL.
  bool shows_directly() const { return direct_ != nullptr; }

  // Main thread: what the view shows as pixels, RGBA. A GL view's picture
  // at its drawable's size (converted from the latest picture when shown
  // directly, else read back after each Display()); else the latest
  // picture handed over. Null when there is nothing.
  std::shared_ptr<const qvt::Image> Picture();
  // Changes when what Picture() answers may change.
  int64_t picture_serial() const;

  // For a window that draws placed pictures with GL (main thread): the
  // latest picture, null when there is none or the view does not show its
  // GL view's pictures directly; `serial` changes with each new one.
  const gl::I420Frame* TakePlacedPicture(uint64_t* serial);
  // The shader pair to draw them with; nothing when they are converted.
  const std::optional<gl::ShaderSources>& PictureShaders() const { return shaders_; }

  // Conversions of a GL view's pictures for the window (one per frame the
  // window draws the view in).
  uint64_t conversions() const { return conversions_; }
  // Pictures the source replaced before anyone showed them.
  uint64_t pictures_skipped() const { return direct_ ? direct_->pictures_skipped() : 0; }

  void Draw(Canvas& canvas) override;
  // Shown directly, the picture covers the view: its background is laid
  // down only where the picture does not reach.
  bool DrawsOwnBackground() const override { return direct_ != nullptr && corner_radius() == 0; }
  void DescribeAttributes(std::vector<std::string>& out) const override;

 private:
  // Where a width x height picture lands in `b` by the view's gravity.
  Rect PictureRect(int width, int height, const Rect& b) const;
  void DrawHandedOver(Canvas& canvas);
  void DrawGL(Canvas& canvas);
  void DrawDirect(Canvas& canvas);
  // Makes the drawing surface width x height and converts the held
  // picture into it when it is new (the caller clears surface_current_ on
  // a fresh picture) or the size changed.
  bool Convert(const gl::I420Frame& frame, int width, int height);
  void DropSurface();
  // The source's latest picture; a fresh one (said in `fresh`) leaves the
  // drawing surface behind.
  const gl::I420Frame* TakeDirectPicture(bool* fresh);

  mutable std::mutex mutex_;
  std::shared_ptr<const qvt::Image> picture_;
  int64_t count_ = 0;
  VideoGravity gravity_ = VideoGravity::kResizeAspect;

  // Main thread.
  gl::GLView* gl_view_ = nullptr;
  gl::DirectPictureSource* direct_ = nullptr;
  std::shared_ptr<const qvt::Image> read_back_;
  int64_t read_back_count_ = -1;
  cairo_surface_t* surface_ = nullptr;  // the drawing surface, RGB24
  std::vector<uint8_t> scaled_;         // the picture, or a band of it, scaled, I420
  std::vector<uint8_t> turned_;         // a band of it turned, I420
  std::unique_ptr<I420Scaler> scaler_;
  bool surface_current_ = false;        // holds the held picture
  std::optional<gl::ShaderSources> shaders_;  // the source's, when it has them
  uint64_t conversions_ = 0;
  std::shared_ptr<const qvt::Image> direct_picture_;
  uint64_t direct_picture_serial_ = 0;
};

}  // namespace qvt::ui
