#include "app/main/screen_table.h"

#include "app/devicelist/device_list_view_controller.h"
#include "app/shell/app_services.h"

namespace qvt {

void FillScreenTable(ScreenRouter& screens) {
  screens.Register(ScreenRole::kDeviceListTab, [](const ScreenArgs& args) {
    return std::make_shared<QVTDeviceListViewController>(*args.services, args.router, args.delegates.device_list,
                                                         args.delegates);
  });
}

}  // namespace qvt
