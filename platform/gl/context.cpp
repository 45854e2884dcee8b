#include "platform/gl/context.h"

#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

namespace qvt::gl {

namespace {

// Whole-word search in an EGL extension string.
bool HasExtension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    if (rest.substr(0, space) == name) return true;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

std::string EglErrorText(const char* what) {
  char text[96];
  std::snprintf(text, sizeof(text), "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
  return text;
}

// Our contexts by EGL handle, so Current() can answer with the object.
std::mutex g_registry_mutex;
std::map<EGLContext, std::weak_ptr<Context>>& Registry() {
  static auto* registry = new std::map<EGLContext, std::weak_ptr<Context>>();
  return *registry;
}

// Keeps the GL driver EGL loaded (Mesa's "*_dri.so", or its "libgallium")
// for the life of the process. EGL unloads it when its display is
// terminated: loading it again at every display start would cost each time,
// use up the static TLS it takes, and lose the caches it keeps.
void PinLoadedDrivers() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.ends_with("_dri.so") || name.find("/libgallium") != std::string_view::npos) {
          // Never closed: the flag keeps the library in once the last other
          // reference is gone.
          dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

}  // namespace

const char* PlatformName(Platform platform) {
  switch (platform) {
    case Platform::kSurfaceless: return "surfaceless";
    case Platform::kDevice: return "device";
    case Platform::kDefault: return "default";
  }
  return "?";
}

// ---------------------------------------------------------------- Display

Display::Display(Platform platform) : platform_(platform) {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = EGL_NO_DISPLAY;
  switch (platform) {
    case Platform::kSurfaceless:
      if (!HasExtension(client, "EGL_MESA_platform_surfaceless") || !get_platform_display) {
        error_ = "EGL_MESA_platform_surfaceless is not offered";
        return;
      }
      display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      break;
    case Platform::kDevice: {
      auto query_devices =
          reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
      if (!HasExtension(client, "EGL_EXT_platform_device") || !query_devices || !get_platform_display) {
        error_ = "EGL_EXT_platform_device is not offered";
        return;
      }
      EGLDeviceEXT devices[8];
      EGLint count = 0;
      if (!query_devices(8, devices, &count) || count < 1) {
        error_ = "no EGL device";
        return;
      }
      display = get_platform_display(EGL_PLATFORM_DEVICE_EXT, devices[0], nullptr);
      break;
    }
    case Platform::kDefault:
      display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
      break;
  }
  if (display == EGL_NO_DISPLAY) {
    error_ = EglErrorText("eglGetPlatformDisplay");
    return;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    error_ = EglErrorText("eglInitialize");
    return;
  }
  display_ = display;
  major_ = major;
  minor_ = minor;
  surfaceless_context_ = HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
  const char* vendor = eglQueryString(display, EGL_VENDOR);
  vendor_ = vendor ? vendor : "?";
  PinLoadedDrivers();
  // Until a context needs it: a display only looked at starts no threads
  // that would stay.
  eglTerminate(display);
}

bool Display::initialized() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return initialized_;
}

bool Display::Acquire(std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ok()) {
    if (error) *error = "no EGL display: " + error_;
    return false;
  }
  if (!initialized_) {
    if (!eglInitialize(display_, nullptr, nullptr)) {
      if (error) *error = EglErrorText("eglInitialize");
      return false;
    }
    initialized_ = true;
  }
  ++holds_;
  return true;
}

void Display::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (holds_ == 0 || --holds_ > 0) return;
  // No context of ours is left. A context still current on a thread is
  // freed by EGL when that thread lets go of it.
  eglTerminate(display_);
  initialized_ = false;
}

Display& Display::Get(Platform platform) {
  // Never destroyed: contexts may still be released during exit.
  static std::mutex mutex;
  static auto* displays = new std::map<Platform, Display*>();
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = (*displays)[platform];
  if (!slot) slot = new Display(platform);
  return *slot;
}

Display& Display::Default() {
  static Display* chosen = [] {
    if (const char* env = std::getenv("QVT_EGL_PLATFORM"); env && *env) {
      for (Platform p : {Platform::kSurfaceless, Platform::kDevice, Platform::kDefault}) {
        if (std::strcmp(env, PlatformName(p)) == 0) return &Get(p);
      }
      std::fprintf(stderr, "gl: unknown QVT_EGL_PLATFORM \"%s\"; choosing one\n", env);
    }
    Display* first = nullptr;
    for (Platform p : {Platform::kSurfaceless, Platform::kDevice, Platform::kDefault}) {
      Display& d = Get(p);
      if (d.ok()) return &d;
      std::fprintf(stderr, "gl: no %s EGL display: %s\n", PlatformName(p), d.error().c_str());
      if (!first) first = &d;
    }
    return first;
  }();
  return *chosen;
}

