#include "platform/ui/video_view.h"

#include <cairo.h>
#include <libyuv/convert_argb.h>
#include <libyuv/rotate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/canvas.h"
#include "platform/ui/video_scale.h"

namespace qvt::ui {

namespace {

// As the GL views cap their drawables.
constexpr int kMaxShownSide = 8192;

struct Planes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int y_stride, c_stride;
};

// Writable I420 planes of width x height, one after the other in
// `buffer`, each row as long as the plane is wide.
struct PlanesIn {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  int c_stride;
};
PlanesIn LayOut(std::vector<uint8_t>& buffer, int width, int height) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  const size_t y_size = static_cast<size_t>(width) * height, c_size = static_cast<size_t>(cw) * ch;
  if (buffer.size() < y_size + 2 * c_size) buffer.resize(y_size + 2 * c_size);
  return {buffer.data(), buffer.data() + y_size, buffer.data() + y_size + c_size, cw};
}

// The picture's planes at width x height: scaled in I420 into `scaled` when
// it is another size (fewer pixels to convert when shown smaller).
Planes PlanesAt(const gl::I420Frame& f, int width, int height, std::vector<uint8_t>& scaled, I420Scaler& scaler) {
  if (f.width == width && f.height == height) return {f.y, f.u, f.v, f.y_stride, f.chroma_stride};
  const PlanesIn s = LayOut(scaled, width, height);
  scaler.Scale(f.y, f.y_stride, f.u, f.chroma_stride, f.v, f.chroma_stride, f.width, f.height, s.y, width, s.u,
               s.c_stride, s.v, s.c_stride, width, height);
  return {s.y, s.u, s.v, width, s.c_stride};
}

// The full-range BT.601 equations of the GL shader and the snapshot
// converter. `argb` gets libyuv's ARGB (Cairo's native 32-bit words) or,
// with `rgba`, bytes in R, G, B, A order.
void ConvertI420(const gl::I420Frame& f, uint8_t* out, int stride, int width, int height, bool rgba,
                 std::vector<uint8_t>& scaled, I420Scaler& scaler) {
  const Planes p = PlanesAt(f, width, height, scaled, scaler);
  if (rgba) {
    libyuv::J420ToABGR(p.y, p.y_stride, p.u, p.c_stride, p.v, p.c_stride, out, stride, width, height);
  } else {
    libyuv::J420ToARGB(p.y, p.y_stride, p.u, p.c_stride, p.v, p.c_stride, out, stride, width, height);
  }
}

// Rows of the window's pixels made at a time: a band's scaled or turned
// planes stay in the cache from one step to the next, and the window's
// pixels are written row after row.
constexpr int kBandRows = 32;


