/*
 * Builds the WVR screens from screen-table arguments, setting each controller's index, times and
 * delegate before handing it back.
 */
#include "app/wvr/wvr_screens.h"

#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/wvr/wvr_parts_manage_controller.h"
#include "app/wvr/wvr_remote_video_controller.h"
#include "app/wvr/wvr_scene_controller.h"

namespace qvt {

std::shared_ptr<ui::ViewController> MakeWVRLiveView(const ScreenArgs& args) {
  auto screen = std::make_shared<QVTWVRVideoController>(*args.services);
  screen->setWVRIndex(args.index);
  screen->setAlarmNotice(args.alarm);
  screen->setDelegate(args.delegates.wvr_video);
  // Services are copied into the maker, so scene screens made later don't depend on args outliving
  // this call; each call builds a new scene controller for the given index and channel, wired to
  // the caller's delegate.
  const AppServices services = *args.services;
  screen->setSceneScreenMaker([services](int32_t index, int32_t channel, WVRSceneDelegate* delegate) {
    auto scenes = std::make_shared<QVTWVRSceneController>(services, index, channel);
    scenes->setDelegate(delegate);
    return scenes;
  });
  return screen;
}

std::shared_ptr<ui::ViewController> MakeWVRAccessories(const ScreenArgs& args) {
  auto screen =
      std::make_shared<QVTWVRPartsManageController>(*args.services, args.index);
  screen->UseCodingScreens();
  return screen;
}

std::shared_ptr<ui::ViewController> MakeWVRRemoteVideo(const AppServices& services, int32_t index, int32_t start,
                                                       int32_t end) {
  auto page = std::make_shared<QVTWVRRemoteVideoController>(services);
  page->setWVRVideoIndex(index);
  page->setStartTime(start);
  page->setEndTime(end);
  return page;
}

std::shared_ptr<ui::ViewController> MakeWVRRecordPlayer(const ScreenArgs& args) {
  // Passes the window ends from args unchanged to the builder the search page uses.
  return MakeWVRRemoteVideo(*args.services, args.index, args.start_time,
                            args.end_time);
}

}  // namespace qvt
