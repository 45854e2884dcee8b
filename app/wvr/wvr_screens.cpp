#include "app/wvr/wvr_screens.h"

#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/wvr/wvr_parts_manage_controller.h"

namespace qvt {

std::shared_ptr<ui::ViewController> MakeWVRLiveView(const ScreenArgs& args) {
  auto screen = std::make_shared<QVTWVRVideoController>(args.services ? *args.services : AppServices{});
  screen->setWVRIndex(args.index);
  screen->setAlarmNotice(args.alarm);
  screen->setDelegate(args.delegates.wvr_video);
  return screen;
}

std::shared_ptr<ui::ViewController> MakeWVRAccessories(const ScreenArgs& args) {
  auto screen =
      std::make_shared<QVTWVRPartsManageController>(args.services ? *args.services : AppServices{}, args.index);
  screen->UseCodingScreens();
  return screen;
}

}  // namespace qvt
