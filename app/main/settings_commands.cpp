#include "app/main/settings_commands.h"

#include <memory>
#include <string>

#include "app/settings/option_page.h"

namespace qvt {

void AddSettingsCommands(terminal::TerminalFrontEnd& front, QVTAppDelegate& app) {
  using Result = terminal::TerminalFrontEnd::Result;
  front.AddCommand("option", "option PAGE", [&app](const std::string& page) {
    if (page.empty()) return Result{"usage: option PAGE", true};
    QVTBaseNavController* nav = app.navigationController();
    if (!nav || app.window()->root_view_controller() != nav) return Result{"the tabs are not on show yet", true};
    nav->PushViewController(std::make_shared<QVTSetUpOptionController>(page), true);
    return Result{};
  });
}

}  // namespace qvt