// The picture at width x height, turned by `mode`, into ARGB pixels at
// `out` (of the turned size). The planes are turned before the
// conversion: fewer bytes to move than turned pixels, and with even sides
// each pixel keeps its own chroma sample, so the pixels are those of the
// upright picture, turned. Even sides are the caller's to check.
void ConvertI420Into(const gl::I420Frame& f, uint8_t* out, int stride, int width, int height,
                     libyuv::RotationMode mode, std::vector<uint8_t>& scaled, std::vector<uint8_t>& turned,
                     I420Scaler& scaler) {
  if (mode == libyuv::kRotate0) {
    if ((f.width == width && f.height == height) || !scaler.CanScaleRows(f.width, f.height, width, height)) {
      return ConvertI420(f, out, stride, width, height, false, scaled, scaler);
    }
    // Scaled a band of rows at a time, each converted while in the cache.
    const PlanesIn b = LayOut(scaled, width, kBandRows);
    for (int top = 0; top < height; top += kBandRows) {
      const int bottom = std::min(height, top + kBandRows);
      scaler.ScaleRows(f.y, f.y_stride, f.u, f.chroma_stride, f.v, f.chroma_stride, f.width, f.height, b.y, width, b.u,
                       b.c_stride, b.v, b.c_stride, width, height, top, bottom);
      libyuv::J420ToARGB(b.y, width, b.u, b.c_stride, b.v, b.c_stride, out + static_cast<ptrdiff_t>(top) * stride,
                         stride, width, bottom - top);
    }
    return;
  }
  // Turned: a band of the window's rows is a band of the picture's columns
  // (or, upside down, of its rows), turned on its own.
  const Planes p = PlanesAt(f, width, height, scaled, scaler);
  const bool across = mode == libyuv::kRotate90 || mode == libyuv::kRotate270;
  const int out_width = across ? height : width, out_height = across ? width : height;
  const PlanesIn t = LayOut(turned, out_width, kBandRows);
  for (int top = 0; top < out_height; top += kBandRows) {
    const int n = std::min(out_height, top + kBandRows) - top;
    // Where the band's part of the picture begins, and its size.
    int x = 0, y = 0, w = width, h = height;
    if (mode == libyuv::kRotate90) x = top, w = n;
    if (mode == libyuv::kRotate270) x = width - top - n, w = n;
    if (mode == libyuv::kRotate180) y = height - top - n, h = n;
    const ptrdiff_t y_at = static_cast<ptrdiff_t>(y) * p.y_stride + x;
    const ptrdiff_t c_at = static_cast<ptrdiff_t>(y / 2) * p.c_stride + x / 2;
    libyuv::I420Rotate(p.y + y_at, p.y_stride, p.u + c_at, p.c_stride, p.v + c_at, p.c_stride, t.y, out_width, t.u,
                       t.c_stride, t.v, t.c_stride, w, h, mode);
    libyuv::J420ToARGB(t.y, out_width, t.u, t.c_stride, t.v, t.c_stride, out + static_cast<ptrdiff_t>(top) * stride,
                       stride, out_width, n);
  }
}

// How the matrix turns what it draws when it is a quarter or a half turn
// at unit scale with whole-pixel offsets (Cairo then copies pixels
// unfiltered); false otherwise.
bool PixelExactTurn(const cairo_matrix_t& m, libyuv::RotationMode* mode) {
  constexpr double kEpsilon = 1e-9;
  auto near = [](double a, double b) { return std::abs(a - b) < kEpsilon; };
  if (!near(std::round(m.x0), m.x0) || !near(std::round(m.y0), m.y0)) return false;
  if (near(m.xx, 0) && near(m.yy, 0)) {
    if (near(m.xy, -1) && near(m.yx, 1)) return *mode = libyuv::kRotate90, true;
    if (near(m.xy, 1) && near(m.yx, -1)) return *mode = libyuv::kRotate270, true;
  } else if (near(m.xy, 0) && near(m.yx, 0) && near(m.xx, -1) && near(m.yy, -1)) {
    return *mode = libyuv::kRotate180, true;
  }
  return false;
}

std::vector<internal::VideoCover>* g_covers = nullptr;
std::vector<internal::VideoPlacement>* g_placements = nullptr;
std::mutex g_frame_handler_mutex;
std::function<void()>& FrameHandler() {
  static auto* handler = new std::function<void()>();
  return *handler;
}
}  // namespace

void internal::ReportVideoCovers(std::vector<VideoCover>* covers) { g_covers = covers; }
void internal::ReportVideoPlacements(std::vector<VideoPlacement>* placements) { g_placements = placements; }

void RequestVideoFrame() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(g_frame_handler_mutex);
    handler = FrameHandler();
  }
  if (handler) handler();
}

void SetVideoFrameHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(g_frame_handler_mutex);
  FrameHandler() = std::move(handler);
}

VideoView::VideoView(Rect frame) : View(frame), scaler_(std::make_unique<I420Scaler>()) {
  SetBackgroundColor(Color::Black());
}

// The GL view's owner may already have let it go (a renderer that outlives
// its host is not drawn anywhere, so it need not be told).
VideoView::~VideoView() { DropSurface(); }

void VideoView::SetPicture(qvt::Image picture) {
  auto shared = std::make_shared<const qvt::Image>(std::move(picture));
  std::lock_guard<std::mutex> lock(mutex_);
  picture_ = std::move(shared);
  ++count_;
}

void VideoView::ClearPicture() {
  std::lock_guard<std::mutex> lock(mutex_);
  picture_.reset();
}

