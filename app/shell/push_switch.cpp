#include "app/shell/push_switch.h"

#include "platform/ui/application.h"
#include "sdk/common/util.h"

namespace qvt {

PushSwitchActions DefaultPushSwitchActions(const AppServices* /*services*/) {
  PushSwitchActions actions;
  actions.send_push_status = [](bool on) { DebugPrint("push switch: no push client for pushStatus %d", on ? 1 : 0); };
  actions.unregister = [] { DebugPrint("push switch: no push registration to leave"); };
  actions.register_settings = [](int types) { DebugPrint("push switch: no settings registration (types %d)", types); };
  actions.register_types = [](int types) { DebugPrint("push switch: no registration by types (%d)", types); };
  actions.request_authorization = [](int options, const std::function<void(bool)>& /*answer*/) {
    DebugPrint("push switch: no notification centre to ask (options %d)", options);
  };
  actions.register_remote = [] { DebugPrint("push switch: no push registration"); };
  actions.system_version = [] { return ui::Device::Current().SystemVersionNumber(); };
  actions.foundation_version = [] {
    // The Foundation version each system ships.
    const double system = ui::Device::Current().SystemVersionNumber();
    if (system >= 11.0) return 1443.0;
    if (system >= 10.0) return 1348.0;
    if (system >= 9.0) return 1240.1;
    if (system >= 8.0) return 1140.11;
    return 1047.25;
  };
  return actions;
}

}  // namespace qvt
