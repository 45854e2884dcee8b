// The fisheye dewarp kit: unwarps the circular picture of a panorama camera
// into a flat view, drawn with OpenGL ES 2 shaders of its own.
//
// The model. The lens is an equidistant fisheye with a 180-degree field: a
// ray at angle theta from the optical axis lands at the distance
// r = R * theta / (pi / 2) from the picture's centre, R being half the
// picture's shorter side (the image circle touches the shorter edges). The
// kit works with directions in the lens frame: z along the optical axis,
// x to the right and y down the picture. Every display mode maps a point
// (u, v) of the drawing area (0..1, v downwards) to such a direction, and
// the direction to the picture point that sees it; directions behind the
// lens, and points outside a mode's shapes, are black.
//
//   1 ball       the hemisphere seen from outside (orthographic), turned by
//                yaw about the axis and pitch about x
//   2 cylinder   top mount: the 360 degrees around the axis unrolled, the
//                horizon on the top row; side mount: longitude and latitude
//                over 180 x 180 degrees
//   3 two views  the cylinder cut in two halves stacked (top mount), or
//                the left and right quarter spheres (side mount)
//   4 four views four perspective views in a 2 x 2 grid, 90 degrees apart
//                around the axis and 45 degrees off it (top mount), or
//                looking left, right, up and down (side mount)
//   5 bowl       one wide perspective view along the (turned) axis
//
// Options: 6 and 7 turn cruise on and off (the yaw grows by kCruiseStep at
// every draw, so the turn follows the frame clock), 8 top mount (ceiling or
// floor) and 9 side mount (wall). Drags turn the view (yaw by horizontal,
// pitch by vertical velocity), pinch steps zoom (1 to kMaxZoom) and the
// double tap puts yaw, pitch and zoom back at rest.
//
// FisheyeKit holds one kit for the process, reached through its eight class
// operations as the panorama view calls them; all of them run on the main
// thread. FisheyeDewarper is the kit itself, and MapToSource the mapping on
// the CPU (the fragment shader computes the same).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gl/context.h"
#include "platform/gl/gles2.h"

namespace qvt {

// The display mode and option values (`PanoramaMode`).
enum PanoramaMode : int32_t {
  kPanoramaBall = 1,
  kPanoramaCylinder = 2,
  kPanoramaTwoViews = 3,
  kPanoramaFourViews = 4,
  kPanoramaBowl = 5,
  kPanoramaCruiseOn = 6,
  kPanoramaCruiseOff = 7,
  kPanoramaTopMount = 8,
  kPanoramaSideMount = 9,
};

// The touch types the kit takes.
namespace FisheyeTouch {
inline constexpr int32_t kRest = 0;
inline constexpr int32_t kPinch = 2;
inline constexpr int32_t kDragUp = 11;     // finger moved up more than 10 points
inline constexpr int32_t kDragDown = 12;   // down
inline constexpr int32_t kDragLeft = 13;   // left more than 2 points
inline constexpr int32_t kDragRight = 14;  // right
inline constexpr int32_t kDoubleTap = 24;
}  // namespace FisheyeTouch

// Where the view looks.
struct FisheyeViewState {
  int32_t mode = kPanoramaBall;
  bool side_mount = false;
  bool cruise = false;
  float yaw = 0;    // radians about the optical axis
  float pitch = 0;  // radians, clamped to +-kMaxPitch
  float zoom = 1;   // 1 to kMaxZoom
};

// What a draw hands the shader: the state made into numbers per pixel.
struct FisheyeMapping {
  int32_t mode = kPanoramaBall;
  bool side_mount = false;
  float yaw = 0;
  float pitch = 0;
  float zoom = 1;
  // The image circle in texture coordinates: centre and radii.
  float cx = 0.5f, cy = 0.5f, rx = 0.5f, ry = 0.5f;
  // Rotations of the perspective views (ball and bowl use the first),
  // row-major, view frame to lens frame.
  std::array<std::array<float, 9>, 4> views{};
  // tan of half the field of the perspective views.
  float half_field = 1;
};

inline constexpr float kCruiseStep = 0.004f;  // radians per drawn frame
inline constexpr float kMaxZoom = 4.0f;
inline constexpr float kMaxPitch = 1.0f;
// Radians of turn per frame for a drag velocity (as the view passes it).
inline constexpr float kTurnPerVelocity = 0.01f;

FisheyeMapping MakeFisheyeMapping(const FisheyeViewState& state, int picture_width, int picture_height);

// The texture coordinate (0..1 each, y down) that the drawing-area point
// (u, v) shows, or nothing where it shows black.
std::optional<std::array<float, 2>> MapToSource(const FisheyeMapping& mapping, float u, float v);

// One kit: GL objects in the context that was current at Init.
class FisheyeDewarper {
 public:
  FisheyeDewarper() = default;
  ~FisheyeDewarper();
  FisheyeDewarper(const FisheyeDewarper&) = delete;
  FisheyeDewarper& operator=(const FisheyeDewarper&) = delete;

