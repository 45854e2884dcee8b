/*
 * Turns a circular fisheye picture, where the angle off the optical axis grows linearly with
 * radius up to 90 degrees, into one of five views: ball, cylinder, two views, four views or bowl.
 * MakeFisheyeMapping turns the view state (mode, mount, yaw, pitch, zoom) into rotation matrices
 * and the circle's scale. MapToSource applies that mapping to one output point on the CPU, and the
 * fragment shader does the same for every pixel. FisheyeDewarper holds the state that SelectMode,
 * Drag and TouchAndRatio change, and each Draw uploads the I420 planes and paints a full-viewport
 * quad. The FisheyeKit functions forward to one shared dewarper made by fisheye_InitWithwidth;
 * before init or after fisheye_deinit they do nothing.
 */
#include "app/liveview/fisheye_kit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/log.h"
#include "platform/gl/picture_painter.h"

namespace qvt {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = kPi / 2;
// The cylinder's rows run from the horizon down to 9 degrees off the axis.
constexpr float kCylinderSpan = 0.9f * kHalfPi;
// Values are tangents of the half-angle of a view at zoom 1. The bowl spans 120 degrees and each
// of the four views 80 degrees.
constexpr float kBowlHalfField = 1.7320508f;      // tan 60 degrees
constexpr float kFourViewsHalfField = 0.8390996f;  // tan 40 degrees

using Matrix = std::array<float, 9>;  // row-major
// A direction in camera space, where +z is the optical axis.
struct Vec3 {
  float x, y, z;
};

// Row-major product a*b. Applied to a vector, b acts first and then a.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += a[r * 3 + k] * b[k * 3 + c];
      m[r * 3 + c] = sum;
    }
  }
  return m;
}

// About the optical axis.
Matrix RotZ(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {c, -s, 0, s, c, 0, 0, 0, 1};
}
// Tilts the axis towards +x for positive angles.
Matrix RotY(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {c, 0, s, 0, 1, 0, -s, 0, c};
}
// Tilts the axis towards -y for positive angles.
Matrix RotX(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {1, 0, 0, 0, c, -s, 0, s, c};
}

