/*
 * Builds each live-view screen from ScreenArgs. It creates the controller over the shared
 * services, hands it the device index through that class's own setter, and returns it as a plain
 * view controller. Only the camera view gets a delegate.
 */
#include "app/liveview/liveview_screens.h"

#include "app/liveview/qvt_battery_db_controller.h"
#include "app/liveview/qvt_camera_video_controller.h"
#include "app/liveview/qvt_panorama_controller.h"

namespace qvt {

std::shared_ptr<ui::ViewController> MakeCameraLiveView(const ScreenArgs& args) {
  // args.services is dereferenced, so it must point to live services.
  auto screen = std::make_shared<QVTCameraVideoController>(*args.services);
  screen->setIndex(args.index);
  screen->setDelegate(args.delegates.camera_video);
  return screen;
}

std::shared_ptr<ui::ViewController> MakeBatteryDoorbellLiveView(const ScreenArgs& args) {
  auto screen = std::make_shared<QVTBatteryDBController>(*args.services);
  screen->setDBIndex(args.index);
  return screen;
}

std::shared_ptr<ui::ViewController> MakePanoramaLiveView(const ScreenArgs& args) {
  auto screen = std::make_shared<QVTPanoramaController>(*args.services);
  screen->setPanoramaIndex(args.index);
  return screen;
}

}  // namespace qvt
