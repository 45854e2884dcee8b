/*
 * Adds three terminal commands that each push one of the device list's screens onto the app's
 * navigation controller. Each command first checks that the navigation controller exists and is
 * the window's root, the state in which the tabs are on show, and otherwise returns a failed
 * Result without pushing anything. The app is captured by reference, so it must outlive the front
 * end's commands. The two setup screens are handed the app's own services.
 */
#include "app/main/devicelist_commands.h"

#include <memory>

#include "app/devicelist/device_type_view_controller.h"
#include "app/devicelist/smart_connection_controller.h"
#include "app/devicelist/sonic_connection_controller.h"
#include "app/shell/qvt_base_nav_controller.h"

namespace qvt {

void AddDeviceListCommands(terminal::TerminalFrontEnd& front, QVTAppDelegate& app) {
  using Result = terminal::TerminalFrontEnd::Result;
  front.AddCommand("type-picker", "type-picker", [&app](const std::string&) {
    QVTBaseNavController* nav = app.navigationController();
    // Comparing with the window's root refuses the command while another controller stands at the
    // root, before the tabs are shown.
    if (!nav || app.window()->root_view_controller() != nav) return Result{"the tabs are not on show yet", true};
    // Nobody takes the pick: the add form that does is not here yet.
    nav->PushViewController(std::make_shared<QVTDeviceTypeViewController>(), true);
    return Result{};
  });
  // The two one-key setup screens; nobody takes their pick.
  front.AddCommand("sonic-connection", "sonic-connection", [&app](const std::string&) {
    QVTBaseNavController* nav = app.navigationController();
    if (!nav || app.window()->root_view_controller() != nav) return Result{"the tabs are not on show yet", true};
    nav->PushViewController(std::make_shared<QVTSonicConnectionController>(app.services().app), true);
    return Result{};
  });
  front.AddCommand("smart-connection", "smart-connection", [&app](const std::string&) {
    QVTBaseNavController* nav = app.navigationController();
    if (!nav || app.window()->root_view_controller() != nav) return Result{"the tabs are not on show yet", true};
    nav->PushViewController(std::make_shared<QVTSmartConnectionController>(app.services().app), true);
    return Result{};
  });
}

}  // namespace qvt
