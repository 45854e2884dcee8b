// qvt: the app. With a display it shows in a desktop window (minimising it
// sends the app to the background, restoring brings it back, closing it
// ends the app); without one, or with --headless, it runs in the terminal
// (platform/ui/terminal): the screen as text and commands on standard input,
// plus the app's own:
//   background, foreground   the app leaves and comes back
//   devices                  every listed device with its status
//   screen                   the screen in front and the window's root
//   open ROLE [INDEX]        a screen by its role (app/shell/screen_router.h):
//                            a tab is selected, the scene-mode screen the
//                            delegate keeps or another screen pushed, or an
//                            overlay laid on the window, with INDEX as its
//                            device-list position
//   close                    takes the overlay "open" laid off the window
//   toast, hud, date-sheet   the shared overlays (app/main/overlay_commands.h)
//   option PAGE              an option page (app/main/settings_commands.h)
//   hold X Y, lift           a finger held down while the script waits
//
//   qvt [--home DIR] [--settings FILE] [--language LANG] [--headless]
//       [--scale N] [--window-gl auto|on|off] [--exit-on-error]
//       [--print-settings]
//
// --home: the app's folders (default $QVT_HOME, else ~/.local/share/qvt);
// --settings: the servers and addresses (app/main/app_settings.h; every
// default is loopback); --language: the phone's first language ("de",
// "zh-Hans-CN"), kept in the user defaults; --exit-on-error: the first
// failed terminal command ends the app with status 1 (scripts); --scale:
// the window's pixels a point (2 by default); --window-gl: whether the
// window draws its frames and live pictures with GL in its own context
// ("auto", the default unless $QVT_WINDOW_GL says otherwise: only where
// its GL is a hardware one). The terminal
// takes commands in the window's company too.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "app/main/app_settings.h"
#include "app/main/devicelist_commands.h"
#include "app/main/overlay_commands.h"
#include "app/main/touch_commands.h"
#include "app/main/screen_table.h"
#include "app/main/settings_commands.h"
#include "app/shell/app_delegate.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/app_keys.h"
#include "platform/core/files.h"
#include "platform/core/http_client.h"
#include "platform/core/memory_policy.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/driver.h"
#include "platform/ui/sdl/desktop_window.h"
#include "platform/ui/terminal/terminal_front_end.h"
#include "provisioning/datagram_sink.h"

namespace {

using namespace qvt;
using Result = terminal::TerminalFrontEnd::Result;

int Usage() {
  std::fprintf(stderr,
               "usage: qvt [--home DIR] [--settings FILE] [--language LANG] [--headless]\n"
               "           [--scale N] [--window-gl auto|on|off] [--exit-on-error]\n"
               "           [--print-settings]\n");
  return 2;
}

struct Options {
  std::string home;
  std::string settings;
  std::string language;
  bool headless = false;
  double scale = 2;
  ui::WindowGL window_gl = ui::WindowGL::kAuto;
  bool exit_on_error = false;
  bool print_settings = false;
};

bool Parse(int argc, char** argv, Options* o) {
  if (const char* gl = std::getenv("QVT_WINDOW_GL"); gl && *gl) {
    const auto parsed = ui::ParseWindowGL(gl);
    if (!parsed) return false;
    o->window_gl = *parsed;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--home" && has_value) {
      o->home = argv[++i];
    } else if (arg == "--settings" && has_value) {
      o->settings = argv[++i];
    } else if (arg == "--language" && has_value) {
      o->language = argv[++i];
    } else if (arg == "--headless") {
      o->headless = true;
    } else if (arg == "--scale" && has_value) {
      o->scale = std::atof(argv[++i]);
      if (o->scale <= 0 || o->scale > 4) return false;
    } else if (arg == "--window-gl" && has_value) {
      const auto gl = ui::ParseWindowGL(argv[++i]);
      if (!gl) return false;
      o->window_gl = *gl;
    } else if (arg == "--exit-on-error") {
      o->exit_on_error = true;
    } else if (arg == "--print-settings") {
      o->print_settings = true;
    } else {
      return false;
    }
  }
  return true;
}

