// The live-view screens by role, for the app's screen table.
#pragma once

#include <memory>

#include "app/shell/screen_router.h"
#include "platform/ui/view_controller.h"

namespace qvt {

// The camera live view for the device at args.index, closing through
// args.delegates.camera_video.
std::shared_ptr<ui::ViewController> MakeCameraLiveView(const ScreenArgs& args);
// The battery doorbell's live view for the device at args.index, pushed by
// the device list.
std::shared_ptr<ui::ViewController> MakeBatteryDoorbellLiveView(const ScreenArgs& args);
// The panorama camera's live view for the device at args.index.
std::shared_ptr<ui::ViewController> MakePanoramaLiveView(const ScreenArgs& args);

}  // namespace qvt
