#include "app/main/overlay_commands.h"

#include <sstream>
#include <string>

#include "app/shell/bl_date_picker_view.h"
#include "app/shell/mytoast.h"
#include "app/shell/vep_hud.h"
#include "platform/ui/localization.h"

namespace qvt {

namespace {

using Result = terminal::TerminalFrontEnd::Result;

std::string Shown(const std::string& text) { return text.starts_with("loc_") ? ui::Localized(text) : text; }

std::string Rest(std::istringstream& words) {
  std::string rest;
  std::getline(words >> std::ws, rest);
  return rest;
}

}  // namespace

void AddOverlayCommands(terminal::TerminalFrontEnd& front, QVTAppDelegate& app) {
  front.AddCommand("toast", "toast TEXT", [](const std::string& text) {
    mytoast::showWithText(Shown(text));
    return Result{};
  });
  front.AddCommand("hud", "hud TYPE [off] [TEXT]", [&app](const std::string& args) {
    std::istringstream words(args);
    int type = 0;
    if (!(words >> type)) return Result{"usage: hud TYPE [off] [TEXT]", true};
    bool enabled = true;
    std::string rest = Rest(words);
    if (rest == "off" || rest.starts_with("off ")) {
      enabled = false;
      rest = rest.size() > 3 ? rest.substr(4) : std::string();
    }
    if (!app.window()) return Result{"no window", true};
    VepHUD(*app.window()).showHUDWithText(Shown(rest), type, enabled);
    return Result{};
  });
  front.AddCommand("date-sheet", "date-sheet [Y M D]", [](const std::string& args) {
    auto sheet = std::make_shared<BLDatePickerView>();
    std::istringstream words(args);
    long year = 0, month = 0, day = 0;
    if (words >> year >> month >> day) {
      sheet->bl_setUpDefaultDateWithYear(year, month, day);
    } else if (!args.empty()) {
      return Result{"usage: date-sheet [Y M D]", true};
    }
    // The window keeps it while it shows.
    sheet->bl_show();
    return Result{};
  });
}

}  // namespace qvt