// Computes m*v with m row-major.
Vec3 Apply(const Matrix& m, Vec3 v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

// A unit ray for side mounting: (0,0) is the optical axis, longitude turns toward +x, and latitude
// toward +y.
Vec3 LonLat(float lon, float lat) {
  return {std::sin(lon) * std::cos(lat), std::sin(lat), std::cos(lon) * std::cos(lat)};
}

// A unit ray for top mounting: theta is the angle off the axis and phi the angle around it. theta
// = pi/2 lies on the horizon ring.
Vec3 Around(float phi, float theta) {
  return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

// A pinhole ray through screen point (x, y) in [-1,1], scaled by the view's half-field tangent,
// then turned and normalized. With the bowl's value at zoom 1, x = 1 lies 60 degrees off that
// view's axis.
Vec3 Perspective(const Matrix& m, float x, float y, float half_field) {
  const Vec3 d = Apply(m, {x * half_field, y * half_field, 1});
  const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return {d.x / n, d.y / n, d.z / n};
}

// The same mapping as MapToSource, per fragment. The uniform array is read
// with constant indices only, as GLSL ES 1.00 guarantees no more.
constexpr const char* kVertexShader = R"(
attribute vec2 position;
varying vec2 area;
void main() {
  area = vec2((position.x + 1.0) * 0.5, (1.0 - position.y) * 0.5);
  gl_Position = vec4(position, 0.0, 1.0);
}
)";

// The mode branches must match the kPanorama values Draw passes as mode; any other value paints
// black. The same black is painted outside the ball's disc and for rays behind the lens.
constexpr const char* kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec2 area;
uniform sampler2D Ytex;
uniform sampler2D Utex;
uniform sampler2D Vtex;
uniform vec2 chromaScale;
uniform int mode;
uniform int sideMount;
uniform float yaw;
uniform float pitch;
uniform float zoom;
uniform float halfField;
uniform vec4 circle;
uniform mat3 views[4];
const float PI = 3.14159265;
const float HALF_PI = 1.57079633;
const float SPAN = 1.41371669;

vec3 lonLat(float lon, float lat) { return vec3(sin(lon) * cos(lat), sin(lat), cos(lon) * cos(lat)); }
vec3 around(float phi, float theta) { return vec3(sin(theta) * cos(phi), sin(theta) * sin(phi), cos(theta)); }

void main() {
  float u = area.x;
  float v = area.y;
  vec3 d = vec3(0.0, 0.0, 1.0);
  bool ok = true;
  if (mode == 1) {
    vec2 p = (vec2(u, v) * 2.0 - 1.0) / zoom;
    float q = dot(p, p);
    if (q > 1.0) ok = false;
    else d = views[0] * vec3(p, sqrt(1.0 - q));
  } else if (mode == 5) {
    vec2 p = vec2(u, v) * 2.0 - 1.0;
    d = normalize(views[0] * vec3(p * halfField, 1.0));
  } else if (mode == 4) {
    float hx = u >= 0.5 ? 1.0 : 0.0;
    float hy = v >= 0.5 ? 1.0 : 0.0;
    vec2 p = vec2(u * 2.0 - hx, v * 2.0 - hy) * 2.0 - 1.0;
    vec3 local = vec3(p * halfField, 1.0);
    float q = hx + 2.0 * hy;
    if (q < 0.5) d = views[0] * local;
    else if (q < 1.5) d = views[1] * local;
    else if (q < 2.5) d = views[2] * local;
    else d = views[3] * local;
    d = normalize(d);
  } else if (mode == 2 || mode == 3) {
    float h = 0.0;
    float lv = v;
    if (mode == 3) {
      h = v >= 0.5 ? 1.0 : 0.0;
      lv = v * 2.0 - h;
    }
    if (sideMount == 1) {
      if (mode == 2) d = lonLat((u - 0.5) * PI / zoom + yaw, (lv - 0.5) * PI / zoom + pitch);
      else d = lonLat((u - 0.5) * HALF_PI / zoom + yaw + (h - 0.5) * HALF_PI,
                      (lv - 0.5) * 0.5 * HALF_PI / zoom + pitch);
    } else {
      float phi = mode == 2 ? yaw + 2.0 * PI * u : yaw + PI * (u + h);
      d = around(phi, HALF_PI - lv * SPAN / zoom);
    }
  } else {
    ok = false;
  }
  float theta = acos(clamp(d.z, -1.0, 1.0));
  if (!ok || theta > HALF_PI) {
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  float len = length(d.xy);
  vec2 dir = len > 1e-6 ? d.xy / len : vec2(0.0);
  vec2 st = circle.xy + (theta / HALF_PI) * circle.zw * dir;
  vec2 chroma = st * chromaScale;
  float y = texture2D(Ytex, st).r;
  float cu = texture2D(Utex, chroma).r - 128.0 / 255.0;
  float cv = texture2D(Vtex, chroma).r - 128.0 / 255.0;
  vec3 rgb = vec3(y + 1.40234375 * cv, y - 0.34375 * cu - 0.71484375 * cv, y + 1.7734375 * cu);
  gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

// Four clip-space corners as a triangle strip covering the viewport. The vertex shader turns them
// into area, with v growing downward.
constexpr GLfloat kQuad[] = {-1, 1, -1, -1, 1, 1, 1, -1};

// A function-local static: one dewarper per process, shared by every FisheyeKit function.
std::unique_ptr<FisheyeDewarper>& TheKit() {
  static std::unique_ptr<FisheyeDewarper> kit;
  return kit;
}

}  // namespace

// rx and ry give the circle's radius, inscribed in the picture's shorter side, as fractions of
// width and height. At 1920x1080 the radius is 540, so rx is 0.28125 and ry is 0.5. Larger zoom
// shrinks half_field and so narrows the views.
FisheyeMapping MakeFisheyeMapping(const FisheyeViewState& state, int picture_width, int picture_height) {
  FisheyeMapping m;
  m.mode = state.mode;
  m.side_mount = state.side_mount;
  m.yaw = state.yaw;
  m.pitch = state.pitch;
  m.zoom = state.zoom;
  // Clamping to at least 1 keeps a zero or negative size from dividing by zero.
  const float w = static_cast<float>(std::max(picture_width, 1));
  const float h = static_cast<float>(std::max(picture_height, 1));
  const float radius = std::min(w, h) / 2;
  m.rx = radius / w;
  m.ry = radius / h;
  // The pitch tilt is applied first, then the turn about the axis by yaw. Every mode except four
  // views uses this matrix from views[0].
  const Matrix turned = Multiply(RotZ(state.yaw), RotX(state.pitch));
  m.views.fill(turned);
  m.half_field = kBowlHalfField / state.zoom;
  if (state.mode == kPanoramaFourViews) {
    m.half_field = kFourViewsHalfField / state.zoom;
    // For quadrant q, q%2 is the column and q/2 the row, matching hx + 2*hy in MapToSource. Side
    // mounting offsets each view by ±45 degrees in longitude and ±22.5 degrees in latitude. Top
    // mounting spaces the views 90 degrees apart around the axis, each tilted 45 degrees plus
    // pitch off it.
    for (int q = 0; q < 4; ++q) {
      if (state.side_mount) {
        const float lon = state.yaw + ((q % 2) ? kPi / 4 : -kPi / 4);
        const float lat = state.pitch + ((q / 2) ? kPi / 8 : -kPi / 8);
        m.views[static_cast<size_t>(q)] = Multiply(RotY(lon), RotX(-lat));
      } else {
        m.views[static_cast<size_t>(q)] =
            Multiply(RotZ(state.yaw + static_cast<float>(q) * kHalfPi), RotY(kPi / 4 + state.pitch));
      }
    }
  }
  return m;
}

// u and v run 0 to 1 across the output, with v downward. Returns source texture coordinates, or
// nothing for a point outside the ball's disc, a ray more than 90 degrees off the axis, or an
// unknown mode.
std::optional<std::array<float, 2>> MapToSource(const FisheyeMapping& m, float u, float v) {
  Vec3 d{0, 0, 1};
  switch (m.mode) {
    case kPanoramaBall: {
      // A point inside the unit disc, scaled by zoom, is lifted onto the front hemisphere. For
      // example, u = v = 0.5 gives (0,0,1), the picture's centre.
      const float x = (u * 2 - 1) / m.zoom, y = (v * 2 - 1) / m.zoom;
      const float q = x * x + y * y;
      if (q > 1) return std::nullopt;
      d = Apply(m.views[0], {x, y, std::sqrt(1 - q)});
      break;
    }
    case kPanoramaBowl:
      d = Perspective(m.views[0], u * 2 - 1, v * 2 - 1, m.half_field);
      break;
    case kPanoramaFourViews: {
      // Each half of u and v picks a quadrant, and local coordinates are stretched back to [-1,1].
      // For example, u = 0.75 and v = 0.25 give hx = 1, hy = 0, x = y = 0: the centre of views[1].
      const int hx = u >= 0.5f ? 1 : 0, hy = v >= 0.5f ? 1 : 0;
      const float x = (u * 2 - static_cast<float>(hx)) * 2 - 1;
      const float y = (v * 2 - static_cast<float>(hy)) * 2 - 1;
      d = Perspective(m.views[static_cast<size_t>(hx + 2 * hy)], x, y, m.half_field);
      break;
    }
    case kPanoramaCylinder:
    case kPanoramaTwoViews: {
      // In two-views mode the halves are stacked: h picks the upper or lower half, and lv is the
      // row within it.
      float h = 0, lv = v;
      if (m.mode == kPanoramaTwoViews) {
        h = v >= 0.5f ? 1.0f : 0.0f;
        lv = v * 2 - h;
      }
      // Side mounting: at zoom 1 the cylinder spans 180 degrees both ways. Each of the two views
      // spans 90 degrees across and 45 degrees high, shifted by ±45 degrees in longitude.
      if (m.side_mount) {
        d = m.mode == kPanoramaCylinder
                ? LonLat((u - 0.5f) * kPi / m.zoom + m.yaw, (lv - 0.5f) * kPi / m.zoom + m.pitch)
                : LonLat((u - 0.5f) * kHalfPi / m.zoom + m.yaw + (h - 0.5f) * kHalfPi,
                         (lv - 0.5f) * 0.5f * kHalfPi / m.zoom + m.pitch);
      } else {
        // Top mounting: u sweeps a full turn around the axis, or 180 degrees per half in two
        // views. Rows run from the horizon at lv = 0 toward the axis by kCylinderSpan/zoom.
        const float phi = m.mode == kPanoramaCylinder ? m.yaw + 2 * kPi * u : m.yaw + kPi * (u + h);
        d = Around(phi, kHalfPi - lv * kCylinderSpan / m.zoom);
      }
      break;
    }
    default:
      return std::nullopt;
  }
  // The clamp keeps acos defined when rounding pushes d.z slightly past ±1.
  const float theta = std::acos(std::clamp(d.z, -1.0f, 1.0f));
  if (theta > kHalfPi) return std::nullopt;
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  // On the axis the direction is undefined, so it is taken as zero and the point maps to the
  // circle's centre.
  const float dx = len > 1e-6f ? d.x / len : 0, dy = len > 1e-6f ? d.y / len : 0;
  // Radius grows linearly with the angle: 45 degrees gives r = 0.5, halfway from the centre to the
  // circle's edge.
  const float r = theta / kHalfPi;
  return std::array<float, 2>{m.cx + r * m.rx * dx, m.cy + r * m.ry * dy};
}

// ---------------------------------------------------------------- the kit

FisheyeDewarper::~FisheyeDewarper() { Release(); }

// Any previous GL objects are released and the view state is reset before the new context and size
// are checked. The context is kept weakly, and x, y, width and height become the viewport. On
// failure program_ stays 0, so Draw refuses every frame.
bool FisheyeDewarper::Init(int32_t width, int32_t height, int32_t x, int32_t y) {
  Release();
  // A kit starts at rest: ball, top mount, no cruise.
  state_ = FisheyeViewState();
  last_ratio_ = 1;
  const auto context = gl::Context::Current();
  if (!context || width <= 0 || height <= 0) return false;
  context_ = context;
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  std::string error;
  // Attribute location 0 is bound to position, which is the index Draw's glVertexAttribPointer
  // feeds.
  program_ = gl::BuildProgram({kVertexShader, kFragmentShader}, &error, {{0, "position"}});
  if (!program_) {
    DebugPrint("fisheye kit: %s", error.c_str());
    return false;
  }
  glUseProgram(program_);
  gl::MakePlaneTextures(program_, textures_);
  // Zero sizes make the first Draw allocate the textures.
  texture_width_ = texture_height_ = 0;
  return true;
}

// One code space: the five view modes set mode, and the other codes toggle cruise or mount without
// changing it. Unknown codes are ignored.
void FisheyeDewarper::SelectMode(int32_t value) {
  switch (value) {
    case kPanoramaBall:
    case kPanoramaCylinder:
    case kPanoramaTwoViews:
    case kPanoramaFourViews:
    case kPanoramaBowl: state_.mode = value; break;
    case kPanoramaCruiseOn: state_.cruise = true; break;
    case kPanoramaCruiseOff: state_.cruise = false; break;
    case kPanoramaTopMount: state_.side_mount = false; break;
    case kPanoramaSideMount: state_.side_mount = true; break;
    default: break;
  }
}

void FisheyeDewarper::Drag(int32_t type, float velocity_x, float velocity_y) {
  // The content follows the finger.
  if (type == FisheyeTouch::kDragLeft || type == FisheyeTouch::kDragRight) {
    // std::remainder keeps yaw within [-pi, pi]. Pitch is clamped to ±kMaxPitch instead of
    // wrapping.
    state_.yaw = std::remainder(state_.yaw - velocity_x * kTurnPerVelocity, 2 * kPi);
  } else if (type == FisheyeTouch::kDragUp || type == FisheyeTouch::kDragDown) {
    state_.pitch = std::clamp(state_.pitch - velocity_y * kTurnPerVelocity, -kMaxPitch, kMaxPitch);
  }
}

void FisheyeDewarper::TouchAndRatio(int32_t type, float ratio) {
  if (type == FisheyeTouch::kPinch) {
    // The view sends a step's ratio on every frame until the next step:
    // each step zooms once.
    if (ratio != last_ratio_ && std::isfinite(ratio) && ratio > 0) {
      // A ratio equal to the last one, non-finite or not positive leaves zoom as it is.
      state_.zoom = std::clamp(state_.zoom * ratio, 1.0f, kMaxZoom);
    }
    last_ratio_ = ratio;
  } else if (type == FisheyeTouch::kDoubleTap) {
    state_.yaw = 0;
    state_.pitch = 0;
    state_.zoom = 1;
    last_ratio_ = 1;
  } else {
    last_ratio_ = 1;
  }
}

// Returns false without a program, without any plane, or with a non-positive size. While cruising,
// each drawn frame advances yaw by kCruiseStep. Chroma planes are half size rounded up, so a
// 1281-wide picture has 641-wide chroma.
bool FisheyeDewarper::Draw(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width, int32_t height) {
  if (!program_ || !y || !u || !v || width <= 0 || height <= 0) return false;
  if (state_.cruise) state_.yaw = std::remainder(state_.yaw + kCruiseStep, 2 * kPi);
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  glViewport(x_, y_, width_, height_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(program_);
  // Textures are reallocated only when the picture size changes.
  const bool resize = width != texture_width_ || height != texture_height_;
  // chromaScale is set below with the rest, every frame.
  gl::UploadI420Planes(textures_, {y, u, v, width, height, width, cw}, resize, -1);
  texture_width_ = width;
  texture_height_ = height;

  const FisheyeMapping m = MakeFisheyeMapping(state_, width, height);
  // This scales texture coordinates to the rounded-up chroma plane. For example, 1281 / (2 * 641)
  // = 1281/1282.
  glUniform2f(glGetUniformLocation(program_, "chromaScale"), static_cast<float>(width) / (2.0f * cw),
              static_cast<float>(height) / (2.0f * ch));
  glUniform1i(glGetUniformLocation(program_, "mode"), m.mode);
  glUniform1i(glGetUniformLocation(program_, "sideMount"), m.side_mount ? 1 : 0);
  glUniform1f(glGetUniformLocation(program_, "yaw"), m.yaw);
  glUniform1f(glGetUniformLocation(program_, "pitch"), m.pitch);
  glUniform1f(glGetUniformLocation(program_, "zoom"), m.zoom);
  glUniform1f(glGetUniformLocation(program_, "halfField"), m.half_field);
  glUniform4f(glGetUniformLocation(program_, "circle"), m.cx, m.cy, m.rx, m.ry);
  // GL matrices are column-major.
  std::array<GLfloat, 36> columns{};
  // Each row-major view is transposed into nine column-major floats, at offset 9*q.
  for (size_t q = 0; q < 4; ++q) {
    for (size_t r = 0; r < 3; ++r) {
      for (size_t c = 0; c < 3; ++c) columns[q * 9 + c * 3 + r] = m.views[q][r * 3 + c];
    }
  }
  glUniformMatrix3fv(glGetUniformLocation(program_, "views"), 4, GL_FALSE, columns.data());

  // Unbinding the array buffer makes the attribute pointer read kQuad from client memory.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
  glEnableVertexAttribArray(0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // draws_ counts only frames that reached the draw call.
  ++draws_;
  return true;
}

// Program and texture names are deleted only when the Init context still lives and can be made
// current. Names, sizes and the context are always cleared, so a later Init or Draw starts over.
void FisheyeDewarper::Release() {
  if (program_ || textures_[0]) {
    // Names belong to the context of Init; a context already gone took them
    // along.
    if (const auto context = context_.lock()) {
      gl::ScopedCurrent current(context);
      if (current.ok()) {
        if (program_) glDeleteProgram(program_);
        if (textures_[0]) glDeleteTextures(3, textures_.data());
      }
    }
  }
  program_ = 0;
  textures_ = {};
  texture_width_ = texture_height_ = 0;
  context_.reset();
}

// ---------------------------------------------------------------- class operations

void FisheyeKit::fisheye_test() {
  // Only logs the lens and the mode codes; nothing is drawn or changed.
  DebugPrint("fisheye kit: equidistant 180-degree lens, OpenGL ES 2");
  DebugPrint("fisheye kit: modes 1 ball, 2 cylinder, 3 two views, 4 four views, 5 bowl; 6/7 cruise, 8/9 mount");
}

// Replaces any existing kit, whose destructor releases its GL names. A kit whose Init failed stays
// installed, but its Draw returns false.
void FisheyeKit::fisheye_InitWithwidth(int32_t width, int32_t height, int32_t x, int32_t y) {
  auto& kit = TheKit();
  kit = std::make_unique<FisheyeDewarper>();
  if (!kit->Init(width, height, x, y)) DebugPrint("fisheye kit: init %dx%d failed", width, height);
}

void FisheyeKit::fisheye_getClickButtonType(int32_t type) {
  // Every forwarding function below does nothing while no kit exists.
  if (auto& kit = TheKit()) kit->SelectMode(type);
}

void FisheyeKit::fisheye_DrawTextureydata(const uint8_t* ydata, const uint8_t* udata, const uint8_t* vdata,
                                          int32_t w, int32_t h) {
  if (auto& kit = TheKit()) kit->Draw(ydata, udata, vdata, w, h);
}

// Only the velocities reach the kit; deltas and touch-down points are ignored.
void FisheyeKit::fisheye_gettouchcoortype(int32_t type, float /*deltax*/, float /*deltay*/, float velocityX,
                                          float velocityY, float /*mTouchDownX*/, float /*mTouchDownY*/) {
  if (auto& kit = TheKit()) kit->Drag(type, velocityX, velocityY);
}

void FisheyeKit::fisheye_getTouchTypeAndRatiaType(int32_t type, float ratio) {
  if (auto& kit = TheKit()) kit->TouchAndRatio(type, ratio);
}

void FisheyeKit::fisheye_getpointx(float x, float y) {
  if (auto& kit = TheKit()) kit->TouchDown(x, y);
}

void FisheyeKit::fisheye_deinit() {
  // Release runs first, so the destructor's Release finds nothing left to delete.
  auto& kit = TheKit();
  if (kit) kit->Release();
  kit.reset();
}

// Returns null before init and after deinit.
FisheyeDewarper* FisheyeKit::Current() { return TheKit().get(); }

}  // namespace qvt
