/*
 * Lets a script press and release a finger in two separate commands. The pair share one heap-held
 * optional point: hold fills it and sends a began touch, and lift sends the ended touch at that
 * point and clears it, so at most one finger is down at a time.
 */
#include "app/main/touch_commands.h"

#include <memory>
#include <optional>
#include <sstream>

#include "platform/ui/window.h"

namespace qvt {

namespace {

using Result = terminal::TerminalFrontEnd::Result;

// Far from the ids the terminal's own touches take.
constexpr int kHeldTouch = 90001;

}  // namespace

void AddTouchCommands(terminal::TerminalFrontEnd& front, QVTAppDelegate& app) {
  // Captured by value in both lambdas, so the held state lives as long as the commands do.
  auto held = std::make_shared<std::optional<ui::Point>>();
  front.AddCommand("hold", "hold X Y", [&app, held](const std::string& args) {
    std::istringstream words(args);
    double x = 0, y = 0;
    if (!(words >> x >> y)) return Result{"usage: hold X Y", true};
    if (!app.window()) return Result{"no window", true};
    if (*held) return Result{"a finger is held already; lift it first", true};
    *held = ui::Point{x, y};
    app.window()->SendTouch(kHeldTouch, ui::TouchPhase::kBegan, {x, y});
    return Result{};
  });
  front.AddCommand("lift", "lift", [&app, held](const std::string&) {
    if (!*held) return Result{"no finger is held", true};
    // The held state clears even when the window is gone, so a later hold is not blocked.
    if (app.window()) app.window()->SendTouch(kHeldTouch, ui::TouchPhase::kEnded, **held);
    held->reset();
    return Result{};
  });
}

}  // namespace qvt
