// The fisheye view of the panorama camera: a GL view controller with the
// renderer's write interface (the picture slot) that does not draw the
// picture itself but hands the latest one, every frame, to the fisheye kit,
// after the touch state: one-finger drags (types 11 to 14, measured from
// where the drag began), pinch steps of 3 points (type 2 with the step's
// ratio), the double tap (24, sent once) and rest (0 with 1.0).
//
// The view is square (the screen's width) with an RGBA8888 drawable and a
// 16-bit depth buffer at 30 frames per second. Its touches come through
// the host view it is shown in (PanoramaHostView), at the screen's scale.
// When no new picture came, a frame draws the last one again (no sleep on
// the main thread). The kit is released after the view's context.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "app/kit/yuv_picture.h"
#include "app/liveview/fisheye_kit.h"
#include "platform/core/main_loop.h"
#include "platform/gl/view_controller.h"
#include "platform/ui/gestures.h"
#include "platform/ui/gl_host_view.h"

namespace qvt {

class PanoramaHostView;

class PanoramaViewController : public gl::GLViewController {
 public:
  // Drag thresholds, in points from the drag's start.
  static constexpr float kDragThreshold = 2;
  static constexpr float kVerticalDragThreshold = 10;
  // The finger distance a pinch step needs.
  static constexpr double kPinchStep = 3;
  // Steps from a smaller distance are ignored (no division by zero).
  static constexpr double kMinPinchDistance = 1;
  static constexpr Duration kDoubleTapDelay = std::chrono::milliseconds(100);
  static constexpr int kFramesPerSecond = 30;

  // One finger as the touch handlers see it, in the view's points.
  struct Finger {
    ui::Point location;
    int tap_count = 1;
  };

  // `side` is the view's width and height in points, `scale` the pixels
  // per point; `kit` the kit's operations (the class operations when null).
  PanoramaViewController(MainLoop& loop, std::shared_ptr<YUVPictureSlot> picture, double side, double scale,
                         std::shared_ptr<FisheyeKitCalls> kit = nullptr);
  // Frees the picture state, drops the context, then releases the kit.
  ~PanoramaViewController() override;

  // Any thread: replaces the latest picture (as the renderer's write).
  bool WriteYUVFrame(const uint8_t* data, int32_t len, int32_t width, int32_t height);
  const std::shared_ptr<YUVPictureSlot>& picture() const { return picture_; }

  // Main thread: a PanoramaMode value for the kit.
  void ChangeMode(int32_t mode);
  int32_t Mode() const { return Mode_; }
  bool norightAndleft() const { return norightAndleft_; }

  // The touch handlers: the fingers that changed and every finger down
  // (those ending included).
  void touchesBegan(const std::vector<Finger>& changed, const std::vector<Finger>& all);
  void touchesMoved(const std::vector<Finger>& all);
  void touchesEnded(const std::vector<Finger>& all);
  void tapAct() { mTouchType_ = FisheyeTouch::kDoubleTap; }
  // The pan recogniser's action (one finger).
  void moveAct(ui::PanGestureRecognizer& pan);
  // The same with its numbers: location and velocity in the view, ended.
  void Move(ui::Point location, ui::Point velocity, bool ended);
  // Shows the drawable and takes the touches of `host` (the pan recogniser
  // goes on it); null lets go.
  void AttachTo(const std::shared_ptr<PanoramaHostView>& host);

  static float getcurrentDIStancesub_x(double x, double y);

  // The frame: sends the touch state, then draws the latest picture. False
  // (nothing sent) before the first picture.
  bool drawYUV();

  // State, for tests.
  int32_t mTouchType() const { return mTouchType_; }
  float ratio() const { return ratio_; }
  float deltax() const { return deltax_; }
  float deltay() const { return deltay_; }
  bool senddata() const { return senddata_; }
  const std::shared_ptr<gl::Context>& context() const { return context_; }

 protected:
  std::unique_ptr<gl::GLView> LoadView() override;
  void ViewDidLoad() override;
  void DrawInRect(gl::GLView& view, const gl::Rect& rect) override;

 private:
  void SendTouchState();

  const std::shared_ptr<YUVPictureSlot> picture_;
  const double side_;
  const double scale_;
  const std::shared_ptr<FisheyeKitCalls> kit_;
  TimerOwner timers_;
  std::shared_ptr<gl::Context> context_;
  YUVPicture current_;  // the picture the kit draws (main thread)
  bool kit_ready_ = false;
  std::weak_ptr<PanoramaHostView> host_;
  std::shared_ptr<ui::PanGestureRecognizer> pan_;

  bool senddata_ = false;
  int32_t Mode_ = kPanoramaBall;
  bool norightAndleft_ = false;
  bool noyuan_ = false;
  int32_t mTouchType_ = FisheyeTouch::kRest;
  bool entry_ = false;
  ui::Point currentpoint_, moveprepoint_, velocity_, prepoint_;
  float deltax_ = 0, deltay_ = 0;
  float ratio_ = 1;
  double lastDistance_ = 0;
};

// The host of the fisheye view: shows its drawable and hands it every
// finger (the controller's own touch handlers).
class PanoramaHostView : public ui::GLHostView {
 public:
  explicit PanoramaHostView(ui::Rect frame = {}) : ui::GLHostView(frame) {}

  // Not owned; cleared before the controller goes.
  void SetController(PanoramaViewController* controller) { controller_ = controller; }
  PanoramaViewController* controller() const { return controller_; }

  void TouchesBegan(const ui::Touches& touches) override;
  void TouchesMoved(const ui::Touches& touches) override;
  void TouchesEnded(const ui::Touches& touches) override;
  void TouchesCancelled(const ui::Touches& touches) override;

 private:
  PanoramaViewController* controller_ = nullptr;
  std::vector<PanoramaViewController::Finger> All() const;
  std::map<int, ui::Point> fingers_;  // down on this view, in its coordinates
};

}  // namespace qvt