std::string Display::Description() const {
  if (!ok()) return std::string(PlatformName(platform_)) + ": " + error_;
  char text[160];
  std::snprintf(text, sizeof(text), "EGL %d.%d %s (%s%s)", major_, minor_, vendor_.c_str(),
                PlatformName(platform_), surfaceless_context_ ? "" : ", pbuffer");
  return text;
}

// ---------------------------------------------------------------- Context

std::shared_ptr<Context> Context::Create(RenderingApi api, std::string* error) {
  return Create(api, Display::Default(), false, error);
}

std::shared_ptr<Context> Context::Create(RenderingApi api, Display& display, bool force_pbuffer,
                                         std::string* error) {
  auto fail = [&](std::string why) -> std::shared_ptr<Context> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (!display.ok()) return fail("no EGL display: " + display.error());
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail(EglErrorText("eglBindAPI"));
  // From here the context holds the display; its destructor lets go.
  std::shared_ptr<Context> context(new Context(display, api));
  std::string why;
  if (!display.Acquire(&why)) return fail(why);
  context->holds_display_ = true;

  const bool pbuffer = force_pbuffer || !display.surfaceless_context();
  const EGLint renderable = api == RenderingApi::kOpenGLES3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, renderable,
                                   EGL_SURFACE_TYPE, pbuffer ? EGL_PBUFFER_BIT : 0,
                                   EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display.handle(), config_attribs, &config, 1, &count) || count < 1) {
    return fail("no EGL config for OpenGL ES " + std::to_string(static_cast<int>(api)));
  }

  const EGLint context_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, static_cast<EGLint>(api), EGL_NONE};
  context->context_ = eglCreateContext(display.handle(), config, EGL_NO_CONTEXT, context_attribs);
  if (context->context_ == EGL_NO_CONTEXT) return fail(EglErrorText("eglCreateContext"));
  if (pbuffer) {
    const EGLint surface_attribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    context->surface_ = eglCreatePbufferSurface(display.handle(), config, surface_attribs);
    if (context->surface_ == EGL_NO_SURFACE) return fail(EglErrorText("eglCreatePbufferSurface"));
  }
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  Registry()[context->context_] = context;
  return context;
}

Context::~Context() {
  if (context_ != EGL_NO_CONTEXT) {
    {
      std::lock_guard<std::mutex> lock(g_registry_mutex);
      Registry().erase(context_);
    }
    if (eglGetCurrentContext() == context_) {
      eglMakeCurrent(display_.handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    // Current on another thread, EGL frees it when that thread lets go.
    eglDestroyContext(display_.handle(), context_);
  }
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_.handle(), surface_);
  if (holds_display_) display_.Release();
}

bool Context::SetCurrent(const std::shared_ptr<Context>& context) {
  if (!context) {
    const EGLDisplay display = eglGetCurrentDisplay();
    if (display == EGL_NO_DISPLAY) return true;
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return false;
  return eglMakeCurrent(context->display_.handle(), context->surface_, context->surface_,
                        context->context_) == EGL_TRUE;
}

std::shared_ptr<Context> Context::Current() {
  const EGLContext current = eglGetCurrentContext();
  if (current == EGL_NO_CONTEXT) return nullptr;
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  auto it = Registry().find(current);
  return it == Registry().end() ? nullptr : it->second.lock();
}

bool Context::IsCurrent() const { return context_ != EGL_NO_CONTEXT && eglGetCurrentContext() == context_; }

// ---------------------------------------------------------------- ScopedCurrent

ScopedCurrent::ScopedCurrent(const std::shared_ptr<Context>& context)
    : previous_display_(eglGetCurrentDisplay()),
      previous_context_(eglGetCurrentContext()),
      previous_draw_(eglGetCurrentSurface(EGL_DRAW)),
      previous_read_(eglGetCurrentSurface(EGL_READ)) {
  ok_ = context && (context->IsCurrent() || Context::SetCurrent(context));
}

ScopedCurrent::~ScopedCurrent() {
  if (eglGetCurrentContext() == previous_context_) return;
  if (previous_context_ == EGL_NO_CONTEXT) {
    Context::SetCurrent(nullptr);
  } else {
    eglMakeCurrent(previous_display_, previous_draw_, previous_read_, previous_context_);
  }
}

}  // namespace qvt::gl

#if defined(__SANITIZE_THREAD__)
// Mesa's software rasteriser is not built for ThreadSanitizer: its worker
// threads hand work over with futexes TSan cannot see, so it reports races
// inside the driver between the driver's own threads. Our code never shares
// memory with those threads (every GL call is on the caller's thread).
extern "C" const char* __tsan_default_suppressions() {
  return "race:swrast_dri.so\n"
         "race:libgallium\n";
}
#endif