std::shared_ptr<const qvt::Image> VideoView::LatestPicture() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return picture_;
}

int64_t VideoView::pictures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

void VideoView::SetGLView(gl::GLView* view) {
  if (direct_ && (!view || view->direct_source() != direct_)) direct_->SetShownDirectly(false);
  gl::DirectPictureSource* was = direct_;
  gl_view_ = view;
  direct_ = view ? view->direct_source() : nullptr;
  if (direct_ && direct_ != was) direct_->SetShownDirectly(true);
  // Read once: the window asks for them with every new painter.
  shaders_ = direct_ ? direct_->PictureShaders() : std::nullopt;
  read_back_.reset();
  read_back_count_ = -1;
  direct_picture_.reset();
  surface_current_ = false;
  if (!direct_) DropSurface();
}

void VideoView::DropSurface() {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  surface_current_ = false;
}

int64_t VideoView::picture_serial() const {
  if (direct_) return static_cast<int64_t>(direct_->picture_serial());
  if (gl_view_) return gl_view_->display_count();
  return pictures();
}

std::shared_ptr<const qvt::Image> VideoView::Picture() {
  if (direct_) {
    bool fresh = false;
    const gl::I420Frame* frame = TakeDirectPicture(&fresh);
    if (!frame) return nullptr;
    // At the drawable's size, as the GL view would have drawn it.
    int w = gl_view_->drawable_width(), h = gl_view_->drawable_height();
    if (w <= 0 || h <= 0) w = frame->width, h = frame->height;
    const uint64_t serial = direct_->picture_serial();
    if (!direct_picture_ || fresh || direct_picture_serial_ != serial || direct_picture_->width != w ||
        direct_picture_->height != h) {
      qvt::Image image;
      image.width = w;
      image.height = h;
      image.format = qvt::PixelFormat::kRgba;
      image.pixels.resize(image.stride() * h);
      ConvertI420(*frame, image.pixels.data(), static_cast<int>(image.stride()), w, h, true, scaled_, *scaler_);
      direct_picture_ = std::make_shared<const qvt::Image>(std::move(image));
      direct_picture_serial_ = serial;
    }
    return direct_picture_;
  }
  if (gl_view_) {
    if (gl_view_->display_count() == 0) return nullptr;
    if (read_back_count_ != gl_view_->display_count()) {
      auto pixels = gl_view_->ReadPixels();
      read_back_ = pixels ? std::make_shared<const qvt::Image>(std::move(*pixels)) : nullptr;
      read_back_count_ = gl_view_->display_count();
    }
    return read_back_;
  }
  return LatestPicture();
}

const gl::I420Frame* VideoView::TakePlacedPicture(uint64_t* serial) {
  if (!direct_) return nullptr;
  const gl::I420Frame* frame = TakeDirectPicture(nullptr);
  if (serial) *serial = direct_->picture_serial();
  return frame;
}

const gl::I420Frame* VideoView::TakeDirectPicture(bool* fresh) {
  bool is_fresh = false;
  const gl::I420Frame* frame = direct_->TakeLatestPicture(&is_fresh);
  // The drawing surface no longer holds the latest picture.
  if (is_fresh) surface_current_ = false;
  if (fresh) *fresh = is_fresh;
  return frame;
}

Rect VideoView::PictureRect(int width, int height, const Rect& b) const {
  const Size z{static_cast<double>(width), static_cast<double>(height)};
  switch (gravity_) {
    case VideoGravity::kResizeAspect: return AspectFitted(z, b, false);
    case VideoGravity::kResizeAspectFill: return AspectFitted(z, b, true);
    case VideoGravity::kResize: return b;
  }
  return b;
}

void VideoView::Draw(Canvas& canvas) {
  View::Draw(canvas);
  if (direct_) return DrawDirect(canvas);
  if (gl_view_) return DrawGL(canvas);
  DrawHandedOver(canvas);
}

