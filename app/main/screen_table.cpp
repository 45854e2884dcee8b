#include "app/main/screen_table.h"

#include "app/settings/settings_menus.h"
#include "app/shell/shell_services.h"
#include "device/device_manager.h"
#include "platform/core/main_loop.h"

namespace qvt {

namespace {

// What the screens run on, from the shell's services.
AppServices ScreenServices(const ScreenArgs& args) {
  static const ShellServices kProcessServices;
  const ShellServices& shell = args.services ? *args.services : kProcessServices;
  AppServices s;
  s.main_loop = &MainLoop::Main();
  s.clock = &s.main_loop->clock();
  s.device_manager = &shell.DeviceManager();
  s.relay = shell.Relay();
  s.notifications = &shell.Notifications();
  s.defaults = &shell.Defaults();
  return s;
}

// The type the opener gave, else the listed device's.
int32_t DeviceTypeOf(const ScreenArgs& args, const AppServices& services) {
  if (args.device_type >= 0) return args.device_type;
  const DevicePtr device = services.device_manager->DeviceAtIndex(args.index);
  return device ? device->DeviceType() : -1;
}

}  // namespace

void FillScreenTable(ScreenRouter& screens) {
  screens.Register(ScreenRole::kCameraSettings, [](const ScreenArgs& args) {
    const AppServices services = ScreenServices(args);
    return std::make_shared<QVTDeviceSetUpController>(services, args.index, DeviceTypeOf(args, services));
  });
  screens.Register(ScreenRole::kBatteryDeviceSettings, [](const ScreenArgs& args) {
    return std::make_shared<QVTBatteryDoorbellController>(ScreenServices(args), args.index);
  });
}

}  // namespace qvt
