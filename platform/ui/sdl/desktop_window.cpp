#include "platform/ui/sdl/desktop_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/ui/animation.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/sdl/gl_compositor.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/video_view.h"

namespace qvt::ui {

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

std::optional<WindowGL> ParseWindowGL(std::string_view text) {
  if (text == "off") return WindowGL::kOff;
  if (text == "on") return WindowGL::kOn;
  if (text == "auto") return WindowGL::kAuto;
  return std::nullopt;
}

namespace {

// Mesa's software rasterizers name themselves so.
bool SoftwareRasterizer(const std::string& renderer) {
  std::string name = renderer;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* word : {"llvmpipe", "softpipe", "swrast", "software"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

struct DesktopWindow::Sdl {
  SDL_Window* window = nullptr;
  // The window surface's pixels the renderer was last given.
  void* pixels = nullptr;
  // Drawing with GL: the window's context and what draws in it.
  SDL_GLContext context = nullptr;
  std::unique_ptr<GLCompositor> compositor;
  ~Sdl() {
    if (context) {
      // The compositor's textures and program go in their own context.
      if (SDL_GL_MakeCurrent(window, context) == 0) compositor.reset();
      SDL_GL_MakeCurrent(window, nullptr);
      SDL_GL_DeleteContext(context);
    }
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

DesktopWindow::DesktopWindow(std::shared_ptr<Window> window, DesktopOptions options)
    : window_(std::move(window)), options_(std::move(options)), renderer_({options_.scale, true}) {}

std::unique_ptr<DesktopWindow> DesktopWindow::Open(std::shared_ptr<Window> window, DesktopOptions options,
                                                   std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return nullptr;
  };
  if (!window) return fail("no window to show");
  if (options.scale <= 0) options.scale = 1;
  // The window surface would otherwise be uploaded through a GL renderer
  // of SDL's own, whose context, current on the main thread, keeps the
  // app's EGL contexts (the live pictures) from being made current there.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A GL window's context is then an EGL one, as the app's own are, so
  // the two can take turns on the main thread.
  if (options.gl != WindowGL::kOff) SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL: ") + SDL_GetError());
  std::unique_ptr<DesktopWindow> d(new DesktopWindow(std::move(window), options));
  d->sdl_ = std::make_unique<Sdl>();
  const Size size = d->window_->bounds().size;
  const int w = std::max(1, static_cast<int>(std::lround(size.width * options.scale)));
  const int h = std::max(1, static_cast<int>(std::lround(size.height * options.scale)));
  // One window with the app's title, hidden until it is known how it draws:
  // tools and window managers that look for the app's window by its title
  // must never meet a second one, not even for a moment. A window made for
  // GL that is not to draw with it shows the CPU's pixels itself.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (options.gl != WindowGL::kOff) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    d->sdl_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w,
                                       h, flags | SDL_WINDOW_OPENGL);
    if (d->sdl_->window) {
      d->OpenGL();
    } else {
      d->gl_error_ = std::string("no GL window: ") + SDL_GetError();
    }
  }
  if (!d->sdl_->window) {
    d->sdl_->window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
  }
  if (!d->sdl_->window) return fail(std::string("SDL window: ") + SDL_GetError());
  if (d->options_.frame <= Duration::zero()) {
    // A frame per refresh of the display (unknown counts as 60 Hz), and
    // never more than 60 a second.
    constexpr int kMostPerSecond = 60;
    SDL_DisplayMode mode{};
    int hz = kMostPerSecond;
    if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(d->sdl_->window)), &mode) == 0 &&
        mode.refresh_rate > 0) {
      hz = std::min(mode.refresh_rate, kMostPerSecond);
    }
    d->options_.frame = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / hz));
  }
  // Pixels as the renderer made them, in the window's own surface: no
  // scaling, no GPU, no copy.
  if (!d->sdl_->context && !SDL_GetWindowSurface(d->sdl_->window)) {
    return fail(std::string("SDL window surface: ") + SDL_GetError());
  }
  SDL_ShowWindow(d->sdl_->window);
  SDL_StopTextInput();
  d->Present(true);
  return d;
}