void VideoView::DrawHandedOver(Canvas& c) {
  auto picture = LatestPicture();
  if (!picture || picture->empty()) return;
  const Rect b = bounds();
  const Rect dest = PictureRect(picture->width, picture->height, b);
  c.Save();
  c.ClipRect(b);
  c.DrawPixels(picture, dest, pictures());
  c.Restore();
}

void VideoView::DrawGL(Canvas& canvas) {
  if (canvas.recording()) {
    // What the picture would be, without reading it back.
    canvas.Note(static_cast<double>(reinterpret_cast<intptr_t>(gl_view_)));
    canvas.Note(static_cast<double>(picture_serial()));
    return;
  }
  if (auto picture = Picture()) canvas.DrawPixels(picture, bounds(), picture_serial());
}

bool VideoView::Convert(const gl::I420Frame& frame, int width, int height) {
  if (surface_ && (cairo_image_surface_get_width(surface_) != width ||
                   cairo_image_surface_get_height(surface_) != height)) {
    DropSurface();
  }
  if (!surface_) {
    // RGB24: Cairo knows the picture is opaque and copies it.
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      DropSurface();
      return false;
    }
  }
  if (surface_current_) return true;
  cairo_surface_flush(surface_);
  ConvertI420(frame, cairo_image_surface_get_data(surface_), cairo_image_surface_get_stride(surface_), width,
              height, false, scaled_, *scaler_);
  cairo_surface_mark_dirty(surface_);
  surface_current_ = true;
  ++conversions_;
  return true;
}

namespace {

// Whether the device rectangle lies in the target's pixels, unclipped and
// outside any layer, so a picture may be written straight into them.
bool WritableInPlace(cairo_t* cr, int x, int y, int w, int h) {
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(target);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  if (ox != 0 || oy != 0 || x < 0 || y < 0 || x + w > cairo_image_surface_get_width(target) ||
      y + h > cairo_image_surface_get_height(target)) {
    return false;
  }
  cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
  bool inside = false;
  if (clips->status == CAIRO_STATUS_SUCCESS) {
    for (int i = 0; i < clips->num_rectangles && !inside; ++i) {
      double x0 = clips->rectangles[i].x, y0 = clips->rectangles[i].y;
      double x1 = x0 + clips->rectangles[i].width, y1 = y0 + clips->rectangles[i].height;
      cairo_user_to_device(cr, &x0, &y0);
      cairo_user_to_device(cr, &x1, &y1);
      // Turned, the corners may come in any order.
      if (x0 > x1) std::swap(x0, x1);
      if (y0 > y1) std::swap(y0, y1);
      inside = x0 <= x + 0.01 && y0 <= y + 0.01 && x1 >= x + w - 0.01 && y1 >= y + h - 0.01;
    }
  }
  cairo_rectangle_list_destroy(clips);
  return inside;
}

}  // namespace

