/*
 * Registers terminal commands that push settings and option pages onto the app's navigation
 * controller, plus one that triggers the area picker of the alarm page on top. Each page command
 * first checks that the navigation controller exists and is the window's root, meaning the tabs
 * are showing. Only then does it build the page and push it animated. Every lambda captures the
 * app delegate by reference.
 */
#include "app/main/settings_commands.h"

#include <memory>
#include <sstream>
#include <string>

#include "app/kit/option_page.h"
#include "app/settings/alarm_set_up_controller.h"
#include "app/settings/settings_screens.h"
#include "app/wvr/wvr_channel_manage_controller.h"
#include "app/wvr/wvr_option_page.h"
#include "app/wvr/wvr_smart_alarm_controller.h"

namespace qvt {

void AddSettingsCommands(terminal::TerminalFrontEnd& front, QVTAppDelegate& app) {
  using Result = terminal::TerminalFrontEnd::Result;
  front.AddCommand("option", "option PAGE", [&app](const std::string& page) {
    // The whole argument is the page name, spaces included; only an empty name is rejected.
    if (page.empty()) return Result{"usage: option PAGE", true};
    QVTBaseNavController* nav = app.navigationController();
    if (!nav || app.window()->root_view_controller() != nav) return Result{"the tabs are not on show yet", true};
    nav->PushViewController(std::make_shared<QVTSetUpOptionController>(page), true);
    return Result{};
  });
  front.AddCommand("wvr-option", "wvr-option PAGE", [&app](const std::string& page) {
    if (page.empty()) return Result{"usage: wvr-option PAGE", true};
    QVTBaseNavController* nav = app.navigationController();
    if (!nav || app.window()->root_view_controller() != nav) return Result{"the tabs are not on show yet", true};
    nav->PushViewController(std::make_shared<QVTWVROptionController>(page), true);
    return Result{};
  });
  front.AddCommand("page", "page CLASS INDEX", [&app](const std::string& args) {
    std::istringstream in(args);
    std::string name;
    int32_t index = -1;
    // Extraction failure and a negative index both give usage: "QVTFoo x" fails on x, "QVTFoo -1"
    // on the range check.
    if (!(in >> name >> index) || index < 0) return Result{"usage: page CLASS INDEX", true};
    QVTBaseNavController* nav = app.navigationController();
    if (!nav || app.window()->root_view_controller() != nav) return Result{"the tabs are not on show yet", true};
    // Walks the SettingsScreen values from 0 through kPasswordSet by casting each integer; values
    // after kPasswordSet are never tried, and the first screen whose class name matches is built
    // with the app services and index.
    for (int s = 0; s <= static_cast<int>(SettingsScreen::kPasswordSet); ++s) {
      const auto screen = static_cast<SettingsScreen>(s);
      if (name != SettingsScreenOf(screen).class_name) continue;
      nav->PushViewController(MakeSettingsScreen(screen, app.services().app, index), true);
      return Result{};
    }
    return Result{"no settings page " + name, true};
  });
  front.AddCommand("wvr-page", "wvr-page CLASS INDEX", [&app](const std::string& args) {
    std::istringstream in(args);
    std::string name;
    int32_t index = -1;
    if (!(in >> name >> index) || index < 0) return Result{"usage: wvr-page CLASS INDEX", true};
    QVTBaseNavController* nav = app.navigationController();
    if (!nav || app.window()->root_view_controller() != nav) return Result{"the tabs are not on show yet", true};
    std::shared_ptr<ui::ViewController> page;
    // Only these two class names are known; anything else is reported, not pushed.
    if (name == "QVTWVRSmartAlarmController") {
      page = std::make_shared<QVTWVRSmartAlarmController>(app.services().app, index);
    } else if (name == "QVTWVRChannelManageController") {
      page = std::make_shared<QVTWVRChannelManageController>(app.services().app, index);
    } else {
      return Result{"no WVR page " + name, true};
    }
    nav->PushViewController(std::move(page), true);
    return Result{};
  });
  front.AddCommand("area-picker", "area-picker", [&app](const std::string&) {
    QVTBaseNavController* nav = app.navigationController();
    // A missing navigation controller short-circuits to null, and dynamic_cast gives null when the
    // top page is another controller, so both end in the same error.
    auto* page = nav ? dynamic_cast<QVTAlarmSetUpController*>(nav->top_view_controller()) : nullptr;
    if (!page) return Result{"the alarm page is not on top", true};
    page->areaTap();
    return Result{};
  });
}

}  // namespace qvt