void DesktopWindow::OpenGL() {
  SDL_Window* window = sdl_->window;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    gl_error_ = std::string("no GL context: ") + SDL_GetError();
    return;
  }
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string renderer = name ? name : "";
  std::unique_ptr<GLCompositor> compositor;
  if (options_.gl == WindowGL::kAuto && SoftwareRasterizer(renderer)) {
    gl_error_ = "the window's GL is a software rasterizer (" + renderer + ")";
  } else {
    compositor = GLCompositor::Create(&gl_error_);
  }
  if (!compositor) {
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    return;
  }
  // Swaps do not hold the main loop to the display's rate.
  SDL_GL_SetSwapInterval(0);
  SDL_GL_MakeCurrent(window, nullptr);
  sdl_->context = context;
  sdl_->compositor = std::move(compositor);
  gl_renderer_ = renderer;
  gl_error_.clear();
  renderer_.SetPlacingVideo(true);
}

bool DesktopWindow::draws_with_gl() const { return sdl_ && sdl_->context; }

int64_t DesktopWindow::pictures_uploaded() const {
  return draws_with_gl() ? sdl_->compositor->pictures_uploaded() : 0;
}

int64_t DesktopWindow::trees_uploaded() const { return draws_with_gl() ? sdl_->compositor->trees_uploaded() : 0; }

// Shared with the decoder threads' requests; `window` is touched on the
// loop's thread only.
struct DesktopWindow::FrameAsks {
  MainLoop* loop = nullptr;
  DesktopWindow* window = nullptr;
  std::atomic<bool> asked{false};
};

DesktopWindow::~DesktopWindow() {
  Stop();
  // The window's pixels go with it.
  renderer_.SetTarget(nullptr, 0, 0, 0);
}

void DesktopWindow::Start(MainLoop& loop) {
  Stop();
  timer_ = loop.ScheduleTimer(options_.frame, true, [this] { Pump(); });
  frame_asks_ = std::make_shared<FrameAsks>();
  frame_asks_->loop = &loop;
  frame_asks_->window = this;
  SetVideoFrameHandler([asks = frame_asks_] {
    if (asks->asked.exchange(true)) return;  // one frame asked for is enough
    asks->loop->RunAsync([asks] {
      asks->asked = false;
      DesktopWindow* window = asks->window;
      if (!window) return;
      window->Pump();
      // The pictures look at the events and the tree for the timer.
      if (window->timer_ && !AnimationsRunning()) {
        window->timer_.SetFireTime(asks->loop->clock().Now() + kPictureHold);
      }
    });
  });
}

void DesktopWindow::Stop() {
  if (timer_) timer_.Invalidate();
  timer_ = Timer();
  if (frame_asks_) {
    SetVideoFrameHandler({});
    frame_asks_->window = nullptr;
    frame_asks_.reset();
  }
}

uint64_t DesktopWindow::native_id() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl_ || !SDL_GetWindowWMInfo(sdl_->window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return static_cast<uint64_t>(info.info.x11.window);
#endif
  return 0;
}

Point DesktopWindow::ToPoints(double x, double y) const { return {x / options_.scale, y / options_.scale}; }

void DesktopWindow::Pump() {
  auto keep = window_;
  ++looks_;
  SDL_Event event;
  while (SDL_PollEvent(&event)) Handle(&event);
  UpdateTextInput();
  Present(false);
}

