/*
 * Registers terminal commands that show a toast, the HUD and the date sheet over the app's window,
 * and that feed a push payload to the notification centre. Each command is a lambda on the front
 * end that parses its argument string. Bad input gets a usage Result flagged true; otherwise the
 * command returns an empty Result or a line describing the outcome. The hud command captures the
 * app delegate by reference, so the delegate has to outlive the front end's commands.
 */
#include "app/main/overlay_commands.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/bl_date_picker_view.h"
#include "app/shell/mytoast.h"
#include "app/shell/vep_hud.h"
#include "platform/ui/localization.h"
#include "platform/ui/user_notifications.h"

namespace qvt {

namespace {

using Result = terminal::TerminalFrontEnd::Result;

// Only text starting with "loc_" is treated as a localization key; anything else, the empty string
// included, is shown verbatim.
std::string Shown(const std::string& text) { return text.starts_with("loc_") ? ui::Localized(text) : text; }

// Skips the whitespace after the words already read, then takes everything to the end of the line
// with inner spaces kept: after reading 1 from "1  off  Done", this yields "off  Done".
std::string Rest(std::istringstream& words) {
  std::string rest;
  std::getline(words >> std::ws, rest);
  return rest;
}

// A push's payload: the JSON object itself, or a file holding it.
std::optional<nlohmann::json> Payload(const std::string& source, std::string* why) {
  std::string text = source;
  // A leading brace marks inline JSON; any other source, an array literal included, is opened as a
  // file path.
  if (!source.starts_with("{")) {
    std::ifstream in(source);
    if (!in) {
      *why = "cannot read " + source;
      return std::nullopt;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Parsing without exceptions yields a discarded value on malformed text, which fails the object
  // check below, so broken JSON and non-object JSON get the same message.
  nlohmann::json payload = nlohmann::json::parse(text, nullptr, false);
  if (!payload.is_object()) {
    *why = "the payload is not a JSON object";
    return std::nullopt;
  }
  return payload;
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
    // TYPE must parse as an integer; no range is checked here.
    if (!(words >> type)) return Result{"usage: hud TYPE [off] [TEXT]", true};
    bool enabled = true;
    std::string rest = Rest(words);
    // Only "off" as a whole first word counts: "off" alone leaves an empty text, "off Saving"
    // leaves "Saving", while "offline" stays the text and the HUD stays enabled.
    if (rest == "off" || rest.starts_with("off ")) {
      enabled = false;
      rest = rest.size() > 3 ? rest.substr(4) : std::string();
    }
    if (!app.window()) return Result{"no window", true};
    VepHUD(*app.window()).showHUDWithText(Shown(rest), type, enabled);
    return Result{};
  });
  // A push as the notification centre hands it over: arriving while the app
  // is in front, or tapped by the user.
  front.AddCommand("push", "push foreground|tap FILE|JSON", [](const std::string& args) {
    std::istringstream words(args);
    std::string how;
    words >> how;
    const std::string source = Rest(words);
    // Both a known mode and a nonempty source are required before any file is read.
    if ((how != "foreground" && how != "tap") || source.empty()) {
      return Result{"usage: push foreground|tap FILE|JSON", true};
    }
    std::string why;
    const std::optional<nlohmann::json> payload = Payload(source, &why);
    if (!payload) return Result{why, true};
    ui::UserNotification notification;
    notification.user_info = *payload;
    ui::UserNotificationCenter& center = ui::UserNotificationCenter::Current();
    if (how == "tap") {
      // Tap returns a delivery whose answers count is reported back as the reply.
      const auto delivery = center.Tap(notification);
      return Result{"tapped; completed " + std::to_string(delivery->answers) + " time(s)"};
    }
    const auto delivery = center.Present(notification);
    // Three outcomes: an unset options is reported as not answered, zero as not presented, and any
    // other value by its number.
    if (!delivery->options) return Result{"not answered yet"};
    return Result{*delivery->options == 0 ? std::string("not presented")
                                          : "presented with options " + std::to_string(*delivery->options)};
  });
  front.AddCommand("date-sheet", "date-sheet [Y M D]", [](const std::string& args) {
    auto sheet = std::make_shared<BLDatePickerView>(ui::Screen::Main());
    std::istringstream words(args);
    long year = 0, month = 0, day = 0;
    // All three numbers must parse to preset the date: no arguments opens the sheet on its own
    // default, and partial or non-numeric input such as "2024 5" is rejected.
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
