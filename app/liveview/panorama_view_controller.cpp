/*
 * Feeds the panorama camera's newest YUV picture and the user's touch state to the fisheye kit,
 * once per frame. Any thread writes pictures into the slot through WriteYUVFrame. DrawInRect takes
 * the newest into current_, sends the touch state built by Move and the touch handlers, then has
 * the kit draw the planes. PanoramaHostView tracks fingers by id and forwards them. AttachTo wires
 * the host, this controller and a one-finger pan recogniser that drives Move. ViewDidLoad creates
 * the GL context and initialises the kit, and the destructor undoes both in reverse.
 */
#include "app/liveview/panorama_view_controller.h"

#include <cmath>
#include <string>

#include "base/log.h"

namespace qvt {

// A null picture or kit gets a fresh default, and a non-positive scale becomes 1. For example,
// side 375 with scale 0 gives the kit 375 pixels.
PanoramaViewController::PanoramaViewController(MainLoop& loop, std::shared_ptr<YUVPictureSlot> picture,
                                               double side, double scale, std::shared_ptr<FisheyeKitCalls> kit)
    : gl::GLViewController(loop),
      picture_(picture ? std::move(picture) : std::make_shared<YUVPictureSlot>()),
      side_(side),
      scale_(scale > 0 ? scale : 1),
      kit_(kit ? std::move(kit) : std::make_shared<FisheyeKitCalls>()) {}

PanoramaViewController::~PanoramaViewController() {
  // Cancelling first keeps a pending double tap from running tapAct on a destroyed controller.
  timers_.CancelAll();
  // Removes the pan recogniser, whose action captures this, and clears the host's raw pointer to
  // this controller.
  AttachTo(nullptr);
  picture_->Close();
  current_ = YUVPicture();
  // The context goes first (the view keeps its drawable's own reference),
  // then the kit, which frees its names in that context while it lives.
  if (context_ && context_->IsCurrent()) gl::Context::SetCurrent(nullptr);
  context_.reset();
  // kit_ready_ is set only in ViewDidLoad, so a controller whose view never loaded never
  // deinitialises the kit.
  if (kit_ready_) kit_->fisheye_deinit();
}

// True only when the slot accepts the frame; any other result gives false.
bool PanoramaViewController::WriteYUVFrame(const uint8_t* data, int32_t len, int32_t width, int32_t height) {
  // `senddata` only ever gates the draw, and every write sets it: the slot
  // tells whether there is a picture.
  return picture_->Write(data, len, width, height) == YUVPictureSlot::WriteResult::kAccepted;
}

std::unique_ptr<gl::GLView> PanoramaViewController::LoadView() {
  // The drawable is side * scale pixels square, the same size the kit is initialised with in
  // ViewDidLoad.
  auto view = std::make_unique<gl::GLView>(gl::Rect{0, 0, side_, side_});
  view->SetContentScaleFactor(scale_);
  return view;
}

void PanoramaViewController::ViewDidLoad() {
  senddata_ = false;
  Mode_ = kPanoramaBall;
  entry_ = false;
  gl::GLView& v = view();
  v.SetUserInteractionEnabled(true);

  std::string error;
  // On failure context_ stays null: the view gets a null context and SetCurrent is skipped, but
  // the kit is still initialised.
  context_ = gl::Context::Create(gl::RenderingApi::kOpenGLES2, &error);
  if (!context_) DebugPrint("Failed to create ES context (%s)", error.c_str());
  v.SetContext(context_);
  v.SetDrawableColorFormat(gl::DrawableColorFormat::kRGBA8888);
  v.SetDrawableDepthFormat(gl::DrawableDepthFormat::k16);
  SetPreferredFramesPerSecond(kFramesPerSecond);
  if (context_) gl::Context::SetCurrent(context_);

  kit_->fisheye_test();
  // Truncates: side 320.5 at scale 2 gives 641 pixels.
  const auto pixels = static_cast<int32_t>(side_ * scale_);
  kit_->fisheye_InitWithwidth(pixels, pixels, 0, 0);
  kit_ready_ = true;
  // Cruise is switched off before the current mode is sent.
  kit_->fisheye_getClickButtonType(kPanoramaCruiseOff);
  kit_->fisheye_getClickButtonType(Mode_);
}

void PanoramaViewController::AttachTo(const std::shared_ptr<PanoramaHostView>& host) {
  // The old host loses its recogniser, and loses its controller only if that controller is still
  // this one.
  if (auto old = host_.lock()) {
    if (pan_) old->RemoveGestureRecognizer(pan_.get());
    if (old->controller() == this) old->SetController(nullptr);
  }
  pan_.reset();
  host_ = host;
  if (!host) return;
  host->SetController(this);
  pan_ = std::make_shared<ui::PanGestureRecognizer>();
  pan_->SetMaximumNumberOfTouches(1);
  // The touch handlers see every finger, the drag's too.
  pan_->SetCancelsTouchesInView(false);
  // Captures this raw; the destructor's AttachTo(nullptr) removes it first.
  pan_->AddTarget(host.get(), [this](ui::GestureRecognizer& g) { moveAct(static_cast<ui::PanGestureRecognizer&>(g)); });
  host->AddGestureRecognizer(pan_);
}

// ---------------------------------------------------------------- modes

void PanoramaViewController::ChangeMode(int32_t mode) {
  kit_->fisheye_getClickButtonType(mode);
  Mode_ = mode;
  // The ball turns about its axis only; every other mode and option lets
  // vertical drags through.
  norightAndleft_ = noyuan_ = mode != kPanoramaBall;
}

// ---------------------------------------------------------------- touches

float PanoramaViewController::getcurrentDIStancesub_x(double x, double y) {
  // (3, 4) gives 5.
  return static_cast<float>(std::sqrt(x * x + y * y));
}

void PanoramaViewController::moveAct(ui::PanGestureRecognizer& pan) {
  // When the host has expired, in is null.
  const ui::View* in = host_.lock().get();
  const ui::GestureState state = pan.state();
  Move(pan.LocationInView(in), pan.VelocityInView(in),
       state == ui::GestureState::kEnded || state == ui::GestureState::kCancelled);
}

void PanoramaViewController::Move(ui::Point location, ui::Point velocity, bool ended) {
  if (ended) {
    ratio_ = 1;
    mTouchType_ = FisheyeTouch::kRest;
    entry_ = false;
    return;
  }
  moveprepoint_ = location;
  // The first move anchors currentpoint_, so deltas are measured from the drag's start, not from
  // the previous move.
  if (!entry_) {
    currentpoint_ = location;
    entry_ = true;
  }
  // A drag back at its start column keeps what it had.
  if (moveprepoint_.x == currentpoint_.x) return;
  velocity_ = velocity;
  // Positive when the finger moved left: start x 100 and now 97 gives 3, so kDragLeft; now 105
  // gives -5, so kDragRight.
  deltax_ = static_cast<float>(currentpoint_.x - moveprepoint_.x);
  deltay_ = static_cast<float>(currentpoint_.y - moveprepoint_.y);
  // The checks run in order and later ones win. A delta of exactly 2 matches none and keeps the
  // previous type. With deltax 5 and deltay 20, kDragUp wins when vertical drags are allowed.
  if (std::fabs(deltax_) < kDragThreshold && std::fabs(deltay_) < kDragThreshold) mTouchType_ = FisheyeTouch::kRest;
  if (deltax_ > kDragThreshold) mTouchType_ = FisheyeTouch::kDragLeft;
  if (deltax_ < -kDragThreshold) mTouchType_ = FisheyeTouch::kDragRight;
  if (norightAndleft_) {
    if (deltay_ > kVerticalDragThreshold) mTouchType_ = FisheyeTouch::kDragUp;
    if (deltay_ < -kVerticalDragThreshold) mTouchType_ = FisheyeTouch::kDragDown;
  }
}

void PanoramaViewController::touchesBegan(const std::vector<Finger>& changed, const std::vector<Finger>& all) {
  if (all.size() == 2) {
    // Two fingers set the pinch baseline.
    lastDistance_ = getcurrentDIStancesub_x(all[0].location.x - all[1].location.x,
                                            all[0].location.y - all[1].location.y);
  } else if (all.size() == 1) {
    prepoint_ = all[0].location;
    // The kit gets the touch-down point in pixels.
    kit_->fisheye_getpointx(static_cast<float>(prepoint_.x * scale_), static_cast<float>(prepoint_.y * scale_));
    // Only changed fingers carry real tap counts. A second tap schedules tapAct after
    // kDoubleTapDelay, and timers_ owns it.
    const int taps = changed.empty() ? all[0].tap_count : changed[0].tap_count;
    if (taps == 2) loop().PerformAfter(kDoubleTapDelay, [this] { tapAct(); }, &timers_);
  }
}

void PanoramaViewController::touchesMoved(const std::vector<Finger>& all) {
  // Only exactly two fingers pinch.
  if (all.size() != 2) return;
  const double d = getcurrentDIStancesub_x(all[0].location.x - all[1].location.x,
                                           all[0].location.y - all[1].location.y);
  // Fingers that came down on one spot measure from where they are now.
  if (lastDistance_ < kMinPinchDistance) {
    lastDistance_ = d;
    return;
  }
  // The ratio is relative to the last baseline, which then moves. With last 100 and d 104, the
  // ratio is 1.04 and the baseline becomes 104. A later d of 102 is within 3 and changes nothing.
  // After a step the second test cannot also pass.
  auto step = [&] {
    ratio_ = static_cast<float>(d / lastDistance_);
    mTouchType_ = FisheyeTouch::kPinch;
    senddata_ = true;
    lastDistance_ = d;
  };
  if (d > lastDistance_ + kPinchStep) step();
  if (d < lastDistance_ - kPinchStep) step();
}

void PanoramaViewController::touchesEnded(const std::vector<Finger>& all) {
  // all includes ending fingers, so lifting one of two fingers leaves the pinch state and ratio as
  // they are.
  if (all.size() != 1) return;
  mTouchType_ = FisheyeTouch::kRest;
  ratio_ = 1;
  kit_->fisheye_getTouchTypeAndRatiaType(FisheyeTouch::kRest, 1.0f);
}

// ---------------------------------------------------------------- drawing

void PanoramaViewController::SendTouchState() {
  // The touch-down point, in pixels.
  const auto down_x = static_cast<float>(prepoint_.x * scale_);
  const auto down_y = static_cast<float>(prepoint_.y * scale_);
  const auto vx = static_cast<float>(velocity_.x), vy = static_cast<float>(velocity_.y);
  switch (mTouchType_) {
    case FisheyeTouch::kDragUp:
    case FisheyeTouch::kDragDown:
      // Vertical drags divide vy by 100 and horizontal drags divide vx: a vx of 500 is sent as 5.
      kit_->fisheye_gettouchcoortype(mTouchType_, deltax_, deltay_, vx, vy / 100, down_x, down_y);
      break;
    case FisheyeTouch::kDragLeft:
    case FisheyeTouch::kDragRight:
      kit_->fisheye_gettouchcoortype(mTouchType_, deltax_, deltay_, vx / 100, vy, down_x, down_y);
      break;
    case FisheyeTouch::kPinch:
      kit_->fisheye_getTouchTypeAndRatiaType(FisheyeTouch::kPinch, ratio_);
      break;
    case FisheyeTouch::kDoubleTap:
      kit_->fisheye_getTouchTypeAndRatiaType(FisheyeTouch::kDoubleTap, ratio_);
      // The double tap is sent once, then reverts to rest.
      mTouchType_ = FisheyeTouch::kRest;
      break;
    default:
      // Rest and any other value reset the ratio to 1.
      ratio_ = 1;
      kit_->fisheye_getTouchTypeAndRatiaType(FisheyeTouch::kRest, 1.0f);
      break;
  }
}

bool PanoramaViewController::drawYUV() {
  // No new picture: the last one is drawn again rather than waiting here.
  if (picture_->Take(current_) == YUVPictureSlot::TakeResult::kNone || current_.empty()) return false;
  // The touch state goes out only on frames with a new picture, so touches meanwhile keep their
  // state until the next one.
  SendTouchState();
  kit_->fisheye_DrawTextureydata(current_.y(), current_.u(), current_.v(), current_.layout.width,
                                 current_.layout.height);
  return true;
}

// The result of drawYUV is ignored.
void PanoramaViewController::DrawInRect(gl::GLView&, const gl::Rect&) { drawYUV(); }

// ---------------------------------------------------------------- the host

std::vector<PanoramaViewController::Finger> PanoramaHostView::All() const {
  std::vector<PanoramaViewController::Finger> all;
  // Every finger reports one tap, which is why touchesBegan prefers changed fingers.
  for (const auto& [id, at] : fingers_) all.push_back({at, 1});
  return all;
}

void PanoramaHostView::TouchesBegan(const ui::Touches& touches) {
  std::vector<PanoramaViewController::Finger> changed;
  for (const ui::Touch* t : touches) {
    // Stored before forwarding, so all includes the new fingers.
    fingers_[t->id] = t->LocationIn(this);
    changed.push_back({t->LocationIn(this), t->tap_count});
  }
  if (controller_) controller_->touchesBegan(changed, All());
}

void PanoramaHostView::TouchesMoved(const ui::Touches& touches) {
  for (const ui::Touch* t : touches) fingers_[t->id] = t->LocationIn(this);
  if (controller_) controller_->touchesMoved(All());
}

void PanoramaHostView::TouchesEnded(const ui::Touches& touches) {
  for (const ui::Touch* t : touches) fingers_[t->id] = t->LocationIn(this);
  // Ending fingers are snapshotted at their final location, then erased, so the controller still
  // sees them in all.
  const auto all = All();
  for (const ui::Touch* t : touches) fingers_.erase(t->id);
  if (controller_) controller_->touchesEnded(all);
}

// A cancelled touch is handled the same as one that ended.
void PanoramaHostView::TouchesCancelled(const ui::Touches& touches) { TouchesEnded(touches); }

}  // namespace qvt