void DesktopWindow::UpdateTextInput() {
  auto* input = dynamic_cast<TextInput*>(window_->first_responder());
  const bool want = input && input->IsEditing();
  if (want == text_input_) return;
  text_input_ = want;
  if (want) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

namespace {

// The scroll view under a point, innermost first.
ScrollView* ScrollViewAt(Window& window, Point p) {
  for (View* v = window.HitTest(p); v; v = v->superview()) {
    if (auto* s = dynamic_cast<ScrollView*>(v); s && s->scroll_enabled()) return s;
  }
  return nullptr;
}

}  // namespace

void DesktopWindow::Handle(const void* raw) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  switch (e.type) {
    case SDL_QUIT:
      if (on_close_) on_close_();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE && on_close_) on_close_();
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimized_) {
        minimized_ = true;
        if (on_minimize_) on_minimize_();
      }
      if (e.window.event == SDL_WINDOWEVENT_RESTORED && minimized_) {
        minimized_ = false;
        if (on_restore_) on_restore_();
      }
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED && presents_ > 0) {
        if (sdl_->context) {
          Present(true);
        } else {
          SDL_UpdateWindowSurface(sdl_->window);
        }
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT) break;
      mouse_down_ = true;
      ++touch_id_;
      window_->SendTouch(touch_id_, TouchPhase::kBegan, ToPoints(e.button.x, e.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (mouse_down_) window_->SendTouch(touch_id_, TouchPhase::kMoved, ToPoints(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT || !mouse_down_) break;
      mouse_down_ = false;
      window_->SendTouch(touch_id_, TouchPhase::kEnded, ToPoints(e.button.x, e.button.y));
      break;
    case SDL_MOUSEWHEEL: {
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      ScrollView* s = ScrollViewAt(*window_, window_->ConvertPointFrom(ToPoints(mx, my), nullptr));
      if (!s) break;
      const Point min = s->MinimumContentOffset(), max = s->MaximumContentOffset();
      const Point at = s->content_offset();
      constexpr double kStep = 40;
      s->SetContentOffset({std::clamp(at.x - e.wheel.x * kStep, min.x, max.x),
                           std::clamp(at.y - e.wheel.y * kStep, min.y, max.y)});
      break;
    }
    case SDL_TEXTINPUT:
      if (auto* input = dynamic_cast<TextInput*>(window_->first_responder())) input->InsertText(e.text.text);
      break;
    case SDL_KEYDOWN: {
      Responder* focus = window_->first_responder();
      if (e.key.keysym.sym == SDLK_BACKSPACE) {
        if (auto* input = dynamic_cast<TextInput*>(focus)) input->DeleteBackward();
      } else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
        if (auto* field = dynamic_cast<TextField*>(focus)) {
          field->Return();
        } else if (auto* text = dynamic_cast<TextView*>(focus)) {
          text->InsertText("\n");
        }
      }
      break;
    }
    default:
      break;
  }
}

void DesktopWindow::PresentWithGL(bool render) {
  const bool changed = render ? (renderer_.Render(*window_), true) : renderer_.RenderIfChanged(*window_);
  if (!changed && presents_ > 0) return;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(sdl_->window, &w, &h);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A placed picture changed size: the tree is painted again around it.
    // Painting may make the app's own contexts current (a dewarp read
    // back), so the window's is made current only afterwards.
    if (attempt > 0) renderer_.Render(*window_);
    if (SDL_GL_MakeCurrent(sdl_->window, sdl_->context) != 0) return;
    if (tree_renders_ != renderer_.renders()) {
      sdl_->compositor->SetTree(renderer_.data(), renderer_.stride(), renderer_.width(), renderer_.height());
      tree_renders_ = renderer_.renders();
    }
    const bool drawn = sdl_->compositor->Compose(renderer_.placements(), w, h);
    if (drawn) SDL_GL_SwapWindow(sdl_->window);
    // Let go, so that SDL makes it current again next time: it skips a
    // context it believes current, which the app's may have replaced.
    SDL_GL_MakeCurrent(sdl_->window, nullptr);
    if (drawn) {
      ++presents_;
      return;
    }
  }
}

void DesktopWindow::Present(bool render) {
  if (sdl_->context) return PresentWithGL(render);
  SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
  if (!surface) return;
  if (surface->pixels != sdl_->pixels) {
    // A new window surface (the first, or after a resize): the renderer
    // draws straight into it when its pixels are Cairo's 32-bit words.
    sdl_->pixels = surface->pixels;
    const Uint32 format = surface->format->format;
    const bool same_words = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    renderer_.SetTarget(same_words ? static_cast<uint8_t*>(surface->pixels) : nullptr, surface->w, surface->h,
                        surface->pitch);
    render = true;
  }
  const bool changed = render ? (renderer_.Render(*window_), true) : renderer_.RenderIfChanged(*window_);
  if (!changed && presents_ > 0) return;
  if (!renderer_.renders_into_target()) {
    // Any other layout (or size): converted into the window's pixels.
    const int w = std::min(renderer_.width(), surface->w), h = std::min(renderer_.height(), surface->h);
    if (w > 0 && h > 0 && renderer_.data()) {
      SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, renderer_.data(), renderer_.stride(),
                        surface->format->format, surface->pixels, surface->pitch);
    }
  }
  SDL_UpdateWindowSurface(sdl_->window);
  ++presents_;
}

}  // namespace qvt::ui