std::string DeviceLines(QVTDeviceManager& manager) {
  std::string text;
  const uint32_t count = manager.DeviceCount();
  for (uint32_t i = 0; i < count; ++i) {
    DevicePtr d = manager.DeviceAtIndex(static_cast<int32_t>(i));
    if (!d) continue;
    if (!text.empty()) text += "\n";
    text += std::to_string(i) + ": " + d->DeviceName() + " (" + d->DeviceID() + ", type " +
            std::to_string(d->DeviceType()) + ") status " + std::to_string(d->Status());
  }
  return text.empty() ? "no devices" : text;
}

// The app's own terminal commands.
void AddAppCommands(terminal::TerminalFrontEnd& front, QVTAppDelegate& app) {
  front.AddCommand("background", "background", [](const std::string&) {
    ui::Application::Shared().EnterBackground();
    return Result{"in the background"};
  });
  front.AddCommand("foreground", "foreground", [](const std::string&) {
    ui::Application::Shared().EnterForeground();
    return Result{"in the foreground"};
  });
  front.AddCommand("devices", "devices", [&app](const std::string&) {
    return Result{DeviceLines(app.services().DeviceManager())};
  });
  // The overlay "open" laid on the window.
  auto overlay = std::make_shared<std::shared_ptr<ui::ViewController>>();
  front.AddCommand("open", "open ROLE [INDEX]", [&app, overlay](const std::string& args) {
    std::istringstream words(args);
    std::string name;
    int32_t index = -1;
    words >> name >> index;
    const std::optional<ScreenRole> role = RoleNamed(name);
    if (!role) return Result{"no screen role \"" + name + "\"", true};
    QVTBaseNavController* nav = app.navigationController();
    if (!nav || app.window()->root_view_controller() != nav) return Result{"the tabs are not on show yet", true};
    switch (RoleInfo(*role).kind) {
      case ScreenKind::kTab: {
        const int tab = *role == ScreenRole::kDeviceListTab ? 0 : *role == ScreenRole::kMessagesTab ? 1 : 2;
        nav->PopToRootViewController(false);
        app.myTabViewController()->PassSelectedIndex(tab);
        return Result{};
      }
      case ScreenKind::kKept: {
        ui::ViewController* kept = app.sceneModeVC();
        if (*role != ScreenRole::kSceneMode || !kept) return Result{name + " is not kept by the app", true};
        // Pushed from the tabs, never twice on the stack.
        nav->PopToRootViewController(false);
        nav->PushViewController(kept->shared_from_this(), true);
        return Result{};
      }
      case ScreenKind::kPushed: {
        ScreenArgs screen_args;
        screen_args.index = index;
        screen_args.delegates = app.Links();
        nav->PushViewController(app.screens().Make(*role, screen_args), true);
        return Result{};
      }
      case ScreenKind::kOverlay: {
        // Laid on the window above everything, as the app delegate lays its
        // overlays, for the device at INDEX; "close" takes it off.
        ScreenArgs screen_args;
        screen_args.index = index;
        if (DevicePtr d = app.services().DeviceManager().DeviceAtIndex(index)) {
          screen_args.device_id = d->ID();
          screen_args.device_type = d->DeviceType();
        }
        screen_args.delegates = app.Links();
        if (*overlay) (*overlay)->view()->RemoveFromSuperview();
        *overlay = app.screens().Make(*role, screen_args);
        app.window()->AddSubview((*overlay)->view());
        return Result{};
      }
      default:
        return Result{name + " is not a tab, an overlay or a pushed screen", true};
    }
  });
  front.AddCommand("close", "close", [overlay](const std::string&) {
    if (!*overlay) return Result{"no overlay opened", true};
    (*overlay)->view()->RemoveFromSuperview();
    overlay->reset();
    return Result{};
  });
  front.AddCommand("screen", "screen", [&app](const std::string&) {
    ui::ViewController* root = app.window() ? app.window()->root_view_controller() : nullptr;
    ui::Driver driver(app.window_ptr());
    ui::ViewController* front_screen = driver.VisibleScreen();
    std::string text = "root " + (root ? root->TypeName() : std::string("none")) + ", in front ";
    text += front_screen ? front_screen->TypeName() : std::string("none");
    if (front_screen && !front_screen->title().empty()) text += " \"" + front_screen->title() + "\"";
    return Result{text};
  });
}

}  // namespace