  // With a context current: compiles the program for a drawing area of
  // width x height pixels at (x, y). False when GL refused.
  bool Init(int32_t width, int32_t height, int32_t x, int32_t y);
  bool ready() const { return program_ != 0; }
  // A PanoramaMode value; others are ignored.
  void SelectMode(int32_t value);
  void Drag(int32_t type, float velocity_x, float velocity_y);
  void TouchAndRatio(int32_t type, float ratio);
  void TouchDown(float x, float y) { touch_down_ = {x, y}; }
  // Clears the drawing area black and draws the unwarped picture (I420,
  // planes tightly packed) with the context of Init current.
  bool Draw(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width, int32_t height);
  // Frees the GL objects in the context of Init, when it still lives.
  void Release();

  const FisheyeViewState& state() const { return state_; }
  std::array<float, 2> touch_down() const { return touch_down_; }
  int64_t draws() const { return draws_; }

 private:
  FisheyeViewState state_;
  std::weak_ptr<gl::Context> context_;
  int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  GLuint program_ = 0;
  std::array<GLuint, 3> textures_{};
  int texture_width_ = 0, texture_height_ = 0;
  float last_ratio_ = 1;
  std::array<float, 2> touch_down_{};
  int64_t draws_ = 0;
};

// The kit as the panorama view reaches it: class operations over the one
// kit of the process.
class FisheyeKit {
 public:
  // Writes the kit's diagnostic lines.
  static void fisheye_test();
  static void fisheye_InitWithwidth(int32_t width, int32_t height, int32_t x, int32_t y);
  static void fisheye_getClickButtonType(int32_t type);
  static void fisheye_DrawTextureydata(const uint8_t* ydata, const uint8_t* udata, const uint8_t* vdata,
                                       int32_t w, int32_t h);
  static void fisheye_gettouchcoortype(int32_t type, float deltax, float deltay, float velocityX,
                                       float velocityY, float mTouchDownX, float mTouchDownY);
  static void fisheye_getTouchTypeAndRatiaType(int32_t type, float ratio);
  static void fisheye_getpointx(float x, float y);
  static void fisheye_deinit();

  // The kit between init and deinit (null outside), for tests and tools.
  static FisheyeDewarper* Current();
};

// The eight operations as the view calls them: the class operations by
// default, a spy in tests.
class FisheyeKitCalls {
 public:
  virtual ~FisheyeKitCalls() = default;
  virtual void fisheye_test() { FisheyeKit::fisheye_test(); }
  virtual void fisheye_InitWithwidth(int32_t width, int32_t height, int32_t x, int32_t y) {
    FisheyeKit::fisheye_InitWithwidth(width, height, x, y);
  }
  virtual void fisheye_getClickButtonType(int32_t type) { FisheyeKit::fisheye_getClickButtonType(type); }
  virtual void fisheye_DrawTextureydata(const uint8_t* ydata, const uint8_t* udata, const uint8_t* vdata,
                                        int32_t w, int32_t h) {
    FisheyeKit::fisheye_DrawTextureydata(ydata, udata, vdata, w, h);
  }
  virtual void fisheye_gettouchcoortype(int32_t type, float deltax, float deltay, float velocityX,
                                        float velocityY, float mTouchDownX, float mTouchDownY) {
    FisheyeKit::fisheye_gettouchcoortype(type, deltax, deltay, velocityX, velocityY, mTouchDownX, mTouchDownY);
  }
  virtual void fisheye_getTouchTypeAndRatiaType(int32_t type, float ratio) {
    FisheyeKit::fisheye_getTouchTypeAndRatiaType(type, ratio);
  }
  virtual void fisheye_getpointx(float x, float y) { FisheyeKit::fisheye_getpointx(x, y); }
  virtual void fisheye_deinit() { FisheyeKit::fisheye_deinit(); }
};

}  // namespace qvt
