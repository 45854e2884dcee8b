#include "app/main/screen_table.h"

#include "app/records/cloud_view_controller.h"
#include "app/records/new_cloud_controller.h"

namespace qvt {

namespace {

// Makers get the shell's services and router in their args.
const AppServices& ServicesOf(const ScreenArgs& args) {
  static const AppServices kNone;
  return args.services ? *args.services : kNone;
}

}  // namespace

void FillScreenTable(ScreenRouter& screens) {
  screens.Register(ScreenRole::kMessagesTab, [](const ScreenArgs& args) {
    return std::make_shared<QVTCloudViewController>(ServicesOf(args), args.router);
  });
  screens.Register(ScreenRole::kDeviceRecords, [](const ScreenArgs& args) {
    auto browser = std::make_shared<QVTNewCloudController>(ServicesOf(args), args.router);
    browser->setCloudIndex(args.index);
    return browser;
  });
}

}  // namespace qvt