int main(int argc, char** argv) {
  qvt::SetProcessMemoryPolicy();
  Options options;
  if (!Parse(argc, argv, &options)) return Usage();
  if (!options.home.empty()) AppPaths::SetHome(options.home);

  AppSettings settings;
  std::string error;
  if (!options.settings.empty()) {
    auto loaded = AppSettings::Load(options.settings, &error);
    if (!loaded) {
      std::fprintf(stderr, "qvt: %s\n", error.c_str());
      return 2;
    }
    settings = std::move(*loaded);
  }
  if (options.print_settings) {
    std::printf("%s\n", settings.ToJson().dump(2).c_str());
    return 0;
  }
  if (!settings.Apply(&error)) {
    std::fprintf(stderr, "qvt: %s\n", error.c_str());
    return 2;
  }
  if (!options.language.empty()) {
    UserDefaults::Standard().SetStringArray(UserDefaultKey::kAppleLanguages, {options.language});
  }

  ShellServices services;
  services.reachability_hosts = settings.reachability_hosts;
  services.app.support_address = settings.support_address;
  services.app.current_wifi_name = [name = settings.wifi_network_name] { return name; };
  LoopbackRedirectSink provisioning_to_loopback;
  if (settings.provisioning_to_loopback) services.app.datagram_sink = &provisioning_to_loopback;
  services.push_server.hosts = settings.push_hosts;
  services.push_server.port = settings.push_port;
  services.push_app_key = settings.push_app_key;
  HttpSettings http_settings;
  http_settings.timeout = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(settings.push_timeout_seconds));
  HttpClient http(http_settings);
  services.http = &http;
  // The platform's stand-in answers each registration with this
  // installation's token.
  ui::Application::Shared().SetDeviceTokenForRegistration(ui::Application::InstallationDeviceToken());
  QVTAppDelegate app(services);
  FillScreenTable(app.screens());
  ui::Application::Shared().SetDelegate(&app);
  ui::Application::Shared().Launch();

  // The desktop window: minimised is the background, closed is the end.
  std::unique_ptr<ui::DesktopWindow> desktop;
  if (!options.headless && ui::DisplayAvailable()) {
    std::string why;
    desktop = ui::DesktopWindow::Open(
        app.window_ptr(), {options.scale, "qvt", std::chrono::milliseconds(16), options.window_gl}, &why);
    if (desktop && desktop->draws_with_gl()) {
      std::fprintf(stderr, "qvt: the window draws with GL (%s)\n", desktop->gl_renderer().c_str());
    } else if (desktop && options.window_gl == ui::WindowGL::kOn) {
      std::fprintf(stderr, "qvt: the window draws without GL (%s)\n", desktop->gl_error().c_str());
    }
    if (desktop) {
      desktop->SetOnMinimize([] { ui::Application::Shared().EnterBackground(); });
      desktop->SetOnRestore([] { ui::Application::Shared().EnterForeground(); });
      desktop->SetOnClose([] { MainLoop::Main().Quit(); });
      desktop->Start();
    } else {
      std::fprintf(stderr, "qvt: no desktop window (%s); the terminal only\n", why.c_str());
    }
  }

  terminal::TerminalFrontEnd front(app.window_ptr(), std::cout);
  front.SetExitOnError(options.exit_on_error);
  front.SetQuitAtEndOfInput(desktop == nullptr);
  AddAppCommands(front, app);
  AddOverlayCommands(front, app);
  AddDeviceListCommands(front, app);
  AddSettingsCommands(front, app);
  AddTouchCommands(front, app);
  int status = front.Run(std::cin);
  if (desktop) desktop->Stop();
  if (!app.terminated()) ui::Application::Shared().Terminate();
  if (app.exit_code()) status = *app.exit_code();
  std::cout.flush();
  // The input reader may still wait for a line, and the process's singletons
  // live on by design: leave without tearing them down.
  _exit(status);
}
