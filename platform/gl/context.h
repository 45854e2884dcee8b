// OpenGL ES contexts on EGL without a window system.
//
// The display is Mesa's surfaceless platform when there is one (no window,
// no GPU needed: llvmpipe renders in software), else an EGL device, else the
// default display. Contexts are made current without a surface where the
// driver allows it, else with a 1 x 1 pbuffer; either way drawing goes into
// framebuffer objects (see GLView).
#pragma once

#include <EGL/egl.h>

#include <memory>
#include <mutex>
#include <string>

namespace qvt::gl {

enum class Platform {
  kSurfaceless,  // EGL_MESA_platform_surfaceless
  kDevice,       // EGL_EXT_platform_device, first device
  kDefault,      // eglGetDisplay(EGL_DEFAULT_DISPLAY)
};

const char* PlatformName(Platform platform);

// One EGL display per platform, kept for the life of the process (EGL hands
// out one display per platform). It is initialised while contexts made on
// it live and terminated when the last one goes: the driver's threads
// (llvmpipe's rasterisers and their pool) end with it rather than outlive
// every screen, and the next context initialises it again.
class Display {
 public:
  // The display of `platform`, opened on first use. Check ok().
  static Display& Get(Platform platform);
  // The first platform that works, in the order surfaceless, device,
  // default; $QVT_EGL_PLATFORM ("surfaceless", "device", "default") picks
  // one instead. Check ok().
  static Display& Default();

  // The display was found and initialised once; contexts can be made on it.
  bool ok() const { return display_ != EGL_NO_DISPLAY; }
  // Why the display could not be opened, when !ok().
  const std::string& error() const { return error_; }
  Platform platform() const { return platform_; }
  EGLDisplay handle() const { return display_; }
  // Contexts may be made current with no surface at all.
  bool surfaceless_context() const { return surfaceless_context_; }
  // "EGL 1.5 Mesa Project (surfaceless)".
  std::string Description() const;
  // Whether the display is initialised now (a context made on it lives).
  bool initialized() const;

  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

 private:
  friend class Context;
  explicit Display(Platform platform);
  // A context's hold on the display, which initialises it when it is not;
  // false (with the reason) when it cannot be.
  bool Acquire(std::string* error);
  // The last hold let go terminates it.
  void Release();

  Platform platform_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  bool surfaceless_context_ = false;
  int major_ = 0;
  int minor_ = 0;
  std::string vendor_;
  std::string error_;
  mutable std::mutex mutex_;  // the two below
  int holds_ = 0;
  bool initialized_ = false;
};

enum class RenderingApi { kOpenGLES2 = 2, kOpenGLES3 = 3 };

// A rendering context. Current per thread, as EGL has it; all GL calls of a
// context happen on the thread where it is current.
class Context : public std::enable_shared_from_this<Context> {
 public:
  // Nothing (and the reason in `error`) when no context could be made.
  static std::shared_ptr<Context> Create(RenderingApi api = RenderingApi::kOpenGLES2,
                                         std::string* error = nullptr);
  // On a given display; `force_pbuffer` binds a pbuffer even where the
  // driver could do without.
  static std::shared_ptr<Context> Create(RenderingApi api, Display& display, bool force_pbuffer,
                                         std::string* error = nullptr);

  // Makes `context` current on the calling thread; none clears the thread's
  // current context.
  static bool SetCurrent(const std::shared_ptr<Context>& context);
  static bool SetCurrent(std::nullptr_t) { return SetCurrent(std::shared_ptr<Context>()); }
  // The calling thread's current context, when it is one of ours.
  static std::shared_ptr<Context> Current();

  // Leaves no context current on this thread if it was this one, and lets
  // go of its display.
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  RenderingApi api() const { return api_; }
  bool IsCurrent() const;
  bool uses_pbuffer() const { return surface_ != EGL_NO_SURFACE; }
  Display& display() const { return display_; }

 private:
  Context(Display& display, RenderingApi api) : display_(display), api_(api) {}

  Display& display_;
  RenderingApi api_;
  bool holds_display_ = false;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
};

// Makes a context current for a scope and puts the thread's previous one
// back afterwards.
class ScopedCurrent {
 public:
  explicit ScopedCurrent(const std::shared_ptr<Context>& context);
  ~ScopedCurrent();
  ScopedCurrent(const ScopedCurrent&) = delete;
  ScopedCurrent& operator=(const ScopedCurrent&) = delete;

  bool ok() const { return ok_; }

 private:
  EGLDisplay previous_display_;
  EGLContext previous_context_;
  EGLSurface previous_draw_;
  EGLSurface previous_read_;
  bool ok_ = false;
};

}  // namespace qvt::gl