void VideoView::DrawDirect(Canvas& canvas) {
  if (canvas.recording()) {
    canvas.Note("direct");
    canvas.Note(static_cast<double>(reinterpret_cast<intptr_t>(direct_)));
    canvas.NoteLive(static_cast<double>(direct_->picture_serial()));
    return;
  }
  const gl::I420Frame* frame = TakeDirectPicture(nullptr);
  const Rect b = bounds();
  const Color background = PresentedLook().background_color;
  auto fill_background = [&] {
    if (!background.IsClear()) canvas.FillRect(b, background);
  };
  if (!frame) return fill_background();
  const Rect dest = PictureRect(frame->width, frame->height, b);
  cairo_t* cr = canvas.cairo();
  // The picture at w x h, turned by `turn`, into the dw x dh device pixels
  // at (px, py) of the target, which the view then covers whole.
  auto write_in_place = [&](int px, int py, int dw, int dh, int w, int h, libyuv::RotationMode turn) {
    cairo_surface_t* target = cairo_get_target(cr);
    cairo_surface_flush(target);
    const int stride = cairo_image_surface_get_stride(target);
    uint8_t* at = cairo_image_surface_get_data(target) + static_cast<ptrdiff_t>(py) * stride + 4 * px;
    if (g_placements && shaders_) {
      // The window draws the picture under these pixels itself.
      for (int row = 0; row < dh; ++row) {
        std::memset(at + static_cast<ptrdiff_t>(row) * stride, 0, static_cast<size_t>(dw) * 4);
      }
      // libyuv's modes are degrees.
      const int turns = static_cast<int>(turn) / 90;
      g_placements->push_back({weak_from_this(), px, py, dw, dh, turns, frame->width, frame->height});
    } else {
      ConvertI420Into(*frame, at, stride, w, h, turn, scaled_, turned_, *scaler_);
      ++conversions_;
    }
    cairo_surface_mark_dirty_rectangle(target, px, py, dw, dh);
    if (g_covers) g_covers->push_back({this, px, py, dw, dh});
  };
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_save(cr);
  cairo_rectangle(cr, b.MinX(), b.MinY(), b.width(), b.height());
  cairo_clip(cr);
  if (m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0) {
    // Shown upright: converted at the pixels it covers.
    double x0 = dest.MinX(), y0 = dest.MinY(), x1 = dest.MaxX(), y1 = dest.MaxY();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    const int px = static_cast<int>(std::lround(x0)), py = static_cast<int>(std::lround(y0));
    const int w = static_cast<int>(std::lround(x1)) - px, h = static_cast<int>(std::lround(y1)) - py;
    if (w > 0 && h > 0 && w <= kMaxShownSide && h <= kMaxShownSide) {
      const bool covers = dest == b;
      if (covers && WritableInPlace(cr, px, py, w, h)) {
        // Straight into the window's pixels: one pass, no copy.
        write_in_place(px, py, w, h, w, h, libyuv::kRotate0);
      } else if (Convert(*frame, w, h)) {
        // Partly clipped, in a layer, or not covering the view: through the
        // view's own surface.
        fill_background();
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, surface_, px, py);
        cairo_rectangle(cr, px, py, w, h);
        cairo_fill(cr);
      }
    }
  } else {
    // Turned: converted at about the size it covers, then transformed.
    const double scale = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
    const int w = std::max(1, static_cast<int>(std::lround(dest.width() * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(dest.height() * scale)));
    // The picture's pixels to the window's.
    cairo_matrix_t to_device = m;
    cairo_matrix_translate(&to_device, dest.MinX(), dest.MinY());
    cairo_matrix_scale(&to_device, dest.width() / w, dest.height() / h);
    libyuv::RotationMode turn = libyuv::kRotate0;
    if (dest == b && w % 2 == 0 && h % 2 == 0 && w <= kMaxShownSide && h <= kMaxShownSide &&
        PixelExactTurn(to_device, &turn)) {
      // A whole turn of the pixels (the phone's window turned to
      // landscape): straight into the window's pixels as well.
      double x0 = 0, y0 = 0, x1 = w, y1 = h;
      cairo_matrix_transform_point(&to_device, &x0, &y0);
      cairo_matrix_transform_point(&to_device, &x1, &y1);
      const int px = static_cast<int>(std::lround(std::min(x0, x1)));
      const int py = static_cast<int>(std::lround(std::min(y0, y1)));
      const int dw = static_cast<int>(std::lround(std::abs(x1 - x0)));
      const int dh = static_cast<int>(std::lround(std::abs(y1 - y0)));
      if (WritableInPlace(cr, px, py, dw, dh)) {
        write_in_place(px, py, dw, dh, w, h, turn);
        cairo_restore(cr);
        return;
      }
    }
    fill_background();
    if (w <= kMaxShownSide && h <= kMaxShownSide && Convert(*frame, w, h)) {
      cairo_translate(cr, dest.MinX(), dest.MinY());
      cairo_scale(cr, dest.width() / w, dest.height() / h);
      cairo_set_source_surface(cr, surface_, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
    }
  }
  cairo_restore(cr);
}

void VideoView::DescribeAttributes(std::vector<std::string>& out) const {
  View::DescribeAttributes(out);
  if (gl_view_ && !direct_) out.push_back("gl-frames=" + std::to_string(gl_view_->display_count()));
  if (auto p = LatestPicture()) out.push_back("picture=" + std::to_string(p->width) + "x" + std::to_string(p->height));
}

}  // namespace qvt::ui
